// Reading and writing panel files into and from the panel document.
#include <QFileInfo>
#include <QWidget>
#include <stdexcept>

#include "core/common/commonClass.h"
#include "panels/IndicatorKinds.h"
#include "panels/MoveSize.h"
#include "panels/VisObjects.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"

namespace tervane {

namespace {

// Background pictures are read only from regular files of a sane size.
bool BackgroundFileAcceptable(const QString& path) {
    // A folder or a missing file fails isFile; a file of exactly the limit still passes.
    const QFileInfo info(path);
    return info.isFile() && info.size() <= kMaxBackgroundBytes;
}

}  // namespace

int TVisConfig::SaveToFile(const QString& path, QString* error) {
    // Must precede BuildXML, which expresses the background path relative to this file.
    // currentFile_ changes only after the write has succeeded, so a failed save, answered with -1,
    // leaves the old name in force.
    fileInProgress_ = path;
    const TPanelFileData data = BuildXML();
    if (!WritePanelFile(path, data, error)) return -1;
    currentFile_ = path;
    if (onCurrentFileStored) onCurrentFileStored(path);
    if (frame_)
        frame_->ShowFileName(Tr("Current visualisation file:") + QStringLiteral(" ") + path);
    return 0;
}

TPanelFileData TVisConfig::BuildXML() {
    TPanelFileData data;
    data.askingInterval = askingInterval_;
    data.bgPath = backgroundPath_;
    data.bgPathRelConf = PanelRelativePath(backgroundPath_, fileInProgress_);
    // Controls stand in content coordinates on the surface already.
    shapes_->SortByZOrder();
    for (int i = 0; i < shapes_->Count(); ++i) {
        TShapeObj* shape = shapes_->Shape(i);
        QWidget* control = shape->Control();
        // The surface may have destroyed the control before its object; such an object has no
        // position to store and is left out.
        if (control == nullptr) continue;
        TPanelObjRec rec;
        rec.left = control->x();
        rec.top = control->y();
        rec.kindName = ObjTypeName(shape->kind);
        WriteShapeSettings(shape, rec);
        data.shapes.append(std::move(rec));
    }
    indicators_->SortByZOrder();
    for (int i = 0; i < indicators_->Count(); ++i) {
        TIndicatorObj* indicator = indicators_->Indicator(i);
        QWidget* control = indicator->Control();
        if (control == nullptr) continue;
        TPanelObjRec rec;
        rec.channel = indicator->ChannelNumber();
        rec.left = control->x();
        rec.top = control->y();
        rec.kindName = ObjTypeName(indicator->kind);
        WriteIndicatorSettings(indicator, rec);
        data.indicators.append(std::move(rec));
    }
    return data;
}

// Returns 0 on success, -1 for a missing file and -2 for one that could not be read. Neither
// failure replaces the panel's objects; a missing file only has the present indicators look up
// their rows again, and sets no error text.
int TVisConfig::LoadFromFile(const QString& path, QString* error) {
    fileInProgress_ = path;
    if (!QFileInfo::exists(path)) {
        indicators_->RebindRows();
        return -1;
    }
    // The whole file is read and checked before the panel is touched.
    TPanelFileData data;
    if (!ReadPanelFile(path, data, error)) return -2;
    // The nodes may be attached to a shape that ReadXML is about to delete.
    nodes_->SetVisible(false);
    ReadXML(data);
    currentFile_ = path;  // the frame's open stores it, once
    if (frame_)
        frame_->ShowFileName(Tr("Current visualisation file:") + QStringLiteral(" ") + path);
    return 0;
}

void TVisConfig::ReadXML(const TPanelFileData& data) {
    // SetBackgroundPath reports only real changes, so emptying it first makes the callback run
    // even if the new panel names the same picture.
    SetBackgroundPath(QString());
    askingInterval_ = data.askingInterval;
    if (frame_) frame_->ShowAskingInterval(data.askingInterval);

    // The stored full path wins while it exists; otherwise the relative one is resolved against
    // the file being loaded, so a panel moved together with its picture still finds it.
    QString path = data.bgPath;
    if (!path.isEmpty() && !QFileInfo::exists(path)) path.clear();
    if (path.isEmpty()) path = PanelResolvePath(data.bgPathRelConf, fileInProgress_);
    if (!path.isEmpty()) {
        // Without a frame nothing can show the picture, and the file check alone decides whether
        // the path is kept.
        const bool loaded = BackgroundFileAcceptable(path) &&
                            (frame_ == nullptr || frame_->LoadBackgroundImage(path));
        if (loaded) {
            SetBackgroundPath(path);
        } else {
            SetBackgroundPath(QString());
            if (frame_) frame_->ClearBackgroundImage();
            MessageBoxRequest box;
            box.text = Tr("Can not find any of the files:") + QStringLiteral("\r\n\r\n\"") +
                       QStringLiteral("{ConfigFileDir}\\") + data.bgPathRelConf +
                       QStringLiteral("\"\r\n\"") + path + QStringLiteral("\"");
            box.caption = QString::fromLatin1(kAppTitle);
            box.icon = MsgIcon::Warning;
            ShowMessageBox(box);
        }
    } else if (frame_) {
        frame_->ClearBackgroundImage();
        frame_->UpdateSaveButton();
    }

    // Records hold content coordinates, but the lists expect visible ones and add the scroll
    // offset themselves. A stored left of 300 at a scroll of 120 is passed as 180 and lands at 300
    // again.
    const QPoint scroll = ScrollPos();
    // Shapes are created before indicators, so after loading the indicators lie above them.
    shapes_->Clear();
    for (const TPanelObjRec& rec : data.shapes) {
        const int kind = rec.Kind();
        if (!IsShapeKind(kind)) continue;
        try {
            TShapeObj* shape = shapes_->AddShape(
                surface_, {rec.left - scroll.x(), rec.top - scroll.y(), TObjType(kind)}, false);
            ReadShapeSettings(rec, shape);
        } catch (const std::exception&) {
            // That object is skipped; the rest of the panel is read.
        }
    }
    indicators_->Clear();
    for (const TPanelObjRec& rec : data.indicators) {
        const int kind = rec.Kind();
        if (!IsIndicatorKind(kind)) continue;
        try {
            // Keeps an indicator whose channel has no row at present, so a panel can be loaded
            // before its channels are known.
            TIndicatorObj* indicator = indicators_->AddIndicatorKeepChannel(
                surface_,
                {rec.channel, rec.left - scroll.x(), rec.top - scroll.y(), TObjType(kind)});
            ReadIndicatorSettings(rec, indicator);
        } catch (const std::exception&) {
        }
    }
}

void TVisConfig::WriteIndicatorSettings(TIndicatorObj* indicator, TPanelObjRec& rec) const {
    // LimitSectorPercent belongs to the object, not to the control, and therefore travels as a
    // separate argument.
    if (QWidget* control = indicator->Control())
        WriteIndicatorControl(control, indicator->kind, indicator->LimitSectorPercent, rec);
}

void TVisConfig::ReadIndicatorSettings(const TPanelObjRec& rec, TIndicatorObj* indicator) const {
    if (QWidget* control = indicator->Control()) {
        try {
            ReadIndicatorControl(rec, control, indicator->kind, indicator->LimitSectorPercent);
        } catch (const std::exception&) {
            // What was read stays.
        }
    }
    // Runs after a broken-off read too, so the scale matches LimitSectorPercent as it then stands.
    indicator->ApplyScale();
}

void TVisConfig::WriteShapeSettings(TShapeObj* shape, TPanelObjRec& rec) const {
    if (QWidget* control = shape->Control()) WriteShapeControl(control, shape->kind, rec);
}

void TVisConfig::ReadShapeSettings(const TPanelObjRec& rec, TShapeObj* shape) const {
    if (QWidget* control = shape->Control()) {
        // Caught here rather than in ReadXML, so a bad setting costs only the settings after it
        // and the shape itself stays.
        try {
            ReadShapeControl(rec, control, shape->kind);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace tervane

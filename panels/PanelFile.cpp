/*
 * Converts panel files between XML and TPanelFileData and encodes the values inside them as text.
 * Reading runs from size-limited bytes through an element tree into a local record, which reaches
 * the caller only once it is complete. Writing builds the whole document in memory, then replaces
 * the file in one commit. Kind names and settings stay as text in both directions, so an object
 * whose kind is not in the table still survives a load and a save. Failures return false, with a
 * reason if the caller passed a string for it.
 */
#include "panels/PanelFile.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <array>

#include "core/common/NameTable.h"
#include "core/model/XmlDoc.h"

namespace tervane {

namespace {

// Indexed by TObjType value, so the order must match the enum exactly. These spellings are what
// panel files store: renaming one makes existing files read as an unknown kind.
constexpr std::array<const char*, 15> kObjTypeNames = {
    "otNONE",   "otHBar",        "otVBar",     "otThermometer", "otTank",
    "otHMeter", "otVMeter",      "ot120Meter", "ot180Meter",    "ot270Meter",
    "otValue",  "otTimeDisplay", "otLED",      "otLabel",       "otShape"};

// A null parent, a missing child and an empty child all give empty text. PanelReadInt turns that
// into -1, so an object without a Left element lands at -1, not at the record's default 0.
QString ChildText(const TXmlElement* parent, const char* name) {
    if (!parent) return {};
    const TXmlElement* child = parent->FindChild(QString::fromLatin1(name));
    return child ? child->Text() : QString();
}

// Appends in document order, which is the back-to-front drawing order. A missing list adds nothing
// and is no error.
void ReadObjects(const TXmlElement* list, bool indicators, QVector<TPanelObjRec>& out) {
    if (!list) return;
    // Every child counts, whatever its name, as the file's own writer names them.
    for (const auto& element : list->Children()) {
        TPanelObjRec rec;
        // Shapes have no channel and keep the default -1.
        if (indicators) rec.channel = PanelReadInt(ChildText(element.get(), "IDLogDev"));
        rec.left = PanelReadInt(ChildText(element.get(), "Left"));
        rec.top = PanelReadInt(ChildText(element.get(), "Top"));
        // Kept as text and not checked here; Kind() looks it up on demand and gives -1 for a name
        // it does not know.
        rec.kindName = ChildText(element.get(), "ObjType").trimmed();
        if (const TXmlElement* settings = element->FindChild(QStringLiteral("Settings"))) {
            for (const auto& setting : settings->Children())
                rec.settings.append({setting->Name(), setting->Text()});
        }
        out.append(std::move(rec));
    }
}

void WriteText(QXmlStreamWriter& writer, const QString& name, const QString& text) {
    writer.writeStartElement(name);
    // An empty element still has its own line, as a written-empty value.
    if (!text.isEmpty()) writer.writeCharacters(text);
    writer.writeEndElement();
}

// Mirrors ReadObjects: element names and the indicators flag must agree in both, or a saved value
// is lost on the next load.
void WriteObjects(QXmlStreamWriter& writer, const char* listName, const char* itemName,
                  const QVector<TPanelObjRec>& objects, bool indicators) {
    writer.writeStartElement(QString::fromLatin1(listName));
    for (const TPanelObjRec& rec : objects) {
        writer.writeStartElement(QString::fromLatin1(itemName));
        if (indicators) WriteText(writer, QStringLiteral("IDLogDev"), QString::number(rec.channel));
        WriteText(writer, QStringLiteral("Left"), QString::number(rec.left));
        WriteText(writer, QStringLiteral("Top"), QString::number(rec.top));
        WriteText(writer, QStringLiteral("ObjType"), rec.kindName);
        // Written even when there are no settings, so each object has the same four or five
        // children.
        writer.writeStartElement(QStringLiteral("Settings"));
        for (const auto& setting : rec.settings) WriteText(writer, setting.first, setting.second);
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

}  // namespace

// A kind outside the table gives its decimal number: 14 gives "otShape", 15 gives "15".
QString ObjTypeName(int kind) {
    if (kind < 0 || kind >= int(kObjTypeNames.size())) return QString::number(kind);
    return QString::fromLatin1(kObjTypeNames[std::size_t(kind)]);
}

int ObjTypeFromName(const QString& name) {
    return IndexOfName(kObjTypeNames, name);
}

// Empty text can mean a missing setting or an empty one; HasSetting tells them apart.
QString TPanelObjRec::Setting(const QString& name) const {
    for (const auto& setting : settings)
        if (setting.first.compare(name, Qt::CaseInsensitive) == 0) return setting.second;
    return {};
}

bool TPanelObjRec::HasSetting(const QString& name) const {
    for (const auto& setting : settings)
        if (setting.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// For names that may repeat, where Setting would return just the first text. The order is that of
// the file.
QStringList TPanelObjRec::Settings(const QString& name) const {
    QStringList texts;
    for (const auto& setting : settings)
        if (setting.first.compare(name, Qt::CaseInsensitive) == 0) texts.append(setting.second);
    return texts;
}

bool ParsePanelFile(const QByteArray& bytes, TPanelFileData& data, QString* error) {
    TXmlDocument document;
    QString reason;
    if (!document.LoadFromBytes(bytes, &reason)) {
        if (error) *error = reason;
        return false;
    }
    // The first Area, whatever the document element is called.
    const TXmlElement* area = document.Root()->FindChild(QStringLiteral("Area"));
    if (!area) {
        if (error) *error = QStringLiteral("the document has no Area element");
        return false;
    }
    // Filled apart from the caller's data, which stays untouched on each failing path above.
    TPanelFileData read;
    const TXmlElement* interval = area->FindChild(QStringLiteral("AskingIntervalSec"));
    // Not read through ChildText, because a missing element must give 30 here while unreadable
    // text gives -1.
    read.askingInterval = interval ? PanelReadInt(interval->Text()) : 30;
    read.bgPath = ChildText(area, "BGPath");
    read.bgPathRelConf = ChildText(area, "BGPathRelConf");
    ReadObjects(area->FindChild(QStringLiteral("Shapes")), false, read.shapes);
    ReadObjects(area->FindChild(QStringLiteral("Indicators")), true, read.indicators);
    data = std::move(read);
    return true;
}

QByteArray BuildPanelFile(const TPanelFileData& data) {
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("IndicAreas"));
    writer.writeStartElement(QStringLiteral("Area"));
    // A constant that ParsePanelFile does not read back.
    WriteText(writer, QStringLiteral("No"), QStringLiteral("1"));
    WriteText(writer, QStringLiteral("AskingIntervalSec"), QString::number(data.askingInterval));
    WriteText(writer, QStringLiteral("BGPath"), data.bgPath);
    WriteText(writer, QStringLiteral("BGPathRelConf"), data.bgPathRelConf);
    WriteObjects(writer, "Shapes", "Shape", data.shapes, false);
    WriteObjects(writer, "Indicators", "Indicator", data.indicators, true);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

bool ReadPanelFile(const QString& path, TPanelFileData& data, QString* error) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (error) *error = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    if (info.size() > kMaxPanelFileBytes) {
        if (error) *error = QStringLiteral("%1 is too large for a panel file").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Asks for one byte past the limit, so a file that grew after the size check is still noticed:
    // 16777217 bytes read means too large.
    const QByteArray bytes = file.read(kMaxPanelFileBytes + 1);
    if (bytes.size() > kMaxPanelFileBytes) {
        if (error) *error = QStringLiteral("%1 is too large for a panel file").arg(path);
        return false;
    }
    QString reason;
    // The parser knows no file name, so the path is put in front of its reason here.
    if (!ParsePanelFile(bytes, data, &reason)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    }
    return true;
}

bool WritePanelFile(const QString& path, const TPanelFileData& data, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = BuildPanelFile(data);
    // QSaveFile writes to a temporary file and puts it in place of the old one in commit(). A
    // short write skips the commit. The error text is fetched before cancelWriting().
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

QString PanelBoolText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// Any nonzero integer is true, so both "-1" and "1" count. Text that is no integer is true only as
// "true" in any case; empty text is false.
bool PanelReadBool(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong number = trimmed.toLongLong(&ok);
    if (ok) return number != 0;
    return trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::int32_t PanelReadInt(const QString& text) {
    bool ok = false;
    // Fractions and values beyond 32 bits fail as well: "12.5" and "3000000000" both give -1, the
    // same as a stored -1.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : -1;
}

QString PanelRealText(double value, const QLocale& locale) {
    // asprintf writes a point whatever the locale, so there is exactly one to replace: 2.5 becomes
    // "2,500" where the separator is a comma.
    QString text = QString::asprintf("%.3f", value);
    const QString point = locale.decimalPoint();
    if (point != QLatin1String(".")) text.replace(QLatin1Char('.'), point);
    return text;
}

double PanelReadReal(const QString& text) {
    QString normal = text.trimmed();
    // Thousands separators are not understood: "2,5" reads as 2.5, but "1,234.5" becomes "1.234.5"
    // and gives 0.
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normal.toDouble(&ok);
    // "nan" and "inf" are words, not numbers.
    return ok && std::isfinite(value) ? value : 0.0;
}

QString PanelRelativePath(const QString& absolutePath, const QString& panelFile) {
    if (absolutePath.isEmpty()) return {};
    const QDir folder = QFileInfo(panelFile).absoluteDir();
    return folder.relativeFilePath(absolutePath);
}

QString PanelResolvePath(const QString& storedPath, const QString& panelFile) {
    if (storedPath.isEmpty()) return {};
    QString path = storedPath;
    // Must come before the absolute test and the join, since Qt paths use '/'. For a panel file in
    // /p/panels, "..\pics\a.png" becomes "../pics/a.png" and resolves to /p/pics/a.png.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
    const QDir folder = QFileInfo(panelFile).absoluteDir();
    return QDir::cleanPath(folder.absoluteFilePath(path));
}

}  // namespace tervane

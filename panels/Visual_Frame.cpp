/*
 * Builds the panel page with its channel list, tool bars, popup menus, background picture and
 * scrolled surface, and turns the user's actions into calls on one TVisConfig document. Control
 * also runs the other way: the document calls the hook methods here to show its interval, file
 * name, background, save state and popups. Popup commands work on the selected object of the
 * document's two lists, so one menu serves many objects. Mouse and drop events of the surface
 * arrive through eventFilter. The widgets must be created before the document, which receives the
 * scroll area, the surface and the menus.
 */
#include "panels/Visual_Frame.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

#include "core/common/commonClass.h"
#include "core/model/DevUnitV4.h"
#include "panels/IndSettingsFrm.h"
#include "panels/IndicatorKinds.h"
#include "panels/MoveSize.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/Translate.h"
#include "views/inUnitListViewFrame.h"

namespace tervane {

namespace {

// The popup commands that change an indicator's kind.
enum KindCommand {
    // The order is tied to the menus. The first eight values equal the loop index of "Change type"
    // and the index into typeItems_; the next ones are reached as kcOrientVertical + i (8, 9) and
    // kcAngle120 + i (10 to 12). A value inserted or moved here changes what the menu entries do.
    kcMeter,
    kcBar,
    kcTank,
    kcTherm,
    kcCircleMeter,
    kcValue,
    kcTimeDisplay,
    kcLED,
    kcOrientVertical,
    kcOrientHorizontal,
    kcAngle120,
    kcAngle180,
    kcAngle270,
};

// Carries over what the current kind already says about direction or angle. A horizontal bar
// changed to Meter gives otHMeter, while a tank has no direction and gives otVMeter.
TObjType KindForCommand(int command, TObjType kind) {
    const bool horizontal = kind == otHBar || kind == otHMeter;
    const bool meter = kind == otHMeter || kind == otVMeter;
    switch (command) {
        case kcMeter:
            return horizontal ? otHMeter : otVMeter;
        case kcBar:
            return horizontal ? otHBar : otVBar;
        case kcTank:
            return otTank;
        case kcTherm:
            return otThermometer;
        case kcCircleMeter:
            // A 180 or 270 degree meter keeps its angle; other kinds start as the 120 degree one.
            return (kind == ot180Meter || kind == ot270Meter) ? kind : ot120Meter;
        case kcValue:
            return otValue;
        case kcTimeDisplay:
            return otTimeDisplay;
        case kcLED:
            return otLED;
        case kcOrientVertical:
            // A kind that is not a straight meter is taken for a bar here. PrepareIndicatorPopup
            // shows the orientation menu for bars and straight meters only, so other kinds do not
            // get this far through the menu.
            return meter ? otVMeter : otVBar;
        case kcOrientHorizontal:
            return meter ? otHMeter : otHBar;
        case kcAngle120:
            return ot120Meter;
        case kcAngle180:
            return ot180Meter;
        // Reached by kcAngle270, and by a number outside the enum too.
        default:
            return ot270Meter;
    }
}

// The pictures of the shape tools, drawn here.
QIcon ToolIcon(int tool) {
    // The tool number is the position in the objects tool bar: 0 is the arrow, 1 the label, 2 to 7
    // the shapes. The size matches the 20 x 20 icon size that CreateComponents gives the bars.
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(120, 170, 230));
    const QRectF r(3, 4, 14, 12);
    switch (tool) {
        case 0:
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(5, 17), QPointF(9, 13), QPointF(12, 19),
                                     QPointF(14, 18), QPointF(11, 12), QPointF(16, 12)}));
            break;
        case 1: {
            QFont font(QStringLiteral("Times New Roman"), 13);
            font.setItalic(true);
            p.setFont(font);
            p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("A"));
            break;
        }
        case 2:
            p.drawRect(r);
            break;
        case 3:
            p.drawRoundedRect(r, 4, 4);
            break;
        case 4:
            p.drawEllipse(QRectF(3, 3, 14, 14));
            break;
        case 5:
            p.drawEllipse(QRectF(2, 5, 16, 10));
            break;
        case 6:
            p.drawPolygon(QPolygonF({QPointF(10, 3), QPointF(18, 17), QPointF(2, 17)}));
            break;
        default: {
            QPolygonF star;
            // Ten corners, 36 degrees apart, alternate between the outer radius 8.5 and the inner
            // 3.5, which makes five points. The start at -90 degrees points up because y grows
            // downwards: corner 0 lies at (10, 2).
            for (int i = 0; i < 10; ++i) {
                const double a = (-90.0 + i * 36.0) * 3.14159265358979 / 180.0;
                const double radius = i % 2 ? 3.5 : 8.5;
                star << QPointF(10 + std::cos(a) * radius, 10.5 + std::sin(a) * radius);
            }
            p.drawPolygon(star);
        }
    }
    return QIcon(pixmap);
}

QIcon StandardIcon(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which);
}

QString PanelFilter() {
    // The whole text is the translation key, so it is cut only after Tr. The part before the bar,
    // "Tervane Visualisation (*.tvp)", already carries the pattern in its parentheses.
    return Tr("Tervane Visualisation (*.tvp)|*.tvp").section(QLatin1Char('|'), 0, 0);
}

}  // namespace

// ---- small parts ----

TAskLed::TAskLed(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ledAskIndicators"));
    setFixedSize(13, 13);
}

void TAskLed::SetChecked(bool on) {
    // An unchanged state causes no repaint.
    if (on == checked_) return;
    checked_ = on;
    update();
}

void TAskLed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1));
    // Red while checked, which tmrAskIndicatorsTimer holds for 300 ms at each tick; green
    // otherwise.
    painter.setBrush(checked_ ? QColor(Qt::red) : QColor(0, 160, 0));
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

TPanelSurface::TPanelSurface(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scrlboxIndicAreaSurface"));
    // Without this Qt sends the surface no drag or drop events, and the frame's event filter would
    // have none to handle.
    setAcceptDrops(true);
}

void TPanelSurface::FitContent(const QSize& viewport) {
    // Starting from the viewport's rectangle keeps the surface at least as large as the visible
    // area. Children that are not hidden then extend it; one reaching left of or above the origin
    // adds nothing, since only the right and bottom edges are used. The test is isHidden, not
    // isVisible, so it also works before the page itself is on the screen.
    QRect reach(QPoint(0, 0), viewport);
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isHidden())
            reach = reach.united(widget->geometry());
    // QRect::right is the last column inside, hence the + 1. With a viewport 400 wide and a child
    // at x 350 of width 100, right is 449 and the surface becomes 450 wide.
    const QSize size(reach.right() + 1, reach.bottom() + 1);
    if (size != this->size()) resize(size);
}

// ---- the frame ----

TVisualFrame::TVisualFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VisualFrame"));
    // Comes first: the recent files need mruMenu, and the document needs the scroll area and the
    // surface. The event filters are installed in here too, so eventFilter has to cope with a
    // config_ that is still null.
    CreateComponents();
    RestoreRecentFiles();
    config_ = std::make_unique<TVisConfig>(scrlboxIndicArea, surface, this);
    config_->SetIndicatorMenu(pmAbIndicator);
    config_->SetShapeMenu(pmShape);
    config_->onBackgroundChanged = [this](TVisConfig* config, const QString& path) {
        BackgroundChanged(config, path);
    };
    config_->onCurrentFileStored = [this](const QString& path) {
        // The member is looked up at the time of the call, so a store set after construction is
        // used as well.
        if (currentFileStore_) currentFileStore_(path);
    };
    // The settings dialogs belong to the frame's window and live for one showing.
    indicatorSettings_ = [this](TIndicatorObj* indicator) {
        TIndSettingsForm form(window());
        form.SetIndicator(indicator);
        // The menu entries act only on true, so a cancelled dialog does not enable saving.
        return form.exec() == QDialog::Accepted;
    };
    shapeSettings_ = [this](TShapeObj* shape) {
        TShpSettingsForm form(window());
        form.SetShape(shape);
        return form.exec() == QDialog::Accepted;
    };
    // Equals the 00:00:30 the picker starts with. The timer is not started here; that is left to
    // the asking switch.
    tmrAskIndicators.setInterval(30000);
    connect(&tmrAskIndicators, &QTimer::timeout, this, &TVisualFrame::tmrAskIndicatorsTimer);
    // Uses both the widgets and the document, so it has to stay behind their creation. The page
    // opens in viewing mode.
    SetEditMode(false);
}

// The recent files were stored whenever they changed.
TVisualFrame::~TVisualFrame() {
    // The document goes while the surface and the controls on it still exist. They are children
    // within the frame and are deleted later, by the QWidget destructor.
    config_.reset();
}

void TVisualFrame::CreateComponents() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    outer->addWidget(spl1);

    pnlDevices = new QWidget(spl1);
    pnlDevices->setObjectName(QStringLiteral("pnlDevices"));
    auto* devicesLayout = new QVBoxLayout(pnlDevices);
    devicesLayout->setContentsMargins(0, 0, 0, 0);
    devicesLayout->addWidget(new QLabel(Tr("Devices"), pnlDevices));
    inUnitListViewFr = new TinUnitListViewFr(pnlDevices);
    // The list is a drag source and takes no drops itself. What is dropped on the surface is found
    // through DraggedChannel, from the selection in this list.
    inUnitListViewFr->ListV()->setDragEnabled(true);
    inUnitListViewFr->ListV()->setDragDropMode(QAbstractItemView::DragOnly);
    devicesLayout->addWidget(inUnitListViewFr);
    spl1->addWidget(pnlDevices);

    auto* right = new QWidget(spl1);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);
    auto* title = new QLabel(Tr("Indicators"), right);
    title->setObjectName(QStringLiteral("lblTitleIndicators"));
    rightLayout->addWidget(title);
    auto* bar = new QWidget(right);
    bar->setObjectName(QStringLiteral("cbarIndicators"));
    // Two rows, so that the file and object tools fit beside the channel
    // list at the main window's design size: files and objects above,
    // asking and indicator commands below.
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    cbarIndicators = new QHBoxLayout;
    cbarIndicators->setContentsMargins(0, 0, 0, 0);
    cbarAsking = new QHBoxLayout;
    cbarAsking->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(cbarIndicators);
    rows->addLayout(cbarAsking);
    rightLayout->addWidget(bar);
    spl1->addWidget(right);
    // A splitter may otherwise fold a child down to nothing in spite of its minimum width.
    spl1->setChildrenCollapsible(false);
    constexpr int kChannelListWidth = 150;  // names and numbers stay readable
    pnlDevices->setMinimumWidth(kChannelListWidth);
    // Index 1 is the panel side, which takes the extra width when the window grows.
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({177, 600});

    // Objects tool bar: exactly one tool down.
    tlbObjects = new QToolBar(bar);
    tlbObjects->setObjectName(QStringLiteral("tlbObjects"));
    toolGroup_ = new QActionGroup(this);
    toolGroup_->setExclusive(true);
    // The position in this array is the tool number that ToolIcon, SelectedTool and
    // SurfaceMouseDown work with. From 2 on, tool - 2 is the shape type, so the shapes must keep
    // the order of the "Shape" popup.
    const char* const tools[] = {
        TrNoop("Normal"), TrNoop("Label"),   TrNoop("Rectangle"), TrNoop("Rounded rectangle"),
        TrNoop("Circle"), TrNoop("Ellipse"), TrNoop("Triangle"),  TrNoop("Star")};
    for (int i = 0; i < 8; ++i) {
        QAction* action = tlbObjects->addAction(ToolIcon(i), Tr(tools[i]));
        action->setCheckable(true);
        toolGroup_->addAction(action);
        toolActions_.append(action);
    }
    // An exclusive group does not check an action by itself; the first choice has to be made here.
    toolActions_[0]->setChecked(true);

    mruMenu = new QMenu(this);
    mruMenu->setObjectName(QStringLiteral("mruOpen"));

    // Called for both file bars, because edit and viewing mode each show their own. The two
    // buttons share mruMenu: a click on the button opens the dialog, a click on its arrow shows
    // the recent files.
    auto addOpen = [this](QToolBar* toolBar) {
        auto* button = new QToolButton(toolBar);
        button->setText(Tr("Open..."));
        button->setIcon(StandardIcon(QStyle::SP_DialogOpenButton));
        button->setToolTip(Tr("Open..."));
        button->setMenu(mruMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        connect(button, &QToolButton::clicked, this, &TVisualFrame::tbtnOpenClick);
        toolBar->addWidget(button);
    };
    tlbFile = new QToolBar(bar);
    tlbFile->setObjectName(QStringLiteral("tlbFile"));
    addOpen(tlbFile);
    tbtnSave = tlbFile->addAction(StandardIcon(QStyle::SP_DialogSaveButton), Tr("Save"), this,
                                  &TVisualFrame::tbtnSaveClick);
    // Stays off until the document has a current file; see UpdateSaveButton.
    tbtnSave->setEnabled(false);
    tlbFile->addAction(StandardIcon(QStyle::SP_DriveFDIcon), Tr("Save As..."), this,
                       &TVisualFrame::tbtnSaveAsClick);
    tbtnOpenPlan =
        tlbFile->addAction(StandardIcon(QStyle::SP_DirOpenIcon), Tr("Open background image..."),
                           this, &TVisualFrame::tbtnOpenPlanClick);
    tbtnClearPlan =
        tlbFile->addAction(StandardIcon(QStyle::SP_DialogResetButton), Tr("Clear background image"),
                           this, &TVisualFrame::tbtnClearPlanClick);
    tbtnClearPlan->setEnabled(false);
    tbtnRemoveAllObjects =
        tlbFile->addAction(StandardIcon(QStyle::SP_TrashIcon), Tr("Remove all objects"), this,
                           &TVisualFrame::tbtnRemoveAllObjectsClick);

    // Qt's own tips would drop the "..." of the captions.
    for (QToolBar* toolBar : {tlbFile, tlbObjects})
        for (QAction* action : toolBar->actions())
            if (!action->isSeparator()) action->setToolTip(action->text());

    tlbFileSimple = new QToolBar(bar);
    tlbFileSimple->setObjectName(QStringLiteral("tlbFileSimple"));
    addOpen(tlbFileSimple);

    pnlAskingDevices = new QWidget(bar);
    pnlAskingDevices->setObjectName(QStringLiteral("pnlAskingDevices"));
    auto* askLayout = new QHBoxLayout(pnlAskingDevices);
    askLayout->setContentsMargins(2, 0, 2, 0);
    dtpAskIndicators = new QTimeEdit(pnlAskingDevices);
    dtpAskIndicators->setObjectName(QStringLiteral("dtpAskIndicators"));
    dtpAskIndicators->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Minimum and start time are set before timeChanged is connected. The slot uses config_, which
    // does not exist yet at this point.
    dtpAskIndicators->setMinimumTime(QTime(0, 0, 1));
    dtpAskIndicators->setTime(QTime(0, 0, 30));
    dtpAskIndicators->setToolTip(Tr("Asking interval (hh:mm:ss)"));
    connect(dtpAskIndicators, &QTimeEdit::timeChanged, this,
            [this](const QTime&) { dtpAskIndicatorsChange(); });
    switchAskIndicators = new QCheckBox(pnlAskingDevices);
    switchAskIndicators->setObjectName(QStringLiteral("switchAskIndicators"));
    switchAskIndicators->setToolTip(Tr("Switch ON/OFF asking devices"));
    // The signal toggled is also sent when code changes the check box, so the timer follows the
    // box either way.
    connect(switchAskIndicators, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            switchAskIndicatorsOn();
        else
            switchAskIndicatorsOff();
    });
    ledAskIndicators = new TAskLed(pnlAskingDevices);
    askLayout->addWidget(dtpAskIndicators);
    askLayout->addWidget(switchAskIndicators);
    askLayout->addWidget(ledAskIndicators);

    tlbIndManagement = new QToolBar(bar);
    tlbIndManagement->setObjectName(QStringLiteral("tlbIndManagement"));
    tbtnResetMinMax =
        tlbIndManagement->addAction(Tr("Reset MIN/MAX"), this, &TVisualFrame::tbtnResetMinMaxClick);

    scrlboxIndicArea = new QScrollArea(right);
    scrlboxIndicArea->setObjectName(QStringLiteral("scrlboxIndicArea"));
    // The surface keeps the size that FitContent gives it; a resizable widget would be sized by
    // the scroll area instead.
    scrlboxIndicArea->setWidgetResizable(false);
    // Created without a parent because setWidget takes ownership of it.
    surface = new TPanelSurface(nullptr);
    scrlboxIndicArea->setWidget(surface);
    surface->installEventFilter(this);
    imgPlan = new QLabel(surface);
    imgPlan->setObjectName(QStringLiteral("imgPlan"));
    // Clicks on the picture reach the surface below it, so panning and drawing work over a
    // background too.
    imgPlan->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgPlan->setGeometry(0, 0, 10, 10);
    rightLayout->addWidget(scrlboxIndicArea, 1);
    // Watched only for the pointer leaving the panel, which clears the hover text.
    scrlboxIndicArea->installEventFilter(this);

    pnlFileName = new QLabel(right);
    pnlFileName->setObjectName(QStringLiteral("pnlFileName"));
    // A path with a character such as '<' is shown as it is and not read as rich text.
    pnlFileName->setTextFormat(Qt::PlainText);
    pnlFileName->setFrameShape(QFrame::StyledPanel);
    rightLayout->addWidget(pnlFileName);

    // Each bar keeps its whole width instead of folding into an overflow button.
    for (QToolBar* toolBar : {tlbObjects, tlbFile, tlbFileSimple, tlbIndManagement}) {
        toolBar->setIconSize(QSize(20, 20));
        toolBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    pmAbIndicator = CreateIndicatorMenu();
    pmShape = CreateShapeMenu();
    // The bars were only children of their container until now; this puts them into the two rows.
    ArrangeToolbars();
}

QMenu* TVisualFrame::CreateIndicatorMenu() {
    // The commands read the selected indicator when they are triggered, and do nothing when there
    // is none.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmAbIndicator"));
    menu->addAction(Tr("Reset MIN/MAX"), this, [this] {
        if (TIndicatorObj* indicator = config_->Indicators().selected) indicator->ResetMinMax();
    });
    menu->addSeparator();

    auto* types = new QMenu(Tr("Change type"), menu);
    // Exclusive by default: when PrepareIndicatorPopup checks one entry, the one checked before is
    // cleared.
    auto* typeGroup = new QActionGroup(types);
    const char* typeNames[] = {TrNoop("Meter"),        TrNoop("Bar"),          TrNoop("Tank"),
                               TrNoop("Thermometer"),  TrNoop("Circle Meter"), TrNoop("Value"),
                               TrNoop("Time Display"), TrNoop("LED Indicator")};
    // The index i is itself a KindCommand, so these names must stay in the order of that enum.
    for (int i = 0; i < 8; ++i) {
        QAction* action =
            types->addAction(Tr(typeNames[i]), this, [this, i] { ChangeSelectedKind(i); });
        action->setCheckable(true);
        typeGroup->addAction(action);
        typeItems_.append(action);
    }
    // The action that addMenu returns is kept because the submenu is shown or hidden through it.
    mniAbIndChangeType = menu->addMenu(types);
    menu->addSeparator();

    auto* orient = new QMenu(Tr("Orientation"), menu);
    auto* orientGroup = new QActionGroup(orient);
    const char* orientNames[] = {TrNoop("Vertical"), TrNoop("Horizontal")};
    for (int i = 0; i < 2; ++i) {
        QAction* action = orient->addAction(
            Tr(orientNames[i]), this, [this, i] { ChangeSelectedKind(kcOrientVertical + i); });
        action->setCheckable(true);
        orientGroup->addAction(action);
        orientItems_.append(action);
    }
    mniAbIndOrientation = menu->addMenu(orient);

    auto* angle = new QMenu(Tr("Angle"), menu);
    auto* angleGroup = new QActionGroup(angle);
    const QString angleNames[] = {QStringLiteral("120°"), QStringLiteral("180°"),
                                  QStringLiteral("270°")};
    for (int i = 0; i < 3; ++i) {
        QAction* action = angle->addAction(Tr(angleNames[i]), this,
                                           [this, i] { ChangeSelectedKind(kcAngle120 + i); });
        action->setCheckable(true);
        angleGroup->addAction(action);
        angleItems_.append(action);
    }
    mniAbIndAngle = menu->addMenu(angle);

    mniAbIndRemove = menu->addAction(Tr("Remove"), this, &TVisualFrame::RemoveSelectedIndicator);
    menu->addSeparator();
    auto* zorder = new QMenu(Tr("Z-Order"), menu);
    zorder->addAction(Tr("Send to back"), this, [this] { SendSelectedToBack(true); });
    zorder->addAction(Tr("Bring to front"), this, [this] { BringSelectedToFront(true); });
    mniAbIndZAxis = menu->addMenu(zorder);
    mniAbIndSettings = menu->addAction(Tr("Settings..."), this, [this] {
        TIndicatorObj* indicator = config_->Indicators().selected;
        // The selection and the dialog function are tested first, so a missing one is no error.
        // Only an accepted dialog enables saving.
        if (indicator && indicatorSettings_ && indicatorSettings_(indicator)) UpdateSaveButton();
    });
    return menu;
}

QMenu* TVisualFrame::CreateShapeMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmShape"));
    auto* shapes = new QMenu(Tr("Shape"), menu);
    auto* group = new QActionGroup(shapes);
    const char* names[] = {TrNoop("Rectangle"), TrNoop("Rounded Rectangle"), TrNoop("Circle"),
                           TrNoop("Ellipse"),   TrNoop("Triangle"),          TrNoop("Star")};
    // The index is the shape type passed to SetShapeToolType, and PrepareShapePopup compares it
    // with ShapeToolType. It is the tool bar's number less 2: Star is tool 7 and type 5.
    for (int i = 0; i < 6; ++i) {
        QAction* action =
            shapes->addAction(Tr(names[i]), this, [this, i] { SetSelectedShapeType(i); });
        action->setCheckable(true);
        group->addAction(action);
        shapeTypeItems_.append(action);
    }
    mniShapeShape = menu->addMenu(shapes);
    mniShapeRemove = menu->addAction(Tr("Remove"), this, &TVisualFrame::RemoveSelectedShape);
    menu->addSeparator();
    auto* zorder = new QMenu(Tr("Z-Order"), menu);
    zorder->addAction(Tr("Send to back"), this, [this] { SendSelectedToBack(false); });
    zorder->addAction(Tr("Bring to front"), this, [this] { BringSelectedToFront(false); });
    mniShapeZAxis = menu->addMenu(zorder);
    mniShapeSettings = menu->addAction(Tr("Settings..."), this, [this] {
        TShapeObj* shape = config_->Shapes().selected;
        if (shape && shapeSettings_ && shapeSettings_(shape)) UpdateSaveButton();
    });
    return menu;
}

// ---- modes and tool bars ----

void TVisualFrame::SetEditMode(bool editMode) {
    // The document learns the mode before the bars change, since the popup and hook methods ask
    // the document for it and not the widgets.
    config_->SetEditMode(editMode);
    ArrangeToolbars();
    pnlDevices->setVisible(editMode);
    tlbFile->setVisible(editMode);
    tlbObjects->setVisible(editMode);
    tlbFileSimple->setVisible(!editMode);
    // Leaving edit mode takes the resizing nodes away. Entering it does not show them.
    if (!editMode) config_->Nodes().SetVisible(false);
}

void TVisualFrame::ArrangeToolbars() {
    const auto arrange = [](QHBoxLayout* row, std::initializer_list<QWidget*> order) {
        // Taking the bars out and adding them again gives the listed order however often this
        // runs. removeWidget only ends the layout's hold on a bar; its parent and visibility stay.
        for (QWidget* bar : order) row->removeWidget(bar);
        for (QWidget* bar : order) row->addWidget(bar);
        // Each call adds a new stretch, and the loop below removes the older one. On a second call
        // the first row holds the old stretch, three bars and the new stretch: five items, of
        // which 3 down to 0 are checked.
        row->addStretch(0);
        // Only one stretch at the end.
        for (int i = row->count() - 2; i >= 0; --i) {
            QLayoutItem* item = row->itemAt(i);
            // takeAt hands the item over to the caller, hence the delete. Going backwards, a
            // removal does not shift the items still to be checked.
            if (item && item->spacerItem()) delete row->takeAt(i);
        }
    };
    arrange(cbarIndicators, {tlbFileSimple, tlbFile, tlbObjects});
    arrange(cbarAsking, {pnlAskingDevices, tlbIndManagement});
}

void TVisualFrame::SetShown(bool shown) {
    if (isVisible() != shown) setVisible(shown);
    if (shown) ArrangeToolbars();
}

void TVisualFrame::SelectTool(int tool) {
    // A number outside the bar is ignored. Checking one action clears the previous one through the
    // exclusive group.
    if (tool >= 0 && tool < toolActions_.size()) toolActions_[tool]->setChecked(true);
}

int TVisualFrame::SelectedTool() const {
    for (int i = 0; i < toolActions_.size(); ++i)
        if (toolActions_[i]->isChecked()) return i;
    return 0;
}

// ---- rows and live values ----

void TVisualFrame::SetCurrMeasList(TcurrMeasList* rows) {
    config_->Indicators().SetCurrMeasList(rows);
}

void TVisualFrame::UpdateChannelIndicators(std::int32_t channelNumber) {
    // Live values are shown only while asking is switched on; otherwise the indicators keep what
    // they last showed.
    if (!switchAskIndicators->isChecked()) return;
    TcurrMeasList* rows = config_->Indicators().CurrMeasList();
    if (rows == nullptr) return;
    // Asked before the row is searched, so a channel without an indicator on the panel costs only
    // the index lookup. The result is a vector of its own, not a view into the index.
    const std::vector<TIndicatorObj*> found = config_->Indicators().FindByChannel(channelNumber);
    if (found.empty()) return;
    const auto row = rows->FindRowByNumber(channelNumber);
    if (!row) return;
    // One row serves all indicators of the channel, so they show the same measurement.
    for (TIndicatorObj* indicator : found) indicator->ShowValue(*row);
}

void TVisualFrame::RefreshChannelList(TMainDBParamsV4* root) {
    inUnitListViewFr->Fill(root, false, false);
}

void TVisualFrame::switchAskIndicatorsOn() {
    const QTime t = dtpAskIndicators->time();
    // The timer wants milliseconds: 00:01:30 gives 90 seconds and 90000. The picker's minimum of
    // one second keeps the interval above 0, at which a timer would fire without pause, and a full
    // day still fits an int.
    const int seconds = t.hour() * 3600 + t.minute() * 60 + t.second();
    tmrAskIndicators.setInterval(seconds * 1000);
    // The first tick comes one whole interval after switching on, not at once.
    tmrAskIndicators.start();
}

void TVisualFrame::switchAskIndicatorsOff() {
    tmrAskIndicators.stop();
}

void TVisualFrame::dtpAskIndicatorsChange() {
    // Five seconds, or one with highSpeedLog_ set. An entry of 00:00:03 is then put back to
    // 00:00:05 or left alone.
    const int minimum = highSpeedLog_ ? 1 : 5;
    QTime t = dtpAskIndicators->time();
    if (t < QTime(0, 0).addSecs(minimum)) {
        t = QTime(0, 0).addSecs(minimum);
        // Without the blocker, setTime would send timeChanged and run this method again from
        // inside itself.
        const QSignalBlocker blocker(dtpAskIndicators);
        dtpAskIndicators->setTime(t);
    }
    // Computed after the correction, so document, timer and picker agree on the same value.
    const int seconds = t.hour() * 3600 + t.minute() * 60 + t.second();
    config_->SetAskingInterval(seconds);
    // setInterval keeps a running timer running.
    tmrAskIndicators.setInterval(seconds * 1000);
    UpdateSaveButton();
}

void TVisualFrame::tmrAskIndicatorsTimer() {
    if (askingTick_) askingTick_();
    // The blink runs on the GUI thread: a single-shot timer switches the
    // LED off again, so no thread is needed for it.
    ledAskIndicators->SetChecked(true);
    // The LED is also the context object: if it is deleted within the 300 ms, the call is dropped.
    // The shortest interval is one second, so the LED is dark again before the next tick.
    QTimer::singleShot(300, ledAskIndicators, [led = ledAskIndicators] { led->SetChecked(false); });
}

void TVisualFrame::tbtnResetMinMaxClick() {
    config_->Indicators().ResetMinMax();
}

// ---- hooks of the document ----

void TVisualFrame::UpdateSaveButton() {
    // An enabled button means only that there is a file to write to. A new panel without a file
    // has to go through "Save As...".
    tbtnSave->setEnabled(!config_->CurrentFile().isEmpty());
    // This hook is called after changes to the panel, so the surface is fitted to its objects here
    // as well.
    surface->FitContent(scrlboxIndicArea->viewport()->size());
}

void TVisualFrame::DisableSaveButton() {
    // Used after a load or a successful save, when there is nothing new to write. The next
    // UpdateSaveButton turns the button on again.
    tbtnSave->setEnabled(false);
}

void TVisualFrame::BackgroundChanged(TVisConfig*, const QString& path) {
    // An empty path changes nothing here; ClearBackgroundImage is what turns the button off.
    if (!path.isEmpty()) tbtnClearPlan->setEnabled(true);
}

bool TVisualFrame::LoadBackgroundImage(const QString& path) {
    const QFileInfo info(path);
    // A missing file, a directory and a file above kMaxBackgroundBytes are refused before any
    // decoding starts.
    if (!info.isFile() || info.size() > kMaxBackgroundBytes) return false;
    QImageReader reader(path);
    // Decoded completely before imgPlan is touched, so a file that cannot be read leaves the
    // present picture in place.
    const QImage image = reader.read();
    if (image.isNull()) return false;
    imgPlan->setPixmap(QPixmap::fromImage(image));
    // The label gets the picture's own size in pixels, so nothing is scaled and FitContent can
    // make the surface reach around it.
    imgPlan->resize(image.size());
    // Keeps the picture behind objects that are already on the panel.
    imgPlan->lower();
    surface->FitContent(scrlboxIndicArea->viewport()->size());
    return true;
}

void TVisualFrame::ClearBackgroundImage() {
    imgPlan->clear();
    // The surface is not fitted here; tbtnClearPlanClick does that through UpdateSaveButton.
    imgPlan->resize(10, 10);
    tbtnClearPlan->setEnabled(false);
}

void TVisualFrame::ShowAskingInterval(std::int32_t seconds) {
    if (seconds < 1) return;  // below the picker's minimum: it keeps its value
    // A value that comes from the document must not count as an edit: the slot would write it back
    // and enable saving.
    const QSignalBlocker blocker(dtpAskIndicators);
    // The picker holds one day at most, so 90000 seconds are shown as 01:00:00.
    dtpAskIndicators->setTime(QTime(0, 0).addSecs(seconds % 86400));
}

void TVisualFrame::ShowFileName(const QString& text) {
    pnlFileName->setText(text);
}

std::int32_t TVisualFrame::DraggedChannel(QObject* dragSource) {
    // The drag source is the view inside the list frame, so the search climbs the parents until it
    // meets the frame. An item view elsewhere ends at the top with -1, which DropChannel ignores.
    for (QObject* object = dragSource; object != nullptr; object = object->parent()) {
        if (auto* list = qobject_cast<TinUnitListViewFr*>(object)) {
            int cursor = -1;
            const TInUnitV4* channel = list->FirstSelected(cursor);
            return channel ? channel->ID : -1;
        }
    }
    return -1;
}

void TVisualFrame::PrepareIndicatorPopup(TIndicatorObj* indicator) {
    const bool edit = config_->EditMode();
    // In viewing mode these six disappear and "Reset MIN/MAX" is the command that remains.
    for (QAction* item : {mniAbIndChangeType, mniAbIndOrientation, mniAbIndAngle, mniAbIndRemove,
                          mniAbIndZAxis, mniAbIndSettings})
        item->setVisible(edit);
    if (!edit || indicator == nullptr) return;
    // Both are hidden first; the cases below bring back the one that fits the kind.
    mniAbIndOrientation->setVisible(false);
    mniAbIndAngle->setVisible(false);
    // setChecked does not send triggered, so marking the current kind does not run
    // ChangeSelectedKind.
    auto check = [](QAction* action) { action->setChecked(true); };
    switch (indicator->kind) {
        case otHBar:
        case otVBar:
            check(typeItems_[kcBar]);
            mniAbIndOrientation->setVisible(true);
            // Entry 0 is vertical and 1 horizontal, as in orientNames.
            check(orientItems_[indicator->kind == otHBar ? 1 : 0]);
            break;
        case otHMeter:
        case otVMeter:
            check(typeItems_[kcMeter]);
            mniAbIndOrientation->setVisible(true);
            check(orientItems_[indicator->kind == otHMeter ? 1 : 0]);
            break;
        case otThermometer:
            check(typeItems_[kcTherm]);
            break;
        case otTank:
            check(typeItems_[kcTank]);
            break;
        case ot120Meter:
        case ot180Meter:
        case ot270Meter:
            check(typeItems_[kcCircleMeter]);
            mniAbIndAngle->setVisible(true);
            // Works only while the three kinds follow each other in the enum in this order:
            // ot270Meter less ot120Meter must be 2, the entry of 270 degrees.
            check(angleItems_[indicator->kind - ot120Meter]);
            break;
        case otValue:
            check(typeItems_[kcValue]);
            break;
        case otTimeDisplay:
            check(typeItems_[kcTimeDisplay]);
            break;
        case otLED:
            check(typeItems_[kcLED]);
            break;
        default:
            break;
    }
}

void TVisualFrame::IndicatorContextPopup(TIndicatorObj* indicator, const QPoint& globalPos) {
    PrepareIndicatorPopup(indicator);
    // popup returns at once. The chosen command runs later and takes the list's selected
    // indicator, not this argument.
    pmAbIndicator->popup(globalPos);
}

bool TVisualFrame::PrepareShapePopup(TShapeObj* shape) {
    // Labels have no shape type, so the submenu comes back only for a drawn shape whose control
    // still exists.
    mniShapeShape->setVisible(false);
    if (shape && shape->kind == otShape && shape->Control()) {
        mniShapeShape->setVisible(true);
        const int type = ShapeToolType(shape->Control());
        for (int i = 0; i < shapeTypeItems_.size(); ++i) shapeTypeItems_[i]->setChecked(i == type);
    }
    config_->Nodes().SetVisible(false);
    // The caller opens the menu only on true: shapes have no popup in viewing mode.
    return config_->EditMode();
}

void TVisualFrame::ShapeContextPopup(TShapeObj* shape, const QPoint& globalPos) {
    if (PrepareShapePopup(shape)) pmShape->popup(globalPos);
}

// ---- popup commands ----

void TVisualFrame::ChangeSelectedKind(int command) {
    TIndicatorObj* indicator = config_->Indicators().selected;
    if (indicator == nullptr) return;
    try {
        // The new kind depends on the old one, so it is worked out from the indicator's present
        // kind. A failed change throws, and is caught here because an exception must not pass
        // through Qt's event handling.
        indicator->ChangeKind(KindForCommand(command, indicator->kind));
    } catch (const std::exception& error) {
        ShowError(QString::fromStdString(error.what()), QString::fromLatin1(kAppTitle));
    }
}

void TVisualFrame::RemoveSelectedIndicator() {
    TIndicatorObj* indicator = config_->Indicators().selected;
    if (indicator == nullptr) return;
    // The list owns its objects, so the pointer must not be used after this line.
    config_->Indicators().Remove(indicator);
    UpdateSaveButton();
}

void TVisualFrame::SendSelectedToBack(bool indicator) {
    TObjVis* object = indicator ? static_cast<TObjVis*>(config_->Indicators().selected)
                                : static_cast<TObjVis*>(config_->Shapes().selected);
    // The control is held by a weak pointer and may be gone while the object is still selected.
    if (object == nullptr || object->Control() == nullptr) return;
    object->Control()->lower();
    imgPlan->lower();  // the background stays below everything
}

void TVisualFrame::BringSelectedToFront(bool indicator) {
    TObjVis* object = indicator ? static_cast<TObjVis*>(config_->Indicators().selected)
                                : static_cast<TObjVis*>(config_->Shapes().selected);
    if (object && object->Control()) object->Control()->raise();
}

void TVisualFrame::SetSelectedShapeType(int tool) {
    TShapeObj* shape = config_->Shapes().selected;
    // A label can be the selected object as well, but only a drawn shape has a type to change.
    if (shape && IsAdvShape(shape->Control())) SetShapeToolType(shape->Control(), tool);
}

void TVisualFrame::RemoveSelectedShape() {
    TShapeObj* shape = config_->Shapes().selected;
    if (shape == nullptr) return;
    // The nodes let go of the control before the list deletes the shape, so they do not keep a
    // target that is going away. The order of these steps matters.
    config_->Nodes().SetVisible(false);
    if (config_->Nodes().Target() == shape->Control()) config_->Nodes().SetTarget(nullptr);
    config_->Shapes().Remove(shape);
    UpdateSaveButton();
}

// ---- the surface ----

void TVisualFrame::DropChannel(std::int32_t channel, const QPoint& at) {
    // DraggedChannel gives -1 when no channel was selected.
    if (channel < 0) return;
    // A dropped channel starts as a vertical meter, centred on the drop point; the popup can
    // change its kind later. A channel without a row gets no indicator.
    config_->Indicators().AddIndicator(surface, {channel, at.x(), at.y(), otVMeter}, true);
    UpdateSaveButton();
}

void TVisualFrame::SurfaceMouseDown(Qt::MouseButton button, const QPoint& at,
                                    const QPoint& globalPos) {
    // A press of any button on the empty surface ends resizing.
    config_->Nodes().SetVisible(false);
    if (button != Qt::LeftButton) return;
    const int tool = SelectedTool();
    if (tool == 0) {
        // The cursor and scroll position at the press are kept, so each move is measured from the
        // start and no rounding or lost step adds up.
        panning_ = true;
        panCursor_ = globalPos;
        panScroll_ = config_->ScrollPos();
        SetPanelScreenCursor(pcHandAllArrows);
        return;
    }
    const TObjType kind = tool == 1 ? otLabel : otShape;
    try {
        TShapeObj* shape = config_->Shapes().AddShape(surface, {at.x(), at.y(), kind}, true);
        if (kind == otLabel) {
            if (auto* label = qobject_cast<QLabel*>(shape->Control())) {
                label->setText(Tr("Label"));
                // Done after the text is set, so the label fits the translated word.
                label->adjustSize();
            }
        } else {
            // Tools 2 to 7 become the shape types 0 to 5: Rectangle is 0, Star is 5.
            SetShapeToolType(shape->Control(), tool - 2);
            constexpr int kEllipseTool = 5;  // in a square it would be a circle
            if (tool == kEllipseTool) {
                QWidget* control = shape->Control();
                // Half as wide again. Multiplying first matters in whole numbers: 65 * 3 / 2 is
                // 97, while 3 / 2 alone would be 1.
                control->resize(control->width() * 3 / 2, control->height());
            }
        }
    } catch (const std::exception& error) {
        ShowError(QString::fromStdString(error.what()), QString::fromLatin1(kAppTitle));
    }
    UpdateSaveButton();
    SelectTool(0);  // every object needs its own click on a tool
}

void TVisualFrame::hideEvent(QHideEvent* event) {
    config_->ClearHoverText();  // another page: its status shows nothing of the panel
    QWidget::hideEvent(event);
}

void TVisualFrame::SurfaceMouseMove(Qt::MouseButtons buttons, const QPoint& globalPos) {
    // Moves with the button held also arrive after a shape was placed; panning_ is set only by the
    // arrow tool.
    if (!(buttons & Qt::LeftButton) || !panning_) return;
    // The content follows the hand, so the scroll value runs against the cursor: from scroll 100,
    // a move from x 400 to 370 gives 130. Screen positions are used because the surface itself
    // moves under the cursor. The scroll bar limits the value to its range.
    scrlboxIndicArea->horizontalScrollBar()->setValue(panScroll_.x() + panCursor_.x() -
                                                      globalPos.x());
    scrlboxIndicArea->verticalScrollBar()->setValue(panScroll_.y() + panCursor_.y() -
                                                    globalPos.y());
}

void TVisualFrame::SurfaceMouseUp() {
    // Runs for any released button, and also when no panning was under way.
    panning_ = false;
    SetPanelScreenCursor(pcDefault);
}

bool TVisualFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrlboxIndicArea && event->type() == QEvent::Leave && config_)
        config_->ClearHoverText();  // the pointer left the panel
    if (watched != surface) return QWidget::eventFilter(watched, event);
    // Positions in these events count from the surface's corner. Less the scroll position they
    // count from the visible corner: x 500 at scroll 100 is passed on as 400. AddShape and
    // AddIndicator receive them in this form.
    const QPoint scroll = config_ ? config_->ScrollPos() : QPoint();
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            SurfaceMouseDown(mouse->button(), mouse->position().toPoint() - scroll,
                             mouse->globalPosition().toPoint());
            // True ends the event here, so the surface's own handlers do not see it.
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            SurfaceMouseMove(mouse->buttons(), mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
            SurfaceMouseUp();
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent is derived from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Any item view of this program passes at this stage; whether it is the channel list
            // is decided at the drop. A drag from another program has no source object and is
            // refused.
            if (qobject_cast<QAbstractItemView*>(drag->source()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // False passes a foreign drop on to the surface itself.
            if (!qobject_cast<QAbstractItemView*>(drop->source())) return false;
            drop->acceptProposedAction();
            DropChannel(DraggedChannel(drop->source()), drop->position().toPoint() - scroll);
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void TVisualFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The surface has to fill the visible area, or clicks and drops beside it would not reach the
    // event filter.
    surface->FitContent(scrlboxIndicArea->viewport()->size());
}

// ---- files ----

void TVisualFrame::SetCurrentFileStore(std::function<void(const QString&)> store) {
    currentFileStore_ = std::move(store);
}

void TVisualFrame::tbtnOpenClick() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.caption = Tr("Open visualisation settings");
    request.filter = PanelFilter();
    const QString path = ShowFileDialog(request);
    // An empty path means that no file was chosen.
    if (path.isEmpty()) return;
    if (!QFileInfo(path).isFile()) return;  // the file must exist
    OpenFile(path);
}

bool TVisualFrame::OpenFile(const QString& path) {
    QString error;
    // Only -2 counts as a failure. The -1 for a file that does not exist takes the same way on as
    // a successful read.
    if (config_->LoadFromFile(path, &error) == -2) {
        // Nothing was changed: panel, current file and the stored name.
        ShowError(error, QString::fromLatin1(kAppTitle));
        return false;
    }
    if (currentFileStore_) currentFileStore_(path);
    tbtnClearPlan->setEnabled(!config_->BackgroundPath().isEmpty());
    AddRecentFile(path);
    // Has to follow the load, since an UpdateSaveButton call on the way would have turned the
    // button on.
    DisableSaveButton();
    surface->FitContent(scrlboxIndicArea->viewport()->size());
    return true;
}

void TVisualFrame::mruOpenClick(const QString& path) {
    OpenFile(path);
}

void TVisualFrame::tbtnSaveClick() {
    if (config_->CurrentFile().isEmpty()) return;
    QString error;
    if (config_->SaveToFile(config_->CurrentFile(), &error) != 0) {
        // The button stays enabled after a failure, so saving can be tried again.
        ShowError(error, QString::fromLatin1(kAppTitle));
        return;
    }
    DisableSaveButton();
}

void TVisualFrame::tbtnSaveAsClick() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.caption = Tr("Save visualisation settings");
    request.fileName = QStringLiteral("TVPSettings.tvp");
    request.filter = PanelFilter();
    QString path = ShowFileDialog(request);
    if (path.isEmpty()) return;
    // Only a name without a suffix is completed: "hall" becomes "hall.tvp", while "hall.txt" stays
    // as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".tvp");
    QString error;
    if (config_->SaveToFile(path, &error) != 0) {
        ShowError(error, QString::fromLatin1(kAppTitle));
        return;
    }
    // Entered only after the file was written, so a failed save does not appear among the recent
    // files.
    AddRecentFile(path);
    DisableSaveButton();
}

void TVisualFrame::tbtnOpenPlanClick() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.caption = Tr("Open background image");
    // Qt separates the patterns within parentheses by spaces and whole filters by ";;". The
    // translated text uses ';' between patterns, so they are replaced before the single formats
    // are appended.
    request.filter = Tr("All (*.png;*.bmp;*.jpg;*.jpeg;*.wmf;*.emf)")
                         .replace(QLatin1Char(';'), QLatin1Char(' ')) +
                     QStringLiteral(
                         ";;PNG (*.png);;Bitmap (*.bmp);;JPEG (*.jpg *.jpeg);;"
                         "Metafile (*.wmf);;Enhanced metafile (*.emf)");
    const QString path = ShowFileDialog(request);
    if (path.isEmpty()) return;
    // The picture is loaded before the document hears of the path, so a failure leaves the
    // document with its old background.
    if (!LoadBackgroundImage(path)) {
        ShowError(Tr("Can not find any of the files:") + QStringLiteral("\r\n\r\n\"") + path +
                      QStringLiteral("\""),
                  QString::fromLatin1(kAppTitle));
        return;
    }
    config_->SetBackgroundPath(path);
    tbtnClearPlan->setEnabled(true);
    UpdateSaveButton();
}

void TVisualFrame::tbtnClearPlanClick() {
    if (config_->BackgroundPath().isEmpty()) return;
    ClearBackgroundImage();
    config_->SetBackgroundPath(QString());
    tbtnClearPlan->setEnabled(false);
    UpdateSaveButton();
}

void TVisualFrame::tbtnRemoveAllObjectsClick() {
    MessageBoxRequest box;
    box.text = Tr("Are you sure you want to remove all objects?");
    box.icon = MsgIcon::Question;
    box.buttons = MsgButtons::YesNo;
    // Pressing Enter without reading must not empty the panel.
    box.defaultButton = MsgResult::No;
    if (ShowMessageBox(box) != MsgResult::Yes) return;
    // The nodes are hidden and detached before the lists delete the controls, as in
    // RemoveSelectedShape.
    config_->Nodes().SetVisible(false);
    config_->Nodes().SetTarget(nullptr);
    config_->Shapes().Clear();
    config_->Indicators().Clear();
}

// ---- recent files ----

void TVisualFrame::AddRecentFile(const QString& path) {
    // Removing before prepending moves a known file to the front instead of listing it twice: A,
    // B, C with C opened again becomes C, A, B. Paths are compared as text, so two spellings of
    // one file count as two.
    recent_.removeAll(path);
    recent_.prepend(path);
    while (recent_.size() > kMruMax) recent_.removeLast();
    RefreshMruMenu();
    StoreRecentFiles();
}

void TVisualFrame::RefreshMruMenu() {
    mruMenu->clear();
    for (const QString& path : recent_) {
        // Paths are shown as they are; '&' would otherwise mark a shortcut.
        QString text = path;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The lambda holds its own copy of the path. Opening the file reorders recent_ and
        // rebuilds this menu while the lambda is still running.
        mruMenu->addAction(text, this, [this, path] { mruOpenClick(path); });
    }
}

void TVisualFrame::StoreRecentFiles() const {
    const QString group = RegistryKeyToGroup(QString::fromLatin1(kMruKey));
    auto settings = OpenSettings(SettingsScope::User, group);
    // Without a settings store the list lives on in memory for this session only.
    if (!settings) return;
    settings->beginGroup(QString::fromLatin1(kMruSection));
    // An empty key removes the whole group's entries, so a list that became shorter leaves no old
    // items behind.
    settings->remove(QString());
    // Numbered from 0 without gaps, because RestoreRecentFiles stops at the first item it misses.
    for (int i = 0; i < recent_.size(); ++i)
        settings->setValue(QStringLiteral("Item%1").arg(i), recent_[i]);
    settings->endGroup();
}

void TVisualFrame::RestoreRecentFiles() {
    recent_.clear();
    const QString group = RegistryKeyToGroup(QString::fromLatin1(kMruKey));
    if (!SettingsKeyExists(SettingsScope::User, group)) {
        // Nothing stored yet: the menu is still rebuilt, from the empty list.
        RefreshMruMenu();
        return;
    }
    auto settings = OpenSettings(SettingsScope::User, group);
    if (settings) {
        settings->beginGroup(QString::fromLatin1(kMruSection));
        for (int i = 0; i < kMruMax; ++i) {
            const QString path = settings->value(QStringLiteral("Item%1").arg(i)).toString();
            // The first missing item ends the list: with Item0, Item1 and Item3 stored, two files
            // come back.
            if (path.isEmpty()) break;
            recent_.append(path);
        }
        settings->endGroup();
    }
    RefreshMruMenu();
}

}  // namespace tervane

/*
 * Builds the device configuration page: a tree of devices and their channels on the left, an
 * editor for the selected item on the right, and buttons and a menu to install, remove or enable.
 * Tree nodes carry plain object pointers, which UpdateSelection turns into typed ones. The button
 * states and click handlers read those, so UpdateSelection has to run before UpdateButtons
 * whenever the current node changes. If the user cancels leaving an edited item, the tree is put
 * back on it. Removing a device or switching a channel is saved at once and then announced to the
 * main window.
 */
#include "config/DevConfFrame.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/configCommon.h"
#include "config/propEditFrame.h"
#include "core/common/WindowMessages.h"
#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

const QColor kDisabledColour(128, 128, 128);

// The pointer is kept as a plain integer and the node does not own the object. NodeObject reads it
// back from the same role.
void SetNodeObject(QTreeWidgetItem* node, const void* object) {
    node->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(object)));
}

// One child of a device node: its object, text and whether it is drawn grey.
struct ChildSpec {
    // Serves as the identity when nodes are matched to objects. It is untyped because inputs,
    // outputs and alarm outputs share the list.
    const void* object;
    QString text;
    bool grey;
};

// Inputs come first, then outputs, then alarm outputs. SyncChildren takes this order as the order
// of the nodes.
std::vector<ChildSpec> ChildrenOf(const TUnitV4* device) {
    std::vector<ChildSpec> children;
    // -1 starts an enumeration. The loops advance the cursor, so it is set back before each kind.
    int cursor = -1;
    for (TInUnitV4* ch = device->FirstInUnit(cursor, false, true); ch != nullptr;
         ch = device->NextInUnit(cursor, false, true)) {
        // Both values are filled in by one call, so a "%2" inside a channel name is left as it is.
        // Name "Temp" with unit "C" gives "Temp [ C ]".
        QString text = QStringLiteral("%1 [ %2 ]").arg(ch->Name, ch->PhUnit);
        if (ch->UState == 1) text += QStringLiteral(" (") + Tr("disabled") + QLatin1Char(')');
        children.push_back({ch, text, ch->UState == 1});
    }
    cursor = -1;
    for (TOutUnitV4* out = device->FirstOutUnit(cursor, false); out != nullptr;
         out = device->NextOutUnit(cursor, false))
        children.push_back({out, out->Name + QLatin1Char(' ') + Tr("(output)"), false});
    cursor = -1;
    for (TAlarmUnitV4* alarm = device->FirstAlarmUnit(cursor); alarm != nullptr;
         alarm = device->NextAlarmUnit(cursor))
        children.push_back({alarm, alarm->Name + QLatin1Char(' ') + Tr("(alarm)"), false});
    return children;
}

}  // namespace

// --- TinstDevFr -------------------------------------------------------------

TinstDevFr::TinstDevFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("instDevFr"));
    InstalledDevLabel = new QLabel(Tr("Installed devices"), this);
    InstalledDevLabel->setObjectName(QStringLiteral("InstalledDevLabel"));
    InstalledDevLabel->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint the Window colour set below.
    InstalledDevLabel->setAutoFillBackground(true);
    QPalette palette = InstalledDevLabel->palette();
    // The active highlight colour is set for all colour groups, so the heading looks the same when
    // the window loses focus.
    palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::WindowText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    InstalledDevLabel->setPalette(palette);
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setFrameShape(QFrame::NoFrame);
    TreeView->setIndentation(19);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(InstalledDevLabel);
    layout->addWidget(TreeView, 1);
    // Passed on without arguments. A listener calls UpdateSelection to learn what is selected.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] { emit TreeViewChange(); });
}

// A null node gives a null pointer, so callers can pass currentItem() without a test.
const void* TinstDevFr::NodeObject(const QTreeWidgetItem* node) {
    return node ? reinterpret_cast<const void*>(node->data(0, Qt::UserRole).value<quintptr>())
                : nullptr;
}

// Searches the two levels the tree has, devices and their children, and gives nullptr when the
// object has no node.
QTreeWidgetItem* TinstDevFr::FindNode(const void* object) const {
    for (int r = 0; r < TreeView->topLevelItemCount(); ++r) {
        QTreeWidgetItem* node = TreeView->topLevelItem(r);
        if (NodeObject(node) == object) return node;
        for (int c = 0; c < node->childCount(); ++c)
            if (NodeObject(node->child(c)) == object) return node->child(c);
    }
    return nullptr;
}

void TinstDevFr::SetUnitList(TUnitListV4* list) {
    list_ = list;
    if (list == nullptr) return;
    // Only the pointer value is kept, to be compared after the sync. The object itself is not
    // touched.
    const void* before = NodeObject(TreeView->currentItem());
    {
        // One change notice after the whole sync, not one per removed node.
        const QSignalBlocker blocker(TreeView);
        // Rows before this one already match the list, and it moves on by one for each device.
        int row = 0;
        int cursor = -1;
        for (TUnitV4* device = list->FirstUnit(cursor, false); device != nullptr;
             device = list->NextUnit(cursor, false)) {
            // Nodes ahead of this device's own are dropped, and its own is kept with its expanded
            // state. With nodes A, B, C and a list of A, C, node B goes and C is reused. A device
            // not in the tree empties it from this row on, and the later ones are made anew.
            while (row < TreeView->topLevelItemCount() &&
                   NodeObject(TreeView->topLevelItem(row)) != device)
                delete TreeView->takeTopLevelItem(row);
            QTreeWidgetItem* node = nullptr;
            if (row < TreeView->topLevelItemCount()) {
                node = TreeView->topLevelItem(row);
            } else {
                // Creating the node with the tree as parent appends it, which is the right place
                // because no nodes are left from this row on.
                node = new QTreeWidgetItem(TreeView);
                SetNodeObject(node, device);
            }
            node->setText(0, device->Name);
            SyncChildren(node, device);
            ++row;
        }
        while (TreeView->topLevelItemCount() > row) delete TreeView->takeTopLevelItem(row);
    }
    // Compares objects, not nodes, so listeners hear nothing while the same object stays current.
    if (NodeObject(TreeView->currentItem()) != before) emit TreeViewChange();
}

// Works like the device sync in SetUnitList, one level down: nodes of surviving channels are
// reused, and the texts and colours of all are refreshed.
void TinstDevFr::SyncChildren(QTreeWidgetItem* deviceNode, const TUnitV4* device) {
    const std::vector<ChildSpec> children = ChildrenOf(device);
    int at = 0;
    for (const ChildSpec& spec : children) {
        // A node showing another object here is dropped; the item gets its
        // node at its own position.
        while (at < deviceNode->childCount() && NodeObject(deviceNode->child(at)) != spec.object)
            delete deviceNode->takeChild(at);
        QTreeWidgetItem* node = nullptr;
        if (at < deviceNode->childCount()) {
            node = deviceNode->child(at);
        } else {
            node = new QTreeWidgetItem(deviceNode);
            SetNodeObject(node, spec.object);
        }
        node->setText(0, spec.text);
        // A reused node keeps its earlier colour, so a channel enabled again must have the role
        // cleared to return to the view's normal text colour.
        if (spec.grey)
            node->setForeground(0, kDisabledColour);
        else
            node->setData(0, Qt::ForegroundRole, QVariant());
        ++at;
    }
    while (deviceNode->childCount() > at) delete deviceNode->takeChild(at);
}

// All four pointers are cleared first, so an early return leaves no earlier selection behind.
void TinstDevFr::UpdateSelection() {
    device_ = nullptr;
    input_ = nullptr;
    output_ = nullptr;
    alarmOutput_ = nullptr;
    const QTreeWidgetItem* node = TreeView->currentItem();
    if (node == nullptr) return;
    if (node->parent() == nullptr) {
        device_ = static_cast<TUnitV4*>(const_cast<void*>(NodeObject(node)));
        return;
    }
    // The device is set for a channel node as well. Code that wants a device alone must therefore
    // check that the three channel pointers are null.
    device_ = static_cast<TUnitV4*>(const_cast<void*>(NodeObject(node->parent())));
    if (device_ == nullptr) return;
    // The kind is taken from the device itself, so a stale node selects nothing.
    void* object = const_cast<void*>(NodeObject(node));
    // The casts from void are right because ChildrenOf stored pointers of these same types. For an
    // unknown kind only the device stays selected.
    switch (device_->ChannelKind(object)) {
        case 1:
            input_ = static_cast<TInUnitV4*>(object);
            break;
        case 2:
            output_ = static_cast<TOutUnitV4*>(object);
            break;
        case 3:
            alarmOutput_ = static_cast<TAlarmUnitV4*>(object);
            break;
        default:
            break;
    }
}

// --- TdevConfigFr -----------------------------------------------------------

TdevConfigFr::TdevConfigFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("devConfigFr"));
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(5);
    Panel1 = new QWidget(Splitter);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    instDevFr = new TinstDevFr(Panel1);
    AdvConfPanel = new QWidget(Panel1);
    AdvConfPanel->setObjectName(QStringLiteral("AdvConfPanel"));
    NewButton = new QPushButton(Tr("Install devices"), AdvConfPanel);
    NewButton->setObjectName(QStringLiteral("NewButton"));
    DelButton = new QPushButton(Tr("Remove"), AdvConfPanel);
    DelButton->setObjectName(QStringLiteral("DelButton"));
    DelButton->setEnabled(false);
    btnEnable = new QPushButton(Tr("Enable"), AdvConfPanel);
    btnEnable->setObjectName(QStringLiteral("btnEnable"));
    btnEnable->setEnabled(false);
    auto* buttons = new QHBoxLayout(AdvConfPanel);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->addWidget(NewButton);
    buttons->addWidget(DelButton);
    buttons->addWidget(btnEnable);
    // Hidden until SetAdvancedMode shows it.
    AdvConfPanel->hide();
    auto* left = new QVBoxLayout(Panel1);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(instDevFr, 1);
    left->addWidget(AdvConfPanel);
    DevSetFr = new TDevSetFr(Splitter);
    // The order of these two calls puts the tree on the left and the editor on the right, at index
    // 1.
    Splitter->addWidget(Panel1);
    Splitter->addWidget(DevSetFr);
    // Gives the editor the extra width when the window grows.
    Splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter);

    pmDevices = new QMenu(this);
    pmDevices->setObjectName(QStringLiteral("pmDevices"));
    mniAdd = pmDevices->addAction(Tr("Install devices"));
    mniRemove = pmDevices->addAction(Tr("Remove"));
    mniEnable = pmDevices->addAction(Tr("Enable"));
    // The tree sends customContextMenuRequested only under this policy.
    instDevFr->TreeView->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(instDevFr, &TinstDevFr::TreeViewChange, this, [this] { instDevFrTreeViewChange(); });
    connect(instDevFr->TreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowPopup(position); });
    connect(NewButton, &QPushButton::clicked, this, [this] { NewButtonClick(); });
    connect(DelButton, &QPushButton::clicked, this, [this] { DelButtonClick(); });
    connect(btnEnable, &QPushButton::clicked, this, [this] { btnEnableClick(); });
    connect(mniAdd, &QAction::triggered, this, [this] { mniAddClick(); });
    connect(mniRemove, &QAction::triggered, this, [this] { mniRemoveClick(); });
    connect(mniEnable, &QAction::triggered, this, [this] { mniEnableClick(); });
    // Nothing is selected yet, so this also hides the menu's remove and enable entries.
    UpdateButtons();
}

TMessageTarget* TdevConfigFr::MainWindow() const {
    return FindMessageTarget(this, mainWindow_);
}

void TdevConfigFr::Localize() {
    instDevFr->Localize();
    DevSetFr->Localize();
}

// Stores the root and passes it to the editor. The tree keeps its nodes until RefreshTree runs.
void TdevConfigFr::SetParams(TMainDBParamsV4* mainDB, std::int32_t selector) {
    mainDB_ = mainDB;
    selector_ = selector;
    DevSetFr->SetParams(mainDB);
}

void TdevConfigFr::SetMeasureLog(TMeasureLog* measureLog) {
    measureLog_ = measureLog;
}

void TdevConfigFr::RefreshTree() {
    if (mainDB_ == nullptr) {
        instDevFr->SetUnitList(nullptr);
        return;
    }
    // Selector 0 shows the root's own units, and any other value shows the install list.
    if (selector_ == 0) {
        // The previous list stays alive until the tree no longer points into it.
        std::shared_ptr<TUnitListV4> previous = shownUnits_;
        // Sharing ownership keeps the objects behind the node pointers alive while they are shown,
        // even if the root changes to another list.
        shownUnits_ = mainDB_->Units();
        instDevFr->SetUnitList(shownUnits_.get());
    } else {
        shownUnits_.reset();
        instDevFr->SetUnitList(mainDB_->InstallList());
    }
}

void TdevConfigFr::Refresh() {
    if (mainDB_ == nullptr) return;
    RefreshTree();
    // A refresh that leaves no current node need not send a change notice, so the editor is
    // cleared here directly.
    if (instDevFr->TreeView->currentItem() == nullptr) DevSetFr->Clear();
    DevSetFr->UpdateButtons();
}

// Starts with everything disabled and then enables what the selection allows. Both the device and
// the channel pointers come from the last UpdateSelection.
void TdevConfigFr::UpdateButtons() {
    DelButton->setEnabled(false);
    btnEnable->setEnabled(false);
    btnEnable->setText(Tr("Enable"));
    if (instDevFr->SelectedDevice() != nullptr) DelButton->setEnabled(true);
    // A selected channel also has its device set, so the remove button enabled just above is
    // switched off again. Of the three kinds, only inputs can be enabled or disabled.
    if (instDevFr->SelectedInput() != nullptr || instDevFr->SelectedOutput() != nullptr ||
        instDevFr->SelectedAlarmOutput() != nullptr) {
        DelButton->setEnabled(false);
        if (TInUnitV4* channel = instDevFr->SelectedInput()) {
            btnEnable->setEnabled(true);
            // State 0 means the channel is on, so the button offers to disable it.
            if (channel->UState == 0) btnEnable->setText(Tr("Disable"));
        }
    }
    // The menu copies the buttons, so these lines must come after the button states are settled.
    mniRemove->setVisible(DelButton->isEnabled());
    // isHidden looks at the button's own flag, whereas isVisible would also be false when a panel
    // around it is hidden.
    mniEnable->setVisible(!btnEnable->isHidden() && btnEnable->isEnabled());
    mniEnable->setText(btnEnable->text());
}

void TdevConfigFr::instDevFrTreeViewChange() {
    // Comes first, while the editor still shows the object that was being edited.
    DevSetFr->EndEdit();
    instDevFr->UpdateSelection();
    UpdateButtons();
    bool shown = true;
    // Channels are tested before the device, because a selected channel has its device set too and
    // would otherwise open the device's page.
    if (TInUnitV4* channel = instDevFr->SelectedInput())
        shown = DevSetFr->ShowInput(channel);
    else if (TOutUnitV4* output = instDevFr->SelectedOutput())
        shown = DevSetFr->ShowOutput(output);
    else if (TAlarmUnitV4* alarm = instDevFr->SelectedAlarmOutput())
        shown = DevSetFr->ShowAlarmOutput(alarm);
    else if (TUnitV4* device = instDevFr->SelectedDevice())
        shown = DevSetFr->ShowDevice(device);
    else
        DevSetFr->Clear();
    if (!shown) {
        // Cancelled: the tree goes back to the item whose edits stay.
        if (QTreeWidgetItem* node = instDevFr->FindNode(DevSetFr->ShownObject())) {
            // Without the blocker, setting the node would send the change signal and enter this
            // method again.
            const QSignalBlocker blocker(instDevFr->TreeView);
            instDevFr->TreeView->setCurrentItem(node);
        }
        // The signal was blocked, so the selection and the buttons are brought back in line by
        // hand.
        instDevFr->UpdateSelection();
        UpdateButtons();
        return;
    }
    DevSetFr->UpdateButtons();
}

void TdevConfigFr::ShowPopup(const QPoint& position) {
    // The node under the mouse is the one the menu acts on.
    if (QTreeWidgetItem* node = instDevFr->TreeView->itemAt(position))
        instDevFr->TreeView->setCurrentItem(node);
    // Outside advanced mode a right click still moves the selection but opens no menu. In advanced
    // mode the move above has already updated the menu entries through the change handler.
    if (advanced_ == 0) return;
    // The position is relative to the viewport, not to the tree widget, so it is mapped from
    // there.
    pmDevices->popup(instDevFr->TreeView->viewport()->mapToGlobal(position));
}

// A missing root and a COMPort of 0 both lead to the error message.
void TdevConfigFr::NewButtonClick() {
    if (mainDB_ != nullptr && mainDB_->ParamsCopy().COMPort != 0) {
        // The callback may be unset, in which case the click does nothing.
        if (startInstall_) startInstall_();
        return;
    }
    ShowError(Tr("There is no communication port defined!"), Tr("Error!!"));
}

// Checks the selection itself instead of relying on the disabled button, since the method is also
// called from outside by TDevConfFr. It acts only on a device node, not on a channel.
void TdevConfigFr::DelButtonClick() {
    TUnitV4* device = instDevFr->SelectedDevice();
    if (mainDB_ == nullptr || device == nullptr || instDevFr->SelectedInput() != nullptr ||
        instDevFr->SelectedOutput() != nullptr || instDevFr->SelectedAlarmOutput() != nullptr)
        return;
    MessageBoxRequest question;
    question.text = Tr("Are you sure that You want to delete this unit?");
    question.caption = Tr("Deleting");
    question.icon = MsgIcon::Question;
    question.buttons = MsgButtons::YesNo;
    // Pressing Enter straight away keeps the device.
    question.defaultButton = MsgResult::No;
    if (ShowMessageBox(question) != MsgResult::Yes) return;
    // The device is marked and then saved, so the mark is part of what is stored. The groups are
    // tidied after that, before the main window is told.
    device->MarkDeleted();
    ReportStoreResult(device->Save(), TrFormat("device \"%s\"", device->Name));
    mainDB_->Groups()->RemoveDeletedChannels();
    SendMessage(MainWindow(), UM_CONFIG_CHANGED, reinterpret_cast<std::intptr_t>(mainDB_), 0);
}

void TdevConfigFr::btnEnableClick() {
    TInUnitV4* channel = instDevFr->SelectedInput();
    TUnitV4* device = instDevFr->SelectedDevice();
    if (mainDB_ != nullptr && channel != nullptr && device != nullptr) {
        // State 0 becomes 1, and any other value becomes 0. The change is stored by saving the
        // whole device, which is why the device must be known as well as the channel.
        channel->UState = channel->UState == 0 ? 1 : 0;
        ReportStoreResult(device->Save(), TrFormat("device \"%s\"", device->Name));
        mainDB_->Groups()->RemoveDeletedChannels();
        SendMessage(MainWindow(), UM_CONFIG_CHANGED, reinterpret_cast<std::intptr_t>(mainDB_), 0);
    }
    // Runs even when nothing was switched, so keyboard focus goes back to the tree after each
    // click.
    instDevFr->TreeView->setFocus();
}

// --- TDevConfFr -------------------------------------------------------------

TDevConfFr::TDevConfFr(QWidget* parent)
    : QWidget(parent),
      RegistratorLabel(new QLabel(Tr("Data logger: NONE"), this)),
      devConfigFr(new TdevConfigFr(this)) {
    setObjectName(QStringLiteral("DevConfFr"));
    RegistratorLabel->setObjectName(QStringLiteral("RegistratorLabel"));
    // Markup characters in the text are shown as they are, not interpreted.
    RegistratorLabel->setTextFormat(Qt::PlainText);
    RegistratorLabel->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RegistratorLabel);
    layout->addWidget(devConfigFr, 1);
}

void TDevConfFr::Localize() {
    devConfigFr->Localize();
}

void TDevConfFr::SetParams(TMainDBParamsV4* mainDB) {
    mainDB_ = mainDB;
    // Selector 0 makes this page list the root's own units instead of the install list.
    devConfigFr->SetParams(mainDB, 0);
}

void TDevConfFr::UpdateButtons() {
    devConfigFr->UpdateButtons();
}

// One switch governs the tree's buttons and context menu, the editor's button panel and whether
// properties can be edited. Zero turns them all off.
void TDevConfFr::SetAdvancedMode(std::int32_t on) {
    devConfigFr->SetAdvanced(on);
    devConfigFr->AdvConfPanel->setVisible(on != 0);
    devConfigFr->DevSetFr->ButtonPanel->setVisible(on != 0);
    devConfigFr->DevSetFr->propEditFr->SetEditable(on != 0);
    // Runs after the panels change, because the menu's enable entry depends on the button's hidden
    // flag.
    UpdateButtons();
}

// Takes the same path as a click on the button, with its checks and its question.
void TDevConfFr::devConfigFrDelButtonClick() {
    devConfigFr->DelButtonClick();
}

}  // namespace tervane

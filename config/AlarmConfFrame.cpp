/*
 * Shows the alarms of the installation in a two-column list and carries out adding, editing,
 * duplicating and deleting them. SetParams must come first: until it supplies the database there
 * is no alarm list and the click handlers return without doing anything. The model reads names,
 * colours and fonts straight from the alarm list but keeps its own row count, so a change in the
 * number of alarms has to be followed by Refresh. The handlers therefore end a successful change
 * with AfterChange, which refreshes the model, restores the selection and stores the alarms.
 * Adding and editing go through a modal editor that works on a copy.
 */
#include "config/AlarmConfFrame.h"

#include "config/configCommon.h"

#include <QBrush>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPalette>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/AlarmEditForm.h"
#include "config/AlarmSound.h"
#include "config/AlarmXML.h"
#include "config/alarms.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"

namespace tervane {

// ---- rows -----------------------------------------------------------------

void TAlarmListModel::SetAlarms(TAlarmStates* alarms) {
    alarms_ = alarms;
    Refresh();
}

// The count is taken between the begin and end calls because a view may rely on rowCount staying
// constant outside a reset. A missing list gives zero rows.
void TAlarmListModel::Refresh() {
    beginResetModel();
    rows_ = alarms_ ? alarms_->Count() : 0;
    endResetModel();
}

int TAlarmListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent must report 0; the cached count is used instead
    // of the live one.
    return parent.isValid() ? 0 : rows_;
}

int TAlarmListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant TAlarmListModel::data(const QModelIndex& index, int role) const {
    if (!alarms_ || !index.isValid()) return {};
    // The row number is the position in the alarm list. The list may have shrunk since the last
    // Refresh, hence the null check below.
    const TAlarmState* alarm = alarms_->At(index.row());
    if (!alarm) return {};
    switch (role) {
        case Qt::DisplayRole:
            return index.column() == 1 ? alarm->Desc : alarm->Name;
        case Qt::ForegroundRole: {
            // Later rules win: active blue, flagged red, disabled silver.
            QVariant colour;
            // An alarm that is flagged but disabled passes through red and ends up silver. If no
            // rule applies, the empty QVariant leaves the view's default colour.
            if (alarms_->IsActive(alarm->ID)) colour = QBrush(QColor(0, 0, 255));
            if (alarm->ActiveState().active) colour = QBrush(QColor(255, 0, 0));
            if (!alarm->Enabled) colour = QBrush(QColor(0xC0, 0xC0, 0xC0));
            return colour;
        }
        case Qt::FontRole:
            // Unlike the colour, bold needs both conditions, so a disabled alarm stays in the
            // normal font even while flagged.
            if (alarm->ActiveState().active && alarm->Enabled) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        default:
            return {};
    }
}

QVariant TAlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The section bounds match the two entries of captions_.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2)
        return captions_[section];
    return {};
}

void TAlarmListModel::SetCaptions(const QString& name, const QString& description) {
    captions_[0] = name;
    captions_[1] = description;
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

// ---- frame ------------------------------------------------------------------

TAlarmConfFr::TAlarmConfFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AlarmConfFr"));
    // A child of the page: it lives on the GUI thread with the main window.
    sound_ = new TSoundEffectPlayer(this);
    auto* layout = new QVBoxLayout(this);
    alarmStateGB = new QGroupBox(Tr("Defined events"), this);
    alarmStateGB->setObjectName(QStringLiteral("alarmStateGB"));
    auto* gbLayout = new QVBoxLayout(alarmStateGB);
    VST = new QTreeView(alarmStateGB);
    VST->setObjectName(QStringLiteral("VST"));
    VST->setRootIsDecorated(false);
    VST->setSelectionBehavior(QAbstractItemView::SelectRows);
    VST->setSelectionMode(QAbstractItemView::SingleSelection);
    VST->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new TAlarmListModel(this);
    VST->setModel(model_);
    VST->header()->resizeSection(0, 150);
    VST->header()->setStretchLastSection(true);
    gbLayout->addWidget(VST);
    layout->addWidget(alarmStateGB, 1);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->addStretch(1);
    alAddBt = new QPushButton(Tr("Add"), pnlButtons);
    alAddBt->setObjectName(QStringLiteral("alAddBt"));
    alAddBt->setDefault(true);
    alChBt = new QPushButton(Tr("Edit"), pnlButtons);
    alChBt->setObjectName(QStringLiteral("alChBt"));
    btnDuplicate = new QPushButton(Tr("Duplicate"), pnlButtons);
    btnDuplicate->setObjectName(QStringLiteral("btnDuplicate"));
    alDelBt = new QPushButton(Tr("Delete"), pnlButtons);
    alDelBt->setObjectName(QStringLiteral("alDelBt"));
    for (QPushButton* b : {alAddBt, alChBt, btnDuplicate, alDelBt}) buttons->addWidget(b);
    layout->addWidget(pnlButtons);
    // The page offers duplicating alone; the other handlers stay callable.
    alAddBt->hide();
    alChBt->hide();
    alDelBt->hide();
    // The panel starts hidden to match advanced_ being false. Showing it later does not bring back
    // the three buttons hidden one by one above, so SetAdvancedMode(true) reveals just Duplicate.
    pnlButtons->hide();

    connect(alAddBt, &QPushButton::clicked, this, &TAlarmConfFr::alAddBtClick);
    connect(alChBt, &QPushButton::clicked, this, &TAlarmConfFr::alChBtClick);
    connect(btnDuplicate, &QPushButton::clicked, this, &TAlarmConfFr::btnDuplicateClick);
    connect(alDelBt, &QPushButton::clicked, this, &TAlarmConfFr::alDelBtClick);
    // With the Edit button hidden, a double click is the way to the editor, and it is ignored
    // outside advanced mode.
    connect(VST, &QTreeView::doubleClicked, this, [this] {
        if (advanced_) alChBtClick();
    });
    // A virtual call in a constructor runs this class's version, so a subclass that overrides
    // Localize has to call its own afterwards.
    Localize();
}

void TAlarmConfFr::Localize() {
    model_->SetCaptions(Tr("Name"), Tr("Description"));
}

void TAlarmConfFr::SetParams(TMainDBParamsV4* mainDB) {
    mainDB_ = mainDB;
    model_->SetAlarms(Alarms());
    if (TAlarmStates* alarms = Alarms()) alarms->SetSoundPlayer(sound_);
}

// The new player goes to the alarm list as well, so that the list and the editor use the same one.
// An editor that is already open keeps the player it was given. The page's own player remains its
// child and is destroyed with it.
void TAlarmConfFr::SetSoundPlayer(ISoundPlayer* player) {
    sound_ = player;
    if (TAlarmStates* alarms = Alarms()) alarms->SetSoundPlayer(sound_);
}

void TAlarmConfFr::SetAdvancedMode(bool on) {
    advanced_ = on;
    pnlButtons->setVisible(on);
}

void TAlarmConfFr::RefreshList() {
    // Only colours change here; the row count follows the page's own edits.
    if (model_->rowCount() > 0)
        emit model_->dataChanged(model_->index(0, 0), model_->index(model_->rowCount() - 1, 1));
    VST->viewport()->update();
}

// Looked up anew on each call, whereas the model holds the pointer it got from SetParams.
TAlarmStates* TAlarmConfFr::Alarms() const {
    return AlarmStatesOf(mainDB_);
}

TAlarmState* TAlarmConfFr::FocusedAlarm() const {
    TAlarmStates* alarms = Alarms();
    const QModelIndex current = VST->currentIndex();
    if (!alarms || !current.isValid()) return nullptr;
    return alarms->At(current.row());
}

// Call this after a successful change to the list. The row is read first because the model reset
// clears the current index. Deleting row 1 of 3 leaves row 1 selected, now the following alarm;
// deleting row 2 of 3 selects nothing, since 2 is no longer below the count. A failed store is
// logged, and the change stays in memory.
void TAlarmConfFr::AfterChange() {
    const int row = VST->currentIndex().row();
    model_->Refresh();
    if (row >= 0 && row < model_->rowCount()) VST->setCurrentIndex(model_->index(row, 0));
    if (StoreAlarmStates(mainDB_) != 0)
        AddAlarmLog(Tr("The alarm configuration could not be stored."), false);
}

// The editor writes into a local copy, schedules included, so a cancelled dialog leaves the
// caller's state untouched and returns -1. Putting the result into the alarm list is up to the
// caller.
int TAlarmConfFr::EditState(TAlarmState& state, bool editMode) {
    TEditAlarmStateForm editor(this);
    TAlarmState copy;
    copy.Assign(&state);
    editor.SetParams(mainDB_);
    editor.SetSoundPlayer(sound_);
    editor.SetEditMode(editMode);
    editor.SetAlarmState(&copy);
    editor.SetOnFormDataCheck(
        [this](TEditAlarmStateForm* form, int& result) { CheckEditedState(form, result); });
    // This must precede exec(), which blocks until the dialog is closed.
    emit EditorOpened(&editor);
    if (editor.exec() != QDialog::Accepted) return -1;
    state.Assign(&copy);
    return 0;
}

void TAlarmConfFr::CheckEditedState(TEditAlarmStateForm* editor, int& result) {
    // Starting with a refusal keeps the editor open when there is no list or state to check
    // against.
    result = -1;
    TAlarmStates* alarms = Alarms();
    if (!alarms || !editor || !editor->AlarmState()) return;
    const int r =
        alarms->CheckName(editor->AlarmState()->ID, editor->NameText(), !editor->EditMode());
    const char* text = nullptr;
    switch (r) {
        case ALARM_NAME_EMPTY:
            text = "Alarm name can not be empty!";
            break;
        case ALARM_NAME_TAKEN:
            text = TrNoop("Alarm with this name already exists!");
            break;
        case ALARM_ID_CLASH:
            text = TrNoop("Alarm with this identifer already exists!");
            break;
        // Codes other than the three above accept the name, so text is non-null once the switch is
        // left.
        default:
            result = 0;
            return;
    }
    MessageBoxRequest request;
    request.text = Tr(text);
    request.caption = Tr("Alarm creation error");
    request.icon = MsgIcon::Warning;
    request.buttons = MsgButtons::Ok;
    ShowMessageBox(request);
}

void TAlarmConfFr::alAddBtClick() {
    TAlarmStates* alarms = Alarms();
    if (!alarms) return;
    TAlarmState state;
    // If the last ID is 7, the new alarm gets ID 8 and the suggested name "Event 8". The number is
    // put in after translation, so a translation can place %d where it likes.
    state.ID = alarms->LastID() + 1;
    state.Name = Tr("Event %d").replace(QLatin1String("%d"), QString::number(state.ID));
    if (EditState(state, false) != 0) return;
    if (alarms->AddNext(state, false) == 0) AfterChange();
}

void TAlarmConfFr::alChBtClick() {
    TAlarmStates* alarms = Alarms();
    TAlarmState* focused = FocusedAlarm();
    if (!alarms || !focused) return;
    // The focused pointer is not used once the editor has run; Replace finds its target by ID, so
    // the result does not depend on the row.
    TAlarmState copy;
    copy.Assign(focused);
    if (EditState(copy, true) != 0) return;
    if (alarms->Replace(copy.ID, copy) == 0) AfterChange();
}

void TAlarmConfFr::btnDuplicateClick() {
    TAlarmStates* alarms = Alarms();
    TAlarmState* focused = FocusedAlarm();
    if (!alarms || !focused) return;
    TAlarmState copy;
    copy.Assign(focused);
    if (alarms->AddNext(copy, true) == 0) AfterChange();
}

void TAlarmConfFr::alDelBtClick() {
    TAlarmStates* alarms = Alarms();
    if (!alarms) return;
    if (TAlarmState* focused = FocusedAlarm()) {
        alarms->DeleteByID(focused->ID);
        AfterChange();
    }
    if (!mainDB_) return;
    // Runs after the deletion so that the devices are compared with the list as it now stands. The
    // names that come back are reported as failed stores.
    for (const QString& device : mainDB_->Units()->PurgeAlarmRefs(alarms))
        ReportStoreResult(-1, Tr("device \"%1\"").arg(device));
}

}  // namespace tervane

/*
 * Edits one alarm in a modal dialog: name, description, delays, SMS and e-mail texts with their
 * schedules, and a sound that can be previewed. SetAlarmState copies the alarm into the widgets,
 * and btnOKClick runs the caller's check, tests the texts and writes the widgets back before it
 * accepts. Schedules do not wait for OK: adding, editing and removing entries change the alarm
 * object at once, so the caller should pass a copy it can throw away on cancel. The SMS and e-mail
 * tabs are built by the same code and told apart by a bool that is true for SMS. Both share a menu
 * of placeholders, which are inserted into the text field that has the focus.
 */
#include "config/AlarmEditForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "config/AlarmXML.h"
#include "config/ScheduleEditForm.h"
#include "config/alarms.h"
#include "core/common/commonClass.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"
#include "views/DialogButtons.h"

namespace tervane {

namespace {
// The second caption arrives untranslated and is translated here. The two columns match the order
// in which FillSchedule writes its texts.
QTreeWidget* NewScheduleList(QWidget* parent, const char* name, const char* second) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels({Tr("Activity state"), Tr(second)});
    return list;
}
// A duration is entered as a time of day counted from midnight, so 90 seconds appear as 00:01:30.
QTimeEdit* NewDelayEdit(QWidget* parent, const char* name) {
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setToolTip(Tr("Hours:Minutes:Seconds"));
    return edit;
}
}  // namespace

// The order of construction matters: the tab widget and the placeholder menu must exist before
// BuildTextTab uses them, and the sound widgets before ShowPlayState and edSoundFilepathChange
// touch them.
TEditAlarmStateForm::TEditAlarmStateForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EditAlarmStateForm"));
    setWindowTitle(Tr("Event settings"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    edAlarmStateName = new QLineEdit(this);
    edAlarmStateName->setObjectName(QStringLiteral("edAlarmStateName"));
    memAlarmStateDesc = new QPlainTextEdit(this);
    memAlarmStateDesc->setObjectName(QStringLiteral("memAlarmStateDesc"));
    memAlarmStateDesc->setMaximumHeight(70);
    top->addRow(Tr("Name"), edAlarmStateName);
    top->addRow(Tr("Description"), memAlarmStateDesc);
    layout->addLayout(top);
    chbEvEnabled = new QCheckBox(Tr("Enabled"), this);
    chbEvEnabled->setObjectName(QStringLiteral("chbEvEnabled"));
    chbEvEnabled->setChecked(true);
    layout->addWidget(chbEvEnabled);

    grpAlarm = new QGroupBox(Tr("Alarm"), this);
    grpAlarm->setObjectName(QStringLiteral("grpAlarm"));
    grpAlarm->setCheckable(true);  // unchecked disables everything inside
    auto* alarmLayout = new QVBoxLayout(grpAlarm);
    auto* delays = new QFormLayout;
    dtpStartDelay = NewDelayEdit(grpAlarm, "dtpStartDelay");
    dtpFinishDelay = NewDelayEdit(grpAlarm, "dtpFinishDelay");
    delays->addRow(Tr("Delay to activate the alarm"), dtpStartDelay);
    delays->addRow(Tr("Delay to finish the alarm"), dtpFinishDelay);
    alarmLayout->addLayout(delays);
    auto* actions = new QGroupBox(Tr("Actions"), grpAlarm);
    auto* actionsLayout = new QVBoxLayout(actions);
    pgcNotifications = new QTabWidget(actions);
    pgcNotifications->setObjectName(QStringLiteral("pgcNotifications"));
    actionsLayout->addWidget(pgcNotifications);
    alarmLayout->addWidget(actions);
    layout->addWidget(grpAlarm, 1);

    pmenuVariables = new QMenu(this);
    pmenuVariables->setObjectName(QStringLiteral("pmenuVariables"));
    for (const TASPlaceholder& p : AlarmPlaceholders()) {
        QAction* item = pmenuVariables->addAction(Tr(p.meaning));
        // The lambda below captures this string by value, as it runs long after the loop has
        // ended.
        const QString text = QLatin1String(p.text);
        item->setToolTip(text);
        item->setData(text);
        connect(item, &QAction::triggered, this, [this, text] { mnuiVariableClick(text); });
        // These placeholders close a group in the menu. They are matched by their text, so a
        // renamed placeholder loses its separator here without an error.
        if (text == QLatin1String("{ChMsgConStat}") || text == QLatin1String("{ChMaxBound}") ||
            text == QLatin1String("{ChMaxValue}") || text == QLatin1String("{ErrChanCount}"))
            pmenuVariables->addSeparator();
    }

    // SMS has to stay the first tab if showEvent is to open the dialog on it, because it selects
    // index 0.
    pgcNotifications->addTab(BuildTextTab(true), Tr("SMS"));
    pgcNotifications->addTab(BuildTextTab(false), Tr("E-mail"));

    auto* soundTab = new QWidget(pgcNotifications);
    auto* soundLayout = new QVBoxLayout(soundTab);
    grpPlaySound = new QGroupBox(Tr("Play sound during activity of the alarm"), soundTab);
    grpPlaySound->setObjectName(QStringLiteral("grpPlaySound"));
    grpPlaySound->setCheckable(true);
    auto* soundInner = new QVBoxLayout(grpPlaySound);
    soundInner->addWidget(new QLabel(Tr("Filepath to the sound file"), grpPlaySound));
    auto* fileRow = new QHBoxLayout;
    edSoundFilepath = new QLineEdit(grpPlaySound);
    edSoundFilepath->setObjectName(QStringLiteral("edSoundFilepath"));
    btnSoundBrowse = new QToolButton(grpPlaySound);
    btnSoundBrowse->setText(QStringLiteral("..."));
    btnSoundPlay = new QToolButton(grpPlaySound);
    btnSoundPlay->setObjectName(QStringLiteral("btnSoundPlay"));
    fileRow->addWidget(edSoundFilepath, 1);
    fileRow->addWidget(btnSoundBrowse);
    fileRow->addWidget(btnSoundPlay);
    soundInner->addLayout(fileRow);
    soundInner->addStretch(1);
    soundLayout->addWidget(grpPlaySound);
    pgcNotifications->addTab(soundTab, Tr("Sound"));
    // Sets the tooltip as well as the icon; btnSoundPlayClick and done read the tooltip to learn
    // whether a preview is running.
    ShowPlayState(false);

    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    btnOK = buttons.ok;
    btnCancel = buttons.cancel;
    connect(btnOK, &QPushButton::clicked, this, &TEditAlarmStateForm::btnOKClick);
    // The clicked signal arrives after the box has already switched, which chbEvEnabledClick takes
    // into account.
    connect(chbEvEnabled, &QCheckBox::clicked, this, &TEditAlarmStateForm::chbEvEnabledClick);
    connect(edSoundFilepath, &QLineEdit::textChanged, this,
            &TEditAlarmStateForm::edSoundFilepathChange);
    connect(btnSoundPlay, &QToolButton::clicked, this, &TEditAlarmStateForm::btnSoundPlayClick);
    connect(btnSoundBrowse, &QToolButton::clicked, this, [this] {
        FileDialogRequest request;
        request.kind = FileDialogKind::Open;
        request.fileName = edSoundFilepath->text();
        // The first two texts carry their patterns already.
        request.filter = Tr("All supported files (*.wav)") + QStringLiteral(";;") +
                         Tr("WAV files (*.wav)") + QStringLiteral(";;") + Tr("All files") +
                         QStringLiteral(" (*)");
        const QString chosen = ShowFileDialog(request);
        // A cancelled dialog returns an empty name and keeps the old path. Setting a new one
        // triggers edSoundFilepathChange through textChanged.
        if (!chosen.isEmpty()) edSoundFilepath->setText(chosen);
    });
    // No text change has happened yet, so this call gives the Play button its initial disabled
    // state.
    edSoundFilepathChange();
    resize(560, 600);
}

// Builds the tab for one text action from local widgets and hands them to the matching members
// near the end. The widgets are the same for both kinds; captions, object names and the meaning of
// the three text fields differ.
QWidget* TEditAlarmStateForm::BuildTextTab(bool sms) {
    auto* tab = new QWidget(pgcNotifications);
    auto* tabLayout = new QVBoxLayout(tab);
    auto* group = new QGroupBox(sms ? Tr("Send SMS") : Tr("Send e-mail"), tab);
    group->setObjectName(sms ? QStringLiteral("grpSendSMS") : QStringLiteral("grpSendEmail"));
    group->setCheckable(true);
    auto* groupLayout = new QVBoxLayout(group);
    auto* general = new QRadioButton(Tr("General settings"), group);
    auto* custom = new QRadioButton(Tr("Custom settings"), group);
    // Checked before the toggled signals are connected, since UpdateActionControls uses members
    // that are assigned further down. The two buttons exclude each other because they share a
    // parent.
    custom->setChecked(true);
    auto* radios = new QHBoxLayout;
    radios->addWidget(general);
    radios->addWidget(custom);
    radios->addStretch(1);
    groupLayout->addLayout(radios);
    auto* customGroup = new QGroupBox(group);
    auto* customLayout = new QVBoxLayout(customGroup);
    const char* labels[3] = {
        TrNoop("SMS text notifies that the alarm has been activated by only one message"),
        TrNoop("SMS text notifies that the alarm has been activated by first of multiple messages"),
        TrNoop("SMS text notifies that the alarm has been finished")};
    // The positions in both label arrays must agree with the assignment of edits[0] to edits[2]
    // below. Index 0 is the single-message text for SMS but the subject for e-mail.
    const char* emailLabels[3] = {
        TrNoop("Subject of the e-mail notifies that the alarm is activated or finished"),
        TrNoop("Line of the e-mail text notifies that new message of selected channel has been "
               "occured"),
        (TrNoop("Line of the e-mail text notifies that all messages of selected channel have been "
                "finished"))};
    QLineEdit* edits[3];
    for (int i = 0; i < 3; ++i) {
        customLayout->addWidget(new QLabel(Tr(sms ? labels[i] : emailLabels[i]), customGroup));
        edits[i] = new QLineEdit(customGroup);
        // Lets eventFilter see when the field gains or loses the focus.
        edits[i]->installEventFilter(this);
        customLayout->addWidget(edits[i]);
    }
    auto* variables = new QToolButton(customGroup);
    variables->setArrowType(Qt::DownArrow);
    variables->setToolTip(Tr("Variables"));
    variables->setFocusPolicy(Qt::NoFocus);  // the edit keeps the focus
    // One menu serves both tabs. This works because a chosen item goes to the focused field,
    // whichever tab that is on.
    variables->setMenu(pmenuVariables);
    variables->setPopupMode(QToolButton::InstantPopup);
    // Stays off until a text field of this tab gets the focus, see eventFilter.
    variables->setEnabled(false);
    customLayout->addWidget(variables, 0, Qt::AlignRight);
    auto* schedule = new QGroupBox(Tr("Schedule"), customGroup);
    auto* scheduleLayout = new QHBoxLayout(schedule);
    QTreeWidget* list = NewScheduleList(schedule, sms ? "lvSMSCSSchedule" : "lvEmailCSSchedule",
                                        sms ? TrNoop("Phone numbers") : TrNoop("Recipients"));
    scheduleLayout->addWidget(list, 1);
    auto* scheduleButtons = new QVBoxLayout;
    auto* add = new QPushButton(Tr("Add"), schedule);
    auto* edit = new QPushButton(Tr("Edit"), schedule);
    auto* remove = new QPushButton(Tr("Remove"), schedule);
    add->setObjectName(sms ? "btnSMSCSScheduleAdd" : "btnEmailCSScheduleAdd");
    edit->setObjectName(sms ? "btnSMSCSScheduleEdit" : "btnEmailCSScheduleEdit");
    remove->setObjectName(sms ? "btnSMSCSScheduleRemove" : "btnEmailCSScheduleRemove");
    for (QPushButton* b : {add, edit, remove}) scheduleButtons->addWidget(b);
    scheduleButtons->addStretch(1);
    scheduleLayout->addLayout(scheduleButtons);
    customLayout->addWidget(schedule, 1);
    groupLayout->addWidget(customGroup, 1);
    tabLayout->addWidget(group);

    connect(add, &QPushButton::clicked, this, [this, sms] { ScheduleAdd(sms); });
    connect(edit, &QPushButton::clicked, this, [this, sms] { ScheduleEdit(sms); });
    connect(remove, &QPushButton::clicked, this, [this, sms] { ScheduleRemove(sms); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this, sms] { ScheduleEdit(sms); });
    // A group box emits clicked for user actions but not for setChecked, so code that sets the box
    // has to call UpdateActionControls itself, as SetAlarmState does.
    connect(group, &QGroupBox::clicked, this, [this, sms] { UpdateActionControls(sms); });
    // Switching the choice toggles both buttons and so runs the update twice; it recomputes the
    // state from scratch, so the repetition changes nothing.
    for (QRadioButton* radio : {general, custom})
        connect(radio, &QRadioButton::toggled, this, [this, sms] { UpdateActionControls(sms); });

    if (sms) {
        grpSendSMS = group;
        rbSMSGeneralSettings = general;
        rbSMSCustomSettings = custom;
        grpSMSCustomSettings = customGroup;
        edSMSCSMsgStartOne = edits[0];
        edSMSCSMsgStartMany = edits[1];
        edSMSCSMsgFinish = edits[2];
        btnSMSVariables = variables;
        lvSMSCSSchedule = list;
        // The first pair fixes the element type, and the braced entries after it are converted to
        // that type.
        for (auto [e, n] : {std::pair{edits[0], "edSMSCSMsgStartOne"},
                            {edits[1], "edSMSCSMsgStartMany"},
                            {edits[2], "edSMSCSMsgFinish"}})
            e->setObjectName(QLatin1String(n));
    } else {
        grpSendEmail = group;
        rbEmailGeneralSettings = general;
        rbEmailCustomSettings = custom;
        grpEmailCustomSettings = customGroup;
        // For e-mail the fields map onto the shared text structure differently: the subject is
        // kept in StartManyMsgText and the start line in StartOneMsgText. Loading and saving must
        // both follow this.
        edEmailCSMsgTitle = edits[0];
        edEmailCSMsgStart = edits[1];
        edEmailCSMsgFinish = edits[2];
        btnEmailVariables = variables;
        lvEmailCSSchedule = list;
        for (auto [e, n] : {std::pair{edits[0], "edEmailCSMsgTitle"},
                            {edits[1], "edEmailCSMsgStart"},
                            {edits[2], "edEmailCSMsgFinish"}})
            e->setObjectName(QLatin1String(n));
    }
    general->setObjectName(sms ? "rbSMSGeneralSettings" : "rbEmailGeneralSettings");
    custom->setObjectName(sms ? "rbSMSCustomSettings" : "rbEmailCustomSettings");
    customGroup->setObjectName(sms ? "grpSMSCustomSettings" : "grpEmailCustomSettings");
    variables->setObjectName(sms ? "btnSMSVariables" : "btnEmailVariables");
    return tab;
}

QString TEditAlarmStateForm::NameText() const {
    return edAlarmStateName->text();
}

// The dialog keeps the pointer without owning it, so the alarm must outlive its use here. Passing
// the same pointer again does not reload the fields. Null detaches the alarm and leaves the fields
// as they are; OK then has nothing to write to.
void TEditAlarmStateForm::SetAlarmState(TAlarmState* alarm) {
    if (alarm == alarm_) return;
    alarm_ = alarm;
    if (!alarm) return;
    edAlarmStateName->setText(alarm->Name);
    memAlarmStateDesc->setPlainText(alarm->Desc);
    {
        const QSignalBlocker block(chbEvEnabled);  // no question while filling
        chbEvEnabled->setChecked(alarm->Enabled);
    }
    grpAlarm->setChecked(alarm->AlEnabled);
    // 3725 seconds become 01:02:05 here, and btnOKClick turns that back into 3725 with secsTo.
    dtpStartDelay->setTime(QTime(0, 0).addSecs(alarm->StartDelaySec));
    dtpFinishDelay->setTime(QTime(0, 0).addSecs(alarm->FinishDelaySec));
    grpSendSMS->setChecked(alarm->SendSMS().Enabled);
    (alarm->SendSMS().CustomSettings ? rbSMSCustomSettings : rbSMSGeneralSettings)
        ->setChecked(true);
    edSMSCSMsgStartOne->setText(alarm->SendSMS().Texts().StartOneMsgText);
    edSMSCSMsgStartMany->setText(alarm->SendSMS().Texts().StartManyMsgText);
    edSMSCSMsgFinish->setText(alarm->SendSMS().Texts().FinishMsgText);
    grpSendEmail->setChecked(alarm->SendEmail().Enabled);
    (alarm->SendEmail().CustomSettings ? rbEmailCustomSettings : rbEmailGeneralSettings)
        ->setChecked(true);
    // The subject comes from StartManyMsgText, the counterpart of the assignment in btnOKClick.
    edEmailCSMsgTitle->setText(alarm->SendEmail().Texts().StartManyMsgText);
    edEmailCSMsgStart->setText(alarm->SendEmail().Texts().StartOneMsgText);
    edEmailCSMsgFinish->setText(alarm->SendEmail().Texts().FinishMsgText);
    grpPlaySound->setChecked(alarm->Sound().Enabled);
    edSoundFilepath->setText(alarm->Sound().FileName());
    // Called explicitly because the setters above need not emit anything: the group boxes do not
    // report clicked, and a radio button that already had its value does not toggle.
    UpdateActionControls(true);
    UpdateActionControls(false);
    FillSchedules();
}

void TEditAlarmStateForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    pgcNotifications->setCurrentIndex(0);
    // For a new alarm the suggested name is selected, so typing replaces it at once.
    if (!editMode_) {
        edAlarmStateName->setFocus();
        edAlarmStateName->selectAll();
    }
}

// Nothing is written to the alarm until both the caller's check and the text check have passed, so
// a refusal leaves it as it was.
void TEditAlarmStateForm::btnOKClick() {
    if (onFormDataCheck_) {
        // Preset to success, so a check that does not touch the result lets the dialog close. The
        // check may show its own message; none is added here.
        int result = 0;
        onFormDataCheck_(this, result);
        if (result != 0) return;  // stays open, nothing stored
    }
    // The alarm documents are XML, which cannot hold control characters:
    // such a text would be lost on saving.
    const QString texts[] = {
        edAlarmStateName->text(),    memAlarmStateDesc->toPlainText(), edSMSCSMsgStartOne->text(),
        edSMSCSMsgStartMany->text(), edSMSCSMsgFinish->text(),         edEmailCSMsgTitle->text(),
        edEmailCSMsgStart->text(),   edEmailCSMsgFinish->text(),       edSoundFilepath->text()};
    for (const QString& text : texts)
        if (HasXmlInvalidChar(text)) {
            ShowError(Tr("Texts must not contain control characters."), windowTitle());
            return;  // stays open, nothing stored
        }
    // The schedules are absent from this block because the schedule buttons have already changed
    // them in the alarm object.
    if (alarm_) {
        alarm_->Name = edAlarmStateName->text();
        alarm_->Desc = memAlarmStateDesc->toPlainText();
        alarm_->Enabled = chbEvEnabled->isChecked();
        alarm_->AlEnabled = grpAlarm->isChecked();
        alarm_->StartDelaySec = QTime(0, 0).secsTo(dtpStartDelay->time());
        alarm_->FinishDelaySec = QTime(0, 0).secsTo(dtpFinishDelay->time());
        alarm_->SendSMS().Enabled = grpSendSMS->isChecked();
        alarm_->SendSMS().CustomSettings = rbSMSCustomSettings->isChecked();
        alarm_->SendSMS().Texts().StartOneMsgText = edSMSCSMsgStartOne->text();
        alarm_->SendSMS().Texts().StartManyMsgText = edSMSCSMsgStartMany->text();
        alarm_->SendSMS().Texts().FinishMsgText = edSMSCSMsgFinish->text();
        alarm_->SendEmail().Enabled = grpSendEmail->isChecked();
        alarm_->SendEmail().CustomSettings = rbEmailCustomSettings->isChecked();
        // The subject goes to StartManyMsgText and the start line to StartOneMsgText, mirroring
        // SetAlarmState.
        alarm_->SendEmail().Texts().StartManyMsgText = edEmailCSMsgTitle->text();
        alarm_->SendEmail().Texts().StartOneMsgText = edEmailCSMsgStart->text();
        alarm_->SendEmail().Texts().FinishMsgText = edEmailCSMsgFinish->text();
        alarm_->Sound().Enabled = grpPlaySound->isChecked();
        alarm_->Sound().SetFileName(edSoundFilepath->text());
    }
    // Ends in done(), which also stops a running preview.
    accept();
}

// The box changes only after confirmation. When the user clears a ticked box, isChecked() is
// already false and wasChecked becomes true; the tick is put back while the question is shown, and
// OK then clears it. Another answer leaves the box as it was before the click.
void TEditAlarmStateForm::chbEvEnabledClick() {
    const bool wasChecked = !chbEvEnabled->isChecked();
    {
        const QSignalBlocker block(chbEvEnabled);
        chbEvEnabled->setChecked(wasChecked);
    }
    MessageBoxRequest request;
    request.caption = Tr("Event settings");
    request.icon = MsgIcon::Warning;
    request.buttons = MsgButtons::OkCancel;
    // Pressing Enter without reading keeps the present setting.
    request.defaultButton = MsgResult::Cancel;
    request.text =
        wasChecked ? Tr("Are you sure you want to disable this event?") + QStringLiteral("\n\n") +
                         Tr("Any set alarm actions will stop working and alarm "
                            "devices may be deactivated!")
                   : Tr("Are you sure you want to enable this event?") + QStringLiteral("\n\n") +
                         Tr("Any set alarm actions will start working and alarm "
                            "devices may be activated!");
    if (ShowMessageBox(request) != MsgResult::Ok) return;
    const QSignalBlocker block(chbEvEnabled);
    chbEvEnabled->setChecked(!wasChecked);
}

void TEditAlarmStateForm::grpSendSMSClick() {
    UpdateActionControls(true);
}

void TEditAlarmStateForm::grpSendEmailClick() {
    UpdateActionControls(false);
}

// The custom part is usable when the action is ticked and "Custom settings" is chosen. The
// variables button is switched off in either case and comes back when a text field next receives
// the focus.
void TEditAlarmStateForm::UpdateActionControls(bool sms) {
    QGroupBox* group = sms ? grpSendSMS : grpSendEmail;
    QRadioButton* custom = sms ? rbSMSCustomSettings : rbEmailCustomSettings;
    (sms ? grpSMSCustomSettings : grpEmailCustomSettings)
        ->setEnabled(group->isChecked() && custom->isChecked());
    (sms ? btnSMSVariables : btnEmailVariables)->setEnabled(false);
}

bool TEditAlarmStateForm::eventFilter(QObject* watched, QEvent* event) {
    // A text action's variables button works while one of its texts has
    // the focus; the menu popping up does not count as leaving.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // BuildTextTab installs this filter on the six text fields, so a field that is not one of
        // the three for SMS belongs to the e-mail tab.
        const bool sms = watched == edSMSCSMsgStartOne || watched == edSMSCSMsgStartMany ||
                         watched == edSMSCSMsgFinish;
        QToolButton* button = sms ? btnSMSVariables : btnEmailVariables;
        if (event->type() == QEvent::FocusIn)
            button->setEnabled(true);
        else if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            button->setEnabled(false);
    }
    // The event is passed on, so the field still handles its focus change normally.
    return QDialog::eventFilter(watched, event);
}

void TEditAlarmStateForm::mnuiVariableClick(const QString& placeholder) {
    // The variables button takes no focus, so the field being edited is still the focus widget
    // here. The placeholder goes in at the cursor and replaces selected text; if something other
    // than a line edit has the focus, nothing happens.
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget())) edit->insert(placeholder);
}

TASSendText* TEditAlarmStateForm::Action(bool sms) const {
    if (!alarm_) return nullptr;
    // The cast gives both branches a common base type, which the conditional operator needs for
    // two different action classes.
    return sms ? static_cast<TASSendText*>(&alarm_->SendSMS()) : &alarm_->SendEmail();
}

void TEditAlarmStateForm::FillSchedules() {
    if (!alarm_) return;
    FillSchedule(lvSMSCSSchedule, alarm_->SendSMS());
    FillSchedule(lvEmailCSSchedule, alarm_->SendEmail());
}

// Row i of the list stands for entry i of the schedule. ScheduleEdit and ScheduleRemove use the
// row number as an index, so the rows must not be sorted or filtered.
void TEditAlarmStateForm::FillSchedule(QTreeWidget* list, TASSendText& action) {
    list->clear();
    TASScheduleList& schedule = action.Schedule();
    for (int i = 0; i < schedule.Count(); ++i) {
        TASScheduleItem* entry = schedule.At(i);
        // An entry may have no activity state; it then appears as "[Unassigned]" in translated
        // form.
        const TASActivityState* state = entry->GetActivityState();
        auto* row = new QTreeWidgetItem(list);
        row->setText(
            0, state ? state->Name : QStringLiteral("[") + Tr("Unassigned") + QStringLiteral("]"));
        row->setText(1, entry->RecipientsText());
    }
}

// The dialog works on a copy of the entry, which is taken over on OK; otherwise -1 is returned and
// the entry is unchanged. The activity states are handed over directly, so changes made to them
// there survive a cancel.
int TEditAlarmStateForm::EditScheduleItem(TASScheduleItem& entry) {
    TEditActivityStateForm dialog(this);
    TASScheduleItem copy(entry.Owner(), entry.ActivityStates());
    copy.Assign(&entry);
    dialog.SetActivityStates(entry.ActivityStates());
    dialog.SetScheduleItem(&copy);
    emit ScheduleEditorOpened(&dialog);
    if (dialog.exec() != QDialog::Accepted) return -1;
    entry.Assign(&copy);
    return 0;
}

void TEditAlarmStateForm::ScheduleAdd(bool sms) {
    TASSendText* action = Action(sms);
    if (!action) return;
    TASScheduleItem entry(&action->Schedule(), ActivityStatesOf(root_));
    if (EditScheduleItem(entry) == 0) action->Schedule().Add(entry);
    // Refilled and stored even after a cancel, because the dialog may have changed the activity
    // states. Both lists are rebuilt, as each shows the names of those states.
    FillSchedules();
    StoreActivityStatesNow();
}

void TEditAlarmStateForm::ScheduleEdit(bool sms) {
    TASSendText* action = Action(sms);
    QTreeWidget* list = ScheduleList(sms);
    // Without a selected row the index is -1 and the guard below returns.
    const int row = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    if (!action || row < 0 || !action->Schedule().At(row)) return;
    TASScheduleItem entry(&action->Schedule(), nullptr);
    entry.Assign(action->Schedule().At(row));
    if (EditScheduleItem(entry) == 0) action->Schedule().Update(entry);
    // Refilling clears the list and with it the selection, so the row is selected again
    // afterwards.
    FillSchedules();
    if (row < list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(row));
    StoreActivityStatesNow();
}

void TEditAlarmStateForm::ScheduleRemove(bool sms) {
    TASSendText* action = Action(sms);
    QTreeWidget* list = ScheduleList(sms);
    const int row = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    if (!action || row < 0) return;
    // Entry and row are removed at the same index, which keeps both in step without refilling:
    // after removing row 1 of 3, the former row 2 is row 1 in both.
    action->Schedule().DeleteAt(row);
    // takeTopLevelItem gives up ownership of the item, so it has to be deleted here.
    delete list->takeTopLevelItem(row);
    StoreActivityStatesNow();
}

void TEditAlarmStateForm::StoreActivityStatesNow() {
    // The schedule-item dialog edits the installation's states directly.
    if (root_ && StoreActivityStates(root_) != 0)
        AddAlarmLog(Tr("The activity states could not be stored."), false);
}

// Distinguishes three cases: an empty path has the normal background and no Play, an existing file
// has the normal background and Play, and a path that is missing or a folder turns light red
// without Play.
void TEditAlarmStateForm::edSoundFilepathChange() {
    const QString name = edSoundFilepath->text();
    const bool exists = !name.isEmpty() && QFileInfo(name).isFile();
    btnSoundPlay->setEnabled(exists);
    QPalette palette = edSoundFilepath->palette();
    palette.setColor(QPalette::Base, !name.isEmpty() && !exists
                                         ? QColor(0xFF, 0xEC, 0xEC)
                                         : QApplication::palette().color(QPalette::Base));
    edSoundFilepath->setPalette(palette);
}

// One button both starts and stops the preview. The order of the tests matters: a playing sound is
// stopped first, then a leftover "Stop" display is reset, and after that a new preview may start.
void TEditAlarmStateForm::btnSoundPlayClick() {
    if (!sound_) return;
    if (sound_->IsPlaying()) {
        sound_->Stop();
        ShowPlayState(false);
        return;
    }
    // Stopped elsewhere (alarms confirmed): a click on "Stop" only says so.
    if (btnSoundPlay->toolTip() == Tr("Stop")) {
        ShowPlayState(false);
        return;
    }
    const QString name = edSoundFilepath->text();
    // Checked again because the file may have disappeared since the path was last edited.
    if (!sound_->Ready() || !QFileInfo(name).isFile()) return;
    // The button changes to "Stop" when the player reports that it has started, so a failure
    // leaves it on "Play".
    if (sound_->PlayLooped(name)) ShowPlayState(true);
}

// OK, Cancel and closing the window all come through here, so a looping preview does not outlast
// the dialog. The player is stopped when the button says "Stop", which leaves alone a sound that
// was not started from here.
void TEditAlarmStateForm::done(int result) {
    if (sound_ && btnSoundPlay->toolTip() == Tr("Stop")) {
        sound_->Stop();
        ShowPlayState(false);
    }
    QDialog::done(result);
}

// The tooltip doubles as the record of the preview state. Its "Stop" text must remain identical to
// the one compared in btnSoundPlayClick and done.
void TEditAlarmStateForm::ShowPlayState(bool playing) {
    btnSoundPlay->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    btnSoundPlay->setToolTip(playing ? Tr("Stop") : Tr("Play"));
}

}  // namespace tervane

/*
 * Edits one alarm through a form whose SMS and e-mail sides share the same private helpers, with a
 * bool named sms telling them apart. The alarm, the model root and the sound player come in
 * through setters as borrowed pointers, null until set, so they must stay alive as long as the
 * dialog uses them. The control pointers are public, so code outside the class can read and drive
 * the widgets directly.
 */
#pragma once

#include <QDialog>
#include <functional>

// Forward declarations are enough here because the class holds pointers to these widgets. Code
// that calls into a control has to include its Qt header itself.
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidget;

namespace tervane {

class TMainDBParamsV4;
class TAlarmState;
class TASScheduleItem;
class TASSendText;
class ISoundPlayer;
class TEditActivityStateForm;

// The modal dialog "Event settings": one alarm with its three actions.
class TEditAlarmStateForm : public QDialog {
    Q_OBJECT
  public:
    explicit TEditAlarmStateForm(QWidget* parent = nullptr);

    bool EditMode() const { return editMode_; }
    void SetEditMode(bool on) { editMode_ = on; }
    TAlarmState* AlarmState() const { return alarm_; }
    // Fills every control from the alarm (not owned).
    void SetAlarmState(TAlarmState* alarm);
    using DataCheck = std::function<void(TEditAlarmStateForm*, int&)>;
    // Replaces the previous callback. The int is passed by reference, so the callback can hand a
    // value back through it. An empty std::function throws when called, so the member has to be
    // tested before use.
    void SetOnFormDataCheck(DataCheck check) { onFormDataCheck_ = std::move(check); }
    void SetParams(TMainDBParamsV4* root) { root_ = root; }
    void SetSoundPlayer(ISoundPlayer* player) { sound_ = player; }
    QString NameText() const;

    // 0 when the entry was edited and the dialog closed with OK.
    int EditScheduleItem(TASScheduleItem& entry);

    // Handlers.
    void btnOKClick();
    void chbEvEnabledClick();
    void grpSendSMSClick();
    void grpSendEmailClick();
    void mnuiVariableClick(const QString& placeholder);
    // True selects the SMS side and false the e-mail side in the shared schedule methods.
    void btnSMSCSScheduleAddClick() { ScheduleAdd(true); }
    void btnSMSCSScheduleEditClick() { ScheduleEdit(true); }
    void btnSMSCSScheduleRemoveClick() { ScheduleRemove(true); }
    void btnEmailCSScheduleAddClick() { ScheduleAdd(false); }
    void btnEmailCSScheduleEditClick() { ScheduleEdit(false); }
    void btnEmailCSScheduleRemoveClick() { ScheduleRemove(false); }
    void btnSoundPlayClick();
    void edSoundFilepathChange();

    // These pointers have no initial value here, so they must be assigned during construction,
    // before a handler can read them.
    QLineEdit* edAlarmStateName;
    QPlainTextEdit* memAlarmStateDesc;
    QCheckBox* chbEvEnabled;
    QGroupBox* grpAlarm;
    QTimeEdit* dtpStartDelay;
    QTimeEdit* dtpFinishDelay;
    QTabWidget* pgcNotifications;
    QGroupBox* grpSendSMS;
    QRadioButton* rbSMSGeneralSettings;
    QRadioButton* rbSMSCustomSettings;
    QGroupBox* grpSMSCustomSettings;
    QLineEdit* edSMSCSMsgStartOne;
    QLineEdit* edSMSCSMsgStartMany;
    QLineEdit* edSMSCSMsgFinish;
    QToolButton* btnSMSVariables;
    QTreeWidget* lvSMSCSSchedule;
    QGroupBox* grpSendEmail;
    QRadioButton* rbEmailGeneralSettings;
    QRadioButton* rbEmailCustomSettings;
    QGroupBox* grpEmailCustomSettings;
    QLineEdit* edEmailCSMsgTitle;
    QLineEdit* edEmailCSMsgStart;
    QLineEdit* edEmailCSMsgFinish;
    QToolButton* btnEmailVariables;
    QTreeWidget* lvEmailCSSchedule;
    QGroupBox* grpPlaySound;
    QLineEdit* edSoundFilepath;
    QToolButton* btnSoundBrowse;
    QToolButton* btnSoundPlay;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QMenu* pmenuVariables;

  signals:
    // The schedule-item dialog is about to be shown modally.
    void ScheduleEditorOpened(TEditActivityStateForm* dialog);

  protected:
    void showEvent(QShowEvent* event) override;
    // The preview ends with the dialog: the player outlives it.
    void done(int result) override;
    // By Qt's rule, returning true stops the event from reaching the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildTextTab(bool sms);
    void UpdateActionControls(bool sms);
    void FillSchedules();
    void FillSchedule(QTreeWidget* list, TASSendText& action);
    TASSendText* Action(bool sms) const;
    // Action and ScheduleList need the same flag, or one side's entries would be paired with the
    // other side's list.
    QTreeWidget* ScheduleList(bool sms) const { return sms ? lvSMSCSSchedule : lvEmailCSSchedule; }
    void ScheduleAdd(bool sms);
    void ScheduleEdit(bool sms);
    void ScheduleRemove(bool sms);
    void StoreActivityStatesNow();
    void ShowPlayState(bool playing);

    bool editMode_ = false;
    TAlarmState* alarm_ = nullptr;     // not owned
    TMainDBParamsV4* root_ = nullptr;  // not owned
    ISoundPlayer* sound_ = nullptr;    // not owned
    DataCheck onFormDataCheck_;
};

}  // namespace tervane

#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "config/AlarmStActionsU.h"
#include "config/CronSchedule.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QCustomPlot;
class QCPAbstractItem;

namespace tervane {

class TRecipientValidator;

// The small dialog that asks for an activity state's name.
class TActStNameForm : public QDialog {
    Q_OBJECT
  public:
    explicit TActStNameForm(QWidget* parent = nullptr);
    void btnOKClick();
    QLineEdit* edName;
    QPushButton* btnOK;
};

// One schedule entry of an SMS or e-mail action: its activity state (the
// installation's list is edited here directly) and its recipients.
class TEditActivityStateForm : public QDialog {
    Q_OBJECT
  public:
    explicit TEditActivityStateForm(QWidget* parent = nullptr);
    ~TEditActivityStateForm() override;

    void SetActivityStates(TASActivityStates* states);
    TASActivityStates* ActivityStates() const { return states_; }
    void SetScheduleItem(TASScheduleItem* item);
    TASScheduleItem* ScheduleItem() const { return item_; }
    void SetOnFormDataCheck(std::function<int(TEditActivityStateForm*)> check) {
        onFormDataCheck_ = std::move(check);
    }
    // The current time of the previews (tests fix it).
    void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }

    // Handlers.
    void btnOKClick();
    void cbActStatesChange();
    void edSTChange();
    void edtDurationChange();
    void tmrUpdateTimer();
    void actAddExecute();
    void actEditExecute();
    void actRemoveExecute();
    void cbRecipientsChange();

    // -2 no state, -3 no valid recipients, -4 state already on the list, 0 ok.
    int ValidateScheduleItem();
    int ValidateRecipients();
    const QString& CronText() const { return cronText_; }
    int StartTimeError() const { return stError_; }
    int RecipientsResult() const { return recipientsResult_; }
    int PendingPosition() const { return pending_; }
    int BackgroundBarCount() const { return int(serBkg_.size()); }
    int DurationBarCount() const { return int(serDur_.size()); }
    TASSendKind Kind() const;

    QComboBox* cbActStates;
    QPushButton* btnActAdd;
    QPushButton* btnActEdit;
    QPushButton* btnActRemove;
    QGroupBox* grpStartTime;
    QLineEdit* edSTSeconds;
    QLineEdit* edSTMinutes;
    QLineEdit* edSTHours;
    QLineEdit* edSTDays;
    QLineEdit* edSTMonths;
    QLineEdit* edSTWeekDays;
    QLineEdit* edSTYears;
    QLabel* lblNextSTValue;
    QGroupBox* grpDuration;
    QSpinBox* edtDYears;
    QSpinBox* edtDMonths;
    QSpinBox* edtDWeeks;
    QSpinBox* edtDDays;
    QSpinBox* edtDHours;
    QSpinBox* edtDMinutes;
    QSpinBox* edtDSeconds;
    QGroupBox* grpPreview;
    QCustomPlot* chtTimePreview;
    QTreeWidget* lvTimePreview;
    QSpinBox* edtRangesCount;
    QLabel* lblRecipients;
    QComboBox* cbRecipients;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QTimer* tmrUpdate;

  signals:
    // The name dialog is about to be shown modally (tests answer it here).
    void NameDialogOpened(TActStNameForm* dialog);

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* StartEdit(int field) const;
    QSpinBox* DurationSpin(int part) const;
    void BuildCronText();
    void ShowNextStart();
    void UpdatePreview();
    void DrawOtherItemsWindows();
    void LoadState();
    void StoreState(int position);
    void LoadItem();
    void FillStates();
    void DurationFromSpins(TASActTimeSpan& span) const;
    // The windows of one schedule from the common start.
    std::vector<std::pair<TDateTime, TDateTime>> Windows(const QString& cron,
                                                         const TASActTimeSpan& span,
                                                         TDateTime start0, int count) const;
    bool AskName(const QString& caption, QString& name);
    QString SectionName() const;
    TDateTime Now() const;

    TASActivityStates* states_ = nullptr;  // not owned; edited directly
    TASScheduleItem* item_ = nullptr;      // not owned
    std::function<int(TEditActivityStateForm*)> onFormDataCheck_;
    std::function<TDateTime()> clock_;
    std::unique_ptr<TRecipientValidator> validator_;
    TASSendKind validatorKind_ = TASSendKind::None;
    QString cronText_;
    QString cronFields_[7];  // the checked pieces of cronText_
    int stError_ = -1;
    int recipientsResult_ = -1;
    int pending_ = -1;
    int fieldStart_[7] = {};
    // The Gantt bars of the preview: the other entries' windows (serBkg)
    // and the edited entry's (serDur); items owned by the chart.
    std::vector<QCPAbstractItem*> serBkg_;
    std::vector<QCPAbstractItem*> serDur_;
    bool loading_ = false;
};

}  // namespace tervane

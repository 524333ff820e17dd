#pragma once

#include <QAbstractTableModel>
#include <QWidget>

class QPushButton;
class QTreeView;
class QGroupBox;
class QWidget;

namespace tervane {

class TMainDBParamsV4;
class TAlarmStates;
class TAlarmState;
class TEditAlarmStateForm;
class ISoundPlayer;

// The rows of the alarm list: name and description of every alarm, in
// list order, coloured by state.
class TAlarmListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetAlarms(TAlarmStates* alarms);
    // Takes the list's present count and repaints every row.
    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void SetCaptions(const QString& name, const QString& description);

  private:
    TAlarmStates* alarms_ = nullptr;  // not owned
    int rows_ = 0;
    QString captions_[2];
};

// The list of the installation's alarms ("events").
class TAlarmConfFr : public QWidget {
    Q_OBJECT
  public:
    explicit TAlarmConfFr(QWidget* parent = nullptr);

    virtual void Localize();
    virtual void SetParams(TMainDBParamsV4* mainDB);
    virtual void SetAdvancedMode(bool on);
    virtual void RefreshList();
    // The player the editor previews sounds with and confirming alarms
    // stops; the page's own unless replaced (then not owned).
    void SetSoundPlayer(ISoundPlayer* player);
    ISoundPlayer* SoundPlayer() const { return sound_; }

    // 0 when the editor was closed with OK (the state then holds the edit).
    int EditState(TAlarmState& state, bool editMode);
    // The editor's check before it closes with OK: 0 lets it close.
    void CheckEditedState(TEditAlarmStateForm* editor, int& result);

    void alAddBtClick();
    void alChBtClick();
    void alDelBtClick();
    void btnDuplicateClick();

    QTreeView* List() const { return VST; }
    QWidget* ButtonPanel() const { return pnlButtons; }
    QPushButton* AddButton() const { return alAddBt; }
    QPushButton* EditButton() const { return alChBt; }
    QPushButton* DuplicateButton() const { return btnDuplicate; }
    QPushButton* DeleteButton() const { return alDelBt; }

  signals:
    // The editor is about to be shown modally (tests answer it here).
    void EditorOpened(TEditAlarmStateForm* editor);

  private:
    TAlarmStates* Alarms() const;
    TAlarmState* FocusedAlarm() const;
    void AfterChange();

    TMainDBParamsV4* mainDB_ = nullptr;  // not owned
    ISoundPlayer* sound_ = nullptr;
    bool advanced_ = false;
    QWidget* pnlButtons;
    QPushButton* alAddBt;
    QPushButton* alChBt;
    QPushButton* btnDuplicate;
    QPushButton* alDelBt;
    QGroupBox* alarmStateGB;
    QTreeView* VST;
    TAlarmListModel* model_;
};

}  // namespace tervane

#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/common/statusLog.h"
#include "platform/GuiDispatcher.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tervane {

// The log lines as a two-column table: time stamp and text; error lines red
// and bold.
class TStatusLogModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void SetRowCount(int rows);

  private:
    int rows_ = 0;
};

// The strip at the bottom of the main window: the "Log" button, the status
// item text and gauge, and above them the collapsible list of log lines.
class TstatusLogFr : public QWidget, public TStatusLogView, public TMessageTarget {
    Q_OBJECT
  public:
    explicit TstatusLogFr(QWidget* parent = nullptr);
    ~TstatusLogFr() override;

    int AddLogLine(const QString& text, bool info, TDateTime time);
    void ShowLog(bool show);
    void Localize();
    void LogBTClick();
    void Timer1Timer();

    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;

    // For the main window and tests.
    bool LogVisible() const;
    QString StatusText() const;
    bool GaugeVisible() const;
    int GaugeValue() const;
    QTableView* LogView() const { return AlarmLogVST; }
    TStatusLogModel* LogModel() const { return model_; }
    QPushButton* LogButton() const { return LogBT; }
    int FrameHeight() const { return frameHeight_; }
    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LinesAdded(int lineCount, bool errorAmongThem) override;
    void OfferStatusItem(const alarmRec* item) override;
    void ShowItem(const alarmRec* item);
    void StatusBarResize();

    TStatusLogModel* model_;
    QTableView* AlarmLogVST;
    QWidget* StatusBar;
    QPushButton* LogBT;
    QLabel* statusText_;
    QProgressBar* gauge_;
    QTimer Timer1;
    const alarmRec* currentItem_ = nullptr;
    int rotationIndex_ = -1;
    int frameHeight_ = 120;
};

}  // namespace tervane

#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tervane {

class TMainDBParamsV4;
class TMessageTarget;
class TmainDB;
class TpropEditFr;

// What the settings page asks of the measurement log after Apply; unset
// calls are skipped (no measurement log).
struct TSettingsLogHooks {
    std::function<void()> resyncTime;
    std::function<void()> requestReconfigure;
};

// The page of general settings: serial port, bus, measuring period, reports.
class TsettingsFr : public QWidget {
    Q_OBJECT
  public:
    explicit TsettingsFr(QWidget* parent = nullptr);

    virtual void BuildRows();
    virtual void UpdateButtons();
    virtual void SetParams(TMainDBParamsV4* mainDB);
    virtual void Reload();
    virtual void SetAdvancedMode(bool on);
    virtual void ApplyBTClick();
    virtual void revertBTClick();
    // The grid's unsaved-changes flag.
    virtual bool GridModified() const;
    virtual void SetGridModified(bool modified);

    void LoadValues();
    // The ports offered, found once when the page was made (tests replace them).
    void SetPortChoices(const QStringList& ports);
    const QStringList& PortChoices() const { return portChoices_; }
    void SetLogHooks(TSettingsLogHooks hooks) { hooks_ = std::move(hooks); }
    // The window told of changed settings; by default the enclosing main window.
    void SetMainWindow(TMessageTarget* target) { mainWindow_ = target; }
    // The store the Params rows go to; the model root's by default.
    void SetStore(TmainDB* store) { store_ = store; }

    TpropEditFr* propEditFr;
    QWidget* ButtonPanel;
    QPushButton* ApplyBT;
    QPushButton* revertBT;
    QPushButton* btnTestEmail;
    QPushButton* btnTestGSM;

  private:
    void GridChanged(bool modified);

    TMainDBParamsV4* mainDB_ = nullptr;  // not owned
    QStringList portChoices_;
    QStringList baudChoices_;
    TSettingsLogHooks hooks_;
    TMessageTarget* mainWindow_ = nullptr;
    TmainDB* store_ = nullptr;  // not owned
};

// The about page.
class TInfoFr : public QWidget {
    Q_OBJECT
  public:
    explicit TInfoFr(QWidget* parent = nullptr);

    virtual void FillAboutInfo();

    QLabel* firmName;
    QLabel* VerLabel;
    QPlainTextEdit* Memo2;
};

}  // namespace tervane

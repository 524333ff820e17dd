#pragma once

#include <QMap>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/common/commonClass.h"

class QLabel;
class QPushButton;

namespace tervane {

class TAlarmUnitV4;
class TDevSetFr;
class TInUnitV4;
class TMainDBParamsV4;
class TMessageTarget;
class TOutUnitV4;
class TUnitV4;
class TpropEditFr;

// Kinds of rows the property page has built.
enum : int {
    kDevSetNone = 0,
    kDevSetInput = 1,
    kDevSetDevice = 2,
    kDevSetOutput = 3,
    kDevSetAlarmOutput = 4,
};

// The alarms of the installation in list order (value: alarm id, text: its
// name), as the page offers them. By default the model root's TAlarmStates.
using TAlarmListSource = std::function<TvalDescArray(TMainDBParamsV4*)>;

// Binds one kind of item to the property grid: builds the rows, fills them
// from the model (Load), writes them back (Apply) and stores the device
// (Save).
class TcommonItem {
  public:
    explicit TcommonItem(TDevSetFr* frame) : frame_(frame) {}
    virtual ~TcommonItem() = default;
    virtual int Kind() const = 0;
    // False when a text could not be read; the model is then unchanged.
    virtual bool Apply() = 0;
    // 0, or -1 when the store failed.
    virtual int Save() = 0;
    virtual void Load() = 0;
    virtual void Forget() = 0;

  protected:
    // Builds this kind's rows when the frame holds another kind.
    void Prepare();
    virtual void BuildRows() = 0;
    // Title of the page for this kind.
    virtual QString Title() const = 0;

    TDevSetFr* frame_;
    TpropEditFr* grid_ = nullptr;
};

class TDevUnitItem : public TcommonItem {
  public:
    using TcommonItem::TcommonItem;
    void Show(TUnitV4* device);
    int Kind() const override { return kDevSetDevice; }
    bool Apply() override;
    int Save() override;
    void Load() override;
    void Forget() override { device_ = nullptr; }
    TUnitV4* Device() const { return device_; }

  protected:
    void BuildRows() override;
    QString Title() const override;

  private:
    TUnitV4* device_ = nullptr;
};

class TInUnitItem : public TcommonItem {
  public:
    using TcommonItem::TcommonItem;
    void Show(TInUnitV4* channel);
    int Kind() const override { return kDevSetInput; }
    bool Apply() override;
    int Save() override;
    void Load() override;
    void Forget() override { channel_ = nullptr; }
    TInUnitV4* Channel() const { return channel_; }

  protected:
    void BuildRows() override;
    QString Title() const override;

  private:
    QMap<QString, std::int32_t> errorCodes_;  // description -> device error code
    TInUnitV4* channel_ = nullptr;
};

class TOutUnitItem : public TcommonItem {
  public:
    using TcommonItem::TcommonItem;
    void Show(TOutUnitV4* output);
    int Kind() const override { return kDevSetOutput; }
    bool Apply() override;
    int Save() override;
    void Load() override;
    void Forget() override { output_ = nullptr; }
    TOutUnitV4* Output() const { return output_; }

  protected:
    void BuildRows() override;
    QString Title() const override;

  private:
    TOutUnitV4* output_ = nullptr;
};

class TAlarmUnitItem : public TcommonItem {
  public:
    using TcommonItem::TcommonItem;
    void Show(TAlarmUnitV4* alarmUnit);
    int Kind() const override { return kDevSetAlarmOutput; }
    bool Apply() override;
    int Save() override;
    void Load() override;
    void Forget() override { alarmUnit_ = nullptr; }
    TAlarmUnitV4* AlarmUnit() const { return alarmUnit_; }

  protected:
    void BuildRows() override;
    QString Title() const override;

  private:
    // The alarm output's values, at least the first (no action) entry.
    TvalDescArray Values() const;

    std::map<std::int64_t, int> valuePositions_;  // output value -> position
    std::vector<std::int32_t> alarmIds_;          // row order
    TAlarmUnitV4* alarmUnit_ = nullptr;
};

// The property page of the selected device, channel, output or alarm output.
class TDevSetFr : public QWidget {
    Q_OBJECT
  public:
    explicit TDevSetFr(QWidget* parent = nullptr);
    ~TDevSetFr() override;

    virtual void ApplyBTClick();
    virtual void RevertBTClick();
    // The grid's modification event.
    virtual void settingsChanged(bool modified);
    // Unsaved edits on the page.
    virtual bool Modified() const;

    void SetParams(TMainDBParamsV4* mainDB);
    TMainDBParamsV4* Params() const { return mainDB_; }
    void Localize();
    // False when the user cancelled leaving the edited item, which stays.
    bool ShowDevice(TUnitV4* device);
    bool ShowInput(TInUnitV4* channel);
    bool ShowOutput(TOutUnitV4* output);
    bool ShowAlarmOutput(TAlarmUnitV4* alarmUnit);
    // The device, channel, output or alarm output the rows show.
    const void* ShownObject() const;
    void Clear();
    void UpdateButtons();
    void EndEdit();
    void ReloadCurrent();
    // False when the binder could not read the rows.
    bool ApplyCurrent();
    int SaveCurrent();
    // False on Cancel: the page keeps its item and edits.
    bool AskSaveChanges();

    void SetAlarmListSource(TAlarmListSource source) { alarmList_ = std::move(source); }
    TvalDescArray AlarmList() const;
    void SetMainWindow(TMessageTarget* target) { mainWindow_ = target; }
    int BuiltKind() const { return builtKind_; }
    void SetBuiltKind(int kind) { builtKind_ = kind; }
    void SetSaveAfterApply(bool on) { saveAfterApply_ = on; }

    TDevUnitItem* DeviceItem() const { return devItem_.get(); }
    TInUnitItem* InputItem() const { return inItem_.get(); }
    TOutUnitItem* OutputItem() const { return outItem_.get(); }
    TAlarmUnitItem* AlarmOutputItem() const { return alarmItem_.get(); }

    QLabel* NameLabel;
    QWidget* ButtonPanel;
    QPushButton* RevertBT;
    QPushButton* ApplyBT;
    TpropEditFr* propEditFr;

  private:
    TcommonItem* Current() const;
    TMessageTarget* MainWindow() const;

    TMainDBParamsV4* mainDB_ = nullptr;  // not owned
    int builtKind_ = kDevSetNone;
    std::unique_ptr<TDevUnitItem> devItem_;
    std::unique_ptr<TInUnitItem> inItem_;
    std::unique_ptr<TOutUnitItem> outItem_;
    std::unique_ptr<TAlarmUnitItem> alarmItem_;
    bool modified_ = false;
    bool saveAfterApply_ = true;
    TAlarmListSource alarmList_;
    TMessageTarget* mainWindow_ = nullptr;
};

}  // namespace tervane

#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/model/XmlDoc.h"
#include "platform/Events.h"
#include "platform/Thread.h"

namespace tervane {

class TMainDBParamsV4;
class TUnitV4;
class TInUnitV4;
class TOutUnitV4;
class TAlarmUnitV4;
class TGroup;
class TDevGroup;

// The serialisers of the two alarm maps (configuration layer). Without them
// the maps are stored as empty texts.
struct TAlarmTextWriters {
    std::function<QString(const TInUnitV4&)> inUnitAlarms;
    std::function<QString(const TAlarmUnitV4&)> alarmUnit;
};

// The thread base of the definitions store.
class TmainDBoper : public TThread {
  public:
    using TThread::TThread;
};

// Gateway of the main definitions and settings: loads the server's
// definitions document into the model and writes every edit as SQL
// statements on the definitions database. In this terminal the database has
// no data source, so every statement fails and the writers report -1; tests
// open the store on an SQLite database. Every value is bound. The writers
// run in the caller's thread, on the thread that made the database
// connection. The store is a thread of its own that only waits: its owner
// starts it and, before freeing it, asks it to end and waits for it.
class TmainDB : public TmainDBoper {
  public:
    // A store without a database: every statement fails.
    TmainDB();
    // A store on an open database.
    explicit TmainDB(const QSqlDatabase& database);
    ~TmainDB() override;
    TmainDB(const TmainDB&) = delete;
    TmainDB& operator=(const TmainDB&) = delete;

    // Also wakes the body, so it ends within its current sleep step.
    void Terminate() override;

    QSqlDatabase Database() const { return db_; }
    void SetAlarmTextWriters(TAlarmTextWriters writers) { alarmWriters_ = std::move(writers); }
    // The serialised alarm maps; empty without the writers.
    QString InUnitAlarmText(const TInUnitV4& channel) const;
    QString AlarmUnitText(const TAlarmUnitV4& alarmUnit) const;

    // Loads a main definitions document into the model root: fresh device
    // list, groups and settings, swapped in only when the whole document was
    // read. 0, or -1 with LastError() (the model is then unchanged).
    int LoadDefinitions(TMainDBParamsV4* root, const QByteArray& document);
    const QString& LastError() const { return lastError_; }
    // The root element of the loaded document; nullptr before a load.
    TXmlElement* LoadedRoot() const { return loadedRoot_; }
    TXmlElement* LastAppended() const { return lastAppended_; }

    // Settings and documents.
    [[nodiscard]] int SetParam(const QString& name, const QVariant& value);
    [[nodiscard]] int SetOtherText(const QString& name, const QString& text);
    [[nodiscard]] int SaveActivityStates(const QString& text) {
        return SetOtherText(QStringLiteral("ActivityStates"), text);
    }
    [[nodiscard]] int SaveAlarmStates(const QString& text) {
        return SetOtherText(QStringLiteral("AlarmStates"), text);
    }
    int CreateOtherTable();
    int CreateAlarmDevsTable();

    // Devices, channels, outputs; a failed update is also appended to the
    // loaded document (when there is one), and still reported as -1.
    [[nodiscard]] int SavePhysicalDevice(TUnitV4* device);
    [[nodiscard]] int SaveInputPoint(TInUnitV4* channel);
    [[nodiscard]] int SaveInputPointAlarms(std::int32_t channelNumber, const QString& text);
    [[nodiscard]] int SaveOutputPoint(TOutUnitV4* output);

    // Alarm outputs.
    [[nodiscard]] int SaveAlarmDevice(std::int32_t deviceNumber, std::int32_t alarmUnitNumber,
                                      const QString& text);
    [[nodiscard]] int InsertAlarmDevice(std::int32_t deviceNumber, std::int32_t alarmUnitNumber,
                                        const QString& text);

    // Groups.
    [[nodiscard]] int SaveGroup(TGroup* group);
    [[nodiscard]] int UpdateGroup(TGroup* group);
    [[nodiscard]] int DeleteGroup(TGroup* group);
    [[nodiscard]] int AddGroupMember(TDevGroup* member);
    [[nodiscard]] int RemoveGroupMember(TDevGroup* member);

    // Appends one element to the loaded document: 0, or -1 without one.
    [[nodiscard]] int WritePhysicalDeviceXml(TUnitV4* device);
    [[nodiscard]] int WriteInputPointXml(TInUnitV4* channel);
    [[nodiscard]] int WriteOutputPointXml(TOutUnitV4* output);

    // The shared select-then-insert-or-update of a Params row.
    [[nodiscard]] int WriteParamRow(const QString& name, const QVariant& value);

  protected:
    void Execute() override;

  private:
    TXmlElement* AppendToLoaded(const QString& name);

    QSqlDatabase db_;  // invalid: no data source
    TXmlDocument doc_;
    TXmlElement* loadedRoot_ = nullptr;
    TXmlElement* lastAppended_ = nullptr;
    QString lastError_;
    TAlarmTextWriters alarmWriters_;
    TEvent endRequested_{TEvent::Mode::ManualReset};
};

// A second writer of a settings row, on the given store's database.
[[nodiscard]] int SaveParamValue(TmainDB* store, const QString& name, const QVariant& value);

}  // namespace tervane

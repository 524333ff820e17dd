#pragma once

#include <QSqlQuery>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "acquisition/MeasureStore.h"
#include "core/common/DateTimeCodec.h"
#include "core/model/DevUnitV4.h"
#include "core/model/MonthDB.h"
#include "platform/Events.h"
#include "platform/Thread.h"

namespace tervane {

class TMainDBParamsV4;

// One reading on its way into a monthly file.
struct TMeasureDB {
    TDateTime time = 0;
    std::int32_t channelNumber = 0;
    double value = 0;
    std::int32_t errorCode = 0;
    std::int32_t context = 0;
    std::int32_t rowId = 0;
};

// The beginning of an error episode of a channel.
struct TErr {
    TDateTime beginTime = 0;
    std::int32_t channelNumber = 0;
    std::int32_t errorId = 0;
    std::int32_t errorCode = 0;
    QString description;
};

// The end of an error episode; the episode is found by channel, begin time
// and code.
struct TErrUpdate {
    TDateTime beginTime = 0;
    TDateTime endTime = 0;
    std::int32_t channelNumber = 0;
    std::int32_t errorCode = 0;
};

// The logger rows of one read-out: counted when queued (bus thread), settled
// when their transaction commits or fails (writer thread). Its own lock.
class TLoggerTally {
  public:
    void Begin();
    void Queued();
    void Settle(std::uint64_t stored, std::uint64_t failed);
    // Waits at most `wait` until every queued row is settled.
    TLoggerRowsState Wait(std::chrono::milliseconds wait);

  private:
    std::mutex mutex_;
    std::condition_variable settled_;
    std::uint64_t queued_ = 0, stored_ = 0, failed_ = 0;
};

// The writer's connection to one monthly file at a time. Rows go into one
// open transaction until Commit (or a change of file) ends it. Used by the
// writer thread only.
class TdbInfos {
  public:
    // Logger rows are settled on the tally once their fate is known.
    explicit TdbInfos(QString folder, TLoggerTally* tally = nullptr);
    ~TdbInfos();

    // Results of OpenFile / CreateFile.
    enum : int {
        FILE_OK = 0,
        FILE_MISSING = 1,
        FILE_OPEN_ERROR = 2,
        FILE_EXISTS = 3,
        FILE_CREATE_ERROR = 4
    };

    // Connects to the month of the time (creating its file when missing).
    int EnsureMonth(TDateTime time);
    // The same, but a missing file is not created.
    int EnsureMonthExisting(TDateTime time);
    bool HoldsTime(TDateTime time) const;
    QString FileNameFor(TDateTime time) const { return MonthFileName(folder_, time); }
    int OpenFile(const QString& name);
    int CreateFile(const QString& name);
    int OpenOrCreate(const QString& name);
    // Commits what is written, then closes the file.
    void Close();
    // Commits the open transaction; false when that failed (its rows are lost).
    bool Commit();

    // A logger row that is already in the file (an earlier read-out of the
    // same memory) counts as stored and is not written twice.
    bool InsertMeasure(const TMeasureDB& row);
    bool InsertError(const TErr& error);
    bool UpdateErrorEnd(const TErrUpdate& end);
    // The latest stored reading before t, in t's month or earlier ones; the
    // search stops after two consecutive months without a file.
    bool FindLastTime(TDateTime t, TDateTime& lastTime);

    // MAX(ID) + 1 of the connected file.
    std::int32_t NextRowId();
    std::int32_t HighestErrorId() const { return highestErrorId_; }

  private:
    int Ensure(TDateTime time, bool create);
    void Begin();
    bool Prepare(std::optional<QSqlQuery>& query, const QString& sql);
    bool AlreadyStored(const TMeasureDB& row);
    void SettleLogger(bool stored);

    QString folder_;
    TLoggerTally* tally_;  // not owned; may be null
    TMonthDB db_;
    // Prepared once per file; freed before the file closes.
    std::optional<QSqlQuery> insertMeasure_;
    std::optional<QSqlQuery> findLogger_;
    bool inTransaction_ = false;
    std::uint64_t pendingLoggerRows_ = 0;
    TDateTime monthStart_ = 0;
    TDateTime nextMonthStart_ = 0;
    std::optional<std::int32_t> nextRowId_;
    std::int32_t highestErrorId_ = 0;
};

// Stores every reading and every error episode of the local acquisition in
// the monthly files. Producers (the bus thread and the data logger read-out
// running in it) queue; this thread writes. Data-logger rows are written
// before online rows until writing is enabled.
class TDBThr final : public TThread {
  public:
    static constexpr int kLoggerRoom = 1000;
    // One transaction per drain, bounded so a crash loses at most one drain.
    static constexpr int kDrainPasses = 10000;
    static constexpr std::chrono::milliseconds kDrainTime{500};

    TDBThr(QString folder, TMainDBParamsV4* root);
    ~TDBThr() override;

    // Called by the thread that took the reading. 0.
    int QueueMeasurement(TInUnitV4* channel, std::int32_t context);
    bool HasRoom(int n) const;
    void BeginLoggerRows() { tally_.Begin(); }
    TLoggerRowsState LoggerRows(std::chrono::milliseconds wait);
    void SetPeriod(std::int32_t seconds);
    TDateTime Period() const { return period_; }
    void EnableWriting() { writingEnabled_ = true; }
    // Asks the writer to close both files; it does so on its own thread
    // (the connections are its own) and reopens them when rows come.
    void CloseDatabases();
    void Terminate() override;

    // Rows and episodes that could not be written, since creation.
    std::uint64_t Failures() const { return failures_; }

  protected:
    void Execute() override;

  private:
    using TErrEvent = std::variant<TErr, TErrUpdate>;

    void Drain(bool last);
    bool DrainPass(bool last);
    void WriteMeasure(const TMeasureDB& row);
    void GapCheck(const TMeasureDB& row);
    bool WriteGapRows(TDateTime t);
    void WriteErrEvent(const TErrEvent& event);
    TdbInfos& Route(TDateTime time);
    void CommitBoth();
    void CloseBoth();
    void Count(bool ok);

    QString folder_;
    TMainDBParamsV4* root_;  // not owned
    TLoggerTally tally_;
    // Used by this thread only: A on the month of the clock, B for others.
    TdbInfos connA_;
    TdbInfos connB_;

    // Guards the three queues; writing happens outside it.
    mutable std::mutex mutex_;
    std::deque<TMeasureDB> online_;
    std::deque<TMeasureDB> logger_;
    // Begins and ends of episodes in the order they happened, so an end
    // never overtakes its begin.
    std::deque<TErrEvent> episodes_;

    // The producing thread's own.
    std::int32_t rowCounter_ = 0;
    std::int32_t errorCounter_ = 0;

    // The writer thread's own.
    struct TSourceTime {
        TDateTime time = 0;
        bool known = false;
    };
    TSourceTime lastStored_[2];  // live rows, logger rows
    TDateTime drainNow_ = 0;
    bool onlineSwitch_ = false;
    bool failing_ = false;

    std::atomic<double> period_{0};
    std::atomic<bool> writingEnabled_{false};
    std::atomic<bool> closeRequested_{false};
    std::atomic<std::uint64_t> failures_{0};
    mutable TEvent wake_{TEvent::Mode::AutoReset};
};

}  // namespace tervane

#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "core/model/DevListV4.h"
#include "platform/Events.h"
#include "platform/Thread.h"
#include "views/measMemReader.h"

namespace tervane {

class ITcpClient;
class TGroup;
class TInUnitV4;
class TMainDBParamsV4;

// A report generator: a worker that turns one request (a period and a group
// or a channel) into a spool file. The hand-over uses events only: the
// requester writes the request and sets the wake event; the generator writes
// the result and sets the completion event; neither side touches the other's
// fields in between. One request at a time: the next only after the
// completion event of the last.
class TReportGenBase : public TThread {
  public:
    enum : std::uint8_t { KIND_GROUP = 0, KIND_CHANNEL = 1 };
    enum : std::uint8_t { ST_IDLE = 0, ST_GENERATING = 1, ST_STOPPED = 3, ST_DONE = 4 };

    // Starts the thread.
    explicit TReportGenBase(TMainDBParamsV4* root, std::string name);
    ~TReportGenBase() override;

    // False (nothing stored) while an earlier request is not yet taken up,
    // and when the selection is missing or the kind unknown; then the
    // completion event is set at once. Every accepted request gets exactly
    // one completion, also when the connection is lost or the generator is
    // stopped.
    bool Request(std::uint8_t kind, const TInUnitV4* channel, const TGroup* group, TDateTime start,
                 TDateTime end, std::uint8_t viewFlag, TEvent* completion);
    // Sets the terminate flag and wakes the thread; the owner then waits.
    void Stop() { Terminate(); }
    void Terminate() override;

    bool ResultReady() const { return resultReady_; }
    QString ResultFileName() const { return resultFileName_; }
    std::int32_t Progress() const { return progress_; }
    TDateTime RecordTime() const { return recordTime_; }
    std::uint8_t Status() const { return status_; }
    const std::vector<TInUnitV4*>& Channels() const { return channels_; }
    std::uint8_t ViewFlag() const { return viewFlag_; }
    TDateTime Start() const { return start_; }
    TDateTime End() const { return end_; }

  protected:
    void Execute() override;
    virtual void Generate(QString& message) = 0;
    virtual void Init() = 0;
    virtual void Done() = 0;
    // Subclasses start the thread at the end of their constructor (a body
    // must not run before its object is whole) and stop it in their
    // destructor.
    void StartThread() { TThread::Start(); }
    void StopAndWait();

    // Moves the pending request into the fields below; false when none.
    bool TakeRequest();

    TMainDBParamsV4* root_;  // not owned
    TEvent wake_{TEvent::Mode::AutoReset};
    // The request as placed: written by Request, taken by the generator;
    // guarded by requestMutex_.
    struct PendingRequest {
        bool pending = false;
        std::vector<TInUnitV4*> channels;
        TModelSnapshot snapshot;
        TDateTime start = 0;
        TDateTime end = 0;
        std::uint8_t viewFlag = 0;
        TEvent* completion = nullptr;  // not owned
    };
    std::mutex requestMutex_;
    PendingRequest request_;
    // The request being generated: the generator thread's own from
    // TakeRequest to the completion; the owner reads them after it.
    std::vector<TInUnitV4*> channels_;
    TModelSnapshot snapshot_;  // keeps the channels of the request alive
    TDateTime start_ = 0;
    TDateTime end_ = 0;
    std::uint8_t viewFlag_ = 0;
    TEvent* completion_ = nullptr;  // not owned
    // The result: written by the generator before the completion event.
    std::atomic<bool> resultReady_{false};
    QString resultFileName_;
    std::atomic<std::int32_t> progress_{-1};
    std::atomic<TDateTime> recordTime_{0};
    std::atomic<std::uint8_t> status_{ST_IDLE};
    TmeasMemStream ownFile_;
    TmeasSerie serie_;
};

// The server's reports: the request goes to the server as a query through
// the client's link thread, which writes the reply into a spool file and
// sets the reply event after its last chunk.
class TReportGenTCP final : public TReportGenBase {
  public:
    // How long one wait for the reply lasts before the stop flag is read.
    static constexpr int kWaitStepMs = 200;

    // client: the server connection of the moment (may give null: no
    // connection, the generator then waits until it is stopped).
    TReportGenTCP(TMainDBParamsV4* root, std::function<ITcpClient*()> client);
    ~TReportGenTCP() override;

  protected:
    void Generate(QString& message) override;
    void Init() override {}
    void Done() override {}

  private:
    std::function<ITcpClient*()> client_;
    TEvent reply_{TEvent::Mode::ManualReset};
};

}  // namespace tervane

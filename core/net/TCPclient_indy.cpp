/*
 * Runs the client's side of the server link on a thread of its own, as a small state machine.
 * TtcpClient owns the connection and the thread; Connect must succeed before StartLink, since a
 * pass without a connection ends the thread. The thread logs on, then asks for type definitions,
 * main definitions and current values, each accepted reply moving state_ on until the link is
 * online. Other threads hand in a query through RequestQuery with an event to be set at its end;
 * the reply is gathered in a temporary file. queryMutex_ guards the query block, its event and the
 * file name.
 */
#include "core/net/TCPclient_indy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "core/common/WindowMessages.h"
#include "core/common/commonClass.h"
#include "core/common/statusLog.h"
#include "core/common/versionInfo.h"
#include "core/model/DevUnitV4.h"
#include "platform/GuiDispatcher.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

// A loader that throws has not loaded either.
template <class F>
bool Loaded(F&& load) {
    try {
        return load();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TClientHandleThread

TClientHandleThread::TClientHandleThread(TMainDBParamsV4* model, TTcpConnection& connection,
                                         TLinkConsumer* consumer, TMessageTarget* mainWindow,
                                         TLinkTimeouts timeouts)
    : TThread("TClientHandle"),
      model_(model),
      connection_(connection),
      consumer_(consumer),
      mainWindow_(mainWindow),
      timeouts_(timeouts) {
    frame_.payload.reserve(kMaxPayload);
    values_.reserve(kMaxCurrentValues);
}

TClientHandleThread::~TClientHandleThread() {
    // The body must be gone before the members it uses.
    Terminate();
    WaitFor();
    if (spool_.IsOpen()) spool_.Discard();
}

// The value wraps after about 49.7 days. Callers only subtract two readings as unsigned numbers,
// which stays right across the wrap: 0x00000010 minus 0xFFFFFFF0 gives 32 ms.
std::uint32_t TClientHandleThread::TickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// There is a single slot, so a request made before the link has taken the former one overwrites
// it. The event is kept as a bare pointer and set later from the link's thread, so it must live
// until then.
void TClientHandleThread::RequestQuery(const QVector<std::int32_t>& channels, std::uint8_t flag,
                                       TDateTime start, TDateTime end, TEvent* replyEvent) {
    {
        std::lock_guard lock(queryMutex_);
        query_.start = start;
        query_.end = end;
        query_.flag = flag;
        const qsizetype count = std::min<qsizetype>(channels.size(), kMaxQueryChannels);
        query_.channels.assign(channels.begin(), channels.begin() + count);
        requestEvent_ = replyEvent;
    }
    // Set before Wake, so that the woken pass already finds the query pending.
    queryPending_.Set();
    connection_.Wake();
}

void TClientHandleThread::Terminate() {
    // The flag first, then the wake: a link woken before the flag is set could go back to waiting
    // until its next deadline.
    TThread::Terminate();
    connection_.Wake();
}

// Gives the moment until which RunPass may wait when nothing arrives. Now means that work is
// waiting: an end request, a state not yet asked for, or a query. Otherwise it is the end of the
// resend time, and online also the silence notice if that comes first.
TTcpConnection::Clock::time_point TClientHandleThread::NextDue() const {
    const auto now = TTcpConnection::Clock::now();
    if (Terminated() || state_ != lastSent_ || queryPending_.IsSet()) return now;
    const std::uint32_t elapsed = TickCount() - lastSendTick_;
    const auto resend = static_cast<std::uint32_t>(timeouts_.resendMs);
    if (elapsed > resend) return now;
    // One more millisecond because RunPass resends only when elapsed is greater than the time-out:
    // with 10000 ms and 4000 elapsed the wait is 6001 ms, as a pass at exactly 10000 would find
    // nothing to send.
    auto due = now + std::chrono::milliseconds(resend - elapsed + 1);
    // Online, the silence notice is due too, though nothing else may be.
    if (state_ == CS_ONLINE && !silenceReported_) {
        const std::uint32_t quiet = TickCount() - lastFrameTick_;
        const auto silent = static_cast<std::uint32_t>(timeouts_.silentMs);
        if (quiet >= silent) return now;
        due = std::min(due, now + std::chrono::milliseconds(silent - quiet + 1));
    }
    return due;
}

QString TClientHandleThread::ReplyFileName() const {
    std::lock_guard lock(queryMutex_);
    return replyFileName_;
}

void TClientHandleThread::Execute() {
    lastSent_ = CS_NONE_SENT;
    lastFrameTick_ = TickCount();
    while (!Terminated()) RunPass();
    // A reply cut off by the lost connection can never complete.
    if (spool_.IsOpen()) {
        spool_.Discard();
        std::lock_guard lock(queryMutex_);
        replyFileName_.clear();
    }
}

// One pass waits for data or the next deadline, reads at most one frame, sends the state request
// if it is due, and only then handles the frame. A state changed by the frame is therefore asked
// for in the next pass, which NextDue starts at once.
void TClientHandleThread::RunPass() {
    if (!connection_.Connected()) {
        Terminate();
        return;
    }
    try {
        TFrameRead read = TFrameRead::None;
        if (connection_.WaitReadable(NextDue()) == TTcpConnection::TIo::Ok)
            read = ReadFrame(connection_, frame_, timeouts_.kindWaitMs, timeouts_.bodyMs);
        if (read == TFrameRead::TooLong) {
            Drop(TrFormat("Server sent an oversized frame (%s bytes); connection dropped.",
                          QString::number(frame_.length)));
        } else if (read == TFrameRead::BodyTimeout) {
            Drop(Tr("Server frame incomplete within the time-out; connection dropped."));
        }
        if (connection_.Connected()) {
            const std::uint32_t elapsed = TickCount() - lastSendTick_;
            if (state_ != lastSent_ || elapsed > static_cast<std::uint32_t>(timeouts_.resendMs))
                SendStateRequest();
            if (read == TFrameRead::Frame) HandleFrame();
            NoteSilence(read == TFrameRead::Frame);
            SendPendingQuery();
        }
    } catch (const std::exception&) {
        // As designed, a failing pass ends quietly; the next one follows.
    }
    // Logged only when the far side ended the link: Drop has already given its reason, and a local
    // Disconnect needs none. The next pass sees the lost connection and ends the thread, so the
    // line appears once.
    if (!connection_.Connected() && !dropped_ && !localClose_)
        AddAlarmLog(Tr("Server has closed connection."), false);
}

void TClientHandleThread::NoteSilence(bool frameRead) {
    // Online the server sends unasked; a long silence means frozen values,
    // which the user must learn of. A live but quiet server stays connected.
    const std::uint32_t now = TickCount();
    // A frame of any kind counts as a sign of life and arms the notice again, so each silence is
    // reported once.
    if (frameRead) {
        lastFrameTick_ = now;
        silenceReported_ = false;
        return;
    }
    const std::uint32_t quiet = now - lastFrameTick_;
    if (state_ != CS_ONLINE || silenceReported_ || quiet < std::uint32_t(timeouts_.silentMs))
        return;
    silenceReported_ = true;
    AddAlarmLog(TrFormat("No data from the server for %s s.", QString::number(quiet / 1000)),
                false);
}

bool TClientHandleThread::Send(std::uint8_t kind, const QByteArray& payload) {
    if (WriteFrame(connection_, kind, payload, timeouts_.bodyMs)) return true;
    // A half-written frame leaves the stream out of step, so the link ends as on a bad read.
    Drop(TrFormat("Request (kind %s) could not be sent to the server; connection dropped.",
                  QString::number(kind)));
    return false;
}

void TClientHandleThread::SendStateRequest() {
    const std::uint8_t state = state_;
    bool sent = true;
    switch (state) {
        case CS_LOGON:
            sent = Send(FRAME_LOGON, LogonPayload(ProgramVersion()));
            break;
        case CS_GET_TYPE_DEFS:
            sent = Send(FRAME_TYPE_DEFS);
            break;
        case CS_GET_MAIN_DEFS:
            sent = Send(FRAME_MAIN_DEFS);
            break;
        case CS_GET_CURRENT_VALUES:
            sent = Send(FRAME_CURRENT_VALUES);
            break;
        default:
            break;  // refused or online: nothing to ask
    }
    if (!sent) return;  // the link is dropped; nothing was asked
    // Also reached online or refused, where nothing was sent. Without it state_ would stay
    // different from lastSent_, NextDue would return now each time and the passes would run
    // without a pause.
    lastSent_ = state;
    lastSendTick_ = TickCount();
}

// Frames are taken by kind alone, whatever state_ is. A type definitions frame that comes while
// online is loaded again and takes the link back to CS_GET_MAIN_DEFS, from where the later
// requests are repeated.
void TClientHandleThread::HandleFrame() {
    switch (frame_.kind) {
        case FRAME_LOGON:
            HandleLogonReply();
            break;
        case FRAME_TYPE_DEFS:
            HandleTypeDefs();
            break;
        case FRAME_MAIN_DEFS:
            HandleMainDefs();
            break;
        case FRAME_CURRENT_VALUES:
            HandleCurrentValues();
            break;
        case FRAME_QUERY_DATA:
            HandleQueryData();
            break;
        default:
            break;  // queries are ours to send; unknown kinds are skipped
    }
}

void TClientHandleThread::Drop(const QString& reason) {
    dropped_ = true;
    AddAlarmLog(reason, false);
    connection_.Disconnect();
}

void TClientHandleThread::HandleLogonReply() {
    bool accepted = false;
    if (!DecodeLogonReply(frame_.payload, accepted)) {
        Drop(TrFormat("Server sent a malformed frame (kind %s); connection dropped.",
                      QString::number(frame_.kind)));
        return;
    }
    if (accepted) {
        AddAlarmLog(Tr("Logged on"), true);
        state_ = CS_GET_TYPE_DEFS;
    } else {
        AddAlarmLog(Tr("Wrong protocol version."), false);
        state_ = CS_VERSION_REFUSED;
    }
}

void TClientHandleThread::HandleTypeDefs() {
    // A failed load changes nothing (the loader says why in the status log);
    // the request goes out again after the resend time-out.
    if (!Loaded([this] { return consumer_ && consumer_->LoadTypeDefs(frame_.payload); })) return;
    state_ = CS_GET_MAIN_DEFS;
    AddAlarmLog(Tr("Type's definitions loaded"), true);
}

void TClientHandleThread::HandleMainDefs() {
    if (!Loaded([this] { return consumer_ && consumer_->LoadMainDefs(frame_.payload); })) return;
    state_ = CS_GET_CURRENT_VALUES;
    AddAlarmLog(Tr("Main definitions loaded"), true);
    const auto root = reinterpret_cast<std::intptr_t>(model_);
    SendMessage(mainWindow_, UM_CONFIG_CHANGED, root, 0);
    SendMessage(mainWindow_, UM_SETTINGS_CHANGED, root, 0);
}

void TClientHandleThread::HandleCurrentValues() {
    if (!DecodeCurrentValues(frame_.payload, values_)) {
        Drop(TrFormat("Server sent a malformed frame (kind %s); connection dropped.",
                      QString::number(frame_.kind)));
        return;
    }
    // Bad readings are rewritten in place and not removed, so the consumer still gets a record for
    // each reading sent; isfinite refuses both NaN and infinity.
    for (TCurrentValueRec& r : values_) {
        if (IsDateTimeInRange(r.time) && std::isfinite(r.value)) continue;
        // A reading at no real time is a missing reading, now.
        if (!badTimeReported_)
            AddAlarmLog(Tr("Server sent readings with an invalid time or value; shown as missing."),
                        false);
        badTimeReported_ = true;
        r.time = NowDateTime();
        r.value = 0;
        r.status = ERR_NO_ANSWER;
    }
    if (consumer_ && !values_.empty()) consumer_->CurrentValues(values_);
    state_ = CS_ONLINE;
}

void TClientHandleThread::SendPendingQuery() {
    if (!queryPending_.IsSet()) return;
    TQueryBlock block;
    TEvent* event = nullptr;
    {
        std::lock_guard lock(queryMutex_);
        // Copied so that the file and network work below runs outside the lock and RequestQuery is
        // not held up by it.
        block = query_;
        event = requestEvent_;
        queryPending_.Reset();
    }
    // A reply still being written belongs to a query whose requester gave up.
    if (spool_.IsOpen()) spool_.Discard();
    replyEvent_ = event;
    try {
        spool_.CreateTemp();
    } catch (const std::exception& e) {
        AddAlarmLog(TrFormat("Report file cannot be created: %s", QString::fromLocal8Bit(e.what())),
                    false);
        EndReply(false);
        return;
    }
    {
        std::lock_guard lock(queryMutex_);
        replyFileName_ = spool_.FileName();
    }
    // Unsent, no reply can come: the requester is released at once.
    if (!Send(FRAME_QUERY, QueryPayload(block))) {
        spool_.Discard();
        EndReply(false);
    }
}

void TClientHandleThread::EndReply(bool withFile) {
    if (!withFile) {
        // Cleared before the event is set: a requester that wakes reads either an empty name,
        // meaning no report, or the name of a complete file.
        std::lock_guard lock(queryMutex_);
        replyFileName_.clear();
    }
    // The requester is released also without a file, so it never waits forever.
    if (replyEvent_ != nullptr) replyEvent_->Set();
    replyEvent_ = nullptr;
}

void TClientHandleThread::HandleQueryData() {
    bool last = false;
    const char* data = nullptr;
    std::uint32_t length = 0;
    if (!DecodeQueryData(frame_.payload, last, data, length)) {
        Drop(TrFormat("Server sent a malformed frame (kind %s); connection dropped.",
                      QString::number(frame_.kind)));
        return;
    }
    if (!spool_.IsOpen()) return;  // no query outstanding: nothing to append to
    // A server that never ends its reply must not fill the disk.
    qint64 room = timeouts_.spoolCapBytes - spool_.Written();
    const qint64 free = spool_.FreeSpace();
    // A negative FreeSpace leaves the cap alone as the limit. With a cap of 1000, 900 written and
    // 50 free, room is 50: a block of 50 is written, one of 60 ends the report, and the message
    // names 950 bytes.
    if (free >= 0) room = std::min(room, free);
    if (qint64(length) > room) {
        AddAlarmLog(TrFormat("Report data exceed %s bytes; report dropped.",
                             QString::number(spool_.Written() + std::max<qint64>(room, 0))),
                    false);
        spool_.Discard();
        EndReply(false);
        return;
    }
    try {
        spool_.Write(data, length);
    } catch (const std::exception& e) {
        AddAlarmLog(TrFormat("Report file cannot be written: %s", QString::fromLocal8Bit(e.what())),
                    false);
        spool_.Discard();
        EndReply(false);
        return;
    }
    if (last) {
        // Closed before the requester is released, so that it does not open a file still being
        // written.
        spool_.Close();
        EndReply(true);
    }
}

// ---------------------------------------------------------------------------
// TtcpClient

TtcpClient::TtcpClient(TMainDBParamsV4* model, TMessageTarget* mainWindow,
                       std::unique_ptr<TLinkConsumer> consumer, TLinkTimeouts timeouts)
    : consumer_(std::move(consumer)),
      timeouts_(timeouts),
      link_(std::make_unique<TClientHandleThread>(model, connection_, consumer_.get(), mainWindow,
                                                  timeouts)) {}

TtcpClient::~TtcpClient() {
    Disconnect();
    WaitForLink();
    // The thread works on connection_ and the consumer by reference, so it goes before the
    // connection is closed.
    link_.reset();
    connection_.Close();
}

void TtcpClient::WaitForLink() {
    // On the GUI thread the link may be waiting for it in a window message.
    if (IsGuiThread())
        WaitServing(*link_);
    else
        link_->WaitFor();
}

void TtcpClient::Disconnect() {
    // Noted first, or the link could see the lost connection before the note and log that the
    // server closed it.
    link_->NoteLocalClose();
    connection_.Disconnect();
}

// A running link is ended first, even if the new address then proves unusable. A bad address and a
// failed connection give the same -1 and log line. Success does not start the link; StartLink
// does.
int TtcpClient::Connect(const QString& address, int defaultPort) {
    if (link_->Started() && !link_->Finished()) {
        Disconnect();
        WaitForLink();
    }
    QString host;
    int port = defaultPort;
    std::string error;
    if (!SplitServerAddress(address, defaultPort, host, port) ||
        !connection_.Connect(host.toStdString(), static_cast<std::uint16_t>(port),
                             timeouts_.connectMs, error, timeouts_.keepAlive)) {
        AddAlarmLog(Tr("Connection error."), false);
        return -1;
    }
    AddAlarmLog(TrFormat("Connected to %s", address), true);
    return 0;
}

void TtcpClient::StartLink() {
    link_->Start();
}

void TtcpClient::RequestQuery(const QVector<std::int32_t>& channels, std::uint8_t flag,
                              TDateTime start, TDateTime end, TEvent* replyEvent) {
    link_->RequestQuery(channels, flag, start, end, replyEvent);
}

QString TtcpClient::ReplyFileName() const {
    return link_->ReplyFileName();
}

// Splits at the last colon. With default port 5000, srv:6000 gives srv and 6000; srv:abc gives srv
// and keeps 5000, since an unreadable port is ignored; srv:70000 sets port to 70000 and returns
// false. host and port are written in either case.
bool SplitServerAddress(const QString& address, int defaultPort, QString& host, int& port) {
    host = address;
    port = defaultPort;
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = address.left(colon);
        std::int32_t value = 0;
        if (ParseInt32(address.mid(colon + 1), value)) port = value;
    }
    return port >= 1 && port <= 65535;
}

}  // namespace tervane

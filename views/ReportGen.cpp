#include "views/ReportGen.h"

#include <chrono>

#include "core/model/DevUnitV4.h"
#include "core/net/TcpClientIface.h"

namespace tervane {

TReportGenBase::TReportGenBase(TMainDBParamsV4* root, std::string name)
    : TThread(std::move(name)), root_(root), serie_(root) {}

TReportGenBase::~TReportGenBase() = default;

void TReportGenBase::StopAndWait() {
    Stop();
    if (Started()) WaitFor();
}

bool TReportGenBase::Request(std::uint8_t kind, const TInUnitV4* channel, const TGroup* group,
                             TDateTime start, TDateTime end, std::uint8_t viewFlag,
                             TEvent* completion) {
    std::lock_guard lock(requestMutex_);
    // The earlier request not taken up yet: this one is refused, and its
    // requester released at once, so nobody waits for a build that never comes.
    if (request_.pending) {
        if (completion != nullptr) completion->Set();
        return false;
    }
    bool built = false;
    if (kind == KIND_GROUP || kind == KIND_CHANNEL) {
        request_.channels.clear();
        if (kind == KIND_GROUP && group != nullptr) {
            request_.snapshot = root_ ? root_->Snapshot() : TModelSnapshot{};
            request_.channels.reserve(std::size_t(group->MemberCount()));
            int cursor = -1;
            for (TInUnitV4* c = group->FirstChannel(cursor, true, true); c != nullptr;
                 c = group->NextChannel(cursor, true, true))
                request_.channels.push_back(c);
            built = true;
        } else if (kind == KIND_CHANNEL && channel != nullptr) {
            request_.snapshot = root_ ? root_->Snapshot() : TModelSnapshot{};
            request_.channels.push_back(const_cast<TInUnitV4*>(channel));
            built = true;
        }
    }
    if (!built) {
        if (completion != nullptr) completion->Set();
        return false;
    }
    request_.start = start;
    request_.end = end;
    request_.viewFlag = viewFlag;
    request_.completion = completion;
    request_.pending = true;
    wake_.Set();
    return true;
}

bool TReportGenBase::TakeRequest() {
    std::lock_guard lock(requestMutex_);
    if (!request_.pending) return false;
    request_.pending = false;
    channels_ = std::move(request_.channels);
    request_.channels.clear();
    snapshot_ = std::move(request_.snapshot);
    request_.snapshot = TModelSnapshot{};
    start_ = request_.start;
    end_ = request_.end;
    viewFlag_ = request_.viewFlag;
    completion_ = request_.completion;
    return true;
}

void TReportGenBase::Terminate() {
    TThread::Terminate();
    wake_.Set();
}

void TReportGenBase::Execute() {
    SetThreadName(Name());
    Init();
    for (;;) {
        bool idle = true;
        if (TakeRequest()) {
            progress_ = -1;
            QString message;
            Generate(message);
            // The one completion of this request, after its result is written.
            if (completion_ != nullptr) completion_->Set();
            idle = false;
        }
        if (Terminated()) break;
        // A wake-up left over from a request already taken only costs a pass.
        if (idle) wake_.Wait();
    }
    Done();
}

TReportGenTCP::TReportGenTCP(TMainDBParamsV4* root, std::function<ITcpClient*()> client)
    : TReportGenBase(root, "TReportGenTCP"), client_(std::move(client)) {
    StartThread();
}

TReportGenTCP::~TReportGenTCP() {
    StopAndWait();
}

void TReportGenTCP::Generate(QString&) {
    status_ = ST_GENERATING;
    resultReady_ = false;
    serie_.SetUnits(channels_);
    const QVector<std::int32_t> numbers = serie_.GetIDs();
    reply_.Reset();
    ITcpClient* client = client_ ? client_() : nullptr;
    if (client != nullptr) client->RequestQuery(numbers, 0, start_, end_, &reply_);
    bool replied = false;
    for (;;) {
        if (Terminated()) {
            status_ = ST_STOPPED;
            return;
        }
        if (reply_.WaitFor(std::chrono::milliseconds(kWaitStepMs))) {
            replied = true;
            break;
        }
        // Without a connection the reply can never come: the request ends
        // without a file rather than keeping its page waiting.
        client = client_ ? client_() : nullptr;
        if (client == nullptr || !client->Connected()) break;
    }
    // Asked again: the connection may have been replaced or closed meanwhile.
    client = client_ ? client_() : nullptr;
    // Without a reply there is no file; an older name must not stand in.
    resultFileName_ = replied && client != nullptr ? client->ReplyFileName() : QString();
    resultReady_ = true;
    ownFile_.Close();
    status_ = ST_DONE;
}

}  // namespace tervane

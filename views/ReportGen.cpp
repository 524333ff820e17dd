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
    // A wake-up still pending: the earlier request has not been taken up.
    // (Only looked at: taking the auto-reset event would lose that wake-up.)
    if (wake_.IsSet()) return false;
    start_ = start;
    end_ = end;
    viewFlag_ = viewFlag;
    completion_ = completion;
    bool built = false;
    if (kind == KIND_GROUP) {
        channels_.clear();
        if (group != nullptr) {
            snapshot_ = root_ ? root_->Snapshot() : TModelSnapshot{};
            channels_.reserve(std::size_t(group->MemberCount()));
            int cursor = -1;
            for (TInUnitV4* c = group->FirstChannel(cursor, true, true); c != nullptr;
                 c = group->NextChannel(cursor, true, true))
                channels_.push_back(c);
            built = true;
        }
    } else if (kind == KIND_CHANNEL) {
        channels_.clear();
        if (channel != nullptr) {
            snapshot_ = root_ ? root_->Snapshot() : TModelSnapshot{};
            channels_.push_back(const_cast<TInUnitV4*>(channel));
            built = true;
        }
    }
    requestPending_ = built;
    if (built)
        wake_.Set();
    else if (completion != nullptr)
        completion->Set();
    return built;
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
        if (requestPending_.exchange(false)) {
            progress_ = -1;
            QString message;
            Generate(message);
            if (completion_ != nullptr) completion_->Set();
            idle = false;
        }
        if (Terminated()) break;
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
    if (completion_ != nullptr) completion_->Reset();
    reply_.Reset();
    ITcpClient* client = client_ ? client_() : nullptr;
    if (client != nullptr) client->RequestQuery(numbers, 0, start_, end_, &reply_);
    for (;;) {
        if (Terminated()) {
            status_ = ST_STOPPED;
            return;
        }
        if (reply_.WaitFor(std::chrono::milliseconds(kWaitStepMs))) break;
    }
    // Asked again: the connection may have been replaced or closed meanwhile.
    client = client_ ? client_() : nullptr;
    // Without one there is no reply file; an older name must not stand in.
    resultFileName_ = client != nullptr ? client->ReplyFileName() : QString();
    resultReady_ = true;
    ownFile_.Close();
    if (completion_ != nullptr) completion_->Set();
    status_ = ST_DONE;
}

}  // namespace tervane

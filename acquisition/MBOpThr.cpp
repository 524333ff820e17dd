/*
 * Runs the bus thread, which polls the inputs, looks for devices, changes their addresses, copies
 * inputs to outputs and drives alarm outputs. Other threads leave requests as flags and wake it;
 * Cycle then gives each job a short Step in turn, so a long polling pass does not hold up the
 * others. A finished pass leads to the alarm outputs being evaluated, and that in turn requests
 * the output copies. Closing is also a request: Cycle carries it out once the logger agrees.
 * Outside a cycle the thread waits on work_.
 */
#include "acquisition/MBOpThr.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>

#include "acquisition/rejestra.h"
#include "core/common/WindowMessages.h"
#include "core/common/cmdParms.h"
#include "core/common/dispFormat.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"
#include "platform/GuiDispatcher.h"
#include "platform/Translate.h"

namespace tervane {
namespace {
constexpr auto kIdleWait = std::chrono::seconds(1);
}  // namespace

// ---------------------------------------------------------------- series

TInSeriesAsk::TInSeriesAsk(TMBOpThr* owner, TMBMasterRTU* master)
    : owner_(owner), ask_(master), master_(master) {}

// Returns true when the request has to wait behind a running pass. Requests made during a pass
// fold into one following pass.
bool TInSeriesAsk::Request(bool save) {
    bool queued;
    {
        std::lock_guard guard(mutex_);
        if (running_) {
            queued_ = true;
            // One request with save among those folded together is enough to make the following
            // pass save.
            queuedSave_ = queuedSave_ || save;
            queued = true;
        } else {
            pending_ = true;
            pendingSave_ = save;
            queued_ = queuedSave_ = false;
            queued = false;
        }
    }
    owner_->Wake();
    return queued;
}

TInUnitV4* TInSeriesAsk::FirstUsable(TUnitV4* device) {
    inputCursor_ = -1;
    return device->FirstInUnit(inputCursor_, false, false);
}

TInUnitV4* TInSeriesAsk::NextUsable() {
    return device_->NextInUnit(inputCursor_, false, false);
}

// Polls at most one input per call and returns 1 while the pass has more to do. When the current
// device has no input left, it moves to the next device, ends the pass or starts a pending one.
// input_, device_ and the cursors carry the position from one call to the next.
int TInSeriesAsk::Step() {
    // These two describe this call only; Cycle has to read Finished before the next Step.
    started_ = finished_ = false;
    int result = 1;
    bool newDevice = false;
    if (input_ == nullptr) {
        std::unique_lock guard(mutex_);
        if (running_) {
            device_ = units_ ? units_->NextUnit(deviceCursor_, false) : nullptr;
            if (device_ == nullptr) {
                running_ = false;
                // The lock is released while the store is called, so Request is not held up.
                // running_ is already false, so a request arriving now becomes pending and is
                // started further down in this same call.
                guard.unlock();
                if (save_ && master_->Opened()) QueueAllForStorage();
                guard.lock();
                units_.reset();
                finished_ = true;
                result = 0;
            } else {
                newDevice = true;
            }
        }
        if (!running_ && pending_) {
            // The time is taken once, at the start, and PollInput stamps it on the registers it
            // reads, so the values of one pass share one time.
            seriesTime_ = NowDateTime();
            pending_ = false;
            save_ = pendingSave_;
            // Holding the shared pointer keeps this list alive until the pass ends, even if the
            // root switches to another one meanwhile.
            units_ = owner_->Root()->Units();
            deviceCursor_ = -1;
            device_ = units_->FirstUnit(deviceCursor_, false);
            if (device_ != nullptr) {
                running_ = true;
                started_ = true;
                newDevice = true;
                guard.unlock();
                if (owner_->Links().beginAlarmPass) owner_->Links().beginAlarmPass();
                guard.lock();
            } else {
                units_.reset();
            }
        }
        if (!running_) {
            // A request queued during the pass becomes the pending one, and the next Step starts
            // it.
            pending_ = queued_;
            pendingSave_ = queuedSave_;
            queued_ = queuedSave_ = false;
            return -1;
        }
    }
    if (newDevice) input_ = FirstUsable(device_);
    // A device without a usable input ends this call; the next one goes on with the device after
    // it.
    if (input_ == nullptr) return result;
    PollInput(input_);
    input_ = NextUsable();
    return 1;
}

void TInSeriesAsk::PollInput(TInUnitV4* input) {
    const auto address = static_cast<std::uint8_t>(input->Device()->MBaddr & 0xFF);
    int cursor = -1;
    for (TRegGroup* g = input->FirstRegGroup(cursor, CTX_LIVE); g;
         g = input->NextRegGroup(cursor, CTX_LIVE)) {
        ask_.ReadGroup(address, g);
        int rc = -1;
        for (TRegToAsk* r = g->FirstReg(rc); r; r = g->NextReg(rc)) r->time = seriesTime_;
    }
    // Conversion comes after the loop because a value may be spread over several register groups.
    input->ConvertValue(CTX_LIVE);
    if (owner_->Links().newValue) {
        owner_->Links().newValue(input);
        input->RaiseAlarms(owner_->Root());
    }
}

// Must run before units_ is released, because it walks the list of the pass that has just ended.
void TInSeriesAsk::QueueAllForStorage() {
    IMeasureStore* store = owner_->Store();
    if (store == nullptr || !units_) return;
    int uc = -1, cc = -1;
    for (TInUnitV4* in = units_->FirstInUnit(uc, cc, false, false); in;
         in = units_->NextInUnit(uc, cc, false, false))
        store->QueueMeasurement(in, CTX_LIVE);
}

// ---------------------------------------------------------------- detection

TDevDetect::TDevDetect(TMBOpThr* owner, TMBMasterRTU* master) : owner_(owner), master_(master) {}

// Returns -1 while an earlier detection is still running, otherwise 0. The answer comes later
// through result_ and value_, once done_ is set; until then result_ is 1.
int TDevDetect::Request(std::uint8_t address) {
    if (busy_) return -1;
    done_.Reset();
    result_ = 1;
    value_ = 0;
    busy_ = true;
    address_ = address;
    // Raised last: Step acts on this flag, so the address and the cleared results have to be in
    // place before it.
    pending_ = true;
    owner_->Wake();
    return 0;
}

int TDevDetect::Clear() {
    if (busy_) return -1;
    result_ = 0;
    return 0;
}

int TDevDetect::Step() {
    if (!pending_) return -1;
    std::uint16_t word = 0;
    const int status = master_->AskForWaitHoldRegisters(address_, DEV_REG_ID_CODE, 1, &word);
    value_ = word;
    result_ = status;
    pending_ = false;
    busy_ = false;
    // Set after the results are stored and busy_ is down, so a thread that wakes can read them and
    // make a new request at once.
    done_.Set();
    return 0;
}

// ---------------------------------------------------------------- re-addressing

TDevReAddress::TDevReAddress(TMBOpThr* owner, TMBMasterRTU* master)
    : owner_(owner), master_(master) {}

int TDevReAddress::Request(std::uint8_t oldAddress, std::uint8_t newAddress, bool forced) {
    if (busy_) return -1;
    done_.Reset();
    oldAddress_ = oldAddress;
    newAddress_ = newAddress;
    forced_ = forced;
    result_ = 1;
    busy_ = true;
    pending_ = true;
    owner_->Wake();
    return 0;
}

int TDevReAddress::Ask33(std::uint8_t address) {
    std::uint16_t word = 0;
    return master_->AskForWaitHoldRegisters(address, DEV_REG_ID_CODE, 1, &word);
}

void TDevReAddress::End() {
    pending_ = false;
    busy_ = false;
    done_.Set();
}

// Moves a device from one address to another and checks the outcome by asking at the new address.
// From 255 to 12, not forced: 255 answers, 12 times out, 12 is written to the device at 255, then
// 12 answers and result_ is 0. Results below zero mean that nothing was written.
int TDevReAddress::Step() {
    if (!pending_) return -1;
    owner_->Wake();
    std::int32_t result = 0;
    const std::uint8_t from = oldAddress_, to = newAddress_;
    if (!forced_) {
        // The device has to answer at its old address: -1 means silence there, -2 any other
        // failure.
        const int atOld = Ask33(from);
        if (atOld != mbASK_done) {
            result_ = atOld == mbASK_timeout ? -1 : -2;
            End();
            return -1;
        }
        // Only a timeout shows the new address to be free. Even a faulty answer means something is
        // there, and two devices on one address would disturb each other.
        if (Ask33(to) != mbASK_timeout) {
            result_ = -3;
            End();
            return 1;
        }
    }
    int ret;
    if (from != 0) {
        // The write's own status is not used; the question at the new address decides. Silence
        // there gives 2, any other failure 3.
        master_->WriteWaitSingleRegister(from, DEV_REG_NEW_ADDRESS, to);
        const int atNew = Ask33(to);
        result = atNew == mbASK_done ? 0 : atNew == mbASK_timeout ? 2 : 3;
        ret = 0;
    } else {
        // A broadcast is not answered: give the devices time to move.
        master_->WriteSingleRegister(0, DEV_REG_NEW_ADDRESS, to);
        broadcastPause_.WaitFor(std::chrono::milliseconds(500));
        result = 3;
        ret = -1;
    }
    result_ = result;
    End();
    return ret;
}

// ---------------------------------------------------------------- output copies

TOutSeriesWrite::TOutSeriesWrite(TMBOpThr* owner, TMBMasterRTU* master)
    : owner_(owner), master_(master) {}

bool TOutSeriesWrite::Request() {
    pending_ = true;
    owner_->Wake();
    return running_;
}

// Handles one device with outputs per call, then returns 1 so that the other jobs get their turn.
// Devices without outputs are passed over within the same call, and -1 means nothing is left to
// do.
int TOutSeriesWrite::Step() {
    for (;;) {
        TUnitV4* device = nullptr;
        if (running_) {
            device = units_->NextUnit(deviceCursor_, false);
            if (device == nullptr) {
                running_ = false;
                units_.reset();
            }
        }
        // Also reached right after a pass has ended, so a request made during that pass starts the
        // next one without leaving the loop.
        if (!running_ && pending_) {
            pending_ = false;
            seriesTime_ = NowDateTime();
            units_ = owner_->Root()->Units();
            deviceCursor_ = -1;
            device = units_->FirstUnit(deviceCursor_, false);
            if (device != nullptr)
                running_ = true;
            else
                units_.reset();
        }
        if (!running_) return -1;
        int cursor = -1;
        bool any = false;
        for (TOutUnitV4* out = device->FirstOutUnit(cursor, false); out;
             out = device->NextOutUnit(cursor, false)) {
            CopyOne(out);
            any = true;
        }
        if (any) return 1;
    }
}

// Finds the register whose value can be copied word by word. If there are several integer
// registers the last one wins; status and point registers are skipped, and any other type rules
// out the whole input.
TRegToAsk* TOutSeriesWrite::GetCopyRegisters(TInUnitV4* input) {
    TInUnitStateV4* state = input->FindState(CTX_LIVE);
    if (state == nullptr) return nullptr;
    TRegToAsk* value = nullptr;
    int gc = -1, rc = -1;
    for (TRegToAsk* r = state->regGroups.FirstRegAll(gc, rc); r;
         r = state->regGroups.NextRegAll(gc, rc)) {
        switch (r->typeCode) {
            case REG_SINT16:
            case REG_UINT16:
            case REG_SINT32:
            case REG_UINT32:
            case REG_SINT48:
            case REG_UINT48:
            case REG_SINT64:
            case REG_UINT64:
                value = r;
                break;
            case STATUS_REG_TAG:
            case POINT_REG_TAG:
                break;
            default:
                return nullptr;
        }
    }
    return value;
}

namespace {

// Error and warning flags of the point register from a channel error code.
std::uint16_t ErrorFlag(std::int32_t e, std::int32_t typeId) {
    // For the listed types any bit in the high byte gives 0x8000 and any in the low byte 0x4000;
    // for the others only bits 15 and 7, or 14 and 6, count. So 0x0100 gives 0x8000 for type 85
    // but 0 for a type not listed.
    if (e <= 0) return 0;
    static constexpr std::int32_t kByteCoded[] = {85, 86, 87,  88,  89,  90,  91,
                                                  92, 98, 100, 104, 107, 122, 156};
    if (std::find(std::begin(kByteCoded), std::end(kByteCoded), typeId) != std::end(kByteCoded)) {
        if (e & 0xFF00) return 0x8000;
        if (e & 0x00FF) return 0x4000;
        return 0;
    }
    if (e & 0x8080) return 0x8000;
    if (e & 0x4040) return 0x4000;
    return 0;
}

}  // namespace

void TOutSeriesWrite::CopyOne(TOutUnitV4* output) {
    TUnitListV4* units = units_.get();
    TInUnitV4* source = units ? units->FindInUnit(output->LinkedInput, false) : nullptr;
    if (source == nullptr) return;
    TRegToAsk* run = GetCopyRegisters(source);
    if (run == nullptr) return;
    const auto srcAddr = static_cast<std::uint8_t>(source->Device()->MBaddr & 0xFF);
    const auto outAddr = static_cast<std::uint8_t>(output->Device()->MBaddr & 0xFF);
    // words has room for four registers, so the count is held to 1..4 whatever the configuration
    // says.
    const int n = std::clamp(source->RegCount, 1, 4);
    std::uint16_t words[4] = {};
    const int status = master_->AskForWaitHoldRegisters(srcAddr, run->startRegister,
                                                        static_cast<std::uint16_t>(n), words);
    const int m = std::max(0, output->RegCount);
    if (status == mbASK_done || status == mbANS_exception) {
        for (int i = 0; i < m; ++i) {
            // Right-aligned: leading zero words, or the source's last words.
            const int src = n - m + i;
            // With two source words and four output registers, src runs -2, -1, 0, 1: two zeros,
            // then both words. With four words and two registers it runs 2, 3.
            const std::uint16_t w = src >= 0 ? words[src] : 0;
            master_->WriteWaitSingleRegister(outAddr,
                                             static_cast<std::uint16_t>(output->Register + i), w);
        }
        if (output->IfPoint) {
            const std::uint16_t flag =
                ErrorFlag(source->GetError(CTX_LIVE), source->Device()->TypeID);
            std::uint16_t point = 0;
            master_->AskForWaitHoldRegisters(outAddr, static_cast<std::uint16_t>(output->PointReg),
                                             1, &point);
            // Keeps the low-byte bits outside PointRegM; a negative PointRegM keeps none. With
            // 0x1234 read and a mask of 0x0F, 0x30 stays, and flag 0x8000 with 2 decimals makes
            // 0x8032.
            std::uint16_t kept = 0;
            if (output->PointRegM >= 0)
                kept = static_cast<std::uint16_t>(point & ~output->PointRegM & 0xFF);
            const int decimals =
                DivisorToDecimals(output->STDpoint ? source->PointValue : output->SemValue);
            master_->WriteWaitSingleRegister(outAddr, static_cast<std::uint16_t>(output->PointReg),
                                             static_cast<std::uint16_t>(kept | flag | decimals));
        }
    } else {
        if (output->IfPoint)
            master_->WriteWaitSingleRegister(outAddr, static_cast<std::uint16_t>(output->PointReg),
                                             0x2000);
        master_->WriteWaitSingleRegister(outAddr, output->Register, 0);
    }
}

// ---------------------------------------------------------------- thread

TMBOpThr::TMBOpThr(TMainDBParamsV4* root, TMBOpLinks links)
    : TThread("TMBOpThr"),
      root_(root),
      links_(std::move(links)),
      master_(std::make_unique<TMBMasterRTU>(nullptr, links_.libraryPath)),
      storageTime_(NowDateTime()),
      logger_(std::make_unique<TRejestrator>(this, root, master_.get())),
      series_(this, master_.get()),
      detect_(this, master_.get()),
      reAddress_(this, master_.get()),
      outputs_(this, master_.get()) {
    if (!links_.store) links_.store = MakeDBThrStore(root_);
}

TMBOpThr::~TMBOpThr() {
    // The body closes a port still open before it leaves.
    Stop();
    // The body may be calling the GUI thread on its way out.
    if (IsGuiThread())
        WaitServing(*this);
    else
        WaitFor();
}

void TMBOpThr::Execute() {
    for (;;) {
        Cycle();
        if (Terminated()) {
            // The loop is left only once the master reports its port closed. After ClosePortNow,
            // the next Cycle returns at once because portOpen_ is false.
            if (!master_->Opened()) break;
            // Still open: close now, the next pass ends the loop.
            ClosePortNow();
            continue;
        }
        // Stop sets the event; the bound only keeps each wait from being endless.
        while (!work_.WaitFor(kIdleWait) && !Terminated()) {
        }
    }
    // Comes after the last Cycle, when this thread has no more measurements to queue.
    if (links_.store) {
        links_.store->CloseDatabases();
        links_.store->Stop();
    }
}

int TMBOpThr::OpenPort(const QString& portName) {
    if (!master_->Open(portName)) return -1;
    const TParams params = root_ ? root_->ParamsCopy() : TParams();
    const TcmdParms* cmd = root_ ? root_->CmdParms() : nullptr;
    // These settings have to follow Open, because the master ignores them while its port is
    // closed. Without a root or command line, 1000 ms, 2 retries and 9600 baud apply.
    master_->SetMBTimeouts(params.Timeout > 0 ? params.Timeout : 1000);
    master_->SetMBnoRetry(cmd ? cmd->busRetries : 2);
    master_->SetCOMSpeed(cmd ? cmd->baudRate : 9600);
    // Makes Cycle enable database writing anew for each opened port, once the logger's state
    // allows it.
    dbStarted_ = false;
    if (!master_->Opened()) return -1;
    portOpen_ = true;
    portClosed_.Reset();
    // portOpen_ has to be true before this wake-up; otherwise Cycle would return at once and the
    // thread would go back to waiting.
    work_.Set();
    return 0;
}

void TMBOpThr::SetCOMSpeed(std::int32_t baud) {
    // The library ignores a rate it cannot run: the line would go on at
    // another speed without a word. Only an open port is set (and told):
    // the port retries every tick.
    if (!master_->Opened()) return;
    if (!ModbusLineSpeed(baud)) {
        AddAlarmLog(TrFormat("Baud rate %d is not supported; the port keeps its speed.", baud),
                    false);
        return;
    }
    master_->SetCOMSpeed(baud);
}
void TMBOpThr::SetMBnoRetry(std::int32_t count) {
    master_->SetMBnoRetry(count);
}

// Only asks for the close; the bus thread does it, and portClosed_ tells when it is done. Returns
// 0 if the port is already closed, 1 if the logger has a communication error, -1 if the close is
// under way and -2 without a master.
int TMBOpThr::CloseRequest() {
    if (!master_) return -2;
    if (!portOpen_) return 0;
    closing_ = true;
    work_.Set();
    // With closing_ set, the bus thread may replace logger_ at any moment, so it is read under the
    // lock.
    std::lock_guard guard(loggerMutex_);
    return logger_->Present() && logger_->CommError() ? 1 : -1;
}

void TMBOpThr::HandleClose() {
    if (logger_->NoLogger() || logger_->CloseRequest() == 0) ClosePortNow();
    // If the logger is not ready yet and the cycle ends idle, this lets Execute go straight into
    // another Cycle that tries again.
    work_.Set();
}

void TMBOpThr::ClosePortNow() {
    {
        std::lock_guard guard(loggerMutex_);
        // A new object drops the old logger state, so the next opened port starts from the
        // beginning. The lock is for threads that look at logger_ in CloseRequest and
        // RequestSeries.
        logger_ = std::make_unique<TRejestrator>(this, root_, master_.get());
    }
    master_->Close();
    closing_ = false;
    portOpen_ = false;
    // Set after the flags are down, so a thread waiting for the close finds the port free to open
    // again.
    portClosed_.Set();
    work_.Set();
}

void TMBOpThr::RequestSeries(bool save) {
    if (closing_) return;
    series_.Request(save);
    // Comes after the request itself: a pass already beyond the series step then runs once more
    // and finds it. If the cycle has just ended, work_ starts a new one.
    idle_ = false;
    if (save) {
        std::lock_guard guard(loggerMutex_);
        if (logger_->Present()) logger_->RequestSync();
    }
    work_.Set();
}

void TMBOpThr::RequestOutputSeries() {
    if (closing_) return;
    outputs_.Request();
    idle_ = false;
    work_.Set();
}

void TMBOpThr::RequestOutputEvaluation() {
    if (closing_) return;
    evaluateOutputs_ = true;
    idle_ = false;
    work_.Set();
}

void TMBOpThr::Stop() {
    Terminate();
    work_.Set();
}

void TMBOpThr::Notify() {
    if (links_.mainWindow) SendMessage(links_.mainWindow, UM_PAGE_NOTIFY, 3, 0);
}

void TMBOpThr::EvaluateOutputs() {
    if (links_.mainWindow) SendMessage(links_.mainWindow, UM_ALARMS_CHANGED, 0, 0);
    std::shared_ptr<TUnitListV4> units = root_->Units();
    const bool log = root_->CmdParms() && root_->CmdParms()->additionalMessages;
    int uc = -1, ac = -1;
    for (TAlarmUnitV4* a = units->FirstAlarmUnit(uc, ac); a; a = units->NextAlarmUnit(uc, ac)) {
        const std::int32_t value = a->ComputeOutput(root_->AlarmStates());
        const auto address = static_cast<std::uint8_t>(a->Device()->MBaddr & 0xFF);
        int status = 0;
        // Up to three tries for each alarm output; one that still fails is left, and its last
        // status goes into the log text.
        for (int attempt = 0; attempt < 3; ++attempt) {
            status = master_->WriteWaitSingleRegister(address, a->OutputRegister,
                                                      static_cast<std::uint16_t>(value));
            if (status == mbASK_done || status == mbANS_ok) break;
        }
        if (!log) continue;
        if (value != 0) {
            // Stays "-" when no entry of ValueList matches the value.
            QString text = QStringLiteral("-");
            for (const valDesc& d : a->ValueList)
                if (d.value == value) {
                    text = d.text;
                    break;
                }
            AddAlarmLog(TrFormat("Sent request to TURN ON (%s) a %s [%s]", text, a->Name,
                                 AskStatusName(status)),
                        true);
        } else {
            AddAlarmLog(
                TrFormat("Sent request to TURN OFF a %s [%s]", a->Name, AskStatusName(status)),
                true);
        }
    }
    // Output copies follow the alarm outputs. The request also clears idle_, so unless the port is
    // closing, Cycle makes another pass, which also picks up a series queued meanwhile.
    RequestOutputSeries();
}

void TMBOpThr::Cycle() {
    if (!portOpen_) return;
    if (links_.store && root_) links_.store->SetPeriod(root_->ParamsCopy().MeasTime);
    idle_ = false;
    QElapsedTimer clock;
    clock.start();
    qint64 nextNotice = 0;
    // A busy logger keeps every pass busy: the stop request must end the
    // cycle, or the program's exit waits for a device that may never answer.
    while (!idle_ && !Terminated()) {
        // Idle is assumed until a step reports more work or another thread clears the flag with a
        // new request.
        idle_ = true;
        if (logger_->Step()) idle_ = false;
        const int ls = logger_->State();
        // In these two logger states the other jobs are left out; their requests stay pending for
        // a later pass.
        if (ls != 2 && ls != 10) {
            if (series_.Step() == 1) idle_ = false;
            if (series_.Finished()) {
                evaluateOutputs_ = true;
                if (links_.endAlarmPass) links_.endAlarmPass();
            }
            // exchange takes the request before the work starts, so one that arrives during the
            // evaluation is kept for the next pass.
            if (evaluateOutputs_.exchange(false)) EvaluateOutputs();
            series_.ClearStarted();
            detect_.Step();
            if (reAddress_.Step() == 1) idle_ = false;
            if (outputs_.Step() == 1) idle_ = false;
            if (!dbStarted_ && ((logger_->Present() && (logger_->State() == 16 ||
                                                        logger_->State() == LOGGER_STATE_KEPT)) ||
                                logger_->NoLogger())) {
                if (links_.store) links_.store->EnableWriting();
                dbStarted_ = true;
            }
        }
        if (closing_) HandleClose();
        // HandleClose may have closed the port, and the steps must not run again on it.
        if (!portOpen_) break;
        // At most one notice per 500 ms: after one at 120 ms the next is due from 620 ms. The
        // first pass notifies at once.
        if (clock.elapsed() >= nextNotice) {
            nextNotice = clock.elapsed() + 500;
            Notify();
        }
    }
    // Sent whatever the interval, so the window also learns the state in which the cycle ended.
    Notify();
}

}  // namespace tervane

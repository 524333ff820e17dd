/*
 * Keeps the logger's list of recorded registers and output mappings in line with the device model.
 * Each item holds what the logger was last sent and what it should have now; Refresh compares the
 * two and sets remove and add marks, and SendChanges turns the marks into commands. A mark is
 * cleared only after its command succeeds, so failed transfers are repeated at the next Apply.
 * Apply refreshes or creates an entry for each unit first and sends afterwards, with removals
 * ahead of additions within an item.
 */
#include "acquisition/rejestraConfig.h"

#include "acquisition/rejestra.h"
#include "core/common/dispFormat.h"
#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"

namespace tervane {
namespace {

// Keeps the low 16 bits, as one Modbus register holds no more.
std::uint16_t U16(std::int32_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFF);
}

}  // namespace

// ---------------------------------------------------------------- inputs

TRegInUnit::TRegInUnit(TRejestrator* logger, TInUnitV4* input) : logger_(logger), input_(input) {
    // The registers come from the live context and are collected once; an input without live state
    // gets an empty list and sends nothing.
    if (TInUnitStateV4* st = input->FindState(CTX_LIVE)) {
        int gc = -1, rc = -1;
        for (TRegToAsk* r = st->regGroups.FirstRegAll(gc, rc); r;
             r = st->regGroups.NextRegAll(gc, rc)) {
            // Runs that are not of a 16-bit integer type are left out of the recording.
            if (r->typeCode != REG_SINT16 && r->typeCode != REG_UINT16) continue;
            // One run longer than a single register rules out the whole input: Refresh and
            // SendChanges then return at once.
            if (r->count != 1) unsupported_ = true;
            regs_.emplace_back();
            runRegisters_.push_back(r->startRegister);
            runCounts_.push_back(r->count);
        }
    }
    Refresh();
}

void TRegInUnit::Refresh() {
    if (unsupported_) return;
    // The address is read anew each time, so a readdressed device is noticed, while registers and
    // counts stay as collected by the constructor.
    const std::int32_t address = static_cast<std::int32_t>(input_->Device()->MBaddr & 0xFF);
    for (size_t i = 0; i < regs_.size(); ++i) {
        TRegInRegs& r = regs_[i];
        r.newAddress = address;
        r.newRegister = runRegisters_[i];
        r.newCount = runCounts_[i];
        r.removeMark = false;
        if (r.newAddress != r.sentAddress || r.newRegister != r.sentRegister ||
            r.newCount != r.sentCount) {
            r.addMark = true;
            // A sent address of -1 means the logger holds no entry for this register, so there is
            // nothing to remove first.
            if (r.sentAddress != -1) r.removeMark = true;
        }
    }
}

int TRegInUnit::LoggerAddRegister(std::int32_t address, std::int32_t reg) {
    // The command is issued only if the logger answers a status read; otherwise the caller keeps
    // its mark.
    if (logger_->ReadStatus() != 0) return -1;
    return logger_->Command(LOGGER_CMD_ADD_REGISTER, {U16(address), U16(reg)}) == 0 ? 0 : -1;
}

int TRegInUnit::LoggerRemoveRegister(std::int32_t address, std::int32_t reg) {
    if (logger_->ReadStatus() != 0) return -1;
    return logger_->Command(LOGGER_CMD_REMOVE_REGISTER, {U16(address), U16(reg)}) == 0 ? 0 : -1;
}

void TRegInUnit::SendChanges() {
    if (unsupported_) return;
    for (TRegInRegs& r : regs_) {
        // Removal uses the old values. When a device moves from address 5 to 7, the entry for 5 is
        // removed, the sent values become -1, and the entry for 7 is added. If that add fails, the
        // next round has only the add left.
        if (r.removeMark && LoggerRemoveRegister(r.sentAddress, r.sentRegister) == 0) {
            r.removeMark = false;
            r.sentAddress = r.sentRegister = r.sentCount = -1;
        }
        // A register still to be removed keeps the logger's old entry; adding
        // waits until it is gone.
        if (r.addMark && !r.removeMark && r.newCount == 1 &&
            LoggerAddRegister(r.newAddress, r.newRegister) == 0) {
            r.sentAddress = r.newAddress;
            r.sentRegister = r.newRegister;
            r.sentCount = r.newCount;
            r.newAddress = r.newRegister = r.newCount = -1;
            r.addMark = false;
        }
    }
}

// ---------------------------------------------------------------- outputs

TRegOutUnit::TRegOutUnit(TRejestrator* logger, TUnitListV4* units, TOutUnitV4* output)
    : logger_(logger), units_(units), output_(output) {
    Refresh();
}

void TRegOutUnit::Refresh() {
    // Eight values in four pairs: source address and register, output address and register, source
    // decimal point, output decimal point. -1 marks a value that is not available.
    std::int32_t* n = map_.next;
    TInUnitV4* source = units_->FindInUnit(output_->LinkedInput, false);
    const std::int32_t outAddress = static_cast<std::int32_t>(output_->Device()->MBaddr & 0xFF);
    if (source != nullptr) {
        const std::int32_t srcAddress = static_cast<std::int32_t>(source->Device()->MBaddr & 0xFF);
        n[0] = srcAddress;
        // Names the last register of the value: register 40 with a count of 2 gives 41.
        n[1] = source->Register + source->RegCount - 1;
        if (source->IsProgPoint) {
            // With a programmed point there is no register to read, so address 0 goes with the
            // number of decimals itself.
            n[4] = 0;
            n[5] = DivisorToDecimals(source->PointValue);
        } else {
            n[4] = srcAddress;
            n[5] = source->PointReg;
        }
    } else {
        n[0] = n[1] = n[4] = n[5] = -1;
    }
    n[2] = outAddress;
    n[3] = output_->Register + output_->RegCount - 1;
    n[6] = outAddress;
    n[7] = output_->PointReg;
    map_.removeMark = false;
    bool changed = false, anyUnset = false;
    for (int i = 0; i < 8; ++i) {
        if (n[i] != map_.sent[i]) {
            changed = true;
            // Any difference from a value already sent means the old mapping must go, even when no
            // new one can be added.
            if (map_.sent[i] != -1) map_.removeMark = true;
        }
        if (n[i] == -1) anyUnset = true;
    }
    // An incomplete mapping is never added. If the linked input disappears, the source values turn
    // -1, so the old mapping is removed and nothing replaces it.
    map_.addMark = changed && !anyUnset;
}

void TRegOutUnit::SendChanges() {
    // A mapping whose commands failed keeps its mark and goes again at the
    // next application, as a recorded register does.
    auto send = [this](std::uint16_t first, std::uint16_t second, const std::int32_t* v) {
        // A mapping takes two commands, the value pair and then the point pair, and the second
        // goes out only if the first succeeded. Output address 3 and source address 12 share one
        // word as 0x030C.
        return logger_->ReadStatus() == 0 &&
               logger_->Command(first, {U16(v[2] << 8 | (v[0] & 0xFF)), U16(v[1]), U16(v[3])}) ==
                   0 &&
               logger_->Command(second, {U16(v[6] << 8 | (v[4] & 0xFF)), U16(v[5]), U16(v[7])}) ==
                   0;
    };
    if (map_.removeMark) {
        // Returning here also holds back the add, so a new mapping is not sent while the old one
        // may remain.
        if (!send(LOGGER_CMD_REMOVE_MAPPING_1, LOGGER_CMD_REMOVE_MAPPING_2, map_.sent)) return;
        // Cleared before the add, so a failed add leaves no removal to repeat.
        for (std::int32_t& v : map_.sent) v = -1;
        map_.removeMark = false;
    }
    if (map_.addMark) {
        if (!send(LOGGER_CMD_ADD_MAPPING_1, LOGGER_CMD_ADD_MAPPING_2, map_.next)) return;
        for (int i = 0; i < 8; ++i) {
            map_.sent[i] = map_.next[i];
            map_.next[i] = -1;
        }
        map_.addMark = false;
    }
}

// ---------------------------------------------------------------- devices

TRegUnit::TRegUnit(TRejestrator* logger, TUnitListV4* units, TUnitV4* device) : device_(device) {
    // Inputs and outputs are listed once, at construction; Refresh updates these items but does
    // not search the device for new ones.
    int c = -1;
    for (TInUnitV4* in = device->FirstInUnit(c, false, true); in;
         in = device->NextInUnit(c, false, true))
        inputs_.push_back(std::make_unique<TRegInUnit>(logger, in));
    c = -1;
    for (TOutUnitV4* out = device->FirstOutUnit(c, false); out; out = device->NextOutUnit(c, false))
        outputs_.push_back(std::make_unique<TRegOutUnit>(logger, units, out));
}

void TRegUnit::Refresh() {
    for (auto& in : inputs_) in->Refresh();
    for (auto& out : outputs_) out->Refresh();
}

void TRegUnit::SendChanges() {
    for (auto& in : inputs_) in->SendChanges();
    for (auto& out : outputs_) out->SendChanges();
}

// Holding the shared pointer keeps the unit list alive for the output items, which store only a
// plain pointer to it.
TRegConfigurationList::TRegConfigurationList(TRejestrator* logger,
                                             std::shared_ptr<TUnitListV4> units)
    : logger_(logger), units_(std::move(units)) {}

TRegConfigurationList::~TRegConfigurationList() = default;

int TRegConfigurationList::SyncUnit(TUnitV4* device) {
    // The search resumes at the last match, which keeps a walk in list order short; Apply rewinds
    // it to 0 at the start.
    for (size_t i = cursor_; i < entries_.size(); ++i) {
        if (entries_[i]->Device() == device) {
            cursor_ = i;
            entries_[i]->Refresh();
            return 0;
        }
    }
    AddUnit(device);
    return 1;
}

void TRegConfigurationList::AddUnit(TUnitV4* device) {
    // A new entry refreshes itself as it is built.
    entries_.push_back(std::make_unique<TRegUnit>(logger_, units_.get(), device));
}

void TRegConfigurationList::Apply() {
    cursor_ = 0;
    int c = -1;
    for (TUnitV4* d = units_->FirstUnit(c, false); d; d = units_->NextUnit(c, false)) SyncUnit(d);
    for (auto& e : entries_) e->SendChanges();
    // Updates the used size and status after the changes; the result is ignored because the marks
    // already record what failed.
    logger_->ReadStatus();
}

// Each input counts once, whatever its number of registers; TRejestrator::RemainingTime uses the
// sum to estimate the record size.
std::int32_t TRegConfigurationList::RecordedCount() const {
    std::int32_t n = 0;
    for (const auto& e : entries_) n += static_cast<std::int32_t>(e->Inputs().size());
    return n;
}

}  // namespace tervane

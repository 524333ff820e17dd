/*
 * Drives a data logger over Modbus as a state machine: it detects the device, downloads its memory
 * into image_, decodes the header and records, stores them as measurements, clears the memory and
 * configures the logger for further recording. Step runs one state per call and counts consecutive
 * failures, falling back to plain status polling when there are too many. Each stage leaves its
 * result in members that the next one reads, so the states depend on their order, and ResetReadout
 * has to come before a new download. Requests arrive as atomic flags that Step and StateStep
 * consume later.
 */
#include "acquisition/rejestra.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <chrono>

#include "acquisition/MBMaster.h"
#include "acquisition/MBOpThr.h"
#include "acquisition/MeasureStore.h"
#include "acquisition/rejestraConfig.h"
#include "core/common/WindowMessages.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"
#include "platform/GuiDispatcher.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

// Bytes of logger memory for each unit in the low four bits of the version word; a value of 2
// gives 262144 bytes.
constexpr std::int32_t kMemoryUnit = 131072;
// Step tolerates this many failed steps in a row; the eleventh switches to communication-error
// mode.
constexpr int kMaxFailures = 10;

}  // namespace

TRejestrator::TRejestrator(TMBOpThr* owner, TMainDBParamsV4* root, TMBMasterRTU* master)
    : owner_(owner), root_(root), master_(master), statusItem_(NewStatusItem()) {}

TRejestrator::~TRejestrator() {
    // Takes the logger-context states off the inputs in touched_, so those inputs must still exist
    // when this object is destroyed.
    FreeAnalysis();
    FreeStatusItem(statusItem_);
}

// Failure is the positive value 1 because Step counts results above zero as failures; a step
// returning -1 is not counted.
int TRejestrator::ReadRegs(std::uint16_t first, std::uint16_t count, std::uint16_t* words) {
    return master_->AskForWaitHoldRegisters(LOGGER_MODBUS_ADDRESS, first, count, words) ==
                   mbASK_done
               ? 0
               : 1;
}

int TRejestrator::WriteReg(std::uint16_t reg, std::uint16_t value) {
    return master_->WriteWaitSingleRegister(LOGGER_MODBUS_ADDRESS, reg, value) == mbASK_done ? 0
                                                                                             : 1;
}

int TRejestrator::Command(std::uint16_t command, std::initializer_list<std::uint16_t> params) {
    // Parameters fill consecutive registers from LOGGER_REG_PARAM1 upward. The first failed write
    // ends the call before the command word goes out, so no command is issued on a partly written
    // set.
    std::uint16_t reg = LOGGER_REG_PARAM1;
    for (std::uint16_t p : params)
        if (WriteReg(reg++, p) != 0) return 1;
    return WriteReg(LOGGER_REG_COMMAND, command);
}

// Four consecutive years cover all four values of the two bits, so the match is unique. With a
// current year of 2025, bits 3 give 2023. A year older than that range would be mapped to a later
// one.
int TRejestrator::YearFromBits(int bits, int currentYear) {
    for (int y = currentYear - 3; y <= currentYear; ++y)
        if ((y & 3) == (bits & 3)) return y;
    return currentYear;
}

// ---------------------------------------------------------------- operations

int TRejestrator::ReadStatus() {
    std::uint16_t w[2] = {};
    if (ReadRegs(LOGGER_REG_STATUS, 2, w) != 0) {
        // Old values must not outlive a failed read; RemainingTime, for one, treats a negative
        // usedBytes_ as unknown and returns 0.
        statusByte_ = -1;
        usedBytes_ = -1;
        return 1;
    }
    statusByte_ = w[0] >> 8;
    // The used size is 24 bits wide: the low byte of the first word is its top byte. Words 0x2101
    // and 0x0200 give status 0x21 and 0x010200 = 66048 used bytes.
    usedBytes_ = (std::int32_t(w[0] & 0xFF) << 16) | w[1];
    return 0;
}

int TRejestrator::ReadClock(TDateTime* clock) {
    std::uint16_t date = 0, hm = 0, sec = 0;
    if (ReadRegs(LOGGER_REG_DATE, 1, &date) != 0) return -1;
    // The date word holds the year modulo 4 in bits 12 and 13, the month in bits 8 to 11 and the
    // day in the low five bits, so the full year has to be rebuilt from the PC's calendar.
    const int year = YearFromBits((date >> 12) & 3, QDate::currentDate().year());
    const QDate d(year, (date >> 8) & 0xF, date & 0x1F);
    // -2 means the registers were read but form no real date or time, which Detect takes as a
    // reason to reject the device.
    if (!d.isValid()) return -2;
    if (ReadRegs(LOGGER_REG_HOUR_MINUTE, 1, &hm) != 0) return -1;
    if (ReadRegs(LOGGER_REG_SECOND, 1, &sec) != 0) return -1;
    const QTime t(hm >> 8, hm & 0xFF, sec >> 8);
    if (!t.isValid()) return -2;
    if (clock) *clock = ToDateTime(QDateTime(d, t));
    return -1;
}

int TRejestrator::Detect() {
    lastStorageTick_ = owner_->StorageTime();
    std::uint16_t version = 0xFFFF;
    const bool read = ReadRegs(LOGGER_REG_VERSION, 1, &version) == 0;
    major_ = (version >> 8) + 1;
    // A device passes only if the version word's high byte is 0, which makes major_ 1, and if its
    // clock does not hold an impossible value.
    if (read && (version >> 8) == 0 && ReadClock() != -2) {
        // The low nibble is the memory size and the next nibble the minor version: 0x0012 means
        // version 1.1 with 262144 bytes, logged as 256kB.
        memorySize_ = (version & 0xF) * kMemoryUnit;
        minor_ = (version >> 4) & 0xF;
        if (ReadStatus() == 0) {
            present_ = true;
            ResetReadout();
            noLogger_ = false;
            return 0;
        }
    }
    present_ = false;
    memorySize_ = major_ = minor_ = -1;
    noLogger_ = true;
    return 1;
}

int TRejestrator::SetClock(TDateTime time) {
    const QDateTime dt = FromDateTime(time);
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Inverse of the unpacking in ReadClock: 17 May 2025 becomes 1 << 12 | 5 << 8 | 17 = 0x1511.
    const auto date = static_cast<std::uint16_t>(((d.year() & 3) << 12) | ((d.month() & 15) << 8) |
                                                 (d.day() & 31));
    if (WriteReg(LOGGER_REG_DATE, date) != 0) return 1;
    if (WriteReg(LOGGER_REG_HOUR_MINUTE, static_cast<std::uint16_t>(t.hour() << 8 | t.minute())))
        return 1;
    if (WriteReg(LOGGER_REG_SECOND, static_cast<std::uint16_t>(t.second() << 8))) return 1;
    return 0;
}

int TRejestrator::SetPeriod(std::int32_t seconds) {
    if (seconds == cachedPeriod_) return 0;
    // The logger takes hours in the high byte and minutes in the low byte, so seconds are cut off:
    // 5400 s becomes 1 h 30 min, sent as 0x011E.
    int minutes = (seconds / 60) % 60;
    const int hours = (seconds / 60) / 60;
    // A period under one minute would be sent as zero; one minute is the shortest sent.
    if (minutes == 0 && hours == 0) minutes = 1;
    if (Command(LOGGER_CMD_PERIOD, {static_cast<std::uint16_t>((hours & 0xFF) << 8 | minutes)})) {
        // After a failed command the logger's period is unknown, so the cache is voided and the
        // next call sends even an unchanged value.
        cachedPeriod_ = -1;
        return -1;
    }
    cachedPeriod_ = seconds;
    return 0;
}

int TRejestrator::SetAuxParam(std::int32_t value) {
    if (value == cachedAux_) return 0;
    if (Command(LOGGER_CMD_AUX_PARAM, {static_cast<std::uint16_t>(value)})) return -1;
    // Cached only after success, so a failed value is sent again at the next call.
    cachedAux_ = value;
    return 0;
}

int TRejestrator::SetEndTime(TDateTime time) {
    // Only the time of day is sent; the date part is dropped.
    const QTime t = FromDateTime(time).time();
    return Command(LOGGER_CMD_END_TIME, {static_cast<std::uint16_t>(t.hour() << 8 | t.minute())});
}

int TRejestrator::SendSync() {
    return Command(LOGGER_CMD_SYNC);
}
int TRejestrator::ClearMemory() {
    return Command(LOGGER_CMD_CLEAR);
}

int TRejestrator::PrepareReadout() {
    if (Command(LOGGER_CMD_PREPARE_READ) != 0 || ReadStatus() != 0) return -1;
    // Refuses the read-out while bit 0 of the status is set, and also for the exact value 0x20.
    // PrepareStep turns this into a counted failure, and state 2 tries again.
    if (statusByte_ == 0x20 || statusByte_ == 0x21 || (statusByte_ & 1)) return -1;
    return 0;
}

int TRejestrator::WaitNotBusy() {
    if (ReadStatus() != 0) return -1;
    // Called after the memory was cleared: forgetting both cached values makes the following
    // Configure send the period and the auxiliary parameter again.
    cachedPeriod_ = -1;
    cachedAux_ = -1;
    return (statusByte_ & 1) ? -1 : 0;
}

int TRejestrator::Configure() {
    const std::int32_t period = root_ ? root_->ParamsCopy().MeasTime : 0;
    // A failure in any part makes the state repeat from the clock. The repeat costs little,
    // because SetPeriod and SetAuxParam skip values the logger has already accepted.
    if (SetClock(NowDateTime()) != 0) return 1;
    if (SetPeriod(period) != 0) return 1;
    if (SetAuxParam(20) != 0) return 1;
    if (ReadStatus() != 0) return 1;
    return 0;
}

// ---------------------------------------------------------------- requests

void TRejestrator::RequestSync() {
    syncRq_ = true;
    // State 17 later sends this moment's time of day to the logger as the end time.
    lastStorageTick_ = NowDateTime();
    owner_->Wake();
}

void TRejestrator::RequestReconfigure() {
    reconfigureRq_ = true;
    owner_->Wake();
}

void TRejestrator::MarkAbsent() {
    absentRq_ = true;
    owner_->Wake();
}

int TRejestrator::CloseRequest() {
    // One snapshot of the atomic, so that all three comparisons see the same state even if the bus
    // thread moves on.
    const int s = state_;
    if (s == 0 || s == 18 || s == 19) return 0;
    if (commError_) return 1;
    // Stays pending until the machine reaches state 16 or LOGGER_STATE_KEPT; the caller has to ask
    // again to learn that closing is possible.
    closeRq_ = true;
    owner_->Wake();
    return -1;
}

TDateTime TRejestrator::RemainingTime() const {
    const std::int32_t n = config_ ? config_->RecordedCount() : 0;
    const std::int32_t used = usedBytes_;
    if (n <= 0 || cachedPeriod_ <= 0 || used < 0) return 0;
    // Free bytes divided by the bytes per record, times the period. With 131072 free bytes, 3
    // inputs and 60 s, a record takes 6 + 0 + 5 = 11 bytes, giving 714938 s or about 8.27 days.
    // The 64-bit product avoids overflow.
    const long long seconds =
        static_cast<long long>(memorySize_ - used) * cachedPeriod_ / (2 * n + n / 8 + 5);
    if (seconds <= 0) return 0;
    const long long days = std::min<long long>(seconds / 86400, 0xFFFF);
    return static_cast<double>(days) + static_cast<double>(seconds % 86400) / 86400.0;
}

// ---------------------------------------------------------------- read-out

int TRejestrator::PrepareStep() {
    if (ReadStatus() != 0 || PrepareReadout() != 0) return 1;
    if (memorySize_ <= 0) {
        image_.clear();
        return 0;
    }
    // Allocated at full memory size and zero-filled, so DownloadStep can store by index.
    // downloaded_ is not touched here; it must already be 0 through ResetReadout.
    image_ = QByteArray(memorySize_, '\0');
    return 0;
}

int TRejestrator::DownloadStep() {
    if (downloadDone_) return 0;
    const std::int32_t used = std::min<std::int32_t>(usedBytes_, memorySize_);
    // Data starts at offset 4, so fewer than 5 bytes hold nothing to decode. This also covers an
    // unknown size of -1 and an empty image.
    if (used < 5) {
        downloadDone_ = true;
        return 0;
    }
    // The logger exposes its memory through a 256-byte window, so the page is selected before each
    // block and the block is then read at an offset within it.
    if (WriteReg(LOGGER_REG_PAGE, static_cast<std::uint16_t>(downloaded_ / 256)) != 0) return 1;
    const int o = downloaded_ % 256;
    int block = 32;
    if (255 - o < 32) block = (255 - o) / 2;
    // Each register carries two bytes. With 101 used bytes the blocks are 32, 18 and 1 words: the
    // last would round down to 0, so the minimum of one word fetches the odd byte and downloaded_
    // ends at 102.
    block = std::min(block, (used - downloaded_) / 2);
    block = std::max(block, 1);
    // Never past the image.
    block = std::min(block, (memorySize_ - downloaded_) / 2);
    if (block <= 0) {
        downloadDone_ = true;
        return 0;
    }
    std::uint16_t words[32] = {};
    if (ReadRegs(static_cast<std::uint16_t>(LOGGER_PAGE_WINDOW + o / 2),
                 static_cast<std::uint16_t>(block), words) != 0)
        return 1;
    for (int i = 0; i < block; ++i) {
        image_[downloaded_ + 2 * i] = static_cast<char>(words[i] >> 8);
        image_[downloaded_ + 2 * i + 1] = static_cast<char>(words[i] & 0xFF);
    }
    downloaded_ += 2 * block;
    progress_ = static_cast<int>(static_cast<long long>(downloaded_) * 100 / used);
    if (downloaded_ >= used) {
        downloadDone_ = true;
        return 0;
    }
    return -1;
}

void TRejestrator::WriteDump() {
    const QString folder = dumpFolder_.isEmpty() ? QDir::currentPath() : dumpFolder_;
    // QSaveFile replaces an existing dump only at commit, so a failed write leaves the earlier one
    // intact.
    QSaveFile file(QDir(folder).filePath(QStringLiteral("buffor.bin")));
    if (!file.open(QIODevice::WriteOnly)) return;  // a failed dump is not an error
    file.write(image_.constData(), std::min<qsizetype>(downloaded_, image_.size()));
    file.commit();
}

int TRejestrator::HeaderStep() {
    const auto* b = reinterpret_cast<const std::uint8_t*>(image_.constData());
    // 0xFF ends the header, and only now is the record layout known. Each record has 4 leading
    // bytes, one validity bit per entry rounded up to bytes, and 2 bytes per entry: 9 entries give
    // 4 + 2 + 18 = 24.
    if (b[position_] == 0xFF) {
        headerDone_ = true;
        ++position_;
        entryCount_ = static_cast<std::int32_t>(entries_.size());
        valueBlock_ = 2 * entryCount_;
        bitmapLen_ = entryCount_ == 0 ? 1 : (entryCount_ - 1) / 8 + 1;
        recordSize_ = 4 + bitmapLen_ + valueBlock_;
        return 0;
    }
    if (downloaded_ - position_ < 4) {
        if (downloaded_ < std::min<std::int32_t>(usedBytes_, memorySize_)) return -1;
        headerDone_ = true;
        analysisDone_ = true;  // a header cut short leaves no records
        return 0;
    }
    const std::uint8_t tag = b[position_];
    if (tag == 0x11) {
        TRegistationReg e;
        // An entry is four bytes: tag, device address, register high byte, register low byte.
        e.address = b[position_ + 1];
        e.reg = static_cast<std::uint16_t>(b[position_ + 2] << 8 | b[position_ + 3]);
        e.bitIndex = static_cast<std::int32_t>(entries_.size());
        e.valueOffset = 2 * e.bitIndex;
        std::shared_ptr<TUnitListV4> units = root_->Units();
        if (TUnitV4* d = units->FindByAddress(e.address, false)) {
            if (TInUnitV4* in = d->FindInUnitByRegister(e.reg)) {
                TInUnitStateV4* st = in->FindState(CTX_LOGGER);
                if (st == nullptr) st = in->AddState(CTX_LOGGER);
                e.input = in;
                // Points into the input's logger-context state, so it is usable only until
                // FreeAnalysis removes that state.
                e.run = st ? st->regGroups.FindReg(e.reg) : nullptr;
                // Several entries may belong to one input; listing it once means it is converted
                // and queued once per record.
                if (std::find(touched_.begin(), touched_.end(), in) == touched_.end())
                    touched_.push_back(in);
            }
        }
        // Entries without a matching device are kept too, since their bit and value positions
        // count for the ones after them.
        entries_.push_back(e);
    }
    // Entries with another tag are stepped over and take no place in the record layout.
    position_ += 4;
    return 0;
}

int TRejestrator::RecordStep() {
    const auto* b = reinterpret_cast<const std::uint8_t*>(image_.constData());
    // A record cut off at the end of the data is dropped, and the analysis ends there.
    if (recordSize_ <= 0 || downloaded_ - position_ < recordSize_) {
        analysisDone_ = true;
        return 0;
    }
    // A slot that does not start with '?' is skipped at full record length, which keeps the
    // position aligned to the record grid.
    if (b[position_] != '?') {
        position_ += recordSize_;
        return 0;
    }
    const int currentYear = QDate::currentDate().year();
    while (downloaded_ - position_ >= recordSize_ && b[position_] == '?') {
        const std::uint8_t b1 = b[position_ + 1], b2 = b[position_ + 2], b3 = b[position_ + 3];
        // The date and time are packed into three bytes, with the hour split across two. Bytes
        // 0x15, 0x8B, 0x5E give year bits 1, month 5, day 17, hour 3 << 2 | 1 = 13 and minute 30.
        const QDate d(YearFromBits((b1 >> 4) & 3, currentYear), b1 & 0xF, b2 >> 3);
        const QTime t(((b2 & 7) << 2) | (b3 >> 6), b3 & 0x3F, 0);
        TMesSerie r;
        r.validTime = d.isValid() && t.isValid();
        if (r.validTime) r.time = ToDateTime(QDateTime(d, t));
        // Only positions are stored, so image_ must stay unchanged until SaveRecordStep has
        // finished with the records.
        r.bitmapPos = position_ + 4;
        r.valuesPos = position_ + 4 + bitmapLen_;
        records_.push_back(r);
        position_ += recordSize_;
    }
    return 0;
}

int TRejestrator::Analyse() {
    const std::int32_t used = std::min<std::int32_t>(usedBytes_, memorySize_);
    if (used < 5) analysisDone_ = true;
    for (;;) {
        if (analysisDone_) return 0;
        if (position_ >= used) {
            analysisDone_ = true;
            return 0;
        }
        // Bytes from downloaded_ onward are still the zero fill and must not be decoded.
        if (position_ >= downloaded_) return 2;
        const int r = headerDone_ ? RecordStep() : HeaderStep();
        if (r != 0) return r;
    }
}

void TRejestrator::ResetReadout() {
    downloaded_ = 0;
    downloadDone_ = false;
    position_ = 4;
    headerDone_ = analysisDone_ = false;
}

void TRejestrator::BeginSave() {
    saveRecord_ = 0;
    progress_ = 0;
    if (IMeasureStore* store = owner_->Store()) store->BeginLoggerRows();
}

int TRejestrator::ClearWhenStored() {
    if (IMeasureStore* store = owner_->Store()) {
        // Bounded, so the bus thread keeps serving its other work meanwhile.
        const TLoggerRowsState rows = store->LoggerRows(std::chrono::milliseconds(50));
        // The state stays 9, so the next step asks again.
        if (rows == TLoggerRowsState::Pending) return 0;
        if (rows == TLoggerRowsState::Failed) {
            AddAlarmLog(Tr("Data logger records could not be stored; the logger keeps them and "
                           "they are read again."),
                        false);
            // The analysis is dropped and the counters reset so that the next read-out, started
            // from state 2, begins at the first byte.
            FreeAnalysis();
            ResetReadout();
            state_ = LOGGER_STATE_KEPT;
            return 0;
        }
    }
    const int r = ClearMemory();
    // If the clear command fails, the state and the analysis stay as they are and the step is
    // repeated.
    if (r == 0) {
        FreeAnalysis();
        state_ = 10;
    }
    return r;
}

int TRejestrator::SaveRecordStep() {
    if (!records_.empty()) progress_ = static_cast<int>(saveRecord_ * 100 / records_.size());
    if (saveRecord_ >= records_.size()) return 0;
    IMeasureStore* store = owner_->Store();
    // Checked before the record is consumed: with no room, saveRecord_ stays put and the same
    // record is tried at the next step.
    if (store && !store->HasRoom(static_cast<std::int32_t>(touched_.size()))) return -1;
    const TMesSerie& rec = records_[saveRecord_++];
    // A record whose packed date or time is invalid has no place in time.
    if (!rec.validTime) return saveRecord_ >= records_.size() ? 0 : -1;
    const auto* b = reinterpret_cast<const std::uint8_t*>(image_.constData());
    for (const TRegistationReg& e : entries_) {
        if (e.run == nullptr) continue;
        const std::uint16_t value = static_cast<std::uint16_t>(
            b[rec.valuesPos + e.valueOffset] << 8 | b[rec.valuesPos + e.valueOffset + 1]);
        // Validity bits run from the most significant bit down: entry 9 is in byte 1, at shift 7 -
        // 1 = 6.
        const bool valid = (b[rec.bitmapPos + e.bitIndex / 8] >> (7 - e.bitIndex % 8)) & 1;
        e.run->MarkFresh();
        e.run->time = rec.time;
        if (e.run->words.empty()) e.run->words.resize(1);
        e.run->words[0] = value;
        e.run->askStatus = valid ? mbASK_done : mbANS_exception;
    }
    // Conversion waits until all entries of this record are filled in, so an input spanning
    // several registers sees words from one moment.
    for (TInUnitV4* in : touched_) {
        in->ConvertValue(CTX_LOGGER);
        if (store) store->QueueMeasurement(in, CTX_LOGGER);
    }
    return saveRecord_ >= records_.size() ? 0 : -1;
}

void TRejestrator::FreeAnalysis() {
    // The entries hold pointers into these states, so both are discarded together.
    for (TInUnitV4* in : touched_) in->RemoveState(CTX_LOGGER);
    touched_.clear();
    entries_.clear();
    records_.clear();
    image_.clear();
}

// ---------------------------------------------------------------- states

void TRejestrator::TellMain() {
    if (owner_->MainWindow()) SendMessage(owner_->MainWindow(), UM_LOGGER_INFO, 0, 0);
}

// Normal path: 0 detect, 2 prepare, 3 download, 5 analyse, 7 and 8 save, 9 clear, 10 wait, 11 to
// 14 configure, 16 idle. State 19 means no logger, and 17 leads to 18 for closing. A state that
// fails is left unchanged and so runs again.
int TRejestrator::StateStep() {
    int r = 0;
    switch (state_) {
        case 0:
            if (Detect() == 0) {
                AddAlarmLog(TrFormat("Data logger: ver.%d.%d (%dkB)", major_.load(), minor_.load(),
                                     memorySize_ / 1024),
                            true);
                state_ = 2;
            } else {
                AddAlarmLog(Tr("Data logger: NONE"), true);
                state_ = 19;
            }
            TellMain();
            return 0;
        case 2:
            r = PrepareStep();
            if (r == 0) state_ = 3;
            return r;
        case 3:
            r = DownloadStep();
            if (r == 0) {
                WriteDump();
                state_ = 5;
            }
            return r == -1 ? 0 : r;  // one more block is progress, not a failure
        case 5:
            r = Analyse();
            if (r == 0) state_ = 6;
            return r;
        case 6:
            state_ = 7;
            return 0;
        case 7:
            BeginSave();
            state_ = 8;
            return 0;
        case 8:
            r = SaveRecordStep();
            if (r == 0) state_ = 9;
            return r == -1 ? 0 : r;
        case 9:
            // The memory goes only once every row is committed to its file.
            return ClearWhenStored();
        case 10:
            r = WaitNotBusy();
            if (r == 0) state_ = 11;
            return r;
        case 11:
            // Built anew after each clearing, so nothing counts as already sent and Apply
            // transfers the whole register list.
            config_ = std::make_unique<TRegConfigurationList>(this, root_->Units());
            state_ = 12;
            return 0;
        case 12:
        case 13:
            r = Configure();
            // The first configuration goes on to send the register list; a later reconfiguration
            // goes straight back to idle.
            if (r == 0) state_ = state_ == 12 ? 14 : 16;
            return r;
        case 14:
            config_->Apply();
            SendSync();
            state_ = 16;
            return 0;
        case 15:
            config_->Apply();
            state_ = 16;
            return 0;
        case 16:
            // The flag is cleared before the work starts, so a request raised during configuration
            // causes another round.
            if (reconfigureRq_.exchange(false)) {
                state_ = 13;
            } else if (reapplyRq_.exchange(false)) {
                state_ = 15;
            } else if (syncRq_) {
                // The flag is dropped only after success, so a failed sync is repeated at the next
                // step.
                if (SendSync() == 0) syncRq_ = false;
            }
            return 0;
        case LOGGER_STATE_KEPT:
            // The sync request serves here as the signal to read the kept memory again.
            if (syncRq_.exchange(false)) state_ = 2;
            return 0;
        case 17:
            r = SetClock(NowDateTime());
            if (r == 0) r = SetEndTime(lastStorageTick_);
            if (r == 0) state_ = 18;
            return r;
        default:
            return 0;
    }
}

bool TRejestrator::Step() {
    prevState_ = state_;
    int r;
    if (commError_) {
        // In error mode only the status is polled. The first answer resumes the machine in the
        // state where it stopped.
        r = ReadStatus();
        if (r == 0) {
            commError_ = false;
            failures_ = 0;
        }
    } else {
        r = StateStep();
    }
    // Handled after the step, so the step's own state change cannot overwrite the absent state.
    if (absentRq_.exchange(false)) {
        commError_ = false;
        state_ = 19;
        present_ = false;
    }
    if (r < 1) {
        failures_ = 0;
    } else if (++failures_ > kMaxFailures) {
        commError_ = true;
    }
    // Closing starts only from these two states, so a read-out or configuration in progress is
    // finished first.
    if (closeRq_ && (state_ == 16 || state_ == LOGGER_STATE_KEPT)) {
        closeRq_ = false;
        state_ = 17;
    }
    const bool busy = !IsIdleState(state_);
    ShowStatus();
    return busy;
}

void TRejestrator::ShowStatus() {
    if (!present_ || statusItem_ == nullptr) return;
    const int s = state_;
    if (commError_) {
        SetStatusItem(statusItem_, Tr("Comunication (with Data logger) error"), -1, true);
        return;
    }
    switch (s) {
        case 3:
            SetStatusItem(statusItem_, Tr("Downloading data from Data Logger"), progress_, true);
            break;
        case 5:
            SetStatusItem(statusItem_, Tr("Logger Data analisys"), progress_, true);
            break;
        case 8:
            SetStatusItem(statusItem_, Tr("Saving of measurement results to database"), progress_,
                          true);
            break;
        case 12:
        case 13:
        case 14:
        case 15:
            SetStatusItem(statusItem_, Tr("Data Logger configuration"), progress_, true);
            break;
        case 10:
            SetStatusItem(statusItem_, Tr("Clearing of data logger memory"), -1, true);
            break;
        case 16:
            SetStatusItem(statusItem_, QString(), -1, false);
            // prevState_ is the state before this step, so the message appears on entering state
            // 16 and not at each idle step.
            if (prevState_ != 16) AddAlarmLog(Tr("Data Logger configuration complete"), true);
            break;
        case 18:
        case LOGGER_STATE_KEPT:
            SetStatusItem(statusItem_, QString(), -1, false);
            break;
        default:
            break;
    }
}

}  // namespace tervane

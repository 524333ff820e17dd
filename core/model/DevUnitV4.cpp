/*
 * Builds the channels, outputs and alarm outputs of one device from its type's definitions and
 * turns the register words read from the bus into checked readings. A channel keeps one reading
 * state per key, and each state holds the registers to ask for together with the current and the
 * previous reading. Once the registers are filled, ConvertValue decodes, scales and limit-checks
 * them; readings that arrive already scaled enter through the Store functions instead. The
 * channel's mutex guards its states, and the functions ending in Locked expect the caller to hold
 * it. RaiseAlarms then passes the live error on to the alarm layer.
 */
#include "core/model/DevUnitV4.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/AlarmStatesIface.h"
#include "core/model/DevListV4.h"
#include "core/model/mainDBxml.h"
#include "platform/Translate.h"

#include "core/model/ModelUtil.h"

namespace tervane {

namespace {

// A device's point register may hold anything; beyond 10^9 the divisor no
// longer fits the display masks nor PointValue's 32 bits.
constexpr int kMaxPointExponent = 9;

// An index past the end gives 0, so a short answer is decoded as if its missing words were zero
// instead of reading outside the vector.
std::uint16_t Word(const TRegToAsk& reg, int index) {
    return index < static_cast<int>(reg.words.size()) ? reg.words[static_cast<std::size_t>(index)]
                                                      : 0;
}

// The name "Pump" with number 7 becomes "Pump (7)".
QString NumberedName(const QString& name, std::int32_t number) {
    return QStringLiteral("%1 (%2)").arg(name).arg(number);
}

}  // namespace

// ---- reading state -------------------------------------------------------

TInUnitStateV4::TInUnitStateV4(std::int32_t stateKey, const TPomRegV4* definition) : key(stateKey) {
    // Registers that follow each other directly share one group, and a gap opens a new one. With
    // Register 100, RegCount 2 and StatReg 102, the status register joins the first group and next
    // becomes 103; a PointReg of 103 joins too, while 200 would start a second group. The order of
    // adding is also the order in which ConvertValue meets them: value, status, decimal point.
    if (!definition) return;
    TRegGroup* group = regGroups.AddGroup();
    group->AddReg(definition->Register, definition->RegCount, definition->RegType);
    auto next = static_cast<std::uint16_t>(definition->Register + definition->RegCount);
    if (definition->StatReg > 0) {
        if (definition->StatReg != next) group = regGroups.AddGroup();
        group->AddReg(static_cast<std::uint16_t>(definition->StatReg), 1, STATUS_REG_TAG);
        next = static_cast<std::uint16_t>(definition->StatReg + 1);
    }
    // With IsProgPoint set, the divisor is the channel's PointValue, so no point register is asked
    // for.
    if (!definition->IsProgPoint) {
        if (definition->PointReg != next) group = regGroups.AddGroup();
        group->AddReg(static_cast<std::uint16_t>(definition->PointReg), 1, POINT_REG_TAG);
    }
}

// ---- alarm table ----------------------------------------------------------

int TAlarmMaker::AddAlarm(std::int32_t code, std::int32_t alarmId) {
    // The lookup creates the entry for a new code. An alarm already listed under the code is
    // refused with -1, so one error cannot trigger the same alarm twice; the same alarm may still
    // stand under several codes.
    auto& ids = table_[code];
    for (std::int32_t id : ids)
        if (id == alarmId) return -1;
    ids.push_back(alarmId);
    return 0;
}

void TAlarmMaker::ClearAlarms() {
    // The codes stay in the table with empty lists, so a later lookup of such a code succeeds but
    // yields no alarms.
    for (auto& entry : table_) entry.second.clear();
}

std::set<std::int32_t> TAlarmMaker::AllAlarmIds() const {
    std::set<std::int32_t> ids;
    // The set merges an alarm listed under several codes into one id, so the end of an error
    // reaches it once.
    for (const auto& entry : table_) ids.insert(entry.second.begin(), entry.second.end());
    return ids;
}

// ---- channel --------------------------------------------------------------

TInUnitV4::TInUnitV4(TUnitV4* device, const TPomRegV4* definition)
    : device_(device), definition_(definition) {
    // Without a definition no state is created here and the fields keep their defaults.
    if (!definition) return;
    IDReg = definition->IDReg;
    Register = definition->Register;
    RegCount = definition->RegCount;
    RegType = definition->RegType;
    SpcFnc = definition->SpcFnc;
    StatReg = definition->StatReg;
    StatRegM = definition->StatRegM;
    Multiplier = definition->Multiplier;
    PhUnit = definition->PhUnit;
    IsProgPoint = definition->IsProgPoint;
    PointReg = definition->PointReg;
    PointRegM = definition->PointRegM;
    PointValue = definition->PointValue;
    CanChange = definition->CanChange;
    Name = device ? NumberedName(definition->Name, device->ID) : definition->Name;
    // The live state is created with the channel. States are held by pointer, so their addresses
    // stay the same when the vector grows, which live_ and pointers already handed out depend on.
    states_.push_back(std::make_unique<TInUnitStateV4>(CTX_LIVE, definition));
    live_ = states_.back().get();
    liveHint_.store(live_, std::memory_order_relaxed);
}

TInUnitV4::~TInUnitV4() = default;

// The caller holds mutex_. The live key is answered from the cached pointer without a search, so
// live_ has to be refreshed after each change of states_.
TInUnitStateV4* TInUnitV4::FindStateLocked(std::int32_t key) const {
    if (key == CTX_LIVE) return live_;
    for (const auto& state : states_)
        if (state->key == key) return state.get();
    return nullptr;
}

// The first state with the live key wins, and live_ becomes null when there is none. The caller
// holds mutex_.
void TInUnitV4::FindLiveLocked() {
    live_ = nullptr;
    for (const auto& state : states_)
        if (state->key == CTX_LIVE) {
            live_ = state.get();
            break;
        }
    liveHint_.store(live_, std::memory_order_relaxed);
}

// Keys are not checked for duplicates: a second state with the same key is appended, but lookups
// keep returning the older one until that is removed.
TInUnitStateV4* TInUnitV4::AddState(std::int32_t key) {
    std::lock_guard lock(mutex_);
    states_.push_back(std::make_unique<TInUnitStateV4>(key, definition_));
    TInUnitStateV4* added = states_.back().get();
    FindLiveLocked();
    return added;
}

// The pointer is used after the lock is released, so it is good only as long as nobody removes
// that state.
TInUnitStateV4* TInUnitV4::FindState(std::int32_t key) const {
    std::lock_guard lock(mutex_);
    return FindStateLocked(key);
}

void TInUnitV4::RemoveState(std::int32_t key) {
    std::lock_guard lock(mutex_);
    for (auto it = states_.begin(); it != states_.end(); ++it)
        if ((*it)->key == key) {
            states_.erase(it);
            // The erased state may have been the live one, and live_ would then point to freed
            // memory.
            FindLiveLocked();
            return;
        }
}

// Each getter takes the lock for one field and gives 0 for an unknown key, which cannot be told
// from a stored 0. Two getters called in a row may see different readings if a store falls between
// them; GetReadings copies both readings under one lock.
#define TERVANE_STATE_GETTER(Getter, Type, expr)        \
    Type TInUnitV4::Getter(std::int32_t key) const {    \
        std::lock_guard lock(mutex_);                   \
        const TInUnitStateV4* s = FindStateLocked(key); \
        return s ? static_cast<Type>(expr) : Type(0);   \
    }

TERVANE_STATE_GETTER(GetValue, TExtended, s->current.value)
TERVANE_STATE_GETTER(GetError, std::int32_t, s->current.error)
TERVANE_STATE_GETTER(GetTime, TDateTime, s->current.time)
TERVANE_STATE_GETTER(GetErrorStart, TDateTime, s->current.errorStart)
TERVANE_STATE_GETTER(GetMeasureId, std::int32_t, s->current.measureId)
TERVANE_STATE_GETTER(GetErrorRecordId, std::int32_t, s->current.errorRecordId)
TERVANE_STATE_GETTER(GetPrevValue, TExtended, s->previous.value)
TERVANE_STATE_GETTER(GetPrevError, std::int32_t, s->previous.error)
TERVANE_STATE_GETTER(GetPrevTime, TDateTime, s->previous.time)
TERVANE_STATE_GETTER(GetPrevErrorStart, TDateTime, s->previous.errorStart)
TERVANE_STATE_GETTER(GetPrevMeasureId, std::int32_t, s->previous.measureId)
TERVANE_STATE_GETTER(GetPrevErrorRecordId, std::int32_t, s->previous.errorRecordId)
#undef TERVANE_STATE_GETTER

bool TInUnitV4::GetReadings(std::int32_t key, TReading& current, TReading& previous) const {
    std::lock_guard lock(mutex_);
    const TInUnitStateV4* s = FindStateLocked(key);
    if (!s) {
        current = TReading{0, 0, 0, 0, 0, 0};
        previous = current;
        return false;
    }
    current = s->current;
    previous = s->previous;
    return true;
}

// ConvertValue sets the id back to -1, so the id of a stored measurement has to be set after the
// decode. Only the current reading is changed.
int TInUnitV4::SetMeasureId(std::int32_t id, std::int32_t key) {
    std::lock_guard lock(mutex_);
    TInUnitStateV4* s = FindStateLocked(key);
    if (!s) return -1;
    s->current.measureId = id;
    return 0;
}

// Unlike the measurement id, this one is not reset by ConvertValue, so it carries over from one
// decode to the next until it is set again.
int TInUnitV4::SetErrorRecordId(std::int32_t id, std::int32_t key) {
    std::lock_guard lock(mutex_);
    TInUnitStateV4* s = FindStateLocked(key);
    if (!s) return -1;
    s->current.errorRecordId = id;
    return 0;
}

// Stores the reading as given, without limit check or error start. RecheckLimits can add both
// later, but a reader may see the unchecked reading in between; StoreCheckedReading does it all
// under one lock.
int TInUnitV4::StoreReading(std::int32_t key, TDateTime time, TExtended value, std::int32_t error) {
    std::lock_guard lock(mutex_);
    TInUnitStateV4* s = FindStateLocked(key);
    if (!s) return -1;
    s->current.time = time;
    s->current.value = value;
    s->current.error = error;
    return 0;
}

TRegGroup* TInUnitV4::FirstRegGroup(int& cursor, std::int32_t key) const {
    cursor = -1;
    return NextRegGroup(cursor, key);
}

TRegGroup* TInUnitV4::NextRegGroup(int& cursor, std::int32_t key) const {
    const TInUnitStateV4* s = FindState(key);
    if (!s) return nullptr;
    return s->regGroups.NextGroup(cursor);
}

// The start time is set only when an error appears or changes. For the errors 0, 5, 5 with the
// previous reading kept up to date, the second reading sets it and the third leaves it alone. A
// return to 0 does not clear it.
void TInUnitV4::MarkErrorStart(TInUnitStateV4& state) {
    if (state.current.error != 0 && state.current.error != state.previous.error)
        state.current.errorStart = state.current.time;
}

int TInUnitV4::ConvertValue(std::int32_t key) {
    std::lock_guard lock(mutex_);
    TInUnitStateV4* s = FindStateLocked(key);
    if (!s) return -1;
    TReading& cur = s->current;
    // Without a fixed divisor the value is undivided until the point register is decoded below. A
    // logger state starts from PointValue, the divisor last learned, because its data may end
    // before the point register.
    long double divider = (IsProgPoint || key == CTX_LOGGER) ? PointValue : 1;
    // The old reading is saved before the fields are reset. Time, error start and error record id
    // are not reset, so they carry over unless replaced below.
    s->previous = cur;
    cur.value = 0;
    cur.error = 0;
    cur.measureId = -1;

    // A logger state whose first run was not filled reads as no answer.
    std::int32_t status = mbASK_timeout;
    int groupCursor = 0, regCursor = -1;
    for (TRegToAsk* reg = s->regGroups.FirstRegAll(groupCursor, regCursor); reg;
         reg = s->regGroups.NextRegAll(groupCursor, regCursor)) {
        // A register without a new answer ends the decode. For a logger state the status of the
        // registers before it stands, so a value alone is enough; for other states the whole
        // reading becomes "no answer", even if the value register had arrived.
        if (!reg->fresh) {
            if (key != CTX_LOGGER) status = mbASK_timeout;
            break;
        }
        // The answer counts as used from here on, so it is not taken for a new one by the next
        // decode.
        reg->ClearFresh();
        cur.time = reg->time;
        status = reg->askStatus;
        // An exception answer is decoded further because its first word carries the error code;
        // after any other failure there are no words to use.
        if (status != mbASK_done && status != mbANS_exception) break;
        const bool ok = status == mbASK_done;
        const std::uint16_t w0 = Word(*reg, 0), w1 = Word(*reg, 1), w2 = Word(*reg, 2),
                            w3 = Word(*reg, 3);
        switch (reg->typeCode) {
            case REG_SINT16:
                // The cast keeps the sign: the word 0xFFFE gives -2 here and 65534 as REG_UINT16.
                if (ok)
                    cur.value = static_cast<std::int16_t>(w0);
                else
                    cur.error = w0;
                break;
            case REG_UINT16:
                if (ok)
                    cur.value = w0;
                else
                    cur.error = static_cast<std::int16_t>(w0);
                break;
            case REG_SINT32:
            case REG_UINT32:
                if (ok) {
                    // The high word comes first: 0x0001 and 0x86A0 make 0x000186A0, which is
                    // 100000. The words 0xFFFF and 0xFFFE give -2 as REG_SINT32 and 4294967294 as
                    // REG_UINT32.
                    const std::uint32_t raw = (std::uint32_t(w0) << 16) | w1;
                    cur.value = reg->typeCode == REG_SINT32
                                    ? static_cast<TExtended>(static_cast<std::int32_t>(raw))
                                    : static_cast<TExtended>(raw);
                    // Whoever reads the raw words after the decode finds the low word first. The
                    // value is not affected, since w0 and w1 are copies.
                    if (reg->words.size() >= 2) std::swap(reg->words[0], reg->words[1]);
                } else {
                    cur.error = w0;
                }
                break;
            case REG_UINT48:
                if (ok)
                    cur.value = static_cast<TExtended>((std::uint64_t(w0) << 32) |
                                                       (std::uint64_t(w1) << 16) | w2);
                else
                    cur.error = w0;
                break;
            case REG_UINT64:
                // The mask drops the top bit, so the result stays within the positive range of a
                // signed 64-bit number: 0x8000000000000001 gives 1.
                if (ok)
                    cur.value = static_cast<TExtended>(((std::uint64_t(w0) << 48) |
                                                        (std::uint64_t(w1) << 32) |
                                                        (std::uint64_t(w2) << 16) | w3) &
                                                       0x7FFFFFFFFFFFFFFFull);
                else
                    cur.error = w0;
                break;
            case STATUS_REG_TAG:
                // Only the bits in StatRegM count as an error. The word 0x0105 with the mask
                // 0x00FF gives error 5, and with the mask 0x0100 it gives 256. A nonzero result
                // also keeps the value from being scaled and limit-checked below.
                cur.error = static_cast<std::int32_t>(w0) & StatRegM;
                break;
            case POINT_REG_TAG: {
                // The register holds the number of decimals: 2 gives the divisor 100, so a raw
                // 1234 becomes 12.34. The divisor is kept in PointValue for later logger decodes.
                const int exponent = std::min<int>(w0, kMaxPointExponent);
                divider = std::pow(10.0L, exponent);
                PointValue = static_cast<std::int32_t>(divider);
                break;
            }
            default:  // SINT48, SINT64 and unknown codes carry no value
                break;
        }
    }

    // The status of the last register looked at decides the outcome. An exception falls to the
    // default branch and keeps the error taken from its answer.
    switch (status) {
        case mbASK_done:
            if (cur.error == 0) {
                // The type's definition takes precedence over the channel's own copy, which serves
                // only when there is no definition.
                const double multiplier = definition_ ? definition_->Multiplier : Multiplier;
                if (multiplier != 1) cur.value *= multiplier;
                // A PointValue of 0 leaves the value undivided.
                if (divider != 0) cur.value /= divider;
                // The limits apply to the scaled value: raw 1234 with multiplier 2 and divisor 10
                // is 246.8, which exceeds a MAX of 200. A value equal to a limit passes.
                if (cur.value > MAX) cur.error = ERR_ABOVE_MAX;
                if (cur.value < MIN) cur.error = ERR_BELOW_MIN;
            }
            break;
        case mbASK_timeout:
            // This replaces any error decoded before the answer broke off.
            cur.error = ERR_NO_ANSWER;
            break;
        case mbASK_error:
        case mbANS_crcError:
            cur.error = ERR_COMM;
            break;
        default:
            break;
    }
    // Comes last because the limit check and the status may still change the error.
    MarkErrorStart(*s);
    return -1;
}

// An error already present is left alone, so a limit error never hides a device error, and one set
// earlier is not cleared here. The caller holds mutex_.
void TInUnitV4::RecheckLocked(TInUnitStateV4& state) {
    if (state.current.error == 0) {
        if (state.current.value > MAX) state.current.error = ERR_ABOVE_MAX;
        if (state.current.value < MIN) state.current.error = ERR_BELOW_MIN;
    }
    MarkErrorStart(state);
}

int TInUnitV4::RecheckLimits(std::int32_t key) {
    std::lock_guard lock(mutex_);
    if (TInUnitStateV4* s = FindStateLocked(key)) RecheckLocked(*s);
    return -1;
}

int TInUnitV4::StoreCheckedReading(std::int32_t key, TDateTime time, TExtended value,
                                   std::int32_t error) {
    TReading current, previous;
    return StoreCheckedReading(key, time, value, error, current, previous);
}

// Returns the state so that the caller can go on working under the same lock. The copies are taken
// after the limit check and therefore carry the final error and error start. With an unknown key
// the result is null and both outputs are left untouched.
TInUnitStateV4* TInUnitV4::StoreCheckedLocked(std::int32_t key, TDateTime time, TExtended value,
                                              std::int32_t error, TReading& current,
                                              TReading& previous) {
    TInUnitStateV4* s = FindStateLocked(key);
    if (!s) return nullptr;
    s->current.time = time;
    s->current.value = value;
    s->current.error = error;
    RecheckLocked(*s);
    current = s->current;
    previous = s->previous;
    return s;
}

int TInUnitV4::StoreCheckedReading(std::int32_t key, TDateTime time, TExtended value,
                                   std::int32_t error, TReading& current, TReading& previous) {
    std::lock_guard lock(mutex_);
    return StoreCheckedLocked(key, time, value, error, current, previous) ? 0 : -1;
}

int TInUnitV4::StoreLiveReading(std::int32_t key, TDateTime time, TExtended value,
                                std::int32_t error, TReading& current, TReading& previous) {
    std::lock_guard lock(mutex_);
    TInUnitStateV4* s = StoreCheckedLocked(key, time, value, error, current, previous);
    if (!s) return -1;
    // The caller's copies were taken before this step. With 20 stored before and 21 arriving, the
    // caller gets current 21 and previous 20, while the state now holds 21 in both, ready for the
    // next comparison.
    s->previous = s->current;
    return 0;
}

// Closes a reading stored by StoreReading or StoreCheckedReading, which leave the previous one
// alone. If it is skipped, a lasting error still differs from the old previous reading, and each
// new store moves its start time forward. ConvertValue and StoreLiveReading do this step
// themselves.
int TInUnitV4::KeepPrevious(std::int32_t key) {
    std::lock_guard lock(mutex_);
    if (TInUnitStateV4* s = FindStateLocked(key)) s->previous = s->current;
    return -1;
}

QString TInUnitV4::GetErrorText(std::int32_t code) const {
    if (!device_) return QString();
    // The type's own texts come first, even for code 0 and the limit codes; the built-in texts
    // below are the fallback.
    if (const TTypeV4* type = device_->Type())
        if (const TErrorV4* error = type->FindError(code, this)) return error->Desc;
    switch (code) {
        case 0:
            return Tr("End of error");
        case 255:
        case ERR_NO_ANSWER:
            return Tr("No answer");
        case ERR_ABOVE_MAX:
            return Tr("! > MAX");
        case ERR_BELOW_MIN:
            return Tr("! < MIN");
        default:
            return Tr("Unknown error");
    }
}

// The error is read under the channel's lock, but the alarm layer is called after its release, so
// code there may read this channel again. Nothing is compared with the previous reading: each call
// with error 0 adds a reason again, so the caller has to choose when to call.
void TInUnitV4::RaiseAlarms(TMainDBParamsV4* root) {
    IAlarmStates* alarms = root ? root->AlarmStates() : nullptr;
    if (!alarms) return;
    const std::int32_t code = GetError(CTX_LIVE);
    if (code != 0) {
        const auto it = alarms_.Table().find(code);
        if (it == alarms_.Table().end()) return;
        // The loop runs over a copy, so a change to the table during the calls below does not
        // disturb it.
        const std::vector<std::int32_t> ids = it->second;
        for (std::int32_t id : ids) {
            alarms->MarkTriggered(id);
            alarms->AddReason(id, this);
        }
    } else {
        // The end of an error is recorded as a reason of every alarm.
        for (std::int32_t id : alarms_.AllAlarmIds()) alarms->AddReason(id, this);
    }
}

// ---- output ---------------------------------------------------------------

TOutUnitV4::TOutUnitV4(TUnitV4* device, const TOutRegV4* definition)
    : device_(device), definition_(definition) {
    if (definition) {
        IDReg = definition->IDReg;
        Register = definition->Register;
        RegCount = definition->RegCount;
        Name = definition->Name;
        IfPoint = definition->IfPoint;
        PointReg = definition->PointReg;
        PointRegM = definition->PointRegM;
    }
    // An output without a name takes the name of the device's type. The number is added
    // afterwards, so the fallback carries it as well.
    if (Name.isEmpty()) Name = device ? device->GetTypeName() : QStringLiteral("[unknown]");
    if (device) Name = NumberedName(Name, device->ID);
}

// ---- alarm output ---------------------------------------------------------

TAlarmUnitV4::TAlarmUnitV4(TUnitV4* device, std::uint16_t outputRegister, int suffix)
    : OutputRegister(outputRegister), device_(device) {
    Name = device ? NumberedName(device->GetTypeName(), device->ID) : QStringLiteral("[unknown]");
    // A negative suffix means the device has a single alarm output. With type name "Panel", device
    // 7 and suffix 3 the name is "Panel (7) - 3".
    if (suffix >= 0) Name = QStringLiteral("%1 - %2").arg(Name).arg(suffix);
}

// The highest value among the assigned alarms that are active, unconfirmed and enabled wins: 2 and
// 64 give 64. Without such an alarm, or without an alarm layer, the output is 0; a negative value
// never wins, as the search starts at 0.
std::int32_t TAlarmUnitV4::ComputeOutput(const IAlarmStates* alarms) {
    std::int64_t best = 0;
    if (alarms)
        for (const auto& [alarmId, value] : Assignments)
            if (alarms->IsActiveUnconfirmed(alarmId) && alarms->AlarmEnabled(alarmId) &&
                value > best)
                best = value;
    // Going through 32 unsigned bits keeps the bit pattern of values above INT32_MAX: 4294967295
    // is stored as -1.
    NewValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(best));
    return NewValue;
}

// ---- other register -------------------------------------------------------

TOtherV4::TOtherV4(const TOtherRegV4* definition) {
    if (!definition) return;
    ID = definition->ID;
    Name = definition->Name;
    Size = definition->Size;
    IsValList = definition->IsValList;
    // Either the list of values or the two limits are taken over, never both. The list entries are
    // copied, so the device owns its own.
    if (IsValList) {
        for (const auto& item : definition->ValList)
            ValList.push_back(std::make_unique<TValListElV4>(*item));
    } else {
        LowLimit = definition->LowLimit;
        HighLimit = definition->HighLimit;
    }
}

// ---- device ---------------------------------------------------------------

TUnitV4::TUnitV4(TmainDB* store, TTypeV4* type, std::int32_t number, std::uint32_t busAddress)
    : AddDate(NowDateTime()),
      ID(number),
      TypeID(type ? type->id : 0),
      MBaddr(busAddress),
      store_(store),
      typeRaw_(type),
      typeHold_(type ? type->weak_from_this().lock() : nullptr) {
    // The channels keep plain pointers to the type's definitions. If the type is owned by a
    // shared_ptr, typeHold_ keeps it alive as long as the device; otherwise the type has to
    // outlive the device.
    Name = NumberedName(GetTypeName(), number);
    // The names made in here use the device's ID and type name, so both must be set before this
    // call.
    CreateChannels();
}

TUnitV4::~TUnitV4() = default;

QString TUnitV4::GetTypeName() const {
    return typeRaw_ ? typeRaw_->Name : QString();
}

// Creates one object per definition, in the order of the type. It only appends, so a second call
// would double everything. Without a type the device stays empty.
void TUnitV4::CreateChannels() {
    if (!typeRaw_) return;
    for (const auto& definition : typeRaw_->InRegs())
        inUnits_.push_back(std::make_unique<TInUnitV4>(this, definition.get()));
    for (const auto& definition : typeRaw_->OutRegs())
        outUnits_.push_back(std::make_unique<TOutUnitV4>(this, definition.get()));
    for (const auto& definition : typeRaw_->OtherRegs())
        others_.push_back(std::make_unique<TOtherV4>(definition.get()));

    const std::int32_t typeId = typeRaw_->id;
    // These types have one alarm output, at register 1 and without a suffix in its name.
    if (typeId == 8 || typeId == 12) {
        auto unit = std::make_unique<TAlarmUnitV4>(this, 1, -1);
        unit->ValueList = {{0, Tr("none")},       {1, Tr("LED")},   {2, Tr("very short")},
                           {32, Tr("short")},     {64, Tr("long")}, {128, Tr("very long")},
                           {255, Tr("continous")}};
        alarmUnits_.push_back(std::move(unit));
    } else if (typeId == 68) {
        // Here the register number serves as the suffix too, so the outputs at registers 1 to 8
        // can be told apart by name.
        for (int n = 1; n <= 8; ++n) {
            auto unit = std::make_unique<TAlarmUnitV4>(this, static_cast<std::uint16_t>(n), n);
            unit->ValueList = {{0, Tr("none")}, {1, Tr("active")}};
            alarmUnits_.push_back(std::move(unit));
        }
    }
}

namespace {
// The cursor is the index of the item returned last, and -1 starts a walk. With three items of
// which the middle one is rejected it goes from -1 to 0, 2 and 3, the last with nullptr. It is
// then held at the size, so further calls keep returning nullptr.
template <typename T, typename Pass>
T* WalkFiltered(const std::vector<std::unique_ptr<T>>& items, int& cursor, Pass pass) {
    if (cursor < -1) cursor = -1;
    while (++cursor < static_cast<int>(items.size())) {
        T* item = items[static_cast<std::size_t>(cursor)].get();
        if (pass(*item)) return item;
    }
    cursor = static_cast<int>(items.size());
    return nullptr;
}
}  // namespace

TInUnitV4* TUnitV4::FirstInUnit(int& cursor, bool includeDeleted, bool includeDisabled) const {
    cursor = -1;
    return NextInUnit(cursor, includeDeleted, includeDisabled);
}

TInUnitV4* TUnitV4::NextInUnit(int& cursor, bool includeDeleted, bool includeDisabled) const {
    // A UState of 1 marks a disabled channel. The two filters are independent: a channel both
    // deleted and disabled shows up only when both are asked for.
    return WalkFiltered(inUnits_, cursor, [&](const TInUnitV4& c) {
        return (includeDeleted || !c.Deleted) && (includeDisabled || c.UState != 1);
    });
}

TOutUnitV4* TUnitV4::FirstOutUnit(int& cursor, bool includeDeleted) const {
    cursor = -1;
    return NextOutUnit(cursor, includeDeleted);
}

TOutUnitV4* TUnitV4::NextOutUnit(int& cursor, bool includeDeleted) const {
    return WalkFiltered(outUnits_, cursor,
                        [&](const TOutUnitV4& o) { return includeDeleted || !o.Deleted; });
}

TAlarmUnitV4* TUnitV4::FirstAlarmUnit(int& cursor) const {
    cursor = -1;
    return NextAlarmUnit(cursor);
}

TAlarmUnitV4* TUnitV4::NextAlarmUnit(int& cursor) const {
    return WalkFiltered(alarmUnits_, cursor, [](const TAlarmUnitV4&) { return true; });
}

// The first match in type order is returned, deleted and disabled channels included.
TInUnitV4* TUnitV4::FindInUnitByRegister(std::uint16_t reg) const {
    for (const auto& channel : inUnits_)
        if (channel->Register == reg) return channel.get();
    return nullptr;
}

TInUnitV4* TUnitV4::FindInUnitByIDReg(std::int32_t idReg) const {
    for (const auto& channel : inUnits_)
        if (channel->IDReg == idReg) return channel.get();
    return nullptr;
}

TOutUnitV4* TUnitV4::FindOutUnitByIDReg(std::int32_t idReg) const {
    for (const auto& output : outUnits_)
        if (output->IDReg == idReg) return output.get();
    return nullptr;
}

// Gives 1 for a channel, 2 for an output and 3 for an alarm output of this device; null, foreign
// objects and deleted channels or outputs give -1. Only addresses are compared, so the object may
// be of any type.
int TUnitV4::ChannelKind(const void* object) const {
    if (!object) return -1;
    for (const auto& channel : inUnits_)
        if (static_cast<const void*>(channel.get()) == object) return channel->Deleted ? -1 : 1;
    for (const auto& output : outUnits_)
        if (static_cast<const void*>(output.get()) == object) return output->Deleted ? -1 : 2;
    for (const auto& alarmUnit : alarmUnits_)
        if (static_cast<const void*>(alarmUnit.get()) == object) return 3;
    return -1;
}

void TUnitV4::MarkDeleted() {
    // A repeated call keeps the date of the first deletion but still marks the channels and
    // outputs. Nothing is stored until Save.
    if (!Deleted) {
        DelDate = NowDateTime();
        Deleted = true;
    }
    for (const auto& channel : inUnits_) channel->Deleted = true;
    for (const auto& output : outUnits_) output->Deleted = true;
}

// A failure does not stop the run: everything else is still stored, and the result is 0 only if
// each part succeeded. Without a store nothing is written and the result is -1.
int TUnitV4::Save() {
    if (!store_) return -1;
    int result = store_->SavePhysicalDevice(this) == 0 ? 0 : -1;
    for (const auto& channel : inUnits_)
        if (store_->SaveInputPoint(channel.get()) != 0) result = -1;
    for (const auto& output : outUnits_)
        if (store_->SaveOutputPoint(output.get()) != 0) result = -1;
    if (SaveAlarmUnits() != 0) result = -1;
    return result;
}

// Each alarm output is stored under the device's ID and its own, so both numbers must be assigned
// before. A device without alarm outputs gives 0.
int TUnitV4::SaveAlarmUnits() {
    if (!store_) return -1;
    int result = 0;
    for (const auto& alarmUnit : alarmUnits_)
        if (store_->SaveAlarmDevice(ID, alarmUnit->ID, store_->AlarmUnitText(*alarmUnit)) != 0)
            result = -1;
    return result;
}

}  // namespace tervane

/*
 * Holds the definitions of device types and finds the type or error definition that belongs to a
 * reported code. A type owns its definitions and takes no lock, so it must be filled before it
 * goes into a type list. The list guards its entries with one mutex and falls back to type 0 when
 * a lookup finds nothing.
 */
#include "core/model/TypeUnitV4.h"

#include "core/model/DevUnitV4.h"

namespace tervane {

namespace {
// The cursor holds the index returned last, so -1 makes the next step land on index 0.
template <typename T>
T* WalkNext(const std::vector<std::unique_ptr<T>>& items, int& cursor) {
    if (cursor < -1) cursor = -1;
    ++cursor;
    if (cursor >= static_cast<int>(items.size())) return nullptr;
    return items[static_cast<std::size_t>(cursor)].get();
}

std::unique_ptr<TErrorV4> BuiltInError(std::int32_t code, const char* desc) {
    auto error = std::make_unique<TErrorV4>();
    error->ErrCode = code;
    error->Desc = QString::fromLatin1(desc);
    return error;
}
}  // namespace

// The built-in errors take numbers 1 to 3, so those added later count from 4. Their mask stays 0,
// which makes FindError compare the code exactly.
TTypeV4::TTypeV4(std::int32_t typeId) : id(typeId) {
    AddError(BuiltInError(ERR_BELOW_MIN, "! < MIN"));
    AddError(BuiltInError(ERR_ABOVE_MAX, "! > MAX"));
    AddError(BuiltInError(ERR_NO_ANSWER, "???"));
}

int TTypeV4::AddInReg(std::unique_ptr<TPomRegV4> definition) {
    if (definition) inRegs_.push_back(std::move(definition));
    return 0;
}

int TTypeV4::AddOutReg(std::unique_ptr<TOutRegV4> definition) {
    if (definition) outRegs_.push_back(std::move(definition));
    return 0;
}

int TTypeV4::AddOtherReg(std::unique_ptr<TOtherRegV4> definition) {
    if (definition) otherRegs_.push_back(std::move(definition));
    return 0;
}

int TTypeV4::AddError(std::unique_ptr<TErrorV4> definition) {
    if (!definition) return 0;
    definition->Number = static_cast<std::int32_t>(errors_.size()) + 1;
    errors_.push_back(std::move(definition));
    return 0;
}

TPomRegV4* TTypeV4::FirstInReg(int& cursor) const {
    cursor = -1;
    return NextInReg(cursor);
}
TPomRegV4* TTypeV4::NextInReg(int& cursor) const {
    return WalkNext(inRegs_, cursor);
}
TOutRegV4* TTypeV4::FirstOutReg(int& cursor) const {
    cursor = -1;
    return NextOutReg(cursor);
}
TOutRegV4* TTypeV4::NextOutReg(int& cursor) const {
    return WalkNext(outRegs_, cursor);
}
TOtherRegV4* TTypeV4::FirstOtherReg(int& cursor) const {
    cursor = -1;
    return NextOtherReg(cursor);
}
TOtherRegV4* TTypeV4::NextOtherReg(int& cursor) const {
    return WalkNext(otherRegs_, cursor);
}
TErrorV4* TTypeV4::FirstError(int& cursor) const {
    cursor = -1;
    return NextError(cursor);
}
TErrorV4* TTypeV4::NextError(int& cursor) const {
    return WalkNext(errors_, cursor);
}

TErrorV4* TTypeV4::FindError(std::int32_t code, const TInUnitV4* channel) const {
    const std::int32_t number = channel ? channel->ID : 0;
    const auto ucode = static_cast<std::uint32_t>(code);
    for (const auto& definition : errors_) {
        std::int32_t t = code;
        const std::int32_t mask = definition->ErrCodeM_OR;
        if (mask == 0xFF || mask == 0xFF00) {
            // The two byte masks pick the channel's bit pair out of the code.
            const unsigned shift = static_cast<unsigned>(number - 1) & 31u;
            // Channel 3 shifts by 2 and tests bits 0x404; number 0 gives -1, which the AND with 31
            // turns into a shift of 31.
            t = static_cast<std::int32_t>(ucode & (0x101u << shift));
            if (t == 0x101) t = 0x100;
        }
        // A positive mask sets its bits in the code before the comparison, so those bits do not
        // matter: with mask 0x0F, code 0x1203 becomes 0x120F and matches a definition with that
        // ErrCode. Under such a mask a negative code or 255 is compared unchanged.
        const std::int32_t key = (t >= 0 && t != 255 && mask > 0) ? (mask | code) : code;
        if (key == definition->ErrCode) return definition.get();
    }
    return nullptr;
}

// The caller must hold mutex_; it is not recursive, so the lookups cannot call FindByID for their
// fallback.
TTypeV4* TTypeListV4::FindByIDLocked(std::int32_t id) const {
    for (const auto& type : types_)
        if (type->id == id) return type.get();
    return nullptr;
}

TTypeV4* TTypeListV4::FindByID(std::int32_t id) const {
    std::lock_guard lock(mutex_);
    if (TTypeV4* type = FindByIDLocked(id)) return type;
    return FindByIDLocked(0);
}

TTypeV4* TTypeListV4::FindByCode(std::int32_t code) const {
    std::lock_guard lock(mutex_);
    TTypeV4* masked = nullptr;
    for (const auto& type : types_) {
        const std::int32_t m = type->MBusIDM_ORA;
        if (m < 0) {
            if (type->MBusID == code) return type.get();
        } else {
            const auto um = static_cast<std::uint32_t>(m);
            // The mask's low half is ANDed with the code and its high half is set on top: mask
            // 0x1FFF0 turns code 0x1234 into 0x11230, which must equal MBusID.
            const auto key =
                ((um & 0xFFFFu) & static_cast<std::uint32_t>(code)) | (um & 0xFFFF0000u);
            // No return here, since an exact match further down the list goes before a masked one.
            if (static_cast<std::int32_t>(key) == type->MBusID) masked = type.get();
        }
    }
    return masked ? masked : FindByIDLocked(0);
}

int TTypeListV4::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(types_.size());
}

TTypeV4* TTypeListV4::At(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(types_.size())) return nullptr;
    return types_[static_cast<std::size_t>(index)].get();
}

std::vector<TTypePtr> TTypeListV4::Snapshot() const {
    std::lock_guard lock(mutex_);
    return types_;
}

void TTypeListV4::Add(TTypePtr type) {
    if (!type) return;
    std::lock_guard lock(mutex_);
    types_.push_back(std::move(type));
}

// The new entries must not be null, as the lookups dereference them unchecked.
void TTypeListV4::Replace(std::vector<TTypePtr> types) {
    std::lock_guard lock(mutex_);
    // A type found before the swap may still be in use by a caller that has
    // not made its device yet: replaced types live as long as the list.
    for (auto& type : types_) retired_.push_back(std::move(type));
    // The moves above left null pointers in types_; the lock is held until they are overwritten,
    // so no lookup meets them.
    types_ = std::move(types);
}

}  // namespace tervane

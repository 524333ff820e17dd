#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tervane {

class TInUnitV4;

// Register type codes: kind index in the high 16 bits, number of 16-bit
// registers in the low 16 bits.
enum : std::int32_t {
    REG_SINT16 = 0x00001,
    REG_UINT16 = 0x10001,
    REG_SINT32 = 0x20002,
    REG_UINT32 = 0x30002,
    REG_SINT48 = 0x40003,
    REG_UINT48 = 0x50003,
    REG_SINT64 = 0x60004,
    REG_UINT64 = 0x70004,
    REG_UNKNOWN = -1,
    // Only inside a channel's register groups.
    STATUS_REG_TAG = 0xE0001,
    POINT_REG_TAG = 0xF0001,
};

// Definition of a measuring register; the base of the channel class.
class TPomRegV4 {
  public:
    TPomRegV4() = default;
    virtual ~TPomRegV4() = default;
    TPomRegV4(const TPomRegV4&) = default;
    TPomRegV4& operator=(const TPomRegV4&) = default;

    std::int32_t IDReg = 0;
    std::uint16_t Register = 0;
    std::int32_t RegCount = 1;
    std::int32_t RegType = 0;   // type code with bits 4 to 7 cleared
    std::int32_t SpcFnc = 0;    // kept and copied, not interpreted
    std::int32_t StatReg = -1;  // only a value above 0 means a status register
    std::int32_t StatRegM = 0;
    double Multiplier = 0;
    QString Name;
    QString PhUnit;
    bool IsProgPoint = false;  // true: the point is fixed by PointValue
    std::int32_t PointReg = 0;
    std::int32_t PointRegM = 0;   // kept and copied
    std::int32_t PointValue = 0;  // power-of-ten divisor
    bool CanChange = false;
};

// Definition of an output register; the base of the output class.
class TOutRegV4 {
  public:
    TOutRegV4() = default;
    virtual ~TOutRegV4() = default;
    TOutRegV4(const TOutRegV4&) = default;
    TOutRegV4& operator=(const TOutRegV4&) = default;

    std::int32_t IDReg = 0;
    std::uint16_t Register = 0;
    std::int32_t RegCount = 0;  // type code AND 0xFFFF
    std::int32_t RegType = 0;   // the full type code
    QString Name;
    bool IfPoint = false;
    std::int32_t PointReg = 0;
    std::int32_t PointRegM = 0;
};

// One choice of an other register's value list.
struct TValListElV4 {
    QString Text;
    std::int16_t Value = 0;
};

// Definition of an other register (the dictionary carries none).
class TOtherRegV4 {
  public:
    TOtherRegV4() = default;
    virtual ~TOtherRegV4() = default;
    TOtherRegV4(const TOtherRegV4&) = delete;
    TOtherRegV4& operator=(const TOtherRegV4&) = delete;

    std::int32_t ID = 0;
    QString Name;
    std::int16_t Size = 0;
    bool IsValList = false;
    std::vector<std::unique_ptr<TValListElV4>> ValList;  // with IsValList
    std::int16_t LowLimit = 0;                           // without IsValList
    std::int16_t HighLimit = 0;
};

// A device error definition.
struct TErrorV4 {
    std::int32_t Number = 0;  // position in the type's list, from 1
    std::int32_t ErrCode = 0;
    std::int32_t ErrCodeM_OR = 0;
    QString Desc;  // shown unchanged
};

// A device type: its registers, identification and error texts. Filled while
// the dictionary is read and never changed once it is in a type list.
class TTypeV4 : public std::enable_shared_from_this<TTypeV4> {
  public:
    // Empty definition lists and the three built-in error definitions.
    explicit TTypeV4(std::int32_t id);

    std::int32_t id;
    std::int32_t MBusID = 0;
    std::int32_t MBusIDM_ORA = 0;  // negative: identified by the exact code
    QString Name;

    int AddInReg(std::unique_ptr<TPomRegV4> definition);
    int AddOutReg(std::unique_ptr<TOutRegV4> definition);
    int AddOtherReg(std::unique_ptr<TOtherRegV4> definition);
    // Numbers the definition (count + 1) and appends it.
    int AddError(std::unique_ptr<TErrorV4> definition);

    // Walks with a caller-held cursor starting at -1; nullptr past the end.
    TPomRegV4* FirstInReg(int& cursor) const;
    TPomRegV4* NextInReg(int& cursor) const;
    TOutRegV4* FirstOutReg(int& cursor) const;
    TOutRegV4* NextOutReg(int& cursor) const;
    TOtherRegV4* FirstOtherReg(int& cursor) const;
    TOtherRegV4* NextOtherReg(int& cursor) const;
    TErrorV4* FirstError(int& cursor) const;
    TErrorV4* NextError(int& cursor) const;

    const std::vector<std::unique_ptr<TPomRegV4>>& InRegs() const { return inRegs_; }
    const std::vector<std::unique_ptr<TOutRegV4>>& OutRegs() const { return outRegs_; }
    const std::vector<std::unique_ptr<TOtherRegV4>>& OtherRegs() const { return otherRegs_; }
    const std::vector<std::unique_ptr<TErrorV4>>& Errors() const { return errors_; }

    // The definition of a device error code; the channel's number takes part
    // in the rule of the two byte masks (nullptr counts as number 0).
    TErrorV4* FindError(std::int32_t code, const TInUnitV4* channel) const;

  private:
    std::vector<std::unique_ptr<TPomRegV4>> inRegs_;
    std::vector<std::unique_ptr<TOutRegV4>> outRegs_;
    std::vector<std::unique_ptr<TOtherRegV4>> otherRegs_;
    std::vector<std::unique_ptr<TErrorV4>> errors_;
};

using TTypePtr = std::shared_ptr<TTypeV4>;

// The dictionary of device types, filled from the server. Its lock guards
// the list of types; a dictionary load builds its types apart and swaps them
// in whole. Replaced types are kept until the list goes, so a type found
// here stays valid as long as the list.
class TTypeListV4 {
  public:
    TTypeListV4() = default;

    // The first type with that id; else type 0; nullptr when there is no
    // type 0 either.
    TTypeV4* FindByID(std::int32_t id) const;
    // The type of a device that reports this identification code: the first
    // exact match, else the last masked match, else type 0 (or nullptr).
    TTypeV4* FindByCode(std::int32_t code) const;

    int Count() const;
    TTypeV4* At(int index) const;
    // The current types, in dictionary order.
    std::vector<TTypePtr> Snapshot() const;

    // Appends one type (tests and hand-made lists).
    void Add(TTypePtr type);
    // Replaces every type at once (a successful dictionary load).
    void Replace(std::vector<TTypePtr> types);

  private:
    TTypeV4* FindByIDLocked(std::int32_t id) const;

    mutable std::mutex mutex_;  // guards types_ and retired_
    std::vector<TTypePtr> types_;
    std::vector<TTypePtr> retired_;
};

}  // namespace tervane

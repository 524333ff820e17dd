/*
 * Turns the XML type dictionary into type objects and puts them into a type list in one step. Load
 * parses the document, ReadDevice builds one type per Device element, and the readers it calls
 * fill in the input registers, output registers and errors. These readers return no error codes: a
 * mandatory part that is missing throws ETypeDefError, which Load alone catches and turns into -1
 * with a message. The list is touched only after the last device was read, so a bad document
 * cannot leave it half replaced.
 */
#include "core/model/typeXMLstor.h"

#include <limits>
#include <stdexcept>

#include "core/model/DefsValues.h"
#include "core/model/TypeUnitV4.h"
#include "platform/Translate.h"

namespace tervane {

namespace {

// A dictionary that cannot be read; the message names what is wrong.
class ETypeDefError : public std::runtime_error {
  public:
    explicit ETypeDefError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Walks up the parents and prepends each name, so an error message shows the path from the root
// down: for the Reg of an input register, the root's name followed by /Device/inUnit/Reg.
QString Where(const TXmlElement* element) {
    QStringList path;
    for (const TXmlElement* e = element; e; e = e->Parent()) path.prepend(e->Name());
    return path.join(QLatin1Char('/'));
}

const TXmlElement* Child(const TXmlElement* element, const char* name) {
    const TXmlElement* child = element->FindChild(QLatin1String(name));
    if (!child) throw ETypeDefError(TrFormat("%s: element \"%s\" missing", Where(element), name));
    return child;
}

QString Attr(const TXmlElement* element, const char* name) {
    const QString* value = element->FindAttribute(QLatin1String(name));
    if (!value) throw ETypeDefError(TrFormat("%s: attribute \"%s\" missing", Where(element), name));
    return *value;
}

std::int32_t ChildInt(const TXmlElement* element, const char* name) {
    return IntOrMinusOne(Child(element, name)->Text());
}

bool ChildBool(const TXmlElement* element, const char* name) {
    return TextToBool(Child(element, name)->Text());
}

// Parsed in 64 bits first, so that a number too large for the 32-bit field is refused and not cut:
// 2147483647 passes, 2147483648 throws.
std::int32_t StrictInt(const TXmlElement* element) {
    const auto value = ParseInt64Text(element->Text());
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        throw ETypeDefError(
            TrFormat("%s: \"%s\" is not an integer", Where(element), element->Text()));
    return static_cast<std::int32_t>(*value);
}

std::unique_ptr<TPomRegV4> ReadInUnit(const TXmlElement* e) {
    auto reg = std::make_unique<TPomRegV4>();
    reg->IDReg = IntOrMinusOne(Attr(e, "IDReg"));
    reg->Name = Child(e, "Name")->Text();
    reg->PhUnit = Child(e, "PhUnit")->Text();
    const TXmlElement* r = Child(e, "Reg");
    // The cast keeps the low 16 bits, so a -1 from the conversion is stored as 65535.
    reg->Register = static_cast<std::uint16_t>(IntOrMinusOne(Attr(r, "Register")));
    const std::int32_t code = RegTypeCode(Child(r, "RegType")->Text());
    // The mask clears bits 4 to 7 of the code and keeps the rest, and the next line takes the
    // register count from the lowest four bits: a code ending in hex 34 is stored ending in 04 and
    // gives a count of 4.
    reg->RegType = static_cast<std::int32_t>(static_cast<std::uint32_t>(code) & 0xFFFFFF0Fu);
    reg->RegCount = reg->RegType & 0xF;
    reg->SpcFnc = StrictInt(Child(r, "SpcFnc"));
    const TXmlElement* status = Child(e, "Status");
    reg->StatReg = IntOrMinusOne(Attr(status, "StatReg"));
    reg->StatRegM = ChildInt(status, "StatRegM");
    reg->Multiplier = LocaleRealOrZero(Child(e, "Multiplier")->Text());
    const TXmlElement* point = Child(e, "Point");
    reg->IsProgPoint = ChildBool(point, "IsProgPoint");
    reg->PointReg = ChildInt(point, "PointReg");
    reg->PointRegM = ChildInt(point, "PointRegM");
    reg->PointValue = ChildInt(point, "PointValue");
    reg->CanChange = ChildBool(point, "CanChange");
    return reg;
}

std::unique_ptr<TOutRegV4> ReadOutUnit(const TXmlElement* e, const TXmlElement* device) {
    auto reg = std::make_unique<TOutRegV4>();
    reg->IDReg = IntOrMinusOne(Attr(e, "IDReg"));
    // Name is optional here, unlike in ReadInUnit: without a text of its own the output takes the
    // device's name, and [unknown] only when that is missing or empty too.
    if (const TXmlElement* name = e->FindChild(QStringLiteral("Name"))) reg->Name = name->Text();
    if (reg->Name.isEmpty()) {
        const TXmlElement* deviceName = device->FindChild(QStringLiteral("Name"));
        if (deviceName) reg->Name = deviceName->Text();
        if (reg->Name.isEmpty()) reg->Name = QStringLiteral("[unknown]");
    }
    const TXmlElement* r = Child(e, "Reg");
    reg->Register = static_cast<std::uint16_t>(IntOrMinusOne(Attr(r, "Register")));
    reg->RegType = RegTypeCode(Child(r, "RegType")->Text());
    // The count comes from the low 16 bits here, not the low four as for inputs, and RegType keeps
    // the code unmasked.
    reg->RegCount = reg->RegType & 0xFFFF;
    const TXmlElement* point = Child(e, "Point");
    reg->IfPoint = ChildBool(point, "IfPoint");
    reg->PointReg = ChildInt(point, "PointReg");
    reg->PointRegM = ChildInt(point, "PointRegM");
    return reg;
}

std::unique_ptr<TErrorV4> ReadError(const TXmlElement* e) {
    auto error = std::make_unique<TErrorV4>();
    const QString* idErr = e->FindAttribute(QStringLiteral("IDErr"));
    error->Number = idErr ? IntOrMinusOne(*idErr) : -1;  // AddError numbers it anew
    error->ErrCode = ChildInt(e, "ErrCode");
    error->ErrCodeM_OR = ChildInt(e, "ErrCodeM_OR");
    error->Desc = Child(e, "Desc")->Text();
    return error;
}

TTypePtr ReadDevice(const TXmlElement* e) {
    auto type = std::make_shared<TTypeV4>(IntOrMinusOne(Attr(e, "id")));
    type->MBusID = ChildInt(e, "MBusID");
    type->MBusIDM_ORA = ChildInt(e, "MBusIDM_ORA");
    type->Name = Child(e, "Name")->Text();
    for (const TXmlElement* in : FindChildElements(e, QStringLiteral("inUnit")))
        type->AddInReg(ReadInUnit(in));
    for (const TXmlElement* out : FindChildElements(e, QStringLiteral("outUnit")))
        type->AddOutReg(ReadOutUnit(out, e));
    // A device without an Errors element is valid and gets no errors; inside one, each Error must
    // carry ErrCode, ErrCodeM_OR and Desc.
    if (const TXmlElement* errors = e->FindChild(QStringLiteral("Errors")))
        for (const TXmlElement* error : FindChildElements(errors, QStringLiteral("Error")))
            type->AddError(ReadError(error));
    return type;
}

}  // namespace

std::int32_t RegTypeCode(const QString& text) {
    static const struct {
        const char* text;
        std::int32_t code;
    } kCodes[] = {
        {"SINT16", REG_SINT16}, {"UINT16", REG_UINT16}, {"SINT32", REG_SINT32},
        {"UINT32", REG_UINT32}, {"SINT48", REG_SINT48}, {"UINT48", REG_UINT48},
        {"SINT64", REG_SINT64}, {"UINT64", REG_UINT64},
    };
    for (const auto& entry : kCodes)
        if (text == QLatin1String(entry.text)) return entry.code;
    // The text is compared as it stands, so surrounding blanks or lower case end here. This raises
    // no error, and the register is still added to its type.
    return REG_UNKNOWN;
}

int TtypeXMLstor::Load(const QByteArray& document, TTypeListV4* typeList) {
    lastError_.clear();
    if (!typeList) {
        lastError_ = Tr("no type list");
        return -1;
    }
    if (!doc_.LoadFromBytes(document, &lastError_)) return -1;
    const TXmlElement* root = doc_.Root();
    // Any other well-formed document is no dictionary: refused, not taken as
    // one without types.
    if (FindChildElements(root, QStringLiteral("Device")).isEmpty()) {
        lastError_ = QStringLiteral("root element \"%1\" holds no devices").arg(root->Name());
        return -1;
    }
    // Gathered in a local vector first: when the third of five devices throws, the two already
    // read are let go and the list keeps its former types.
    std::vector<TTypePtr> types;
    try {
        for (const TXmlElement* device : FindChildElements(root, QStringLiteral("Device")))
            types.push_back(ReadDevice(device));
    } catch (const ETypeDefError& error) {
        lastError_ = QString::fromStdString(error.what());
        return -1;
    }
    if (types.empty()) return 0;  // nothing to replace the known types with
    typeList->Replace(std::move(types));
    return 0;
}

}  // namespace tervane

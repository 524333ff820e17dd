/*
 * Checks how type dictionary XML becomes a list of types, and how types and their errors are then
 * looked up. Most documents are put together with the helpers from ModelTestUtil.h, loaded into a
 * TTypeListV4 and compared field by field. Some tests load through TtypeXMLstor, which returns 0
 * on success, others through LoadTypeDictionary, which returns a bool and logs a refused document.
 * The lookup tests use hand-made types, so they do not depend on the reader.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "core/common/statusLog.h"
#include "core/model/DevUnitV4.h"
#include "core/model/ModelLink.h"
#include "core/model/typeXMLstor.h"
#include "tests/core/model/ModelTestUtil.h"

namespace tervane {
namespace {

using test::DeviceXml;
using test::Dictionary;
using test::InRegSpec;
using test::InUnitXml;
using test::OutUnitXml;

TEST(RegTypeCode, TextsAreComparedExactly) {
    // The low 16 bits of a code are the number of 16-bit registers and the high bits number the
    // type: 0x30002 is type 3 with two registers. Another case or a trailing space gives -1.
    const struct {
        const char* text;
        std::int32_t code;
    } cases[] = {{"SINT16", 0x00001}, {"UINT16", 0x10001},
                 {"SINT32", 0x20002}, {"UINT32", 0x30002},
                 {"SINT48", 0x40003}, {"UINT48", 0x50003},
                 {"SINT64", 0x60004}, {"UINT64", 0x70004},
                 {"uint16", -1},      {"", -1},
                 {"UINT16 ", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(RegTypeCode(QString::fromLatin1(c.text)), c.code) << c.text;
}

TEST(TypeDictionary, ReadsDefinitionsInDocumentOrder) {
    InRegSpec temp;
    temp.regType = QStringLiteral("SINT32");
    temp.reg = 70000;  // low 16 bits kept
    temp.statReg = 102;
    temp.statMask = 255;
    temp.progPoint = false;
    temp.pointReg = 103;
    InRegSpec wrongCase;
    wrongCase.idReg = 2;
    wrongCase.regType = QStringLiteral("uint16");
    const QByteArray doc = Dictionary(
        DeviceXml(
            8, QStringLiteral("Meter"),
            InUnitXml(temp) + InUnitXml(wrongCase) + OutUnitXml(5, QString()) +
                OutUnitXml(6, QStringLiteral("<name>Valve</name>"), 201, QStringLiteral("Uint16")) +
                QStringLiteral("<Errors><Error IDErr=\"77\"><ErrCode>5</ErrCode>"
                               "<ErrCodeM_OR>0</ErrCodeM_OR><Desc>Broken</Desc></Error>"
                               "</Errors>"),
            0x1200, 0xFF00) +
        QStringLiteral("<device id=\"9\"/>"));
    // The list holds one type although the document has two elements under the root.
    TTypeListV4 list;
    TtypeXMLstor reader;
    ASSERT_EQ(reader.Load(doc, &list), 0) << reader.LastError().toStdString();
    ASSERT_EQ(list.Count(), 1);  // the lower-case "device" is no Device
    const TTypeV4* type = list.At(0);
    EXPECT_EQ(type->id, 8);
    EXPECT_EQ(type->MBusID, 0x1200);
    EXPECT_EQ(type->MBusIDM_ORA, 0xFF00);
    EXPECT_EQ(type->Name, QStringLiteral("Meter"));
    ASSERT_EQ(type->InRegs().size(), 2u);
    const TPomRegV4& in = *type->InRegs()[0];
    // 70000 is 0x11170, so the register becomes 0x1170, or 4464.
    EXPECT_EQ(in.Register, 70000 & 0xFFFF);
    EXPECT_EQ(in.RegType, 0x20002);
    EXPECT_EQ(in.RegCount, 2);
    EXPECT_EQ(in.StatReg, 102);
    EXPECT_EQ(in.StatRegM, 255);
    EXPECT_FALSE(in.IsProgPoint);
    EXPECT_EQ(in.PointReg, 103);
    EXPECT_TRUE(in.CanChange);  // "1" is true
    // An unknown type text in an input gives -241, which is 0xFFFFFF0F; its low byte, 0x0F, is the
    // count of 15. An output keeps -1, and its low 16 bits give 65535.
    EXPECT_EQ(type->InRegs()[1]->RegType, -241);
    EXPECT_EQ(type->InRegs()[1]->RegCount, 15);
    ASSERT_EQ(type->OutRegs().size(), 2u);
    EXPECT_EQ(type->OutRegs()[0]->Name, QStringLiteral("Meter"));  // no Name: the type's
    EXPECT_EQ(type->OutRegs()[1]->Name, QStringLiteral("Valve"));  // "name" serves as Name
    EXPECT_EQ(type->OutRegs()[1]->RegType, -1);
    EXPECT_EQ(type->OutRegs()[1]->RegCount, 65535);
    // Three built-in errors first; the document's one becomes number 4.
    ASSERT_EQ(type->Errors().size(), 4u);
    // Codes of the three built-in errors, then the one from the document. Number is the place in
    // the list counted from 1, so the IDErr of 77 does not show up in it.
    const std::int32_t codes[] = {-3, -4, -1, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(type->Errors()[i]->Number, i + 1);
        EXPECT_EQ(type->Errors()[i]->ErrCode, codes[i]);
    }
    EXPECT_EQ(type->FindError(-1, nullptr)->Desc, QStringLiteral("???"));
}

TEST(TypeDictionary, OutputWithoutAnyNameIsUnknown) {
    // The output has no name and neither does its type, so the fallback to the type's name has
    // nothing to give.
    const QByteArray doc = Dictionary(DeviceXml(1, QString(), OutUnitXml(1, QString())));
    TTypeListV4 list;
    ASSERT_EQ(TtypeXMLstor().Load(doc, &list), 0);
    EXPECT_EQ(list.At(0)->OutRegs()[0]->Name, QStringLiteral("[unknown]"));
}

TEST(TypeDictionary, TextSplitByCommentsReadsWhole) {
    QString pieces;
    // Each comment ends a run of text, so the name reaches the reader in 1000 pieces that must be
    // joined into 2000 characters.
    for (int i = 0; i < 1000; ++i) pieces += QStringLiteral("ab<!-- -->");
    const QByteArray doc = Dictionary(DeviceXml(1, pieces, QString()));
    TTypeListV4 list;
    ASSERT_EQ(TtypeXMLstor().Load(doc, &list), 0);
    EXPECT_EQ(list.At(0)->Name, QStringLiteral("ab").repeated(1000));
}

TEST(TypeDictionary, MultiplierFollowsTheUserLocale) {
    InRegSpec half;
    half.multiplier = QStringLiteral("0.5");
    const QByteArray doc = Dictionary(DeviceXml(1, QStringLiteral("A"), InUnitXml(half)));
    // A default-constructed QLocale is the current default; it is kept to be put back at the end,
    // as the default holds for the whole process.
    const QLocale before;
    TTypeListV4 list;
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(TtypeXMLstor().Load(doc, &list), 0);
    EXPECT_DOUBLE_EQ(list.At(0)->InRegs()[0]->Multiplier, 0.5);
    // German uses a comma as the decimal mark, so "0.5" is not read as a half and the multiplier
    // becomes 0. The load itself still succeeds.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(TtypeXMLstor().Load(doc, &list), 0);
    EXPECT_DOUBLE_EQ(list.At(0)->InRegs()[0]->Multiplier, 0.0);
    QLocale::setDefault(before);
}

namespace {
// The names are numbered, as in a0 and a1, because repeated attribute names would make the
// document malformed and it would be refused for that instead.
QByteArray AttributeRun(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) out += "a" + QByteArray::number(i) + "=\"1\" ";
    return out;
}
}  // namespace

TEST(TypeDictionary, FailedLoadLeavesTheListAndRetryDoesNotDuplicate) {
    const QByteArray good = Dictionary(DeviceXml(0, QStringLiteral("Zero"), QString()) +
                                       DeviceXml(3, QStringLiteral("Three"), InUnitXml({})));
    TTypeListV4 list;
    ASSERT_TRUE(LoadTypeDictionary(&list, good));
    ASSERT_EQ(list.Count(), 2);
    // Kept across the loads below to show that a refused document leaves the very same object in
    // the list.
    TTypeV4* three = list.FindByID(3);

    InRegSpec spc;
    // The replaced text must match what InUnitXml writes, character for character; otherwise the
    // document stays valid and the test fails.
    QString badSpc = InUnitXml(spc).replace(QStringLiteral("<SpcFnc>0</SpcFnc>"),
                                            QStringLiteral("<SpcFnc>x</SpcFnc>"));
    QString noMultiplier =
        InUnitXml(spc).replace(QStringLiteral("<Multiplier>1</Multiplier>"), QString());
    // The first two spoil one element of an input, a number that is no number and a missing
    // Multiplier; the third lacks the MBusID and MBusIDM_ORA that DeviceXml writes.
    const QByteArray bad[] = {
        Dictionary(DeviceXml(5, QStringLiteral("Five"), badSpc)),
        Dictionary(DeviceXml(5, QStringLiteral("Five"), noMultiplier)),
        Dictionary(QStringLiteral("<Device id=\"5\"><Name>x</Name></Device>")),
        QByteArray("<Devices><Device id=\"5\">"),  // not well-formed
        QByteArray(
            "<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Devices>&e;</Devices>"),
        QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100),  // too deep
        // Well-formed, but no dictionary: another root, no devices.
        QByteArray("<html><body>Service unavailable</body></html>"),
        QByteArray("<Devices/>"),
        // More attributes on one element than any dictionary has.
        "<Devices><Device id=\"5\" " + AttributeRun(257) + "/></Devices>",
    };
    // The log may hold lines from other tests, so the new ones are counted from here: one for each
    // refused document.
    const int linesBefore = TStatusLog::Instance().LineCount();
    for (const QByteArray& doc : bad) {
        EXPECT_FALSE(LoadTypeDictionary(&list, doc)) << doc.toStdString();
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.FindByID(3), three);
    }
    EXPECT_EQ(TStatusLog::Instance().LineCount(), linesBefore + int(std::size(bad)));
    EXPECT_FALSE(TStatusLog::Instance().Line(linesBefore).info);

    ASSERT_TRUE(LoadTypeDictionary(&list, good));
    // A good load replaces the content: two types again, not four.
    EXPECT_EQ(list.Count(), 2);
    // A type found before the reload stays usable.
    EXPECT_EQ(three->Name, QStringLiteral("Three"));
}

TEST(TypeList, FindByIdFallsBackToTypeZero) {
    TTypeListV4 list;
    EXPECT_EQ(list.FindByID(0), nullptr);
    list.Add(test::MakeType(3, QStringLiteral("Three"), 0, 0));
    EXPECT_EQ(list.FindByID(7), nullptr);  // no type 0 either
    list.Add(test::MakeType(0, QStringLiteral("Zero"), 0, 0));
    EXPECT_EQ(list.FindByID(3)->Name, QStringLiteral("Three"));
    EXPECT_EQ(list.FindByID(7)->Name, QStringLiteral("Zero"));
    EXPECT_EQ(list.FindByCode(0x4242)->Name, QStringLiteral("Zero"));
}

TEST(TypeList, ExactCodeWinsOverMaskAndLastMaskWins) {
    TTypeListV4 list;
    const struct {
        const char* name;
        std::int32_t mask;
    } types[] = {{"Zero", -1}, {"A", -1}, {"B", 0xFF00}, {"C", 0xFF00}};
    int id = 0;
    for (const auto& t : types) {
        auto type = test::MakeType(id++, QString::fromLatin1(t.name), 0, 0);
        // The ID was already raised when the type was made, so 1 means the first type, Zero. It
        // gets a code of its own, and the other three share 0x1200.
        type->MBusID = id == 1 ? 0x7777 : 0x1200;
        type->MBusIDM_ORA = t.mask;
        list.Add(type);
    }
    EXPECT_EQ(list.FindByCode(0x1200)->Name, QStringLiteral("A"));
    // 0x12AB with its low byte masked off is 0x1200, which fits both B and C; the later one wins.
    // 0x13AB gives 0x1300, fits none, and falls back to type 0.
    EXPECT_EQ(list.FindByCode(0x12AB)->Name, QStringLiteral("C"));
    EXPECT_EQ(list.FindByCode(0x13AB)->Name, QStringLiteral("Zero"));
}

TEST(TypeErrors, MaskRules) {
    TTypeV4 type(1);
    auto add = [&](std::int32_t code, std::int32_t mask, const char* desc) {
        auto e = std::make_unique<TErrorV4>();
        e->ErrCode = code;
        e->ErrCodeM_OR = mask;
        e->Desc = QString::fromLatin1(desc);
        type.AddError(std::move(e));
    };
    // The mask is OR-ed into the code before comparing: 5 | 0x1000 is 0x1005, and 0x1005 itself
    // stays the same, so both find this entry.
    add(0x1005, 0x1000, "or-mask");
    add(0xFF02, 0xFF00, "byte-mask");
    TInUnitV4 channel(nullptr, nullptr);
    channel.ID = 2;
    EXPECT_EQ(type.FindError(5, &channel)->Desc, QStringLiteral("or-mask"));
    EXPECT_EQ(type.FindError(0x1005, &channel)->Desc, QStringLiteral("or-mask"));
    // Channel 2 picks bits 0x202 of the code; t = 0x2 >= 0, so the mask is OR-ed.
    EXPECT_EQ(type.FindError(0x02, &channel)->Desc, QStringLiteral("byte-mask"));
    EXPECT_EQ(type.FindError(255, &channel), nullptr);  // 255 compared unmasked
    // The built-in errors are there on a type made by hand too, next to the two added here.
    EXPECT_EQ(type.FindError(-4, &channel)->Desc, QStringLiteral("! > MAX"));
    // 77 is 0x4D, which the masks turn into 0x104D and 0xFF4D; neither is in the list, so the
    // result is null.
    EXPECT_EQ(type.FindError(77, &channel), nullptr);
}

}  // namespace
}  // namespace tervane

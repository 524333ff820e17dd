/*
 * Checks how XML documents become the model: devices, channels, outputs, parameters and groups are
 * loaded into a root, and current values are then stored on the loaded channels. Small helpers
 * write the XML, and the fixture holds a type list and a root for LoadMainDefinitions to fill. A
 * load replaces the device list and the group list together or, on a bad document, leaves both as
 * they were. Numbers are carried on from one load to the next so that none is reused, and two
 * tests run a reader thread against loads and value stores. The rest covers the XML document class
 * and the conversion of dates, reals and booleans.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <atomic>
#include <set>
#include <thread>

#include "core/common/statusLog.h"
#include "core/model/DefsValues.h"
#include "core/model/ModelLink.h"
#include "core/model/XmlDoc.h"
#include "core/model/mainDBxml.h"
#include "core/model/typeXMLstor.h"
#include "tests/core/model/ModelTestUtil.h"

namespace tervane {
namespace {

// The body is put in unchecked, so a broken fragment such as "<Phdev" yields a document that
// cannot be parsed.
QByteArray Defs(const QString& body) {
    return (QStringLiteral("<?xml version=\"1.0\"?><Defs>") + body + QStringLiteral("</Defs>"))
        .toUtf8();
}

// Goes into each Phdev because a device without AddDate makes the load fail. One date has a time
// and the other has none, so both forms are read.
const QString kDates = QStringLiteral("AddDate=\"12/17/2026 9:56:02 AM\" DelDate=\"1/5/2024\"");

// Passing an empty extra leaves delFlag out altogether, which the loader takes as deleted, unlike
// delFlag="0".
QString Phdev(int id, int typeId, int addr,
              const QString& extra = QStringLiteral("delFlag=\"0\"")) {
    return QStringLiteral("<Phdev id=\"%1\" typeID=\"%2\" MBaddr=\"%3\" %4 %5 name=\"Dev %1\"/>")
        .arg(id)
        .arg(typeId)
        .arg(addr)
        .arg(extra, kDates);
}

// parId names the Phdev the channel belongs to and idReg the input within it; id becomes the
// channel's number. The minimum is passed as text so that malformed numbers can be written. The
// maximum is fixed at 10.25, which the limit checks further down rely on.
QString InUnit(int parId, int idReg, int id, const QString& min = QStringLiteral("0"),
               const QString& extra = QStringLiteral("Deleted=\"0\" UState=\"0\"")) {
    return QStringLiteral(
               "<InUnit parID=\"%1\" IDReg=\"%2\" id=\"%3\" %4 name=\"Ch %3\" PhUnit=\"bar\" "
               "PointValue=\"100\" min=\"%5\" max=\"10.25\" disp=\"2\"/>")
        .arg(parId)
        .arg(idReg)
        .arg(id)
        .arg(extra, min);
}

class MainDefs : public ::testing::Test {
  protected:
    MainDefs() {
        // Type 0 is the fallback for devices whose type id is unknown. Type 8 gives each device
        // three inputs and one output, which the channel counts and numbers below depend on.
        types.Add(test::MakeType(0, QStringLiteral("Zero"), 1, 0));
        types.Add(test::MakeType(8, QStringLiteral("TH-1"), 3, 1));
    }
    bool Load(const QString& body) { return LoadMainDefinitions(&root, Defs(body)); }

    TTypeListV4 types;
    TcmdParms cmd;
    // Declared last because it is built with pointers to types and cmd: members are created in
    // this order and destroyed in reverse, so both outlive it.
    TMainDBParamsV4 root{&types, &cmd};
};

TEST_F(MainDefs, DevicesChannelsOutputsParamsAndGroups) {
    ASSERT_TRUE(
        Load(Phdev(1, 8, 3) + Phdev(2, 5, 4, QString()) + InUnit(1, 1, 21, QStringLiteral("1.5")) +
             InUnit(1, 2, 22, QStringLiteral("-2"), QString()) +
             QStringLiteral(
                 "<OutUnit parID=\"1\" IDReg=\"1\" Deleted=\"0\" id=\"30\" name=\"Fan\" "
                 "STDpoint=\"0\" SemValue=\"7\"/>"
                 "<Param name=\"Timeout\" value=\"500\"/><Param name=\"timeout\" value=\"1\"/>"
                 "<Param name=\"port\" value=\"2\"/><Param name=\"port\" value=\"3\"/>"
                 "<Param name=\"RepOptions\" value=\"x\"/>"
                 "<Group id=\"4\" name=\"Four\"><inUnit id=\"21\"/><inUnit id=\"999\"/>"
                 "<inUnit id=\"22\"/></Group><Group id=\"9\" name=\"Nine\"/>")));
    const auto units = root.Units();
    ASSERT_EQ(units->UnitCount(), 2);
    TUnitV4* d1 = units->FindByNumber(1);
    EXPECT_EQ(d1->Type()->Name, QStringLiteral("TH-1"));
    EXPECT_EQ(d1->MBaddr, 3u);
    EXPECT_FALSE(d1->Deleted);
    EXPECT_EQ(d1->Name, QStringLiteral("Dev 1"));
    const QDate epoch(1899, 12, 30);
    // Dates are days since December 30, 1899, with the time of day as the fraction.
    EXPECT_DOUBLE_EQ(d1->AddDate, epoch.daysTo(QDate(2026, 12, 17)) + EncodeTime(9, 56, 2));
    EXPECT_DOUBLE_EQ(d1->DelDate, epoch.daysTo(QDate(2024, 1, 5)));
    TUnitV4* d2 = units->FindByNumber(2);
    EXPECT_EQ(d2->Type()->Name, QStringLiteral("Zero"));  // type 5 is not known
    EXPECT_TRUE(d2->Deleted);                             // no delFlag: deleted

    TInUnitV4* c21 = units->FindInUnit(21, false);
    ASSERT_NE(c21, nullptr);
    EXPECT_EQ(c21->Device(), d1);
    EXPECT_EQ(c21->Name, QStringLiteral("Ch 21"));
    EXPECT_EQ(c21->PhUnit, QStringLiteral("bar"));
    EXPECT_EQ(c21->PointValue, 100);
    EXPECT_EQ(c21->MIN, 1.5L);
    EXPECT_EQ(double(c21->MAX), 10.25);
    EXPECT_EQ(c21->disp, 2);
    EXPECT_FALSE(c21->Deleted);
    // Found although the channel itself is deleted: the false argument leaves out channels of
    // deleted devices, not deleted channels.
    TInUnitV4* c22 = units->FindInUnit(22, false);
    EXPECT_TRUE(c22->Deleted);    // no "Deleted": deleted
    EXPECT_EQ(c22->UState, 255);  // no "UState": enabled
    EXPECT_EQ(d1->OutUnits()[0]->ID, 30);
    EXPECT_EQ(d1->OutUnits()[0]->Name, QStringLiteral("Fan"));
    EXPECT_FALSE(d1->OutUnits()[0]->STDpoint);
    EXPECT_EQ(d1->OutUnits()[0]->SemValue, 7);

    // Parameter names are case-sensitive, so "timeout" does not overwrite 500. A repeated name
    // takes its last value, here 3, and text that is no number gives -1.
    EXPECT_EQ(root.Params()->Timeout, 500);
    EXPECT_EQ(root.Params()->COMPort, 3);
    EXPECT_EQ(root.Params()->RepOptions, -1);

    const auto groups = root.Groups();
    EXPECT_EQ(groups->Units(), units.get());
    ASSERT_EQ(groups->GroupCount(), 2);
    TGroup* four = groups->FindGroup(4);
    // The member 999 matches no channel and is dropped without failing the load. Channel 22, third
    // in the document, therefore gets index 1, leaving no gap.
    ASSERT_EQ(four->MemberCount(), 2);
    EXPECT_EQ(four->MemberAt(1)->Channel(), c22);
    EXPECT_EQ(four->MemberAt(1)->OrderIndex, 1);
    EXPECT_TRUE(four->IsNew);
    // The highest loaded id is 9, so the counter goes on with 10.
    EXPECT_EQ(groups->AddGroup(QStringLiteral("new"))->ID, 10);
}

TEST_F(MainDefs, BadDocumentsLeaveTheModelAsItWas) {
    ASSERT_TRUE(Load(Phdev(1, 8, 3) + InUnit(1, 1, 21)));
    // Holding the old lists keeps them alive, so the comparisons below cannot be fooled by a new
    // list placed at the same address.
    const auto before = root.Units();
    const auto groupsBefore = root.Groups();
    // Apart from the last, each body describes a device 7 and has one flaw: a decimal comma, an
    // empty number, a missing or misformatted date, or a missing name or id. A loader that applied
    // elements as it read them would leave device 7 behind.
    const QString bad[] = {
        Phdev(7, 8, 3) + InUnit(7, 1, 40, QStringLiteral("1,5")),
        Phdev(7, 8, 3) + InUnit(7, 1, 40, QStringLiteral("")),
        Phdev(7, 8, 3).replace(QStringLiteral("AddDate"), QStringLiteral("Added")),
        Phdev(7, 8, 3).replace(QStringLiteral("12/17/2026"), QStringLiteral("2026-12-17")),
        Phdev(7, 8, 3) + QStringLiteral("<Param value=\"3\"/>"),
        Phdev(7, 8, 3) + QStringLiteral("<Group name=\"x\"/>"),
        Phdev(7, 8, 3) + QStringLiteral("<Group id=\"1\" name=\"x\"><inUnit/></Group>"),
        QStringLiteral("<Phdev"),
    };
    for (const QString& body : bad) {
        // The count before the load is also the index of the line the failure adds, which must be
        // exactly one and marked as an error.
        const int lines = TStatusLog::Instance().LineCount();
        EXPECT_FALSE(Load(body)) << body.toStdString();
        EXPECT_EQ(root.Units(), before);
        EXPECT_EQ(root.Groups(), groupsBefore);
        ASSERT_EQ(TStatusLog::Instance().LineCount(), lines + 1);
        EXPECT_FALSE(TStatusLog::Instance().Line(lines).info);
    }
    EXPECT_EQ(root.Units()->FindByNumber(7), nullptr);

    // Well-formed documents that are no main definitions are refused whole.
    const QByteArray others[] = {
        QByteArray("<html><body>Service unavailable</body></html>"),
        QByteArray("<MainDefinitions/>"),
        QByteArray("<Devices><Device id=\"8\"><Name>TH-1</Name></Device></Devices>"),
    };
    for (const QByteArray& doc : others) {
        const int lines = TStatusLog::Instance().LineCount();
        EXPECT_FALSE(LoadMainDefinitions(&root, doc)) << doc.toStdString();
        EXPECT_EQ(root.Units(), before);
        ASSERT_EQ(TStatusLog::Instance().LineCount(), lines + 1);
    }
}

TEST(XmlDocument, AttributeCountPerElementIsBoundedAndCountedOnlyInTags) {
    // Each attribute gets its own name (a0, a1 and so on), since XML forbids repeating a name
    // within one element and the parser would refuse that for another reason.
    auto run = [](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i) out += " a" + QByteArray::number(i) + "=\"1\"";
        return out;
    };
    const QByteArray many = run(TXmlDocument::kMaxAttributes);
    TXmlDocument doc;
    QString error;
    // '=' in values, text, comments, sections and instructions is not an attribute.
    EXPECT_TRUE(doc.LoadFromBytes("<?xml version=\"1.0\"?><r" + many +
                                      "><e v='a=b=c' w=\"x='y'\"/><!-- <x a=1 b=2> -->"
                                      "<![CDATA[<x a=1>]]>x=y=z</r>",
                                  &error))
        << error.toStdString();
    // The limit is inclusive: exactly kMaxAttributes is accepted, and one more, here on a nested
    // element, is refused.
    EXPECT_EQ(doc.Root()->Attributes().size(), TXmlDocument::kMaxAttributes);
    EXPECT_FALSE(
        doc.LoadFromBytes("<r><e" + run(TXmlDocument::kMaxAttributes + 1) + "/></r>", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("attributes"))) << error.toStdString();
    // A failed load also drops the document that was loaded before it, so no old root remains.
    EXPECT_EQ(doc.Root(), nullptr);
    // A huge element is refused before the parser sees it.
    EXPECT_FALSE(doc.LoadFromBytes("<r" + run(45000) + "/>", &error));
}

// XML turns every line end into a line feed on reading: a carriage return
// in a text must still come back as it was written.
TEST(XmlDocument, TextsKeepEveryCharacterThroughWritingAndReading) {
    // The last text starts with a space and mixes markup characters with a tab and quotes, so
    // escaping and the keeping of white space are checked together.
    for (const QString& text : {QStringLiteral("a\rb"), QStringLiteral("two\r\nlines\n"),
                                QStringLiteral("\r"), QStringLiteral(" <&>\t\" ' ")}) {
        TXmlDocument doc;
        TXmlElement* child = doc.ResetRoot(QStringLiteral("r"))->AddChild(QStringLiteral("t"));
        child->SetText(text);
        TXmlDocument again;
        ASSERT_TRUE(again.LoadFromBytes(doc.SaveToText().toUtf8()));
        EXPECT_EQ(again.Root()->FindChild(QStringLiteral("t"))->Text(), text)
            << doc.SaveToText().toStdString();
    }
}

TEST_F(MainDefs, DeviceWithoutAnyTypeIsLeftOut) {
    // With no type 0 there is no fallback for the unknown type 5. Device 1 is skipped along with
    // its channel, and the load still succeeds with device 2.
    TTypeListV4 noZero;
    noZero.Add(test::MakeType(8, QStringLiteral("TH-1"), 3, 1));
    TMainDBParamsV4 other(&noZero, &cmd);
    ASSERT_TRUE(
        LoadMainDefinitions(&other, Defs(Phdev(1, 5, 1) + Phdev(2, 8, 2) + InUnit(1, 1, 9))));
    EXPECT_EQ(other.Units()->UnitCount(), 1);
    EXPECT_EQ(other.Units()->UnitAt(0)->ID, 2);
}

TEST_F(MainDefs, ReloadKeepsStoredNumbersAndNeverReusesOthers) {
    // Device 1 has three channels; the document numbers only the first.
    const QString doc = Phdev(1, 8, 3) + InUnit(1, 1, 2);
    // At creation the inputs get 1, 2, 3 and the output 4. The document then sets input 1 to 2,
    // which input 2 already has, so input 2 takes the next free number, 5.
    ASSERT_TRUE(Load(doc));
    auto numbers = [&] {
        std::vector<int> n;
        for (const auto& c : root.Units()->FindByNumber(1)->InUnits()) n.push_back(c->ID);
        n.push_back(root.Units()->FindByNumber(1)->OutUnits()[0]->ID);
        return n;
    };
    // Channel 2 was numbered 2 at creation too: it moves past every number.
    EXPECT_EQ(numbers(), (std::vector<int>{2, 5, 3, 4}));
    const int alarmFirst = root.Units()->UnitAt(0)->AlarmUnits()[0]->ID;
    ASSERT_TRUE(Load(doc));
    const std::vector<int> second = numbers();
    EXPECT_EQ(second[0], 2);
    // The second load numbers its new devices from where the first stopped, not from 1. Only the
    // stored number 2 comes back; a number once held by another channel must not return, or old
    // references would reach the wrong one.
    for (std::size_t i = 1; i < second.size(); ++i) EXPECT_GT(second[i], 5);
    EXPECT_GT(root.Units()->UnitAt(0)->AlarmUnits()[0]->ID, alarmFirst);

    // A device added by hand draws on the same counters, so its channels must lie above every
    // number seen after the reload.
    TUnitV4* added = root.Units()->AddNewUnit(types.FindByID(8), 9);
    EXPECT_GT(added->ID, 1);
    for (const auto& c : added->InUnits())
        EXPECT_GT(c->ID, *std::max_element(second.begin(), second.end()));
}

TEST_F(MainDefs, ReadersSeeWholeListsWhileLoadsSwap) {
    QString doc;
    // Twenty devices with three inputs each make the 60 channels the reader expects, although the
    // document describes only one channel per device.
    for (int d = 1; d <= 20; ++d) doc += Phdev(d, 8, d) + InUnit(d, 1, 100 + d);
    ASSERT_TRUE(Load(doc));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            // Taken once per pass, it gives the units and groups of one moment and keeps them
            // alive while they are walked. Fetching the two lists separately could straddle a swap
            // and pair groups with another unit list.
            const TModelSnapshot snap = root.Snapshot();
            int count = 0, unit = -1, channel = -1;
            for (TInUnitV4* ch = snap.units->FirstInUnit(unit, channel, true, true); ch;
                 ch = snap.units->NextInUnit(unit, channel, true, true))
                ++count;
            if (count != 60 || snap.groups->Units() != snap.units.get()) ++bad;
        }
    });
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(Load(doc));
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

TEST_F(MainDefs, CurrentValuesReachTheirChannel) {
    ASSERT_TRUE(Load(Phdev(1, 8, 3) + InUnit(1, 1, 21)));
    EXPECT_EQ(StoreCurrentValue(&root, 999, 1.0, 2.0, 0), nullptr);
    // As a signed 32-bit number this is -1, which must match no channel.
    EXPECT_EQ(StoreCurrentValue(&root, 0xFFFFFFFFu, 1.0, 2.0, 0), nullptr);
    // The call passes error 0, but 11.0 is above the maximum of 10.25, so the limit check sets the
    // error itself.
    TInUnitV4* channel = StoreCurrentValue(&root, 21, 45000.5, 11.0, 0);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetTime(CTX_LIVE), 45000.5);
    EXPECT_EQ(channel->GetValue(CTX_LIVE), 11.0);
    EXPECT_EQ(channel->GetError(CTX_LIVE), ERR_ABOVE_MAX);  // max is 10.25
    EXPECT_EQ(channel->GetPrevError(CTX_LIVE), 0);
    // Until this call the previous error is still 0, which lets a caller compare the new reading
    // with the old one. Afterwards the new reading is the previous one.
    FinishCurrentValue(channel);
    EXPECT_EQ(channel->GetPrevError(CTX_LIVE), ERR_ABOVE_MAX);
    // 5.0 is within the limits, so the error here comes from the -2 passed in and not from the
    // limit check.
    EXPECT_EQ(StoreCurrentValue(&root, 21, 45000.6, 5.0, -2)->GetError(CTX_LIVE), ERR_COMM);
}

// The frame path's store gives the consumers the reading with the one
// before it and keeps it as the previous one in the same step, so the next
// store (also of the same frame) compares with it.
TEST_F(MainDefs, AFrameStoreGivesBothReadingsAndKeepsTheNewOne) {
    ASSERT_TRUE(Load(Phdev(1, 8, 3) + InUnit(1, 1, 21)));
    TInUnitV4* channel = root.Units()->FindInUnit(21, false);
    ASSERT_NE(channel, nullptr);
    TReading current, previous;
    // Both readings are handed back through current and previous, so no FinishCurrentValue call
    // follows.
    ASSERT_TRUE(StoreChannelValue(channel, 45000.5, 11.0, 0, current, previous));
    EXPECT_EQ(current.error, ERR_ABOVE_MAX);  // max is 10.25
    EXPECT_EQ(current.errorStart, 45000.5);
    EXPECT_EQ(previous.error, 0);
    EXPECT_EQ(channel->GetPrevError(CTX_LIVE), ERR_ABOVE_MAX);
    EXPECT_EQ(channel->GetPrevTime(CTX_LIVE), 45000.5);
    // The same error again does not start anew; its end is seen against it.
    ASSERT_TRUE(StoreChannelValue(channel, 45000.6, 12.0, 0, current, previous));
    // The start stays at the first store's time although this reading came at 45000.6.
    EXPECT_EQ(current.errorStart, 45000.5);
    EXPECT_EQ(previous.value, 11.0);
    ASSERT_TRUE(StoreChannelValue(channel, 45000.7, 5.0, 0, current, previous));
    EXPECT_EQ(current.error, 0);
    // Error 0 now against ERR_ABOVE_MAX before is how a consumer sees that the error ended.
    EXPECT_EQ(previous.error, ERR_ABOVE_MAX);
    EXPECT_EQ(channel->GetPrevValue(CTX_LIVE), 5.0);
    EXPECT_FALSE(StoreChannelValue(nullptr, 1.0, 1.0, 0, current, previous));
}

// A reader on another thread never sees a value above MAX without its
// error: the value and its limit check are stored as one.
TEST_F(MainDefs, ReadersNeverSeeAValueBeforeItsLimitCheck) {
    ASSERT_TRUE(Load(Phdev(1, 8, 3) + InUnit(1, 1, 21)));
    TInUnitV4* channel = root.Units()->FindInUnit(21, false);
    ASSERT_NE(channel, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> unchecked{0};
    std::thread reader([&] {
        // GetReadings fetches value and error in one call. Asking for them separately could mix
        // two stores and report a fault that is not there.
        TReading current, previous;
        while (!stop)
            if (channel->GetReadings(CTX_LIVE, current, previous) && current.value > 10.25 &&
                current.error == 0)
                ++unchecked;
    });
    // Values alternate between 5.0 and 50.0 so that the error goes back to 0 before each high
    // value; with high values only, a late limit check would be hidden by the error left from the
    // store before. The loop ends early once a bad reading is caught.
    for (int i = 0; i < 200000 && unchecked == 0; ++i) {
        StoreCurrentValue(&root, 21, 45000.0 + i, i % 2 ? 50.0 : 5.0, 0);
        FinishCurrentValue(channel);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(unchecked, 0);
}

// Numbers from the server at the top of the range leave the counters
// nothing to give: new devices and groups are refused with a line, and no
// number is given twice or wraps around.
TEST_F(MainDefs, NumbersAtTheTopOfTheRangeAreNeverGivenAgain) {
    // The largest signed 32-bit number; one more would wrap to a negative value.
    const QString top = QStringLiteral("2147483647");
    QString doc = Phdev(1, 8, 3) + InUnit(1, 1, 2147483647) +
                  QStringLiteral("<Group id=\"%1\" name=\"G\"/>").arg(top);
    ASSERT_TRUE(Load(doc));
    ASSERT_TRUE(Load(doc + Phdev(2147483647, 8, 4)));  // a second load, a device at the top
    // Lines from the two loads are removed, so that only the two refusals below are counted.
    TStatusLog::Instance().Clear();
    const auto units = root.Units();
    ASSERT_EQ(units->UnitCount(), 2);
    // Every channel keeps a number of its own above 0.
    std::set<std::int32_t> numbers;
    // The walk includes deleted and disabled channels, since their numbers are taken as well.
    int unit = -1, channel = -1;
    for (TInUnitV4* ch = units->FirstInUnit(unit, channel, true, true); ch;
         ch = units->NextInUnit(unit, channel, true, true)) {
        // Several channels may share 0, so it is left out of the uniqueness check.
        if (ch->ID == 0) continue;  // no number left for it
        EXPECT_GT(ch->ID, 0);
        EXPECT_TRUE(numbers.insert(ch->ID).second) << ch->ID;
    }
    // Both refusals return null, leave the counts unchanged and write one error line each.
    EXPECT_EQ(units->AddNewUnit(types.FindByID(8), 5), nullptr);
    EXPECT_EQ(root.Groups()->AddGroup(QStringLiteral("H")), nullptr);
    EXPECT_EQ(units->UnitCount(), 2);
    EXPECT_EQ(root.Groups()->GroupCount(), 1);
    const auto lines = TStatusLog::Instance().Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].info);
    EXPECT_FALSE(lines[1].info);
}

TEST(DefsValues, DatesRealsAndBooleans) {
    const QDate epoch(1899, 12, 30);
    const double day = epoch.daysTo(QDate(2026, 12, 17));
    // 12 AM is midnight and adds nothing to the day, while 12:30 PM is half past twelve. The last
    // entry is day 0, a valid date, so failure has to show as an empty result and not as 0.
    const struct {
        const char* text;
        double value;
    } dates[] = {{"12/17/2026 9:56:02 AM", day + EncodeTime(9, 56, 2)},
                 {"12/17/2026 12:00:00 AM", day},
                 {"12/17/2026 12:30:00 PM", day + EncodeTime(12, 30, 0)},
                 {"12/17/2026 11:59:59 PM", day + EncodeTime(23, 59, 59)},
                 {"12/17/2026", day},
                 {"12/30/1899", 0}};
    for (const auto& d : dates) {
        const auto value = ParseEnUsDateTime(QString::fromLatin1(d.text));
        ASSERT_TRUE(value) << d.text;
        EXPECT_DOUBLE_EQ(*value, d.value) << d.text;
    }
    // A month or day outside the calendar, and hour 13 on a 12-hour clock, are refused instead of
    // being rolled over.
    for (const char* badDate : {"13/1/2026", "2/30/2026", "12/17/2026 13:00:00 PM", "", "x"})
        EXPECT_FALSE(ParseEnUsDateTime(QString::fromLatin1(badDate))) << badDate;
    EXPECT_EQ(FormatEnUsDateTime(day + EncodeTime(9, 56, 2)),
              QStringLiteral("12/17/2026 9:56:02 AM"));
    EXPECT_EQ(FormatEnUsDateTime(day + EncodeTime(21, 5, 0)),
              QStringLiteral("12/17/2026 9:05:00 PM"));
    // A time of exactly midnight is left out, so the text is the date alone. Hours are written
    // without a leading zero, minutes and seconds with one.
    EXPECT_EQ(FormatEnUsDateTime(day), QStringLiteral("12/17/2026"));

    EXPECT_EQ(ParseEnUsReal(QStringLiteral("1.5")), 1.5);
    EXPECT_FALSE(ParseEnUsReal(QStringLiteral("1,5")));
    EXPECT_FALSE(ParseEnUsReal(QStringLiteral("inf")));
    EXPECT_EQ(FormatEnUsReal(1.5), QStringLiteral("1.50"));
    // Any non-zero integer counts as true, as does "true" in either case; other words, "yes" among
    // them, are false.
    for (const char* t : {"1", "-1", "TRUE", "true", "7"})
        EXPECT_TRUE(TextToBool(QString::fromLatin1(t))) << t;
    for (const char* t : {"0", "False", "yes", ""})
        EXPECT_FALSE(TextToBool(QString::fromLatin1(t))) << t;
    EXPECT_EQ(IntOrMinusOne(QStringLiteral("12x")), -1);
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
    EXPECT_EQ(IntOrMinusOne(QStringLiteral("4294967297")), 1);  // cut to 32 bits
}

TEST(SampleDocuments, LoadIntoAModel) {
    TTypeListV4 types;
    TcmdParms cmd;
    TMainDBParamsV4 root(&types, &cmd);
    // The types come first because the main definitions look up each device's type while loading.
    ASSERT_TRUE(LoadTypeDictionary(&types, test::ReadDataFile("typedefs.xml")));
    EXPECT_EQ(types.Count(), 4);
    ASSERT_TRUE(LoadMainDefinitions(&root, test::ReadDataFile("maindefs.xml")));
    const auto units = root.Units();
    EXPECT_EQ(units->UnitCount(), 4);
    int count = 0, unit = -1, channel = -1;
    for (TInUnitV4* ch = units->FirstInUnit(unit, channel, true, true); ch;
         ch = units->NextInUnit(unit, channel, true, true)) {
        ++count;
        // Finding the same channel again by its number shows that no earlier channel shares it and
        // that its device is not deleted.
        EXPECT_EQ(units->FindInUnit(ch->ID, false), ch);
    }
    EXPECT_EQ(count, 14);
    EXPECT_EQ(root.Groups()->GroupCount(), 3);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(root.Groups()->GroupAt(g)->MemberCount(), 4);
    EXPECT_EQ(root.Params()->BaudRate, 9600);
    EXPECT_EQ(units->FindInUnit(16, false)->Name, QStringLiteral("Supply voltage"));
    EXPECT_EQ(units->FindByNumber(4)->AlarmUnits().size(), 8u);
    EXPECT_EQ(units->FindByNumber(1)->AlarmUnits().size(), 1u);
}

}  // namespace
}  // namespace tervane

/*
 * Serialises alarm lists, activity states and the alarm maps of units and channels, and compares
 * the complete text with a literal. Element order, escaping, number format and the way default
 * texts are left out are therefore all fixed by these tests. The first two tests build their lists
 * by hand, while the later ones need a test installation with the alarm model installed on its
 * root. The last test goes through the root to the store and looks at how failure is reported.
 */
#include <gtest/gtest.h>

#include "config/AlarmXML.h"
#include "config/alarms.h"
#include "core/model/DevListV4.h"
#include "core/model/mainDBxml.h"
#include "tests/views/LiveTestUtil.h"

namespace tervane {
namespace {

const char* kHead = "<?xml version=\"1.0\"?>";
// The document text of the store's document model: head, body, line end.
std::string Doc(const std::string& body) {
    return kHead + body + "\n";
}

TEST(AlarmXML, AlarmsDocumentIsExact) {
    TASActivityStates states;
    TAlarmStates alarms;
    QString text;
    TAlarmXMLStor stor(&states);
    ASSERT_EQ(stor.Serialize(text, alarms), 0);
    // A MaxID of -1 stands for a list that has never given out an ID, because the first ID is 0.
    EXPECT_EQ(text.toStdString(), Doc("<Alarms MaxID=\"-1\"/>"));

    TAlarmState a;
    // The name holds the characters that need escaping in the markup, while the line break in the
    // description is expected to come out unchanged.
    a.Name = "Tank <high> & \"full\"";
    a.Desc = "line1\nline2";
    a.StartDelaySec = 90;
    a.SendSMS().Enabled = true;
    a.SendSMS().Texts().FinishMsgText = "Done";
    // The SMS default differs from the e-mail default, so it is written.
    a.SendEmail().Texts().StartManyMsgText = DefaultSmsStartManyText();
    a.SendEmail().Texts().FinishMsgText = "";
    // One item serves both schedules. The expected text shows different recipients in each, so a
    // schedule must hold its own copy. State 2 is not in the empty states list, yet its ID is
    // written as it stands.
    TASScheduleItem item(nullptr, &states);
    item.ActivityStateID = 2;
    item.Recipients = QStringList{"+123", "456"};
    a.SendSMS().Schedule().AddWithID(3, item);
    // The blank in "a b" makes the writer quote that recipient; "+123" and "456" are joined bare.
    item.Recipients = QStringList{"ann@x.org", "a b"};
    a.SendEmail().Schedule().AddWithID(0, item);
    a.Sound().Enabled = true;
    a.Sound().SetFileName("/snd/a.wav");
    ASSERT_EQ(alarms.AddNext(a, false), 0);
    TAlarmState b;
    b.Name = "Second";
    // Adding ID 4 and deleting it again leaves one alarm but keeps MaxID at 4, so a used ID is not
    // handed out a second time.
    ASSERT_EQ(alarms.AddState(4, b, false), 0);
    ASSERT_EQ(alarms.DeleteByID(4), 0);

    ASSERT_EQ(stor.Serialize(text, alarms), 0);
    // True is written as -1 and false as 0. A text still at its default becomes a bare element, as
    // the first two SMS texts do. The e-mail text is built from the default function, so the
    // expectation follows a change of that wording.
    const QString expected =
        QString::fromStdString(kHead) +
        "<Alarms MaxID=\"4\"><Alarm ID=\"0\">"
        "<Name>Tank &lt;high&gt; &amp; &quot;full&quot;</Name><Desc>line1\nline2</Desc>"
        "<Enabled>-1</Enabled><AlEnabled>0</AlEnabled><StDelayS>90</StDelayS>"
        "<FinDelayS>0</FinDelayS>"
        "<SMS><Enabled>-1</Enabled><CustSettings>0</CustSettings>"
        "<NotifyTexts><StOneMsg/><StManyMsg/><FinMsg>Done</FinMsg></NotifyTexts>"
        "<Schedule MaxID=\"3\"><SchItem ID=\"3\"><ActStID>2</ActStID>"
        "<Recipients>+123,456</Recipients></SchItem></Schedule></SMS>"
        "<Email><Enabled>0</Enabled><CustSettings>0</CustSettings>"
        "<NotifyTexts><StOneMsg/><StManyMsg>" +
        DefaultSmsStartManyText().toHtmlEscaped() +
        "</StManyMsg><FinMsg/></NotifyTexts>"
        "<Schedule MaxID=\"0\"><SchItem ID=\"0\"><ActStID>2</ActStID>"
        "<Recipients>ann@x.org,&quot;a b&quot;</Recipients></SchItem></Schedule></Email>"
        "<Sound><Enabled>-1</Enabled><FilePath>/snd/a.wav</FilePath></Sound>"
        "</Alarm></Alarms>\n";
    EXPECT_EQ(text.toStdString(), expected.toStdString());
}

TEST(AlarmXML, ActivityStatesDocumentIsExact) {
    TASActivityStates states;
    TASActivityState s;
    // The untouched state supplies the defaults for ID 0. Changing s afterwards must not alter the
    // entry already added.
    states.Add(s);
    s.Name = "Work";
    // The five-field form is stored with seven fields: a 0 is put in front and a * at the end,
    // giving "0 0 8 * * 1-5 *".
    s.FromTime.SetCronFormat("0 8 * * 1-5");
    s.Duration.SetParts(0, 0, 0, 0, 9, 30, 0);
    states.AddWithID(5, s);
    QString text;
    ASSERT_EQ(TActivityStatesXMLStor().Serialize(text, states), 0);
    EXPECT_EQ(text.toStdString(),
              Doc("<ActStates MaxID=\"5\">"
                  "<ActState ID=\"0\"><Name>Always</Name><FromTime>0 0 0 * * * *</FromTime>"
                  "<Duration>0,0,0,0,23,59,59</Duration></ActState>"
                  "<ActState ID=\"5\"><Name>Work</Name><FromTime>0 0 8 * * 1-5 *</FromTime>"
                  "<Duration>0,0,0,0,9,30,0</Duration></ActState></ActStates>"));
}

TEST(AlarmXML, MapDocumentsAreExactAndEmptyMapsGiveNoText) {
    test::TestInstallation inst(1, 1);
    InstallAlarmModel(inst.root.get());
    TInUnitV4* ch = inst.channels[0];
    TAlarmUnitV4 unit(nullptr, 10, -1);
    unit.ID = 7;
    // The old content makes the first check meaningful: the serialiser must clear the text, not
    // just leave it alone.
    QString text = "x";
    TAlarmUnitXMLStor().Serialize(text, unit);
    EXPECT_TRUE(text.isEmpty());
    TinUnitAlarmXMLStor().Serialize(text, *ch);
    EXPECT_TRUE(text.isEmpty());

    // Entered as 3 then 1 but written by ascending ID, and the value keeps its sign.
    unit.Assignments = {{3, 2}, {1, -5}};
    TAlarmUnitXMLStor().Serialize(text, unit);
    EXPECT_EQ(text.toStdString(),
              Doc("<AlarmUnit ID=\"7\"><Alarms><Alarm ID=\"1\">-5</Alarm><Alarm ID=\"3\">2</Alarm>"
                  "</Alarms></AlarmUnit>"));

    // Codes are written in ascending order, but the alarms of a code stay in the order they were
    // added, 4 before 1. Code 3 with its list cleared still gets an element, unlike a map with no
    // codes, which gives no text.
    ch->Alarms().AddAlarm(12, 4);
    ch->Alarms().AddAlarm(12, 1);
    ch->Alarms().AddAlarm(3, 0);
    ch->Alarms().Table()[3].clear();
    TinUnitAlarmXMLStor().Serialize(text, *ch);
    EXPECT_EQ(text.toStdString(),
              Doc("<Errors><Error ID=\"3\"/><Error ID=\"12\"><Alarm>4</Alarm><Alarm>1</Alarm>"
                  "</Error></Errors>"));
    // The store's writers are the serialisers.
    EXPECT_EQ(inst.root->Store()->InUnitAlarmText(*ch), text);
}

TEST(AlarmXML, StoringGoesThroughTheRoot) {
    test::TestInstallation inst(1, 1);
    EXPECT_EQ(StoreAlarmStates(inst.root.get()), -1);  // no lists yet
    InstallAlarmModel(inst.root.get());
    // The terminal's store has no database: the failure is reported.
    EXPECT_EQ(StoreAlarmStates(inst.root.get()), -1);
    // Both calls return -1, so these pointers tell the cases apart: the lists exist and outlast
    // the failed store.
    EXPECT_NE(AlarmStatesOf(inst.root.get()), nullptr);
    EXPECT_NE(ActivityStatesOf(inst.root.get()), nullptr);
}

}  // namespace
}  // namespace tervane

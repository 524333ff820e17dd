/*
 * Drives the device and group configuration pages over a sample installation, with message boxes
 * answered by script and window messages recorded. Selecting a tree node builds property rows for
 * that object; edits stay in the rows until Apply writes them to the model and posts
 * UM_CONFIG_CHANGED, on which the fixture refreshes the tree. Selecting another node while edits
 * are pending asks first. Rows are built anew on selection and on Apply, so tests look them up
 * again afterwards. Storing to the definitions database fails here, which is logged while the
 * changed model stays as it is.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "config/DevConfFrame.h"
#include "config/DevSetFrame.h"
#include "config/groupConfigFrame.h"
#include "core/common/WindowMessages.h"
#include "core/model/DevUnitV4.h"
#include "tests/config/cfg_fixture.h"
#include "views/groupTreeFrame.h"
#include "views/inUnitListViewFrame.h"

namespace tervane::test::cfg {
namespace {

// The comma in the last name is deliberate test data: a list of checked alarms is shown joined by
// commas, so splitting that text would break this name in two.
const TvalDescArray kAlarms = {{10, QStringLiteral("Fire")},
                               {11, QStringLiteral("Flood")},
                               {12, QStringLiteral("Smoke, heavy")}};

// The devices page over the sample installation, with the main window's
// answer to UM_CONFIG_CHANGED (the tree follows the list again).
struct DevicesPage : Installation {
    // The installation is the base class, so the root exists before the page is built and is
    // destroyed after it.
    TDevConfFr page;
    RecordingWindow window;
    int installs = 0;

    DevicesPage() {
        // The frame and the property frame inside it each take the window separately.
        page.devConfigFr->SetMainWindow(&window);
        page.devConfigFr->DevSetFr->SetMainWindow(&window);
        page.devConfigFr->DevSetFr->SetAlarmListSource([](TMainDBParamsV4*) { return kAlarms; });
        page.devConfigFr->SetInstallStarter([this] { ++installs; });
        window.onMessage = [this](unsigned msg) {
            if (msg == UM_CONFIG_CHANGED) page.devConfigFr->RefreshTree();
        };
        page.Localize();
        page.SetParams(root.get());
        // Fills the tree from the root set just before; Select finds nothing until the nodes
        // exist.
        page.devConfigFr->Refresh();
        // Outside advanced mode the property grid is locked, so the editing tests depend on this.
        page.SetAdvancedMode(1);
        page.resize(800, 500);
        // Qt reports a child as visible only when its parents are shown, and several tests ask
        // isVisible.
        page.show();
    }
    TinstDevFr* Tree() const { return page.devConfigFr->instDevFr; }
    TDevSetFr* Props() const { return page.devConfigFr->DevSetFr; }
    // Nodes are found by the address of the model object; the result is null once the object has
    // left the tree.
    QTreeWidgetItem* Node(const void* object) const { return Tree()->FindNode(object); }
    // Goes through the tree's current item, as a click would, so it also triggers the question
    // about unsaved edits.
    void Select(const void* object) { Tree()->TreeView->setCurrentItem(Node(object)); }
    // Refers into the live rows. Do not keep the reference across a selection or an Apply, which
    // replace the rows.
    TpropTreeEl& Row(int group, int item) { return Props()->propEditFr->Rows()[group].items[item]; }
    // Skips the in-place editor, so it must report the change itself; writing the value alone
    // would not mark the page as modified.
    void Edit(int group, int item, const QString& value) {
        Row(group, item).value = value;
        Props()->settingsChanged(true);
    }
};

TEST(DeviceTree, ShowsDevicesAndTheirItemsWithMarks) {
    DevicesPage p;
    QTreeWidget* tree = p.Tree()->TreeView;
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Hall north");
    QTreeWidgetItem* north = tree->topLevelItem(0);
    // Children come in the order inputs, outputs, alarm outputs: three, one and one for this
    // device.
    ASSERT_EQ(north->childCount(), 5);
    EXPECT_EQ(north->child(0)->text(0), QString::fromUtf8("Hall north temperature [ °C ]"));
    EXPECT_EQ(north->child(2)->text(0),
              QString::fromUtf8("Hall north dew point [ °C ] (disabled)"));
    EXPECT_EQ(north->child(2)->foreground(0).color(), QColor(128, 128, 128));
    // An enabled channel carries no colour of its own and follows the palette, while a disabled
    // one is set to grey.
    EXPECT_EQ(north->child(0)->data(0, Qt::ForegroundRole), QVariant());
    EXPECT_EQ(north->child(3)->text(0), "Hall north fan (output)");
    EXPECT_TRUE(north->child(4)->text(0).endsWith(" (alarm)"));
    EXPECT_EQ(tree->topLevelItem(3)->childCount(), 4 + 1 + 8);

    // A deleted device loses its node; the other nodes are kept.
    QTreeWidgetItem* pump = tree->topLevelItem(2);
    // Device takes a zero-based index in tree order, while Channel takes a channel ID. Removing
    // index 1 moves the pump node from position 2 to 1.
    p.Device(1)->Deleted = true;
    p.page.devConfigFr->RefreshTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0), north);
    EXPECT_EQ(tree->topLevelItem(1), pump);
}

TEST(DeviceTree, SelectionDecidesButtonsAndPropertyRows) {
    DevicesPage p;
    TdevConfigFr* conf = p.page.devConfigFr;
    TUnitV4* north = p.Device(0);
    // Only a device can be removed and only an input can be toggled. The button names the action,
    // so enabled channel 1 offers "Disable" and disabled channel 3 offers "Enable"; items that
    // cannot be toggled show "Enable" on a greyed button.
    const struct {
        const void* object;
        bool del, enable;
        QString enableText;
        int kind;
        QString title;
    } cases[] = {
        {north, true, false, "Enable", kDevSetDevice, "Physical device properties"},
        {p.Channel(1), false, true, "Disable", kDevSetInput, "Input device properties"},
        {p.Channel(3), false, true, "Enable", kDevSetInput, "Input device properties"},
        {north->OutUnits()[0].get(), false, false, "Enable", kDevSetOutput,
         "Output device properties"},
        {north->AlarmUnits()[0].get(), false, false, "Enable", kDevSetAlarmOutput,
         "Alarm device properties"},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, as the loop's checks share their lines.
        SCOPED_TRACE(c.title.toStdString());
        p.Select(c.object);
        EXPECT_EQ(conf->DelButton->isEnabled(), c.del);
        EXPECT_EQ(conf->btnEnable->isEnabled(), c.enable);
        EXPECT_EQ(conf->btnEnable->text(), c.enableText);
        // The menu hides an action in the same cases where its button is merely greyed.
        EXPECT_EQ(conf->mniRemove->isVisible(), c.del);
        EXPECT_EQ(conf->mniEnable->isVisible(), c.enable);
        EXPECT_EQ(p.Props()->BuiltKind(), c.kind);
        EXPECT_EQ(p.Props()->NameLabel->text(), c.title);
    }
    // The alarm output from the last case is still selected here.
    EXPECT_EQ(p.Row(0, 0).value, "TH-1");
    p.Select(north);
    EXPECT_EQ(p.Row(0, 1).value, "Hall north");
    EXPECT_EQ(p.Row(0, 2).value, "2025-03-14 08:30:00");
    EXPECT_EQ(p.Row(0, 3).value, "1");
    // Showing a device after a clear builds the device rows again.
    p.Props()->Clear();
    EXPECT_EQ(p.Props()->NameLabel->text(), "Properties");
    // Calls the frame directly, without a change of selection in the tree.
    p.Props()->ShowDevice(p.Device(2));
    EXPECT_EQ(p.Props()->BuiltKind(), kDevSetDevice);
    EXPECT_EQ(p.Row(0, 1).value, "Pump line");
}

TEST(DeviceTree, EnableTogglesTheChannelAndSaysTheStoreFailed) {
    DevicesPage p;
    p.Select(p.Channel(1));
    p.page.devConfigFr->btnEnableClick();
    // UState is 1 for a disabled channel and 0 for an enabled one. The change holds even though
    // storing it failed.
    EXPECT_EQ(p.Channel(1)->UState, 1);
    EXPECT_EQ(p.window.Count(UM_CONFIG_CHANGED), 1);
    EXPECT_TRUE(StatusLogHas("Not stored in the definitions database"));
    EXPECT_TRUE(p.Node(p.Channel(1))->text(0).endsWith("(disabled)"));
    EXPECT_EQ(p.page.devConfigFr->btnEnable->text(), "Disable");  // until the next selection
    // The tree reports only a change of current item, so the selection has to leave the channel
    // and return before the button text is worked out again.
    p.Select(p.Device(0));
    p.Select(p.Channel(1));
    EXPECT_EQ(p.page.devConfigFr->btnEnable->text(), "Enable");
    p.page.devConfigFr->btnEnableClick();
    EXPECT_EQ(p.Channel(1)->UState, 0);
    EXPECT_FALSE(p.Node(p.Channel(1))->text(0).contains("disabled"));
}

TEST(DeviceTree, RemoveAsksAndMarksTheDeviceDeleted) {
    DevicesPage p;
    MessageBoxAnswers boxes;
    TUnitV4* north = p.Device(0);
    p.Select(north);
    // The answer is queued before the click, because the question is asked inside the click
    // handler.
    boxes.Answer(MsgResult::No);
    p.page.devConfigFr->DelButtonClick();
    EXPECT_FALSE(north->Deleted);
    EXPECT_EQ(p.window.Count(UM_CONFIG_CHANGED), 0);

    boxes.Answer(MsgResult::Yes);
    // This time the page's own handler is called; it must lead to the same question and removal.
    p.page.devConfigFrDelButtonClick();
    ASSERT_EQ(boxes.Count(), 2);
    // Index 1 is the second question, since the recorder keeps the refused one as well.
    EXPECT_EQ(boxes.Asked()[1].text, "Are you sure that You want to delete this unit?");
    EXPECT_EQ(boxes.Asked()[1].caption, "Deleting");
    EXPECT_TRUE(north->Deleted);
    // Deleting a device marks its channels too, which is what takes them out of the groups checked
    // below.
    EXPECT_TRUE(north->InUnits()[0]->Deleted);
    EXPECT_EQ(p.window.Count(UM_CONFIG_CHANGED), 1);
    EXPECT_EQ(p.Node(north), nullptr);
    EXPECT_EQ(p.Tree()->TreeView->topLevelItemCount(), 3);
    // The hall group keeps only the south channels.
    TGroup* hall = p.root->Groups()->FindGroup(1);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->MemberCount(), 2);

    // A channel selected: nothing is removed.
    p.Select(p.Channel(5));
    p.page.devConfigFr->DelButtonClick();
    EXPECT_EQ(boxes.Count(), 2);
}

TEST(DeviceTree, InstallNeedsAPort) {
    DevicesPage p;
    MessageBoxAnswers boxes;
    boxes.Answer(MsgResult::Ok);
    // Port 0 means that none is defined. The installer is then not started and a message appears
    // instead; with port 2 it starts.
    p.root->Params()->COMPort = 0;
    p.page.devConfigFr->NewButtonClick();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Asked()[0].text, "There is no communication port defined!");
    EXPECT_EQ(p.installs, 0);
    p.root->Params()->COMPort = 2;
    p.page.devConfigFr->NewButtonClick();
    EXPECT_EQ(p.installs, 1);
}

TEST(DeviceTree, AdvancedModeShowsPanelsAndUnlocksTheGrid) {
    DevicesPage p;
    TdevConfigFr* conf = p.page.devConfigFr;
    EXPECT_TRUE(conf->AdvConfPanel->isVisible());
    EXPECT_TRUE(p.Props()->ButtonPanel->isVisible());
    EXPECT_TRUE(p.Props()->propEditFr->Editable());
    // One call on the page reaches both nested frames: it hides their panels and locks the grid.
    p.page.SetAdvancedMode(0);
    EXPECT_FALSE(conf->AdvConfPanel->isVisible());
    EXPECT_FALSE(p.Props()->ButtonPanel->isVisible());
    EXPECT_FALSE(p.Props()->propEditFr->Editable());
    EXPECT_EQ(conf->Advanced(), 0);
}

TEST(DevicePropertyPage, EditsAChannelsLimitsAndDecimals) {
    DevicesPage p;
    TInUnitV4* humidity = p.Channel(2);  // its decimals may be changed
    p.Select(humidity);
    // Group 1 holds the minimum, maximum and decimals in that order. Decimals are shown as a
    // sample number, here "0.0" for one place.
    EXPECT_EQ(p.Row(1, 0).value, "0");
    EXPECT_EQ(p.Row(1, 1).value, "100");
    EXPECT_EQ(p.Row(1, 2).value, "0.0");
    EXPECT_EQ(p.Row(1, 2).kind, pkList);

    // Min through its in-place editor, typed with blanks.
    QWidget* editor = OpenEditor(*p.Props()->propEditFr, 1, 0);
    ASSERT_NE(editor, nullptr);
    // The blank is dropped when the limit is read, so "1 2.5" becomes 12.5.
    qobject_cast<QLineEdit*>(editor)->setText("1 2.5");
    PressKey(editor, Qt::Key_Return);
    EXPECT_TRUE(p.Props()->Modified());
    EXPECT_TRUE(p.Props()->ApplyBT->isEnabled());
    // These edits join the one typed above, and a single Apply has to write the four together.
    p.Edit(1, 1, "95");
    p.Edit(1, 2, "0.00");
    p.Edit(0, 1, "Humidity");
    p.Props()->ApplyBTClick();
    EXPECT_DOUBLE_EQ(double(humidity->MIN), 12.5);
    EXPECT_DOUBLE_EQ(double(humidity->MAX), 95);
    // PointValue is ten to the power of the decimals, so the two places of "0.00" give 100.
    EXPECT_EQ(humidity->PointValue, 100);
    EXPECT_EQ(humidity->Name, "Humidity");
    EXPECT_FALSE(p.Props()->Modified());
    EXPECT_FALSE(p.Props()->ApplyBT->isEnabled());
    // One Apply sends one message of each kind, however many rows were edited.
    EXPECT_EQ(p.window.Count(UM_CONFIG_CHANGED), 1);
    EXPECT_EQ(p.window.Count(UM_INSTALL_LIST_CHANGED), 1);
    EXPECT_TRUE(StatusLogHas("Not stored in the definitions database"));
    EXPECT_EQ(p.Row(1, 0).value, "12.5");
    EXPECT_EQ(p.Node(humidity)->text(0), "Humidity [ %RH ]");

    // Revert brings back the channel's values.
    p.Edit(1, 1, "7");
    p.Props()->RevertBTClick();
    // Revert reads the channel again, so it returns to the applied 95 and not to the original 100.
    EXPECT_EQ(p.Row(1, 1).value, "95");
    EXPECT_FALSE(p.Props()->Modified());

    // A channel with fixed decimals shows them read-only.
    p.Select(p.Channel(1));
    EXPECT_EQ(p.Row(1, 2).kind, pkReadOnly);
    EXPECT_EQ(p.Row(1, 2).value, "0.0");
}

TEST(DevicePropertyPage, WalkingOverDecimalsNotOfferedKeepsThem) {
    DevicesPage p;
    TInUnitV4* humidity = p.Channel(2);
    humidity->PointValue = 10000000;  // 7 decimals, more than the choices offer
    p.Select(humidity);
    // Ten million is ten to the seventh, hence seven zeros after the point.
    EXPECT_EQ(p.Row(1, 2).value, "0.0000000");
    QWidget* editor = OpenEditor(*p.Props()->propEditFr, 1, 2);
    ASSERT_NE(editor, nullptr);
    // Return commits the editor without a choice being made. The text matches none of the offered
    // entries and must not be replaced by one of them.
    PressKey(editor, Qt::Key_Return);
    EXPECT_EQ(p.Row(1, 2).value, "0.0000000");
    // An unrelated edit gives Apply something to do. It writes the decimals row as well, so a
    // value changed by the walk would reach the channel here.
    p.Edit(0, 1, "Renamed");
    p.Props()->ApplyBTClick();
    EXPECT_EQ(humidity->Name, "Renamed");
    EXPECT_EQ(humidity->PointValue, 10000000);
}

TEST(DevicePropertyPage, SmallLimitsShowAsPlainDecimalsAndSurviveAWalk) {
    DevicesPage p;
    TInUnitV4* humidity = p.Channel(2);
    // General number formatting would turn this into an exponent such as -1.5e-07, which the row
    // must not show.
    humidity->MIN = -0.00000015;
    humidity->MAX = 0.00001;
    p.Select(humidity);
    EXPECT_EQ(p.Row(1, 0).value, "-0.00000015");
    EXPECT_EQ(p.Row(1, 1).value, "0.00001");
    QWidget* editor = OpenEditor(*p.Props()->propEditFr, 1, 0);
    ASSERT_NE(editor, nullptr);
    // Down commits the minimum and moves on to the maximum. The next editor opens with a delay, so
    // the test waits for it before pressing Return there.
    PressKey(editor, Qt::Key_Down);
    ASSERT_TRUE(WaitUntil([&] { return p.Props()->propEditFr->Editing(); }, 2000));
    PressKey(p.Props()->propEditFr->EditLink()->Editor(), Qt::Key_Return);
    EXPECT_EQ(p.Row(1, 0).value, "-0.00000015");
    EXPECT_EQ(p.Row(1, 1).value, "0.00001");
    p.Edit(0, 1, "Renamed");
    p.Props()->ApplyBTClick();
    // The limits have gone from number to text and back, so the text must carry enough digits to
    // restore them.
    EXPECT_DOUBLE_EQ(double(humidity->MIN), -0.00000015);
    EXPECT_DOUBLE_EQ(double(humidity->MAX), 0.00001);
}

TEST(DevicePropertyPage, UnreadableLimitKeepsTheChannelAsItWas) {
    DevicesPage p;
    MessageBoxAnswers boxes;
    boxes.Answer(MsgResult::Ok);
    TInUnitV4* humidity = p.Channel(2);
    p.Select(humidity);
    p.Edit(0, 1, "Renamed");
    // One bad limit stops the whole Apply: the valid new name is not written either, no message is
    // posted and the edits stay pending for correction.
    p.Edit(1, 0, "abc");
    p.Props()->ApplyBTClick();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(humidity->Name, "Hall north humidity");
    EXPECT_DOUBLE_EQ(double(humidity->MIN), 0);
    EXPECT_TRUE(p.Props()->Modified());
    EXPECT_EQ(p.window.Count(UM_CONFIG_CHANGED), 0);
}

TEST(DevicePropertyPage, DeviceMessagesAttachAlarmsById) {
    DevicesPage p;
    // A second alarm named "Fire", and a second definition with the first
    // one's description, which shares its row and keeps its own alarms.
    p.Props()->SetAlarmListSource([](TMainDBParamsV4*) {
        TvalDescArray alarms = kAlarms;
        alarms.push_back({13, QStringLiteral("Fire")});
        return alarms;
    });
    // The twin definition must be added before the channel is selected, because the message rows
    // are built at that moment.
    TTypeV4* th1 = p.types.FindByID(8);
    auto twin = std::make_unique<TErrorV4>();
    twin->ErrCode = 9;
    twin->Desc = QStringLiteral("Sensor break");
    // The type takes ownership here, and twin is empty afterwards.
    th1->AddError(std::move(twin));
    TInUnitV4* temp = p.Channel(1);
    // Arguments are the error code, then the alarm ID: code 2 raises alarm 12 and the twin's code
    // 9 raises alarm 11.
    temp->Alarms().AddAlarm(2, 12);
    temp->Alarms().AddAlarm(9, 11);
    p.Select(temp);

    // Row positions are looked up by caption, so the test does not depend on the order of the
    // definitions. This reference is good only until the first Apply.
    TpropTreeArray& rows = p.Props()->propEditFr->Rows()[2].items;
    QStringList captions;
    for (const TpropTreeEl& row : rows) captions << row.caption;
    EXPECT_EQ(captions.count("Sensor break"), 1);
    const int brk = int(captions.indexOf("Sensor break"));
    const int shortCircuit = int(captions.indexOf("Sensor short circuit"));
    ASSERT_GE(brk, 0);
    ASSERT_GE(shortCircuit, 0);
    EXPECT_EQ(rows[shortCircuit].value, "Smoke, heavy");
    EXPECT_EQ(rows[brk].kind, pkCheckList);
    ASSERT_EQ(rows[brk].choices.size(), 4);

    // The second "Fire" through the row's editor; the alarm whose name holds
    // a comma stays checked on the other row.
    auto* combo = qobject_cast<TCheckedComboBox*>(OpenEditor(*p.Props()->propEditFr, 2, brk));
    ASSERT_NE(combo, nullptr);
    // Choices follow the alarm list, so index 3 is alarm 13 and index 1 is alarm 11. They are
    // checked in reverse, yet stored as 11, 13.
    combo->SetChecked(3, true);
    combo->SetChecked(1, true);
    PressKey(combo, Qt::Key_Return);
    EXPECT_TRUE(p.Props()->Modified());
    p.Props()->ApplyBTClick();
    // Refers to the channel's own map, so it shows the result of both Apply calls below.
    const auto& table = temp->Alarms().Table();
    ASSERT_EQ(table.count(1), 1u);
    // The shared row writes to code 1, the first definition with that text; code 9 keeps its own
    // alarm, as checked below.
    EXPECT_EQ(table.at(1), (std::vector<std::int32_t>{11, 13}));
    ASSERT_EQ(table.count(2), 1u);
    EXPECT_EQ(table.at(2), (std::vector<std::int32_t>{12}));
    ASSERT_EQ(table.count(9), 1u);
    EXPECT_EQ(table.at(9), (std::vector<std::int32_t>{11}));

    // Unchecking every alarm of a row leaves its code with an empty list
    // (Apply built the rows anew, so the row is looked up again).
    for (valDesc& choice : p.Row(2, shortCircuit).choices) choice.value &= ~kValDescChecked;
    // The checks were changed in the rows directly, so the page has to be told before Apply.
    p.Props()->settingsChanged(true);
    p.Props()->ApplyBTClick();
    ASSERT_EQ(table.count(2), 1u);
    EXPECT_TRUE(table.at(2).empty());

    // Reloaded from the channel, the checks are where they were put.
    p.Select(p.Device(0));
    p.Select(temp);
    const TpropTreeEl& reloaded = p.Row(2, brk);  // the rows were built anew
    // Flood and Fire appear in list order. Two alarms are named "Fire", and the checks on choices
    // 0 and 3 show that they are told apart by ID.
    EXPECT_EQ(reloaded.value, "Flood,Fire");
    EXPECT_FALSE(reloaded.choices[0].value & kValDescChecked);
    EXPECT_TRUE(reloaded.choices[3].value & kValDescChecked);
}

TEST(DevicePropertyPage, AnAlarmNamedWithACommaAttaches) {
    DevicesPage p;
    p.Props()->SetAlarmListSource([](TMainDBParamsV4*) {
        return TvalDescArray{{4, QStringLiteral("a,b")}};
    });
    TInUnitV4* temp = p.Channel(1);
    p.Select(temp);
    auto* combo = qobject_cast<TCheckedComboBox*>(OpenEditor(*p.Props()->propEditFr, 2, 0));
    ASSERT_NE(combo, nullptr);
    // The row text "a,b" could equally mean two alarms called a and b, so the checks, not the
    // text, have to decide what is attached.
    combo->SetChecked(0, true);
    PressKey(combo, Qt::Key_Return);
    p.Props()->ApplyBTClick();
    EXPECT_EQ(temp->Alarms().AllAlarmIds(), (std::set<std::int32_t>{4}));
    // Applied again without a change, and after a reload, it stays.
    p.Props()->settingsChanged(true);
    p.Props()->ApplyBTClick();
    p.Select(p.Device(0));
    p.Select(temp);
    EXPECT_EQ(p.Row(2, 0).value, "a,b");
    EXPECT_EQ(temp->Alarms().AllAlarmIds(), (std::set<std::int32_t>{4}));
}

TEST(DevicePropertyPage, OutputSourceAndAlarmOutputValues) {
    DevicesPage p;
    TOutUnitV4* fan = p.Device(0)->OutUnits()[0].get();
    fan->LinkedInput = 5;
    p.Select(fan);
    EXPECT_EQ(p.Row(1, 0).value, QString::fromUtf8("Hall south temperature [°C] (5)"));
    // The number in the closing brackets is the channel ID, and Apply takes the source from it:
    // "(10)" sets LinkedInput to 10.
    p.Edit(1, 0, "Line flow [m3/h] (10)");
    p.Props()->ApplyBTClick();
    EXPECT_EQ(fan->LinkedInput, 10);
    p.Channel(10)->Deleted = true;
    // Leaving the output and coming back rebuilds its rows, and the deleted source then shows as
    // no device.
    p.Select(p.Device(0));
    p.Select(fan);
    EXPECT_EQ(p.Row(1, 0).value, "(No device)");

    TAlarmUnitV4* horn = p.Device(0)->AlarmUnits()[0].get();
    // Durations are shown as words: 0 is "none", 32 is "short" and 64 is "long".
    horn->Assignments[11] = 64;
    p.Select(horn);
    const TpropTreeArray& rows = p.Props()->propEditFr->Rows()[1].items;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].caption, "Fire");
    EXPECT_EQ(rows[0].value, "none");
    EXPECT_EQ(rows[1].value, "long");
    p.Edit(1, 2, "short");
    p.Props()->ApplyBTClick();
    // Apply writes a value for each listed alarm, so the untouched alarm 10 gains an explicit 0
    // where it had no entry before.
    EXPECT_EQ(horn->Assignments,
              (std::map<std::int32_t, std::int64_t>{{10, 0}, {11, 64}, {12, 32}}));
}

TEST(DevicePropertyPage, LeavingAnEditedItemAsksFirst) {
    DevicesPage p;
    MessageBoxAnswers boxes;
    TInUnitV4* humidity = p.Channel(2);
    p.Select(humidity);
    p.Edit(0, 1, "Asked");
    // No drops the edit and lets the selection move on; Yes, further down, applies it before
    // moving.
    boxes.Answer(MsgResult::No);
    p.Select(p.Channel(1));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Asked()[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(humidity->Name, "Hall north humidity");
    p.Select(humidity);
    p.Edit(0, 1, "Asked");
    boxes.Answer(MsgResult::Yes);
    p.Select(p.Channel(1));
    EXPECT_EQ(humidity->Name, "Asked");
}

TEST(DevicePropertyPage, CancelKeepsTheEditedItem) {
    DevicesPage p;
    MessageBoxAnswers boxes;
    TInUnitV4* humidity = p.Channel(2);
    p.Select(humidity);
    p.Edit(0, 1, "Edited");
    p.Edit(1, 1, "77");
    boxes.Answer(MsgResult::Cancel);
    p.Select(p.Channel(1));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Asked()[0].text,
              "Device settings have been changed. Do you want to save changes?");
    // After Cancel the tree goes back to the edited channel without rebuilding its rows, since
    // that would lose the pending values.
    EXPECT_EQ(p.Props()->InputItem()->Channel(), humidity);
    EXPECT_EQ(p.Row(0, 1).value, "Edited");
    EXPECT_EQ(p.Row(1, 1).value, "77");
    EXPECT_TRUE(p.Props()->Modified());
    EXPECT_TRUE(p.Props()->ApplyBT->isEnabled());
    EXPECT_EQ(p.Tree()->TreeView->currentItem(), p.Node(humidity));
    EXPECT_EQ(humidity->Name, "Hall north humidity");
    // The edits are still there to apply.
    p.Props()->ApplyBTClick();
    EXPECT_EQ(humidity->Name, "Edited");
    EXPECT_DOUBLE_EQ(double(humidity->MAX), 77);
}

TEST(DevicePropertyPage, TitleAndNamesAreReadable) {
    DevicesPage p;
    EXPECT_EQ(p.Props()->NameLabel->text(), "Properties");
    p.Select(p.Channel(1));
    QTreeView* tree = p.Props()->propEditFr->VST();
    EXPECT_GE(tree->columnWidth(0), 155);
    // The cast is needed because QTreeView makes this function protected while its base class has
    // it public. The call is virtual, so the tree's own version still runs.
    EXPECT_GE(tree->columnWidth(0), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0));
    // Nothing is elided in the names column.
    const QFontMetrics metrics(tree->font());
    for (const QString& name :
         {QStringLiteral("Device message -> Event"), QStringLiteral("Sensor short circuit")})
        EXPECT_GE(tree->columnWidth(0), metrics.horizontalAdvance(name) + 2 * tree->indentation())
            << name.toStdString();
}

// A window that handles messages, as the main window does.
class HostWindow : public QWidget, public RecordingWindow {};

// No main window is set here. The page must find its receiver among its parents, and it is the
// host that handles messages.
TEST(DeviceTree, MessagesReachTheEnclosingWindow) {
    Installation inst;
    HostWindow host;
    // The host owns the page as its child and is destroyed before the installation the page refers
    // to.
    auto* page = new TDevConfFr(&host);
    page->SetParams(inst.root.get());
    page->devConfigFr->Refresh();
    page->devConfigFr->instDevFr->TreeView->setCurrentItem(
        page->devConfigFr->instDevFr->FindNode(inst.Channel(1)));
    page->devConfigFr->btnEnableClick();
    EXPECT_EQ(host.Count(UM_CONFIG_CHANGED), 1);
}

TEST(GroupPage, ShowsChannelsAndGroupsReadOnly) {
    Installation inst;
    TgroupConfigFr page;
    RecordingWindow window;
    page.SetMainWindow(&window);
    page.SetParams(inst.root.get());
    page.RefreshAll();
    page.show();
    for (QPushButton* b : {page.AddGroup, page.DelGroup, page.AddToGroup, page.RemFromGroup})
        EXPECT_FALSE(b->isVisible());
    // The hidden buttons alone do not prevent changes, so the group tree has to be read-only as
    // well.
    EXPECT_TRUE(page.groupTreeFr->ReadOnly());
    const auto* list = page.inUnitListViewFr->Model();
    // 14 channels, one of them disabled.
    EXPECT_EQ(list->rowCount(), 13);
    EXPECT_EQ(page.groupTreeFr->Model()->GroupRowCount(), 3);
    // Filling the page must not look like an edit, so no message is expected.
    EXPECT_EQ(window.messages.size(), 0u);
}

TEST(GroupPage, AddingChannelsStopsAtTwelveMembers) {
    Installation inst;
    TgroupConfigFr page;
    RecordingWindow window;
    page.SetMainWindow(&window);
    page.SetParams(inst.root.get());
    page.RefreshAll();
    TGroup* packing = inst.root->Groups()->FindGroup(3);
    // The target group is chosen first, since the button handler adds the selected channels to it.
    page.groupTreeFr->SelectGroup(packing, false);
    // Selects the 13 enabled channels, one more than a group may hold, so the limit of 12 must cut
    // the addition short.
    page.inUnitListViewFr->ListV()->selectAll();
    page.AddToGroupClick();
    EXPECT_EQ(packing->MemberCount(), TgroupConfigFr::kMaxMembers);
    // One message covers the whole batch, not one for each channel added.
    EXPECT_EQ(window.Count(UM_GROUPS_CHANGED), 1);
    EXPECT_TRUE(StatusLogHas("Not stored in the definitions database"));
}

}  // namespace
}  // namespace tervane::test::cfg

// The panel editor frame: files through the frame, popups, modes, a picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolBar>

#include "panel_fixture.h"
#include "panels/IndicatorKinds.h"
#include "panels/Visual_Frame.h"
#include "tests/support/TestSupport.h"
#include "tests/views/LiveTestUtil.h"

namespace tervane {
namespace {

using test::MessageBoxAnswers;
using test::TempSettings;
using test::TestInstallation;

// Every kind with all its settings, as another machine wrote it: a comma
// decimal, Windows separators in the relative path, a channel without a
// row (4711), blank-only texts.
QByteArray PanelText() {
    // Three shapes and eight entries under Indicators, the last of which has the shape kind
    // otLabel. The two LimitSectorPercent values differ in their decimal sign, 12,500 and 10.000,
    // so the reader has to accept both in one file. BGPath names a place that does not exist,
    // which leaves the relative path as the way to the picture.
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<IndicAreas>
  <Area>
    <No>1</No>
    <AskingIntervalSec>12</AskingIntervalSec>
    <BGPath>C:\nowhere\plan.png</BGPath>
    <BGPathRelConf>..\pics\plan.png</BGPathRelConf>
    <Shapes>
      <Shape><Left>420</Left><Top>20</Top><ObjType>otLabel</ObjType>
        <Settings><Caption>  </Caption><Font>Arial,9,B,,,,1,65280</Font></Settings></Shape>
      <Shape><Left>20</Left><Top>250</Top><ObjType>otLabel</ObjType>
        <Settings><Caption>Boiler room</Caption><Font>Arial,14,B,I,,,1,128</Font></Settings></Shape>
      <Shape><Left>400</Left><Top>240</Top><ObjType>otShape</ObjType>
        <Settings><PenStyle>psSolid</PenStyle><LineWidth>2</LineWidth><FrameColor>255</FrameColor>
          <Color>536870911</Color><Angle>7.250</Angle><Height>60</Height><Width>90</Width>
          <Shape>stStar</Shape><Rounding>30</Rounding></Settings></Shape>
    </Shapes>
    <Indicators>
      <Indicator><IDLogDev>1</IDLogDev><Left>20</Left><Top>20</Top><ObjType>otVMeter</ObjType>
        <Settings><Color>0</Color><BkColor>16777215</BkColor><Steps>5</Steps><Substeps>2</Substeps>
          <FontSize>11</FontSize><ShowValue>-1</ShowValue><ShowName1>-1</ShowName1>
          <ValueFormat>##0.00</ValueFormat><LimitSectorPercent>12,500</LimitSectorPercent></Settings></Indicator>
      <Indicator><IDLogDev>2</IDLogDev><Left>160</Left><Top>20</Top><ObjType>otHBar</ObjType>
        <Settings><Color>16744448</Color><BkColor>16777215</BkColor><MinWidth>5</MinWidth>
          <ShowValue>-1</ShowValue><ShowName1>-1</ShowName1><ValueFormat>#0.0</ValueFormat></Settings></Indicator>
      <Indicator><IDLogDev>3</IDLogDev><Left>160</Left><Top>120</Top><ObjType>otTank</ObjType>
        <Settings><ValueColor>16777215</ValueColor><ValueBkColor>0</ValueBkColor><Color>4378879</Color>
          <BkColor>16777215</BkColor><Style>1</Style><CraterWidth>20</CraterWidth><Height>110</Height>
          <Width>80</Width><ShowValue>-1</ShowValue><ValueFormat>##0.0</ValueFormat></Settings></Indicator>
      <Indicator><IDLogDev>1</IDLogDev><Left>260</Left><Top>120</Top><ObjType>ot270Meter</ObjType>
        <Settings><ArrowShape>1</ArrowShape><ShowUnit>-1</ShowUnit><ShowName1>-1</ShowName1>
          <FontSize>8</FontSize><LimitSectorPercent>10.000</LimitSectorPercent></Settings></Indicator>
      <Indicator><IDLogDev>2</IDLogDev><Left>300</Left><Top>20</Top><ObjType>otValue</ObjType>
        <Settings><ValueFormat>0.00</ValueFormat><FontValue>Arial,12,B,,,,1,0</FontValue>
          <BkColor>16777215</BkColor><ShowName1>-1</ShowName1></Settings></Indicator>
      <Indicator><IDLogDev>3</IDLogDev><Left>20</Left><Top>300</Top><ObjType>otTimeDisplay</ObjType>
        <Settings><SourceUnit>tsuSeconds</SourceUnit><Indicate>tiHMS</Indicate>
          <ValueUnitSpace>0</ValueUnitSpace><UnitStyle>usShortName</UnitStyle>
          <ValuesSeparator> </ValuesSeparator><ValueFormat>#00.00</ValueFormat><BkColor>0</BkColor>
          <FontValue>Arial,9,B,,,,1,65280</FontValue></Settings></Indicator>
      <Indicator><IDLogDev>4711</IDLogDev><Left>300</Left><Top>120</Top><ObjType>otLED</ObjType>
        <Settings><LEDShape>sRound</LEDShape><LEDPosition>lpTop</LEDPosition><LEDHeight>20</LEDHeight>
          <LEDWidth>20</LEDWidth><LEDColorOff>14671839</LEDColorOff>
          <MeasCond>vvtCurr,rvtMin,0,ovrL,65280;0;ON</MeasCond>
          <MeasCond>vvtMax,rvtCustom,12.5,ovrG,255;-1;ALARM</MeasCond>
          <ShowName>-1</ShowName><Spacing>5</Spacing></Settings></Indicator>
      <Indicator><IDLogDev>5</IDLogDev><Left>0</Left><Top>0</Top><ObjType>otLabel</ObjType>
        <Settings/></Indicator>
    </Indicators>
  </Area>
</IndicAreas>
)");
}

// A whole TVisualFrame in edit mode with rows to bind to. The member order matters: the frame is
// declared last, so it is built after the settings and destroyed before the generator whose rows
// it points to.
struct FramePanel {
    TempSettings settings;
    TestInstallation inst{1, 3, 0, 100};
    TCurrTableGen gen{nullptr};
    QTemporaryDir dir;
    TVisualFrame frame;

    FramePanel() {
        // The rows are built before the frame gets them, so indicators from a file can find their
        // channel while the file is being opened.
        gen.Rebuild(inst.root->Units());
        frame.SetCurrMeasList(&gen.Rows());
        frame.SetEditMode(true);
        frame.resize(1000, 560);
        frame.show();
    }
    TVisConfig& Config() { return frame.Config(); }
    // The panel file in <dir>/panels and its background in <dir>/pics.
    QString WritePanelWithPicture() {
        // The two folders are siblings: from panels/p.tvp, ..\pics\plan.png leads up one level and
        // down to pics/plan.png. Moving either folder breaks the lookup the tests rely on.
        QDir(dir.path()).mkpath(QStringLiteral("panels"));
        QDir(dir.path()).mkpath(QStringLiteral("pics"));
        QImage picture(500, 380, QImage::Format_RGB32);
        picture.fill(QColor(230, 240, 250));
        // Vertical lines at x = 0, 50, ... 450, ten in all, over the plain fill.
        for (int x = 0; x < 500; x += 50)
            for (int y = 0; y < 380; ++y) picture.setPixel(x, y, qRgb(200, 210, 230));
        EXPECT_TRUE(picture.save(dir.filePath(QStringLiteral("pics/plan.png"))));
        const QString path = dir.filePath(QStringLiteral("panels/p.tvp"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Not closed by hand: the QFile destructor flushes and closes on return, before a caller
        // opens the path.
        file.write(PanelText());
        return path;
    }
};

TEST(PanelFrame, APanelFileReadsIntoTheFrameAndWritesBackEqual) {
    FramePanel panel;
    const QString path = panel.WritePanelWithPicture();
    ASSERT_TRUE(panel.frame.OpenFile(path));
    TVisConfig& config = panel.Config();
    EXPECT_EQ(config.CurrentFile(), path);
    EXPECT_EQ(config.AskingInterval(), 12);
    // The time field shows the interval as a time after midnight, so 12 seconds read as 00:00:12.
    EXPECT_EQ(panel.frame.dtpAskIndicators->time(), QTime(0, 0, 12));
    // Found through the relative path with Windows separators.
    EXPECT_EQ(config.BackgroundPath(),
              QDir::cleanPath(panel.dir.filePath(QStringLiteral("pics/plan.png"))));
    EXPECT_TRUE(panel.frame.tbtnClearPlan->isEnabled());
    // Filling the panel from a file must not count as a change by the user.
    EXPECT_FALSE(panel.frame.tbtnSave->isEnabled());
    ASSERT_EQ(config.Shapes().Count(), 3);
    ASSERT_EQ(config.Indicators().Count(), 7);  // the label under Indicators is skipped
    TIndicatorObj* led = config.Indicators().Indicator(6);
    EXPECT_EQ(led->ChannelNumber(), 4711);
    // Channel 4711 has no row. The indicator is still created and keeps its number, so that saving
    // does not lose it.
    EXPECT_FALSE(led->IsBound());
    // Written as 12,500 in the file: the comma is a decimal sign here, not a thousands separator.
    EXPECT_DOUBLE_EQ(config.Indicators().Indicator(0)->LimitSectorPercent, 12.5);

    // The copy goes into the same folder as the source, so the relative picture path must come out
    // the same apart from its separators.
    const QString copy = panel.dir.filePath(QStringLiteral("panels/copy.tvp"));
    ASSERT_EQ(config.SaveToFile(copy), 0);
    TPanelFileData original;
    TPanelFileData written;
    // Parsed straight from the text, without passing through the frame. It is the yardstick for
    // the copy, whose settings have been through the live objects.
    ASSERT_TRUE(ParsePanelFile(PanelText(), original));
    ASSERT_TRUE(ReadPanelFile(copy, written));
    EXPECT_EQ(written.askingInterval, 12);
    // The absolute path that was really found replaces the dead one from the file.
    EXPECT_EQ(written.bgPath, config.BackgroundPath());
    EXPECT_EQ(written.bgPathRelConf, QStringLiteral("../pics/plan.png"));
    // The parser keeps the label entry under Indicators, and only the panel drops it. Taking it
    // off here turns eight parsed entries into the seven that were written.
    original.indicators.removeLast();
    ASSERT_EQ(written.shapes.size(), original.shapes.size());
    ASSERT_EQ(written.indicators.size(), original.indicators.size());
    // Settings are compared position by position, so their order counts as well as their names and
    // values. The ASSERT on the sizes keeps the loop inside both lists; on failure it leaves this
    // lambda only, and the next object is still compared.
    auto same = [](const TPanelObjRec& a, const TPanelObjRec& b) {
        EXPECT_EQ(a.channel, b.channel);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.top, b.top);
        EXPECT_EQ(a.kindName, b.kindName);
        ASSERT_EQ(a.settings.size(), b.settings.size()) << a.kindName.toStdString();
        for (int i = 0; i < a.settings.size(); ++i) {
            EXPECT_EQ(a.settings[i].first, b.settings[i].first);
            // These two are real numbers whose spelling may change on writing, for example 12,500
            // against a form with a point, so their values are compared. The other settings have
            // to match as text.
            if (a.settings[i].first == QLatin1String("LimitSectorPercent") ||
                a.settings[i].first == QLatin1String("Angle"))
                EXPECT_DOUBLE_EQ(PanelReadReal(a.settings[i].second),
                                 PanelReadReal(b.settings[i].second));
            else
                EXPECT_EQ(a.settings[i].second, b.settings[i].second)
                    << a.kindName.toStdString() << " " << a.settings[i].first.toStdString();
        }
    };
    for (int i = 0; i < original.shapes.size(); ++i) same(written.shapes[i], original.shapes[i]);
    for (int i = 0; i < original.indicators.size(); ++i)
        same(written.indicators[i], original.indicators[i]);
}

// A large panel whose objects were restacked is saved in stacking order,
// and read back and saved again it gives the same bytes.
TEST(PanelFrame, ALargeRestackedPanelSavesInStackingOrderAndRoundTripsByteForByte) {
    FramePanel panel;
    TVisConfig& config = panel.Config();
    QWidget* surface = config.Surface();
    for (int i = 0; i < 600; ++i) {
        // Every tenth indicator gets a number without a row, 60 of the 600, so unbound ones take
        // part in sorting and saving too. The others share three channels.
        const std::int32_t channel = i % 10 == 9 ? 4711 : panel.inst.channels[i % 3]->ID;
        // Walks through the kinds from otHBar to otLED in turn; i % n starts again at otHBar after
        // the last one. This relies on the enum values between the two being contiguous.
        const auto kind = TObjType(otHBar + i % (otLED - otHBar + 1));
        // A grid of 30 columns, 30 pixels apart: i = 31 goes to (30, 30), i = 599 to (870, 570).
        // No two indicators share a place, so a position identifies one object in the comparison
        // below.
        config.Indicators().AddIndicatorKeepChannel(surface,
                                                    {channel, i % 30 * 30, i / 30 * 30, kind});
    }
    // The shapes lie in a row at 700, 31 pixels apart and below the grid, so their positions are
    // unique as well.
    for (int i = 0; i < 30; ++i)
        config.Shapes().AddShape(surface, {i * 31, 700, i % 2 ? otLabel : otShape}, false);
    for (int i = 0; i < config.Indicators().Count(); ++i) {
        QWidget* control = config.Indicators().Indicator(i)->Control();
        // Indices divisible by both 7 and 11, such as 0 and 77, are raised and then lowered, so
        // they end up at the back. Swapping the two lines would give another order.
        if (i % 7 == 0) control->raise();
        if (i % 11 == 0) control->lower();
    }
    config.Shapes().Shape(5)->Control()->raise();
    // The places of the objects in stacking order, back to front.
    std::vector<QPoint> indicatorsStacked, shapesStacked;
    // Qt keeps child widgets in stacking order: raise() moves one to the end of children(),
    // lower() to the beginning. This gives an expectation independent of the document's own
    // sorting. Children that are neither indicator nor shape match nothing and are passed over.
    for (QObject* child : surface->children()) {
        for (int i = 0; i < config.Indicators().Count(); ++i)
            if (config.Indicators().Indicator(i)->Control() == child)
                indicatorsStacked.push_back(static_cast<QWidget*>(child)->pos());
        for (int i = 0; i < config.Shapes().Count(); ++i)
            if (config.Shapes().Shape(i)->Control() == child)
                shapesStacked.push_back(static_cast<QWidget*>(child)->pos());
    }

    const QString first = panel.dir.filePath(QStringLiteral("first.tvp"));
    ASSERT_EQ(config.SaveToFile(first), 0);
    TPanelFileData written;
    ASSERT_TRUE(ReadPanelFile(first, written));
    // The counts are asserted first, because the loops below index up to 600 and 30 without
    // another check.
    ASSERT_EQ(written.indicators.size(), 600);
    ASSERT_EQ(written.shapes.size(), 30);
    // Indicators and shapes are checked apart, since the file holds them in separate lists; their
    // order relative to each other is not compared.
    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(QPoint(written.indicators[i].left, written.indicators[i].top),
                  indicatorsStacked[std::size_t(i)])
            << i;
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(QPoint(written.shapes[i].left, written.shapes[i].top),
                  shapesStacked[std::size_t(i)])
            << i;

    // Opened in the same frame, so the 630 objects already there have to be replaced. Any left
    // over would show up in the second file.
    ASSERT_TRUE(panel.frame.OpenFile(first));
    const QString second = panel.dir.filePath(QStringLiteral("second.tvp"));
    ASSERT_EQ(config.SaveToFile(second), 0);
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // Equal bytes mean that reading and writing settle at once: a second pass changes neither
    // order, nor number spelling, nor settings.
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST(PanelFrame, ABadOrTruncatedFileLeavesTheOpenPanelUntouched) {
    FramePanel panel;
    const QString good = panel.WritePanelWithPicture();
    ASSERT_TRUE(panel.frame.OpenFile(good));
    const QString bad = panel.dir.filePath(QStringLiteral("panels/bad.tvp"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first 900 bytes end long before the closing tags, so the XML begins well and then breaks
    // off. A reader that filled the panel while parsing would already have touched it by then.
    file.write(PanelText().left(900));
    // Closed by hand, because the frame reads the file while this QFile is still in scope.
    file.close();
    MessageBoxAnswers answers;
    // The answer must be waiting before OpenFile runs, as the failure is reported in a message box
    // during the call.
    answers.Answer(MsgResult::Ok);
    EXPECT_FALSE(panel.frame.OpenFile(bad));
    EXPECT_EQ(answers.Count(), 1);
    // Path, objects and interval are all checked, since a half-done load could replace one and
    // keep the others.
    EXPECT_EQ(panel.Config().CurrentFile(), good);
    EXPECT_EQ(panel.Config().Indicators().Count(), 7);
    EXPECT_EQ(panel.Config().Shapes().Count(), 3);
    EXPECT_EQ(panel.Config().AskingInterval(), 12);
    // A file that could not be read must not move to the top of the recent files.
    EXPECT_NE(panel.frame.RecentFiles().value(0), bad);

    // A missing file: listed and recorded, the panel stays.
    const QString missing = panel.dir.filePath(QStringLiteral("gone.tvp"));
    // True although nothing was loaded: a missing file is treated differently from a damaged one,
    // which gives false and stays off the top of the list.
    EXPECT_TRUE(panel.frame.OpenFile(missing));
    EXPECT_EQ(panel.Config().Indicators().Count(), 7);
    EXPECT_EQ(panel.frame.RecentFiles().value(0), missing);
}

TEST(PanelFrame, SaveFollowsChangesAndRecentFilesAreKept) {
    // Lives outside the block because the frame keeps a lambda that refers to it; the list has to
    // outlast the frame.
    QStringList stored;
    {
        FramePanel panel;
        panel.frame.SetCurrentFileStore([&stored](const QString& path) { stored << path; });
        const QString path = panel.WritePanelWithPicture();
        ASSERT_TRUE(panel.frame.OpenFile(path));
        EXPECT_EQ(stored, QStringList{path});  // once per open
        EXPECT_FALSE(panel.frame.tbtnSave->isEnabled());
        QWidget* control = panel.Config().Indicators().Indicator(1)->Control();
        // Indicator 1 is the horizontal bar at left 160, so moving it by 20 makes 180, the value
        // read back from the file below. The press also restacks it.
        test::Drag(control, {20, 0});
        EXPECT_TRUE(panel.frame.tbtnSave->isEnabled());
        panel.frame.tbtnSaveClick();
        EXPECT_FALSE(panel.frame.tbtnSave->isEnabled());
        // Saving reports the path again, even though it has not changed since the file was opened.
        EXPECT_EQ(stored, (QStringList{path, path}));
        // A file that is gone is still recorded, once.
        const QString gone = panel.dir.filePath(QStringLiteral("gone.tvp"));
        EXPECT_TRUE(panel.frame.OpenFile(gone));
        EXPECT_EQ(stored, (QStringList{path, path, gone}));
        TPanelFileData data;
        ASSERT_TRUE(ReadPanelFile(path, data));
        // The pressed bar came to the front, so it is written last.
        EXPECT_EQ(data.indicators.last().kindName, QStringLiteral("otHBar"));
        EXPECT_EQ(data.indicators.last().left, 180);
        // Restored by the next frame from the settings.
        TVisualFrame next;
        EXPECT_EQ(next.RecentFiles(), (QStringList{gone, path}));
    }
}

TEST(PanelFrame, ToolTipsKeepTheCaptionsWhole) {
    FramePanel panel;
    int ellipses = 0;
    for (QToolBar* toolBar : {panel.frame.tlbFile, panel.frame.tlbObjects})
        for (QAction* action : toolBar->actions()) {
            // Separators are actions too, but have no caption to compare.
            if (action->isSeparator()) continue;
            // Qt derives a default tool tip from the text and strips a trailing "..." from it, so
            // the two are equal for such captions only if the tool tip is set explicitly.
            EXPECT_EQ(action->toolTip(), action->text());
            if (action->text().endsWith(QStringLiteral("..."))) ++ellipses;
        }
    EXPECT_EQ(ellipses, 2);  // Save As..., Open background image...
}

TEST(PanelFrame, PopupsFollowTheModeAndKindCommandsMapAsDesigned) {
    FramePanel panel;
    panel.frame.DropChannel(panel.inst.channels[0]->ID, {100, 100});
    TIndicatorsList& list = panel.Config().Indicators();
    ASSERT_EQ(list.Count(), 1);
    TIndicatorObj* indicator = list.Indicator(0);
    // ChangeSelectedKind takes its target from the list's selection, so one has to be set before
    // the loop.
    list.selected = indicator;
    // A command fixes only part of the new kind, and the rest is taken from the present one where
    // it has it. A horizontal bar turned into a meter stays horizontal, while an LED has no
    // orientation and gets the vertical meter. In the same way the circle command leaves a 270
    // meter alone but turns a tank into a 120 meter.
    struct Case {
        TObjType from;
        int command;  // order of the handlers: Meter, Bar, Tank, Therm, Circle, Value, Time, LED,
                      // Vertical, Horizontal, 120, 180, 270
        TObjType to;
    } cases[] = {{otHBar, 0, otHMeter},       {otVMeter, 1, otVBar},    {otThermometer, 9, otHBar},
                 {ot270Meter, 4, ot270Meter}, {otTank, 4, ot120Meter},  {otHMeter, 8, otVMeter},
                 {otLED, 0, otVMeter},        {otValue, 12, ot270Meter}};
    for (const Case& c : cases) {
        // Sets the starting kind directly, so a case does not depend on the result of the one
        // before.
        indicator->ChangeKind(c.from);
        panel.frame.ChangeSelectedKind(c.command);
        EXPECT_EQ(indicator->kind, c.to) << int(c.from) << " " << c.command;
    }
    // The last case left a 270 meter, which has an angle but no orientation; the visible items
    // follow from that. Reordering the cases would change what is expected here.
    panel.frame.PrepareIndicatorPopup(indicator);
    EXPECT_TRUE(panel.frame.mniAbIndRemove->isVisible());
    EXPECT_TRUE(panel.frame.mniAbIndAngle->isVisible());
    EXPECT_FALSE(panel.frame.mniAbIndOrientation->isVisible());

    TShapeObj* shape =
        panel.Config().Shapes().AddShape(panel.frame.surface, {10, 10, otShape}, false);
    EXPECT_TRUE(panel.frame.PrepareShapePopup(shape));
    EXPECT_TRUE(panel.frame.mniShapeShape->isVisible());

    panel.frame.SetEditMode(false);
    // isVisibleTo asks about the tool bar relative to the frame, so the result does not depend on
    // whether the frame itself is on screen.
    EXPECT_TRUE(panel.frame.tlbFileSimple->isVisibleTo(&panel.frame));
    EXPECT_FALSE(panel.frame.tlbObjects->isVisibleTo(&panel.frame));
    // Prepared again after the mode change, because this call decides which items are shown.
    panel.frame.PrepareIndicatorPopup(indicator);
    for (QAction* item : {panel.frame.mniAbIndChangeType, panel.frame.mniAbIndRemove,
                          panel.frame.mniAbIndSettings, panel.frame.mniAbIndZAxis})
        EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(panel.frame.PrepareShapePopup(shape));  // no shape popup in view mode
}

TEST(PanelFrame, ToolsCreateOneObjectAndRemoveAllAsksFirst) {
    FramePanel panel;
    panel.frame.SelectTool(7);  // star
    // The press goes to the frame's handler directly and places the star at that point. Tool 7
    // corresponds to shape type 5, as the tool numbers and the shape types count differently.
    panel.frame.SurfaceMouseDown(Qt::LeftButton, {50, 60}, {});
    ASSERT_EQ(panel.Config().Shapes().Count(), 1);
    EXPECT_EQ(ShapeToolType(panel.Config().Shapes().Shape(0)->Control()), 5);
    // A tool serves for one object and then falls back to 0, so a second press cannot create
    // another by accident.
    EXPECT_EQ(panel.frame.SelectedTool(), 0);
    panel.frame.SurfaceMouseDown(Qt::LeftButton, {200, 60}, {});  // pans, creates nothing
    // Ends the pan, so that the next press starts afresh with the label tool.
    panel.frame.SurfaceMouseUp();
    EXPECT_EQ(panel.Config().Shapes().Count(), 1);
    panel.frame.SelectTool(1);
    panel.frame.SurfaceMouseDown(Qt::LeftButton, {200, 60}, {});
    auto* label = qobject_cast<QLabel*>(panel.Config().Shapes().Shape(1)->Control());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Label"));
    // With plain text, a caption that contains markup is shown as typed and not interpreted.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // Sending an object to the back keeps the background below it.
    panel.Config().Shapes().selected = panel.Config().Shapes().Shape(1);
    panel.frame.SendSelectedToBack(false);
    // Index 0 among the children is the lowest place. Had the label gone there, the picture would
    // cover it.
    EXPECT_EQ(panel.frame.surface->children().indexOf(panel.frame.imgPlan), 0);

    MessageBoxAnswers answers;
    answers.Answer(MsgResult::No);
    // The answer No must leave both shapes in place.
    panel.frame.tbtnRemoveAllObjectsClick();
    EXPECT_EQ(panel.Config().Shapes().Count(), 2);
    ASSERT_EQ(answers.Count(), 1);
    // With No as the default button, a hasty Enter key does not empty the panel.
    EXPECT_EQ(answers.Asked()[0].defaultButton, MsgResult::No);
    answers.Answer(MsgResult::Yes);
    panel.frame.tbtnRemoveAllObjectsClick();
    EXPECT_EQ(panel.Config().Shapes().Count(), 0);
    // Shape 1 was selected above and is now destroyed, so the list has to drop the pointer as well
    // or it would dangle.
    EXPECT_EQ(panel.Config().Shapes().selected, nullptr);
}

}  // namespace
}  // namespace tervane

// The panel file format without any widgets: reading, writing, encodings.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "panels/PanelFile.h"

namespace tervane {
namespace {

// Written by hand as another machine would: a comma decimal, a point
// decimal, a Windows relative path, blanks-only texts.
const char* kHandFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<IndicAreas>
  <Area>
    <No>1</No>
    <AskingIntervalSec>12</AskingIntervalSec>
    <BGPath>C:\nowhere\plan.png</BGPath>
    <BGPathRelConf>..\pics\plan.png</BGPathRelConf>
    <Shapes>
      <Shape>
        <Left>15</Left>
        <Top>25</Top>
        <ObjType>otLabel</ObjType>
        <Settings>
          <Caption>  </Caption>
          <Font>Arial,9,B,,,,1,65280</Font>
        </Settings>
      </Shape>
      <Shape>
        <Left>100</Left>
        <Top>40</Top>
        <ObjType>otShape</ObjType>
        <Settings>
          <PenStyle>psSolid</PenStyle>
          <Angle>7.250</Angle>
        </Settings>
      </Shape>
    </Shapes>
    <Indicators>
      <Indicator>
        <IDLogDev>4711</IDLogDev>
        <Left>200</Left>
        <Top>10</Top>
        <ObjType>otVMeter</ObjType>
        <Settings>
          <LimitSectorPercent>12,500</LimitSectorPercent>
        </Settings>
      </Indicator>
      <Indicator>
        <IDLogDev>3</IDLogDev>
        <Left>0</Left>
        <Top>0</Top>
        <ObjType>otLED</ObjType>
        <Settings>
          <MeasCond>vvtCurr,rvtMin,0,ovrL,65280;0;ON</MeasCond>
          <MeasCond>vvtMax,rvtCustom,12.5,ovrG,255;-1;ALARM</MeasCond>
          <ShowName>-1</ShowName>
        </Settings>
      </Indicator>
      <Indicator>
        <IDLogDev>5</IDLogDev>
        <Left>1</Left>
        <Top>2</Top>
        <ObjType>otTimeDisplay</ObjType>
        <Settings>
          <ValuesSeparator> </ValuesSeparator>
        </Settings>
      </Indicator>
    </Indicators>
  </Area>
</IndicAreas>
)";

// The file is parsed, written and parsed again. The second result is compared with the first, and
// the second output with the first output byte by byte.
TEST(PanelFileFormat, HandWrittenFileReadsAndWritesBackEqual) {
    TPanelFileData data;
    QString error;
    // An assertion stops the test here, because the lines below index into the lists that were
    // read.
    ASSERT_TRUE(ParsePanelFile(QByteArray(kHandFile), data, &error)) << error.toStdString();
    EXPECT_EQ(data.askingInterval, 12);
    EXPECT_EQ(data.bgPathRelConf, QStringLiteral("..\\pics\\plan.png"));
    ASSERT_EQ(data.shapes.size(), 2);
    EXPECT_EQ(data.shapes[0].Kind(), otLabel);
    // A text of blanks only is a real setting. An XML reader that drops white space would lose it,
    // and the time display's separator with it.
    EXPECT_EQ(data.shapes[0].Setting(QStringLiteral("Caption")), QStringLiteral("  "));
    EXPECT_EQ(data.shapes[1].left, 100);
    EXPECT_DOUBLE_EQ(PanelReadReal(data.shapes[1].Setting(QStringLiteral("Angle"))), 7.25);
    ASSERT_EQ(data.indicators.size(), 3);
    EXPECT_EQ(data.indicators[0].channel, 4711);
    // The comma decimal reads like the point decimal of the angle above, so files from machines
    // with other locales give the same numbers.
    EXPECT_DOUBLE_EQ(
        PanelReadReal(data.indicators[0].Setting(QStringLiteral("LimitSectorPercent"))), 12.5);
    // A tag may repeat within the settings. Settings() returns all its values, here one for each
    // LED condition.
    EXPECT_EQ(data.indicators[1].Settings(QStringLiteral("MeasCond")).size(), 2);
    EXPECT_EQ(data.indicators[2].Setting(QStringLiteral("ValuesSeparator")), QStringLiteral(" "));

    // Written and read again: the same data, and the same bytes a second time.
    const QByteArray written = BuildPanelFile(data);
    // Elements are indented by two blanks for each level, but a text value gets no extra white
    // space, as the next check shows.
    EXPECT_TRUE(written.contains("\n  <Area>\n    <No>1</No>")) << written.toStdString();
    EXPECT_TRUE(written.contains("<ValuesSeparator> </ValuesSeparator>"));
    TPanelFileData again;
    ASSERT_TRUE(ParsePanelFile(written, again));
    EXPECT_EQ(again.askingInterval, data.askingInterval);
    EXPECT_EQ(again.bgPath, data.bgPath);
    ASSERT_EQ(again.indicators.size(), data.indicators.size());
    for (int i = 0; i < data.indicators.size(); ++i) {
        EXPECT_EQ(again.indicators[i].channel, data.indicators[i].channel);
        EXPECT_EQ(again.indicators[i].settings, data.indicators[i].settings);
    }
    EXPECT_EQ(again.shapes[0].settings, data.shapes[0].settings);
    // The comparison is with the first output and not with the hand-written file, whose number
    // formats and line breaks need not be the writer's own.
    EXPECT_EQ(BuildPanelFile(again), written);
}

TEST(PanelFileFormat, BadDocumentsAreRefusedAndChangeNothing) {
    const QByteArray whole(kHandFile);
    // The cases fail in different ways: a file cut in half, well-formed XML without an Area, text
    // that is not XML, and a document type that declares an entity.
    const QByteArray cases[] = {
        whole.left(whole.size() / 2),                      // truncated
        QByteArray("<IndicAreas><Shapes/></IndicAreas>"),  // no Area
        QByteArray("not xml at all"),
        QByteArray("<!DOCTYPE x [<!ENTITY e \"boom\">]><IndicAreas><Area>&e;</Area></IndicAreas>"),
    };
    for (const QByteArray& bytes : cases) {
        TPanelFileData data;
        // These values are set beforehand to reveal a partial read. The cut file still has its
        // interval of 12 near the top, so a parser that stored fields as it went would leave 12
        // here instead of 77.
        data.askingInterval = 77;
        data.bgPath = QStringLiteral("/kept");
        QString error;
        EXPECT_FALSE(ParsePanelFile(bytes, data, &error)) << bytes.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(data.askingInterval, 77);
        EXPECT_EQ(data.bgPath, QStringLiteral("/kept"));
    }
}

// A missing interval and an unreadable one are told apart: the first gives the default of 30, the
// second -1, the same mark PanelReadInt uses for text that is no number.
TEST(PanelFileFormat, AskingIntervalMissingOrBad) {
    TPanelFileData data;
    ASSERT_TRUE(ParsePanelFile("<IndicAreas><Area/></IndicAreas>", data));
    EXPECT_EQ(data.askingInterval, 30);
    ASSERT_TRUE(ParsePanelFile(
        "<IndicAreas><Area><AskingIntervalSec>abc</AskingIntervalSec></Area></IndicAreas>", data));
    EXPECT_EQ(data.askingInterval, -1);
}

TEST(PanelFileFormat, ValueEncodings) {
    // A whole number other than 0 is true, and so is the word "true" in any case. Other text, such
    // as "yes" or an empty value, is false.
    struct BoolCase {
        const char* text;
        bool value;
    } bools[] = {{"-1", true},   {"0", false},   {"2", true}, {"True", true},
                 {"tRUE", true}, {"yes", false}, {"", false}};
    for (const auto& c : bools)
        EXPECT_EQ(PanelReadBool(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(PanelBoolText(true), QStringLiteral("-1"));
    EXPECT_EQ(PanelBoolText(false), QStringLiteral("0"));

    // The whole text has to be a number, so "12x" is not read as 12. A result of -1 can mean
    // either a stored -1 or unreadable text.
    EXPECT_EQ(PanelReadInt(QStringLiteral("-536")), -536);
    EXPECT_EQ(PanelReadInt(QStringLiteral("")), -1);
    EXPECT_EQ(PanelReadInt(QStringLiteral("12x")), -1);

    // Both decimal signs are accepted. Text that is no number gives 0, and so do NaN and the
    // infinities, including 1e999, which is too large for a double. Callers therefore get a finite
    // number in these cases.
    struct RealCase {
        const char* text;
        double value;
    } reals[] = {{"12,500", 12.5}, {"12.500", 12.5}, {"-0,250", -0.25}, {"abc", 0},
                 {"", 0},          {"nan", 0},       {"inf", 0},        {"-inf", 0},
                 {"NaN", 0},       {"1e999", 0},     {"infinity", 0}};
    for (const auto& c : reals)
        EXPECT_DOUBLE_EQ(PanelReadReal(QString::fromLatin1(c.text)), c.value) << c.text;
    // Reals are written with three decimals and the separator of the given locale; PanelReadReal
    // takes either form.
    EXPECT_EQ(PanelRealText(12.5, QLocale(QLocale::German)), QStringLiteral("12,500"));
    EXPECT_EQ(PanelRealText(12.5, QLocale::c()), QStringLiteral("12.500"));

    // Reading ignores case and gives -1 for an unknown name, while writing uses one fixed
    // spelling.
    EXPECT_EQ(ObjTypeFromName(QStringLiteral("OTVMETER")), otVMeter);
    EXPECT_EQ(ObjTypeFromName(QStringLiteral("otBogus")), -1);
    EXPECT_EQ(ObjTypeName(ot270Meter), QStringLiteral("ot270Meter"));
}

TEST(PanelFileFormat, BackgroundPathsRelativeToThePanelFile) {
    // The path starts from the folder of the panel file and not from the file itself: one step up
    // from /d/panels and then into pics.
    EXPECT_EQ(PanelRelativePath(QStringLiteral("/d/pics/a.png"), QStringLiteral("/d/panels/p.tvp")),
              QStringLiteral("../pics/a.png"));
    // No image stays an empty path and does not turn into a path to some folder.
    EXPECT_EQ(PanelRelativePath(QString(), QStringLiteral("/d/panels/p.tvp")), QString());
    // Both folders moved elsewhere together: the image is found again.
    EXPECT_EQ(
        PanelResolvePath(QStringLiteral("..\\pics\\a.png"), QStringLiteral("/e/x/panels/p.tvp")),
        QStringLiteral("/e/x/pics/a.png"));
    // An absolute path is returned as it is, without the panel's folder in front.
    EXPECT_EQ(PanelResolvePath(QStringLiteral("/abs/b.png"), QStringLiteral("/e/p.tvp")),
              QStringLiteral("/abs/b.png"));
}

TEST(PanelFileFormat, WritingReplacesTheFileWhole) {
    // The folder and its contents are removed when this object goes out of scope, also when an
    // assertion ends the test early.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tvp"));
    TPanelFileData data;
    data.askingInterval = 9;
    ASSERT_TRUE(WritePanelFile(path, data));
    TPanelFileData read;
    ASSERT_TRUE(ReadPanelFile(path, read));
    EXPECT_EQ(read.askingInterval, 9);
    // A folder is no panel file; a missing folder cannot be written.
    QString error;
    // The path exists but cannot be read as a file, so existence alone is not enough for reading
    // to succeed.
    EXPECT_FALSE(ReadPanelFile(dir.path(), read, &error));
    // Writing does not create the missing folders; it fails and reports an error.
    EXPECT_FALSE(WritePanelFile(dir.filePath(QStringLiteral("no/such/p.tvp")), data, &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace tervane

/*
 * Checks the small conversion helpers that the rest of the program shares: display masks and axis
 * scales, times of day and day-count dates, font and comma separated texts, temporary files, the
 * language setting, version texts and integer parsing. Most tests are tables of input and expected
 * output, weighted towards limits and malformed input. What they pin down is mainly the fallback,
 * that is, which value comes back when the input can't be used.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>

#include "core/common/commonClass.h"
#include "core/common/dispFormat.h"
#include "core/common/versionInfo.h"
#include "core/common/versionNumbers.h"
#include "tests/support/TestSupport.h"

using namespace tervane;

TEST(DisplayMasks, DivisorsMasksAndDecimals) {
    struct Case {
        int divisor;
        const char* mask;
        int decimals;
    };
    // A power of ten gives as many decimals as it has zeros. Divisors that are no power of ten,
    // zero and negative ones fall back to two decimals.
    const Case cases[] = {{1, "0", 0},
                          {10, "0.0", 1},
                          {100, "0.00", 2},
                          {1000, "0.000", 3},
                          {1000000000, "0.000000000", 9},
                          {0, "0.00", 2},
                          {3, "0.00", 2},
                          {20, "0.00", 2},
                          {-10, "0.00", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        EXPECT_EQ(DivisorToMask(c.divisor), c.mask);
        EXPECT_EQ(DivisorToDecimals(c.divisor), c.decimals);
    }
    EXPECT_EQ(MaskToDivisor("0.000"), 1000);
    EXPECT_EQ(MaskToDivisor("0"), 1);
    // The mask has to match exactly: a decimal comma, a leading blank or an empty text all give
    // 100, the divisor for two decimals.
    EXPECT_EQ(MaskToDivisor("0,000"), 100);
    EXPECT_EQ(MaskToDivisor(" 0.0"), 100);
    EXPECT_EQ(MaskToDivisor(""), 100);
}

TEST(DisplayMasks, NiceAxisScaleWidensTheRangeAndRoundsOnlyTheIncrement) {
    struct Case {
        double low, high, min, max, increment;
        const char* mask;
    };
    // Each end moves outwards by 3 % of the span: 0 to 100 becomes -3 to 103, and 0 to 0.1 becomes
    // -0.003 to 0.103. Equal limits have no span, so 5 and 5 widen by 0.5 to each side.
    const Case cases[] = {
        {5, 5, 4.5, 5.5, 0.2, "###0.0"},    {0, 100, -3, 103, 20, "###0.###"},
        {0, 1, -0.03, 1.03, 0.2, "###0.0"}, {0, 0.1, -0.003, 0.103, 0.02, "###0.00"},
        {100, 0, 97, 3, 10, "###0.###"},  // reversed limits keep their order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.high);
        const AxisScale s = NiceAxisScale(c.low, c.high);
        EXPECT_NEAR(s.minimum, c.min, 1e-9);
        EXPECT_NEAR(s.maximum, c.max, 1e-9);
        EXPECT_NEAR(s.increment, c.increment, 1e-9);
        EXPECT_EQ(s.labelMask, c.mask);
    }
}

// Values that are no number or beyond any axis still give a finite scale
// with min < max: a missing limit takes the other one, what lies beyond
// ±1e306 is drawn at that edge, and a span lost beside huge values widens
// by 3 % of their size.
TEST(DisplayMasks, NiceAxisScaleIsFiniteForEveryInput) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double low, high, min, max, increment;
        const char* mask;
    };
    // An infinite limit counts as missing: -inf and 100 become 100 and 100, then 99.5 to 100.5. At
    // 1e300 a step of 0.5 would be lost in rounding, so 3 % of the size gives 0.97e300 to
    // 1.03e300. The pair ±1.7e308 is first held at ±1e306, and 3 % of that span of 2e306 adds
    // 0.06e306 to each end.
    const Case cases[] = {
        {"nan nan", nan, nan, -0.5, 0.5, 0.2, "###0.0"},
        {"nan 5", nan, 5, 4.5, 5.5, 0.2, "###0.0"},
        {"5 nan", 5, nan, 4.5, 5.5, 0.2, "###0.0"},
        {"-inf 100", -inf, 100, 99.5, 100.5, 0.2, "###0.0"},
        {"100 inf", 100, inf, 99.5, 100.5, 0.2, "###0.0"},
        {"-inf inf", -inf, inf, -0.5, 0.5, 0.2, "###0.0"},
        {"1e300 1e300", 1e300, 1e300, 0.97e300, 1.03e300, 1e298, "###0.###"},
        {"-1e300 -1e300", -1e300, -1e300, -1.03e300, -0.97e300, 1e298, "###0.###"},
        {"-max max", -1.7e308, 1.7e308, -1.06e306, 1.06e306, 5e305, "###0.###"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxisScale s = NiceAxisScale(c.low, c.high);
        ASSERT_TRUE(std::isfinite(s.minimum) && std::isfinite(s.maximum) &&
                    std::isfinite(s.increment));
        EXPECT_LT(s.minimum, s.maximum);
        EXPECT_GT(s.increment, 0);
        // The tolerance grows with the expected value, because neighbouring doubles near 1e300 lie
        // much further apart than 1e-9.
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(c.max));
        EXPECT_NEAR(s.minimum, c.min, tolerance);
        EXPECT_NEAR(s.maximum, c.max, tolerance);
        EXPECT_NEAR(s.increment, c.increment, 1e-9 * std::max(1.0, c.increment));
        EXPECT_EQ(s.labelMask, c.mask);
    }
}

TEST(TimeHelpers, SecondsAndTimesOfDay) {
    TDateTime t = 0;
    EXPECT_TRUE(SecondsToTime(3661, t));
    EXPECT_NEAR(t, EncodeTime(1, 1, 1), 1e-12);
    // 86400 seconds is a full day and no longer a time of day. The call then returns false but
    // still writes a usable time, 00:15.
    EXPECT_FALSE(SecondsToTime(86400, t));
    EXPECT_NEAR(t, EncodeTime(0, 15, 0), 1e-12);
    EXPECT_FALSE(SecondsToTime(-1, t));

    std::int32_t seconds = -1;
    // The date part is ignored and the 999 milliseconds are cut off, not rounded up to second 16.
    EXPECT_TRUE(TimeToSeconds(seconds, 45000.0 + EncodeTime(13, 14, 15, 999)));
    EXPECT_EQ(seconds, 13 * 3600 + 14 * 60 + 15);

    struct Trunc {
        TDateTime in;
        TDateTime min1;
        TDateTime plain;
    };
    // Both functions drop the seconds and the date. They differ in the first two rows, where the
    // Min1 form turns 00:00 and 12:00 into minute 1; 13:00 stays as it is.
    const Trunc cases[] = {
        {EncodeTime(0, 0, 30), EncodeTime(0, 1, 0), EncodeTime(0, 0, 0)},
        {EncodeTime(12, 0, 59), EncodeTime(12, 1, 0), EncodeTime(12, 0, 0)},
        {EncodeTime(13, 0, 10), EncodeTime(13, 0, 0), EncodeTime(13, 0, 0)},
        {44000 + EncodeTime(8, 30, 5), EncodeTime(8, 30, 0), EncodeTime(8, 30, 0)},
    };
    for (const Trunc& c : cases) {
        TDateTime a = c.in, b = c.in;
        TruncToMinutesMin1(a);
        TruncToMinutes(b);
        EXPECT_NEAR(a, c.min1, 1e-12);
        EXPECT_NEAR(b, c.plain, 1e-12);
    }
}

TEST(TimeHelpers, TimeOfDaySecondsRoundsHalvesToEven) {
    EXPECT_EQ(TimeOfDaySeconds(45000 + 10.5 / 86400), 10);
    EXPECT_EQ(TimeOfDaySeconds(45000 + 11.5 / 86400), 12);
    EXPECT_EQ(TimeOfDaySeconds(45000 + 11.4 / 86400), 11);
    // The seconds wrap at a full day, so 90000 counts as 3600, one hour. The 0.75 already in the
    // date is replaced, not added to.
    EXPECT_NEAR(DateWithTimeOfDay(3600 + 86400, 45000.75), 45000 + 1.0 / 24, 1e-12);
}

TEST(DateTimeCodec, RoundTripsLocalTimesToTheMillisecond) {
    const QDateTime when(QDate(2026, 12, 18), QTime(13, 45, 10, 250));
    const TDateTime value = ToDateTime(when);
    // The whole part counts days from 1899-12-30, which is day 0, and the fraction is the time of
    // day.
    EXPECT_EQ(static_cast<int>(value), QDate(1899, 12, 30).daysTo(when.date()));
    EXPECT_EQ(FromDateTime(value), when);
    EXPECT_EQ(FromDateTime(0).date(), QDate(1899, 12, 30));
}

TEST(DateTimeCodec, EveryDoubleHasADefinedResult) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Outside 0001-01-01 .. 9999-12-31 or not a number: no date at all.
    for (double bad : {nan, inf, -inf, 1e308, -1e308, std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::lowest(), 2958466.0, -693594.0}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsDateTimeInRange(bad));
        EXPECT_FALSE(FromDateTime(bad).isValid());
        EXPECT_EQ(FromDateTime(bad).toString(QStringLiteral("yyyy-MM-dd")), QString());
        // An unusable value still gives a number within one day. The upper end is included because
        // rounding can reach the full 86400000.
        EXPECT_GE(TimeOfDayMSecs(bad), 0);
        EXPECT_LE(TimeOfDayMSecs(bad), 86400000);
        std::int32_t seconds = -1;
        // The results are not looked at: the call only has to be defined, since converting NaN or
        // 1e308 straight to an integer is undefined behaviour in C++.
        TimeToSeconds(seconds, bad);
        EXPECT_GE(TimeOfDaySeconds(bad), 0);
    }
    // These are the first and last days accepted. One day further out on either side, -693594 and
    // 2958466, is among the bad values above.
    EXPECT_EQ(FromDateTime(-693593.0).date(), QDate(1, 1, 1));
    EXPECT_EQ(FromDateTime(2958465.5).date(), QDate(9999, 12, 31));
    EXPECT_TRUE(IsDateTimeInRange(45000.5));
}

TEST(DateTimeCodec, FloorDaysCountTheMillisecondsForwardFromMidnight) {
    // The milliseconds count forward from the floored day, so they are not negative: -0.25 is day
    // -1 plus 0.75 of a day, 64800000 ms. They may reach 86400000 without carrying into the next
    // day. NaN and values out of range give 0 and 0.
    const struct {
        double value;
        qint64 days, msecs;
    } cases[] = {
        {1.5, 1, 43200000},
        {-0.25, -1, 64800000},  // before the epoch: 18:00 of the day before
        {-1.0, -1, 0},
        {2.0 - 1e-10, 1, 86400000},  // within half a millisecond of midnight
        {45000.0 + 1.0 / 86400000.0, 45000, 1},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {1e308, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The start value -7 is no expected result, so a call that leaves either output unwritten
        // fails.
        qint64 days = -7, msecs = -7;
        FloorDaysAndMSecs(c.value, days, msecs);
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(msecs, c.msecs);
    }
}

TEST(FontText, WritesEightItemsAndReadsOnlyEight) {
    TFontDesc font;
    font.name = "DejaVu Sans";
    font.size = 10;
    font.bold = true;
    font.underline = true;
    font.charset = 238;
    font.color = 255;
    const QString text = FontToText(&font);
    // An attribute that is off leaves its item empty instead of dropping it. The count therefore
    // stays at eight and each mark is known by its place.
    EXPECT_EQ(text, "DejaVu Sans,10,B,,U,,238,255");
    EXPECT_EQ(FontToText(nullptr), "");

    TFontDesc back;
    TextToFont(text, &back);
    EXPECT_EQ(back.name, "DejaVu Sans");
    EXPECT_EQ(back.size, 10);
    EXPECT_TRUE(back.bold);
    EXPECT_FALSE(back.italic);
    EXPECT_TRUE(back.underline);
    EXPECT_EQ(back.charset, 238);
    EXPECT_EQ(back.color, 255);

    TFontDesc untouched;
    // With the colour missing nothing at all is taken over, not even the name, so a font is never
    // half read here.
    TextToFont("Arial,10,B,,,,238", &untouched);  // seven items
    EXPECT_EQ(untouched.name, TFontDesc().name);
    EXPECT_FALSE(untouched.bold);

    TFontDesc fallback;
    // With eight items present each unreadable number falls back by itself: the size keeps its
    // default, the charset becomes 1 and the colour the window text colour. Quotes around the name
    // are removed.
    TextToFont("'Arial',x,,I,,S,y,z", &fallback);
    EXPECT_EQ(fallback.name, "Arial");
    EXPECT_EQ(fallback.size, TFontDesc().size);
    EXPECT_TRUE(fallback.italic);
    EXPECT_TRUE(fallback.strikeOut);
    EXPECT_EQ(fallback.charset, 1);
    EXPECT_EQ(fallback.color, kClWindowText);
}

TEST(CommaText, QuotesWhatNeedsItAndSplitsLikeThePlatform) {
    // A blank, a comma or a quote inside an item calls for quotes, and inner quotes are doubled.
    // An empty item is written as nothing between two commas.
    EXPECT_EQ(ToCommaText({"a b", "c", "", "d,e", "q\"x"}), "\"a b\",c,,\"d,e\",\"q\"\"x\"");
    EXPECT_EQ(FromCommaText("\"a b\",c,,\"d,e\",\"q\"\"x\""),
              (QStringList{"a b", "c", "", "d,e", "q\"x"}));
    EXPECT_EQ(FromCommaText("a,"), (QStringList{"a", ""}));
    // A bare blank separates items just as a comma does, which is why "a b" has to be quoted when
    // written.
    EXPECT_EQ(FromCommaText("a b"), (QStringList{"a", "b"}));
}

TEST(TempFiles, CreatesANewPrivateFileEachTime) {
    const QString a = MakeTempFileName();
    const QString b = MakeTempFileName();
    EXPECT_NE(a, b);
    for (const QString& name : {a, b}) {
        const QFileInfo info(name);
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.size(), 0);
        EXPECT_TRUE(info.fileName().startsWith("~CL"));
        // QFileInfo gives the folder without a closing slash, while TempFolder ends with one.
        EXPECT_EQ(info.absolutePath() + "/", TempFolder());
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(name).constData(), &st), 0);
        // The mask removes the file type bits from the mode; what remains must be read and write
        // for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        QFile::remove(name);
    }
}

TEST(UILanguage, EnglishWithoutTheKeyEmptyWithoutTheValue) {
    test::TempSettings settings;
    EXPECT_EQ(ReadUILanguage(kRegistryKey), "en");
    // This unrelated value brings the key into being, so the next call finds the key but no lang
    // value and returns an empty text instead of "en".
    settings.SetMachine("FirmName", "Plant");
    EXPECT_EQ(ReadUILanguage(kRegistryKey), "");
    settings.SetMachine("lang", "pl");
    EXPECT_EQ(ReadUILanguage(kRegistryKey), "pl");
}

TEST(VersionTexts, ComeFromTheProjectVersion) {
    std::uint16_t major = 0, minor = 0, release = 0, build = 0;
    EXPECT_TRUE(GetFileVersionNumbers("tervane-terminal", major, minor, release, build));
    EXPECT_EQ(major, TERVANE_VERSION_MAJOR);
    EXPECT_EQ(build, TERVANE_VERSION_BUILD);
    // The full text joins all four numbers with dots; the short one leaves out the build.
    EXPECT_EQ(FullVersionText(),
              QString("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build));
    EXPECT_EQ(ShortVersionText(), QString("%1.%2.%3").arg(major).arg(minor).arg(release));
}

TEST(ParseInt32, PlainDecimalOnly) {
    std::int32_t v = 7;
    EXPECT_TRUE(ParseInt32("-12", v));
    EXPECT_EQ(v, -12);
    EXPECT_TRUE(ParseInt32("+2147483647", v));
    EXPECT_TRUE(ParseInt32("-2147483648", v));
    EXPECT_EQ(v, INT32_MIN);
    // Both ends of the 32-bit range pass above, one step beyond is refused. So are blanks,
    // hexadecimal prefixes, a decimal point and a sign without digits.
    for (const char* bad : {"", "-", " 1", "1 ", "0x10", "$10", "2147483648", "1.0", "-V"})
        EXPECT_FALSE(ParseInt32(bad, v)) << bad;
}

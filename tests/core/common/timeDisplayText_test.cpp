// The time display's texts and the indicators' value pictures.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

#include "core/common/TimeDisplayText.h"

#include "tests/support/TestSupport.h"

namespace tervane {
namespace {

using CLocale = test::CLocaleTest;

using PictureFormat = CLocale;
using TimeDisplay = CLocale;

TEST_F(PictureFormat, DigitsDecimalsAndLiterals) {
    // A 0 in the picture forces a digit and a # only allows one: 5 with #00.00 gives 05.00, and
    // 0.5 with #.## gives .5. The whole part is never cut, so 1234 stays complete with #00. A
    // comma serves as decimal mark too, and a value that rounds to zero loses its minus sign.
    const struct {
        double value;
        const char* picture;
        const char* text;
    } cases[] = {
        {12.345, "0.00", "12.35"},
        {5, "#00.00", "05.00"},
        {1234, "#00", "1234"},
        {0.5, "#.##", ".5"},
        {0, "#", "0"},
        {-3.2, "00.0", "-03.2"},
        {-0.001, "0.0", "0.0"},
        {7.25, "0,000", "7.250"},
        {3.14159, "##0.0 bar", "3.1 bar"},
        {12.3, "0.0#", "12.3"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0", "---"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(FormatPicture(k.value, k.picture), k.text) << k.picture << " " << k.value;
}

TEST_F(PictureFormat, UsesTheLocalesDecimalSeparator) {
    // The picture is still written with a point; only the output follows the default locale.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(FormatPicture(1.5, "0.00"), "1,50");
}

TEST_F(TimeDisplay, FormatsDurationsField_by_field) {
    // The first row worked out: 746777554.5678 s less 1234 weeks of 604800 s leaves 454354.5678.
    // Five days leave 22354.5678, six hours leave 754.5678, twelve minutes leave 34.5678, which is
    // shown as 34.57.
    const struct {
        // The unit the value is given in; it need not be among those shown, as with 1.5 minutes
        // shown as 01m:30.00s.
        TTimeSourceUnit unit;
        // The letters name the fields shown. The largest of them takes everything above it, so
        // 108000 s without a day field reads 30h.
        TTimeIndicate indicate;
        // A negative value puts the minus on each field that isn't zero: -90 s gives -01m:-30.00s,
        // but -59.999 s gives -01m:00.00s.
        double value;
        // The decimals go to the last field, and rounding to them comes before the split. With the
        // picture 00, 119.5 s becomes 120 s and then 02m:00s, not 01m:60s.
        const char* format;
        // Puts a blank after each number. It stays even when the unit names are left out, as in
        // "01 :15.00 ".
        bool space;
        TUnitStyle style;
        const char* text;
    } cases[] = {
        {tsuSeconds, tiWDHMS, 746777554.5678, "#00.00", false, usShortName,
         "1234w:5d:06h:12m:34.57s"},
        {tsuSeconds, tiWDHMS, 746777554.5678, "#00.00", true, usShortName,
         "1234 w:5 d:06 h:12 m:34.57 s"},
        {tsuMinutes, tiMS, 1.5, "#00.00", false, usShortName, "01m:30.00s"},
        {tsuSeconds, tiMS, -90, "#00.00", false, usShortName, "-01m:-30.00s"},
        {tsuSeconds, tiHMS, 108000, "#00.00", false, usShortName, "30h:00m:00.00s"},
        {tsuSeconds, tiS, 5.25, "0,000", false, usShortName, "5.250s"},
        {tsuSeconds, tiMS, 75.5, "00", false, usShortName, "01m:16s"},
        {tsuSeconds, tiMS, 75.5, "0.0.0", false, usShortName, "1m:15.50s"},
        {tsuSeconds, tiMS, 75, "#00.00", true, usNone, "01 :15.00 "},
        {tsuHours, tiDH, 30, "#00.00", false, usFullName, "01days:06.00hours"},
        {tsuSeconds, tiM, 90, "0.0", false, usShortName, "1.5m"},
        {tsuDays, tiD, 2.75, "0.00", false, usShortName, "2.00d"},
        // Rounded once, then split: a field never shows its unit's full count.
        {tsuSeconds, tiWDHMS, 3180, "#00.00", false, usShortName, "00w:0d:00h:53m:00.00s"},
        {tsuSeconds, tiHMS, 3660, "#00.00", false, usShortName, "01h:01m:00.00s"},
        {tsuSeconds, tiWDHMS, 59.999, "#00.00", false, usShortName, "00w:0d:00h:01m:00.00s"},
        {tsuSeconds, tiWDHMS, 3599.999, "#00.00", false, usShortName, "00w:0d:01h:00m:00.00s"},
        {tsuSeconds, tiWDHMS, 86399.999, "#00.00", false, usShortName, "00w:1d:00h:00m:00.00s"},
        {tsuSeconds, tiWDHMS, 604799.999, "#00.00", false, usShortName, "01w:0d:00h:00m:00.00s"},
        {tsuSeconds, tiMS, -59.999, "#00.00", false, usShortName, "-01m:00.00s"},
        {tsuSeconds, tiHM, 3599.9999, "#00.00", false, usShortName, "01h:00.00m"},
        {tsuSeconds, tiWD, 604799.999, "#00.00", false, usShortName, "01w:0.00d"},
        {tsuSeconds, tiMS, 119.5, "00", false, usShortName, "02m:00s"},
        {tsuMinutes, tiHMS, 59.99999999, "#00.00", false, usShortName, "01h:00m:00.00s"},
        // Days and weeks alone stay whole counts.
        {tsuSeconds, tiD, 86399.999, "0", false, usShortName, "0d"},
        // Beyond 32 bits, and values that are no number.
        {tsuSeconds, tiS, 3e9, "#00.00", false, usShortName, "3000000000.00s"},
        {tsuSeconds, tiS, -3e9, "#00.00", false, usShortName, "-3000000000.00s"},
        {tsuDays, tiHMS, 1e8, "#00.00", false, usShortName, "2400000000h:00m:00.00s"},
        {tsuSeconds, tiWDHMS, 1e20, "#00.00", false, usShortName,
         "165343915343915w:2d:09h:46m:40.00s"},
        {tsuSeconds, tiWDHMS, std::numeric_limits<double>::quiet_NaN(), "#00.00", false,
         usShortName, "---"},
        {tsuSeconds, tiMS, std::numeric_limits<double>::infinity(), "#00.00", false, usShortName,
         "---"},
        {tsuHours, tiS, -std::numeric_limits<double>::infinity(), "#00.00", false, usShortName,
         "---"},
        {tsuDays, tiS, 1e306, "0", false, usShortName, "---"},
    };
    // NaN and infinities give "---". So does a finite value that overflows on the way: 1e306 days
    // times 86400 seconds is more than a double can hold.
    for (const auto& k : cases) {
        EXPECT_EQ(
            FormatTime(k.unit, k.indicate, k.value, k.format, k.space, k.style, ":").toStdString(),
            k.text);
    }
}

TEST_F(TimeDisplay, IndicateLabels) {
    const QStringList labels = IndicateLabels(true, ":", usShortName);
    // The labels are grouped by their largest unit, and within a group one smaller unit is added
    // at a time.
    EXPECT_EQ(labels.join(' '),
              "S M M:S H H:M H:M:S D D:H D:H:M D:H:M:S W W:D W:D:H W:D:H:M W:D:H:M:S");
    EXPECT_EQ(IndicateLabel(tiHM, "-", usFullName), "hours-minutes");
    // The letters remain with usNone, although the same style removes the unit names from a
    // formatted time.
    EXPECT_EQ(IndicateLabel(tiMS, "", usNone), "ms");
}

TEST_F(TimeDisplay, WholeSecondsSplitBelowEachUnit) {
    // A stride prime to every unit visits each field's values.
    for (int n = 0; n < 800004; n += 13) {
        // The expected text comes from integer arithmetic alone, so it does not share the rounding
        // under test. For 700011 it gives 1 week, then 95211 / 86400 = 1 day, 8811 / 3600 = 2
        // hours, 1611 / 60 = 26 minutes and 51 seconds.
        const QString expected =
            QString::asprintf("%02dw:%dd:%02dh:%02dm:%02d.00s", n / 604800, n % 604800 / 86400,
                              n % 86400 / 3600, n % 3600 / 60, n % 60);
        const QString text = FormatTime(tsuSeconds, tiWDHMS, n, "#00.00", false, usShortName, ":");
        // The loop stops at the first difference, as one mistake could otherwise fill the output
        // with thousands of lines.
        if (text != expected) {
            ADD_FAILURE() << n << ": " << text.toStdString() << " for " << expected.toStdString();
            return;
        }
    }
}

TEST_F(TimeDisplay, SplitTimeSaturatesBeyond32BitsAndIgnoresNoNumber) {
    // The split fields hold 32 bits, so 3e9 seconds stops at 2147483647, while FormatTime prints
    // the same value in full. NaN and infinity give zero in the fields checked here.
    const struct {
        TTimeIndicate indicate;
        double value;
        std::int32_t weeks, days, seconds;
    } cases[] = {
        {tiWDHMS, 746777554.5678, 1234, 5, 34},
        {tiS, 3e9, 0, 0, std::numeric_limits<std::int32_t>::max()},
        {tiS, -3e9, 0, 0, std::numeric_limits<std::int32_t>::min()},
        {tiWDHMS, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
        {tiWD, std::numeric_limits<double>::infinity(), 0, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        const TTimeSplit split = SplitTime(tsuSeconds, k.indicate, k.value);
        EXPECT_EQ(split.weeks, k.weeks);
        EXPECT_EQ(split.days, k.days);
        // The seconds are cut, not rounded: 34.5678 gives 34.
        EXPECT_EQ(split.seconds, k.seconds);
        EXPECT_TRUE(std::isfinite(split.fraction));
    }
}

}  // namespace
}  // namespace tervane

// The main window with its real frames: caption, pages, bounds kept in the
// user's settings, the firm name, and the time-change watcher.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include "app/ClosingWaitForm.h"
#include "app/Main_Form.h"
#include "app/splash.h"
#include "app/statusLogFrame.h"
#include "config/settingsFrame.h"
#include "core/common/commonClass.h"
#include "core/common/versionInfo.h"
#include "panels/Visual_Frame.h"
#include "platform/Settings.h"
#include "platform/TimeChangeWatcher.h"
#include "platform/Translate.h"
#include "tests/support/TestSupport.h"
#include "views/currFrame.h"

using namespace tervane;

namespace {

// Collects the captions by index, so one comparison with a literal list checks number, order and
// wording together. A page whose tab is hidden still counts, which is why "Events and alarms" is
// expected among the captions below although its tab is not visible.
QStringList TabCaptions(const QTabWidget* tabs) {
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
    return captions;
}

// The virtual geometry spans the screens of the whole virtual desktop, not only the primary one,
// and need not start at 0,0. Expected positions are therefore built from desk.x() and desk.y() and
// not from the width or height alone.
QRect Desktop() {
    return QGuiApplication::primaryScreen()->virtualGeometry();
}

// An invalid QVariant, passed as {}, leaves its key unwritten, so a case can put a gap at a chosen
// place. The parameters are QVariant and not int so that a text such as "tall" can be stored where
// a number belongs.
void SaveBounds(test::TempSettings& settings, QVariant left, QVariant top, QVariant width,
                QVariant height, QVariant dontShow) {
    const std::pair<const char*, QVariant> values[] = {{"WINPOSX", left},
                                                       {"WINPOSY", top},
                                                       {"WINSIZEX", width},
                                                       {"WINSIZEY", height},
                                                       {"DontShowErrors", dontShow}};
    for (const auto& [name, value] : values)
        if (value.isValid()) settings.SetUser(name, value);
}

}  // namespace

TEST(MainFormWindow, CaptionCarriesVersionAndArguments) {
    // Has to come before the window, because the window reads its settings while it is being
    // constructed.
    test::TempSettings settings;
    const QString base = Tr(kAppTitle) + " " + ShortVersionText();
    EXPECT_EQ(TMainForm({}).windowTitle(), base);
    // The arguments are joined with single spaces after an opening " [ ", so {"-V", "-m"} adds " [
    // -V -m]". Without arguments the brackets are left out altogether.
    EXPECT_EQ(TMainForm({"-V", "-m"}).windowTitle(), base + " [ -V -m]");
    EXPECT_TRUE(TMainForm({"-b", "/data/x"}).windowTitle().endsWith(" [ -b /data/x]"));
}

TEST(MainFormWindow, PagesInOrderWithTheStatusLogBelow) {
    test::TempSettings settings;
    TMainForm form({});
    EXPECT_EQ(TabCaptions(form.MainPageControl),
              (QStringList{"Current measurement", "Reports", "Configuration", "Info"}));
    EXPECT_EQ(TabCaptions(form.pgcConfiguration),
              (QStringList{"Devices", "Groups", "Events and alarms", "Settings"}));
    // The page stays in the tab widget and only its tab is hidden, so the indexes of the pages
    // after it do not shift.
    EXPECT_FALSE(form.pgcConfiguration->isTabVisible(TMainForm::kConfAlarms));
    EXPECT_EQ(form.MainPageControl->currentIndex(), TMainForm::kPageCurrent);
    EXPECT_EQ(form.CurrentFrame->CurrPageControl->currentWidget(), form.CurrentFrame->TabSheet1);
    EXPECT_EQ(form.CurrentFrame->TabSheet4, form.VisualFrame->parentWidget());
    for (int i = 0; i < form.MainPageControl->count(); ++i)
        EXPECT_FALSE(form.MainPageControl->tabIcon(i).isNull()) << i;
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_EQ(form.AdvancedMode->text(), "Show advanced options");
    EXPECT_FALSE(form.AdvancedModeOn());

    // Showing the window settles the layout, so the geometries are read only afterwards.
    // isVisible() on the status log also needs its parents to be shown.
    form.show();
    const QRect pages = form.MainPageControl->geometry();
    const QRect log = form.StatusLog()->geometry();
    // QRect::bottom() is top + height - 1, so a log directly under the pages starts at
    // pages.bottom() + 1.
    EXPECT_GE(log.top(), pages.bottom());
    EXPECT_TRUE(form.StatusLog()->isVisible());
    // Neither caption of the advanced button is cut.
    const QFontMetrics metrics(form.AdvancedMode->font());
    EXPECT_GT(form.AdvancedMode->width(), metrics.horizontalAdvance("Hide advanced options"));
}

TEST(MainFormWindow, WithNothingSavedTheDesignedBoundsStay) {
    test::TempSettings settings;
    TMainForm form({});
    // The same 631 x 711 turns up in the partial readings further down, wherever a saved width or
    // height is not reached.
    EXPECT_EQ(form.size(), QSize(631, 711));
    EXPECT_EQ(form.minimumSize(), QSize(620, 385));
    EXPECT_FALSE(form.CurrentFrame->DontShowErrorsCB->isChecked());
    EXPECT_FALSE(SettingsKeyExists(SettingsScope::User));  // reading creates nothing
}

// A position past the right or bottom edge is pulled back to 50 pixels before that edge, while a
// negative one is left alone. On a desktop 1920 wide starting at 0, the saved left is 1919 + 500 =
// 2419 and the window lands at 1920 - 50 = 1870. The size is restored unchanged in each case.
TEST(MainFormWindow, SavedBoundsAreKeptOnTheScreen) {
    const QRect desk = Desktop();
    struct Case {
        const char* what;
        int left, top;
        QPoint expected;
    };
    const Case cases[] = {
        {"inside", 40, 30, {40, 30}},
        {"beyond the right edge", desk.right() + 500, 30, {desk.x() + desk.width() - 50, 30}},
        {"below the bottom", 40, desk.bottom() + 900, {40, desk.y() + desk.height() - 50}},
        {"negative position kept", -300, -20, {-300, -20}},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so no bounds carry over from the one before.
        test::TempSettings settings;
        SaveBounds(settings, c.left, c.top, 700, 500, true);
        TMainForm form({});
        EXPECT_EQ(form.pos(), c.expected) << c.what;
        EXPECT_EQ(form.size(), QSize(700, 500)) << c.what;
        EXPECT_TRUE(form.CurrentFrame->DontShowErrorsCB->isChecked()) << c.what;
    }
}

// The values are read in the order WINPOSX, WINPOSY, WINSIZEX, WINSIZEY, DontShowErrors. The first
// one that is missing or unusable stops the reading: those before it are already applied, those
// after it are ignored even when they are valid.
TEST(MainFormWindow, AMissingOrUnreadableValueEndsTheReadingThere) {
    {
        test::TempSettings settings;
        SaveBounds(settings, 77, {}, 700, 500, true);  // no WINPOSY
        TMainForm form({});
        EXPECT_EQ(form.x(), 77);
        // 700 x 500 is stored but comes after the gap, so the designed size remains.
        EXPECT_EQ(form.size(), QSize(631, 711));
        EXPECT_FALSE(form.CurrentFrame->DontShowErrorsCB->isChecked());
    }
    {
        test::TempSettings settings;
        SaveBounds(settings, 10, 20, 700, "tall", true);
        TMainForm form({});
        EXPECT_EQ(form.pos(), QPoint(10, 20));
        // The width was applied before "tall" failed to read as a number, which leaves a mix of
        // the saved 700 and the designed 711.
        EXPECT_EQ(form.size(), QSize(700, 711));
        EXPECT_FALSE(form.CurrentFrame->DontShowErrorsCB->isChecked());
    }
    {
        test::TempSettings settings;
        // Only the last value is missing, so position and size are complete and just the check box
        // keeps its default.
        SaveBounds(settings, 10, 20, 700, 500, {});
        TMainForm form({});
        EXPECT_EQ(form.size(), QSize(700, 500));
        EXPECT_FALSE(form.CurrentFrame->DontShowErrorsCB->isChecked());
    }
}

TEST(MainFormWindow, SavedPlacementIsReadBackByTheNextWindow) {
    test::TempSettings settings;
    {
        // The block destroys the first window before the second is built, so the values can reach
        // the second only through the settings.
        TMainForm form({});
        form.move(25, 35);
        form.resize(800, 600);
        form.CurrentFrame->DontShowErrorsCB->setChecked(true);
        form.SaveWindowPlacement();
    }
    // Looking at the stored values directly pins the key names too; a round trip alone would also
    // pass if saving and loading used the same wrong name.
    auto stored = OpenSettings(SettingsScope::User);
    EXPECT_EQ(stored->value("WINPOSX").toInt(), 25);
    EXPECT_EQ(stored->value("WINSIZEY").toInt(), 600);
    EXPECT_TRUE(stored->value("DontShowErrors").toBool());
    TMainForm again({});
    EXPECT_EQ(again.pos(), QPoint(25, 35));
    EXPECT_EQ(again.size(), QSize(800, 600));
    EXPECT_TRUE(again.CurrentFrame->DontShowErrorsCB->isChecked());
}

TEST(MainFormWindow, FirmNameComesFromTheMachineSettings) {
    {
        test::TempSettings settings;
        settings.SetMachine("FirmName", "Hydro Works <b>North</b>");
        TMainForm form({});
        EXPECT_EQ(form.InfoFr->firmName->text(), "Hydro Works <b>North</b>");
        // A QLabel left at its default format would detect the <b> tags and render them as markup.
        // Plain text shows the name exactly as it was entered.
        EXPECT_EQ(form.InfoFr->firmName->textFormat(), Qt::PlainText);
    }
    {
        test::TempSettings settings;
        settings.SetMachine("lang", "en");  // the key exists, the value does not
        TMainForm form({});
        EXPECT_EQ(form.InfoFr->firmName->text(), "");
    }
}

TEST(MainFormWindow, SplashAndClosingWaitWindows) {
    TSplashScreenForm splash;
    EXPECT_EQ(splash.size(), QSize(550, 390));
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    splash.show();
    EXPECT_EQ(splash.VerLabel->text(), "v" + FullVersionText());
    EXPECT_EQ(splash.VerLabelShadow->text(), splash.VerLabel->text());
    // The shadow is a second label one pixel right and down, so it must carry the same text as the
    // one it lies behind.
    EXPECT_EQ(splash.VerLabelShadow->pos(), splash.VerLabel->pos() + QPoint(1, 1));
    EXPECT_EQ(splash.ProductLabel->text(), "Vizualization Software");
    // isHidden() asks about the label itself, whereas !isVisible() would also hold for a label
    // whose parent is not shown.
    EXPECT_TRUE(splash.NoticeLabel->isHidden());

    // This window is never shown, so its size and texts must be complete after construction.
    TfrmClosingWait wait;
    EXPECT_EQ(wait.size(), QSize(274, 53));
    EXPECT_EQ(wait.CaptionLabel->text(), "Closing application...");
    EXPECT_TRUE(wait.CaptionLabel->font().bold());
    EXPECT_EQ(wait.WaitLabel->text(), "Please wait...");
}

TEST(TimeChangeWatcher, WatchesTheClockWithoutFalseAlarms) {
    TTimeChangeWatcher watcher;
    // If the watcher were not running, a count of zero would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(watcher.IsWatching());
    int reported = 0;
    QObject::connect(&watcher, &TTimeChangeWatcher::TimeChanged, [&] { ++reported; });
    // The clock is not set here, so nothing may be reported.
    EXPECT_FALSE(test::WaitUntil([&] { return reported > 0; }, 200));
}

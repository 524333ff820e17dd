/*
 * Drives the property grid through its real in-place editors and checks what ends up in the row
 * data. A test builds a grid from a few items, opens an editor by making a row current, changes
 * the widget, sends it a key, and then reads the stored row back. Opening may need the event loop,
 * so it is waited for, while keys are delivered synchronously and their effect can be checked on
 * the next line. Reopening an editor on a row that is already current needs a detour over another
 * row first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QTimeEdit>
#include <functional>

#include "config/propEditFrame.h"
#include "tests/config/cfg_fixture.h"

namespace tervane::test::cfg {
namespace {

// The caption doubles as the item's name, so a test identifies an item by one short string.
// Choices matter only for the list kinds and default to none.
TpropTreeEl El(TPropKind kind, const QString& caption, const QString& value,
               TvalDescArray choices = {}) {
    TpropTreeEl el;
    el.kind = kind;
    el.caption = caption;
    el.name = caption;
    el.value = value;
    el.choices = std::move(choices);
    return el;
}

// Bit i of checkedMask marks choice i as checked by adding kValDescChecked to its value.
// Choices(3, 1) gives c0 with the check bit set, and c1 and c2 with the plain values 1 and 2.
// Since the mask is tested with 1 << i, n has to stay below 32.
TvalDescArray Choices(int n, std::int32_t checkedMask = 0) {
    TvalDescArray out;
    for (int i = 0; i < n; ++i)
        out.push_back(
            {(checkedMask & (1 << i)) ? (i | kValDescChecked) : i, QStringLiteral("c%1").arg(i)});
    return out;
}

// A shown grid with one group of the given items, change events counted.
struct Grid {
    TpropEditFr frame;
    int changes = 0;
    bool lastModified = false;

    explicit Grid(const TpropTreeArray& items) {
        // Installed before the rows are filled and shown, so the notification sent during set-up
        // is counted as well. A test that looks at the count therefore starts from 1, not 0.
        frame.SetOnChange([this](bool m) {
            ++changes;
            lastModified = m;
        });
        frame.Rows() = {TrootLevel{QStringLiteral("G"), items}};
        frame.ShowData();
        frame.resize(400, 300);
        frame.show();
    }
    // Returns the text the value column displays, which can differ from the stored value: a
    // password row holding "secret" shows "****". Use Row() to check what is stored.
    QString Shown(int item) const {
        return frame.Model()
            ->data(frame.Model()->ItemIndex(0, item, 1), Qt::DisplayRole)
            .toString();
    }
    // Refers into the frame's own rows, so each call sees the data as the last commit left it.
    const TpropTreeEl& Row(int item) const { return frame.Rows()[0].items[item]; }
};

TEST(PropertyGrid, ShowsCaptionsValuesAndMasks) {
    Grid grid({El(pkText, "Name", "abc"), El(pkPassword, "Pass", "secret"),
               El(pkDate, "Day", "2001-02-03"), El(pkReadOnly, "Type", "TH-1")});
    const auto* model = grid.frame.Model();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), "G");
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 4);
    EXPECT_EQ(model->data(model->ItemIndex(0, 0, 0), Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(grid.Shown(0), "abc");
    // Four asterisks for a six-letter password: the mask does not give away the length.
    EXPECT_EQ(grid.Shown(1), "****");
    // A date row always shows today.
    EXPECT_EQ(grid.Shown(2), QDate::currentDate().toString(QLatin1String(kPropDateFormat)));
    EXPECT_EQ(grid.Shown(3), "TH-1");
    EXPECT_FALSE(grid.frame.Modified());
    // Loading the rows reports once, with the modified flag false, so an owner can reset its
    // buttons on load.
    EXPECT_EQ(grid.changes, 1);
    EXPECT_FALSE(grid.lastModified);
}

TEST(PropertyGrid, GroupRowsReadOnlyRowsAndALockedGridOpenNoEditor) {
    Grid grid({El(pkReadOnly, "Type", "TH-1"), El(pkText, "Name", "abc")});
    grid.frame.VST()->setCurrentIndex(grid.frame.Model()->index(0, 0));
    // Where no editor is expected, OpenEditor waits out its whole timeout before it returns
    // nullptr, so each such check costs about 300 ms.
    EXPECT_EQ(OpenEditor(grid.frame, 0, 0), nullptr);
    grid.frame.SetEditable(false);
    EXPECT_EQ(OpenEditor(grid.frame, 0, 1), nullptr);
    grid.frame.SetEditable(true);
    // The failed attempt above left item 1 current. Making it current again would be no change and
    // would not trigger an editor, so the group row is made current in between.
    grid.frame.VST()->setCurrentIndex(grid.frame.Model()->index(0, 0));
    EXPECT_NE(OpenEditor(grid.frame, 0, 1), nullptr);
}

// Each table entry gives an item, an action on its editor and the value expected after Return. The
// casts in the actions also pin down the widget class each kind uses, as a wrong class yields a
// null pointer.
TEST(PropertyGrid, EachEditKindCommitsItsEditorsText) {
    const QString today = QDate::currentDate().toString(QLatin1String(kPropDateFormat));
    const QString tomorrow =
        QDate::currentDate().addDays(1).toString(QLatin1String(kPropDateFormat));
    const struct {
        TpropTreeEl el;
        std::function<void(QWidget*)> edit;
        QString expected;
    } cases[] = {
        {El(pkText, "t", "a"), [](QWidget* w) { qobject_cast<QLineEdit*>(w)->setText("b"); }, "b"},
        {El(pkPassword, "p", "x"),
         [](QWidget* w) {
             auto* e = qobject_cast<QLineEdit*>(w);
             EXPECT_EQ(e->echoMode(), QLineEdit::Password);
             // The echo mode alone leaves the masking character to the platform style, so the
             // editor's style is asked for it separately.
             EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e),
                       '*');
             e->setText("y");
         },
         "y"},
        {El(pkEditList, "el", "c1", Choices(3)),
         [](QWidget* w) {
             auto* c = qobject_cast<QComboBox*>(w);
             // The stored text "c1" is looked up among c0, c1 and c2, which makes index 1 the
             // current entry.
             EXPECT_EQ(c->currentIndex(), 1);
             // This kind takes text that is not among its choices, unlike pkList, where an entry
             // has to be picked.
             c->setEditText("free");
         },
         "free"},
        {El(pkList, "l", "c0", Choices(3)),
         [](QWidget* w) { qobject_cast<QComboBox*>(w)->setCurrentIndex(2); }, "c2"},
        // A value that is not a choice is shown as it is and kept until a
        // choice is picked.
        {El(pkList, "l2", "zz", Choices(3)),
         [](QWidget* w) {
             auto* c = qobject_cast<QComboBox*>(w);
             // No entry matches "zz", so none is selected. The old value appears as placeholder
             // text, and Return without a pick must leave it stored.
             EXPECT_EQ(c->currentIndex(), -1);
             EXPECT_EQ(c->placeholderText(), "zz");
         },
         "zz"},
        {El(pkFloat, "f", "1.5"),
         [](QWidget* w) {
             auto* e = qobject_cast<QLineEdit*>(w);
             EXPECT_NE(e->validator(), nullptr);
             // setText bypasses the validator, so this entry covers only the commit; which texts
             // are acceptable is tested separately below.
             e->setText("-2.25");
         },
         "-2.25"},
        {El(pkInteger, "i", "5"), [](QWidget* w) { qobject_cast<QLineEdit*>(w)->setText("42"); },
         "42"},
        {El(pkCombo, "c", "v"),
         [](QWidget* w) {
             auto* c = qobject_cast<QComboBox*>(w);
             // Without choices the drop-down is empty, but the text can still be typed.
             EXPECT_EQ(c->count(), 0);
             c->setEditText("w");
         },
         "w"},
        {El(pkComboValue, "cv", "v"),
         [](QWidget* w) {
             auto* c = qobject_cast<QComboBox*>(w);
             // Here the current value itself is offered as the single entry, and committing it
             // untouched keeps it.
             EXPECT_EQ(c->count(), 1);
             EXPECT_EQ(c->itemText(0), "v");
         },
         "v"},
        {El(pkDate, "d", "anything"),
         [](QWidget* w) { qobject_cast<QDateEdit*>(w)->setDate(QDate::currentDate().addDays(1)); },
         tomorrow},
        {El(pkTime, "tm", "01:02:03"),
         [](QWidget* w) { qobject_cast<QTimeEdit*>(w)->setTime(QTime(4, 5, 6)); }, "04:05:06"},
        {El(pkTimeHM, "hm", "01:02"),
         [](QWidget* w) { qobject_cast<QTimeEdit*>(w)->setTime(QTime(23, 59)); }, "23:59"},
        {El(pkCheckList, "cl", "c0", Choices(3, 1)),
         [](QWidget* w) { qobject_cast<TCheckedComboBox*>(w)->SetChecked(2, true); }, "c0,c2"},
    };
    // A fresh grid per entry keeps the modified flag of one kind from leaking into the next. In
    // the last entry the mask 1 starts with c0 checked, and checking index 2 gives the joined text
    // "c0,c2".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.el.caption.toStdString());
        Grid grid({c.el});
        QWidget* editor = OpenEditor(grid.frame, 0, 0);
        ASSERT_NE(editor, nullptr);
        c.edit(editor);
        PressKey(editor, Qt::Key_Return);
        // The editor must be gone as soon as the key event returns, without a turn of the event
        // loop.
        EXPECT_EQ(grid.frame.EditLink()->Editor(), nullptr);
        EXPECT_EQ(grid.Row(0).value, c.expected);
        // Entries that end with the value they began with, such as "zz" and the pkComboValue one,
        // are not required to raise the modified flag.
        if (c.expected != c.el.value && !(c.el.kind == pkDate && c.expected == today)) {
            EXPECT_TRUE(grid.frame.Modified());
            EXPECT_TRUE(grid.lastModified);
        }
    }
}

// Trailing zeros go only after a decimal point: "2.50000" is stored as "2.5", "3.000" loses the
// point as well, and "100" stays whole. Exponent forms are stored exactly as typed.
TEST(PropertyGrid, FloatEditorTakesPlainDecimalsAndExponentsAndTrimsZeros) {
    const struct {
        const char* typed;
        bool accepted;
        const char* stored;
    } cases[] = {
        {"0.00001", true, "0.00001"}, {"0.0000001234", true, "0.0000001234"},
        {"2.50000", true, "2.5"},     {"3.000", true, "3"},
        {"100", true, "100"},         {"1e-05", true, "1e-05"},
        {"-2.5E+3", true, "-2.5E+3"}, {"1.2.3", false, ""},
        {"abc", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Grid grid({El(pkFloat, "f", "7")});
        auto* edit = qobject_cast<QLineEdit*>(OpenEditor(grid.frame, 0, 0));
        ASSERT_NE(edit, nullptr);
        QString text = c.typed;
        // validate() takes the text and cursor position by non-const reference, so it needs local
        // variables.
        int pos = 0;
        EXPECT_EQ(edit->validator()->validate(text, pos) == QValidator::Acceptable, c.accepted);
        // Rejected texts are not committed here, because setText would put them past the
        // validator; their stored column is not used.
        if (!c.accepted) continue;
        edit->setText(c.typed);
        PressKey(edit, Qt::Key_Return);
        EXPECT_EQ(grid.Row(0).value, c.stored);
    }
}

TEST(PropertyGrid, EnterEndsTheEditAndReachesTheTree) {
    Grid grid({El(pkText, "a", "1")});
    int activated = 0;
    QObject::connect(grid.frame.VST(), &QAbstractItemView::activated,
                     [&](const QModelIndex&) { ++activated; });
    QWidget* editor = OpenEditor(grid.frame, 0, 0);
    ASSERT_NE(editor, nullptr);
    qobject_cast<QLineEdit*>(editor)->setText("2");
    PressKey(editor, Qt::Key_Return);
    EXPECT_EQ(grid.Row(0).value, "2");
    // The tree's activated signal is waited for, since it may arrive only after the key has been
    // handled. It must come exactly once.
    EXPECT_TRUE(WaitUntil([&] { return activated == 1; }, 2000));
}

TEST(PropertyGrid, DatePickerCalendarColours) {
    Grid grid({El(pkDate, "d", "")});
    auto* picker = qobject_cast<QDateEdit*>(OpenEditor(grid.frame, 0, 0));
    ASSERT_NE(picker, nullptr);
    QCalendarWidget* calendar = picker->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    const QPalette app = QApplication::palette();
    EXPECT_EQ(calendar->palette().color(QPalette::Base), app.color(QPalette::Window));
    EXPECT_EQ(calendar->palette().color(QPalette::Text), QColor(Qt::black));
    // Qt's own object names for the calendar's inner widgets. They are not public API, so the null
    // checks stop the test cleanly if a Qt release renames them.
    auto* title = calendar->findChild<QWidget*>("qt_calendar_navigationbar");
    ASSERT_NE(title, nullptr);
    // The background is read through the bar's own background role, as that role decides which
    // palette entry is painted.
    EXPECT_EQ(title->palette().color(title->backgroundRole()), app.color(QPalette::Dark));
    EXPECT_EQ(title->palette().color(QPalette::ButtonText), QColor(Qt::black));
    // Days of the neighbouring months are drawn in the button-face colour.
    calendar->setCurrentPage(2026, 12);
    calendar->resize(300, 220);
    // grab() renders the calendar without its popup being open. A month page has 42 cells, so
    // December's 31 days leave room for days of the neighbouring months.
    QImage image = calendar->grab().toImage();
    auto* table = calendar->findChild<QTableView*>("qt_calendar_calendarview");
    ASSERT_NE(table, nullptr);
    bool trailingColour = false;
    const QRgb face = app.color(QPalette::Button).rgb();
    // Translates the day table's corner into image coordinates. The scan stays inside the table,
    // so a button in the navigation bar with the same colour cannot satisfy it.
    const QPoint origin = table->viewport()->mapTo(calendar, QPoint(0, 0));
    for (int y = 0; y < table->viewport()->height() && !trailingColour; ++y)
        for (int x = 0; x < table->viewport()->width(); ++x)
            if (image.pixel(origin + QPoint(x, y)) == face) {
                trailingColour = true;
                break;
            }
    EXPECT_TRUE(trailingColour);
}

// "25:99" is out of range and the second text is empty. Neither parses as a time, so the row stays
// without an editor.
TEST(PropertyGrid, BadTimeTextOpensNoEditor) {
    Grid grid({El(pkTime, "t", "25:99"), El(pkTimeHM, "h", "")});
    EXPECT_EQ(OpenEditor(grid.frame, 0, 0), nullptr);
    EXPECT_EQ(OpenEditor(grid.frame, 0, 1), nullptr);
}

TEST(PropertyGrid, GraveAccentBecomesDegreeSign) {
    for (TPropKind kind : {pkText, pkCombo}) {
        Grid grid({El(kind, "t", "")});
        QWidget* editor = OpenEditor(grid.frame, 0, 0);
        ASSERT_NE(editor, nullptr);
        QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
        // A text row's editor is the line edit itself, while a combo has one inside it. Typing
        // goes to the inner line edit, but Return below goes to the outer editor.
        if (edit == nullptr) edit = qobject_cast<QComboBox*>(editor)->lineEdit();
        edit->setFocus();
        // Characters are sent one by one as key events because the replacement happens on typing.
        // The key code is 0, so only the event's text says what was typed.
        for (const QString& typed :
             {QStringLiteral("2"), QStringLiteral("`"), QStringLiteral("C")}) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, typed);
            QCoreApplication::sendEvent(edit, &key);
        }
        EXPECT_EQ(edit->text(), QString::fromUtf8("2°C"));
        PressKey(editor, Qt::Key_Return);
        EXPECT_EQ(grid.Row(0).value, QString::fromUtf8("2°C"));
    }
}

TEST(PropertyGrid, DownAcceptsAndEditsTheNextItem) {
    Grid grid({El(pkText, "a", "1"), El(pkText, "b", "2")});
    QWidget* editor = OpenEditor(grid.frame, 0, 0);
    ASSERT_NE(editor, nullptr);
    qobject_cast<QLineEdit*>(editor)->setText("one");
    PressKey(editor, Qt::Key_Down);
    EXPECT_EQ(grid.Row(0).value, "one");
    // Both conditions are needed: the move to row 1 and the opening of its editor can happen at
    // different moments.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return grid.frame.EditLink()->Editor() != nullptr &&
                   grid.frame.VST()->currentIndex().row() == 1;
        },
        2000));
    EXPECT_EQ(qobject_cast<QLineEdit*>(grid.frame.EditLink()->Editor())->text(), "2");
}

TEST(PropertyGrid, CheckListDropsAtMostSixLinesAndWritesCheckBits) {
    // Nine choices are capped at 6 visible lines, three choices show 3, and the list still holds
    // them all.
    for (const auto& [count, lines] : {std::pair{9, 6}, std::pair{3, 3}}) {
        Grid grid({El(pkCheckList, "x", "", Choices(count))});
        auto* combo = qobject_cast<TCheckedComboBox*>(OpenEditor(grid.frame, 0, 0));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->maxVisibleItems(), lines);
        EXPECT_EQ(combo->count(), count);
    }
    // Checks go into the rows' choices even when the text comes out the same.
    Grid grid({El(pkCheckList, "x", "c0", Choices(3, 1))});
    auto* combo = qobject_cast<TCheckedComboBox*>(OpenEditor(grid.frame, 0, 0));
    ASSERT_NE(combo, nullptr);
    // These four toggles end where they began, with only c0 checked, so the text stays "c0" and
    // only the check bits can show whether the commit wrote anything.
    combo->SetChecked(1, true);
    combo->SetChecked(1, false);
    combo->SetChecked(0, false);
    combo->SetChecked(0, true);
    // Set behind the open editor's back: the commit must write the bit of every choice from the
    // editor's state, clearing as well as setting.
    grid.frame.Rows()[0].items[0].choices[2].value |= kValDescChecked;  // stale bit
    PressKey(combo, Qt::Key_Return);
    const TvalDescArray& choices = grid.Row(0).choices;
    EXPECT_TRUE(choices[0].value & kValDescChecked);
    EXPECT_FALSE(choices[1].value & kValDescChecked);
    EXPECT_FALSE(choices[2].value & kValDescChecked);
    EXPECT_EQ(grid.Row(0).value, "c0");
}

TEST(PropertyGrid, LockingDuringAnEditCancelsIt) {
    Grid grid({El(pkText, "a", "1")});
    QWidget* editor = OpenEditor(grid.frame, 0, 0);
    ASSERT_NE(editor, nullptr);
    qobject_cast<QLineEdit*>(editor)->setText("changed");
    // Locking discards the typed text, in contrast to Return, Down and EndEditClearModified, which
    // store it.
    grid.frame.SetEditable(false);
    EXPECT_EQ(grid.frame.EditLink()->Editor(), nullptr);
    EXPECT_EQ(grid.Row(0).value, "1");
    // EndEditClearModified accepts a running edit and clears the flag.
    grid.frame.SetEditable(true);
    // Item 0 is still current from the cancelled edit, so leaving it first makes the next
    // OpenEditor a real change of row.
    grid.frame.VST()->setCurrentIndex(grid.frame.Model()->index(0, 0));
    editor = OpenEditor(grid.frame, 0, 0);
    ASSERT_NE(editor, nullptr);
    qobject_cast<QLineEdit*>(editor)->setText("kept");
    grid.frame.EndEditClearModified();
    EXPECT_EQ(grid.Row(0).value, "kept");
    EXPECT_FALSE(grid.frame.Modified());
}

}  // namespace
}  // namespace tervane::test::cfg

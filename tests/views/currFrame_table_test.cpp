/*
 * Checks the table of current values, both its cells and its layout. No worker runs here: the
 * tests drive a TCurrTableGen by hand. Rebuild makes the rows from the plant's channels, Enqueue
 * takes readings, Drain works them into the rows and NotifyChanged announces the change, which
 * reaches the page's model through the RoutingWindow. The frame reads the generator's own rows, so
 * the frame and the window have to exist before the generator and outlive it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLocale>
#include <QStyleOptionViewItem>
#include <QTableView>

#include "tests/support/TestSupport.h"
#include "tests/views/KeepPicture.h"
#include "tests/views/LiveTestUtil.h"
#include "tests/views/currFrame_fixture.h"
#include "views/CurrTableGen.h"
#include "views/currFrame.h"

namespace tervane::test::page {
namespace {

const QColor kRed(0xFF, 0x00, 0x00);

// Pins the default locale for one test.
class DefaultLocale {
  public:
    // The initialiser runs before the body, so before_ holds the default that was in force; the
    // destructor puts it back even when an ASSERT leaves the test early.
    explicit DefaultLocale(const QLocale& locale) : before_(QLocale()) {
        QLocale::setDefault(locale);
    }
    ~DefaultLocale() { QLocale::setDefault(before_); }

  private:
    QLocale before_;
};

struct Cell {
    QString text;
    QColor colour;  // invalid: the window text colour
};

// A role without data comes back as an invalid QColor, which compares equal to a
// default-constructed one.
Cell CellAt(const TCurrTableModel* model, int row, int column) {
    const QModelIndex index = model->index(row, column);
    return {model->data(index, Qt::DisplayRole).toString(),
            model->data(index, Qt::ForegroundRole).value<QColor>()};
}

TEST(CurrentValuesTable, CellsAndColoursOfRowsAsTheFeederFillsThem) {
    // Gives the decimal comma that the "50,25" cells below expect.
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    Plant plant(1);
    TCurrentFrame frame;
    frame.SetMainDB(plant.root.get());
    RoutingWindow window(&frame);
    TCurrTableGen table(&window);
    ASSERT_EQ(frame.Rows(), &table.Rows());
    table.Rebuild(plant.root->Units());
    const TCurrTableModel* model = frame.TableModel();
    ASSERT_EQ(model->rowCount(), 3);

    TInUnitV4* temp = plant.Channel(0, 0);   // one decimal
    TInUnitV4* hum = plant.Channel(0, 1);    // none
    TInUnitV4* press = plant.Channel(0, 2);  // two
    const struct {
        TInUnitV4* channel;
        double value;
        std::int32_t code;
    } readings[] = {
        // Only readings without a value: nothing is counted.
        {temp, 0, ERR_NO_ANSWER},
        {temp, 0, ERR_COMM},
        {temp, 3, 7},
        // A valid reading, then one below MIN (still a value).
        {hum, 40, 0},
        {hum, -5, ERR_BELOW_MIN},
        // A valid reading, then a communication error.
        {press, 50.25, 0},
        {press, 0, ERR_NO_ANSWER},
    };
    double t = 0;
    for (const auto& r : readings) ASSERT_EQ(table.Enqueue(r.channel, At(t++), r.value, r.code), 0);
    ASSERT_EQ(table.Drain(), 0);
    ASSERT_TRUE(table.NotifyChanged());
    ASSERT_TRUE(WaitUntil([&] { return CellAt(model, 2, 2).text == QStringLiteral("???"); }));

    const QColor none;
    const struct {
        int row;
        Cell cells[6];
    } expected[] = {
        {0,
         {{"Temp (1)", none},
          {"[C]", none},
          {"---", kRed},
          {"---", kRed},  // no average yet, flagged
          {"---", kRed},  // the running extremes have not left their start values
          {"---", kRed}}},
        {1,
         {{"Hum (1)", none},
          {"[%]", none},
          {"-5", kRed},
          {"18", none},  // 17.5 without decimals
          {"40", none},
          {"-5", kRed}}},
        {2,
         {{"Press (1)", none},
          {"[hPa]", none},
          {"???", kRed},
          {"50,25", none},
          {"50,25", none},
          {"50,25", none}}},
    };
    for (const auto& e : expected) {
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << e.row << " column " << c);
            const Cell cell = CellAt(model, e.row, c);
            EXPECT_EQ(cell.text, e.cells[c].text);
            EXPECT_EQ(cell.colour, e.cells[c].colour);
        }
    }

    // Column backgrounds and alignment.
    const QColor backgrounds[6] = {QColor(),
                                   QColor(),
                                   QColor(0xF4, 0xFF, 0xF4),
                                   QColor(0xFF, 0xFF, 0xF4),
                                   QColor(0xFF, 0xF4, 0xF4),
                                   QColor(0xF4, 0xF4, 0xFF)};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model->data(model->index(0, c), Qt::BackgroundRole).value<QColor>(),
                  backgrounds[c]);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(model->data(model->index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    const QStringList captions = {"Device name",      "[Unit]",          "Curr. measurement",
                                  "Avg. measurement", "Max measurement", "Min measurement"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]);

    // A reading within the limits takes the red off the current value.
    ASSERT_EQ(table.Enqueue(hum, At(t++), 60, 0), 0);
    table.Drain();
    table.NotifyChanged();
    ASSERT_TRUE(WaitUntil([&] { return CellAt(model, 1, 2).text == QStringLiteral("60"); }));
    EXPECT_FALSE(CellAt(model, 1, 2).colour.isValid());
    // 40 - 5 + 60 = 95 over three counted readings is 31.67, shown without decimals.
    EXPECT_EQ(CellAt(model, 1, 3).text, QStringLiteral("32"));  // 95 / 3

    // A rebuild without the disabled channel: the rows follow at once.
    hum->UState = 1;
    table.Rebuild(plant.root->Units());
    // No waiting here: the frame already shows the new rows when Rebuild returns, and press has
    // moved up into row 1.
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(CellAt(model, 1, 0).text, QStringLiteral("Press (1)"));
}

TEST(CurrentValuesTable, RowsWithdrawnEmptyTheTable) {
    Plant plant(1);
    TCurrentFrame frame;
    frame.SetMainDB(plant.root.get());
    RoutingWindow window(&frame);
    {
        // The frame points at rows inside this object, so the end of the scope has to take them
        // back before they are gone.
        TCurrTableGen table(&window);
        table.Rebuild(plant.root->Units());
        EXPECT_EQ(frame.TableModel()->rowCount(), 3);
    }
    EXPECT_EQ(frame.Rows(), nullptr);
    EXPECT_EQ(frame.TableModel()->rowCount(), 0);
    // Without rows the update messages change nothing.
    frame.HandleTableUpdate(TU_ROW, -1);
    frame.HandleTableUpdate(TU_ROWS_CHANGED, 0);
    frame.RefreshChannelLists();
    EXPECT_EQ(frame.TableModel()->rowCount(), 0);
}

// Shows the colours a selected cell is drawn in.
class OpenDelegate : public TSelectedTextDelegate {
  public:
    // initStyleOption is protected in the delegate, hence the derived class. It puts the text
    // colour of a selected cell into the palette's HighlightedText, which is read here for the
    // active state.
    QColor SelectedText(const QModelIndex& index) const {
        QStyleOptionViewItem option;
        option.state = QStyle::State_Selected | QStyle::State_Enabled | QStyle::State_Active;
        initStyleOption(&option, index);
        return option.palette.color(QPalette::Active, QPalette::HighlightedText);
    }
};

TEST(CurrentValuesTable, SelectedRowsKeepTheFlagRedAndOtherwiseUseTheLightText) {
    // Keeps the decimal point, so that the text waited for is "150.0" on a German system too.
    DefaultLocale c(QLocale::c());
    Plant plant(1);
    TCurrentFrame frame;
    RoutingWindow window(&frame);
    TCurrTableGen table(&window);
    table.Rebuild(plant.root->Units());
    // 150 lies above the limit of 100 but is still a value, so the cell shows the number in red
    // and not an error text.
    table.Enqueue(plant.Channel(0, 0), At(0), 150, ERR_ABOVE_MAX);
    table.Drain();
    table.NotifyChanged();
    const TCurrTableModel* model = frame.TableModel();
    ASSERT_TRUE(WaitUntil([&] { return CellAt(model, 0, 2).text == QStringLiteral("150.0"); }));

    OpenDelegate delegate;
    EXPECT_EQ(delegate.SelectedText(model->index(0, 2)), kRed);
    EXPECT_EQ(delegate.SelectedText(model->index(0, 0)), QColor(0xF7, 0xFF, 0xFF));
    EXPECT_EQ(delegate.SelectedText(model->index(1, 0)), QColor(0xF7, 0xFF, 0xFF));
}

// Every column of the table in sight, the name column at its designed width
// and each value column at least as wide as its caption.
void ExpectAllColumnsShown(const TCurrentFrame& frame, const QString& step) {
    SCOPED_TRACE(step.toStdString());
    const QHeaderView* header = frame.VST->horizontalHeader();
    const QFontMetrics captions = header->fontMetrics();
    const int viewport = frame.VST->viewport()->width();
    // 116 pixels, unless this font's captions need more.
    EXPECT_EQ(header->sectionSize(0), std::max(116, header->minimumSectionSize()));
    // Widths are whole pixels, so an even share can differ by one: 684 pixels over five columns
    // are 136.8 each, which makes some 136 and others 137. The checks here and below allow for
    // that pixel.
    for (int c = 0; c < TCurrTableModel::kColumns; ++c) {
        const QString caption =
            frame.TableModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_FALSE(header->isSectionHidden(c));
        EXPECT_GT(header->sectionSize(c), captions.horizontalAdvance(caption)) << c;
        EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), viewport + 1) << c;
    }
    // The value columns share the width alike.
    for (int c = 2; c < TCurrTableModel::kColumns; ++c)
        EXPECT_NEAR(header->sectionSize(c), header->sectionSize(1), 1) << c;
}

TEST(CurrentValuesTable, ColumnsStayInSightThroughResizesAndAChannelDisabledAndEnabled) {
    Plant plant(2);
    TCurrentFrame frame;
    frame.SetMainDB(plant.root.get());
    RoutingWindow window(&frame);
    TCurrTableGen table(&window);
    table.Rebuild(plant.root->Units());
    frame.resize(800, 480);  // about the page's width at the main window's design size
    frame.show();
    // The resize events have to be handled before measuring, as the header is laid out in response
    // to them.
    QCoreApplication::processEvents();
    // The jump to 1900 and back checks that stretched columns shrink again; the steps of a few
    // pixels change the remainder left when the width is shared out.
    struct Step {
        const char* name;
        int width;
    } steps[] = {{"design", 800},  {"maximised", 1900}, {"restored", 800},
                 {"wider-3", 803}, {"narrower-3", 797}, {"narrower-9", 791}};
    for (const Step& step : steps) {
        frame.resize(step.width, 480);
        QCoreApplication::processEvents();
        KeepPicture(&frame, QStringLiteral("current-columns-%1.png").arg(QLatin1String(step.name)));
        ExpectAllColumnsShown(frame, QLatin1String(step.name));
    }
    // A channel disabled and enabled again: the rows are rebuilt.
    for (int state : {1, 0}) {
        // 1 disables the channel and 0 enables it again. Rebuild replaces the rows under a header
        // that is already laid out, and the column widths have to survive that.
        plant.Channel(0, 1)->UState = state;
        table.Rebuild(plant.root->Units());
        frame.RefreshChannelLists();
        QCoreApplication::processEvents();
        KeepPicture(&frame, QStringLiteral("current-columns-channel-%1.png").arg(state));
        ExpectAllColumnsShown(frame, QStringLiteral("channel state %1").arg(state));
        frame.resize(1900, 480);
        QCoreApplication::processEvents();
        ExpectAllColumnsShown(frame, QStringLiteral("channel state %1, maximised").arg(state));
        // Back to 800, so that the second round starts from the same width as the first.
        frame.resize(800, 480);
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace tervane::test::page

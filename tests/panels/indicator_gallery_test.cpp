// Every indicator kind drawn at a value below, inside and above its range,
// at its own size and at twice that size, into one picture to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "panels/AbIndicatorsU.h"
#include "panels/IndicatorKinds.h"
#include "panels/LinearScaleDraw.h"
#include "panels/VisObjects.h"
#include "tests/support/TestSupport.h"

namespace tervane {
namespace {

using Gallery = test::CLocaleTest;

// A channel of 0 to 100 with a tenth beyond each limit, as a panel binds it.
void Bind(QWidget* control, double value) {
    SetControlChannel(control, QStringLiteral("Boiler temp"), QStringLiteral("\u00b0C"),
                      QStringLiteral("##0.0"));
    SetControlScale(control, -10, 110, 0, 100, TIndicatorObj::SectorBorder(10));
    ShowControlValue(control, value, true);
}

QImage Shot(int kind, double value, int scale) {
    std::unique_ptr<QWidget> control(CreateIndicatorControl(kind, nullptr));
    Bind(control.get(), value);
    control->resize(control->size() * scale);
    return control->grab().toImage();
}

// Pixels darker than the face: ticks and numbers of the scale.
int DarkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 80) ++dark;
    return dark;
}

TEST_F(Gallery, EveryKindAtThreeValuesAndTwoSizes) {
    const double values[] = {-30, 55, 130};
    std::vector<std::vector<QImage>> rows;
    QSize cell(0, 0);
    for (int kind = otHBar; kind <= otLED; ++kind) {
        std::vector<QImage> row;
        for (int scale : {1, 2})
            for (double value : values) {
                row.push_back(Shot(kind, value, scale));
                cell = cell.expandedTo(row.back().size());
            }
        rows.push_back(std::move(row));
    }
    constexpr int kPad = 8;
    QImage gallery((cell.width() + kPad) * 6 + kPad,
                   (cell.height() + kPad) * int(rows.size()) + kPad, QImage::Format_RGB32);
    gallery.fill(QColor(236, 236, 236));
    QPainter painter(&gallery);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            painter.drawImage(QPoint(kPad + int(c) * (cell.width() + kPad),
                                     kPad + int(r) * (cell.height() + kPad)),
                              rows[r][c]);
    painter.end();
    const QString path =
        QDir(QStringLiteral(TERVANE_PROGRAM_DIR)).filePath("indicator-gallery.png");
    EXPECT_TRUE(gallery.save(path)) << path.toStdString();

    // Every analog kind draws its scale's numbers at both sizes.
    for (int kind = otHBar; kind <= otValue; ++kind) {
        SCOPED_TRACE(kind);
        if (kind == otValue) continue;
        EXPECT_GT(DarkPixels(rows[std::size_t(kind - otHBar)][1]), 40);
        EXPECT_GT(DarkPixels(rows[std::size_t(kind - otHBar)][4]), 40);
    }
}

TEST_F(Gallery, ScaleNumbersFollowTheRangeAndTheValueFormat) {
    TAb180Meter meter;
    Bind(&meter, 50);
    ASSERT_EQ(meter.ScaleSettings.Steps, 5);
    QStringList labels;
    for (int i = 0; i <= meter.ScaleSettings.Steps; ++i) labels << ScaleLabel(meter, i);
    EXPECT_EQ(labels.join(' '), "-10.0 14.0 38.0 62.0 86.0 110.0");
    // Numbers further apart than they are long are all drawn; closer ones
    // are thinned to a stride that keeps the last number.
    const auto row = [](double spacing, double width, int steps) {
        std::vector<QRectF> boxes;
        for (int i = 0; i <= steps; ++i) boxes.emplace_back(i * spacing, 0, width, 10);
        return boxes;
    };
    using Shown = std::vector<int>;
    EXPECT_EQ(SpacedLabels(row(40, 30, 5), 4), (Shown{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(SpacedLabels(row(20, 30, 10), 4), (Shown{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(SpacedLabels(row(12, 30, 10), 4), (Shown{0, 5, 10}));  // 3 would lose the last
    EXPECT_EQ(SpacedLabels(row(12, 30, 7), 4), (Shown{0, 7}));       // seven steps: both ends
    EXPECT_EQ(SpacedLabels(row(12, 30, 1), 4), (Shown{0}));          // the ends touch
    EXPECT_EQ(SpacedLabels(row(40, 30, 5), 4, {QRectF(85, 0, 2, 2)}), (Shown{0, 1, 3, 4, 5}));
    // A gap of less than `gap` pixels counts as touching.
    EXPECT_EQ(SpacedLabels(row(33, 30, 2), 4), (Shown{0, 2}));
}

// Each setting of the settings dialog shows on the control.
TEST_F(Gallery, EverySettingChangesThePicture) {
    using Set = void (*)(TAbAnalogIndicator&, int);
    const Set minWidth = [](TAbAnalogIndicator& a, int v) { a.BarSettings.minWidth = v; };
    const Set minHeight = [](TAbAnalogIndicator& a, int v) { a.BarSettings.minHeight = v; };
    const Set subSteps = [](TAbAnalogIndicator& a, int v) { a.ScaleSettings.SubSteps = v; };
    const Set fontSize = [](TAbAnalogIndicator& a, int v) { a.ScaleSettings.Font.size = v; };
    struct Row {
        int kind;
        const char* setting;
        Set set;
        int value;
    };
    // The bars fill their room by themselves: a minimum beyond it shows.
    std::vector<Row> rows = {{otHBar, "Min width", minWidth, 40},
                             {otVBar, "Min height", minHeight, 60},
                             {otThermometer, "Min height", minHeight, 40},
                             {otVMeter, "scale font size", fontSize, 12}};
    for (int kind = otHBar; kind <= ot270Meter; ++kind)
        rows.push_back({kind, "SubSteps", subSteps, 4});
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.kind << " " << row.setting << " " << row.value);
        std::unique_ptr<QWidget> control(CreateIndicatorControl(row.kind, nullptr));
        auto* analog = qobject_cast<TAbAnalogIndicator*>(control.get());
        ASSERT_NE(analog, nullptr);
        Bind(control.get(), 55);
        const QImage before = control->grab().toImage();
        row.set(*analog, row.value);
        control->update();
        EXPECT_NE(control->grab().toImage(), before);
    }
}

}  // namespace
}  // namespace tervane

// The texts an indicator draws (scale numbers, value, unit, name) never
// overlap each other or the round meters' hub and stay inside the control,
// for a table of sizes and ranges.
#include <gtest/gtest.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <memory>
#include <vector>

#include "panels/AbIndicatorsU.h"
#include "panels/IndicatorKinds.h"
#include "panels/LinearScaleDraw.h"
#include "panels/VisObjects.h"
#include "tests/support/TestSupport.h"

namespace tervane {
namespace {

using IndicatorTexts = test::CLocaleTest;

constexpr double kGap = 3;  // pixels between two texts side by side

// The box is in device coordinates, with the painter's transform already applied, so texts drawn
// under different transforms can be compared directly.
struct DrawnText {
    QString text;
    QRectF box;
};

// A paint engine that keeps where each text and each ellipse went.
class RecordingEngine : public QPaintEngine {
  public:
    // Claiming every feature makes QPainter hand over its primitives as they are, instead of
    // emulating them by other calls that this engine ignores.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Qt flags which parts of the state changed, and only a flagged transform is read. The draw
    // calls below map through the kept copy; without it the recorded positions would be in the
    // painter's local coordinates.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyTransform) transform_ = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawEllipse(const QRectF& r) override { ellipses.push_back(transform_.mapRect(r)); }
    void drawLines(const QLineF* lines, int count) override {
        // The parameter hides the member of the same name, hence this->.
        for (int i = 0; i < count; ++i) this->lines.push_back(transform_.map(lines[i]));
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // Text is placed by its baseline, so the box starts one ascent higher: baseline 50 with
        // ascent 9 and descent 3 covers 41 to 53. This is the full height of the line, not just
        // the inked part, which makes the overlap check the stricter one.
        const QRectF box(p.x(), p.y() - item.ascent(), item.width(),
                         item.ascent() + item.descent());
        texts.push_back({item.text(), transform_.mapRect(box)});
    }
    Type type() const override { return User; }

    std::vector<DrawnText> texts;
    std::vector<QRectF> ellipses;
    std::vector<QLineF> lines;

  private:
    QTransform transform_;
};

class RecordingDevice : public QPaintDevice {
  public:
    // The widget's own resolution, so its font metrics match the drawing.
    RecordingDevice(QSize size, int dpiX, int dpiY) : size_(size), dpiX_(dpiX), dpiY_(dpiY) {}
    // The function is const but has to give out a pointer that can be drawn through, which is why
    // the engine is mutable.
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                // 25.4 mm to the inch in whole numbers: 96 pixels at 96 dpi give 96 * 254 / 960 =
                // 25, rounded down.
                return size_.width() * 254 / (10 * dpiX_);
            case PdmHeightMM:
                return size_.height() * 254 / (10 * dpiY_);
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmPhysicalDpiX:
                return dpiX_;
            case PdmDpiY:
            case PdmPhysicalDpiY:
                return dpiY_;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // Qt asks for this ratio as an integer multiplied by a fixed factor; the factor
                // itself therefore stands for a ratio of 1.
                return int(devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    QSize size_;
    int dpiX_;
    int dpiY_;
};

struct Range {
    double from, to;
    const char* format;
};

TEST_F(IndicatorTexts, NeverOverlapAndStayInside) {
    const Range ranges[] = {{0, 100, "##0.0"},
                            {-10, 110, "##0.0"},
                            {0, 1, "0.000"},
                            {-1000, 5000, "###0"},
                            {-250.5, 1250.5, "###0.00"}};
    const double scales[] = {0.75, 1.0, 1.5, 2.0};
    // Each kind goes through 5 ranges, 4 scales and 2 widths, 40 layouts in all. The loop ends at
    // otValue and so leaves out the kinds after it.
    for (int kind = otHBar; kind <= otValue; ++kind)
        for (const Range& range : ranges)
            for (double scale : scales)
                for (bool wide : {false, true}) {
                    std::unique_ptr<QWidget> control(CreateIndicatorControl(kind, nullptr));
                    SetControlChannel(control.get(), QStringLiteral("Boiler temp"),
                                      QStringLiteral("\u00b0C"), QString::fromLatin1(range.format));
                    SetControlScale(control.get(), range.from, range.to, range.from, range.to,
                                    TIndicatorObj::SectorBorder(0));
                    // The middle of the range, for instance 500 for -250.5 to 1250.5, so the
                    // pointer and the value text are present in every layout.
                    ShowControlValue(control.get(), (range.from + range.to) / 2, true);
                    QSize size = control->size() * scale;
                    // Only the width grows by half, so the layout also has to hold when the
                    // control's proportions change.
                    if (wide) size.setWidth(size.width() * 3 / 2);
                    control->resize(size);
                    SCOPED_TRACE(testing::Message()
                                 << "kind " << kind << " range " << range.from << ".." << range.to
                                 << " size " << size.width() << "x" << size.height());
                    RecordingDevice device(size, control->logicalDpiX(), control->logicalDpiY());
                    control->render(&device);
                    const auto& texts = device.engine.texts;
                    // With nothing recorded the loops below would pass without checking anything.
                    ASSERT_FALSE(texts.empty());
                    // Half a pixel of tolerance on each side, for positions that fall between
                    // pixels.
                    const QRectF inside = QRectF(control->rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
                    for (std::size_t i = 0; i < texts.size(); ++i) {
                        EXPECT_TRUE(inside.contains(texts[i].box))
                            << texts[i].text.toStdString() << " outside";
                        // Starts after i, so a text is not compared with itself and each pair is
                        // checked once.
                        for (std::size_t j = i + 1; j < texts.size(); ++j) {
                            // Numbers closer than a blank read as one.
                            const QRectF a = texts[i].box.adjusted(-kGap, 0, kGap, 0);
                            // Only one box of the pair is widened, so the required gap is 3 pixels
                            // and not 6: a text ending at 50 reaches to 53 and fails against one
                            // starting at 52. Vertically the boxes may touch.
                            EXPECT_FALSE(a.intersects(texts[j].box))
                                << texts[i].text.toStdString() << " on "
                                << texts[j].text.toStdString();
                        }
                    }
                    // Ticks and pointers stay inside as well.
                    for (const QLineF& line : device.engine.lines)
                        EXPECT_TRUE(inside.contains(line.p1()) && inside.contains(line.p2()))
                            << "line " << line.x1() << "," << line.y1() << " " << line.x2() << ","
                            << line.y2();
                    // The round meters draw their hub last.
                    if (kind >= ot120Meter && kind <= ot270Meter) {
                        // The hub is taken with back(), which is undefined on an empty list, so
                        // the test has to stop here if no ellipse was drawn.
                        ASSERT_FALSE(device.engine.ellipses.empty());
                        const QRectF hub = device.engine.ellipses.back();
                        for (const DrawnText& t : texts)
                            EXPECT_FALSE(hub.intersects(t.box))
                                << t.text.toStdString() << " on the hub";
                    }
                }
}

// At their own size the round meters number every major tick.
TEST_F(IndicatorTexts, RoundMetersNumberEveryMajorTick) {
    for (int kind : {ot120Meter, ot180Meter, ot270Meter}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<QWidget> control(CreateIndicatorControl(kind, nullptr));
        SetControlChannel(control.get(), QStringLiteral("Boiler temp"), QStringLiteral("\u00b0C"),
                          QStringLiteral("##0.0"));
        SetControlScale(control.get(), -10, 110, 0, 100, TIndicatorObj::SectorBorder(10));
        ShowControlValue(control.get(), 55, true);
        RecordingDevice device(control->size(), control->logicalDpiX(), control->logicalDpiY());
        control->render(&device);
        QStringList drawn;
        // The order of drawing does not matter, and other texts such as the value and the unit may
        // be in the list: each number only has to be found.
        for (const DrawnText& t : device.engine.texts) drawn << t.text;
        const auto& meter = *qobject_cast<TAbAnalogIndicator*>(control.get());
        // Both ends carry a number, so there is one more than there are steps: 5 steps from -10 to
        // 110 give six, 24 apart.
        for (int i = 0; i <= meter.ScaleSettings.Steps; ++i)
            EXPECT_TRUE(drawn.contains(ScaleLabel(meter, i))) << ScaleLabel(meter, i).toStdString();
    }
}

}  // namespace
}  // namespace tervane

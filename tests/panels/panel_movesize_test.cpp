// Selecting, moving on the grid and sizing panel objects with the mouse.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>

#include "panel_fixture.h"
#include "panels/IndicatorKinds.h"
#include "panels/MoveSize.h"

namespace tervane {
namespace {

using test::Drag;
using test::PanelBench;
using test::SendMouse;

// One drag in the table: how far the view is scrolled, where the label starts, how the mouse
// moves, and what the label and the Save button must show for it. Content coordinates count from
// the start of the scrolled surface, so at scrollX 100 a startX of 150 lies 50 pixels into the
// visible area.
struct MoveCase {
    const char* what;
    int scrollX;
    int startX;  // content coordinate
    int dx;
    int dy;
    bool alt;
    int expectX;  // content coordinate
    bool expectModified;
};

TEST(PanelMove, SnapsToTheGridAndStopsAtTheVisibleEdge) {
    const MoveCase cases[] = {
        {"1 pixel each way is below the threshold", 0, 10, 1, 1, true, 10, false},
        {"with Alt 2 pixels move by 2", 0, 10, 2, 0, true, 12, true},
        {"23 snaps down to 20", 0, 10, 13, 0, false, 20, true},
        {"with Alt 23 stays 23", 0, 10, 13, 0, true, 23, true},
        {"-3 becomes 0", 0, 10, -13, 0, false, 0, true},
        {"-7 is not applied", 0, 10, -17, 0, false, 10, false},
        {"scrolled: -3 of the visible area becomes its edge", 100, 150, -53, 0, false, 100, true},
        {"scrolled: -7 of the visible area is not applied", 100, 150, -57, 0, false, 150, false},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        PanelBench bench;
        bench.box.horizontalScrollBar()->setValue(c.scrollX);
        ASSERT_EQ(bench.config->ScrollPos().x(), c.scrollX);
        // AddShape is handed a place in the visible area, so the scroll offset comes off first;
        // 150 at scroll 100 goes in as 50, and the check below expects the control back at content
        // x 150.
        TShapeObj* label = bench.config->Shapes().AddShape(
            bench.surface, {c.startX - c.scrollX, 50, otLabel}, false);
        QWidget* control = label->Control();
        ASSERT_EQ(control->x(), c.startX);
        // Taken after AddShape, so that only calls made during the drag can raise the count.
        const int updates = bench.hooks.saveButtonUpdates;
        Drag(control, {c.dx, c.dy}, c.alt ? Qt::AltModifier : Qt::NoModifier);
        EXPECT_EQ(control->x(), c.expectX);
        EXPECT_EQ(control->y(), 50);
        EXPECT_EQ(bench.hooks.saveButtonUpdates > updates, c.expectModified);
        EXPECT_FALSE(label->dragging);
        EXPECT_EQ(label->SelectionFrame(), nullptr);
        EXPECT_EQ(PanelScreenCursor(), pcDefault);
    }
}

TEST(PanelMove, PressShowsADottedFrameAndPutsTheObjectOnTop) {
    PanelBench bench;
    TShapeObj* back = bench.config->Shapes().AddShape(bench.surface, {40, 40, otLabel}, false);
    TShapeObj* front = bench.config->Shapes().AddShape(bench.surface, {300, 300, otLabel}, false);
    QWidget* control = back->Control();
    control->resize(80, 30);
    // Keeps the button down, since the frame, the closed hand and the new order are checked in the
    // middle of the drag.
    Drag(control, {20, 0}, Qt::NoModifier, /*release=*/false);
    ASSERT_NE(back->SelectionFrame(), nullptr);
    // The frame stands 5 pixels outside the control on each side: 80x30 becomes 90x40.
    EXPECT_EQ(back->SelectionFrame()->geometry(),
              QRect(control->x() - 5, control->y() - 5, 90, 40));
    EXPECT_EQ(control->x(), 60);
    EXPECT_EQ(PanelScreenCursor(), pcHandClosed);
    // The pressed object now stands in front of the other one.
    bench.config->Shapes().SortByZOrder();
    // The list runs from back to front after sorting, so the higher index is the object on top.
    EXPECT_EQ(bench.config->Shapes().At(1), back);
    EXPECT_EQ(bench.config->Shapes().At(0), front);
    SendMouse(control, QEvent::MouseButtonRelease, control->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(back->SelectionFrame(), nullptr);
}

TEST(PanelMove, NothingStartsOutsideEditModeOrWithAnotherButton) {
    PanelBench bench;
    TShapeObj* label = bench.config->Shapes().AddShape(bench.surface, {40, 40, otLabel}, false);
    QWidget* control = label->Control();
    const QPoint start = control->mapToGlobal(QPoint(5, 5));
    SendMouse(control, QEvent::MouseButtonPress, start, Qt::NoModifier, Qt::RightButton);
    SendMouse(control, QEvent::MouseMove, start + QPoint(30, 30));
    EXPECT_EQ(control->pos(), QPoint(40, 40));
    // Ends the right-button gesture, so the second half starts with no button held.
    SendMouse(control, QEvent::MouseButtonRelease, start + QPoint(30, 30));
    bench.config->SetEditMode(false);
    // With edit mode on such a drag would move the label, as the other tests show.
    Drag(control, {30, 30});
    EXPECT_EQ(control->pos(), QPoint(40, 40));
}

TEST(PanelMove, HoverTextShowsTheDimensions) {
    PanelBench bench;
    TShapeObj* label = bench.config->Shapes().AddShape(bench.surface, {40, 40, otLabel}, false);
    label->Control()->resize(120, 40);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label->Control(), &enter);
    EXPECT_TRUE(label->hovered);
    EXPECT_EQ(bench.config->HoverText(), QStringLiteral("Dimensions: 120x40"));
    // Hovering alone selects the object; no press is needed.
    EXPECT_EQ(bench.config->Shapes().selected, label);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label->Control(), &leave);
    EXPECT_FALSE(label->hovered);

    // An indicator's text starts with its signal name.
    TIndicatorObj* meter =
        bench.config->Indicators().AddIndicatorKeepChannel(bench.surface, {5, 200, 40, otVMeter});
    SetControlChannel(meter->Control(), QStringLiteral("Boiler 1"), QString(), QString());
    meter->Control()->resize(120, 40);
    QApplication::sendEvent(meter->Control(), &enter);
    EXPECT_EQ(bench.config->HoverText(), QStringLiteral("Boiler 1 - Dimensions: 120x40"));
    EXPECT_EQ(bench.config->Indicators().selected, meter);
}

// Each handle moves only its own edges, and the opposite ones stay. Handle 0 takes the top left
// corner from (100, 100) to (90, 95) while the lower right stays at (140, 140), which gives 50x45.
// Handle 1 moves the top edge alone: y 200 lies below the bottom edge at 140, so the height stops
// at 12 and the top at 128.
TEST(PanelSize, HandlesKeepTwelvePixelsAndFollowTheTarget) {
    struct SizeCase {
        int node;
        QRect start;
        QPoint to;  // content coordinates
        QRect expect;
    } cases[] = {
        {3, {100, 100, 100, 40}, {105, 120}, {100, 100, 12, 40}},
        {0, {100, 100, 40, 40}, {90, 95}, {90, 95, 50, 45}},
        {4, {100, 100, 40, 40}, {300, 250}, {100, 100, 200, 150}},
        {1, {100, 100, 40, 40}, {500, 200}, {100, 128, 40, 12}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.node);
        PanelBench bench;
        auto* target = new QWidget(bench.surface);
        target->setGeometry(c.start);
        TResizingNodes& nodes = bench.config->Nodes();
        nodes.SetTarget(target);
        nodes.SetVisible(true);
        ASSERT_TRUE(nodes.Visible());
        QWidget* node = nodes.Node(c.node);
        EXPECT_EQ(node->objectName(), QStringLiteral("Node%1").arg(c.node));
        // A handle's widget sits 2 pixels up and left of the point it marks.
        EXPECT_EQ(node->pos() + QPoint(2, 2), TResizingNodes::NodePosition(c.node, c.start));
        const int updates = bench.hooks.saveButtonUpdates;
        const QPoint global = bench.surface->mapToGlobal(c.to);
        SendMouse(node, QEvent::MouseButtonPress, node->mapToGlobal(QPoint(2, 2)));
        EXPECT_TRUE(nodes.Resizing());
        EXPECT_TRUE(nodes.FollowTimer().isActive());
        SendMouse(node, QEvent::MouseMove, global);
        EXPECT_EQ(target->geometry(), c.expect);
        // Called by hand instead of waiting for the timer; the handle's new place is checked only
        // after this.
        nodes.FollowTick();
        EXPECT_EQ(node->pos() + QPoint(2, 2), TResizingNodes::NodePosition(c.node, c.expect));
        SendMouse(node, QEvent::MouseButtonRelease, global);
        EXPECT_FALSE(nodes.Resizing());
        EXPECT_FALSE(nodes.FollowTimer().isActive());
        // Sizing is no change the Save button hears of.
        EXPECT_EQ(bench.hooks.saveButtonUpdates, updates);
    }
}

TEST(PanelSize, ATargetThatWentAwayStopsTheResizing) {
    PanelBench bench;
    auto* target = new QWidget(bench.surface);
    target->setGeometry(10, 10, 50, 50);
    TResizingNodes& nodes = bench.config->Nodes();
    nodes.SetTarget(target);
    nodes.SetVisible(true);
    nodes.NodeMouseDown(4, QPoint());
    delete target;
    // The target is gone in the middle of a resize; this move has to notice that and end the
    // resizing.
    nodes.NodeMouseMove(4, QPoint(100, 100));
    EXPECT_FALSE(nodes.Resizing());
}

TEST(PanelSize, PressingAShapeShowsHandlesAndMovingALabelHidesThem) {
    PanelBench bench;
    TShapeObj* shape = bench.config->Shapes().AddShape(bench.surface, {100, 100, otShape}, false);
    TShapeObj* label = bench.config->Shapes().AddShape(bench.surface, {400, 100, otLabel}, false);
    ASSERT_TRUE(IsAdvShape(shape->Control()));
    const QPoint at = shape->Control()->mapToGlobal(QPoint(5, 5));
    SendMouse(shape->Control(), QEvent::MouseButtonPress, at);
    // Press and release at one point: selecting without moving is enough for the handles to
    // appear.
    SendMouse(shape->Control(), QEvent::MouseButtonRelease, at);
    EXPECT_TRUE(bench.config->Nodes().Visible());
    EXPECT_EQ(bench.config->Nodes().Target(), shape->Control());
    Drag(label->Control(), {20, 20});
    EXPECT_FALSE(bench.config->Nodes().Visible());
    // A moved shape gets its handles back, around its new place.
    Drag(shape->Control(), {20, 0});
    EXPECT_EQ(shape->Control()->x(), 120);
    EXPECT_TRUE(bench.config->Nodes().Visible());
    // Node 0 marks the top left corner, now (120, 100), and its widget starts 2 pixels before it.
    EXPECT_EQ(bench.config->Nodes().Node(0)->pos(), QPoint(118, 98));
}

}  // namespace
}  // namespace tervane

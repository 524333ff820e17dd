// The panel editor as the operator meets it: every tool and the channel list
// at the main window's design size, shapes that fit their controls, and the
// status bar's hover text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>

#include "core/common/statusLog.h"
#include "panels/ShapeWidget.h"
#include "panels/Visual_Frame.h"
#include "tests/support/TestSupport.h"

namespace tervane {
namespace {

// A tool bar that is too narrow hides tools behind an extension button without any error, so each
// button is checked for being visible and inside its bar.
TEST(PanelEditor, TheDesignSizeShowsTheChannelListAndEveryTool) {
    // Declared before the frame, the settings are destroyed after it and last for the frame's
    // whole life.
    test::TempSettings settings;
    TVisualFrame frame;
    frame.SetEditMode(true);
    frame.resize(615, 600);  // the panel page of a main window at its design size
    frame.show();
    // The layout and the tool bars take their final sizes only when the pending events have run,
    // so geometry is read after this.
    QApplication::processEvents();
    EXPECT_GE(frame.pnlDevices->width(), 150);
    for (QToolBar* toolBar : {frame.tlbFile, frame.tlbObjects}) {
        SCOPED_TRACE(toolBar->objectName().toStdString());
        for (QAction* action : toolBar->actions()) {
            QWidget* button = toolBar->widgetForAction(action);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << action->text().toStdString();
            EXPECT_TRUE(toolBar->rect().contains(button->geometry()));
        }
        // Qt gives the extension button of a tool bar this object name and shows it when some
        // tools do not fit.
        for (auto* more : toolBar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
            EXPECT_FALSE(more->isVisible());
        // Buttons inside their bar prove nothing if the bar itself runs past the frame, so its
        // edge is checked in the frame's coordinates.
        const QRect inFrame(toolBar->mapTo(&frame, QPoint(0, 0)), toolBar->size());
        EXPECT_LE(inFrame.right(), frame.width());
    }
}

TEST(PanelEditor, TheEllipseToolDrawsAnEllipse) {
    test::TempSettings settings;
    TVisualFrame frame;
    frame.SetEditMode(true);
    frame.resize(900, 600);
    frame.show();
    frame.SelectTool(5);  // Ellipse
    // The press alone places the shape, with no move or release, and gives it its default size.
    frame.SurfaceMouseDown(Qt::LeftButton, {100, 100}, frame.mapToGlobal(QPoint(100, 100)));
    ASSERT_EQ(frame.Config().Shapes().Count(), 1);
    auto* shape = qobject_cast<TAdvShape*>(frame.Config().Shapes().At(0)->Control());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->ShapeType(), stEllipse);
    // The control has to be wider than high for the next check to mean anything: in a square one a
    // circle would pass too.
    EXPECT_GT(shape->width(), shape->height());
    const QRectF outline = shape->OutlinePath().boundingRect();
    // The outline must have the proportions of its control. A circle would give a ratio of 1.
    EXPECT_NEAR(outline.width() / outline.height(), double(shape->width()) / shape->height(), 0.1);
}

TEST(PanelEditor, TheHoverTextGoesWithThePointerAndThePage) {
    test::TempSettings settings;
    TVisualFrame frame;
    frame.resize(900, 600);
    frame.show();
    // The status log is one object for the whole process and may hold items from other tests, so
    // counts are taken relative to this one.
    const int items = int(TStatusLog::Instance().Items().size());
    frame.Config().PostHoverText(QStringLiteral("Dimensions: 65x65"));
    EXPECT_EQ(int(TStatusLog::Instance().Items().size()), items + 1);
    QEvent leave(QEvent::Leave);
    // Leaving the drawing area removes the item from the log as well as the text.
    QApplication::sendEvent(frame.scrlboxIndicArea, &leave);
    EXPECT_TRUE(frame.Config().HoverText().isEmpty());
    EXPECT_EQ(int(TStatusLog::Instance().Items().size()), items);

    frame.Config().PostHoverText(QStringLiteral("Dimensions: 65x65"));
    // No leave event is sent this time, so hiding the frame has to remove the text by itself.
    frame.hide();  // another page
    EXPECT_TRUE(frame.Config().HoverText().isEmpty());
    EXPECT_EQ(int(TStatusLog::Instance().Items().size()), items);
}

}  // namespace
}  // namespace tervane

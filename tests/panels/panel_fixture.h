/*
 * Lets panel tests drive a TVisConfig without the real editor frame. PanelBench puts the document
 * on a scrollable surface and gives it RecordingHooks, which stores what the document reports and
 * returns answers the test has set beforehand. Drag sends its press, move and release through
 * SendMouse, so a control reacts as it would to a real mouse.
 */
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QWidget>
#include <memory>

#include "panels/VisObjects.h"

namespace tervane::test {

// A frame stand-in that records what the document asks of it.
class RecordingHooks : public TPanelFrameHooks {
  public:
    int saveButtonUpdates = 0;
    std::int32_t draggedChannel = -1;
    QString fileName;
    // Starts at a value that is no interval, so a test can tell "never shown" from 0.
    std::int32_t shownInterval = -100;
    bool backgroundLoads = true;
    QString loadedBackground;
    int backgroundClears = 0;

    void UpdateSaveButton() override { ++saveButtonUpdates; }
    bool LoadBackgroundImage(const QString& path) override {
        loadedBackground = path;
        return backgroundLoads;
    }
    void ClearBackgroundImage() override { ++backgroundClears; }
    void ShowAskingInterval(std::int32_t seconds) override { shownInterval = seconds; }
    void ShowFileName(const QString& text) override { fileName = text; }
    std::int32_t DraggedChannel(QObject*) override { return draggedChannel; }
    void IndicatorContextPopup(TIndicatorObj*, const QPoint&) override {}
    void ShapeContextPopup(TShapeObj*, const QPoint&) override {}
};

// A scroll box with a large surface and a document on it, shown offscreen.
struct PanelBench {
    QScrollArea box;
    QWidget* surface = new QWidget;
    RecordingHooks hooks;
    std::unique_ptr<TVisConfig> config;

    PanelBench() {
        surface->resize(2000, 1500);
        box.setWidget(surface);
        box.resize(600, 400);
        box.show();
        config = std::make_unique<TVisConfig>(&box, surface, &hooks);
        config->SetEditMode(true);
    }
    // The document goes first, while the surface, the box and the hooks it was given still exist.
    ~PanelBench() { config.reset(); }
};

// Mouse events with exact screen positions, delivered straight to a widget.
inline void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& global,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      Qt::MouseButton button = Qt::LeftButton) {
    // Mapped anew for each event, because the control may have moved since the last one.
    const QPointF local = widget->mapFromGlobal(global);
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // A move names no button of its own; the held one shows only in the button set.
    QMouseEvent event(type, local, QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Presses the control at its point (5, 5) and moves the cursor by delta.
inline void Drag(QWidget* control, const QPoint& delta,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool release = true) {
    // Taken once in screen coordinates, so delta stays exact while the control itself moves.
    const QPoint start = control->mapToGlobal(QPoint(5, 5));
    SendMouse(control, QEvent::MouseButtonPress, start, modifiers);
    SendMouse(control, QEvent::MouseMove, start + delta, modifiers);
    if (release) SendMouse(control, QEvent::MouseButtonRelease, start + delta, modifiers);
}

}  // namespace tervane::test

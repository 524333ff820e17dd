#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>

namespace tervane {

// The panel's screen cursors: 1 an object is grabbed, 2 an object is moved,
// 4 the panel is panned; 0 the default cursor.
enum TPanelCursor {
    pcDefault = 0,
    pcHandOpened = 1,
    pcHandClosed = 2,
    pcHandArrows = 3,
    pcHandAllArrows = 4
};
void SetPanelScreenCursor(TPanelCursor cursor);
TPanelCursor PanelScreenCursor();

// Snaps a position down to the grid, the division truncating toward zero.
inline int SnapToGrid(int position, int step) {
    return step * (position / step);
}

// The eight sizing handles around a drawn shape, clockwise from its top-left
// corner. Owned by the panel document; the handles are children of the
// surface. GUI thread only.
class TResizingNodes : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMinSize = 12;
    static constexpr int kNodeSize = 5;

    explicit TResizingNodes(QWidget* surface);
    ~TResizingNodes() override;

    void SetTarget(QWidget* control) { target_ = control; }
    QWidget* Target() const { return target_.data(); }
    void SetVisible(bool flag);
    bool Visible() const;
    void PlaceNodes(QWidget* control);
    QWidget* Node(int index) const { return nodes_[std::size_t(index)].data(); }
    bool Resizing() const { return resizing_; }
    QTimer& FollowTimer() { return followTimer_; }

    void NodeMouseDown(int index, const QPoint& globalPos);
    void NodeMouseMove(int index, const QPoint& globalPos);
    void NodeMouseUp();
    void FollowTick();

    // Where handle index of a target with these bounds stands.
    static QPoint NodePosition(int index, const QRect& bounds);
    // The target's new bounds when handle index is dragged to c.
    static QRect ResizedBounds(int index, const QRect& bounds, const QPoint& c);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::array<QPointer<QWidget>, 8> nodes_;
    bool resizing_ = false;
    QPoint lastCursor_;
    QPointer<QWidget> target_;
    QTimer followTimer_;
};

}  // namespace tervane

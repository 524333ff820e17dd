/*
 * Lets the mouse move and resize the objects of a panel in edit mode. TObjVis and TResizingNodes
 * are both event filters: the first watches an object's control and turns its events into
 * hovering, dragging and drops, the second watches eight small handles and resizes the target they
 * surround. Both follow the order press, move, release, with a flag set by the press without which
 * moves are ignored. A press on an object hides the handles, so the two operations do not overlap.
 * The screen cursor is shared through the application's override cursor.
 */
#include "panels/MoveSize.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <cstdlib>

#include "panels/VisObjects.h"
#include "platform/Translate.h"

namespace tervane {

// ---- screen cursors ----

namespace {

// Everything but the two hands gives the four arrows, so pcDefault has to be dealt with before
// coming here.
Qt::CursorShape ShapeOf(TPanelCursor cursor) {
    switch (cursor) {
        case pcHandOpened:
            return Qt::OpenHandCursor;
        case pcHandClosed:
            return Qt::ClosedHandCursor;
        default:
            return Qt::SizeAllCursor;
    }
}

// The application's override cursor is the one state: the panel's cursors
// are told apart by their shapes, so nothing else needs to remember them.
bool IsPanelShape(Qt::CursorShape shape) {
    // Has to list every shape ShapeOf can return. One missing here would be taken for a foreign
    // cursor, pushed again on each call and never restored.
    return shape == Qt::OpenHandCursor || shape == Qt::ClosedHandCursor ||
           shape == Qt::SizeAllCursor;
}

}  // namespace

// Qt keeps override cursors as a stack. This puts at most one entry of its own on top of it, so a
// single restore is enough however often the cursor changed in between.
void SetPanelScreenCursor(TPanelCursor cursor) {
    const QCursor* shown = QGuiApplication::overrideCursor();
    const bool ours = shown != nullptr && IsPanelShape(shown->shape());
    if (cursor == pcDefault) {
        // A cursor set by others, such as a wait cursor, is left alone.
        if (ours) QGuiApplication::restoreOverrideCursor();
    } else if (ours) {
        QGuiApplication::changeOverrideCursor(QCursor(ShapeOf(cursor)));
    } else {
        // Pushed on top of any foreign cursor, which comes back once this one is restored.
        QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
    }
}

// Reads the state back from the shape shown. A foreign override cursor counts as the default.
TPanelCursor PanelScreenCursor() {
    const QCursor* shown = QGuiApplication::overrideCursor();
    if (shown == nullptr) return pcDefault;
    switch (shown->shape()) {
        case Qt::OpenHandCursor:
            return pcHandOpened;
        case Qt::ClosedHandCursor:
            return pcHandClosed;
        case Qt::SizeAllCursor:
            return pcHandAllArrows;
        default:
            return pcDefault;
    }
}

// ---- selection frame ----

TSelectionFrame::TSelectionFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SelectionFrame"));
    // The frame lies over the panel, so mouse events have to pass through it to what is below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a background the panel stays visible inside the frame.
    setAttribute(Qt::WA_NoSystemBackground);
}

void TSelectionFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // One pixel less in width and height, or the right and bottom lines would fall outside the
    // widget.
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 10, 10);
}

// ---- mouse operations of panel objects ----

TObjVis::~TObjVis() {
    // The frame is a child of the control's parent, not of this object, so it would outlive it if
    // it were not deleted here.
    delete selectionFrame_.data();
}

// Returning true keeps the event from the control. Presses, moves and releases are therefore held
// back even when the handlers ignore them, for instance outside edit mode, while entering and
// leaving pass on.
bool TObjVis::eventFilter(QObject* watched, QEvent* event) {
    auto* control = qobject_cast<QWidget*>(watched);
    if (control == nullptr || control != Control()) return false;
    switch (event->type()) {
        case QEvent::Enter:
            MouseEnter(control);
            return false;
        case QEvent::Leave:
            MouseLeave();
            return false;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            MouseDown(control, mouse->button(), mouse->modifiers(),
                      mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            MouseMove(control, mouse->modifiers(), mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            MouseUp(control, mouse->button(), mouse->modifiers(),
                    mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::ContextMenu: {
            auto* menu = static_cast<QContextMenuEvent*>(event);
            ContextPopup(menu->globalPos());
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (AcceptsDrag(drag->source()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A refused drop is passed on to the control instead of being swallowed.
            if (!AcceptsDrag(drop->source())) return false;
            drop->acceptProposedAction();
            DragDrop(drop->source());
            return true;
        }
        default:
            return false;
    }
}

// Posts a line such as "Pump - Dimensions: 120x40", or the dimensions alone when there is no name.
void TObjVis::MouseEnter(QWidget* control) {
    if (control == nullptr) return;
    hovered = true;
    QString text;
    if (const std::optional<QString> name = HoverName()) text = QStringLiteral("%1 - ").arg(*name);
    text += Tr("Dimensions:") + QString::asprintf(" %dx%d", control->width(), control->height());
    if (TVisConfig* config = Config()) config->PostHoverText(text);
}

void TObjVis::MouseLeave() {
    hovered = false;
    SetPanelScreenCursor(pcDefault);
}

// Starts a drag, only in edit mode and with the left button. Nothing moves yet; the start values
// are kept for MouseMove.
void TObjVis::MouseDown(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers,
                        const QPoint& globalPos) {
    TVisConfig* config = Config();
    if (control == nullptr || config == nullptr || !config->EditMode() || button != Qt::LeftButton)
        return;
    dragging = true;
    moved = false;
    pressPoint = globalPos;
    // The point of the control under the mouse. MouseMove subtracts it, so the control does not
    // jump its corner to the cursor.
    const QPoint grab = control->mapFromGlobal(globalPos);
    grabX = grab.x();
    grabY = grab.y();
    SetPanelScreenCursor(pcHandOpened);

    // A frame left from an earlier press goes first, so there is never a second one.
    delete selectionFrame_.data();
    selectionFrame_ = new TSelectionFrame(control->parentWidget());
    // Five pixels wider than the control on every side; MouseMove keeps the same distance.
    selectionFrame_->setGeometry(control->x() - 5, control->y() - 5, control->width() + 10,
                                 control->height() + 10);
    selectionFrame_->show();
    // A press in edit mode puts the object on top of every other one.
    selectionFrame_->raise();
    // Raised after the frame, so the control lies above it.
    control->raise();
    config->Nodes().SetVisible(false);
}

// Moves the control to the snapped position under the mouse. Each call works from the mouse's
// absolute position and not from the last step, so rounding to the grid does not add up.
void TObjVis::MouseMove(QWidget* control, Qt::KeyboardModifiers modifiers,
                        const QPoint& globalPos) {
    if (!dragging || control == nullptr || control->parentWidget() == nullptr) return;
    const QPoint delta = globalPos - pressPoint;
    // Less than 2 pixels from the press in both directions counts as a click and leaves the object
    // where it is.
    if (std::abs(delta.x()) < 2 && std::abs(delta.y()) < 2) return;
    TVisConfig* config = Config();
    // Alt turns the grid off by making its step one pixel. Without a configuration the step is 5.
    const int step = (modifiers & Qt::AltModifier) ? 1 : (config ? config->GridStep() : 5);
    // Positions are snapped in the visible area of the scroll box: nothing
    // is moved left of or above its edge by the mouse.
    const QPoint scroll = config ? config->ScrollPos() : QPoint();
    const QPoint p =
        control->parentWidget()->mapFromGlobal(globalPos - QPoint(grabX, grabY)) - scroll;
    const int x = SnapToGrid(p.x(), step);
    const int y = SnapToGrid(p.y(), step);
    // The two directions are handled apart, so an object stopped at the left edge still slides up
    // and down. With a scroll position of 100, a visible x of 35 is 135 in the parent.
    if (x >= 0 && x != control->x() - scroll.x()) {
        control->move(x + scroll.x(), control->y());
        if (selectionFrame_) selectionFrame_->move(control->x() - 5, selectionFrame_->y());
        moved = true;
    }
    if (y >= 0 && y != control->y() - scroll.y()) {
        control->move(control->x(), y + scroll.y());
        if (selectionFrame_) selectionFrame_->move(selectionFrame_->x(), control->y() - 5);
        moved = true;
    }
    // Once set, the flag stays until the release, so each further move past the checks above
    // reports a change again.
    if (moved) {
        SetPanelScreenCursor(pcHandClosed);
        NotifyModified();
    }
}

// The release of any button ends the drag. The cursor is reset even when no drag was going on.
void TObjVis::MouseUp(QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) {
    if (dragging) {
        moved = false;
        dragging = false;
        delete selectionFrame_.data();
    }
    SetPanelScreenCursor(pcDefault);
}

void TObjVis::NotifyModified() {
    if (TVisConfig* config = Config(); config && config->Frame())
        config->Frame()->UpdateSaveButton();
}

// ---- sizing handles ----

TResizingNodes::TResizingNodes(QWidget* surface) {
    // Clockwise from the top left corner. NodePosition and ResizedBounds number the handles the
    // same way, so the order must be changed in all three or in none.
    static constexpr std::array<Qt::CursorShape, 8> kCursors = {
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    for (int i = 0; i < 8; ++i) {
        auto* node = new QWidget(surface);
        node->setObjectName(QStringLiteral("Node%1").arg(i));
        node->setFixedSize(kNodeSize, kNodeSize);
        node->setAutoFillBackground(true);
        QPalette palette = node->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
        node->setPalette(palette);
        node->setCursor(kCursors[std::size_t(i)]);
        node->hide();
        // The handles are plain widgets with no code of their own; their mouse events are handled
        // in eventFilter.
        node->installEventFilter(this);
        nodes_[std::size_t(i)] = node;
    }
    // During a resize the handles catch up with the target five times a second, not on every mouse
    // move.
    followTimer_.setInterval(200);
    connect(&followTimer_, &QTimer::timeout, this, &TResizingNodes::FollowTick);
}

TResizingNodes::~TResizingNodes() {
    // The handles are children of the surface, so they have to be deleted here to vanish together
    // with this object.
    for (auto& node : nodes_) delete node.data();
}

// For bounds at (10, 20) sized 100 by 40, handle 0 is at (10, 20), handle 3 at (110, 40) and
// handle 5 at (60, 60).
QPoint TResizingNodes::NodePosition(int index, const QRect& b) {
    const int l = b.x(), t = b.y(), w = b.width(), h = b.height();
    switch (index) {
        case 0:
            return {l, t};
        case 1:
            return {l + w / 2, t};
        case 2:
            return {l + w, t};
        case 3:
            return {l + w, t + h / 2};
        case 4:
            return {l + w, t + h};
        case 5:
            return {l + w / 2, t + h};
        case 6:
            return {l, t + h};
        default:
            return {l, t + h / 2};
    }
}

// Only the edges next to the handle follow the point `c`; the others stay. Corners move two edges,
// the middles one.
QRect TResizingNodes::ResizedBounds(int index, const QRect& bounds, const QPoint& c) {
    int left = bounds.x();
    int top = bounds.y();
    int right = bounds.x() + bounds.width();
    int bottom = bounds.y() + bounds.height();
    const bool movesLeft = index == 0 || index == 6 || index == 7;
    const bool movesTop = index == 0 || index == 1 || index == 2;
    const bool movesRight = index == 2 || index == 3 || index == 4;
    const bool movesBottom = index == 4 || index == 5 || index == 6;
    // An edge stops kMinSize short of the opposite one, so the control cannot be turned inside
    // out. With edges at 10 and 110, pulling the left one to 30 leaves a width of 80, if kMinSize
    // is below that.
    if (movesLeft) left = right - c.x() > kMinSize ? c.x() : right - kMinSize;
    if (movesRight) right = c.x() - left > kMinSize ? c.x() : left + kMinSize;
    if (movesTop) top = bottom - c.y() > kMinSize ? c.y() : bottom - kMinSize;
    if (movesBottom) bottom = c.y() - top > kMinSize ? c.y() : top + kMinSize;
    return {left, top, right - left, bottom - top};
}

bool TResizingNodes::Visible() const {
    // Asks for the handle's own hidden flag, which stays the same while the surface itself is not
    // on screen. The first handle speaks for all eight.
    return nodes_[0] && !nodes_[0]->isHidden();
}

void TResizingNodes::SetVisible(bool flag) {
    if (!nodes_[0] || Visible() == flag) return;
    // Placed before they are shown, so they do not flash up at the last target's corners.
    if (flag) PlaceNodes(target_.data());
    for (auto& node : nodes_) {
        if (!node) continue;
        node->setVisible(flag);
        // MouseDown raises the objects, so the handles have to be raised above them again.
        if (flag) node->raise();
    }
}

void TResizingNodes::PlaceNodes(QWidget* control) {
    if (control == nullptr) return;
    for (int i = 0; i < 8; ++i) {
        QWidget* node = nodes_[std::size_t(i)].data();
        if (!node) continue;
        QPoint at = NodePosition(i, control->geometry()) - QPoint(2, 2);
        // The target may sit in another container than the handles; its position then goes through
        // global coordinates.
        if (control->parentWidget() && node->parentWidget() &&
            control->parentWidget() != node->parentWidget())
            at = node->parentWidget()->mapFromGlobal(control->parentWidget()->mapToGlobal(at));
        node->move(at);
    }
}

void TResizingNodes::NodeMouseDown(int, const QPoint& globalPos) {
    resizing_ = true;
    followTimer_.start();
    lastCursor_ = globalPos;
}

// The mouse position, in the coordinates of the target's parent, becomes the new place of the
// dragged edges. It is not snapped to the grid.
void TResizingNodes::NodeMouseMove(int index, const QPoint& globalPos) {
    if (!resizing_) return;
    QWidget* target = target_.data();
    // The target can disappear while it is being resized, which ends the operation.
    if (target == nullptr || target->parentWidget() == nullptr) {
        resizing_ = false;
        return;
    }
    const QPoint c = target->parentWidget()->mapFromGlobal(globalPos);
    target->setGeometry(ResizedBounds(index, target->geometry(), c));
    lastCursor_ = globalPos;
}

void TResizingNodes::NodeMouseUp() {
    if (!resizing_) return;
    SetPanelScreenCursor(pcDefault);
    followTimer_.stop();
    resizing_ = false;
}

void TResizingNodes::FollowTick() {
    if (resizing_) PlaceNodes(target_.data());
}

// The index of the handle decides which edges move. Events of other objects are passed on
// untouched.
bool TResizingNodes::eventFilter(QObject* watched, QEvent* event) {
    int index = -1;
    for (int i = 0; i < 8; ++i)
        if (nodes_[std::size_t(i)].data() == watched) index = i;
    if (index < 0) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            NodeMouseDown(index, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseMove:
            NodeMouseMove(index, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            NodeMouseUp();
            return true;
        default:
            return false;
    }
}

}  // namespace tervane

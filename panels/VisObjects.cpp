/*
 * Keeps the live panel: objects that each own one control on the surface, lists that own the
 * objects, and a document that owns both lists and the resizing nodes. Measured rows arrive
 * through SetCurrMeasList, which has each indicator with a channel number look up its row; BindRow
 * copies the channel's data, and ApplyChannel and ApplyScale pass it to the control. Mouse
 * handlers mark the object as selected in its list before the base class handles the event.
 * Structural changes raise a revision, by which the channel index knows that it must be rebuilt.
 */
#include "panels/VisObjects.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "core/common/commonClass.h"
#include "core/common/dispFormat.h"
#include "core/common/statusLog.h"
#include "core/model/DevUnitV4.h"
#include "panels/IndicatorKinds.h"
#include "panels/MoveSize.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"

namespace tervane {

namespace {

// The channel's values as the indicator keeps them; the row's channel is
// valid while the row list that gave the row is the current one.
TChannelInfo InfoOf(const TcurrTableData& row) {
    // Without a channel pointer only the number is filled in; name, unit, divisor and range keep
    // their defaults.
    TChannelInfo info;
    info.number = row.channelNumber;
    if (const TInUnitV4* channel = row.channel) {
        info.number = channel->ID;
        info.name = channel->Name;
        info.unit = channel->PhUnit;
        info.divisor = channel->PointValue;
        info.min = double(channel->MIN);
        info.max = double(channel->MAX);
    }
    return info;
}

// Round to nearest with ties to even, whatever the current rounding mode.
long RoundHalfEven(double value) {
    // floor goes downwards for negative values too, so diff stays within 0 and 1. 2.5 has the even
    // floor 2 and gives 2, 3.5 has floor 3 and gives 4, and -2.5 has floor -3 and gives -2.
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5) return long(floor) + 1;
    if (diff < 0.5) return long(floor);
    return (long(floor) % 2 == 0) ? long(floor) : long(floor) + 1;
}

}  // namespace

// ---- indicators ----

TIndicatorObj::TIndicatorObj(QWidget* parent, bool firstBind_, TObjType kind_, bool hooks,
                             std::optional<TcurrTableData> row, TVisConfig* config)
    : TObjVis(parent), firstBind(firstBind_), config_(config) {
    commonProps = TCommPropsR{};
    if (row) {
        channel_ = InfoOf(*row);
        bound_ = row->channel != nullptr;
    }
    // The channel data must be in place before this, because CreateControl ends by applying it.
    // list is still null here; it is set when the indicator is placed.
    CreateControl(kind_, hooks);
    resetPending = true;
}

TIndicatorObj::~TIndicatorObj() {
    DeleteControl(control_.data());
}

void TIndicatorObj::DeleteControl(QWidget* control) {
    // The surface may already have destroyed it (the guard is then empty).
    delete control;
}

void TIndicatorObj::CreateControl(TObjType newKind, bool hooks) {
    DeleteControl(control_.data());
    // Sectors beyond the limits belong to the previous control's settings; a new control starts
    // without them, also when it comes from Recreate.
    LimitSectorPercent = 0;
    kind = newKind;
    QWidget* control = CreateIndicatorControl(newKind, parent_);
    if (control == nullptr)
        throw std::invalid_argument("no indicator control of kind " +
                                    ObjTypeName(newKind).toStdString());
    control_ = control;
    hooks_ = hooks;
    if (hooks) {
        // The event filter brings the control's mouse and drop events to this object; without
        // hooks the control is only displayed.
        control->installEventFilter(this);
        control->setAcceptDrops(true);
    }
    // A child created under a parent that is already visible stays hidden until it is shown.
    control->show();
    ApplyChannel();
    ApplyScale();
}

void TIndicatorObj::ApplyChannel() {
    QWidget* control = control_.data();
    if (control == nullptr || !bound_) return;
    // The number format derived from the divisor goes along only while firstBind is set; later
    // calls pass an empty string. An unbound indicator returns above and keeps the flag for its
    // first real channel.
    const QString mask = DivisorToMask(channel_.divisor);
    if (IsAnalogControl(control)) {
        SetControlChannel(control, channel_.name, channel_.unit,
                          firstBind ? QStringLiteral("##") + mask : QString());
        firstBind = false;
        // Another channel usually has another range, so the scale has to follow.
        ApplyScale();
    } else if (IsTimeDisplayControl(control)) {
        SetControlChannel(control, channel_.name, QString(),
                          firstBind ? QStringLiteral("0") + mask : QString());
        firstBind = false;
    } else if (IsLedControl(control)) {
        // The constructor gets here before list is set; the document's own indicator list then
        // stands in as the source of rows.
        TIndicatorsList* rowsOwner = list ? list : (config_ ? &config_->Indicators() : nullptr);
        SetLedValueSource(control, rowsOwner ? rowsOwner->CurrMeasList() : nullptr,
                          channel_.number);
        SetControlChannel(control, channel_.name, QString(), QString());
        firstBind = false;
    }
}

void TIndicatorObj::BindRow(const std::optional<TcurrTableData>& row) {
    if (row) {
        channel_ = InfoOf(*row);
        bound_ = row->channel != nullptr;
    } else {
        // Only the binding is dropped. channel_ keeps its number, so a later row list that has the
        // channel again can bind the indicator once more.
        bound_ = false;
    }
    // Whether an indicator is bound decides if FindByChannel lists it, so the index must be
    // renewed even when the number stays the same.
    if (list) list->ChannelsChanged();
    ApplyChannel();
}

// Changes the number alone; name, range and binding wait for the next BindRow.
void TIndicatorObj::SetChannelNumber(std::int32_t number) {
    channel_.number = number;
    if (list) list->ChannelsChanged();
}

void TIndicatorObj::ChangeKind(TObjType newKind) {
    if (newKind == kind) return;
    kind = newKind;
    // Makes the new control receive the channel's number format, as on a first binding.
    firstBind = true;
    Recreate();
}

void TIndicatorObj::Recreate() {
    if (control_.isNull()) CreateControl(otVMeter, true);
    QWidget* oldControl = control_.data();
    control_ = nullptr;  // CreateControl must leave the old one for the copy
    try {
        CreateControl(kind, true);
    } catch (...) {
        // If the new control cannot be made, the indicator takes its old one back instead of
        // staying without any.
        control_ = oldControl;
        throw;
    }
    // The old control must live until its properties are copied. ApplyChannel comes after the copy
    // so that the channel's name and unit prevail over copied ones.
    CopyCommonProps(oldControl, control_.data(), commonProps);
    ApplyChannel();
    DeleteControl(oldControl);
    NotifyModified();
}

void TIndicatorObj::SaveCommonProps(QWidget* control, TCommPropsR& props) const {
    props.Left = control->x();
    props.Top = control->y();
    props.Parent = control->parentWidget();
    ReadControlProps(control, props);
    props.PopupMenu = ControlPopupMenu(control);
    // For an LED the value comes from the current row, found by channel number; if it is unbound
    // or has no row, props.Value stays as it was.
    if (IsLedControl(control)) {
        const TIndicatorsList* rowsOwner = list;
        if (rowsOwner && rowsOwner->CurrMeasList() && bound_) {
            if (auto row = rowsOwner->CurrMeasList()->FindRowByNumber(channel_.number))
                props.Value = row->currentValue;
        }
    }
}

void TIndicatorObj::ApplyCommonProps(const TCommPropsR& props, QWidget* control) {
    // Qt hides a widget when its parent changes, hence the show. The move has to follow, because a
    // position is relative to the parent.
    if (props.Parent && control->parentWidget() != props.Parent) {
        control->setParent(props.Parent);
        control->show();
    }
    control->move(props.Left, props.Top);
    WriteControlProps(props, control);
    SetControlPopupMenu(control, props.PopupMenu);
}

void TIndicatorObj::CopyCommonProps(QWidget* oldControl, QWidget* newControl, TCommPropsR& props) {
    if (oldControl == nullptr || newControl == nullptr)
        throw std::runtime_error(Tr("Source or destination object is not defined!").toStdString());
    SaveCommonProps(oldControl, props);
    ApplyCommonProps(props, newControl);
}

void TIndicatorObj::StoreCommonProps() {
    if (QWidget* control = control_.data()) SaveCommonProps(control, commonProps);
}

void TIndicatorObj::ApplyScale() {
    QWidget* control = control_.data();
    if (control == nullptr || !bound_ || !IsAnalogControl(control)) return;
    const double p = LimitSectorPercent;
    // The scale reaches p percent of the range past both limits. With limits 0 and 100 and p = 20
    // it runs from -20 to 120, and SectorBorder gives 143, the share of each outer sector in
    // thousandths.
    const double d = channel_.max - channel_.min;
    const float from = ToSingle(channel_.min - (p / 100.0) * d);
    const float to = ToSingle((p / 100.0) * d + channel_.max);
    SetControlScale(control, from, to, ToSingle(channel_.min), ToSingle(channel_.max),
                    SectorBorder(p));
}

float TIndicatorObj::ToSingle(double value) {
    // NaN becomes 0, and the clamp turns infinities and oversized values into the largest float,
    // since converting a double outside float's range is undefined.
    if (std::isnan(value)) return 0.0f;
    constexpr double kMax = std::numeric_limits<float>::max();
    return float(std::clamp(value, -kMax, kMax));
}

int TIndicatorObj::SectorBorder(double percent) {
    // No reach beyond the limits (or no number): the middle sector fills the
    // scale; the outer sectors never pass the scale's middle.
    if (!(percent > 0)) return 0;
    // The whole scale is 1 + 2p/100 ranges long; taking the range itself away and halving the rest
    // leaves one outer sector. For p = 50 that is (1000 - 1000 / 2) / 2 = 250. The limit of 500 is
    // applied before rounding, so even an infinite p yields a number that fits.
    const double k = (1000.0 - 1000.0 / (2.0 * percent / 100.0 + 1.0)) / 2.0;
    return std::clamp(int(RoundHalfEven(std::min(k, 500.0))), 0, 500);
}

void TIndicatorObj::ShowValue(const TcurrTableData& row) {
    QWidget* control = control_.data();
    if (control == nullptr || !bound_) return;
    ShowControlValue(control, row.currentValue, resetPending);
    // Cleared only once a value has reached the control; calls made while unbound leave the reset
    // waiting.
    resetPending = false;
}

void TIndicatorObj::ResetMinMax() {
    if (list == nullptr) return;
    if (QWidget* control = control_.data(); control && IsAnalogControl(control))
        ResetControlMinMax(control);
    // Raising the controls in their present stacking order keeps the order among the indicators
    // but lifts them all above the shapes.
    list->SortByZOrder();
    for (int i = 0; i < list->Count(); ++i)
        if (QWidget* control = list->At(i)->Control()) control->raise();
}

void TIndicatorObj::ContextPopup(const QPoint& globalPos) {
    if (config_ && config_->Frame()) config_->Frame()->IndicatorContextPopup(this, globalPos);
}

bool TIndicatorObj::AcceptsDrag(QObject* source) const {
    return qobject_cast<QAbstractItemView*>(source) != nullptr;
}

void TIndicatorObj::DragDrop(QObject* source) {
    if (!config_ || !config_->Frame() || !list || !list->CurrMeasList()) return;
    const std::int32_t channel = config_->Frame()->DraggedChannel(source);
    // A negative number means that nothing usable was dragged; in that case, or if the channel has
    // no row, the indicator keeps its present channel.
    if (channel < 0) return;
    const auto row = list->CurrMeasList()->FindRowByNumber(channel);
    if (!row) return;
    channel_ = InfoOf(*row);
    bound_ = row->channel != nullptr;
    list->ChannelsChanged();
    // Set before ApplyChannel, so the dropped channel brings its own number format and the
    // previous channel's does not remain.
    firstBind = true;
    ApplyChannel();
    NotifyModified();
}

std::optional<QString> TIndicatorObj::HoverName() const {
    // A destroyed control gives an empty name, not an empty optional.
    return control_ ? ControlName(control_.data()) : QString();
}

void TIndicatorObj::MouseEnter(QWidget* control) {
    if (list) list->selected = this;
    TObjVis::MouseEnter(control);
}

void TIndicatorObj::MouseDown(QWidget* control, Qt::MouseButton button,
                              Qt::KeyboardModifiers modifiers, const QPoint& globalPos) {
    if (list) list->selected = this;
    TObjVis::MouseDown(control, button, modifiers, globalPos);
}

// ---- labels and shapes ----

TShapeObj::TShapeObj(QWidget* parent, TObjType kind_, bool hooks, TVisConfig* config)
    : TObjVis(parent), config_(config) {
    CreateControl(kind_, hooks);
}

TShapeObj::~TShapeObj() {
    delete control_.data();
}

void TShapeObj::CreateControl(TObjType newKind, bool hooks) {
    delete control_.data();
    kind = newKind;
    QWidget* control = nullptr;
    if (newKind == otLabel) {
        auto* label = new QLabel(parent_);
        label->setObjectName(QStringLiteral("PanelLabel"));
        // Texts come from files: never rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TranslucentBackground);
        QFont font(QStringLiteral("Times New Roman"), 16);
        font.setItalic(true);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        control = label;
    } else if (newKind == otShape) {
        control = CreateShapeControl(otShape, parent_);
    }
    // Any kind other than a label or a shape ends here, so a constructed object starts out with a
    // control.
    if (control == nullptr)
        throw std::invalid_argument("no shape control of kind " +
                                    ObjTypeName(newKind).toStdString());
    control_ = control;
    if (hooks) control->installEventFilter(this);
    control->show();
}

void TShapeObj::MouseEnter(QWidget* control) {
    if (list) list->selected = this;
    TObjVis::MouseEnter(control);
}

void TShapeObj::MouseDown(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                          const QPoint& globalPos) {
    if (list) list->selected = this;
    TObjVis::MouseDown(control, button, modifiers, globalPos);
    // Resizing nodes appear for drawn shapes only, and only in edit mode; a label is selected
    // without them.
    if (config_ && config_->EditMode() && IsAdvShape(control)) {
        config_->Nodes().SetTarget(control);
        config_->Nodes().SetVisible(true);
    }
}

void TShapeObj::MouseMove(QWidget* control, Qt::KeyboardModifiers modifiers,
                          const QPoint& globalPos) {
    TObjVis::MouseMove(control, modifiers, globalPos);
    // Tested after the base class has handled the move, so the nodes vanish with the first
    // movement it registers and do not stay behind at the old place.
    if (moved && config_) config_->Nodes().SetVisible(false);
}

void TShapeObj::MouseUp(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                        const QPoint& globalPos) {
    // moved is read before the base class's MouseUp, which may change it. After a drag the nodes
    // return at the shape's new position; a plain click leaves them as MouseDown set them.
    if (moved && config_ && config_->EditMode() && IsAdvShape(control)) {
        TResizingNodes& nodes = config_->Nodes();
        nodes.SetTarget(control);
        nodes.PlaceNodes(control);
        nodes.SetVisible(true);
    }
    TObjVis::MouseUp(control, button, modifiers, globalPos);
}

void TShapeObj::ContextPopup(const QPoint& globalPos) {
    if (config_ && config_->Frame()) config_->Frame()->ShapeContextPopup(this, globalPos);
}

// ---- lists ----

void TObjVisList::Remove(TObjVis* object) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [object](const auto& owned) { return owned.get() == object; });
    if (it == items_.end()) return;
    // Forget still needs the object, and erase destroys it, so this order matters. The new
    // revision keeps FindByChannel from handing out the deleted pointer. An object that is not in
    // the list changes nothing.
    Forget(object);
    items_.erase(it);
    ++revision_;
}

void TObjVisList::Clear() {
    for (const auto& item : items_) Forget(item.get());
    items_.clear();
    ++revision_;
}

void TObjVisList::SortByZOrder() {
    if (parent_ == nullptr) return;
    // One pass over the surface's children with the objects found by their
    // control (each object has its own), so a large panel sorts in linear time.
    std::unordered_map<const QWidget*, std::size_t> byControl;
    byControl.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (const QWidget* control = items_[i] ? items_[i]->Control() : nullptr)
            byControl.emplace(control, i);
    std::vector<std::unique_ptr<TObjVis>> sorted;
    sorted.reserve(items_.size());
    // Qt keeps child widgets in stacking order, lowest first, and raise() moves a widget to the
    // end, so walking the children gives the order from bottom to top.
    for (QObject* child : parent_->children()) {
        if (!child->isWidgetType()) continue;
        const auto it = byControl.find(static_cast<QWidget*>(child));
        if (it != byControl.end() && items_[it->second])
            sorted.push_back(std::move(items_[it->second]));
    }
    // Entries already moved are null by now. Those left had no control among the children; they go
    // to the end in their former order, so no object is lost.
    for (auto& item : items_)
        if (item) sorted.push_back(std::move(item));
    items_ = std::move(sorted);
    // The objects are the same, but the order within FindByChannel's results follows the list.
    ++revision_;
}

int TObjVisList::IndexOfControl(const QWidget* control) const {
    // A null argument finds nothing, even if some object has lost its control.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (control != nullptr && items_[i]->Control() == control) return int(i);
    return -1;
}

void TObjVisList::ResetMinMax() {
    SortByZOrder();
    for (const auto& item : items_)
        if (QWidget* control = item->Control(); control && IsAnalogControl(control))
            ResetControlMinMax(control);
}

TIndicatorObj* TIndicatorsList::AddIndicator(QWidget* parent, const TIndicatorPlace& place,
                                             bool centre) {
    // Needs a row list that knows the channel; otherwise nothing is created and the result is
    // null. centre also serves as firstBind, so an indicator placed that way takes its format from
    // the channel.
    if (rows_ == nullptr) return nullptr;
    const auto row = rows_->FindRowByNumber(place.channel);
    if (!row) return nullptr;
    return Place(std::make_unique<TIndicatorObj>(parent, centre, place.kind, true, row, config_),
                 place, centre);
}

TIndicatorObj* TIndicatorsList::AddIndicatorKeepChannel(QWidget* parent,
                                                        const TIndicatorPlace& place) {
    // firstBind is false here, so binding passes no format derived from the channel. The number is
    // set separately because without a row the constructor leaves it unset, and RebindRows needs
    // it to find the channel later.
    std::optional<TcurrTableData> row;
    if (rows_) row = rows_->FindRowByNumber(place.channel);
    auto indicator = std::make_unique<TIndicatorObj>(parent, false, place.kind, true, row, config_);
    indicator->SetChannelNumber(place.channel);
    return Place(std::move(indicator), place, false);
}

TIndicatorObj* TIndicatorsList::Place(std::unique_ptr<TIndicatorObj> indicator,
                                      const TIndicatorPlace& place, bool centre) {
    // Must come before the LED's second ApplyChannel below, which takes its rows from this list.
    indicator->list = this;
    QWidget* control = indicator->Control();
    const QPoint scroll = config_ ? config_->ScrollPos() : QPoint();
    int x = place.x;
    int y = place.y;
    if (centre) {
        // Centred on the point, never left of or above the content origin.
        x = std::max(x - control->width() / 2, -scroll.x());
        y = std::max(y - control->height() / 2, -scroll.y());
    }
    // place is relative to the visible part, the control to the whole surface. Centring a control
    // 80 wide on x = 10 at a scroll of 20 gives -30, raised to -20, and the scroll added makes 0,
    // the left edge of the content.
    control->move(x + scroll.x(), y + scroll.y());
    SetControlPopupMenu(control, popupMenu_);
    if (IsLedControl(control)) {
        indicator->ApplyChannel();  // the LED's conditions now find the list's rows
        AdjustLedSize(control);
    }
    indicator->StoreCommonProps();
    // Taken before the move, which empties the unique_ptr. The list owns the indicator; callers
    // only borrow it.
    TIndicatorObj* added = indicator.get();
    Append(std::move(indicator));
    return added;
}

std::vector<TIndicatorObj*> TIndicatorsList::FindByChannel(std::int32_t channel) const {
    // The index is rebuilt on the first query after a change, not at every change, so a run of
    // edits costs one pass. Unbound indicators are left out, and an unknown channel gives an empty
    // vector.
    if (indexedRevision_ != revision_) {
        byChannel_.clear();
        for (int i = 0; i < Count(); ++i) {
            TIndicatorObj* indicator = Indicator(i);
            if (indicator->IsBound()) byChannel_[indicator->ChannelNumber()].push_back(indicator);
        }
        indexedRevision_ = revision_;
    }
    const auto it = byChannel_.find(channel);
    return it == byChannel_.end() ? std::vector<TIndicatorObj*>{} : it->second;
}

void TIndicatorsList::SetCurrMeasList(TcurrMeasList* rows) {
    rows_ = rows;
    // Handed over or rebuilt in place: every indicator finds its channel's
    // row again, so none keeps the name or range of a channel that is gone.
    RebindRows();
}

void TIndicatorsList::RebindRows() {
    if (rows_ == nullptr) return;
    for (int i = 0; i < Count(); ++i) {
        TIndicatorObj* indicator = Indicator(i);
        // A negative number means no channel was ever assigned. Others whose channel has no row
        // are passed an empty one, which unbinds them but keeps their number.
        if (indicator->ChannelNumber() < 0) continue;
        const auto row = rows_->FindRowByNumber(indicator->ChannelNumber());
        indicator->BindRow(row);
    }
}

void TIndicatorsList::Clear() {
    TObjVisList::Clear();
    // It would otherwise point at an indicator that was just destroyed.
    selected = nullptr;
}

TShapeObj* TShapesList::AddShape(QWidget* parent, const TShapePlace& place, bool clamp) {
    auto shape = std::make_unique<TShapeObj>(parent, place.kind, true, config_);
    shape->list = this;
    const QPoint scroll = config_ ? config_->ScrollPos() : QPoint();
    int x = place.x;
    int y = place.y;
    // Without clamp a position beyond the content's left or top edge is kept as given, which
    // loading relies on to restore stored places exactly.
    if (clamp) {
        x = std::max(x, -scroll.x());
        y = std::max(y, -scroll.y());
    }
    shape->Control()->move(x + scroll.x(), y + scroll.y());
    SetControlPopupMenu(shape->Control(), popupMenu_);
    TShapeObj* added = shape.get();
    Append(std::move(shape));
    return added;
}

void TShapesList::Clear() {
    TObjVisList::Clear();
    selected = nullptr;
}

// ---- the document ----

TVisConfig::TVisConfig(QScrollArea* scrollBox, QWidget* surface, TPanelFrameHooks* frame)
    : scrollBox_(scrollBox), surface_(surface), frame_(frame) {
    indicators_ = std::make_unique<TIndicatorsList>(surface, this);
    shapes_ = std::make_unique<TShapesList>(surface, this);
    nodes_ = std::make_unique<TResizingNodes>(surface);
}

TVisConfig::~TVisConfig() {
    // The nodes go first, as their target may be the control of a shape that the next step
    // deletes.
    nodes_.reset();
    shapes_.reset();
    indicators_.reset();
    FreeStatusItem(hoverItem_);
}

void TVisConfig::SetBackgroundPath(const QString& path) {
    if (path == backgroundPath_) return;
    // Stored before the callback runs, so a listener that asks the document sees the new path.
    backgroundPath_ = path;
    if (onBackgroundChanged) onBackgroundChanged(this, path);
}

void TVisConfig::SetAskingInterval(std::int32_t seconds) {
    if (seconds != askingInterval_) askingInterval_ = seconds;
}

QPoint TVisConfig::ScrollPos() const {
    if (scrollBox_)
        return {scrollBox_->horizontalScrollBar()->value(),
                scrollBox_->verticalScrollBar()->value()};
    // Without a scroll box the surface's own shift serves: a surface at x = -40 is scrolled by 40.
    return surface_ ? -surface_->pos() : QPoint();
}

void TVisConfig::ClearHoverText() {
    hoverText_.clear();
    if (hoverItem_ == nullptr) return;
    SetStatusItem(hoverItem_, QString(), -1, false);
    FreeStatusItem(hoverItem_);
}

void TVisConfig::PostHoverText(const QString& text) {
    hoverText_ = text;
    // Created with the first hover text and reused for later ones until ClearHoverText frees it.
    if (hoverItem_ == nullptr) hoverItem_ = NewStatusItem();
    SetStatusItem(hoverItem_, text, -1, true);
}

}  // namespace tervane

/*
 * Draws the small images used by the channel list and the group tree, and shows the channels of
 * all devices as one flat, selectable list. Fill gathers the channels device by device, hands them
 * to the model and restores the selection by channel ID, reporting at most one change. The model
 * keeps plain channel pointers and reads names and states whenever the view asks, so the unit list
 * behind them has to live as long as the rows do. Callers walk the selected channels with
 * FirstSelected and NextSelected.
 */
#include "views/inUnitListViewFrame.h"

#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/model/DevListV4.h"
#include "platform/Translate.h"
#include "views/ChartFiller.h"

namespace tervane {

namespace {

const QColor kDeletedText(0x9F, 0x9F, 0x9F);
const QColor kDisabledText(0x80, 0x80, 0x80);

// The channel must not be null; one without a device is judged by its own flag alone.
bool ChannelOrDeviceDeleted(const TInUnitV4* channel) {
    return channel->Deleted || (channel->Device() && channel->Device()->Deleted);
}

}  // namespace

// Draws one 16 by 16 image: 1 to 13 are colour swatches, 14 and 15 the plain and the highlighted
// variant of one symbol. Any other index, 0 included, gives a fully transparent icon.
QIcon PickerImage(int index) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (index >= 1 && index <= 13) {
        // A member's swatch: the colour its channel has on the chart.
        painter.setPen(QColor(0x40, 0x40, 0x40));
        // Images count from 1 and series colours from 0, so image 1 takes colour 0 and image 13
        // colour 12.
        painter.setBrush(QColor::fromRgb(ChannelSeriesColour(index - 1)));
        painter.drawRect(3, 3, 9, 9);
    } else if (index == 14 || index == 15) {
        const QColor frame = index == 15 ? QColor(0x00, 0x40, 0xC0) : QColor(0x60, 0x60, 0x60);
        const QColor fill = index == 15 ? QColor(0x80, 0xB0, 0xFF) : QColor(0xF0, 0xF0, 0xF0);
        painter.setPen(frame);
        painter.setBrush(fill);
        painter.drawRect(1, 3, 13, 10);
        // Without a pen the bars fill exactly their rectangles. They are 3, 5 and 7 pixels high
        // and share a base line: 9+3, 7+5 and 5+7 all end at 12.
        painter.setPen(Qt::NoPen);
        painter.setBrush(frame);
        painter.drawRect(4, 9, 2, 3);
        painter.drawRect(7, 7, 2, 5);
        painter.drawRect(10, 5, 2, 7);
    }
    // Painting has to end before the pixmap is copied into the icon, as a pixmap should not be
    // shared while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

// ---------------------------------------------------------------------------

TinUnitListModel::TinUnitListModel(QObject* parent)
    : QAbstractListModel(parent), channelImage_(PickerImage(14)), focusedImage_(PickerImage(15)) {}

// A valid parent is a list row, and rows have no children here.
int TinUnitListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(channels_.size());
}

int TinUnitListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

// Deleted goes before disabled, so a channel that is both shows just "deleted" when both kinds are
// listed. A mark appears only if its flag is on; with showDeleted off, a disabled channel can
// still be marked as disabled.
QString TinUnitListModel::Caption(const TInUnitV4* channel, bool showDeleted, bool showDisabled) {
    if (!channel) return {};
    if (showDeleted && ChannelOrDeviceDeleted(channel))
        return QStringLiteral("%1 (%2)").arg(channel->Name, Tr("deleted"));
    if (showDisabled && channel->IsDisabled())
        return QStringLiteral("%1 (%2)").arg(channel->Name, Tr("disabled"));
    return channel->Name;
}

QVariant TinUnitListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(channels_.size()) || index.column() != 0) return {};
    const TInUnitV4* channel = channels_[std::size_t(index.row())];
    if (!channel) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return Caption(channel, showDeleted_, showDisabled_);
        case Qt::DecorationRole:
            // The highlighted image follows the row given to Reset, which Fill sets to the row
            // that was current before.
            return index.row() == focusedRow_ ? focusedImage_ : channelImage_;
        case Qt::ForegroundRole:
            if (channel->Deleted) return kDeletedText;
            if (channel->IsDisabled()) return kDisabledText;
            return {};
        default:
            return {};
    }
}

QVariant TinUnitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section != 0 || role != Qt::DisplayRole) return {};
    return caption_;
}

Qt::ItemFlags TinUnitListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Selectable and draggable (the panel editor drags channels from here),
    // never editable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

// Exchanges everything between the begin and end calls, so the view does not see new channels with
// old flags. A reset also clears the selection and the current row, which is why Fill saves them
// beforehand.
void TinUnitListModel::Reset(std::vector<TInUnitV4*> channels, bool showDeleted, bool showDisabled,
                             int focusedRow) {
    beginResetModel();
    channels_ = std::move(channels);
    showDeleted_ = showDeleted;
    showDisabled_ = showDisabled;
    focusedRow_ = focusedRow;
    endResetModel();
}

// Returns null for a row outside the list. Fill depends on this, since an invalid current index
// has row -1.
TInUnitV4* TinUnitListModel::ChannelAt(int row) const {
    if (row < 0 || row >= int(channels_.size())) return nullptr;
    return channels_[std::size_t(row)];
}

void TinUnitListModel::SetCaption(const QString& caption) {
    caption_ = caption;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

// ---------------------------------------------------------------------------

TinUnitListViewFr::TinUnitListViewFr(QWidget* parent)
    : QWidget(parent), model_(new TinUnitListModel(this)), ListV_(new QTreeView(this)) {
    setObjectName(QStringLiteral("inUnitListViewFr"));
    ListV_->setObjectName(QStringLiteral("ListV"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListV_);

    model_->SetCaption(Tr("Device"));
    // The model must be set before the header section is configured and the selection model
    // connected, because both come with it.
    ListV_->setModel(model_);
    ListV_->setRootIsDecorated(false);
    ListV_->setItemsExpandable(false);
    ListV_->setUniformRowHeights(true);
    ListV_->setHeaderHidden(true);
    // One column as wide as its longest caption; long names scroll.
    ListV_->header()->setStretchLastSection(false);
    ListV_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ListV_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListV_->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListV_->setSelectionMode(QAbstractItemView::SingleSelection);
    ListV_->setDragEnabled(true);
    ListV_->setIconSize(QSize(16, 16));
    // The selection stays visible when the list loses the focus.
    QPalette pal = ListV_->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    ListV_->setPalette(pal);

    connect(ListV_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TinUnitListViewFr::ListVChanged);
}

TinUnitListViewFr::~TinUnitListViewFr() = default;

void TinUnitListViewFr::Localize() {
    // Writes the same caption as SetColumnCaption, so whichever is called last wins.
    model_->SetCaption(Tr("Device"));
}

void TinUnitListViewFr::SetColumnCaption(const QString& caption) {
    model_->SetCaption(caption);
}

// Rebuilds the list and keeps the selection where the channels still exist. A null root returns -1
// and leaves the rows as they are, though root and flags are already stored.
int TinUnitListViewFr::Fill(TMainDBParamsV4* root, bool showDeleted, bool showDisabled) {
    root_ = root;
    showDeleted_ = showDeleted;
    showDisabled_ = showDisabled;
    if (!root) return -1;

    std::shared_ptr<TUnitListV4> units = root->Units();
    std::vector<TInUnitV4*> channels;
    if (units) {
        int unitCursor = -1;
        for (TUnitV4* device = units->FirstUnit(unitCursor, showDeleted); device;
             device = units->NextUnit(unitCursor, showDeleted)) {
            // The channel cursor starts afresh for each device, so the rows are grouped by device
            // in list order.
            int channelCursor = -1;
            for (TInUnitV4* channel = device->FirstInUnit(channelCursor, showDeleted, showDisabled);
                 channel; channel = device->NextInUnit(channelCursor, showDeleted, showDisabled))
                channels.push_back(channel);
        }
    }
    // The selection as it was, by channel number.
    std::vector<TInUnitV4*> selectedBefore;
    // The IDs are read before the reset, while the old channels are still held; afterwards they
    // are what links old rows to new ones.
    std::vector<std::int32_t> selectedIds;
    int cursor = -1;
    for (TInUnitV4* ch = FirstSelected(cursor); ch; ch = NextSelected(cursor)) {
        selectedBefore.push_back(ch);
        selectedIds.push_back(ch->ID);
    }
    const TInUnitV4* current = model_->ChannelAt(ListV_->currentIndex().row());
    const std::int32_t currentId = current ? current->ID : -1;
    int currentRow = -1;
    // Testing current as well keeps the placeholder -1 from being looked up when there was no
    // current row.
    for (std::size_t row = 0; row < channels.size() && current; ++row)
        if (channels[row]->ID == currentId) currentRow = int(row);

    QItemSelectionModel* selection = ListV_->selectionModel();
    // The selection is cleared and rebuilt row by row, and without the blocker each step would
    // reach ListVChanged. It silences the selection model only, so the frame's own signal below
    // still goes out.
    const QSignalBlocker quiet(selection);
    model_->Reset(std::move(channels), showDeleted, showDisabled, currentRow);
    std::vector<TInUnitV4*> selectedAfter;
    // NoUpdate moves the current row without selecting it, so the IDs alone decide what is
    // selected.
    if (currentRow >= 0)
        selection->setCurrentIndex(model_->index(currentRow, 0), QItemSelectionModel::NoUpdate);
    for (int row = 0; row < model_->rowCount(); ++row) {
        TInUnitV4* ch = model_->ChannelAt(row);
        if (std::find(selectedIds.begin(), selectedIds.end(), ch->ID) == selectedIds.end())
            continue;
        // Adds to the selection instead of replacing it. With IDs 4 and 9 selected before and new
        // rows 4, 6, 9, rows 0 and 2 end up selected.
        selection->select(model_->index(row, 0), QItemSelectionModel::Select);
        selectedAfter.push_back(ch);
    }
    // The old list may go only after no row points into it any more.
    units_ = std::move(units);
    // Compares addresses in row order without following them. A lost channel, a changed order or
    // new objects with the same IDs all count as a change.
    if (selectedAfter != selectedBefore) emit ListVChange();
    return 0;
}

void TinUnitListViewFr::SetMultiSelect(bool on) {
    ListV_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                                : QAbstractItemView::SingleSelection);
}

int TinUnitListViewFr::SelectedCount() const {
    return int(ListV_->selectionModel()->selectedRows().size());
}

TInUnitV4* TinUnitListViewFr::FirstSelected(int& cursor) const {
    cursor = -1;
    return NextSelected(cursor);
}

// The cursor holds the row returned last, and the search begins one below it. With rows 1 and 3
// selected, FirstSelected returns row 1, the next call starts at 2 and returns row 3, and the one
// after returns null and leaves the cursor at 3. Refilling during such a walk would make the
// cursor point at a different channel.
TInUnitV4* TinUnitListViewFr::NextSelected(int& cursor) const {
    const QItemSelectionModel* selection = ListV_->selectionModel();
    const int rows = model_->rowCount();
    for (int row = std::max(cursor + 1, 0); row < rows; ++row) {
        if (selection->isRowSelected(row, QModelIndex())) {
            cursor = row;
            return model_->ChannelAt(row);
        }
    }
    return nullptr;
}

// Reached for selection changes outside a fill; Fill blocks this path and emits the signal itself.
void TinUnitListViewFr::ListVChanged() {
    emit ListVChange();
}

}  // namespace tervane

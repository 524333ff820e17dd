/*
 * Shows groups as top rows with their members below, and keeps the selected group and member
 * usable while the data underneath is replaced. Fill collects the groups of a root, has the model
 * merge them into its rows, restores expansion and current row, then calls UpdateSelection. That
 * method derives the selected pointers and the editing permission from the tree's current row,
 * after checking by address that group and member are still listed. An edit travels the other way:
 * setData stores the text in the row and signals it, and TreeVEdited writes it into the group.
 */
#include "views/groupTreeFrame.h"

#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/model/DevListV4.h"
#include "platform/Translate.h"
#include "views/inUnitListViewFrame.h"

namespace tervane {

namespace {

const QColor kDisabledText(0x80, 0x80, 0x80);

// A member's image is its place in the group plus one: 1 .. 13 the chart's
// channel colours; later members take the images that follow, and past the
// last image none.
int MemberImage(const TDevGroup* member) {
    // A negative OrderIndex counts as 0, so the result is at least 1. OrderIndex 12 gives 13 and
    // 14 gives 15, the last image; 15 gives 16, for which data() returns no icon.
    return std::max(member->OrderIndex, 0) + 1;
}

// Whether a group or member is still in its list (addresses compared only).
bool Contains(const TGroups* groups, const TGroup* group) {
    if (!groups || !group) return false;
    for (int i = 0; i < groups->GroupCount(); ++i)
        if (groups->GroupAt(i) == group) return true;
    return false;
}

// The group is dereferenced here, so the caller has to know that it is still alive; the member is
// only compared.
bool Contains(const TGroup* group, const TDevGroup* member) {
    for (int i = 0; i < group->MemberCount(); ++i)
        if (group->MemberAt(i) == member) return true;
    return false;
}

}  // namespace

TgroupTreeModel::TgroupTreeModel(QObject* parent) : QAbstractItemModel(parent) {
    for (int i = 0; i < int(images_.size()); ++i) images_[std::size_t(i)] = PickerImage(i);
}

// The internal pointer tells the two levels apart: null for a group row, the parent's GroupNode
// for a member row. The other methods rely on this encoding.
QModelIndex TgroupTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        if (row >= int(nodes_.size())) return {};
        return createIndex(row, 0, nullptr);
    }
    GroupNode* node = IsGroupIndex(parent) ? GroupNodeAt(parent.row()) : nullptr;
    if (!node || row >= int(node->members.size())) return {};
    // The node's address stays the same when rows before it are erased, because nodes_ holds
    // unique_ptrs and only those move.
    return createIndex(row, 0, node);
}

// The stored pointer is searched for in nodes_ before use, so an index whose node has been removed
// gets an invalid parent.
QModelIndex TgroupTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || !child.internalPointer()) return {};
    const int row = RowOf(static_cast<GroupNode*>(child.internalPointer()));
    return row < 0 ? QModelIndex() : createIndex(row, 0, nullptr);
}

int TgroupTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(nodes_.size());
    if (!IsGroupIndex(parent)) return 0;
    const GroupNode* node = GroupNodeAt(parent.row());
    return node ? int(node->members.size()) : 0;
}

int TgroupTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

// A member without a channel gets an empty caption. RebuildChildren stores the result in the row,
// so a later change of the channel's name shows after the next rebuild.
QString TgroupTreeModel::MemberText(const TDevGroup* member) {
    const TInUnitV4* channel = member ? member->Channel() : nullptr;
    if (!channel) return {};
    if (channel->IsDisabled()) return channel->Name + QStringLiteral(" (") + Tr("disabled") + ')';
    return channel->Name;
}

QVariant TgroupTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (IsGroupIndex(index)) {
        const GroupNode* node = GroupNodeAt(index.row());
        if (!node) return {};
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
            case Qt::ToolTipRole:
                return node->text;
            case Qt::DecorationRole:
                // The test for a null group keeps a row without a group from matching when no
                // group is current.
                return images_[node->group && node->group == currentGroup_ ? 15 : 14];
            default:
                return {};
        }
    }
    const MemberNode* member = MemberNodeOf(index);
    if (!member) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return member->text;
        case Qt::DecorationRole:
            // MemberImage has no upper bound, so the range is checked here before indexing.
            if (member->image < 0 || member->image >= int(images_.size())) return {};
            return images_[std::size_t(member->image)];
        case Qt::ForegroundRole:
            if (member->disabled) return kDisabledText;
            return {};
        default:
            return {};
    }
}

// Accepts a new group name from the editor. The text has to be stored before the signals go out,
// because the frame's handler reads it back from the node. Trimming serves the emptiness test
// only; surrounding spaces are kept.
bool TgroupTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !IsGroupIndex(index) || !editable_) return false;
    GroupNode* node = GroupNodeAt(index.row());
    const QString text = value.toString();
    // A group without a name could not be told apart on any page.
    if (!node || text.trimmed().isEmpty()) return false;
    node->text = text;
    emit dataChanged(index, index);
    emit GroupTextEdited(index);
    return true;
}

// Members can be dragged but group rows cannot. Group rows are editable only while the frame has
// allowed it through SetEditable.
Qt::ItemFlags TgroupTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (IsGroupIndex(index)) {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (editable_) f |= Qt::ItemIsEditable;
        return f;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

TgroupTreeModel::GroupNode* TgroupTreeModel::GroupNodeAt(int row) const {
    if (row < 0 || row >= int(nodes_.size())) return nullptr;
    return nodes_[std::size_t(row)].get();
}

bool TgroupTreeModel::IsGroupIndex(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && !index.internalPointer();
}

// Finds the row by comparing addresses, so the group may already have been freed. Null gives an
// invalid index, which SetCurrentGroup relies on when nothing is selected.
QModelIndex TgroupTreeModel::GroupIndex(const TGroup* group) const {
    if (!group) return {};
    for (int row = 0; row < int(nodes_.size()); ++row)
        if (nodes_[std::size_t(row)]->group == group) return index(row, 0);
    return {};
}

// For a member index the internal pointer already is the parent's node; RowOf confirms that the
// node still exists before it is handed out.
TgroupTreeModel::GroupNode* TgroupTreeModel::GroupNodeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    if (!index.internalPointer()) return GroupNodeAt(index.row());
    auto* node = static_cast<GroupNode*>(index.internalPointer());
    return RowOf(node) < 0 ? nullptr : node;
}

// The returned pointer leads into the node's members vector and is void after the next
// RebuildChildren. Fill therefore takes a copy before it merges.
const TgroupTreeModel::MemberNode* TgroupTreeModel::MemberNodeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || !index.internalPointer()) return nullptr;
    auto* node = static_cast<GroupNode*>(index.internalPointer());
    if (RowOf(node) < 0 || index.row() >= int(node->members.size())) return nullptr;
    return &node->members[std::size_t(index.row())];
}

TDevGroup* TgroupTreeModel::MemberOf(const QModelIndex& index) const {
    const MemberNode* node = MemberNodeOf(index);
    return node ? node->member : nullptr;
}

// Compares addresses without following the pointer, so it can be asked about a node that has been
// deleted. The answer is then -1.
int TgroupTreeModel::RowOf(const GroupNode* node) const {
    for (int row = 0; row < int(nodes_.size()); ++row)
        if (nodes_[std::size_t(row)].get() == node) return row;
    return -1;
}

// The node's group may be gone by now, so its address is compared and the id is read from the
// node's own copy. Within one load equal ids are not enough: the object itself must match.
bool TgroupTreeModel::SameGroup(const GroupNode& node, const TGroup* group) {
    if (node.group == group) return true;
    // A definitions load replaces every group object; a group of an earlier
    // load with the same id is still the same group to the operator.
    return node.owner != group->Owner() && node.groupId == group->ID;
}

// Replaces all member rows of one group. The node's group must be set and alive, which Merge
// ensures by assigning it first. Removal and insertion are announced separately because Qt needs
// each change bracketed by its begin and end call.
void TgroupTreeModel::RebuildChildren(int row, bool showDisabled) {
    GroupNode& node = *nodes_[std::size_t(row)];
    const QModelIndex parent = index(row, 0);
    if (!node.members.empty()) {
        // The last row is inclusive: three members give 0 to 2. An empty list would give 0 to -1,
        // hence the check before each announcement.
        beginRemoveRows(parent, 0, int(node.members.size()) - 1);
        node.members.clear();
        endRemoveRows();
    }
    std::vector<MemberNode> members;
    const int count = node.group->MemberCount();
    for (int i = 0; i < count; ++i) {
        TDevGroup* member = node.group->MemberAt(i);
        if (!member) continue;
        const TInUnitV4* channel = member->Channel();
        const bool disabled = channel && channel->IsDisabled();
        // A member without a channel counts as not disabled and stays. Once a member is filtered
        // out, rows and places in the group differ: with the second of three hidden, the third
        // sits in row 1 but keeps the image of its OrderIndex.
        if (showDisabled || !disabled)
            members.push_back({member, member->OrderIndex, member->ChannelNumber,
                               MemberText(member), MemberImage(member), disabled});
    }
    if (!members.empty()) {
        beginInsertRows(parent, 0, int(members.size()) - 1);
        node.members = std::move(members);
        endInsertRows();
    }
}

// Walks rows and groups side by side. A matching pair is refreshed in place, an unmatched row is
// removed, and groups left at the end are appended. Rows A, B, C with groups A, C, D keep A,
// remove B, keep C and add D; the result holds A and C. After a swap from A, B to B, A, row A is
// removed and made anew behind B.
std::vector<const TgroupTreeModel::GroupNode*> TgroupTreeModel::Merge(
    const std::vector<TGroup*>& groups, bool showDisabled) {
    std::vector<const GroupNode*> kept;
    std::size_t row = 0;
    std::size_t next = 0;
    while (row < nodes_.size() || next < groups.size()) {
        if (row < nodes_.size() && next < groups.size() && SameGroup(*nodes_[row], groups[next])) {
            GroupNode& node = *nodes_[row];
            TGroup* group = groups[next];
            // Pointer, id and owner are renewed together, so the next SameGroup compares against
            // this load.
            node.group = group;
            node.groupId = group->ID;
            node.owner = group->Owner();
            node.text = group->Name;
            const QModelIndex idx = index(int(row), 0);
            emit dataChanged(idx, idx);
            RebuildChildren(int(row), showDisabled);
            kept.push_back(&node);
            ++row;
            ++next;
        } else if (row < nodes_.size()) {
            beginRemoveRows({}, int(row), int(row));
            nodes_.erase(nodes_.begin() + std::ptrdiff_t(row));
            endRemoveRows();
        } else {
            TGroup* group = groups[next];
            auto node = std::make_unique<GroupNode>();
            node->group = group;
            node->groupId = group->ID;
            node->owner = group->Owner();
            node->text = group->Name;
            // All rows have been matched or removed by now, so row equals the size of nodes_ and
            // appending agrees with the announced position. The group row goes in without
            // children; RebuildChildren then announces them beneath it.
            beginInsertRows({}, int(row), int(row));
            nodes_.push_back(std::move(node));
            endInsertRows();
            RebuildChildren(int(row), showDisabled);
            ++row;
            ++next;
        }
    }
    return kept;
}

void TgroupTreeModel::SetCurrentGroup(const TGroup* group) {
    if (group == currentGroup_) return;
    // The old row has to be looked up before currentGroup_ changes, as both rows need their icon
    // repainted.
    const QModelIndex before = GroupIndex(currentGroup_);
    currentGroup_ = group;
    const QModelIndex after = GroupIndex(currentGroup_);
    if (before.isValid()) emit dataChanged(before, before, {Qt::DecorationRole});
    if (after.isValid()) emit dataChanged(after, after, {Qt::DecorationRole});
}

// ---------------------------------------------------------------------------

TgroupTreeFr::TgroupTreeFr(QWidget* parent)
    : QWidget(parent), model_(new TgroupTreeModel(this)), TreeV_(new QTreeView(this)) {
    setObjectName(QStringLiteral("groupTreeFr"));
    TreeV_->setObjectName(QStringLiteral("TreeV"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeV_);

    // The model comes first: header section 0 exists only once a model supplies a column, and
    // setModel installs the selection model that is connected below.
    TreeV_->setModel(model_);
    TreeV_->setHeaderHidden(true);
    // Long channel names scroll rather than being cut off.
    TreeV_->header()->setStretchLastSection(false);
    TreeV_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    TreeV_->setIndentation(19);
    TreeV_->setIconSize(QSize(16, 16));
    TreeV_->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeV_->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeV_->setDragEnabled(true);
    TreeV_->setExpandsOnDoubleClick(true);
    // With the active highlight colours copied to the inactive state, the selected row looks the
    // same while the window is not active.
    QPalette pal = TreeV_->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    TreeV_->setPalette(pal);

    connect(TreeV_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TgroupTreeFr::TreeVChanged);
    connect(model_, &TgroupTreeModel::GroupTextEdited, this, &TgroupTreeFr::TreeVEdited);
    UpdateSelection();
}

TgroupTreeFr::~TgroupTreeFr() = default;

// Stores what the page wants; UpdateSelection combines it with the current row to decide whether
// editing is possible.
void TgroupTreeFr::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    UpdateSelection();
}

// Refills the tree while keeping expansion and current row where the groups still exist. A null
// root leaves the present rows and groups in place.
int TgroupTreeFr::Fill(TMainDBParamsV4* root, bool showDisabled) {
    root_ = root;
    if (!root) {
        UpdateSelection();
        return -1;
    }
    std::shared_ptr<TGroups> groups = root->Groups();
    std::vector<TGroup*> list;
    if (groups) {
        int cursor = -1;
        for (TGroup* group = groups->FirstGroup(cursor); group; group = groups->NextGroup(cursor))
            list.push_back(group);
    }

    // Qt may fold a row whose children all go; the fill keeps what was open.
    std::vector<const TgroupTreeModel::GroupNode*> expanded;
    // Open rows are remembered by node address, since row numbers shift when Merge removes rows.
    for (int row = 0; row < model_->GroupRowCount(); ++row)
        if (TreeV_->isExpanded(model_->index(row, 0))) expanded.push_back(model_->GroupNodeAt(row));

    // A selected member is found again among the rebuilt children.
    const QModelIndex current = TreeV_->currentIndex();
    const TgroupTreeModel::GroupNode* currentNode = model_->GroupNodeOf(current);
    std::optional<TgroupTreeModel::MemberNode> currentMember;
    if (const TgroupTreeModel::MemberNode* m = model_->MemberNodeOf(current)) currentMember = *m;

    // Merging and restoring can move the current row several times. The flag keeps TreeVChanged
    // from reporting these steps while the rows are half rebuilt.
    filling_ = true;
    const std::vector<const TgroupTreeModel::GroupNode*> kept = model_->Merge(list, showDisabled);
    const auto contains = [](const auto& nodes, const TgroupTreeModel::GroupNode* node) {
        return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
    };
    int currentRow = -1;
    for (int row = 0; row < model_->GroupRowCount(); ++row) {
        const TgroupTreeModel::GroupNode* node = model_->GroupNodeAt(row);
        // Only a kept row can be the one of before: a new row may reuse the
        // address of one that went.
        const bool wasKept = contains(kept, node);
        TreeV_->setExpanded(model_->index(row, 0), wasKept && contains(expanded, node));
        if (wasKept && node == currentNode) currentRow = row;
    }
    if (currentRow >= 0) {
        const QModelIndex groupIndex = model_->index(currentRow, 0);
        QModelIndex target = groupIndex;
        if (currentMember) {
            const TgroupTreeModel::GroupNode* node = model_->GroupNodeAt(currentRow);
            for (int i = 0; i < int(node->members.size()); ++i) {
                const TgroupTreeModel::MemberNode& m = node->members[std::size_t(i)];
                // Member objects may be new after a load, so the same channel at the same place
                // also counts as a match. Channel 7 at order 2 is found again if channel 7 is
                // still at order 2; otherwise the group row becomes current.
                if (m.channelNumber == currentMember->channelNumber &&
                    (m.member == currentMember->member ||
                     m.orderIndex == currentMember->orderIndex)) {
                    target = model_->index(i, 0, groupIndex);
                    break;
                }
            }
        }
        TreeV_->selectionModel()->setCurrentIndex(
            target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    filling_ = false;

    // The groups the rows pointed into are kept until the selection has let
    // go of them.
    if (groups != groups_) {
        prevGroups_ = std::move(groups_);
        groups_ = std::move(groups);
    }
    const TGroup* groupBefore = selGroup_;
    const TDevGroup* memberBefore = selMember_;
    UpdateSelection();
    // Sends one signal for the whole fill. The comparison is by address, so pages also hear of a
    // load that put new objects behind the same row.
    if (selGroup_ != groupBefore || selMember_ != memberBefore) emit TreeVChange();
    return 0;
}

// Makes the group's row current and, if asked, opens the editor on it. A group without a row
// leaves the current row alone.
void TgroupTreeFr::SelectGroup(TGroup* group, bool edit) {
    const QModelIndex idx = model_->GroupIndex(group);
    if (idx.isValid()) {
        TreeV_->setCurrentIndex(idx);
        if (edit) {
            // The editor opens only if the model reports the row as editable, so the permission
            // must be updated first. The signal from setCurrentIndex is no substitute: it does not
            // come when the row was current already.
            UpdateSelection();
            TreeV_->edit(idx);
        }
    }
    UpdateSelection();
}

void TgroupTreeFr::ExpandGroup(TGroup* group) {
    const QModelIndex idx = model_->GroupIndex(group);
    if (idx.isValid()) TreeV_->expand(idx);
}

// The selection is updated before the signal, so that listeners read the new group and member.
void TgroupTreeFr::TreeVChanged() {
    if (filling_) return;
    UpdateSelection();
    emit TreeVChange();
}

void TgroupTreeFr::TreeVEdited(const QModelIndex& index) {
    UpdateSelection();
    TgroupTreeModel::GroupNode* node = model_->GroupNodeOf(index);
    // The group may have been deleted while its row remained, so it must be found in groups_
    // before its name is written.
    if (node && Contains(groups_.get(), node->group)) node->group->Name = node->text;
}

// Each call first moves the last result into the previous selection, even when the current row has
// not changed.
void TgroupTreeFr::UpdateSelection() {
    prevSelGroup_ = selGroup_;
    prevSelMember_ = selMember_;

    const QModelIndex current = TreeV_->currentIndex();
    TgroupTreeModel::GroupNode* groupNode = model_->GroupNodeOf(current);
    const TgroupTreeModel::MemberNode* memberNode = model_->MemberNodeOf(current);
    TDevGroup* member = memberNode ? memberNode->member : nullptr;
    // A configuration page may have freed the group or member in place; the
    // refill it asks for comes later. Until then nothing points at them.
    if (groupNode && !Contains(groups_.get(), groupNode->group)) {
        groupNode = nullptr;
        member = nullptr;
        memberNode = nullptr;
    } else if (member && !Contains(groupNode->group, member)) {
        member = nullptr;
        memberNode = nullptr;
    }

    prevSelOwner_ = selOwner_;
    selGroup_ = groupNode ? groupNode->group : nullptr;
    selOwner_ = groupNode ? groupNode->owner : nullptr;
    selMember_ = member;
    selChannelNumber_ = memberNode ? memberNode->channelNumber : -1;
    model_->SetCurrentGroup(selGroup_);

    // Only a group row can be renamed. With readOnly_ false, a current group row allows editing,
    // while a member row or no row at all forbids it.
    treeReadOnly_ = readOnly_ || !groupNode || member;
    model_->SetEditable(!treeReadOnly_);
    TreeV_->setEditTriggers(treeReadOnly_ ? QAbstractItemView::NoEditTriggers
                                          : QAbstractItemView::SelectedClicked |
                                                QAbstractItemView::EditKeyPressed);

    // Once nothing points into the groups of an earlier fill, they may go.
    if (prevGroups_ && prevSelOwner_ != prevGroups_.get() && selOwner_ != prevGroups_.get())
        prevGroups_.reset();
}

}  // namespace tervane

#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QTreeView;

namespace tervane {

class TDevGroup;
class TGroup;
class TGroups;
class TMainDBParamsV4;

// The groups as top rows and their members as children. A row keeps what it
// shows from its last rebuild, so painting never reaches into a group that
// a configuration page has just changed; the pointers are handed out to the
// pages only.
class TgroupTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    struct MemberNode {
        TDevGroup* member = nullptr;
        std::int32_t orderIndex = 0;
        std::int32_t channelNumber = 0;
        QString text;
        int image = 1;
        bool disabled = false;
    };
    struct GroupNode {
        TGroup* group = nullptr;
        std::int32_t groupId = 0;
        const TGroups* owner = nullptr;  // the groups the node was filled from
        QString text;
        std::vector<MemberNode> members;
    };

    explicit TgroupTreeModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int GroupRowCount() const { return int(nodes_.size()); }
    GroupNode* GroupNodeAt(int row) const;
    QModelIndex GroupIndex(const TGroup* group) const;
    // The group node of an index (its own or its parent's); nullptr for none.
    GroupNode* GroupNodeOf(const QModelIndex& index) const;
    TDevGroup* MemberOf(const QModelIndex& index) const;
    const MemberNode* MemberNodeOf(const QModelIndex& index) const;
    bool IsGroupIndex(const QModelIndex& index) const;

    // Merges the top rows with the groups in order (see the frame's Fill);
    // returns the rows that were kept, not made anew.
    std::vector<const GroupNode*> Merge(const std::vector<TGroup*>& groups, bool showDisabled);
    // The group row that shows the highlighted image.
    void SetCurrentGroup(const TGroup* group);
    void SetEditable(bool editable) { editable_ = editable; }

    // A member's caption: its channel's name, marked when disabled.
    static QString MemberText(const TDevGroup* member);

  signals:
    // A group row's text was accepted from the in-place editor.
    void GroupTextEdited(const QModelIndex& index);

  private:
    int RowOf(const GroupNode* node) const;
    void RebuildChildren(int row, bool showDisabled);
    static bool SameGroup(const GroupNode& node, const TGroup* group);

    std::vector<std::unique_ptr<GroupNode>> nodes_;
    const TGroup* currentGroup_ = nullptr;
    bool editable_ = false;
    std::array<QIcon, 16> images_;
};

// The tree of the groups with their member channels; a group's name can be
// renamed in place when the page allows it (the model changes in memory
// only, storing is the page's business).
class TgroupTreeFr : public QWidget {
    Q_OBJECT
  public:
    explicit TgroupTreeFr(QWidget* parent = nullptr);
    ~TgroupTreeFr() override;

    // -1 for a null root (the selection is still brought up to date), else 0.
    int Fill(TMainDBParamsV4* root, bool showDisabled);
    void SelectGroup(TGroup* group, bool edit);
    void ExpandGroup(TGroup* group);
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return readOnly_; }
    // Whether the tree accepts in-place editing right now.
    bool TreeReadOnly() const { return treeReadOnly_; }

    TGroup* SelectedGroup() const { return selGroup_; }
    TDevGroup* SelectedMember() const { return selMember_; }
    TGroup* PrevSelectedGroup() const { return prevSelGroup_; }
    TDevGroup* PrevSelectedMember() const { return prevSelMember_; }
    // The channel number of the selected member as the row shows it, -1
    // without a member (safe to read when the member itself has gone).
    std::int32_t SelectedChannelNumber() const { return selChannelNumber_; }

    QTreeView* TreeV() const { return TreeV_; }
    TgroupTreeModel* Model() const { return model_; }
    TMainDBParamsV4* Root() const { return root_; }

  signals:
    // After the frame's own selection update.
    void TreeVChange();

  private:
    void TreeVChanged();
    void TreeVEdited(const QModelIndex& index);
    // Brings the current group and member, the images and the editing
    // permission up to date from the tree's current row.
    void UpdateSelection();

    TgroupTreeModel* model_;
    QTreeView* TreeV_;
    TMainDBParamsV4* root_ = nullptr;  // not owned
    std::shared_ptr<TGroups> groups_;  // the groups the rows point into
    bool readOnly_ = true;
    bool treeReadOnly_ = true;
    bool filling_ = false;
    TGroup* selGroup_ = nullptr;
    TDevGroup* selMember_ = nullptr;
    TGroup* prevSelGroup_ = nullptr;
    TDevGroup* prevSelMember_ = nullptr;
    std::int32_t selChannelNumber_ = -1;
    const TGroups* selOwner_ = nullptr;
    const TGroups* prevSelOwner_ = nullptr;
    // Groups of an earlier fill stay alive while the selection points into them.
    std::shared_ptr<TGroups> prevGroups_;
};

}  // namespace tervane

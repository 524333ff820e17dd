/*
 * Builds a page with a channel list on the left, a group tree on the right and buttons that edit
 * the groups of mainDB_. A click handler reads the selection, changes the model and announces it
 * with UM_GROUPS_CHANGED, then recomputes the button states. SetParams only stores the root; the
 * views show it once RefreshAll or RefreshTree fills them.
 */
#include "config/groupConfigFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/configCommon.h"
#include "core/common/WindowMessages.h"
#include "core/model/DevListV4.h"
#include "platform/Translate.h"
#include "views/groupTreeFrame.h"
#include "views/inUnitListViewFrame.h"

namespace tervane {

TgroupConfigFr::TgroupConfigFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("groupConfigFr"));
    auto* left = new QWidget(this);
    ChannelsLabel = new QLabel(Tr("Measurement channels"), left);
    inUnitListViewFr = new TinUnitListViewFr(left);
    // AddToGroupClick walks all selected channels, so several can be added at once.
    inUnitListViewFr->SetMultiSelect(true);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(ChannelsLabel);
    leftLayout->addWidget(inUnitListViewFr, 1);

    auto* middle = new QWidget(this);
    AddToGroup = new QPushButton(QStringLiteral(">>"), middle);
    AddToGroup->setObjectName(QStringLiteral("AddToGroup"));
    RemFromGroup = new QPushButton(QStringLiteral("<<"), middle);
    RemFromGroup->setObjectName(QStringLiteral("RemFromGroup"));
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->addStretch(1);
    middleLayout->addWidget(AddToGroup);
    middleLayout->addWidget(RemFromGroup);
    middleLayout->addStretch(1);

    auto* right = new QWidget(this);
    GroupsLabel = new QLabel(Tr("Groups"), right);
    groupTreeFr = new TgroupTreeFr(right);
    AddGroup = new QPushButton(Tr("New group"), right);
    AddGroup->setObjectName(QStringLiteral("AddGroup"));
    DelGroup = new QPushButton(Tr("Remove group"), right);
    DelGroup->setObjectName(QStringLiteral("DelGroup"));
    auto* groupButtons = new QHBoxLayout;
    groupButtons->addWidget(AddGroup);
    groupButtons->addWidget(DelGroup);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(GroupsLabel);
    rightLayout->addWidget(groupTreeFr, 1);
    rightLayout->addLayout(groupButtons);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(left, 1);
    layout->addWidget(middle);
    layout->addWidget(right, 1);

    connect(AddGroup, &QPushButton::clicked, this, [this] { AddGroupClick(); });
    connect(DelGroup, &QPushButton::clicked, this, [this] { DelGroupClick(); });
    connect(AddToGroup, &QPushButton::clicked, this, [this] { AddToGroupClick(); });
    connect(RemFromGroup, &QPushButton::clicked, this, [this] { RemFromGroupClick(); });
    connect(inUnitListViewFr, &TinUnitListViewFr::ListVChange, this, [this] { UpdateButtons(); });
    connect(groupTreeFr, &TgroupTreeFr::TreeVChange, this, [this] { UpdateButtons(); });
    // Text edits are reported by the tree's model and not by its view, so this connection needs
    // the tree frame built above.
    connect(groupTreeFr->Model(), &TgroupTreeModel::GroupTextEdited, this,
            [this] { groupTreeFrTreeVEdited(); });
    // Hides the buttons from the start, before any selection signal arrives.
    UpdateButtons();
}

TMessageTarget* TgroupConfigFr::MainWindow() const {
    // Looked up at each call, so a later SetMainWindow or a new parent widget takes effect.
    return FindMessageTarget(this, mainWindow_);
}

void TgroupConfigFr::SetParams(TMainDBParamsV4* mainDB) {
    mainDB_ = mainDB;
}

void TgroupConfigFr::RefreshAll() {
    inUnitListViewFr->Fill(mainDB_, false, false);
    groupTreeFr->Fill(mainDB_, false);
    // Refilling can change the selection, which the button states depend on.
    UpdateButtons();
}

void TgroupConfigFr::RefreshTree() {
    groupTreeFr->Fill(mainDB_, true);
    UpdateButtons();
}

void TgroupConfigFr::UpdateButtons() {
    // Groups are not edited from this terminal.
    for (QPushButton* button : {DelGroup, AddGroup, RemFromGroup, AddToGroup}) button->hide();
    TGroup* group = groupTreeFr->SelectedGroup();
    TDevGroup* member = groupTreeFr->SelectedMember();
    AddToGroup->setEnabled(group != nullptr && inUnitListViewFr->SelectedCount() > 0);
    RemFromGroup->setEnabled(member != nullptr);
    // A selection that yields both a group and a member enables RemFromGroup but not DelGroup, so
    // a member row cannot delete its whole group.
    DelGroup->setEnabled(group != nullptr && member == nullptr);
}

void TgroupConfigFr::GroupsChanged(bool post) {
    if (post)
        PostMessage(MainWindow(), UM_GROUPS_CHANGED, 0, 0);
    else
        SendMessage(MainWindow(), UM_GROUPS_CHANGED, 0, 0);
}

void TgroupConfigFr::AddGroupClick() {
    groupTreeFr->TreeV()->setFocus();
    if (mainDB_ == nullptr) return;
    TGroup* group = mainDB_->Groups()->AddGroup(Tr("New group"));
    if (group == nullptr) return;
    // A failed save is only reported: the new group stays in the model and is still announced and
    // selected.
    ReportStoreResult(group->Save(), TrFormat("group \"%s\"", group->Name));
    GroupsChanged(false);
    // Comes after the announcement, because a refresh of the tree in answer to it could lose the
    // selection.
    groupTreeFr->SelectGroup(group, true);
    UpdateButtons();
}

void TgroupConfigFr::DelGroupClick() {
    TGroup* group = groupTreeFr->SelectedGroup();
    if (mainDB_ == nullptr || group == nullptr) return;
    // Copied first, so the report does not depend on the group object once DeleteGroup has run.
    const QString name = group->Name;
    ReportStoreResult(mainDB_->Groups()->DeleteGroup(group), TrFormat("group \"%s\"", name));
    GroupsChanged(false);
    UpdateButtons();
}

void TgroupConfigFr::AddToGroupClick() {
    TGroup* group = groupTreeFr->SelectedGroup();
    if (group == nullptr) return;
    // FirstSelected and NextSelected share this cursor to keep their place in the list.
    int cursor = -1;
    for (TInUnitV4* channel = inUnitListViewFr->FirstSelected(cursor); channel != nullptr;
         channel = inUnitListViewFr->NextSelected(cursor)) {
        // Channels already in the group are skipped, and so are those beyond the limit, without a
        // message. With 10 members and four new channels selected, two are added before the count
        // reaches 12.
        if (group->MemberCount() < kMaxMembers && group->FindMember(channel) == nullptr)
            group->AddMember(channel);
    }
    ReportStoreResult(group->Save(), TrFormat("group \"%s\"", group->Name));
    GroupsChanged(false);
    // Expanded after the announcement, so that a refill of the tree does not fold the group again.
    groupTreeFr->ExpandGroup(group);
    UpdateButtons();
}

void TgroupConfigFr::RemFromGroupClick() {
    TGroup* group = groupTreeFr->SelectedGroup();
    TDevGroup* member = groupTreeFr->SelectedMember();
    // Removal needs both the group and the member. A member without a channel removes nothing, yet
    // the change is still announced.
    if (group == nullptr || member == nullptr) return;
    // Every member for that channel goes.
    if (const TInUnitV4* channel = member->Channel()) group->RemoveMember(channel);
    GroupsChanged(false);
    UpdateButtons();
}

void TgroupConfigFr::groupTreeFrTreeVEdited() {
    // The edited text is saved through the selected group; without a selection nothing is saved,
    // but the pages are still told.
    if (TGroup* group = groupTreeFr->SelectedGroup())
        ReportStoreResult(group->Save(), TrFormat("group \"%s\"", group->Name));
    // Posted, so the tree finishes its edit before the pages refresh.
    GroupsChanged(true);
}

}  // namespace tervane

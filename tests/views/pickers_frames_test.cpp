#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>

#include "tests/support/TestSupport.h"
#include "tests/views/currFrame_fixture.h"
#include "views/groupTreeFrame.h"
#include "views/inUnitListViewFrame.h"

namespace tervane::test::page {
namespace {

QStringList Captions(const TinUnitListViewFr& list) {
    QStringList out;
    const auto* model = list.Model();
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->data(model->index(r, 0), Qt::DisplayRole).toString();
    return out;
}

// Counts a signal's emissions.
struct Counter {
    int count = 0;
    template <class Sender, class Signal>
    Counter(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, [this] { ++count; });
    }
};

// Types a text into the open in-place editor and accepts it with Enter.
QLineEdit* OpenEditor(QAbstractItemView* view) {
    // A closed editor lingers until its deferred deletion.
    for (QLineEdit* editor : view->findChildren<QLineEdit*>())
        if (editor->isVisible()) return editor;
    return nullptr;
}

bool TypeIntoEditor(QAbstractItemView* view, const QString& text) {
    QLineEdit* editor = OpenEditor(view);
    if (!editor) return false;
    editor->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    // The delegate commits on a queued call.
    QCoreApplication::processEvents();
    return true;
}

QColor TextColour(const QAbstractItemModel* model, const QModelIndex& index) {
    return model->data(index, Qt::ForegroundRole).value<QColor>();
}

// Device 1: Hum disabled. Device 2: marked deleted itself, its channels not.
// Device 3: Temp deleted and disabled.
struct MarkedPlant : Plant {
    MarkedPlant() : Plant(3) {
        Channel(0, 1)->UState = 1;
        Device(1)->Deleted = true;
        Channel(2, 0)->Deleted = true;
        Channel(2, 0)->UState = 1;
    }
};

TEST(ChannelListPicker, CaptionsFollowTheDeletedAndDisabledFlags) {
    MarkedPlant plant;
    TinUnitListViewFr list;
    const QString del = QStringLiteral(" (deleted)");
    const QString dis = QStringLiteral(" (disabled)");
    const struct {
        bool showDeleted, showDisabled;
        QStringList expected;
    } cases[] = {
        {false, false, {"Temp (1)", "Press (1)", "Hum (3)", "Press (3)"}},
        // Deleted and disabled: hidden while deleted ones are.
        {false, true, {"Temp (1)", "Hum (1)" + dis, "Press (1)", "Hum (3)", "Press (3)"}},
        // A deleted device marks every channel, deleted or not.
        {true,
         false,
         {"Temp (1)", "Press (1)", "Temp (2)" + del, "Hum (2)" + del, "Press (2)" + del, "Hum (3)",
          "Press (3)"}},
        {true,
         true,
         {"Temp (1)", "Hum (1)" + dis, "Press (1)", "Temp (2)" + del, "Hum (2)" + del,
          "Press (2)" + del, "Temp (3)" + del, "Hum (3)", "Press (3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "deleted " << c.showDeleted << " disabled " << c.showDisabled);
        ASSERT_EQ(list.Fill(plant.root.get(), c.showDeleted, c.showDisabled), 0);
        EXPECT_EQ(Captions(list), c.expected);
    }

    // Drawn grey: a deleted channel lighter than a disabled one; a channel
    // that is only on a deleted device keeps the normal colour.
    const auto* model = list.Model();
    auto rowOf = [&](const TInUnitV4* ch) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->ChannelAt(r) == ch) return model->index(r, 0);
        return QModelIndex();
    };
    EXPECT_EQ(TextColour(model, rowOf(plant.Channel(2, 0))), QColor(0x9F, 0x9F, 0x9F));
    EXPECT_EQ(TextColour(model, rowOf(plant.Channel(0, 1))), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(model->data(rowOf(plant.Channel(1, 0)), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model->flags(rowOf(plant.Channel(0, 0))) & Qt::ItemIsEditable);

    // Without a root the list stays as it was.
    EXPECT_EQ(list.Fill(nullptr, false, false), -1);
    EXPECT_EQ(Captions(list), cases[3].expected);
}

TEST(ChannelListPicker, SelectedChannelsAreWalkedInListOrder) {
    Plant plant(2);
    TinUnitListViewFr list;
    list.Fill(plant.root.get(), false, false);
    QItemSelectionModel* selection = list.ListV()->selectionModel();
    Counter changes(&list, &TinUnitListViewFr::ListVChange);

    // Single selection after creation: a second pick replaces the first.
    list.ListV()->setCurrentIndex(list.Model()->index(1, 0));
    list.ListV()->setCurrentIndex(list.Model()->index(4, 0));
    EXPECT_EQ(list.SelectedCount(), 1);
    EXPECT_GE(changes.count, 2);

    list.SetMultiSelect(true);
    selection->select(list.Model()->index(1, 0), QItemSelectionModel::Select);
    EXPECT_EQ(list.SelectedCount(), 2);
    int cursor = 99;
    EXPECT_EQ(list.FirstSelected(cursor), plant.Channel(0, 1));
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(list.NextSelected(cursor), plant.Channel(1, 1));
    EXPECT_EQ(cursor, 4);
    EXPECT_EQ(list.NextSelected(cursor), nullptr);

    // A refill replaces every row; the channels still listed stay selected.
    list.Fill(plant.root.get(), false, false);
    EXPECT_EQ(list.SelectedCount(), 2);
    EXPECT_EQ(list.FirstSelected(cursor), plant.Channel(0, 1));
}

// Groups A (Temp 1, Hum 1 disabled, Press 1), B (Temp 2), C (Hum 2).
struct GroupPlant : Plant {
    TGroup* a;
    TGroup* b;
    TGroup* c;
    GroupPlant() : Plant(2) {
        Channel(0, 1)->UState = 1;
        a = groups->AddGroup(QStringLiteral("A"));
        b = groups->AddGroup(QStringLiteral("B"));
        c = groups->AddGroup(QStringLiteral("C"));
        for (int i = 0; i < 3; ++i) a->AddMember(Channel(0, i));
        b->AddMember(Channel(1, 0));
        c->AddMember(Channel(1, 1));
    }
};

QStringList Texts(const TgroupTreeModel* model, const QModelIndex& parent = {}) {
    QStringList out;
    for (int r = 0; r < model->rowCount(parent); ++r)
        out << model->data(model->index(r, 0, parent), Qt::DisplayRole).toString();
    return out;
}

TEST(GroupTreePicker, MembersOfDisabledChannelsShowOnlyWhenAsked) {
    GroupPlant plant;
    TgroupTreeFr tree;
    EXPECT_EQ(tree.Fill(nullptr, false), -1);
    ASSERT_EQ(tree.Fill(plant.root.get(), false), 0);
    const TgroupTreeModel* model = tree.Model();
    EXPECT_EQ(Texts(model), (QStringList{"A", "B", "C"}));
    const QModelIndex a = model->index(0, 0);
    EXPECT_EQ(Texts(model, a), (QStringList{"Temp (1)", "Press (1)"}));

    tree.Fill(plant.root.get(), true);
    EXPECT_EQ(Texts(model, a), (QStringList{"Temp (1)", "Hum (1) (disabled)", "Press (1)"}));
    EXPECT_EQ(TextColour(model, model->index(1, 0, a)), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(model->data(model->index(0, 0, a), Qt::ForegroundRole).isValid());
    // Each member shows the image of its place in the group.
    EXPECT_EQ(model->MemberNodeOf(model->index(2, 0, a))->image, 3);
}

TEST(GroupTreePicker, RefillKeepsRowsAndTheirExpandedState) {
    GroupPlant plant;
    TgroupTreeFr tree;
    tree.resize(200, 300);
    tree.show();
    tree.Fill(plant.root.get(), false);
    const TgroupTreeModel* model = tree.Model();
    tree.ExpandGroup(plant.a);
    tree.ExpandGroup(plant.c);
    ASSERT_TRUE(tree.TreeV()->isExpanded(model->index(0, 0)));

    // Renamed in the model, a member more in A, B deleted.
    plant.a->Name = QStringLiteral("A renamed");
    plant.a->AddMember(plant.Channel(1, 2));
    // Without a definitions database the row statements fail; the group
    // still goes.
    (void)plant.groups->DeleteGroup(plant.b);
    ASSERT_EQ(plant.groups->GroupCount(), 2);
    const auto* nodeA = model->GroupNodeAt(0);
    tree.Fill(plant.root.get(), false);
    EXPECT_EQ(Texts(model), (QStringList{"A renamed", "C"}));
    EXPECT_EQ(model->GroupNodeAt(0), nodeA);  // the same row, only its text changed
    EXPECT_EQ(Texts(model, model->index(0, 0)),
              (QStringList{"Temp (1)", "Press (1)", "Press (2)"}));
    EXPECT_TRUE(tree.TreeV()->isExpanded(model->index(0, 0)));
    EXPECT_TRUE(tree.TreeV()->isExpanded(model->index(1, 0)));

    // A definitions load brings new group objects with the same ids: the
    // rows stay open.
    auto units = plant.root->NewUnitList();
    units->AddNewUnit(plant.type.get(), 1);
    auto groups = std::make_shared<TGroups>(plant.root->Store(), units);
    groups->AddGroupWithId(QStringLiteral("A"), plant.a->ID)
        ->AddMember(units->UnitAt(0)->InUnits()[0].get());
    groups->AddGroupWithId(QStringLiteral("New"), 40);
    groups->AddGroupWithId(QStringLiteral("C"), plant.c->ID);
    plant.root->ReplaceLive(units, groups);
    tree.Fill(plant.root.get(), false);
    EXPECT_EQ(Texts(model), (QStringList{"A", "New", "C"}));
    EXPECT_TRUE(tree.TreeV()->isExpanded(model->index(0, 0)));
    EXPECT_FALSE(tree.TreeV()->isExpanded(model->index(1, 0)));
    // C's row went (another group stood in its place) and came back closed.
    EXPECT_FALSE(tree.TreeV()->isExpanded(model->index(2, 0)));
}

TEST(GroupTreePicker, SelectionDecidesGroupMemberAndEditing) {
    GroupPlant plant;
    TgroupTreeFr tree;
    tree.resize(200, 300);
    tree.show();
    tree.Fill(plant.root.get(), false);
    const TgroupTreeModel* model = tree.Model();
    Counter changes(&tree, &TgroupTreeFr::TreeVChange);
    const QModelIndex a = model->index(0, 0);
    tree.ExpandGroup(plant.a);

    // A member: its group is the selected group, editing is refused.
    tree.TreeV()->setCurrentIndex(model->index(1, 0, a));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(tree.SelectedGroup(), plant.a);
    EXPECT_EQ(tree.SelectedMember(), plant.a->MemberAt(2));
    EXPECT_EQ(tree.SelectedChannelNumber(), plant.Channel(0, 2)->ID);
    EXPECT_TRUE(tree.TreeReadOnly());
    const QIcon selectedImage = model->data(a, Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(selectedImage.pixmap(16).toImage(), PickerImage(15).pixmap(16).toImage());

    // The read-only flag set: no editing even on a group row.
    tree.SelectGroup(plant.c, false);
    EXPECT_EQ(tree.SelectedGroup(), plant.c);
    EXPECT_EQ(tree.SelectedMember(), nullptr);
    EXPECT_EQ(tree.PrevSelectedGroup(), plant.c);  // SelectGroup updates once more
    EXPECT_TRUE(tree.TreeReadOnly());
    EXPECT_EQ(model->data(a, Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(),
              PickerImage(14).pixmap(16).toImage());

    // A page that allows renaming: the name is edited in place.
    tree.SetReadOnly(false);
    tree.SelectGroup(plant.b, true);
    EXPECT_FALSE(tree.TreeReadOnly());
    EXPECT_NE(OpenEditor(tree.TreeV()), nullptr);
    ASSERT_TRUE(TypeIntoEditor(tree.TreeV(), QStringLiteral("Boiler")));
    EXPECT_EQ(plant.b->Name, QStringLiteral("Boiler"));
    EXPECT_EQ(Texts(model)[1], QStringLiteral("Boiler"));
    EXPECT_EQ(tree.SelectedGroup(), plant.b);
    // An empty name is refused and changes nothing.
    tree.SelectGroup(plant.b, true);
    ASSERT_TRUE(TypeIntoEditor(tree.TreeV(), QStringLiteral("  ")));
    EXPECT_EQ(plant.b->Name, QStringLiteral("Boiler"));
    EXPECT_EQ(Texts(model)[1], QStringLiteral("Boiler"));

    // A member is never editable, whatever the page allows.
    tree.TreeV()->setCurrentIndex(model->index(0, 0, a));
    EXPECT_TRUE(tree.TreeReadOnly());
    EXPECT_EQ(tree.PrevSelectedGroup(), plant.b);
    EXPECT_FALSE(model->flags(a) & Qt::ItemIsEditable);
    EXPECT_EQ(tree.TreeV()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST(GroupTreePicker, RefillFindsTheSelectedMemberAgain) {
    GroupPlant plant;
    TgroupTreeFr tree;
    tree.Fill(plant.root.get(), false);
    const TgroupTreeModel* model = tree.Model();
    tree.TreeV()->setCurrentIndex(model->index(1, 0, model->index(0, 0)));
    ASSERT_EQ(tree.SelectedMember(), plant.a->MemberAt(2));
    Counter changes(&tree, &TgroupTreeFr::TreeVChange);

    tree.Fill(plant.root.get(), false);
    EXPECT_EQ(tree.SelectedGroup(), plant.a);
    EXPECT_EQ(tree.SelectedMember(), plant.a->MemberAt(2));
    EXPECT_EQ(changes.count, 0);  // nothing changed for the page

    // The group goes: the page hears of the new selection (its rows are not stored).
    (void)plant.groups->DeleteGroup(plant.a);
    tree.Fill(plant.root.get(), false);
    EXPECT_NE(tree.SelectedGroup(), plant.a);
    EXPECT_EQ(changes.count, 1);
}

TEST(ChannelListPicker, RefillKeepsTheChosenChannelWhileItIsListed) {
    Plant plant(2);
    TinUnitListViewFr list;
    list.Fill(plant.root.get(), false, false);
    const auto* model = list.Model();
    list.ListV()->setCurrentIndex(model->index(4, 0));  // Hum (2)
    int cursor = -1;
    ASSERT_EQ(list.FirstSelected(cursor), plant.Channel(1, 1));
    Counter changes(&list, &TinUnitListViewFr::ListVChange);
    const auto image = [&](int row) {
        return model->data(model->index(row, 0), Qt::DecorationRole)
            .value<QIcon>()
            .pixmap(16)
            .toImage();
    };

    // Another channel disabled: the choice stays, and the page hears nothing.
    plant.Channel(0, 1)->UState = 1;
    list.Fill(plant.root.get(), false, false);
    EXPECT_EQ(list.FirstSelected(cursor), plant.Channel(1, 1));
    EXPECT_EQ(list.ListV()->currentIndex().row(), 3);
    EXPECT_EQ(changes.count, 0);
    // The focused item carries the selection's image, the others the channel's.
    EXPECT_EQ(image(3), PickerImage(15).pixmap(16).toImage());
    EXPECT_EQ(image(0), PickerImage(14).pixmap(16).toImage());

    // A new definitions load: new objects, the same channel numbers.
    auto units = plant.root->NewUnitList();
    for (int d = 0; d < 2; ++d) units->AddNewUnit(plant.type.get(), std::uint32_t(d + 1));
    plant.root->ReplaceLive(units, std::make_shared<TGroups>(plant.root->Store(), units));
    list.Fill(plant.root.get(), false, false);
    TInUnitV4* again = list.FirstSelected(cursor);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, units->UnitAt(1)->InUnits()[1].get());
    EXPECT_EQ(changes.count, 1);  // the page must take the new object

    // The chosen channel itself disabled: gone from the list and the choice.
    units->UnitAt(1)->InUnits()[1]->UState = 1;
    list.Fill(plant.root.get(), false, false);
    EXPECT_EQ(list.FirstSelected(cursor), nullptr);
    EXPECT_EQ(changes.count, 2);
}

TEST(GroupTreePicker, MemberImagesCountOnWithoutWrapping) {
    Plant plant(5);
    auto group = plant.groups->AddGroup(QStringLiteral("All"));
    for (int d = 0; d < 5; ++d)
        for (int c = 0; c < 3; ++c) group->AddMember(plant.Channel(d, c));
    TgroupTreeFr tree;
    tree.Fill(plant.root.get(), true);
    const TgroupTreeModel* model = tree.Model();
    const QModelIndex top = model->index(0, 0);
    ASSERT_EQ(model->rowCount(top), 15);
    const auto image = [&](int row) {
        return model->data(model->index(row, 0, top), Qt::DecorationRole)
            .value<QIcon>()
            .pixmap(16)
            .toImage();
    };
    for (int row : {0, 12, 13, 14})
        EXPECT_EQ(image(row), PickerImage(row + 1).pixmap(16).toImage()) << row;
    EXPECT_NE(image(13), image(0));
}

}  // namespace
}  // namespace tervane::test::page

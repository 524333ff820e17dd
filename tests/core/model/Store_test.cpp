/*
 * Checks what TmainDB writes to an SQLite file, what it does with no database, and how its thread
 * starts and ends. The fixture opens a connection and hands it to the store; a test then builds
 * units from the shared type, saves them, and reads the tables back over the same connection as
 * text. Expected rows go through the same conversion to text, so numbers and strings compare
 * alike. The tables are made only where a test asks for them, because some tests need to see a
 * writer meet a missing table.
 */
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include "core/common/statusLog.h"
#include "core/model/DefsValues.h"
#include "core/model/DevListV4.h"
#include "core/model/mainDBxml.h"
#include "tests/core/model/ModelTestUtil.h"
#include "tests/support/TestSupport.h"

namespace tervane {
namespace {

// An SQLite definitions database in a temporary folder, with the tables the
// writers use (other and AlarmDevs are made by the writers themselves).
class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt keeps connections in one registry for the whole process, keyed by name, so a fresh
        // name keeps one test from replacing the connection of another.
        connection_ = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(dir_.filePath(QStringLiteral("defs.db")));
        ASSERT_TRUE(db.open());
        store_ = std::make_unique<TmainDB>(db);
        type_ = test::MakeType(8, QStringLiteral("TH-1"), 2, 1);
    }
    void TearDown() override {
        // The store was given a handle to the connection, so it goes first: Qt expects no handle
        // to be in use when a connection is removed. The handle used for closing is a temporary
        // that is gone by the end of its statement.
        store_.reset();
        QSqlDatabase::database(connection_).close();
        QSqlDatabase::removeDatabase(connection_);
    }
    // Val has no declared type, so SQLite keeps a number as a number and a text as a text in the
    // same column.
    void CreateTables() {
        for (const char* sql :
             {"CREATE TABLE Params(Name TEXT, Val)",
              "CREATE TABLE PhDevs(IDPhDev INTEGER, IDType INTEGER, Adr INTEGER, DelFlag INTEGER, "
              "DateAdd REAL, DateDel REAL, Name TEXT, SN INTEGER)",
              "CREATE TABLE LogDevs(IDLogDev INTEGER, IDPhDev INTEGER, DelFlag INTEGER, UState "
              "INTEGER, Name TEXT, IDInDev INTEGER, StdPoint INTEGER, PosPoint INTEGER, PhUnit "
              "TEXT, MinValue REAL, MaxValue REAL, NoCol REAL, alarms TEXT)",
              "CREATE TABLE Groups(IDGroup INTEGER, Name TEXT, Active INTEGER)",
              "CREATE TABLE GroupDevs(IDGroup INTEGER, IDLogDev INTEGER)"})
            ASSERT_TRUE(Sql(QString::fromLatin1(sql))) << sql;
    }
    bool Sql(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(store_->Database());
        q.prepare(sql);
        // Values are bound in the order of the question marks in the statement.
        for (const auto& v : values) q.addBindValue(v);
        return q.exec();
    }
    // The rows of a query, each column as text ("NULL" for a null).
    std::vector<QStringList> Rows(const QString& sql) {
        std::vector<QStringList> rows;
        QSqlQuery q(store_->Database());
        // A failed query gives an empty list, the same as a query that finds nothing.
        if (!q.exec(sql)) return rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            rows.push_back(row);
        }
        return rows;
    }

    // Declared first and so destroyed last: the folder is deleted after the store and the
    // connection are done with the file in it.
    QTemporaryDir dir_;
    QString connection_;
    std::unique_ptr<TmainDB> store_;
    TTypePtr type_;
};

using Table = std::vector<QStringList>;
// Expected values as the text the database gives back.
QStringList Row(const QVariantList& values) {
    QStringList row;
    for (const QVariant& v : values) row.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
    return row;
}

Table T(std::initializer_list<QVariantList> rows) {
    Table table;
    for (const QVariantList& row : rows) table.push_back(Row(row));
    return table;
}

// Holds both kinds of quote and a piece of SQL. It must come back from the tables unchanged, which
// would fail if a writer pasted it bare into its statement.
const QString kHostile = QStringLiteral("O'Brien\"); DROP TABLE PhDevs; --");

TEST_F(Store, ParamsRowIsInsertedThenUpdated) {
    EXPECT_EQ(store_->SetParam(QStringLiteral("COMPort"), 3), -1);  // no table yet
    CreateTables();
    EXPECT_EQ(store_->SetParam(QStringLiteral("COMPort"), 3), 0);
    EXPECT_EQ(store_->SetParam(QStringLiteral("COMPort"), 4), 0);
    EXPECT_EQ(SaveParamValue(store_.get(), kHostile, QStringLiteral("a.tvp")), 0);
    // Three saves leave two rows: the second save of COMPort changed 3 to 4 in place. Ordering by
    // rowid gives the order of insertion.
    const auto rows = Rows(QStringLiteral("select Name, Val from Params order by rowid"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], Row({QStringLiteral("COMPort"), 4}));
    EXPECT_EQ(rows[1], Row({kHostile, QStringLiteral("a.tvp")}));
}

TEST_F(Store, OtherTextCreatesItsTable) {
    // CreateTables is not called here, so the first save has to make the table itself; the second
    // replaces the text under the same name.
    EXPECT_EQ(store_->SaveAlarmStates(QStringLiteral("<Alarms MaxID=\"-1\"/>")), 0);
    EXPECT_EQ(store_->SaveAlarmStates(QStringLiteral("<Alarms MaxID=\"2\"/>")), 0);
    EXPECT_EQ(store_->SaveActivityStates(QStringLiteral("<ActStates/>")), 0);
    EXPECT_EQ(Rows(QStringLiteral("select name, define from other order by name")),
              T({{QStringLiteral("ActivityStates"), QStringLiteral("<ActStates/>")},
                 {QStringLiteral("AlarmStates"), QStringLiteral("<Alarms MaxID=\"2\"/>")}}));
    // The table's index is itself called name; exactly one must exist after the three saves.
    EXPECT_EQ(Rows(QStringLiteral("select name from sqlite_master where type='index' and "
                                  "tbl_name='other' and name='name'"))
                  .size(),
              1u);
    EXPECT_EQ(store_->CreateOtherTable(), -1);  // exists already
}

TEST_F(Store, DeviceChannelAndOutputRows) {
    CreateTables();
    TUnitListV4 list(store_.get(), nullptr);
    // The address is 5 and the device ID is 3, as the expected PhDevs row shows; the type ID 8
    // comes from the fixture's type.
    TUnitV4* device = list.AddUnit(type_.get(), 5, 3);
    device->Name = kHostile;
    device->AddDate = 46000.25;
    device->DelDate = 0;
    TInUnitV4* channel = device->InUnits()[0].get();
    channel->MIN = 1.5;
    channel->MAX = 99.5;
    channel->UState = 1;
    channel->disp = 4;
    channel->PhUnit = QStringLiteral("°C");
    channel->Alarms().AddAlarm(-1, 7);
    TOutUnitV4* output = device->OutUnits()[0].get();
    output->LinkedInput = 2;
    output->SemValue = 9;
    // The device and point saves update rows and do not insert them, so the rows must be there
    // first. Only the keys are set, which leaves the other columns for the saves to fill.
    ASSERT_TRUE(Sql(QStringLiteral("insert into PhDevs(IDPhDev) values(3)")));
    ASSERT_TRUE(
        Sql(QStringLiteral("insert into LogDevs(IDLogDev, IDPhDev) values(?, 3)"), {channel->ID}));
    ASSERT_TRUE(
        Sql(QStringLiteral("insert into LogDevs(IDLogDev, IDPhDev) values(?, 3)"), {output->ID}));
    // The channel writer puts the ID in its text, so the stored row shows which channel it was
    // called for. The three saves below succeed with the second writer null.
    store_->SetAlarmTextWriters(
        {[](const TInUnitV4& c) { return QStringLiteral("<Errors n=\"%1\"/>").arg(c.ID); },
         nullptr});

    EXPECT_EQ(store_->SavePhysicalDevice(device), 0);
    EXPECT_EQ(store_->SaveInputPoint(channel), 0);
    EXPECT_EQ(store_->SaveOutputPoint(output), 0);
    EXPECT_EQ(Rows(QStringLiteral("select * from PhDevs")),
              T({{3, 8, 5, 0, 46000.25, 0.0, kHostile, 0}}));
    const auto logDevs = Rows(QStringLiteral("select * from LogDevs order by IDLogDev"));
    ASSERT_EQ(logDevs.size(), 2u);
    // Values follow the column order of LogDevs. An input has -1 in IDInDev, and its disp value 4
    // ends up in NoCol.
    EXPECT_EQ(logDevs[0], Row({channel->ID, 3, 0, 1, channel->Name, -1, 0, 1, channel->PhUnit, 1.5,
                               99.5, 4, QStringLiteral("<Errors n=\"%1\"/>").arg(channel->ID)}));
    // An output shares the table but uses it differently: LinkedInput 2 goes to IDInDev and
    // SemValue 9 to PosPoint, while the range is 0 to 0, NoCol is -1 and alarms is null.
    EXPECT_EQ(logDevs[1], Row({output->ID, 3, 0, 0, output->Name, 2, -1, 9, QString(), 0.0, 0.0,
                               -1.0, QVariant()}));
    // Deleted flags are stored as -1.
    device->MarkDeleted();
    EXPECT_EQ(store_->SavePhysicalDevice(device), 0);
    EXPECT_EQ(Rows(QStringLiteral("select DelFlag from PhDevs"))[0][0], QStringLiteral("-1"));
}

TEST_F(Store, AlarmDeviceRowTableMadeOnDemand) {
    // The first argument is the device and the second the alarm device, but the table has them the
    // other way round: 3, 1 is stored as 1, 3.
    EXPECT_EQ(store_->SaveAlarmDevice(3, 1, QStringLiteral("<AlarmUnit ID=\"1\"/>")), 0);
    EXPECT_EQ(Rows(QStringLiteral("select * from AlarmDevs")),
              T({{1, 3, QStringLiteral("<AlarmUnit ID=\"1\"/>")}}));
    // The same pair again replaces the text of its row and adds no second one.
    EXPECT_EQ(store_->SaveAlarmDevice(3, 1, QStringLiteral("<AlarmUnit ID=\"1\">x</AlarmUnit>")),
              0);
    // A pair not yet stored: the update matches nothing, so the row is inserted.
    EXPECT_EQ(store_->SaveAlarmDevice(4, 2, QStringLiteral("y")), 0);
    EXPECT_EQ(Rows(QStringLiteral("select * from AlarmDevs order by IDalarmDev")),
              T({{1, 3, QStringLiteral("<AlarmUnit ID=\"1\">x</AlarmUnit>")}, {2, 4, "y"}}));
    // An insert that fails is reported.
    ASSERT_TRUE(
        Sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON AlarmDevs BEGIN "
                           "SELECT RAISE(ABORT, 'refused'); END")));
    // The trigger stops inserts only, and this pair is new, so the save reaches the insert and
    // must pass on its failure.
    EXPECT_EQ(store_->SaveAlarmDevice(5, 3, QStringLiteral("z")), -1);
    EXPECT_EQ(Rows(QStringLiteral("select * from AlarmDevs")).size(), 2u);
}

// Without its serialiser a channel's alarm table cannot be stored: the save
// says so instead of leaving the stored table as it was.
TEST_F(Store, ChannelSaveWithoutAlarmSerialiserFailsLoudly) {
    CreateTables();
    // The log is shared by the whole process; clearing it lets the test demand exactly one line
    // below.
    TStatusLog::Instance().Clear();
    TUnitListV4 list(store_.get(), nullptr);
    TUnitV4* device = list.AddUnit(type_.get(), 5, 3);
    TInUnitV4* channel = device->InUnits()[0].get();
    ASSERT_TRUE(Sql(QStringLiteral("insert into LogDevs(IDLogDev, IDPhDev, alarms) values(?, 3, "
                                   "'<old/>')"),
                    {channel->ID}));
    // The row exists and the database works, so the missing writer is the only reason to fail. The
    // old alarm text must survive.
    EXPECT_EQ(store_->SaveInputPoint(channel), -1);
    EXPECT_EQ(Rows(QStringLiteral("select alarms from LogDevs")), T({{"<old/>"}}));
    const auto lines = TStatusLog::Instance().Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].info);
    EXPECT_TRUE(lines[0].text.contains(channel->Name)) << lines[0].text.toStdString();

    // With the writers set, the same save of the same channel goes through, so the earlier failure
    // left nothing behind that blocks it.
    store_->SetAlarmTextWriters({[](const TInUnitV4&) { return QStringLiteral("<new/>"); },
                                 [](const TAlarmUnitV4&) { return QStringLiteral("<a/>"); }});
    EXPECT_EQ(store_->SaveInputPoint(channel), 0);
    EXPECT_EQ(Rows(QStringLiteral("select alarms from LogDevs")), T({{"<new/>"}}));
}

TEST_F(Store, GroupRowsAndMembers) {
    CreateTables();
    // The list is held by a shared pointer because the groups take it as one too.
    auto units = std::make_shared<TUnitListV4>(store_.get(), nullptr);
    TUnitV4* device = units->AddNewUnit(type_.get(), 1);
    TGroups groups(store_.get(), units);
    TGroup* group = groups.AddGroup(kHostile);
    group->AddMember(device->InUnits()[0].get());
    group->AddMember(device->InUnits()[1].get());
    // One call stores the group row and both member rows, and clears IsNew on them so that a later
    // save does not insert them again.
    EXPECT_EQ(group->Save(), 0);
    EXPECT_FALSE(group->IsNew);
    EXPECT_FALSE(group->MemberAt(0)->IsNew);
    EXPECT_EQ(store_->AddGroupMember(group->MemberAt(0)), 0);  // already stored: no write
    // The two routes differ for a member already stored: the store answers 0, the group's own
    // SaveMember answers -1.
    EXPECT_EQ(group->SaveMember(group->MemberAt(0)), -1);
    group->Name = QStringLiteral("Renamed");
    group->Active = true;
    EXPECT_EQ(group->Save(), 0);
    // The second save updated the row: there is still one, with the new name, and a true flag is
    // stored as -1.
    EXPECT_EQ(Rows(QStringLiteral("select * from Groups")),
              T({{1, QStringLiteral("Renamed"), -1}}));
    EXPECT_EQ(Rows(QStringLiteral("select * from GroupDevs order by IDLogDev")),
              T({{1, 1}, {1, 2}}));

    // The member row is deleted at once, with no Save call in between.
    group->RemoveMember(device->InUnits()[0].get());
    EXPECT_EQ(Rows(QStringLiteral("select * from GroupDevs")), T({{1, 2}}));
    EXPECT_EQ(store_->RemoveGroupMember(nullptr), -1);
    // Deleting the group also takes its remaining member row with it.
    EXPECT_EQ(groups.DeleteGroup(group), 0);
    EXPECT_TRUE(Rows(QStringLiteral("select * from Groups")).empty());
    EXPECT_TRUE(Rows(QStringLiteral("select * from GroupDevs")).empty());
}

// A member row that fails must not leave the group new: the next save
// would insert the group row a second time.
TEST_F(Store, GroupWithAFailedMemberRowIsStoredOnce) {
    CreateTables();
    // Refuses only the second channel, whose ID is 2, so the group row and the first member row
    // still go in.
    ASSERT_TRUE(
        Sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON GroupDevs WHEN "
                           "NEW.IDLogDev = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    auto units = std::make_shared<TUnitListV4>(store_.get(), nullptr);
    TUnitV4* device = units->AddNewUnit(type_.get(), 1);
    TGroups groups(store_.get(), units);
    TGroup* group = groups.AddGroup(QStringLiteral("G"));
    group->AddMember(device->InUnits()[0].get());
    group->AddMember(device->InUnits()[1].get());
    EXPECT_EQ(group->Save(), -1);  // the failed member row is reported
    EXPECT_FALSE(group->IsNew);
    EXPECT_FALSE(group->MemberAt(0)->IsNew);
    EXPECT_TRUE(group->MemberAt(1)->IsNew);
    ASSERT_TRUE(Sql(QStringLiteral("DROP TRIGGER refuse")));
    // With the trigger gone, the retry has only the second member left to insert. One Groups row
    // and two GroupDevs rows show that nothing was stored twice.
    EXPECT_EQ(group->Save(), 0);
    EXPECT_EQ(Rows(QStringLiteral("select * from Groups")), T({{1, QStringLiteral("G"), 0}}));
    EXPECT_EQ(Rows(QStringLiteral("select * from GroupDevs order by IDLogDev")),
              T({{1, 1}, {1, 2}}));
}

TEST_F(Store, DeviceSaveWritesEveryRow) {
    CreateTables();
    TUnitListV4 list(store_.get(), nullptr);
    TUnitV4* device = list.AddNewUnit(type_.get(), 1);
    store_->SetAlarmTextWriters({[](const TInUnitV4&) { return QStringLiteral("<e/>"); },
                                 [](const TAlarmUnitV4&) { return QStringLiteral("<a/>"); }});
    EXPECT_EQ(device->Save(), 0);  // the updates match no row yet; none failed
    // The device row can still be updated, but the channel and output rows have lost their table;
    // the failure must show in the result of the whole save.
    ASSERT_TRUE(Sql(QStringLiteral("drop table LogDevs")));
    EXPECT_EQ(device->Save(), -1);
}

TEST(StoreWithoutDatabase, EveryWriterFailsAndTheLoadedDocumentGetsTheFallBack) {
    TTypeListV4 types;
    types.Add(test::MakeType(8, QStringLiteral("TH-1"), 2, 1));
    TMainDBParamsV4 root(&types, nullptr);
    TmainDB store;
    // Loading a document gives the store somewhere to write when there is no database. The typeID
    // of 8 must match the type added above, as the device gets its channels and output from it.
    ASSERT_EQ(store.LoadDefinitions(&root,
                                    "<D><Phdev id=\"1\" typeID=\"8\" MBaddr=\"4\" delFlag=\"0\" "
                                    "AddDate=\"1/2/2025\" DelDate=\"1/2/2025\" name=\"x\"/></D>"),
              0);
    TUnitV4* device = root.Units()->UnitAt(0);
    TInUnitV4* channel = device->InUnits()[0].get();
    channel->MIN = 1.5;
    // The save still returns -1, since nothing reached a database, but it appends an element to
    // the loaded document, which LastAppended then gives.
    EXPECT_EQ(store.SaveInputPoint(channel), -1);
    ASSERT_NE(store.LastAppended(), nullptr);
    EXPECT_EQ(store.LastAppended()->Name(), QStringLiteral("InUnit"));
    // Limits are written with two decimals, so 1.5 becomes 1.50.
    EXPECT_EQ(*store.LastAppended()->FindAttribute(QStringLiteral("min")), QStringLiteral("1.50"));
    EXPECT_EQ(*store.LastAppended()->FindAttribute(QStringLiteral("STDpoint")),
              QStringLiteral("0"));
    EXPECT_EQ(store.SavePhysicalDevice(device), -1);
    // The date was read from the document into the device and must come out in the same form.
    EXPECT_EQ(*store.LastAppended()->FindAttribute(QStringLiteral("AddDate")),
              QStringLiteral("1/2/2025"));
    EXPECT_EQ(store.SaveOutputPoint(device->OutUnits()[0].get()), -1);
    EXPECT_EQ(*store.LastAppended()->FindAttribute(QStringLiteral("max")), QStringLiteral("0.00"));

    // The root's own store has no document and no database.
    TmainDB* rootStore = root.Store();
    // With no document either, there is no element to append to, so these calls can only report
    // -1.
    EXPECT_EQ(rootStore->LoadedRoot(), nullptr);
    EXPECT_EQ(rootStore->SetParam(QStringLiteral("COMPort"), 1), -1);
    EXPECT_EQ(rootStore->SetOtherText(QStringLiteral("AlarmStates"), QString()), -1);
    EXPECT_EQ(rootStore->SaveAlarmDevice(1, 1, QString()), -1);
    EXPECT_EQ(rootStore->WriteInputPointXml(channel), -1);
    EXPECT_EQ(device->Save(), -1);
    EXPECT_EQ(root.Units()->SaveAll(), -1);
}

// Created suspended; once started, a thread named after its class that
// waits until it is asked to end.
TEST(StoreThread, StartedByItsOwnerAndEndedOnRequest) {
    const QString name = QStringLiteral("TmainDB");
    // Other threads of this name may already run, so the tests compare with the count at the start
    // and not with zero.
    const int before = test::ThreadsNamed(name);
    TmainDB store;
    EXPECT_FALSE(store.Started());
    EXPECT_EQ(test::ThreadsNamed(name), before);
    store.Start();
    // The new thread takes a moment to appear under its name, hence the wait instead of a direct
    // check.
    ASSERT_TRUE(test::WaitUntil([&] { return test::ThreadsNamed(name) == before + 1; }, 10000));
    EXPECT_FALSE(store.Finished());
    // Terminate only asks the thread to end; WaitFor is what makes sure it has ended before the
    // count is checked.
    store.Terminate();
    EXPECT_TRUE(store.WaitFor(std::chrono::milliseconds(10000)));
    EXPECT_EQ(test::ThreadsNamed(name), before);
}

// The model root's store runs its thread from the root's creation; freeing
// the root ends that thread and waits for it.
TEST(StoreThread, ModelRootStartsItsStoreThreadAndEndsItWhenFreed) {
    const QString name = QStringLiteral("TmainDB");
    const int before = test::ThreadsNamed(name);
    auto root = std::make_unique<TMainDBParamsV4>(nullptr, nullptr);
    // Nothing here calls Start: creating the root must be enough, even with both its arguments
    // null.
    EXPECT_TRUE(test::WaitUntil([&] { return test::ThreadsNamed(name) == before + 1; }, 10000));
    root.reset();
    // Gone when the root is: it was waited for, not only asked.
    EXPECT_EQ(test::ThreadsNamed(name), before);
}

}  // namespace
}  // namespace tervane

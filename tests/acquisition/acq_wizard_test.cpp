/*
 * Runs the installation wizard with a real bus thread and installation worker over a simulated
 * bus. The worker searches for devices and reports to the form; the tests press the form's buttons
 * and wait for its labels, pages and visibility to follow. A temporary SQLite file stands behind
 * the model where the outcome of saving matters, so the end page can be compared with what was
 * really written. The last two tests need only the form.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "acquisition/InstallLogic.h"
#include "acquisition/MBOpThr.h"
#include "app/UnitsInstallForm.h"
#include "config/DevConfFrame.h"
#include "tests/acquisition/acq_TestModel.h"
#include "tests/bus/RtuSimulator.h"
#include "tests/support/TestSupport.h"
#include "views/ComPortComboBox.h"

namespace tervane::test {
namespace {

TMBOpLinks FakeStoreLinks() {
    TMBOpLinks links;
    links.store = std::make_unique<FakeStore>();
    return links;
}

// The bus thread and the wizard over a model, and the installation worker
// once started (normal mode, as the devices page starts it).
struct WizardRig {
    explicit WizardRig(TestModel& model) : root(model.root.get()), bus(root, FakeStoreLinks()) {
        bus.Start();
        form.SetParams(root);
    }
    // Needs the wizard to have its parameters already, which the constructor sees to. The bus port
    // may be open or closed; the worker copes with both.
    void StartWorker() {
        TInstallLinks links;
        links.wizard = &form;
        worker = std::make_unique<TInstallLogic>(root, false, &bus, links);
        worker->StartThread();
        worker->RequestStart();
        worker->Start();
    }

    // The order of the members matters: root is set before bus is built from it, and the worker is
    // destroyed first, while the form and the bus it points to still exist.
    TMainDBParamsV4* root;
    TMBOpThr bus;
    TUnitsInstallForm form;
    std::unique_ptr<TInstallLogic> worker;
};

TEST(InstallWizard, FollowsTheWorkerFromSearchToTheEndPage) {
    RtuSimulator sim;
    ASSERT_TRUE(sim.Ok());
    TestModel model;
    WizardRig rig(model);
    TUnitsInstallForm& form = rig.form;
    ASSERT_EQ(rig.bus.OpenPort(QString::fromStdString(sim.Port())), 0);
    EXPECT_FALSE(form.isVisible());
    rig.StartWorker();
    // Checked without waiting: the form must be on screen by the time StartWorker() returns.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.CurrentTab(), TUnitsInstallForm::InstallUnitsTab);
    // isVisibleTo() asks about the button itself, whether or not its page is the one on screen.
    EXPECT_FALSE(form.ResetAdrButton->isVisibleTo(&form));
    ASSERT_TRUE(WaitUntil([&] { return form.StatusLabel->text() == "Searching devices..."; }));
    EXPECT_FALSE(form.Next->isEnabled());  // nothing found yet
    ASSERT_TRUE(WaitUntil([&] { return form.RegistratorLabel->text() == "Data logger: NONE"; }));

    // The device joins the bus only now, so that Next is seen to change from disabled to enabled.
    sim.AddDevice(255, kTypeCode);
    ASSERT_TRUE(WaitUntil([&] { return form.Next->isEnabled(); }));
    // The blanks around the digit keep numbers such as 10 or 21 from matching.
    EXPECT_TRUE(form.NoUnitsLabel->text().contains(" 1 "));

    // Scanning shows the address under way; pressing again breaks it.
    form.ScanNet->click();
    // One button both starts and breaks the scan, so its text must have changed before it is
    // pressed again.
    ASSERT_TRUE(WaitUntil([&] { return form.ScanNet->text() == "Break scanning"; }));
    EXPECT_FALSE(form.ResetAdrButton->isEnabled());
    ASSERT_TRUE(
        WaitUntil([&] { return form.ScanLabel->text().startsWith("Scanning of address:"); }));
    form.ScanNet->click();
    ASSERT_TRUE(WaitUntil([&] { return form.ScanNet->text() == "Scan network"; }));

    // Closing the window only asks the worker to finish.
    form.Next->click();
    ASSERT_TRUE(WaitUntil([&] { return form.CurrentTab() == TUnitsInstallForm::EndTab; }));
    EXPECT_FALSE(form.Previous->isEnabled());
    form.close();
    ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }));
    // The terminal's store has no database: nothing was saved.
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->Finished(); }));
    // The device found stays in the model although nothing was saved.
    EXPECT_EQ(model.root->Units()->UnitCount(), 1);
}

TEST(InstallWizard, OnAClosedBusItSaysSoAndEscapeFinishes) {
    TestModel model;
    WizardRig rig(model);  // the port is never opened
    TUnitsInstallForm& form = rig.form;
    rig.StartWorker();
    ASSERT_TRUE(WaitUntil([&] { return form.StatusLabel->text().contains("not open"); }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the form, so the test does not depend on the keyboard focus.
    QApplication::sendEvent(&form, &escape);
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->Finished(); }));
    EXPECT_FALSE(form.isVisible());
}

// A definitions database file with the tables the installation writes.
class DefinitionsFile {
  public:
    DefinitionsFile() {
        // Connection names are shared by the whole process, so a fresh one keeps this connection
        // apart from others.
        const QString setup = QUuid::createUuid().toString();
        {
            // The inner block ends the life of the query and the database handle before
            // removeDatabase(), which must not be called while either is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), setup);
            db.setDatabaseName(Path());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            for (const char* sql :
                 {"CREATE TABLE Params(Name TEXT, Val)",
                  "CREATE TABLE PhDevs(IDPhDev INTEGER, IDType INTEGER, Adr INTEGER, DelFlag "
                  "INTEGER, DateAdd REAL, DateDel REAL, Name TEXT, SN INTEGER)",
                  "CREATE TABLE LogDevs(IDLogDev INTEGER, IDPhDev INTEGER, DelFlag INTEGER, UState "
                  "INTEGER, Name TEXT, IDInDev INTEGER, StdPoint INTEGER, PosPoint INTEGER, PhUnit "
                  "TEXT, MinValue REAL, MaxValue REAL, NoCol REAL, alarms TEXT)"})
                EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        }
        QSqlDatabase::removeDatabase(setup);
    }
    ~DefinitionsFile() {
        // The name is empty if Open() was never called, and then there is no connection to remove.
        if (!connection_.isEmpty()) QSqlDatabase::removeDatabase(connection_);
    }
    // A store on the file; read-only: every write is refused by the database.
    std::unique_ptr<TmainDB> Open(bool readOnly) {
        // Call Open() once per object: only one name is kept, and the destructor removes just that
        // connection.
        connection_ = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(Path());
        // The options take effect when the database is opened, so they are set before. A read-only
        // open cannot create a file; the constructor has already made it.
        if (readOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open());
        auto store = std::make_unique<TmainDB>(db);
        store->SetAlarmTextWriters({[](const TInUnitV4&) { return QString(); },
                                    [](const TAlarmUnitV4&) { return QString(); }});
        return store;
    }
    // Reads through the connection made by Open(), which must come first. A missing row or a
    // failed query gives an empty string.
    QString Param(const QString& name) const {
        QSqlQuery q(QSqlDatabase::database(connection_));
        q.prepare(QStringLiteral("select Val from Params where Name=?"));
        q.addBindValue(name);
        if (!q.exec() || !q.next()) return {};
        return q.value(0).toString();
    }

  private:
    QString Path() const { return dir_.filePath(QStringLiteral("defs.db")); }
    QTemporaryDir dir_;
    QString connection_;
};

TEST(InstallWizard, TheEndPageShowsHowTheSaveEnded) {
    enum class Store { None, ReadOnly, Writable };
    const struct {
        const char* name;
        Store store;
        bool saved;
    } cases[] = {
        {"no data source", Store::None, false},
        {"read-only definitions file", Store::ReadOnly, false},
        {"writable definitions file", Store::Writable, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the model that receives its store, so it outlives the model and removes
        // the connection last.
        DefinitionsFile file;
        RtuSimulator sim;
        ASSERT_TRUE(sim.Ok());
        // Without a source the model gets a null store and the file is left unopened.
        TestModel model(c.store == Store::None ? nullptr : file.Open(c.store == Store::ReadOnly));
        WizardRig rig(model);
        TUnitsInstallForm& form = rig.form;
        ASSERT_EQ(rig.bus.OpenPort(QString::fromStdString(sim.Port())), 0);
        rig.StartWorker();
        sim.AddDevice(255, kTypeCode);
        ASSERT_TRUE(WaitUntil([&] { return form.Next->isEnabled(); }));

        form.Next->click();
        ASSERT_TRUE(WaitUntil([&] { return form.CurrentTab() == TUnitsInstallForm::EndTab; }));
        // The page is shown once the found device has been taken over and saved.
        EXPECT_EQ(model.root->Units()->UnitCount(), 1);
        const QString text = form.EndResultLabel->text();
        const QImage page = form.grab().toImage();
        EXPECT_FALSE(page.isNull());
        // Pictures are written only on request, one per case: end-page-0 for no source, 1 for the
        // read-only file and 2 for the writable one.
        if (qEnvironmentVariableIsSet("TERVANE_GRAB_DIR"))
            page.save(qEnvironmentVariable("TERVANE_GRAB_DIR") +
                      QStringLiteral("/end-page-%1.png").arg(int(c.store)));
        if (c.saved) {
            EXPECT_EQ(text, "The installation of devices finished with success.");
            // Reads the file itself, so the success text is backed by a recorded installation.
            EXPECT_EQ(file.Param(QStringLiteral("WasInstall")), "1");
        } else {
            // Both failing cases must name the two steps that went wrong, the devices and the
            // settings, and must not mention success anywhere.
            EXPECT_TRUE(text.startsWith("The installation of devices finished with errors:"))
                << text.toStdString();
            EXPECT_TRUE(text.contains("The installed devices could not be saved."))
                << text.toStdString();
            EXPECT_TRUE(text.contains("The installation could not be recorded in the settings."))
                << text.toStdString();
            EXPECT_FALSE(text.contains("success")) << text.toStdString();
        }
        form.Finish->click();
        ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }));
        // The dialog's result tells the caller the same as the page: accepted only if the save
        // succeeded.
        EXPECT_EQ(form.result() == QDialog::Accepted, c.saved);
        ASSERT_TRUE(WaitUntil([&] { return rig.worker->Finished(); }));
        // A failed save does not take the device out of the model again.
        EXPECT_EQ(model.root->Units()->UnitCount(), 1);
    }
}

TEST(InstallWizard, PortPageControls) {
    TestModel model;
    TUnitsInstallForm form;
    form.showTab(TUnitsInstallForm::SetPortTab);
    EXPECT_EQ(form.CurrentTab(), TUnitsInstallForm::SetPortTab);
    // An unknown page number is ignored and the current page stays.
    form.showTab(9);  // not a page
    EXPECT_EQ(form.CurrentTab(), TUnitsInstallForm::SetPortTab);
    EXPECT_TRUE(form.chkBaudrateDefault->isChecked());
    // While the default rate is ticked the list is locked at 9600; each click on the box switches
    // the lock.
    EXPECT_FALSE(form.baudRateCB->isEnabled());
    EXPECT_EQ(form.baudRateCB->GetRate(), 9600);
    EXPECT_FALSE(form.rgSelectInstMode->isEnabled());
    form.chkBaudrateDefault->click();
    EXPECT_TRUE(form.baudRateCB->isEnabled());
    form.chkBaudrateDefault->click();
    EXPECT_FALSE(form.baudRateCB->isEnabled());
    EXPECT_TRUE(form.infoInstLb->text().contains("Velmora"));
    form.rbImport->setChecked(true);
    // The form is never shown here, so isVisible() would be false for every control; isVisibleTo()
    // tells whether the group itself has been hidden.
    EXPECT_FALSE(form.grpSTDInstSett->isVisibleTo(&form));
}

// The instructions quote button names with plain apostrophes, never doubled ones.
TEST(InstallWizard, InstructionsShowSingleApostrophes) {
    TUnitsInstallForm form;
    int quoted = 0;
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QLatin1String("''"))) << label->text().toStdString();
        // Counts labels, not occurrences: a label that quotes the name twice adds one.
        quoted += label->text().contains(QLatin1String("'Close'")) ? 1 : 0;
    }
    // The lower bound proves that the instruction labels were really found; with no labels the
    // loop above would pass without checking anything.
    EXPECT_GE(quoted, 2);
}

}  // namespace
}  // namespace tervane::test

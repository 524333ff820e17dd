#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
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

TEST(InstallWizard, FollowsTheWorkerFromSearchToTheEndPage) {
    RtuSimulator sim;
    ASSERT_TRUE(sim.Ok());
    TestModel model;
    TMBOpLinks busLinks;
    busLinks.store = std::make_unique<FakeStore>();
    TMBOpThr bus(model.root.get(), std::move(busLinks));
    bus.Start();
    ASSERT_EQ(bus.OpenPort(QString::fromStdString(sim.Port())), 0);

    TUnitsInstallForm form;
    form.SetParams(model.root.get());
    EXPECT_FALSE(form.isVisible());
    TInstallLinks links;
    links.wizard = &form;
    auto worker = std::make_unique<TInstallLogic>(model.root.get(), false, &bus, links);
    worker->StartThread();
    worker->RequestStart();
    worker->Start();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.CurrentTab(), TUnitsInstallForm::InstallUnitsTab);
    EXPECT_FALSE(form.ResetAdrButton->isVisibleTo(&form));
    ASSERT_TRUE(WaitUntil([&] { return form.StatusLabel->text() == "Searching devices..."; }));
    EXPECT_FALSE(form.Next->isEnabled());  // nothing found yet
    ASSERT_TRUE(WaitUntil([&] { return form.RegistratorLabel->text() == "Data logger: NONE"; }));

    sim.AddDevice(255, kTypeCode);
    ASSERT_TRUE(WaitUntil([&] { return form.Next->isEnabled(); }));
    EXPECT_TRUE(form.NoUnitsLabel->text().contains(" 1 "));

    // Scanning shows the address under way; pressing again breaks it.
    form.ScanNet->click();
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
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_TRUE(WaitUntil([&] { return worker->Finished(); }));
    EXPECT_EQ(model.root->Units()->UnitCount(), 1);
    worker.reset();
}

TEST(InstallWizard, OnAClosedBusItSaysSoAndEscapeFinishes) {
    TestModel model;
    TMBOpLinks busLinks;
    busLinks.store = std::make_unique<FakeStore>();
    TMBOpThr bus(model.root.get(), std::move(busLinks));  // the port is never opened
    bus.Start();
    TUnitsInstallForm form;
    form.SetParams(model.root.get());
    TInstallLinks links;
    links.wizard = &form;
    auto worker = std::make_unique<TInstallLogic>(model.root.get(), false, &bus, links);
    worker->StartThread();
    worker->RequestStart();
    worker->Start();
    ASSERT_TRUE(WaitUntil([&] { return form.StatusLabel->text().contains("not open"); }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
    ASSERT_TRUE(WaitUntil([&] { return worker->Finished(); }));
    EXPECT_FALSE(form.isVisible());
    worker.reset();
}

TEST(InstallWizard, PortPageControls) {
    TestModel model;
    TUnitsInstallForm form;
    form.showTab(TUnitsInstallForm::SetPortTab);
    EXPECT_EQ(form.CurrentTab(), TUnitsInstallForm::SetPortTab);
    form.showTab(9);  // not a page
    EXPECT_EQ(form.CurrentTab(), TUnitsInstallForm::SetPortTab);
    EXPECT_TRUE(form.chkBaudrateDefault->isChecked());
    EXPECT_FALSE(form.baudRateCB->isEnabled());
    EXPECT_EQ(form.baudRateCB->GetRate(), 9600);
    EXPECT_FALSE(form.rgSelectInstMode->isEnabled());
    form.chkBaudrateDefault->click();
    EXPECT_TRUE(form.baudRateCB->isEnabled());
    form.chkBaudrateDefault->click();
    EXPECT_FALSE(form.baudRateCB->isEnabled());
    EXPECT_TRUE(form.infoInstLb->text().contains("Velmora"));
    form.rbImport->setChecked(true);
    EXPECT_FALSE(form.grpSTDInstSett->isVisibleTo(&form));
}

}  // namespace
}  // namespace tervane::test

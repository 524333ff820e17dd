/*
 * Drives the server address dialog through a round trip of the user's TCPpath setting. The
 * constructor fills the combo box from it; done() writes the list back and settles what
 * ChosenAddress() returns. With no user settings present, done() stores nothing, so the cases that
 * expect a stored list set TCPpath before they create the dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include "app/netPathForm.h"
#include "platform/Settings.h"
#include "tests/support/TestSupport.h"

using namespace tervane;

namespace {
QString StoredList() {
    return OpenSettings(SettingsScope::User)->value("TCPpath").toString();
}
}  // namespace

TEST(ServerAddressDialog, WithoutTheKeyTheListIsEmptyAndNothingIsStored) {
    test::TempSettings settings;
    TserverPathForm form;
    EXPECT_EQ(form.pathCB->count(), 0);
    form.pathCB->setCurrentText("10.0.0.5:81");
    form.done(QDialog::Accepted);
    EXPECT_EQ(form.ChosenAddress(), "10.0.0.5:81");
    EXPECT_FALSE(SettingsKeyExists(SettingsScope::User));
}

TEST(ServerAddressDialog, LoadsMostRecentFirstAndMovesAKnownAddressUp) {
    test::TempSettings settings;
    // Entries may be quoted either way, and a doubled quote inside stands for one: 'it''s' loads
    // as it's.
    settings.SetUser("TCPpath", "\"alpha:81\";\"Beta:9000\";'it''s'");
    TserverPathForm form;
    ASSERT_EQ(form.pathCB->count(), 3);
    EXPECT_EQ(form.pathCB->currentText(), "alpha:81");
    EXPECT_EQ(form.pathCB->itemText(2), "it's");

    form.pathCB->setCurrentText("beta:9000");  // other letter case
    form.done(QDialog::Accepted);
    EXPECT_EQ(form.ChosenAddress(), "beta:9000");
    // The match ignores letter case and moves the stored spelling, "Beta:9000", to the front,
    // while ChosenAddress() keeps the typed one. Writing back puts double quotes around each
    // entry.
    EXPECT_EQ(StoredList(), "\"Beta:9000\";\"alpha:81\";\"it's\"");
}

TEST(ServerAddressDialog, CancelStillStoresTheTypedAddressButChoosesNothing) {
    test::TempSettings settings;
    settings.SetUser("TCPpath", "\"alpha\"");
    TserverPathForm form;
    form.pathCB->setCurrentText("gamma:82");
    form.done(QDialog::Rejected);
    EXPECT_EQ(form.ChosenAddress(), "");
    EXPECT_EQ(StoredList(), "\"gamma:82\";\"alpha\"");
}

// Splitting comes before unquoting, so the quotes do not hold "a;b" together.
TEST(ServerAddressDialog, ASemicolonInAnAddressSplitsItOnTheNextStart) {
    test::TempSettings settings;
    settings.SetUser("TCPpath", "");
    {
        TserverPathForm form;
        form.pathCB->setCurrentText("a;b");
        form.done(QDialog::Accepted);
    }
    TserverPathForm again;
    EXPECT_EQ(again.pathCB->count(), 2);
    // The quotes are taken off each half: the first loses its only letter.
    EXPECT_EQ(TserverPathForm::SplitAddressList("\"a;b\""), (QStringList{"", "b\""}));
}

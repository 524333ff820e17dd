#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/TestSupport.h"

// One application object for the whole test program; widget tests run under
// the offscreen platform.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tervane::test::InstallTestTranslation();
    return RUN_ALL_TESTS();
}

/*
 * Fills the choosers and checks what is selected, by text, by value and when nothing fits. The
 * port tests put a port name into temporary settings, because both the list and the name lookup
 * consult them.
 */
#include <gtest/gtest.h>

#include "platform/SerialPorts.h"
#include "tests/support/TestSupport.h"
#include "views/ComPortComboBox.h"

using namespace tervane;

TEST(PeriodChooser, SelectsTheFirstPeriodNotShorter) {
    TperiodCB cb;
    cb.FillPeriods();
    ASSERT_EQ(cb.count(), 15);
    EXPECT_EQ(cb.itemText(3), "1  h");
    EXPECT_EQ(cb.itemText(6), "12 h");
    struct Case {
        int seconds;
        const char* text;
    };
    // 3601 s is one second too long for 1 h and moves on to 2 h, while 900 s fits 15 min exactly.
    for (const Case& c : {Case{3601, "2  h"}, Case{0, "15 min"}, Case{900, "15 min"},
                          Case{604800, "7  d"}, Case{86401, "2  d"}}) {
        cb.SelectSeconds(c.seconds);
        EXPECT_EQ(cb.currentText(), c.text) << c.seconds;
    }
    // No entry is this long: the selection is cleared instead of staying at the last choice, and
    // the seconds read 0.
    cb.SelectSeconds(700000);
    EXPECT_EQ(cb.currentIndex(), -1);
    EXPECT_EQ(cb.SelectedSeconds(), 0);
}

TEST(BaudRateChooser, UnknownRateKeepsTheSelection) {
    TbaudRateCB cb;
    cb.FillRates();
    ASSERT_EQ(cb.count(), 8);
    EXPECT_EQ(cb.GetRate(), 115200);
    EXPECT_FALSE(cb.SelectRate(14400));
    EXPECT_EQ(cb.currentText(), "115200");
    EXPECT_TRUE(cb.SelectRate(9600));
    EXPECT_EQ(cb.GetRate(), 9600);
}

TEST(PortChooser, ListsPresentPortsByTheirComNumbersOrNone) {
    test::TempSettings settings;
    // The setting makes ttyUSB0 COM5; ttyS0 and ttyS9 get their index plus one. The list runs by
    // number, as text order would put COM10 before COM5.
    settings.SetUser("COMPorts/COM5", "/dev/ttyUSB0");
    TComPortComboBox cb;
    cb.FillPorts({"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS9"});
    ASSERT_EQ(cb.count(), 3);
    EXPECT_EQ(cb.itemText(0), "COM1");
    EXPECT_EQ(cb.itemText(1), "COM5");
    EXPECT_EQ(cb.itemText(2), "COM10");
    EXPECT_EQ(cb.GetPortNumber(), 1);

    cb.FillPorts(QSet<QString>{});
    ASSERT_EQ(cb.count(), 1);
    EXPECT_EQ(cb.currentText(), "[none]");
    EXPECT_EQ(cb.GetPortNumber(), -1);
}

TEST(ComNames, MapToDevices) {
    test::TempSettings settings;
    EXPECT_EQ(ComNumberFromName("\\\\.\\COM3"), 3);
    EXPECT_EQ(ComNumberFromName("com12"), 12);
    // A path that ends in a digit is still no COM name and gives 0.
    EXPECT_EQ(ComNumberFromName("/dev/pts/4"), 0);
    EXPECT_EQ(SerialDeviceFromName("\\\\.\\COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialDeviceFromName("/dev/pts/4"), "/dev/pts/4");
    settings.SetUser("COMPorts/COM2", "/dev/ttyUSB1");
    EXPECT_EQ(SerialDeviceFromName("COM2"), "/dev/ttyUSB1");
}

// A panel file as read from disk.
#include <QGuiApplication>

#include "panels/PanelFile.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Fonts and colours in the settings want an application object.
    static int argc = 1;
    static char name[] = "fuzz_panel";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    TPanelFileData panel;
    if (!ParsePanelFile(fuzz::Bytes(data, size), panel)) return 0;
    // What was read must write back as a file that reads again.
    TPanelFileData again;
    ParsePanelFile(BuildPanelFile(panel), again);
    return 0;
}

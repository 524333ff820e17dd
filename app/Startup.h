#pragma once

#include <QStringList>

namespace tervane {

// The program's main block: language, splash, windows in order, the logic
// thread, the GUI loop, the end. Returns the process's exit code.
int RunTerminal(int argc, char** argv);
// The same from the windows on, inside an existing application object.
int RunWindowsAndLogic(const QStringList& arguments);

}  // namespace tervane

#pragma once

namespace tervane {

// The program's main block: language, splash, windows in order, the logic
// thread, the GUI loop, the end. Returns the process's exit code.
int RunTerminal(int argc, char** argv);

}  // namespace tervane

/*
 * Hands the command line to RunTerminal and exits with its result.
 */
#include "app/Startup.h"

int main(int argc, char** argv) {
    return tervane::RunTerminal(argc, argv);
}

// main() of the benchmark programs whose work needs a running GUI loop (queued
// repaints, calls handed to the GUI thread): the benchmarks run on a thread of
// their own while the main thread spins the loop.
#include <QApplication>
#include <QMetaObject>
#include <thread>

#include "bench/common/PairBench.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    std::thread runner([&] {
        rc = tervane::bench::RunBenchmarks(argc, argv);
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    return rc;
}

// A demo measurement server for trying the terminal and for its end-to-end
// tests: a small plant on 127.0.0.1.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "tools/demo-server/DemoHistory.h"
#include "tools/demo-server/DemoServer.h"
#include "tools/demo-server/DemoSettings.h"

namespace {

// Loads the whole file into data. On failure the reason goes to stderr and data keeps its content.
bool ReadFile(const QString& path, QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    data = file.readAll();
    return true;
}

}  // namespace

// The steps depend on each other: the plant is widened, loaded, used for the history, and only
// then handed to the server. Exit code 2 means a bad argument value, 1 a failure with files,
// definitions or the network.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tervane-demo-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo measurement server on 127.0.0.1."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("TCP port; 0 picks a free one."),
                                  QStringLiteral("N"), QStringLiteral("8181"));
    parser.addOption(portOption);
    QCommandLineOption historyOption(
        QStringLiteral("history"),
        QStringLiteral("Write the last two hours of history into the databases folder DIR."),
        QStringLiteral("DIR"));
    parser.addOption(historyOption);
    QCommandLineOption rememberOption(
        QStringLiteral("remember-in"),
        QStringLiteral(
            "Put this server's address at the top of the terminal's settings file FILE."),
        QStringLiteral("FILE"));
    parser.addOption(rememberOption);
    QCommandLineOption channelsOption(
        QStringLiteral("channels"),
        QStringLiteral("Serve a larger plant of N input channels (more room sensors)."),
        QStringLiteral("N"));
    parser.addOption(channelsOption);
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // options that parsed.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The range is checked before the cast to quint16 below, where 65536 would silently turn into
    // 0 and pick a free port.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "bad port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    const QDir data(QStringLiteral(TERVANE_DEMO_DATA_DIR));
    QByteArray typeDefs, mainDefs;
    if (!ReadFile(data.filePath(QStringLiteral("typeDefs.xml")), typeDefs) ||
        !ReadFile(data.filePath(QStringLiteral("mainDefs.xml")), mainDefs))
        return 1;
    QString error;
    // Changes mainDefs before it is loaded, so the plant and the definitions sent to clients
    // describe the same channels.
    if (parser.isSet(channelsOption)) {
        const int channels = parser.value(channelsOption).toInt(&ok);
        // When the text is not a number, WidenPlant is not called and error stays empty; the
        // message below therefore chooses its text by ok.
        if (!ok || !demo::WidenPlant(mainDefs, channels, error)) {
            std::fprintf(stderr, "--channels %s: %s\n", qPrintable(parser.value(channelsOption)),
                         ok ? qPrintable(error) : "not a number");
            return 2;
        }
    }
    demo::Plant plant;
    if (!plant.Load(mainDefs, error)) {
        std::fprintf(stderr, "mainDefs.xml: %s\n", qPrintable(error));
        return 1;
    }

    // Must come before the server is built, because the plant is moved into it and is not usable
    // here afterwards.
    if (parser.isSet(historyOption) &&
        !demo::WriteHistory(plant, parser.value(historyOption), 2, error)) {
        std::fprintf(stderr, "history: %s\n", qPrintable(error));
        return 1;
    }

    demo::Server server(std::move(plant), typeDefs, mainDefs);
    if (!server.Listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Asks the server for the port instead of using the option, since with --port 0 the real one
    // is known only after Listen. That is also why the address is remembered this late.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    if (parser.isSet(rememberOption) &&
        !demo::RememberAddress(parser.value(rememberOption), address, error)) {
        std::fprintf(stderr, "settings: %s\n", qPrintable(error));
        return 1;
    }
    // The first line tells a starter which port was taken.
    std::printf("listening %s\n", qPrintable(address));
    // Output to a pipe is buffered in blocks, and exec below does not return while the server
    // runs, so without the flush a waiting starter would not see the line.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// VeltraneSvrZ: the stand-in application server.
//
//   VeltraneSvrZ [--host H] [--port N] [--file-page-port N | --no-file-page] [--data DIR] [--fresh] [--max-request BYTES] [--threads N]
//                [--clock FILE]
//
// Defaults: 127.0.0.1, 10001, the folder "data" beside the program, 33554432 bytes, 16 threads.
// --clock is for tests: the server's clock reads the time written in FILE instead of the system's.
// Ends on SIGINT or SIGTERM.

#include "veltrane/server/appserver.h"
#include "veltrane/server/clock.h"
#include "veltrane/server/procedures.h"
#include "veltrane/os/workers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <malloc.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path programFolder(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0);
    return exe.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    // Large blocks (the working texts of statements among them) are mapped for themselves and go
    // back to the system when freed, so that the process's memory follows the heap limit.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Setting the threshold above leaves the top of a heap given back from 128 KiB on, so that
    // the next call's rows (the values of a long bill's lines, say) fault fresh pages in again;
    // a heap keeps up to 32 MiB of its top for the next call instead.
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // Each thread would otherwise allocate from a heap of its own (up to eight per core of the
    // machine), and each such heap grows, page by page and a fault per page, to the largest call its
    // thread has served. The serving threads take the calls in turn, so a long bill's save often met
    // a heap that had not yet grown and took twice as long. As many heaps as cores the server may
    // run on: they stay grown, and the threads that share one seldom run at the same moment.
    mallopt(M_ARENA_MAX, veltrane::os::coresAvailable());

    QCoreApplication app(argc, argv);  // Qt's text codecs and time zones
    QCoreApplication::setApplicationName(QStringLiteral("VeltraneSvrZ"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The stand-in application server. Ends on SIGINT or SIGTERM."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("H"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (default 10001; 0 picks a free one)."),
                                  QStringLiteral("N"));
    const QCommandLineOption filePagePort(QStringLiteral("file-page-port"),
                                          QStringLiteral("Port of the attachment upload page (default 10008)."), QStringLiteral("N"));
    const QCommandLineOption noFilePage(QStringLiteral("no-file-page"), QStringLiteral("No attachment upload page."));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Data folder: database, files, VeltraneSvrZ.ini (default: data beside the program)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption fresh(QStringLiteral("fresh"), QStringLiteral("Builds a new database from the schema and demo scripts."));
    const QCommandLineOption maxRequest(QStringLiteral("max-request"), QStringLiteral("Largest request body in bytes (default 33554432)."),
                                        QStringLiteral("BYTES"));
    const QCommandLineOption threads(QStringLiteral("threads"), QStringLiteral("Requests served at once (default 16)."),
                                     QStringLiteral("N"));
    const QCommandLineOption clock(QStringLiteral("clock"),
                                   QStringLiteral("For tests: the clock reads the time in FILE (yyyy-MM-dd hh:mm:ss), running on from it; "
                                                  "a later time written there moves it forward."),
                                   QStringLiteral("FILE"));
    parser.addOptions({help, host, port, filePagePort, noFilePage, data, fresh, maxRequest, threads, clock});
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString why = parser.positionalArguments().isEmpty()
                                ? parser.errorText()
                                : QStringLiteral("Unknown argument '%1'.").arg(parser.positionalArguments().first());
        std::cerr << "VeltraneSvrZ: " << why.toStdString() << "\n" << parser.helpText().toStdString();
        return 2;
    }
    if (parser.isSet(help)) {
        std::cout << parser.helpText().toStdString();
        return 0;
    }
    // A number option's value, within its range; outside it the start stops with a clear message.
    auto number = [&](const QCommandLineOption& option, long long lo, long long hi, long long fallback) {
        if (!parser.isSet(option)) return fallback;
        bool ok = false;
        const long long n = parser.value(option).toLongLong(&ok);
        if (!ok || n < lo || n > hi) {
            std::cerr << "VeltraneSvrZ: --" << option.names().first().toStdString() << " needs a number from " << lo << " to " << hi
                      << "\n";
            std::exit(2);
        }
        return n;
    };

    veltrane::server::ServerOptions options;
    options.dataDir = parser.isSet(data) ? std::filesystem::path(parser.value(data).toStdString()) : programFolder(argv[0]) / "data";
    if (parser.isSet(host)) options.host = parser.value(host).toStdString();
    options.port = static_cast<int>(number(port, 0, 65535, options.port));
    options.filePagePort = parser.isSet(noFilePage) ? -1 : static_cast<int>(number(filePagePort, 0, 65535, 10008));
    options.maxRequestBytes = static_cast<qsizetype>(number(maxRequest, 1024, 1LL << 31, options.maxRequestBytes));
    options.threads = static_cast<int>(number(threads, 2, 512, options.threads));
    options.fresh = parser.isSet(fresh);
    const std::filesystem::path clockFile = parser.isSet(clock) ? std::filesystem::path(parser.value(clock).toStdString())
                                                                : std::filesystem::path();

    // The signals are taken by sigwait below, not by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // A write beyond the process's file size limit (RLIMIT_FSIZE) would end the process by SIGXFSZ;
    // ignored, the write fails with EFBIG instead: the save that met the limit fails with its reason,
    // the server serves on.
    std::signal(SIGXFSZ, SIG_IGN);

    try {
        veltrane::server::builtinProcedures();  // a procedure registered twice stops the start here
        if (!clockFile.empty()) {
            // The file is the test's, never one a client could write through the file transfer.
            std::error_code ec;
            const auto file = std::filesystem::weakly_canonical(clockFile, ec);
            const auto data = std::filesystem::weakly_canonical(options.dataDir, ec);
            const auto rel = file.lexically_relative(data);
            if (!rel.empty() && *rel.begin() != "..") {
                std::cerr << "VeltraneSvrZ: the clock file must not lie in the data folder\n";
                return 2;
            }
            options.clock = std::make_shared<veltrane::server::FileClock>(file);
        }
        veltrane::server::AppServer server(options);
        const int port = server.start();
        std::cout << "VeltraneSvrZ listening on http://" << options.host << ":" << port << "/BIN, data folder "
                  << std::filesystem::absolute(options.dataDir).string() << (server.encryption() ? "" : ", encryption off") << std::endl;
        int sig = 0;
        sigwait(&stopSignals, &sig);
        std::cout << "VeltraneSvrZ stopping." << std::endl;
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "VeltraneSvrZ: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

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

void usage(std::ostream& out) {
    out << "Usage: VeltraneSvrZ [--host H] [--port N] [--data DIR] [--fresh] [--max-request BYTES] [--threads N] [--clock FILE]\n"
           "  --host H            address to listen on (default 127.0.0.1)\n"
           "  --port N            port to listen on (default 10001; 0 picks a free one)\n"
           "  --file-page-port N  port of the attachment upload page (default 10008); --no-file-page: none\n"
           "  --data DIR          data folder: database, files, VeltraneSvrZ.ini (default: data beside the program)\n"
           "  --fresh             build a new database from the schema and demo scripts\n"
           "  --max-request N     largest request body in bytes (default 33554432)\n"
           "  --threads N         requests served at once (default 16)\n"
           "  --clock FILE        for tests: the clock reads the time in FILE (yyyy-MM-dd hh:mm:ss), running on\n"
           "                      from it; a later time written there moves it forward\n";
}

std::filesystem::path programFolder(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0);
    return exe.parent_path();
}

bool parseInt(const std::string& text, long long& out) {
    try {
        std::size_t used = 0;
        out = std::stoll(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    veltrane::server::ServerOptions options;
    options.dataDir = programFolder(argv[0]) / "data";
    options.filePagePort = 10008;  // the attachment upload page
    std::filesystem::path clockFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](long long lo, long long hi, long long& out) {
            if (i + 1 >= argc || !parseInt(argv[i + 1], out) || out < lo || out > hi) {
                std::cerr << "VeltraneSvrZ: " << a << " needs a number from " << lo << " to " << hi << "\n";
                std::exit(2);
            }
            ++i;
        };
        long long n = 0;
        if (a == "--help" || a == "-h") {
            usage(std::cout);
            return 0;
        } else if (a == "--host" && i + 1 < argc) {
            options.host = argv[++i];
        } else if (a == "--data" && i + 1 < argc) {
            options.dataDir = argv[++i];
        } else if (a == "--port") {
            value(0, 65535, n);
            options.port = static_cast<int>(n);
        } else if (a == "--file-page-port") {
            value(0, 65535, n);
            options.filePagePort = static_cast<int>(n);
        } else if (a == "--no-file-page") {
            options.filePagePort = -1;
        } else if (a == "--max-request") {
            value(1024, 1LL << 31, n);
            options.maxRequestBytes = static_cast<qsizetype>(n);
        } else if (a == "--threads") {
            value(2, 512, n);
            options.threads = static_cast<int>(n);
        } else if (a == "--fresh") {
            options.fresh = true;
        } else if (a == "--clock" && i + 1 < argc) {
            clockFile = argv[++i];
        } else {
            std::cerr << "VeltraneSvrZ: unknown argument " << a << "\n";
            usage(std::cerr);
            return 2;
        }
    }

    // Large blocks (the working texts of statements among them) are mapped for themselves and go
    // back to the system when freed, so that the process's memory follows the heap limit.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);

    QCoreApplication app(argc, argv);  // Qt's text codecs and time zones

    // The signals are taken by sigwait below, not by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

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

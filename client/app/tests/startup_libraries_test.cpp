// The program's start loads only what every user needs: Qt WebEngine (and the Quick, Qml and
// Positioning it brings) and Qt Charts are in plugins beside the program, loaded by the windows
// that need them; libcurl, libzip, libxlsxwriter, libmdb, libcrypto and SQLite are opened on their first use
// (libcurl with the channel's first call, libcrypto with the envelope's first message, after the login window has shown).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The shared libraries the dynamic loader maps for the program before `main`.
std::vector<std::string> librariesBeforeMain() {
    std::vector<std::string> out;
    FILE* p = ::popen("LD_TRACE_LOADED_OBJECTS=1 '" VELTRANE_CLIENT_PATH "' 2>/dev/null", "r");
    if (!p) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        const auto start = s.find_first_not_of(" \t");
        const auto end = s.find_first_of(" \t\n", start);
        if (start != std::string::npos) out.push_back(s.substr(start, end - start));
    }
    ::pclose(p);
    return out;
}

TEST(StartupLibraries, NoneOfTheFewWindowsLibrariesIsLoadedBeforeMain) {
    const std::vector<std::string> libraries = librariesBeforeMain();
    ASSERT_FALSE(libraries.empty());
    std::vector<std::string> deferred;
    for (const std::string& lib : libraries)
        for (const char* name : {"libQt6WebEngine", "libQt6Charts", "libQt6Quick", "libQt6Qml", "libQt6Positioning", "libQt6OpenGLWidgets"})
            if (lib.rfind(name, 0) == 0) deferred.push_back(lib);
    EXPECT_EQ(deferred, std::vector<std::string>{});
}

TEST(StartupLibraries, TheFileAndNetworkLibrariesAreOpenedOnFirstUse) {
    const std::vector<std::string> libraries = librariesBeforeMain();
    ASSERT_FALSE(libraries.empty());
    std::vector<std::string> early;
    for (const std::string& lib : libraries)
        for (const char* name :
             {"libcurl", "libzip.", "libxlsxwriter", "libmdb", "libminizip", "libgnutls", "libssh2", "libldap", "libcrypto", "libsqlite3"})
            if (lib.rfind(name, 0) == 0) early.push_back(lib);
    EXPECT_EQ(early, std::vector<std::string>{});
}

// The program started up to its login window's first paint (VELTRANE_STARTUP_PROBE) with the loader telling
// every library it maps (LD_DEBUG=files): what the program printed and what the loader wrote, together.
std::string startToLoginWindow() {
    const std::string program = VELTRANE_CLIENT_PATH;
    const std::string folder = program.substr(0, program.rfind('/'));
    const std::string cmd = "cd '" + folder + "' && QT_QPA_PLATFORM=offscreen VELTRANE_STARTUP_PROBE=FrmLogin LD_DEBUG=files '" + program +
                            "' 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(StartupLibraries, TheLoginWindowShowsBeforeTheChannelLoadsLibcurl) {
    const std::string out = startToLoginWindow();
    ASSERT_NE(out.find("painted"), std::string::npos) << out.substr(0, 2000);
    EXPECT_NE(out.find("file=libQt6Widgets"), std::string::npos);  // the loader did tell
    for (const char* name : {"file=libcurl", "file=libssl", "file=libgnutls", "file=libldap"})
        EXPECT_EQ(out.find(name), std::string::npos) << name;
}

// The channel's envelope is made before the login window but carries its first message after it: libcrypto is not
// opened before the first paint, nor SQLite (the update log, local databases).
TEST(StartupLibraries, TheLoginWindowShowsBeforeLibcryptoAndSqliteAreOpened) {
    const std::string out = startToLoginWindow();
    ASSERT_NE(out.find("painted"), std::string::npos) << out.substr(0, 2000);
    EXPECT_NE(out.find("file=libQt6Widgets"), std::string::npos);  // the loader did tell
    for (const char* name : {"file=libcrypto", "file=libsqlite3"}) EXPECT_EQ(out.find(name), std::string::npos) << name;
}

// Under X (an Xvfb of the test's own), the program up to its login window's first paint opens no GL
// driver: the GL context the embedded browser shares is made when its window opens.
TEST(StartupLibraries, UnderXTheLoginWindowShowsWithoutAGLDriver) {
    FILE* which = ::popen("command -v Xvfb", "r");
    char path[512] = {};
    const bool found = which && std::fgets(path, sizeof path, which) != nullptr;
    if (which) ::pclose(which);
    if (!found) GTEST_SKIP() << "no Xvfb";
    const std::string program = VELTRANE_CLIENT_PATH;
    const std::string folder = program.substr(0, program.rfind('/'));
    // Xvfb picks a free display and writes its number; the program runs on it and Xvfb ends after.
    const std::string cmd = "cd '" + folder +
                            "' && exec 3>&1 && { Xvfb -displayfd 4 -nolisten tcp -screen 0 1280x1024x24 4>/tmp/.vtx$$ >/dev/null 2>&1 & "
                            "x=$!; for i in $(seq 100); do [ -s /tmp/.vtx$$ ] && break; sleep 0.1; done; "
                            "DISPLAY=:$(cat /tmp/.vtx$$) QT_QPA_PLATFORM=xcb VELTRANE_STARTUP_PROBE=FrmLogin LD_DEBUG=files '" +
                            program + "' 2>&1; kill $x; rm -f /tmp/.vtx$$; }";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    ASSERT_NE(out.find("painted"), std::string::npos) << out.substr(0, 2000);
    EXPECT_NE(out.find("file=libQt6XcbQpa"), std::string::npos);  // it did run under X
    for (const char* name : {"_dri.so", "file=libLLVM", "file=libGLX_mesa"}) EXPECT_EQ(out.find(name), std::string::npos) << name;
}

TEST(StartupLibraries, ThePluginsBesideTheProgramGiveTheirEntries) {
    const std::string folder = std::string(VELTRANE_CLIENT_PATH).substr(0, std::string(VELTRANE_CLIENT_PATH).rfind('/'));
    const struct {
        const char* file;
        const char* symbol;
    } plugins[] = {
        {"libVeltraneCharts.so", "veltrane_create_chart_view"},
        {"libVeltraneCharts.so", "veltrane_draw_chart"},
        {"libVeltraneCharts.so", "veltrane_chart_of"},
#ifdef VELTRANE_HAS_WEBVIEW
        {"libVeltraneWebView.so", "veltrane_create_web_view"},
#endif
    };
    for (const auto& p : plugins) {
        void* lib = ::dlopen((folder + "/" + p.file).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << p.file << ": " << ::dlerror();
        EXPECT_NE(::dlsym(lib, p.symbol), nullptr) << p.file << " " << p.symbol;
    }
}

}  // namespace

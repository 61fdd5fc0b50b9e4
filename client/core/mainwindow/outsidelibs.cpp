/*
 * Calls single entry points in shared libraries that are loaded at run time instead of being
 * linked. Each calling function makes a Library, looks up one symbol, calls it inside a try block
 * and releases the library on return. The libraries are looked for in the folder given to
 * SetOutsideLibraryFolder, or in AppPath() if none was given. The function types are written out
 * by hand at each call, so they must match the library's real signature, which nothing checks.
 */
#include "veltrane/core/mainwindow/outsidelibs.h"

#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <memory>

namespace veltrane::core {
namespace {

// Empty means not set. Otherwise it ends with a slash, since file names are appended to it
// directly.
QString g_folder;

QString folder() { return g_folder.isEmpty() ? AppPath() : g_folder; }

// A library loaded for one call and released when the call is over.
class Library {
public:
    // A path with a slash must name an existing file, or dlopen is not tried. A bare name goes
    // straight to dlopen and its system search.
    explicit Library(const QString& path) {
        if (!path.contains(QLatin1Char('/')) || QFileInfo(path).isFile())
            handle_ = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Library() {
        if (handle_) ::dlclose(handle_);
    }
    // A copy would call dlclose a second time for the same handle.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    template <typename F>
    F symbol(const char* name) const {
        // Null stands for a library that did not load as well as for a missing symbol.
        return handle_ ? reinterpret_cast<F>(::dlsym(handle_, name)) : nullptr;
    }

private:
    void* handle_ = nullptr;
};

void message(const char* text) {
    ShowBox(nullptr, QApplication::applicationDisplayName(), QString::fromUtf8(text), BoxIcon::None, BoxButtons::Ok);
}

void supportMessage() {
    ShowBox(nullptr, QApplication::applicationDisplayName(), ProgramErrorMessage(), BoxIcon::Critical, BoxButtons::Ok);
}

}  // namespace

// "/opt/libs" is stored as "/opt/libs/". An empty string brings back the AppPath() default.
void SetOutsideLibraryFolder(const QString& f) {
    g_folder = f;
    if (!g_folder.isEmpty() && !g_folder.endsWith(QLatin1Char('/'))) g_folder += QLatin1Char('/');
}

// A missing library or an exception shows a message. A missing symbol or a zero result gives false
// silently.
bool ImportValuationProjectOld(const QString& exchangeFile) {
    Library lib(folder() + QStringLiteral("libHulvaric.so"));
    if (!lib.loaded()) {
        message("无法导入宏业数据!");
        return false;
    }
    using Fn = unsigned char (*)(const char*, void*);
    auto fn = lib.symbol<Fn>("hyqdgc");
    if (!fn) return false;
    // Kept in a variable because the library receives a pointer into these bytes.
    const QByteArray path = os::toGbk(exchangeFile);
    try {
        return fn(path.constData(), QCoreApplication::instance()) != 0;
    } catch (...) {
        supportMessage();
        return false;
    }
}

// Shows no message in any case; the caller learns of a failure only through the result.
bool ImportValuationProject2014(const QString& exchangeFile) {
    // The program folder first, as the system's own search would look there first.
    std::unique_ptr<Library> lib = std::make_unique<Library>(folder() + QStringLiteral("libQuillon.so"));
    if (!lib->loaded()) lib = std::make_unique<Library>(QStringLiteral("libQuillon.so"));
    using Fn = unsigned char (*)(const char*, int);
    auto fn = lib->symbol<Fn>("hyqdgc_2014");
    if (!fn) return false;
    const QByteArray path = os::toGbk(exchangeFile);
    try {
        return fn(path.constData(), 0) != 0;
    } catch (...) {
        return false;
    }
}

int OpenBaseDataForms() {
    services::TRunVarStruct& runVars = RunVars();
    // Set before the library is loaded, so both fields stay changed even when loading fails.
    runVars.TheType = "99";
    runVars.UserComID = os::toGbk(RunSession().Value().UserComID);
    Library lib(folder() + QStringLiteral("libPellidor.so"));
    if (!lib.loaded()) {
        message("无法打开程序模块!");
        return 0;
    }
    using Fn = int (*)(void*, void*, void*, int);
    auto fn = lib.symbol<Fn>("CreateBaseForm");
    if (!fn) return 0;
    try {
        // Without a client data module the library gets a null connection. The descriptor is
        // passed by address, so the library works on the program's own one.
        void* connection = HasDM_Client() ? &DM_Client().RODataSnapCnt : nullptr;
        return fn(QCoreApplication::instance(), connection, &runVars, 1);
    } catch (...) {
        supportMessage();
        return 0;
    }
}

}  // namespace veltrane::core

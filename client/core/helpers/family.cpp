/*
 * Runs functions of a shared library by name, loading it for a single call and closing it again
 * afterwards. The public wrappers pick an export name and hand two opaque pointers to a common
 * helper, which shows a message box for some outcomes and returns the outcome to the caller. The
 * library path is process-wide state, read again at the start of a call.
 */
#include "veltrane/core/helpers/family.h"

#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace veltrane::core {
namespace {

QString g_path;

using Export = void (*)(void*, void*);

void reportFailure() { ShowBox(nullptr, QApplication::applicationDisplayName(), ProgramErrorMessage(), BoxIcon::Critical, BoxButtons::Ok); }

}  // namespace

// AppPath() ends in a slash, so the library name is appended directly. Setting an empty path
// brings this default back.
QString FamilyLibraryPath() { return g_path.isEmpty() ? AppPath() + QStringLiteral("libZentrova.so") : g_path; }

void SetFamilyLibraryPath(const QString& path) { g_path = path; }

FamilyCall CallFamilyExport(const char* exportName, void* application, void* object) {
    QString path = FamilyLibraryPath();
    if (!QFileInfo(path).isFile()) return FamilyCall::LibraryMissing;
    // RTLD_NOW resolves the library's undefined functions here, so one that cannot be resolved
    // ends as LibraryMissing and not in the middle of the call.
    void* lib = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return FamilyCall::LibraryMissing;
    FamilyCall result = FamilyCall::Called;
    // The exception stops here so that dlclose below still runs.
    try {
        auto fn = reinterpret_cast<Export>(::dlsym(lib, exportName));
        if (!fn) result = FamilyCall::ExportMissing;
        else fn(application, object);
    } catch (...) {
        result = FamilyCall::Failed;
    }
    ::dlclose(lib);
    return result;
}

namespace {

FamilyCall call(const char* name, void* app, void* object, bool reportMissingLibrary) {
    FamilyCall r = CallFamilyExport(name, app, object);
    if (r == FamilyCall::Failed) reportFailure();
    if (r == FamilyCall::LibraryMissing && reportMissingLibrary)
        ShowBox(nullptr, QApplication::applicationDisplayName(), QString::fromUtf8("无法执行载入Dll功能!"), BoxIcon::None, BoxButtons::Ok);
    return r;
}

}  // namespace

FamilyCall FamilyGetObjectA(QObject* application, QObject* dataModule) { return call("GetObjectA", application, dataModule, false); }

FamilyCall FamilyGetObject(QObject* application, QObject* navigationWindow) {
    return call("GetObject", application, navigationWindow, false);
}

FamilyCall FamilyShowChartTotal(QObject* application, void* dataset, const std::function<void()>& withoutLibrary) {
    // A caller with a fallback gets no missing-library box; the fallback runs in its place.
    const FamilyCall r = call("ShowChartTotal", application, dataset, !withoutLibrary);
    if (r == FamilyCall::LibraryMissing && withoutLibrary) withoutLibrary();
    return r;
}

FamilyCall FamilyGetTreeList(QObject* application, QObject* tree) { return call("GetTreeList", application, tree, false); }

}  // namespace veltrane::core

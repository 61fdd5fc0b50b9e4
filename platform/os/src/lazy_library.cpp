/*
 * Opens a shared library at its first use and looks up functions in it by name, so the program can
 * start without it. resolve and the two queries go through open, which tries the file names in
 * order; cryptoLibrary and sqliteLibrary each hold one such object for the process.
 */
#include "veltrane/os/lazy_library.h"
#include "veltrane/os/crypto_library.h"
#include "veltrane/os/sqlite_library.h"

#include <dlfcn.h>

namespace veltrane::os {

LazyLibrary::LazyLibrary(std::initializer_list<const char*> fileNames) : fileNames_(fileNames.begin(), fileNames.end()) {}

// The library stays loaded until the process ends: functions resolved from it are kept by their call sites.
LazyLibrary::~LazyLibrary() = default;

void LazyLibrary::open() {
    // Threads that arrive together wait for one attempt, and its outcome stays: a failed search is
    // not repeated.
    std::call_once(once_, [this] {
        QString errors;
        for (const std::string& name : fileNames_) {
            handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_) return;
            if (!errors.isEmpty()) errors += QStringLiteral("; ");
            const char* why = ::dlerror();
            errors += why ? QString::fromLocal8Bit(why) : QString::fromStdString(name);
        }
        error_ = errors;
    });
}

bool LazyLibrary::available() {
    open();
    return handle_ != nullptr;
}

QString LazyLibrary::errorString() {
    open();
    return error_;
}

void* LazyLibrary::resolve(const char* name) {
    if (!available()) throw LibraryMissingError(error_.toStdString());
    void* f = ::dlsym(handle_, name);
    // The message gives the first file name, even when a later one was opened.
    if (!f) throw LibraryMissingError(fileNames_.front() + " has no function " + name);
    return f;
}

}  // namespace veltrane::os

namespace veltrane::os {

LazyLibrary& cryptoLibrary() {
    static LazyLibrary lib({"libcrypto.so.3", "libcrypto.so"});
    return lib;
}

}  // namespace veltrane::os

namespace veltrane::os {

LazyLibrary& sqliteLibrary() {
    static LazyLibrary lib({"libsqlite3.so.0", "libsqlite3.so"});
    return lib;
}

}  // namespace veltrane::os

#pragma once
// A shared library the program opens the first time one of its functions is called, instead of the
// dynamic loader mapping it (and everything it needs) before `main`. Libraries that only a few windows
// use (HTTP, spreadsheet and Access files, xlsx export) are reached this way, so the start stays small
// and the program still runs where one of them is not installed: the window that needs it reports so.
//
//   veltrane::os::LazyLibrary& zipLibrary() { static veltrane::os::LazyLibrary lib({"libzip.so.4", "libzip.so"}); return lib; }
//   if (!zipLibrary().available()) ... report zipLibrary().errorString()
//   zip_t* z = VELTRANE_LAZY_CALL(zipLibrary(), zip_open)(path, 0, &err);
//
// VELTRANE_LAZY_CALL names the function only inside decltype, so nothing links against the library;
// each call site resolves its function once.

#include <QString>

#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrane::os {

// Thrown when a function of a library that is not installed is called.
class LibraryMissingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LazyLibrary {
public:
    // The file names tried in order (sonames: "libcurl.so.4").
    LazyLibrary(std::initializer_list<const char*> fileNames);
    ~LazyLibrary();
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the library on the first call; false when none of its file names can be opened.
    bool available();
    // Why it is not available ("libzip.so.4: cannot open shared object file ..."); empty when it is.
    QString errorString();

    // The address of a function; throws LibraryMissingError when the library or the function is missing.
    void* resolve(const char* name);

    template <typename Fn>
    Fn function(const char* name) {
        return reinterpret_cast<Fn>(resolve(name));
    }

private:
    void open();

    std::vector<std::string> fileNames_;
    std::once_flag once_;
    void* handle_ = nullptr;
    QString error_;
};

}  // namespace veltrane::os

#define VELTRANE_LAZY_CALL(library, fn)                                               \
    ([]() {                                                                           \
        static const auto resolved = (library).template function<decltype(&fn)>(#fn); \
        return resolved;                                                              \
    }())

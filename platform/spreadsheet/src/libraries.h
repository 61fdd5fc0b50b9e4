#pragma once
// libzip and freexl are opened the first time a workbook of their kind is read, not at the program's start.

#include "messages.h"

#include <veltrane/os/lazy_library.h>

namespace veltrane::spreadsheet::detail {

inline os::LazyLibrary& zipLibrary() {
    static os::LazyLibrary lib({"libzip.so.4", "libzip.so"});
    return lib;
}

inline os::LazyLibrary& freexlLibrary() {
    static os::LazyLibrary lib({"libfreexl.so.1", "libfreexl.so"});
    return lib;
}

// A workbook whose reader library is not installed cannot be read.
inline void requireLibrary(os::LazyLibrary& library, const QString& fileName) {
    if (!library.available())
        throw SpreadsheetError(ErrorKind::CannotRead, QStringLiteral("无法读取%1：%2").arg(shownName(fileName), library.errorString()));
}

}  // namespace veltrane::spreadsheet::detail

#define LIBZIP(fn) VELTRANE_LAZY_CALL(::veltrane::spreadsheet::detail::zipLibrary(), fn)
#define LIBFREEXL(fn) VELTRANE_LAZY_CALL(::veltrane::spreadsheet::detail::freexlLibrary(), fn)

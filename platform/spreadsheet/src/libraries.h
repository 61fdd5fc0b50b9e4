#pragma once
// libzip is opened the first time an .xlsx workbook is read, not at the program's start.

#include "messages.h"

#include <veltrane/os/lazy_library.h>

namespace veltrane::spreadsheet::detail {

inline os::LazyLibrary& zipLibrary() {
    static os::LazyLibrary lib({"libzip.so.4", "libzip.so"});
    return lib;
}

// A workbook whose reader library is not installed cannot be read.
inline void requireLibrary(os::LazyLibrary& library, const QString& fileName) {
    if (!library.available())
        throw SpreadsheetError(ErrorKind::CannotRead, QStringLiteral("无法读取%1：%2").arg(shownName(fileName), library.errorString()));
}

}  // namespace veltrane::spreadsheet::detail

#define LIBZIP(fn) VELTRANE_LAZY_CALL(::veltrane::spreadsheet::detail::zipLibrary(), fn)

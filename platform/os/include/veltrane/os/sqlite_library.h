#pragma once
// SQLite, opened with the first local database (the update log, an Access file's rows) instead of
// before `main`. Call its functions through VELTRANE_SQLITE, with <sqlite3.h> included:
//
//   VELTRANE_SQLITE(sqlite3_open_v2)(path, &db, flags, nullptr);
//
// Where SQLite is not installed the call throws LibraryMissingError.

#include "veltrane/os/lazy_library.h"

namespace veltrane::os {

LazyLibrary& sqliteLibrary();

}  // namespace veltrane::os

#define VELTRANE_SQLITE(fn) VELTRANE_LAZY_CALL(::veltrane::os::sqliteLibrary(), fn)

/*
 * Checks lazy opening of a shared library and lookup of its functions, with the C library as the
 * one found and a made-up name as the one missing.
 */
#include "veltrane/os/lazy_library.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

using veltrane::os::LazyLibrary;
using veltrane::os::LibraryMissingError;

LazyLibrary& cLibrary() {
    // The missing name stands first, so available() holds only if a failed name leads on to the
    // next.
    static LazyLibrary lib({"libveltrane-not-installed.so.9", "libc.so.6"});
    return lib;
}

TEST(LazyLibrary, TriesItsNamesInOrderAndCallsThroughTheOneFound) {
    EXPECT_TRUE(cLibrary().available());
    EXPECT_EQ(cLibrary().errorString(), QString());
    // The text has 7 characters.
    EXPECT_EQ(VELTRANE_LAZY_CALL(cLibrary(), strlen)("seven c"), 7u);
}

TEST(LazyLibrary, AMissingLibraryIsReportedAndItsFunctionsThrow) {
    LazyLibrary missing({"libveltrane-not-installed.so.9"});
    EXPECT_FALSE(missing.available());
    EXPECT_TRUE(missing.errorString().contains(QStringLiteral("libveltrane-not-installed.so.9"))) << missing.errorString().toStdString();
    EXPECT_THROW(missing.resolve("strlen"), LibraryMissingError);
}

TEST(LazyLibrary, AFunctionTheLibraryLacksThrows) { EXPECT_THROW(cLibrary().resolve("veltrane_no_such_function"), LibraryMissingError); }

}  // namespace

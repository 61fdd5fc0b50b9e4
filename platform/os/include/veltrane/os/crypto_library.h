#pragma once
// OpenSSL's libcrypto, opened with the first cipher, digest or random call (the channel's envelope,
// the remembered password, sheet passwords) instead of before `main`: the login window shows without
// it. Call its functions through VELTRANE_CRYPTO, with OpenSSL's own headers included:
//
//   EVP_CIPHER_CTX* ctx = VELTRANE_CRYPTO(EVP_CIPHER_CTX_new)();
//
// Where libcrypto is not installed the call throws LibraryMissingError.

#include "veltrane/os/lazy_library.h"

namespace veltrane::os {

LazyLibrary& cryptoLibrary();

}  // namespace veltrane::os

#define VELTRANE_CRYPTO(fn) VELTRANE_LAZY_CALL(::veltrane::os::cryptoLibrary(), fn)

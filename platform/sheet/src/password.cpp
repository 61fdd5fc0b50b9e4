/*
 * Turns a password into a random salt and a PBKDF2-HMAC-SHA256 digest, and checks a later input by
 * deriving again with the stored salt and iteration count, where an empty password gives an empty
 * hash that accepts any input.
 */
#include "veltrane/sheet/password.h"

#include "veltrane/os/crypto_library.h"
#include "veltrane/sheet/types.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace veltrane::sheet {

namespace {
QByteArray derive(const std::string& password, const QByteArray& salt, int iterations) {
    QByteArray out(32, '\0');
    if (VELTRANE_CRYPTO(PKCS5_PBKDF2_HMAC)(password.data(), static_cast<int>(password.size()),
                                           reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                                           iterations, VELTRANE_CRYPTO(EVP_sha256)(), out.size(),
                                           reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw SheetError(QStringLiteral("密码摘要计算失败"));
    return out;
}
}  // namespace

PasswordHash makePasswordHash(const std::string& password, int iterations) {
    PasswordHash h;
    if (password.empty()) return h;
    h.salt = QByteArray(16, '\0');
    if (VELTRANE_CRYPTO(RAND_bytes)(reinterpret_cast<unsigned char*>(h.salt.data()), h.salt.size()) != 1)
        throw SheetError(QStringLiteral("无法生成随机数"));
    h.iterations = iterations;
    h.hash = derive(password, h.salt, iterations);
    return h;
}

bool verifyPassword(const PasswordHash& stored, const std::string& password) {
    if (stored.hash.isEmpty()) return true;
    // The iteration count is checked before derive() runs, so a stored value out of range costs no
    // work, and the size check keeps the 32-byte comparison within the stored hash.
    if (stored.iterations < 1 || stored.iterations > kMaxPasswordIterations || stored.hash.size() != 32) return false;
    QByteArray h = derive(password, stored.salt, stored.iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return VELTRANE_CRYPTO(CRYPTO_memcmp)(h.constData(), stored.hash.constData(), 32) == 0;
}

}  // namespace veltrane::sheet

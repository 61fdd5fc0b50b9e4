#pragma once
// Workbook passwords are never kept: a workbook holds a salted PBKDF2-HMAC-SHA256 hash of the
// password bytes (the 8-bit text the callers hand over), and opening checks against it.

#include <QByteArray>
#include <string>

namespace veltrane::sheet {

struct PasswordHash {
    QByteArray salt;  // 16 random bytes
    QByteArray hash;  // 32 bytes; empty: no password
    int iterations = 0;
    bool operator==(const PasswordHash& o) const { return salt == o.salt && hash == o.hash && iterations == o.iterations; }
};

constexpr int kPasswordIterations = 20000;
constexpr int kMaxPasswordIterations = 200000;

PasswordHash makePasswordHash(const std::string& password, int iterations = kPasswordIterations);
// Constant-time comparison of the hash of `password` with `stored`.
bool verifyPassword(const PasswordHash& stored, const std::string& password);

}  // namespace veltrane::sheet

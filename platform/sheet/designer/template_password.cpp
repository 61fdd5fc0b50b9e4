/*
 * Turns the template password between plain text and its enciphered hexadecimal form. Reading
 * takes text and key from the settings or the defaults and passes them to decipherText;
 * encipherText builds the same layout in reverse. Both directions share one cipher routine, which
 * works on whole 16-byte blocks only.
 */
#include "template_password.h"

#include <QDir>
#include <QSettings>
#include <algorithm>
#include <cctype>
#include <openssl/evp.h>

namespace veltrane::celldesign {

const char* const kDefaultEncipheredPassword = "5EF746B2CE61666C2B7407977CD54E5D9C86C24E";
const char* const kDefaultPasswordKey = "!*%~)+=!?]*zephyr";

namespace {

void makeKey(const std::string& key, unsigned char out[32]) {
    // Zeroes first, so a key shorter than 32 bytes has a defined tail.
    std::fill(out, out + 32, 0);
    std::copy_n(key.begin(), std::min<size_t>(32, key.size()), out);
}

bool ecb(bool encrypt, const std::string& key, const unsigned char* in, int len, unsigned char* out) {
    unsigned char k[32];
    makeKey(key, k);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    int n = 0, m = 0;
    // With padding off, the output is exactly as long as the input, so len must be a multiple of
    // 16.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, out, &n, in, len) == 1 &&
              EVP_CipherFinal_ex(ctx, out + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok && n + m == len;
}

}  // namespace

std::optional<std::string> decipherText(const QString& hex, const std::string& key) {
    if (hex.isEmpty()) return std::string();
    // fromHex skips characters that are not hexadecimal, so they are refused beforehand; codes
    // from 128 up become 0 to stay within isxdigit's range.
    for (QChar c : hex)
        if (!std::isxdigit(c.unicode() < 128 ? c.unicode() : 0)) return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    if (bytes.size() < 4) return std::nullopt;
    const int len = bytes.size() - 4;
    if (len % 16 != 0) return std::nullopt;
    std::string out(static_cast<size_t>(len), '\0');
    if (len > 0 &&
        !ecb(false, key, reinterpret_cast<const unsigned char*>(bytes.constData() + 4), len, reinterpret_cast<unsigned char*>(out.data())))
        return std::nullopt;
    // The length prefix is not read: trimming drops the zero fill of the last block, and also
    // blanks at either end of the password.
    size_t b = 0, e = out.size();
    while (b < e && static_cast<unsigned char>(out[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(out[e - 1]) <= 32) --e;
    return out.substr(b, e - b);
}

QString encipherText(const std::string& plain, const std::string& key) {
    if (plain.empty()) return {};
    // Rounds up: 17 bytes take 2 blocks, giving 4 + 32 bytes or 72 digits.
    const int blocks = static_cast<int>((plain.size() + 15) / 16);
    std::string in(static_cast<size_t>(blocks) * 16, '\0');
    std::copy(plain.begin(), plain.end(), in.begin());
    QByteArray out(4 + blocks * 16, '\0');
    const auto n = static_cast<uint32_t>(plain.size());
    // Lowest byte first: 17 is stored as 11 00 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    if (!ecb(true, key, reinterpret_cast<const unsigned char*>(in.data()), blocks * 16, reinterpret_cast<unsigned char*>(out.data() + 4)))
        return {};
    return QString::fromLatin1(out.toHex().toUpper());
}

std::optional<std::string> templatePassword(const QString& programDir) {
    QSettings ini(QDir(programDir).filePath(QStringLiteral("CellDesign.ini")), QSettings::IniFormat);
    // The default serves only when the key is absent; an empty entry gives an empty password.
    const QString hex = ini.value(QStringLiteral("Template/Password"), QString::fromLatin1(kDefaultEncipheredPassword)).toString();
    const QString key = ini.value(QStringLiteral("Template/Key"), QString::fromLatin1(kDefaultPasswordKey)).toString();
    return decipherText(hex, key.toStdString());
}

}  // namespace veltrane::celldesign

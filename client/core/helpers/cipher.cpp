/*
 * Enciphers text with AES-256 into upper-case hex digits and back, and derives a key from the
 * machine it runs on. The QString functions convert to GBK bytes and hand them to the byte
 * functions, which add or drop a length header, run the cipher over whole blocks and pass through
 * the hex conversion. Both directions must use the same key text and the same GBK conversion, or
 * the result is unreadable. Bad hex digits, a body of the wrong length and a failing crypto
 * library are reported by exceptions.
 */
#include "veltrane/core/helpers/cipher.h"

#include "veltrane/os/crypto_library.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/machine.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace veltrane::core {
namespace {

std::string_view view(const QByteArray& b) { return {b.constData(), static_cast<size_t>(b.size())}; }

// Fits a key text of whatever length into 32 bytes: a shorter one is filled up with zeros, and
// bytes after the 32nd have no effect.
void makeKey(std::string_view keyText, unsigned char key[32]) {
    for (int i = 0; i < 32; ++i) key[i] = 0;
    for (size_t i = 0; i < keyText.size() && i < 32; ++i) key[i] = static_cast<unsigned char>(keyText[i]);
}

// AES-256-ECB over whole blocks, without padding.
std::string aesEcb(std::string_view in, std::string_view keyText, bool encrypt) {
    unsigned char key[32];
    makeKey(keyText, key);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(VELTRANE_CRYPTO(EVP_CIPHER_CTX_new)(),
                                                                        VELTRANE_CRYPTO(EVP_CIPHER_CTX_free));
    if (!ctx ||
        VELTRANE_CRYPTO(EVP_CipherInit_ex)(ctx.get(), VELTRANE_CRYPTO(EVP_aes_256_ecb)(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES-256 is not available");
    // With padding off the final call adds no block and fails on a partial one, so callers must
    // pass a multiple of 16 bytes.
    VELTRANE_CRYPTO(EVP_CIPHER_CTX_set_padding)(ctx.get(), 0);
    std::string out(in.size() + 16, '\0');
    int n = 0, m = 0;
    if (VELTRANE_CRYPTO(EVP_CipherUpdate)(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1 ||
        VELTRANE_CRYPTO(EVP_CipherFinal_ex)(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &m) != 1)
        throw std::runtime_error("AES-256 failed");
    out.resize(static_cast<size_t>(n + m));
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string TextToHexDigits(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads two digits at a time in either case. An odd last digit stands alone as a low half: "41B"
// gives the bytes 0x41 and 0x0B.
std::string HexDigitsToText(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2 + 1);
    for (size_t i = 0; i < hex.size(); i += 2) {
        std::string_view pair = hex.substr(i, 2);
        int v = 0;
        for (char c : pair) {
            int d = hexValue(c);
            if (d < 0) throw ConvertError(QString::fromLatin1("'0x%1' is not a valid integer value").arg(os::fromGbk(pair)));
            v = v * 16 + d;
        }
        out += static_cast<char>(v);
    }
    return out;
}

std::string EncipherBytes(std::string_view plain, std::string_view key) {
    if (plain.empty()) return {};
    // The unpadded length goes in front unencrypted, low byte first. For 20 bytes the header is 14
    // 00 00 00, the text grows to 32 bytes, and the result has (4 + 32) * 2 = 72 digits.
    auto n = static_cast<uint32_t>(plain.size());
    std::string header{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                       static_cast<char>((n >> 24) & 0xFF)};
    std::string padded(plain);
    padded.resize((plain.size() + 15) / 16 * 16, '\0');
    return TextToHexDigits(header + aesEcb(padded, key, true));
}

std::string DecipherBytes(std::string_view hex, std::string_view key) {
    if (hex.empty()) return {};
    std::string bytes = HexDigitsToText(hex);
    // Skips the header without reading it; the minimum keeps substr from throwing when there are
    // fewer than 4 bytes.
    std::string_view body = std::string_view(bytes).substr(bytes.size() < 4 ? bytes.size() : 4);
    if (body.size() % 16 != 0) throw Error(QString::fromUtf8("格式不正确！"));
    std::string plain = aesEcb(body, key, false);
    // Zero padding goes here, together with blanks and control bytes at both ends of the text.
    size_t b = 0, e = plain.size();
    while (b < e && static_cast<unsigned char>(plain[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(plain[e - 1]) <= 32) --e;
    return plain.substr(b, e - b);
}

QString EncipherText(const QString& plain, const QString& key) {
    QByteArray p = os::toGbk(plain), k = os::toGbk(key);
    return QString::fromLatin1(EncipherBytes(view(p), view(k)));
}

QString DecipherText(const QString& hex, const QString& key) {
    QByteArray h = hex.toLatin1(), k = os::toGbk(key);
    // Checked on the QString, since toLatin1 has already replaced characters it cannot represent.
    for (QChar c : hex)
        if (c.unicode() > 0x7F) throw ConvertError(QString::fromLatin1("'0x%1' is not a valid integer value").arg(hex));
    return os::fromGbk(DecipherBytes(view(h), view(k)));
}

// The disk does not change while the program runs: read once (the start-up asks for it twice).
QString GetDiskSerial() {
    static const QString serial = os::diskSerial();
    return serial;
}

QString RememberedPasswordKeyFrom(const QString& diskSerial, const QString& machineId, const QString& hostName) {
    QString serial = diskSerial.trimmed();
    if (!serial.isEmpty()) return serial;
    QByteArray seed = machineId.trimmed().toUtf8();
    if (seed.isEmpty()) seed = hostName.toUtf8();
    // Changing the prefix or the choice of seed changes the key, and text enciphered earlier no
    // longer deciphers. The 32 hex characters kept fill makeKey's 32 bytes exactly.
    QByteArray digest = QCryptographicHash::hash("Veltrane password key:" + seed, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(32).toUpper());
}

QString RememberedPasswordKey() {
    QString serial = GetDiskSerial();
    if (!serial.trimmed().isEmpty()) return serial.trimmed();
    // The machine id and host name are fetched only when the disk gives no serial.
    return RememberedPasswordKeyFrom({}, os::machineId(), os::computerName());
}

}  // namespace veltrane::core

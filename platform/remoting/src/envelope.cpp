#include "veltrane/remoting/envelope.h"

#include <QDateTime>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <mutex>
#include <string>

namespace veltrane::remoting {

namespace {

constexpr std::string_view kMacLabel = "VeltraneEnvelopeMac";

// Blowfish lives in OpenSSL's legacy provider. It is loaded once into a library context of our
// own, so the rest of the program keeps OpenSSL's default set-up.
struct BlowfishLib {
    OSSL_LIB_CTX* ctx = nullptr;
    EVP_CIPHER* cbc = nullptr;
    EVP_CIPHER* ecb = nullptr;
    std::string error;

    BlowfishLib() {
        ctx = OSSL_LIB_CTX_new();
        if (!ctx) {
            error = "no OpenSSL library context";
            return;
        }
        if (!OSSL_PROVIDER_load(ctx, "legacy") || !OSSL_PROVIDER_load(ctx, "default")) {
            error = "the OpenSSL legacy provider could not be loaded";
            return;
        }
        cbc = EVP_CIPHER_fetch(ctx, "BF-CBC", nullptr);
        ecb = EVP_CIPHER_fetch(ctx, "BF-ECB", nullptr);
        if (!cbc || !ecb) error = "OpenSSL offers no Blowfish cipher";
    }
    ~BlowfishLib() {
        EVP_CIPHER_free(cbc);
        EVP_CIPHER_free(ecb);
        OSSL_LIB_CTX_free(ctx);
    }
};

const BlowfishLib& blowfish() {
    static const BlowfishLib lib;
    if (!lib.error.empty()) throw EnvelopeError("Blowfish is not available: " + lib.error + ".");
    return lib;
}

struct CipherCtx {
    EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
};

// Runs a Blowfish cipher over `in` (whole blocks, no padding by OpenSSL).
QByteArray runCipher(const EVP_CIPHER* cipher, const QByteArray& key, const unsigned char* iv, const char* in,
                     qsizetype size, bool encrypt) {
    CipherCtx c;
    if (!c.p) throw EnvelopeError("The cipher could not be set up.");
    const int enc = encrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(c.p, cipher, nullptr, nullptr, enc, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(c.p, static_cast<int>(key.size())) != 1 ||
        EVP_CipherInit_ex2(c.p, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), iv, enc, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(c.p, 0) != 1)
        throw EnvelopeError("The cipher could not be set up.");
    QByteArray out(size + Envelope::kBlockSize, Qt::Uninitialized);
    int len = 0, tail = 0;
    if (EVP_CipherUpdate(c.p, reinterpret_cast<unsigned char*>(out.data()), &len,
                         reinterpret_cast<const unsigned char*>(in), static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(c.p, reinterpret_cast<unsigned char*>(out.data()) + len, &tail) != 1)
        throw EnvelopeError("The cipher failed.");
    out.truncate(len + tail);
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void putUint32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
quint32 getUint32(const char* p) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v |= quint32(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

}  // namespace

QByteArray keyFromHex(std::string_view hexKey) {
    if (hexKey.size() < 8 || hexKey.size() > 112 || hexKey.size() % 2 != 0)
        throw EnvelopeKeyError("An encryption key must be 8 to 112 hexadecimal digits, in even count.");
    QByteArray key(static_cast<qsizetype>(hexKey.size() / 2), '\0');
    for (std::size_t i = 0; i < hexKey.size(); i += 2) {
        const int hi = hexDigit(hexKey[i]), lo = hexDigit(hexKey[i + 1]);
        if (hi < 0 || lo < 0) throw EnvelopeKeyError("An encryption key may hold only hexadecimal digits.");
        key[static_cast<qsizetype>(i / 2)] = static_cast<char>(hi * 16 + lo);
    }
    return key;
}

struct Envelope::Impl {
    QByteArray key;
    unsigned char macKey[SHA256_DIGEST_LENGTH];

    QByteArray tag(const char* data, qsizetype size) const {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int mdLen = 0;
        if (!HMAC(EVP_sha256(), macKey, sizeof macKey, reinterpret_cast<const unsigned char*>(data),
                  static_cast<std::size_t>(size), md, &mdLen) ||
            mdLen < kTagSize)
            throw EnvelopeError("The message could not be authenticated.");
        return QByteArray(reinterpret_cast<const char*>(md), kTagSize);
    }
};

Envelope::Envelope(std::string_view hexKey) : impl_(std::make_unique<Impl>()) {
    impl_->key = keyFromHex(hexKey);
    QByteArray material(kMacLabel.data(), static_cast<qsizetype>(kMacLabel.size()));
    material += impl_->key;
    SHA256(reinterpret_cast<const unsigned char*>(material.constData()), static_cast<std::size_t>(material.size()),
           impl_->macKey);
    OPENSSL_cleanse(material.data(), static_cast<std::size_t>(material.size()));
}

Envelope::~Envelope() {
    if (impl_) {
        OPENSSL_cleanse(impl_->macKey, sizeof impl_->macKey);
        OPENSSL_cleanse(impl_->key.data(), static_cast<std::size_t>(impl_->key.size()));
    }
}
Envelope::Envelope(Envelope&&) noexcept = default;
Envelope& Envelope::operator=(Envelope&&) noexcept = default;

bool Envelope::isSealed(const QByteArray& bytes) {
    return bytes.size() >= static_cast<qsizetype>(kMarker.size()) &&
           std::memcmp(bytes.constData(), kMarker.data(), kMarker.size()) == 0;
}

namespace {

void putInt64(char* p, qint64 v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((static_cast<quint64>(v) >> (8 * i)) & 0xFF);
}
qint64 getInt64(const char* p) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return static_cast<qint64>(v);
}

}  // namespace

QByteArray Envelope::sealVersion1(const QByteArray& message) const { return sealAs(message, kVersion1); }
QByteArray Envelope::seal(const QByteArray& message) const { return sealAs(message, kVersion); }

QByteArray Envelope::sealAs(const QByteArray& message, unsigned char version) const {
    const BlowfishLib& lib = blowfish();
    if (message.size() > 0x7FFFFFF0 - kMinSize - 8 - kNonceSize) throw EnvelopeError("The message is too large to encipher.");
    // Plain text: [time stamp, nonce,] length, message, PKCS#7 padding to whole blocks.
    const qsizetype prefix = version >= 2 ? 8 + kNonceSize : 0;
    const qsizetype body = prefix + 4 + message.size();
    const qsizetype pad = kBlockSize - body % kBlockSize;
    QByteArray plain(body + pad, Qt::Uninitialized);
    if (prefix) {
        putInt64(plain.data(), QDateTime::currentMSecsSinceEpoch());
        if (RAND_bytes(reinterpret_cast<unsigned char*>(plain.data() + 8), kNonceSize) != 1)
            throw EnvelopeError("No random bytes for the message's nonce.");
    }
    putUint32(plain.data() + prefix, static_cast<quint32>(message.size()));
    std::memcpy(plain.data() + prefix + 4, message.constData(), static_cast<std::size_t>(message.size()));
    std::memset(plain.data() + body, static_cast<int>(pad), static_cast<std::size_t>(pad));

    unsigned char iv[kBlockSize];
    if (RAND_bytes(iv, kBlockSize) != 1) throw EnvelopeError("No random bytes for the cipher's IV.");
    const QByteArray cipher = runCipher(lib.cbc, impl_->key, iv, plain.constData(), plain.size(), true);
    OPENSSL_cleanse(plain.data(), static_cast<std::size_t>(plain.size()));

    QByteArray out;
    out.reserve(kHeaderSize + cipher.size() + kTagSize);
    out.append(kMarker.data(), static_cast<qsizetype>(kMarker.size()));
    out.append(static_cast<char>(version));
    out.append(reinterpret_cast<const char*>(iv), kBlockSize);
    out.append(cipher);
    out.append(impl_->tag(out.constData(), out.size()));
    return out;
}

QByteArray Envelope::open(const QByteArray& envelope) const { return openDetailed(envelope).message; }

OpenedEnvelope Envelope::openDetailed(const QByteArray& envelope) const {
    const BlowfishLib& lib = blowfish();
    if (!isSealed(envelope)) throw EnvelopeError("The message is not enciphered.");
    if (envelope.size() < kMinSize) throw EnvelopeError("The enciphered message is cut short.");
    const unsigned char version = static_cast<unsigned char>(envelope[5]);
    if (version != kVersion && version != kVersion1)
        throw EnvelopeError("The enciphered message has an unknown envelope version " + std::to_string(version) + ".");
    const qsizetype cipherSize = envelope.size() - kHeaderSize - kTagSize;
    if (cipherSize % kBlockSize != 0) throw EnvelopeError("The enciphered message is cut short.");
    const QByteArray expected = impl_->tag(envelope.constData(), envelope.size() - kTagSize);
    if (CRYPTO_memcmp(expected.constData(), envelope.constData() + envelope.size() - kTagSize, kTagSize) != 0)
        throw EnvelopeError("The enciphered message was changed on the way or sealed with another key.");

    const auto* iv = reinterpret_cast<const unsigned char*>(envelope.constData() + 6);
    QByteArray plain = runCipher(lib.cbc, impl_->key, iv, envelope.constData() + kHeaderSize, cipherSize, false);
    // The tag vouches for the bytes; the checks below guard against a sender that padded wrongly.
    const qsizetype prefix = version >= 2 ? 8 + kNonceSize : 0;
    const int pad = plain.isEmpty() ? 0 : static_cast<unsigned char>(plain.back());
    if (pad < 1 || pad > kBlockSize || plain.size() < prefix + 4 + pad)
        throw EnvelopeError("The enciphered message has a bad padding.");
    for (qsizetype i = plain.size() - pad; i < plain.size(); ++i)
        if (static_cast<unsigned char>(plain[i]) != pad) throw EnvelopeError("The enciphered message has a bad padding.");
    const quint32 length = getUint32(plain.constData() + prefix);
    if (static_cast<qsizetype>(length) != plain.size() - prefix - 4 - pad)
        throw EnvelopeError("The enciphered message's length does not match its content.");
    OpenedEnvelope out;
    out.version = version;
    if (prefix) {
        out.timestampMs = getInt64(plain.constData());
        out.nonce = plain.mid(8, kNonceSize);
    }
    out.message = plain.sliced(prefix + 4, length);
    OPENSSL_cleanse(plain.data(), static_cast<std::size_t>(plain.size()));
    return out;
}

QByteArray Envelope::encryptBlock(const QByteArray& key, const QByteArray& block) {
    if (block.size() != kBlockSize) throw EnvelopeError("A Blowfish block is 8 bytes.");
    if (key.isEmpty() || key.size() > 56) throw EnvelopeKeyError("A Blowfish key is 1 to 56 bytes.");
    return runCipher(blowfish().ecb, key, nullptr, block.constData(), block.size(), true);
}

}  // namespace veltrane::remoting

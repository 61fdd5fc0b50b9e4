#include "veltrane/remoting/envelope.h"

#include <QDateTime>

#include "sidebyside.h"
#include "veltrane/os/crypto_library.h"
#include "veltrane/remoting/buffers.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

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
        if (!os::cryptoLibrary().available()) {
            error = os::cryptoLibrary().errorString().toStdString();
            return;
        }
        ctx = VELTRANE_CRYPTO(OSSL_LIB_CTX_new)();
        if (!ctx) {
            error = "no OpenSSL library context";
            return;
        }
        if (!VELTRANE_CRYPTO(OSSL_PROVIDER_load)(ctx, "legacy") || !VELTRANE_CRYPTO(OSSL_PROVIDER_load)(ctx, "default")) {
            error = "the OpenSSL legacy provider could not be loaded";
            return;
        }
        cbc = VELTRANE_CRYPTO(EVP_CIPHER_fetch)(ctx, "BF-CBC", nullptr);
        ecb = VELTRANE_CRYPTO(EVP_CIPHER_fetch)(ctx, "BF-ECB", nullptr);
        if (!cbc || !ecb) error = "OpenSSL offers no Blowfish cipher";
    }
    ~BlowfishLib() {
        if (!ctx) return;
        VELTRANE_CRYPTO(EVP_CIPHER_free)(cbc);
        VELTRANE_CRYPTO(EVP_CIPHER_free)(ecb);
        VELTRANE_CRYPTO(OSSL_LIB_CTX_free)(ctx);
    }
};

const BlowfishLib& blowfish() {
    static const BlowfishLib lib;
    if (!lib.error.empty()) throw EnvelopeError("Blowfish is not available: " + lib.error + ".");
    return lib;
}

struct CipherCtx {
    EVP_CIPHER_CTX* p = VELTRANE_CRYPTO(EVP_CIPHER_CTX_new)();
    ~CipherCtx() { VELTRANE_CRYPTO(EVP_CIPHER_CTX_free)(p); }
};

// Sets a Blowfish cipher up on a context (whole blocks, no padding by OpenSSL).
void startCipher(CipherCtx& c, const EVP_CIPHER* cipher, const QByteArray& key, const unsigned char* iv, bool encrypt) {
    if (!c.p) throw EnvelopeError("The cipher could not be set up.");
    const int enc = encrypt ? 1 : 0;
    if (VELTRANE_CRYPTO(EVP_CipherInit_ex2)(c.p, cipher, nullptr, nullptr, enc, nullptr) != 1 ||
        VELTRANE_CRYPTO(EVP_CIPHER_CTX_set_key_length)(c.p, static_cast<int>(key.size())) != 1 ||
        VELTRANE_CRYPTO(EVP_CipherInit_ex2)(c.p, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), iv, enc, nullptr) != 1 ||
        VELTRANE_CRYPTO(EVP_CIPHER_CTX_set_padding)(c.p, 0) != 1)
        throw EnvelopeError("The cipher could not be set up.");
}

// Runs a Blowfish cipher over `in` (whole blocks, no padding by OpenSSL).
QByteArray runCipher(const EVP_CIPHER* cipher, const QByteArray& key, const unsigned char* iv, const char* in, qsizetype size,
                     bool encrypt) {
    CipherCtx c;
    startCipher(c, cipher, key, iv, encrypt);
    QByteArray out(size + Envelope::kBlockSize, Qt::Uninitialized);
    adviseHugePages(out);
    int len = 0, tail = 0;
    if (VELTRANE_CRYPTO(EVP_CipherUpdate)(c.p, reinterpret_cast<unsigned char*>(out.data()), &len, reinterpret_cast<const unsigned char*>(in),
                         static_cast<int>(size)) != 1 ||
        VELTRANE_CRYPTO(EVP_CipherFinal_ex)(c.p, reinterpret_cast<unsigned char*>(out.data()) + len, &tail) != 1)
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
void putInt64(char* p, qint64 v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((static_cast<quint64>(v) >> (8 * i)) & 0xFF);
}
qint64 getInt64(const char* p) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return static_cast<qint64>(v);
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

// The key schedules and the MAC key are set up once per envelope; each message works on a copy of
// them (Blowfish's key schedule costs far more than a short message), so one envelope serves many
// threads at once.
struct Envelope::Impl {
    QByteArray key;
    unsigned char macKey[SHA256_DIGEST_LENGTH] = {};
    std::once_flag once;
    EVP_CIPHER_CTX* encipher = nullptr;
    EVP_CIPHER_CTX* decipher = nullptr;
    EVP_MAC* hmac = nullptr;
    EVP_MAC_CTX* mac = nullptr;

    // Only what the first message set up is freed: an envelope that never carried one never opened libcrypto.
    ~Impl() {
        if (encipher) VELTRANE_CRYPTO(EVP_CIPHER_CTX_free)(encipher);
        if (decipher) VELTRANE_CRYPTO(EVP_CIPHER_CTX_free)(decipher);
        if (mac) VELTRANE_CRYPTO(EVP_MAC_CTX_free)(mac);
        if (hmac) VELTRANE_CRYPTO(EVP_MAC_free)(hmac);
    }

    void setUp() {
        std::call_once(once, [this] {
            const BlowfishLib& lib = blowfish();
            // Not in the constructor: OpenSSL reads its configuration with its first use, and an envelope is made
            // long before its first message (the client's channel before the login window).
            QByteArray material(kMacLabel.data(), static_cast<qsizetype>(kMacLabel.size()));
            material += key;
            VELTRANE_CRYPTO(SHA256)(reinterpret_cast<const unsigned char*>(material.constData()), static_cast<std::size_t>(material.size()), macKey);
            VELTRANE_CRYPTO(OPENSSL_cleanse)(material.data(), static_cast<std::size_t>(material.size()));
            const unsigned char zeroIv[kBlockSize] = {};
            encipher = VELTRANE_CRYPTO(EVP_CIPHER_CTX_new)();
            decipher = VELTRANE_CRYPTO(EVP_CIPHER_CTX_new)();
            if (!encipher || !decipher) throw EnvelopeError("The cipher could not be set up.");
            CipherCtx e, d;
            startCipher(e, lib.cbc, key, zeroIv, true);
            startCipher(d, lib.cbc, key, zeroIv, false);
            std::swap(encipher, e.p);
            std::swap(decipher, d.p);
            hmac = VELTRANE_CRYPTO(EVP_MAC_fetch)(nullptr, "HMAC", nullptr);
            mac = hmac ? VELTRANE_CRYPTO(EVP_MAC_CTX_new)(hmac) : nullptr;
            char digest[] = "SHA256";
            const OSSL_PARAM params[] = {VELTRANE_CRYPTO(OSSL_PARAM_construct_utf8_string)("digest", digest, 0), VELTRANE_CRYPTO(OSSL_PARAM_construct_end)()};
            if (!mac || VELTRANE_CRYPTO(EVP_MAC_init)(mac, macKey, sizeof macKey, params) != 1)
                throw EnvelopeError("The message could not be authenticated.");
        });
        if (!encipher || !mac) throw EnvelopeError("The cipher could not be set up.");
    }

    // A cipher context with the key and `iv`.
    void start(CipherCtx& c, bool encrypt, const unsigned char* iv) {
        setUp();
        if (!c.p || VELTRANE_CRYPTO(EVP_CIPHER_CTX_copy)(c.p, encrypt ? encipher : decipher) != 1 ||
            VELTRANE_CRYPTO(EVP_CipherInit_ex2)(c.p, nullptr, nullptr, iv, -1, nullptr) != 1)
            throw EnvelopeError("The cipher could not be set up.");
    }

    QByteArray tag(const char* data, qsizetype size) {
        setUp();
        unsigned char md[EVP_MAX_MD_SIZE];
        std::size_t mdLen = 0;
        EVP_MAC_CTX* m = VELTRANE_CRYPTO(EVP_MAC_CTX_dup)(mac);
        const bool ok = m && VELTRANE_CRYPTO(EVP_MAC_update)(m, reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(size)) == 1 &&
                        VELTRANE_CRYPTO(EVP_MAC_final)(m, md, &mdLen, sizeof md) == 1;
        VELTRANE_CRYPTO(EVP_MAC_CTX_free)(m);
        if (!ok || mdLen < kTagSize) throw EnvelopeError("The message could not be authenticated.");
        return QByteArray(reinterpret_cast<const char*>(md), kTagSize);
    }
};

Envelope::Envelope(std::string_view hexKey) : impl_(std::make_unique<Impl>()) {
    impl_->key = keyFromHex(hexKey);  // the MAC key and the key schedule follow with the first message
}

Envelope::~Envelope() {
    if (impl_) {
        // explicit_bzero, not OPENSSL_cleanse: an envelope that carried no message has not opened libcrypto
        ::explicit_bzero(impl_->macKey, sizeof impl_->macKey);
        ::explicit_bzero(impl_->key.data(), static_cast<std::size_t>(impl_->key.size()));
    }
}
Envelope::Envelope(Envelope&&) noexcept = default;
Envelope& Envelope::operator=(Envelope&&) noexcept = default;

bool Envelope::isSealed(const QByteArray& bytes) {
    return bytes.size() >= static_cast<qsizetype>(kMarker.size()) && std::memcmp(bytes.constData(), kMarker.data(), kMarker.size()) == 0;
}

QByteArray Envelope::seal(const QByteArray& message) const { return sealAs(message, kVersion); }
QByteArray Envelope::sealVersion1(const QByteArray& message) const { return sealAs(message, kVersion1); }

QByteArray Envelope::sealAs(const QByteArray& message, unsigned char version) const {
    blowfish();                                                  // throws when Blowfish is not there
    const qsizetype prefix = version >= 2 ? 8 + kNonceSize : 0;  // time stamp, nonce
    if (message.size() > 0x7FFFFFF0 - kMinSize - prefix) throw EnvelopeError("The message is too large to encipher.");
    // Plain text: [time stamp, nonce,] length, message, PKCS#7 padding to whole blocks; enciphered
    // piece by piece straight into the envelope, so the message is read once and never copied in clear.
    const qsizetype body = prefix + 4 + message.size();
    const qsizetype pad = kBlockSize - body % kBlockSize;
    QByteArray out(kHeaderSize + body + pad + kTagSize, Qt::Uninitialized);
    adviseHugePages(out);
    std::memcpy(out.data(), kMarker.data(), kMarker.size());
    out[static_cast<qsizetype>(kMarker.size())] = static_cast<char>(version);
    auto* iv = reinterpret_cast<unsigned char*>(out.data() + kMarker.size() + 1);
    // The IV and the message's nonce come from one draw of the random generator (each draw costs
    // a lock and a generator step, a good part of a small round trip).
    unsigned char random[kBlockSize + kNonceSize];
    const int draw = static_cast<int>(prefix ? kBlockSize + kNonceSize : kBlockSize);
    if (VELTRANE_CRYPTO(RAND_bytes)(random, draw) != 1) throw EnvelopeError("No random bytes for the cipher's IV.");
    std::memcpy(iv, random, kBlockSize);

    CipherCtx c;
    impl_->start(c, true, iv);
    char length[4];
    putUint32(length, static_cast<quint32>(message.size()));
    char padding[kBlockSize];
    std::memset(padding, static_cast<int>(pad), sizeof padding);
    auto* o = reinterpret_cast<unsigned char*>(out.data() + kHeaderSize);
    int written = 0;
    auto update = [&](const char* in, qsizetype n) {
        int len = 0;
        if (n > 0 && VELTRANE_CRYPTO(EVP_CipherUpdate)(c.p, o + written, &len, reinterpret_cast<const unsigned char*>(in), static_cast<int>(n)) != 1)
            throw EnvelopeError("The cipher failed.");
        written += len;
    };
    if (prefix) {
        char stamp[8 + kNonceSize];
        putInt64(stamp, QDateTime::currentMSecsSinceEpoch());
        std::memcpy(stamp + 8, random + kBlockSize, kNonceSize);
        update(stamp, sizeof stamp);
    }
    update(length, 4);
    update(message.constData(), message.size());
    update(padding, pad);
    int tail = 0;
    if (VELTRANE_CRYPTO(EVP_CipherFinal_ex)(c.p, o + written, &tail) != 1 || written + tail != body + pad) throw EnvelopeError("The cipher failed.");
    const QByteArray tag = impl_->tag(out.constData(), kHeaderSize + body + pad);
    std::memcpy(out.data() + kHeaderSize + body + pad, tag.constData(), kTagSize);
    return out;
}

QByteArray Envelope::open(const QByteArray& envelope) const {
    QByteArray copy = envelope;
    copy.detach();
    return open(std::move(copy));
}

QByteArray Envelope::open(QByteArray&& envelope) const { return openDetailed(std::move(envelope)).message; }

OpenedEnvelope Envelope::openDetailed(QByteArray envelope) const {
    blowfish();  // throws when Blowfish is not there
    if (!isSealed(envelope)) throw EnvelopeError("The message is not enciphered.");
    if (envelope.size() < kMinSize) throw EnvelopeError("The enciphered message is cut short.");
    const unsigned char version = static_cast<unsigned char>(envelope[5]);
    if (version != kVersion && version != kVersion1)
        throw EnvelopeError("The enciphered message has an unknown envelope version " + std::to_string(version) + ".");
    const qsizetype cipherSize = envelope.size() - kHeaderSize - kTagSize;
    if (cipherSize % kBlockSize != 0) throw EnvelopeError("The enciphered message is cut short.");
    const QByteArray expected = impl_->tag(envelope.constData(), envelope.size() - kTagSize);
    if (VELTRANE_CRYPTO(CRYPTO_memcmp)(expected.constData(), envelope.constData() + envelope.size() - kTagSize, kTagSize) != 0)
        throw EnvelopeError("The enciphered message was changed on the way or sealed with another key.");

    // Deciphered in place; the message is then the part of the block after its length. A block
    // of CBC deciphers from itself and the cipher block before it, so a large message is
    // deciphered in pieces side by side, each starting from a copy of the block in front of it.
    char* data = envelope.data();
    auto* plain = reinterpret_cast<unsigned char*>(data + kHeaderSize);
    const qsizetype blocks = cipherSize / kBlockSize;
    const int pieces = cipherSize < kPiecesFrom ? 1 : detail::sideBySidePieces();
    struct Part {
        CipherCtx c;
        unsigned char iv[kBlockSize];
        qsizetype from = 0, size = 0;
        bool ok = false;
        void run(unsigned char* at) {
            int len = 0, tail = 0;
            ok = VELTRANE_CRYPTO(EVP_CipherUpdate)(c.p, at + from, &len, at + from, static_cast<int>(size)) == 1 &&
                 VELTRANE_CRYPTO(EVP_CipherFinal_ex)(c.p, at + from + len, &tail) == 1 && len + tail == size;
        }
    };
    std::vector<Part> parts(static_cast<std::size_t>(pieces));
    for (int k = 0; k < pieces; ++k) {
        Part& p = parts[static_cast<std::size_t>(k)];
        p.from = blocks * k / pieces * kBlockSize;
        p.size = blocks * (k + 1) / pieces * kBlockSize - p.from;
        std::memcpy(p.iv, k == 0 ? data + 6 : reinterpret_cast<const char*>(plain + p.from - kBlockSize), kBlockSize);
        impl_->start(p.c, false, p.iv);
    }
    detail::runSideBySide(parts.size(), [&parts, plain](std::size_t k) { parts[k].run(plain); });
    const bool deciphered = std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.ok; });
    if (!deciphered) throw EnvelopeError("The cipher failed.");
    // The tag vouches for the bytes; the checks below guard against a sender that padded wrongly.
    const qsizetype prefix = version >= 2 ? 8 + kNonceSize : 0;
    const int pad = cipherSize == 0 ? 0 : plain[cipherSize - 1];
    if (pad < 1 || pad > kBlockSize || cipherSize < prefix + 4 + pad) throw EnvelopeError("The enciphered message has a bad padding.");
    for (qsizetype i = cipherSize - pad; i < cipherSize; ++i)
        if (plain[i] != pad) throw EnvelopeError("The enciphered message has a bad padding.");
    const quint32 length = getUint32(reinterpret_cast<const char*>(plain + prefix));
    if (static_cast<qsizetype>(length) != cipherSize - prefix - 4 - pad)
        throw EnvelopeError("The enciphered message's length does not match its content.");
    OpenedEnvelope out;
    out.version = version;
    if (prefix) {
        out.timestampMs = getInt64(reinterpret_cast<const char*>(plain));
        out.nonce = QByteArray(reinterpret_cast<const char*>(plain + 8), kNonceSize);
    }
    VELTRANE_CRYPTO(OPENSSL_cleanse)(plain + prefix + 4 + length, static_cast<std::size_t>(pad));
    envelope.truncate(kHeaderSize + prefix + 4 + static_cast<qsizetype>(length));
    dropFront(envelope, kHeaderSize + prefix + 4);
    out.message = std::move(envelope);
    return out;
}

QByteArray Envelope::encryptBlock(const QByteArray& key, const QByteArray& block) {
    if (block.size() != kBlockSize) throw EnvelopeError("A Blowfish block is 8 bytes.");
    if (key.isEmpty() || key.size() > 56) throw EnvelopeKeyError("A Blowfish key is 1 to 56 bytes.");
    return runCipher(blowfish().ecb, key, nullptr, block.constData(), block.size(), true);
}

}  // namespace veltrane::remoting

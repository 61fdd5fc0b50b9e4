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
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <pthread.h>
#include <unistd.h>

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
    QByteArray out = bufferWithRoom(0, size + Envelope::kBlockSize);
    int len = 0, tail = 0;
    if (VELTRANE_CRYPTO(EVP_CipherUpdate)(c.p, reinterpret_cast<unsigned char*>(out.data()), &len,
                                          reinterpret_cast<const unsigned char*>(in), static_cast<int>(size)) != 1 ||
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

// A large envelope is worked on in slices of this many bytes (whole cipher blocks): the tag is
// computed slice by slice beside the cipher, which waits for it (opening) or is followed by it
// (sealing).
constexpr qsizetype kSlice = Envelope::kSliceSize;
static_assert(kSlice % Envelope::kBlockSize == 0);

// An HMAC under way, from a copy of the envelope's keyed context.
// Cipher and MAC contexts that finished a message, kept by their envelope for the next one: a copy
// of a keyed context, and the freeing that wipes it, cost more than a short message's cipher and tag.
// A context that failed on the way is freed, not kept.
struct Spares {
    static constexpr std::size_t kMost = 64;  // of each kind
    std::mutex lock;
    std::vector<EVP_CIPHER_CTX*> encipher, decipher;
    std::vector<EVP_MAC_CTX*> macs;

    template <class T>
    T* take(std::vector<T*>& from) {
        std::lock_guard hold(lock);
        if (from.empty()) return nullptr;
        T* p = from.back();
        from.pop_back();
        return p;
    }
    template <class T>
    bool give(std::vector<T*>& to, T* p) {
        std::lock_guard hold(lock);
        if (to.size() >= kMost) return false;
        to.push_back(p);
        return true;
    }
    ~Spares() {
        for (EVP_CIPHER_CTX* c : encipher) VELTRANE_CRYPTO(EVP_CIPHER_CTX_free)(c);
        for (EVP_CIPHER_CTX* c : decipher) VELTRANE_CRYPTO(EVP_CIPHER_CTX_free)(c);
        for (EVP_MAC_CTX* m : macs) VELTRANE_CRYPTO(EVP_MAC_CTX_free)(m);
    }
};

// An HMAC under way: a spare context started afresh, else a copy of the envelope's keyed one.
struct Mac {
    Spares& spares;
    EVP_MAC_CTX* m = nullptr;
    bool ok = true;
    bool done = false;  // the tag was taken: the context may serve the next message
    Mac(Spares& s, EVP_MAC_CTX* keyed) : spares(s) {
        if ((m = spares.take(spares.macs))) ok = VELTRANE_CRYPTO(EVP_MAC_init)(m, nullptr, 0, nullptr) == 1;  // the same key
        else ok = (m = VELTRANE_CRYPTO(EVP_MAC_CTX_dup)(keyed)) != nullptr;
    }
    ~Mac() {
        if (m && !(ok && done && spares.give(spares.macs, m))) VELTRANE_CRYPTO(EVP_MAC_CTX_free)(m);
    }
    Mac(const Mac&) = delete;
    Mac& operator=(const Mac&) = delete;
    void add(const void* data, qsizetype size) {
        if (ok && size > 0)
            ok = VELTRANE_CRYPTO(EVP_MAC_update)(m, static_cast<const unsigned char*>(data), static_cast<std::size_t>(size)) == 1;
    }
    // The tag (the digest's first bytes); throws when the MAC failed on the way.
    std::array<char, Envelope::kTagSize> tag() {
        unsigned char md[EVP_MAX_MD_SIZE];
        std::size_t mdLen = 0;
        if (!ok || VELTRANE_CRYPTO(EVP_MAC_final)(m, md, &mdLen, sizeof md) != 1 || mdLen < Envelope::kTagSize) {
            ok = false;
            throw EnvelopeError("The message could not be authenticated.");
        }
        std::array<char, Envelope::kTagSize> out;
        std::memcpy(out.data(), md, out.size());
        VELTRANE_CRYPTO(OPENSSL_cleanse)(md, sizeof md);
        done = true;
        return out;
    }
};

// A cipher context of the envelope's key with an IV of its own: a spare one, else a copy of the
// keyed one. It goes back to the spares when the message's cipher ended well (finish()).
struct CipherLease {
    Spares& spares;
    std::vector<EVP_CIPHER_CTX*>& kind;
    EVP_CIPHER_CTX* p = nullptr;
    bool good = false;
    CipherLease(Spares& s, std::vector<EVP_CIPHER_CTX*>& k, const EVP_CIPHER_CTX* keyed, const unsigned char* iv, int enc)
        : spares(s), kind(k) {
        p = spares.take(kind);
        if (!p && (p = VELTRANE_CRYPTO(EVP_CIPHER_CTX_new)()) && VELTRANE_CRYPTO(EVP_CIPHER_CTX_copy)(p, keyed) != 1) {
            VELTRANE_CRYPTO(EVP_CIPHER_CTX_free)(p);
            p = nullptr;
        }
        if (!p || VELTRANE_CRYPTO(EVP_CipherInit_ex2)(p, nullptr, nullptr, iv, enc, nullptr) != 1)
            throw EnvelopeError("The cipher could not be set up.");
    }
    ~CipherLease() {
        if (p && !(good && spares.give(kind, p))) VELTRANE_CRYPTO(EVP_CIPHER_CTX_free)(p);
    }
    CipherLease(const CipherLease&) = delete;
    CipherLease& operator=(const CipherLease&) = delete;
    void finish() { good = true; }
};

// Bytes deciphered by this process (Envelope::bytesDeciphered).
std::atomic<std::uint64_t> decipheredTotal{0};

// Random bytes for the IVs and nonces, drawn from OpenSSL's generator a block at a time: a draw of
// 4 KiB costs hardly more than one of the 24 bytes a message takes (2 us on a virtual machine, most
// of it the generator's check for a fork), and small calls made that cost on every seal. A forked
// child throws its copy of the block away and draws afresh, so that it never seals with the bytes
// its parent uses next.
std::atomic<unsigned> forkCount{0};

struct RandomBlock {
    std::array<unsigned char, 4096> bytes{};
    std::size_t used = 4096;
    unsigned forks = 0;
};

bool randomBytes(unsigned char* out, std::size_t n) {
    static const bool watched = ::pthread_atfork(nullptr, nullptr, [] { forkCount.fetch_add(1, std::memory_order_relaxed); }) == 0;
    thread_local RandomBlock block;
    const unsigned forks = forkCount.load(std::memory_order_relaxed);
    if (!watched || n > block.bytes.size()) return VELTRANE_CRYPTO(RAND_bytes)(out, static_cast<int>(n)) == 1;
    if (block.forks != forks || block.bytes.size() - block.used < n) {
        if (VELTRANE_CRYPTO(RAND_bytes)(block.bytes.data(), static_cast<int>(block.bytes.size())) != 1) return false;
        block.used = 0;
        block.forks = forks;
    }
    std::memcpy(out, block.bytes.data() + block.used, n);
    block.used += n;
    return true;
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
    bool decipherAhead = false;
    mutable Spares spares;  // copies of the keyed contexts, freed on their own

    // Only what the first message set up is freed through libcrypto: an envelope that never carried one never
    // opened it (OpenSSL wipes a cipher context's key schedule when it frees the context).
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
            VELTRANE_CRYPTO(SHA256)
            (reinterpret_cast<const unsigned char*>(material.constData()), static_cast<std::size_t>(material.size()), macKey);
            VELTRANE_CRYPTO(OPENSSL_cleanse)(material.data(), static_cast<std::size_t>(material.size()));
            const unsigned char zeroIv[kBlockSize] = {};
            CipherCtx e;
            startCipher(e, lib.cbc, key, zeroIv, true);
            std::swap(encipher, e.p);
            CipherCtx d;
            startCipher(d, lib.cbc, key, zeroIv, false);
            std::swap(decipher, d.p);
            hmac = VELTRANE_CRYPTO(EVP_MAC_fetch)(nullptr, "HMAC", nullptr);
            mac = hmac ? VELTRANE_CRYPTO(EVP_MAC_CTX_new)(hmac) : nullptr;
            char digest[] = "SHA256";
            const OSSL_PARAM params[] = {VELTRANE_CRYPTO(OSSL_PARAM_construct_utf8_string)("digest", digest, 0),
                                         VELTRANE_CRYPTO(OSSL_PARAM_construct_end)()};
            if (!mac || VELTRANE_CRYPTO(EVP_MAC_init)(mac, macKey, sizeof macKey, params) != 1)
                throw EnvelopeError("The message could not be authenticated.");
        });
        if (!encipher || !decipher || !mac) throw EnvelopeError("The cipher could not be set up.");
    }

    // Deciphers `size` bytes (whole blocks) of Blowfish-CBC in place through OpenSSL; `iv` is the
    // cipher block before them, so slices of one message may be deciphered side by side.
    void decipherCbc(unsigned char* data, qsizetype size, const unsigned char* iv) const {
        if (size <= 0) return;
        CipherLease c(spares, spares.decipher, decipher, iv, 0);
        int len = 0;
        if (VELTRANE_CRYPTO(EVP_CipherUpdate)(c.p, data, &len, data, static_cast<int>(size)) != 1 || len != size)
            throw EnvelopeError("The cipher failed.");
        c.finish();
        decipheredTotal.fetch_add(static_cast<std::uint64_t>(size), std::memory_order_relaxed);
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
    QByteArray out = bufferWithRoom(0, kHeaderSize + body + pad + kTagSize);
    std::memcpy(out.data(), kMarker.data(), kMarker.size());
    out[static_cast<qsizetype>(kMarker.size())] = static_cast<char>(version);
    auto* iv = reinterpret_cast<unsigned char*>(out.data() + kMarker.size() + 1);
    // The IV and the message's nonce come from OpenSSL's generator.
    unsigned char random[kBlockSize + kNonceSize];
    const std::size_t draw = prefix ? kBlockSize + kNonceSize : kBlockSize;
    if (!randomBytes(random, draw)) throw EnvelopeError("No random bytes for the cipher's IV.");
    std::memcpy(iv, random, kBlockSize);

    impl_->setUp();
    CipherLease c(impl_->spares, impl_->spares.encipher, impl_->encipher, iv, -1);
    char length[4];
    putUint32(length, static_cast<quint32>(message.size()));
    char padding[kBlockSize];
    std::memset(padding, static_cast<int>(pad), sizeof padding);
    auto* o = reinterpret_cast<unsigned char*>(out.data() + kHeaderSize);
    const qsizetype cipherSize = body + pad;

    // The cipher is serial (each block needs the one before it); the tag over the cipher text
    // follows it slice by slice on another thread when the message is large, and is computed
    // after it otherwise. The tag job only reads what the cipher has published as written.
    std::atomic<qsizetype> ready{0};  // cipher text bytes written
    std::atomic<bool> failed{false};
    auto publish = [&](qsizetype written) {
        ready.store(written, std::memory_order_release);
        ready.notify_all();
    };
    auto encipher = [&] {
        int written = 0;
        auto update = [&](const char* in, qsizetype n) {
            int len = 0;
            if (n > 0 && VELTRANE_CRYPTO(EVP_CipherUpdate)(c.p, o + written, &len, reinterpret_cast<const unsigned char*>(in),
                                                           static_cast<int>(n)) != 1)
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
        for (qsizetype at = 0; at < message.size(); at += kSlice) {
            update(message.constData() + at, std::min(kSlice, message.size() - at));
            publish(written);
        }
        update(padding, pad);
        int tail = 0;
        if (VELTRANE_CRYPTO(EVP_CipherFinal_ex)(c.p, o + written, &tail) != 1 || written + tail != cipherSize)
            throw EnvelopeError("The cipher failed.");
        c.finish();
        publish(cipherSize);
    };
    Mac mac(impl_->spares, impl_->mac);
    auto authenticate = [&] {
        mac.add(out.constData(), kHeaderSize);
        for (qsizetype done = 0; done < cipherSize;) {
            const qsizetype now = ready.load(std::memory_order_acquire);
            if (failed.load(std::memory_order_acquire)) return;
            if (now == done) {
                ready.wait(now, std::memory_order_acquire);
                continue;
            }
            mac.add(o + done, now - done);
            done = now;
        }
    };
    if (cipherSize < kPiecesFrom) {
        encipher();
        authenticate();
    } else {
        std::exception_ptr error;
        detail::runSideBySide(2, [&](std::size_t job) {
            if (job == 1) return authenticate();
            try {
                encipher();
            } catch (...) {
                error = std::current_exception();
                failed.store(true, std::memory_order_release);
                publish(-1);  // wakes the tag job, which then stops
            }
        });
        if (error) std::rethrow_exception(error);
    }
    const auto tag = mac.tag();
    std::memcpy(out.data() + kHeaderSize + cipherSize, tag.data(), kTagSize);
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

    // The tag is checked before any deciphered byte is looked at. A large envelope is deciphered
    // slice by slice side by side, each slice from a copy of the cipher block in front of it (taken
    // before anything was deciphered). Only an envelope that deciphers ahead (a reader that trusts
    // its peer) starts on the slices the tag has read while the tag is still being computed, and wipes
    // them when the tag is wrong; any other reader deciphers nothing before the tag is found good, so
    // a stranger's bytes cost one pass of the tag and no more.
    impl_->setUp();
    char* data = envelope.data();
    auto* plain = reinterpret_cast<unsigned char*>(data + kHeaderSize);
    const auto* received = reinterpret_cast<const unsigned char*>(data + envelope.size() - kTagSize);
    const auto* firstIv = reinterpret_cast<const unsigned char*>(data + 6);
    Mac mac(impl_->spares, impl_->mac);
    const Impl& impl = *impl_;
    bool tagGood = false;
    auto checkTag = [&] {
        const auto expected = mac.tag();
        tagGood = VELTRANE_CRYPTO(CRYPTO_memcmp)(expected.data(), received, kTagSize) == 0;
    };
    if (cipherSize < kPiecesFrom) {
        mac.add(data, kHeaderSize + cipherSize);
        checkTag();
        if (tagGood) impl.decipherCbc(plain, cipherSize, firstIv);
    } else {
        const int slices = static_cast<int>((cipherSize + kSlice - 1) / kSlice);
        std::vector<std::array<unsigned char, kBlockSize>> ivs(static_cast<std::size_t>(slices));
        for (int k = 0; k < slices; ++k)
            std::memcpy(ivs[static_cast<std::size_t>(k)].data(), k == 0 ? firstIv : plain + k * kSlice - kBlockSize, kBlockSize);
        std::atomic<int> next{0};  // the next slice to decipher
        std::exception_ptr error;
        std::mutex errorLock;
        auto keep = [&](std::exception_ptr e) {
            std::lock_guard<std::mutex> lock(errorLock);
            if (!error) error = std::move(e);
        };
        // `read`: the slices a worker may decipher (those the tag has read, or all once it is good).
        auto decipherSlices = [&](const std::atomic<int>& read) {
            try {
                for (;;) {
                    const int k = next.fetch_add(1, std::memory_order_relaxed);
                    if (k >= slices) return;
                    for (int r = read.load(std::memory_order_acquire); r <= k; r = read.load(std::memory_order_acquire)) {
                        if (r < 0) return;  // the tag failed: nothing more is deciphered
                        read.wait(r, std::memory_order_acquire);
                    }
                    const qsizetype from = k * kSlice;
                    impl.decipherCbc(plain + from, std::min(kSlice, cipherSize - from), ivs[static_cast<std::size_t>(k)].data());
                }
            } catch (...) {
                keep(std::current_exception());
            }
        };
        if (impl.decipherAhead) {
            std::atomic<int> read{0};  // slices the tag has read
            detail::runSideBySide(static_cast<std::size_t>(detail::sideBySidePieces()), [&](std::size_t job) {
                if (job == 0) {
                    mac.add(data, kHeaderSize);
                    for (int k = 0; k < slices; ++k) {
                        const qsizetype from = k * kSlice;
                        mac.add(plain + from, std::min(kSlice, cipherSize - from));
                        read.store(k + 1, std::memory_order_release);
                        read.notify_all();
                    }
                    try {
                        checkTag();
                    } catch (...) {
                        keep(std::current_exception());
                    }
                }
                decipherSlices(read);
            });
        } else {
            mac.add(data, kHeaderSize + cipherSize);
            checkTag();
            if (tagGood) {
                const std::atomic<int> all{slices};
                detail::runSideBySide(static_cast<std::size_t>(detail::sideBySidePieces()), [&](std::size_t) { decipherSlices(all); });
            }
        }
        if (error) {
            VELTRANE_CRYPTO(OPENSSL_cleanse)(plain, static_cast<std::size_t>(cipherSize));
            std::rethrow_exception(error);
        }
        if (!tagGood) VELTRANE_CRYPTO(OPENSSL_cleanse)(plain, static_cast<std::size_t>(cipherSize));
    }
    if (!tagGood) throw EnvelopeError("The enciphered message was changed on the way or sealed with another key.");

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

void Envelope::setDecipherAhead(bool ahead) { impl_->decipherAhead = ahead; }

std::uint64_t Envelope::bytesDeciphered() { return decipheredTotal.load(std::memory_order_relaxed); }

QByteArray Envelope::encryptBlock(const QByteArray& key, const QByteArray& block) {
    if (block.size() != kBlockSize) throw EnvelopeError("A Blowfish block is 8 bytes.");
    if (key.isEmpty() || key.size() > 56) throw EnvelopeKeyError("A Blowfish key is 1 to 56 bytes.");
    return runCipher(blowfish().ecb, key, nullptr, block.constData(), block.size(), true);
}

}  // namespace veltrane::remoting

// The Blowfish envelope: the cipher against published vectors, sealing and opening, and every way a
// damaged or foreign envelope is refused.

#include "testbytes.h"
#include "veltrane/remoting/envelope.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/sha.h>

#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace veltrane::remoting;
using testbytes::bytes;
using testbytes::hex;

namespace {

struct BlockVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Eric Young's published Blowfish test vectors (ECB, 8-byte keys).
class BlowfishVectors : public ::testing::TestWithParam<BlockVector> {};

TEST_P(BlowfishVectors, EncryptBlockMatches) {
    const BlockVector& v = GetParam();
    EXPECT_EQ(hex(Envelope::encryptBlock(bytes(v.key), bytes(v.plain))), hex(bytes(v.cipher)));
}

INSTANTIATE_TEST_SUITE_P(Published, BlowfishVectors,
                         ::testing::Values(BlockVector{"0000000000000000", "0000000000000000", "4EF997456198DD78"},
                                           BlockVector{"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
                                           BlockVector{"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
                                           BlockVector{"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
                                           BlockVector{"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
                                           BlockVector{"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
                                           BlockVector{"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"}));

const std::string_view kKey = ChannelKeys::kDefaultSendKey;

TEST(Envelope, RoundTripsMessagesOfEverySizeAroundABlock) {
    Envelope env(kKey);
    // From kPiecesFrom on, a message is deciphered in pieces on several threads; the sizes around it
    // split into pieces of unequal block counts.
    const int pieces = static_cast<int>(Envelope::kPiecesFrom);
    for (int n : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 4095, 4096, 100000, pieces - 29, pieces - 28, pieces + 37, 5 * pieces + 3}) {
        QByteArray message(n, '\0');
        for (int i = 0; i < n; ++i) message[i] = static_cast<char>(i * 31 + 7);
        const QByteArray sealed = env.seal(message);
        EXPECT_TRUE(Envelope::isSealed(sealed));
        EXPECT_EQ((sealed.size() - Envelope::kHeaderSize - Envelope::kTagSize) % Envelope::kBlockSize, 0);
        // time stamp, nonce, length and message, padded with one to eight bytes to whole blocks
        const qsizetype plain = 8 + Envelope::kNonceSize + 4 + n;
        EXPECT_EQ(sealed.size(), Envelope::kHeaderSize + (plain / Envelope::kBlockSize + 1) * Envelope::kBlockSize + Envelope::kTagSize);
        EXPECT_EQ(env.open(sealed), message) << "size " << n;
    }
}

TEST(Envelope, LayoutStartsWithMarkerAndVersion) {
    const QByteArray sealed = Envelope(kKey).seal("RO107 test");
    EXPECT_EQ(sealed.left(6), bytes("'roroc' 02"));
    // time stamp 8 + nonce 16 + length 4 + "RO107 test" (10 bytes) = 38, padded to 40.
    EXPECT_EQ(sealed.size(), Envelope::kHeaderSize + 40 + Envelope::kTagSize);
    // Version 1: "RO107 test" + 4-byte length = 14, padded to 16.
    const QByteArray old = Envelope(kKey).sealVersion1("RO107 test");
    EXPECT_EQ(old.left(6), bytes("'roroc' 01"));
    EXPECT_EQ(old.size(), Envelope::kHeaderSize + 16 + Envelope::kTagSize);
}

TEST(Envelope, VersionTwoCarriesTheTimeAndAFreshNonceAndVersionOneStaysReadable) {
    Envelope env(kKey);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const OpenedEnvelope a = env.openDetailed(env.seal("same message"));
    const OpenedEnvelope b = env.openDetailed(env.seal("same message"));
    EXPECT_EQ(a.version, 2);
    EXPECT_EQ(a.message, "same message");
    EXPECT_GE(a.timestampMs, before);
    EXPECT_LE(a.timestampMs, QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(a.nonce.size(), Envelope::kNonceSize);
    EXPECT_NE(a.nonce, b.nonce);
    const OpenedEnvelope old = env.openDetailed(env.sealVersion1("old peer"));
    EXPECT_EQ(old.version, 1);
    EXPECT_EQ(old.message, "old peer");
    EXPECT_TRUE(old.nonce.isEmpty());
}

TEST(Envelope, FreshIvForEveryMessage) {
    Envelope env(kKey);
    const QByteArray a = env.seal("same message");
    const QByteArray b = env.seal("same message");
    EXPECT_NE(a.mid(6, 8), b.mid(6, 8));
    EXPECT_NE(a.mid(Envelope::kHeaderSize), b.mid(Envelope::kHeaderSize));
}

// The IVs and nonces come from OpenSSL's generator: many messages in a row never repeat one, and a
// forked child seals with bytes of its own, not with the ones its parent draws next.
TEST(Envelope, IvsAndNoncesNeverRepeatNorInAForkedChild) {
    Envelope env(kKey);
    std::set<QByteArray> ivs, nonces;
    for (int i = 0; i < 100; ++i) {
        const QByteArray sealed = env.seal("m");
        ivs.insert(sealed.mid(6, Envelope::kBlockSize));
        nonces.insert(env.openDetailed(sealed).nonce);
    }
    EXPECT_EQ(ivs.size(), 100u);
    EXPECT_EQ(nonces.size(), 100u);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const QByteArray sealed = env.seal("m");
        const QByteArray mine = sealed.mid(6, Envelope::kBlockSize) + env.openDetailed(sealed).nonce;
        const bool sent = ::write(fds[1], mine.constData(), static_cast<std::size_t>(mine.size())) == mine.size();
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray childs(Envelope::kBlockSize + Envelope::kNonceSize, '\0');
    EXPECT_EQ(::read(fds[0], childs.data(), static_cast<std::size_t>(childs.size())), childs.size());
    ::close(fds[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    const QByteArray sealed = env.seal("m");
    EXPECT_NE(childs.left(Envelope::kBlockSize), sealed.mid(6, Envelope::kBlockSize));
    EXPECT_NE(childs.mid(Envelope::kBlockSize), env.openDetailed(sealed).nonce);
}

TEST(Envelope, AnyChangedByteIsRefused) {
    Envelope env(kKey);
    const QByteArray sealed = env.seal(QByteArray(40, 'x'));
    for (qsizetype i = 5; i < sealed.size(); ++i) {  // past the marker: version, IV, cipher text, tag
        QByteArray bad = sealed;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_THROW(env.open(bad), EnvelopeError) << "byte " << i;
    }
    // the contexts the refusals used serve the next messages as new ones would
    EXPECT_EQ(env.open(sealed), QByteArray(40, 'x'));
    EXPECT_EQ(env.open(env.seal(QByteArray(3, 'y'))), QByteArray(3, 'y'));
}

struct BadEnvelope {
    const char* name;
    QByteArray (*make)(const QByteArray& good);
    const char* message;
};

class BadEnvelopes : public ::testing::TestWithParam<BadEnvelope> {};

TEST_P(BadEnvelopes, RefusedWithAClearError) {
    Envelope env(kKey);
    const QByteArray good = env.seal(QByteArray(20, 'm'));
    try {
        env.open(GetParam().make(good));
        FAIL() << "opened";
    } catch (const EnvelopeError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadEnvelopes,
    ::testing::Values(
        BadEnvelope{"plain", [](const QByteArray&) { return QByteArray("RO107 plain message......................"); },
                    "The message is not enciphered."},
        BadEnvelope{"marker_only", [](const QByteArray&) { return QByteArray("roroc"); }, "The enciphered message is cut short."},
        BadEnvelope{"cut_in_tag", [](const QByteArray& g) { return g.left(g.size() - 1); }, "The enciphered message is cut short."},
        BadEnvelope{"cut_a_block", [](const QByteArray& g) { return g.left(6 + 8 + 8) + g.right(16); },
                    "The enciphered message was changed on the way or sealed with another key."},
        BadEnvelope{"appended", [](const QByteArray& g) { return g + QByteArray(8, '\0'); },
                    "The enciphered message was changed on the way or sealed with another key."},
        BadEnvelope{"version",
                    [](const QByteArray& g) {
                        QByteArray b = g;
                        b[5] = 3;
                        return b;
                    },
                    "The enciphered message has an unknown envelope version 3."},
        BadEnvelope{"version_lowered",
                    [](const QByteArray& g) {
                        QByteArray b = g;
                        b[5] = 1;
                        return b;
                    },
                    "The enciphered message was changed on the way or sealed with another key."},
        BadEnvelope{"other_key", [](const QByteArray&) { return Envelope(ChannelKeys::kDefaultReceiveKey).seal("hello"); },
                    "The enciphered message was changed on the way or sealed with another key."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Envelope, KeysMustBeHexadecimalOfAUsableLength) {
    for (const char* key : {"", "0123456", "0123456789ABCDEG", "012345678", "0 12345678"})
        EXPECT_THROW(Envelope{key}, EnvelopeKeyError) << key;
    EXPECT_THROW(Envelope(std::string(114, 'A')), EnvelopeKeyError);
    EXPECT_NO_THROW(Envelope("01234567"));
    EXPECT_NO_THROW(Envelope(std::string(112, 'a')));
    EXPECT_EQ(keyFromHex("3b7Ea5f1"), bytes("3B7EA5F1"));  // either case
}

TEST(Envelope, AMessageSealedUnderTheDefaultSendKeyOpensAsItWasWritten) {
    // Kept as bytes: the cipher key, the MAC key derived from it and the layout stay what the other side expects,
    // whenever an envelope sets them up.
    const QByteArray sealed = QByteArray::fromHex(
        "726f726f63029e9bb1dfde2696ea90c64f1ca0152ed18ae95877c0527f8db2b8fb91bb950ab88cfb2cbd3f4261a0616b227b454ed2c452"
        "5b87dd8e43403d655c90c02845f55e8a29bb28f0bb03712545dfef4967c6ed1f17dfa02c21bc2c");
    const Envelope envelope{kKey};
    EXPECT_EQ(envelope.open(sealed), QByteArray("The same envelope before and after."));
    QByteArray changed = sealed;
    changed[changed.size() - 1] = static_cast<char>(changed[changed.size() - 1] ^ 1);  // the tag
    EXPECT_THROW(envelope.open(changed), EnvelopeError);
}

TEST(Envelope, SendAndReceiveKeysDiffer) {
    // Requests and replies are sealed with different keys: a request cannot be played back as a reply.
    const ChannelKeys keys;
    const QByteArray request = Envelope(keys.sendKey.toStdString()).seal("request");
    EXPECT_THROW(Envelope(keys.receiveKey.toStdString()).open(request), EnvelopeError);
}

// --- large envelopes: deciphered in slices side by side while the tag is computed, the tag of a
// sealed one computed beside its cipher ---

QByteArray patterned(qsizetype n, int seed) {
    QByteArray out(n, Qt::Uninitialized);
    quint32 x = 0x9E3779B9u * static_cast<quint32>(seed + 1);
    for (qsizetype i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

// The envelope as plain OpenSSL writes it, from the IV, time stamp and nonce an envelope carries:
// Blowfish-CBC from the legacy provider over the whole plain part, then HMAC-SHA256 over the header
// and the cipher text, cut to 16 bytes.
QByteArray referenceSeal(std::string_view hexKey, const QByteArray& message, const QByteArray& iv, qint64 stamp, const QByteArray& nonce) {
    const QByteArray key = keyFromHex(hexKey);
    QByteArray plain;
    for (int i = 0; i < 8; ++i) plain += static_cast<char>((static_cast<quint64>(stamp) >> (8 * i)) & 0xFF);
    plain += nonce;
    for (int i = 0; i < 4; ++i) plain += static_cast<char>((static_cast<quint32>(message.size()) >> (8 * i)) & 0xFF);
    plain += message;
    const int pad = 8 - static_cast<int>(plain.size() % 8);
    plain += QByteArray(pad, static_cast<char>(pad));

    OSSL_LIB_CTX* lib = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(lib, "legacy");
    OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(lib, "default");
    EVP_CIPHER* bf = EVP_CIPHER_fetch(lib, "BF-CBC", nullptr);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    QByteArray out = QByteArray(Envelope::kMarker.data(), 5) + char(Envelope::kVersion) + iv;
    QByteArray cipher(plain.size() + 8, '\0');
    int len = 0, tail = 0;
    const bool ok = bf && EVP_CipherInit_ex2(c, bf, nullptr, nullptr, 1, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_key_length(c, static_cast<int>(key.size())) == 1 &&
                    EVP_CipherInit_ex2(c, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                       reinterpret_cast<const unsigned char*>(iv.constData()), 1, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(c, 0) == 1 &&
                    EVP_CipherUpdate(c, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                                     reinterpret_cast<const unsigned char*>(plain.constData()), static_cast<int>(plain.size())) == 1 &&
                    EVP_CipherFinal_ex(c, reinterpret_cast<unsigned char*>(cipher.data()) + len, &tail) == 1;
    EVP_CIPHER_CTX_free(c);
    EVP_CIPHER_free(bf);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(fallback);
    OSSL_LIB_CTX_free(lib);
    if (!ok) return {};
    cipher.truncate(len + tail);
    out += cipher;

    unsigned char macKey[SHA256_DIGEST_LENGTH];
    const QByteArray material = QByteArray("VeltraneEnvelopeMac") + key;
    SHA256(reinterpret_cast<const unsigned char*>(material.constData()), static_cast<std::size_t>(material.size()), macKey);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    HMAC(EVP_sha256(), macKey, sizeof macKey, reinterpret_cast<const unsigned char*>(out.constData()), static_cast<std::size_t>(out.size()),
         md, &mdLen);
    return out + QByteArray(reinterpret_cast<const char*>(md), Envelope::kTagSize);
}

// Message sizes around the slices and the threshold of the side-by-side work, in whole blocks of
// the plain part (time stamp 8 + nonce 16 + length 4 = 28 bytes come before the message).
std::vector<qsizetype> sizesAcrossSlices() {
    const qsizetype s = Envelope::kSliceSize, big = Envelope::kPiecesFrom, head = 8 + Envelope::kNonceSize + 4;
    std::vector<qsizetype> out{0, 1, 4, 5, 100};
    for (qsizetype whole : {s, 2 * s, big, big + s, 3 * big + 5 * s})
        for (qsizetype blocks : {-2, -1, 0, 1})
            for (qsizetype extra : {-1, 0, 3}) out.push_back(whole + blocks * Envelope::kBlockSize - head + extra);
    out.push_back(9 * big + 12345);  // several MiB, slices of every kind
    return out;
}

TEST(EnvelopeLarge, EveryMessageSizeAcrossTheSlicesRoundTripsAndIsSealedAsPlainOpenSslSealsIt) {
    for (const std::string_view key : {kKey, std::string_view("01234567"), std::string_view(ChannelKeys::kDefaultReceiveKey),
                                       std::string_view("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"
                                                        "00112233445566778899aabbccddeeff0011223344556677")}) {
        const Envelope env(key);
        for (const qsizetype n : sizesAcrossSlices()) {
            if (key != kKey && n > 2 * Envelope::kPiecesFrom) continue;  // the other key lengths on the smaller sizes
            const QByteArray message = patterned(n, static_cast<int>(n % 1000));
            const QByteArray sealed = env.seal(message);
            const OpenedEnvelope opened = env.openDetailed(sealed);
            ASSERT_EQ(opened.message, message) << "size " << n << " key " << key;
            const QByteArray reference = referenceSeal(key, message, sealed.mid(6, 8), opened.timestampMs, opened.nonce);
            ASSERT_EQ(sealed.size(), reference.size()) << "size " << n;
            EXPECT_TRUE(sealed == reference) << "size " << n << " key " << key;
            // Opened in its own block, too (the client's way).
            QByteArray moved = sealed;
            moved.detach();
            EXPECT_EQ(env.open(std::move(moved)), message) << "size " << n;
        }
    }
}

TEST(EnvelopeLarge, AnyChangedByteOfALargeEnvelopeIsRefusedWithTheTagMessage) {
    const Envelope env(kKey);
    const QByteArray sealed = env.seal(patterned(3 * Envelope::kPiecesFrom + 77, 5));
    const qsizetype s = Envelope::kSliceSize, h = Envelope::kHeaderSize, end = sealed.size() - Envelope::kTagSize;
    // the version (lowered to 1), the IV, the first block, either side of slice and piece boundaries,
    // the last block, the tag
    std::vector<qsizetype> at{5,
                              6,
                              13,
                              h,
                              h + 7,
                              h + s - 1,
                              h + s,
                              h + s + 8,
                              h + Envelope::kPiecesFrom,
                              h + 17 * s + 3,
                              end - 8,
                              end - 1,
                              end,
                              end + 7,
                              sealed.size() - 1};
    for (const qsizetype i : at) {
        QByteArray bad = sealed;
        bad[i] = static_cast<char>(bad[i] ^ (i == 5 ? 0x03 : 0x40));
        try {
            env.open(std::move(bad));
            ADD_FAILURE() << "byte " << i << " opened";
        } catch (const EnvelopeError& e) {
            EXPECT_STREQ(e.what(), "The enciphered message was changed on the way or sealed with another key.") << "byte " << i;
        }
    }
    // A large envelope cut by one block, or sealed with the other key.
    try {
        env.open(sealed.left(end - 8) + sealed.right(Envelope::kTagSize));
        ADD_FAILURE() << "cut envelope opened";
    } catch (const EnvelopeError& e) {
        EXPECT_STREQ(e.what(), "The enciphered message was changed on the way or sealed with another key.");
    }
    EXPECT_THROW(Envelope(ChannelKeys::kDefaultReceiveKey).open(sealed), EnvelopeError);
    try {
        env.open(sealed.left(sealed.size() - 3));
        ADD_FAILURE() << "envelope cut inside a block opened";
    } catch (const EnvelopeError& e) {
        EXPECT_STREQ(e.what(), "The enciphered message is cut short.");
    }
    EXPECT_EQ(env.open(sealed), patterned(3 * Envelope::kPiecesFrom + 77, 5));  // the good one still opens
}

TEST(EnvelopeLarge, TwoThreadsSealAndOpenLargeMessagesAtOnce) {
    const Envelope env(kKey);
    const Envelope other(ChannelKeys::kDefaultReceiveKey);
    const QByteArray first = patterned(2 * Envelope::kPiecesFrom + 9, 1),
                     second = patterned(Envelope::kPiecesFrom + 3 * Envelope::kSliceSize + 1, 2);
    // Each thread seals its own message with the shared envelope and opens the other thread's.
    const QByteArray sealedFirst = env.seal(first), sealedSecond = other.seal(second);
    int goodA = 0, goodB = 0;
    std::thread a([&] {
        for (int k = 0; k < 6; ++k) {
            goodA += env.open(env.seal(first)) == first;
            goodA += other.open(sealedSecond) == second;
        }
    });
    std::thread b([&] {
        for (int k = 0; k < 6; ++k) {
            goodB += other.open(other.seal(second)) == second;
            goodB += env.open(sealedFirst) == first;
        }
    });
    a.join();
    b.join();
    EXPECT_EQ(goodA, 12);
    EXPECT_EQ(goodB, 12);
}

}  // namespace

// A reader that does not decipher ahead (the server reading anyone's requests) spends no deciphering
// on a large envelope whose tag is wrong; a good one is deciphered exactly once, whole. A reader that
// deciphers ahead (the client reading its server's replies) opens the same envelopes and refuses the
// same changed bytes.
TEST(EnvelopeLarge, AStrangersLargeEnvelopeIsNotDecipheredBeforeItsTagIsFoundGood) {
    const Envelope sealer(kKey);
    const QByteArray message = patterned(5 * Envelope::kPiecesFrom + 3 * Envelope::kSliceSize + 11, 9);
    const QByteArray sealed = sealer.seal(message);
    const qsizetype cipherSize = sealed.size() - Envelope::kHeaderSize - Envelope::kTagSize;
    for (const bool ahead : {false, true}) {
        Envelope reader(kKey);
        reader.setDecipherAhead(ahead);
        for (const qsizetype i :
             {Envelope::kHeaderSize + 3, sealed.size() / 2, sealed.size() - Envelope::kTagSize - 1, sealed.size() - 1}) {
            QByteArray bad = sealed;
            bad[i] = static_cast<char>(bad[i] ^ 0x10);
            const std::uint64_t before = Envelope::bytesDeciphered();
            EXPECT_THROW(reader.open(std::move(bad)), EnvelopeError) << "byte " << i << (ahead ? " ahead" : "");
            if (!ahead) {
                EXPECT_EQ(Envelope::bytesDeciphered() - before, 0u) << "byte " << i;
            }
        }
        const std::uint64_t before = Envelope::bytesDeciphered();
        EXPECT_EQ(reader.open(sealed), message) << (ahead ? "ahead" : "after the tag");
        EXPECT_EQ(Envelope::bytesDeciphered() - before, static_cast<std::uint64_t>(cipherSize)) << (ahead ? "ahead" : "after the tag");
    }
}

#pragma once
// The channel envelope: a binary message enciphered with Blowfish for the trip over HTTP. Client
// and server share this one codec.
//
//   bytes      content
//   0..4       "roroc" (a plain reader refuses it: "encryption is active on the other side")
//   5          envelope version, 2 (1 is still read)
//   6..13      IV: 8 random bytes, new for every message
//   14..14+n   Blowfish-CBC(key, IV, sealed part)
//   last 16    tag: the first 16 bytes of HMAC-SHA256(mac key, bytes 0 .. 14+n-1)
//
// The sealed part of version 2 is [int64 LE time stamp, ms since 1970 UTC][16 random bytes, the
// nonce][uint32 LE message length][message][PKCS#7 padding 1..8]; of version 1 it lacks the time
// stamp and the nonce. A receiver refuses a version 2 request whose time stamp is outside its window
// or whose nonce it has seen (a replayed request).
//
// The cipher key is the key's bytes (the settings hold it as hexadecimal digits); the mac key is
// SHA-256 of "VeltraneEnvelopeMac" followed by those bytes. The tag is checked before any
// deciphered byte is looked at, so a changed, cut or foreign envelope is refused as a whole. A reader
// deciphers nothing before the tag is found good, unless it trusts its peer and deciphers ahead (the
// client reading its server's replies: a large envelope is then deciphered while the tag is computed,
// and wiped when it is wrong). The cipher is OpenSSL's Blowfish-CBC, the IVs and nonces OpenSSL's
// random bytes.
//
// The client enciphers requests with its send key and deciphers replies with its receive key; the
// server does the opposite with the same two keys.

#include "veltrane/remoting/errors.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <string_view>

namespace veltrane::remoting {

// The keys of the channel, as the settings hold them (hexadecimal digits). The defaults are the
// installation's keys; every place that needs a key starts from these.
struct ChannelKeys {
    static constexpr std::string_view kDefaultSendKey = "3B7E0A58C1F4962DE8A0B35C7F1D2A94";
    static constexpr std::string_view kDefaultReceiveKey = "A5F1C83E07B29D4618E3F0A7C5B6D219";

    QByteArray sendKey = QByteArray(kDefaultSendKey.data(), kDefaultSendKey.size());
    QByteArray receiveKey = QByteArray(kDefaultReceiveKey.data(), kDefaultReceiveKey.size());
};

// A key that is not 8 to 112 hexadecimal digits (4 to 56 bytes) in even count.
class EnvelopeKeyError : public RemotingError {
public:
    using RemotingError::RemotingError;
};

// An envelope that cannot be opened: cut, changed, of another version, or sealed with another key.
class EnvelopeError : public RemotingError {
public:
    using RemotingError::RemotingError;
};

// What an opened envelope held besides the message.
struct OpenedEnvelope {
    QByteArray message;
    int version = 0;
    qint64 timestampMs = 0;  // version 2: when it was sealed (ms since 1970 UTC)
    QByteArray nonce;        // version 2: 16 random bytes
};

class Envelope {
public:
    static constexpr std::string_view kMarker = "roroc";
    static constexpr unsigned char kVersion = 2;
    static constexpr unsigned char kVersion1 = 1;
    static constexpr qsizetype kNonceSize = 16;
    static constexpr qsizetype kHeaderSize = 14;  // marker, version, IV
    static constexpr qsizetype kTagSize = 16;
    static constexpr qsizetype kBlockSize = 8;
    // The smallest envelope: header, one block, tag.
    static constexpr qsizetype kMinSize = kHeaderSize + kBlockSize + kTagSize;
    // Envelopes this large and larger are deciphered on several threads (while their tag is
    // computed, when deciphering ahead), and their tag is computed beside the cipher when they are
    // sealed ...
    static constexpr qsizetype kPiecesFrom = qsizetype(1) << 20;
    // ... slice by slice, in slices of this many bytes.
    static constexpr qsizetype kSliceSize = qsizetype(64) << 10;

    // A codec for one key given as hexadecimal digits; throws EnvelopeKeyError.
    explicit Envelope(std::string_view hexKey);
    ~Envelope();
    Envelope(Envelope&&) noexcept;
    Envelope& operator=(Envelope&&) noexcept;
    Envelope(const Envelope&) = delete;
    Envelope& operator=(const Envelope&) = delete;

    // Enciphers a message with a fresh random IV, the clock's time and a fresh nonce (version 2),
    // straight into the envelope (the message is read once and not copied).
    QByteArray seal(const QByteArray& message) const;
    // The same in the old layout without time stamp and nonce (version 1), for old peers and tests.
    QByteArray sealVersion1(const QByteArray& message) const;
    // Checks and deciphers an envelope; throws EnvelopeError.
    QByteArray open(const QByteArray& envelope) const;
    // The same, deciphering in the envelope's own block: the message returned is a part of it.
    QByteArray open(QByteArray&& envelope) const;
    // Either version, with the time stamp and nonce of version 2.
    OpenedEnvelope openDetailed(QByteArray envelope) const;

    // A reader that trusts its peer (the client's channel reading its server's replies) may decipher
    // a large envelope's slices while its tag is still computed; off by default, so that bytes from
    // anyone else cost no deciphering before their tag is found good.
    void setDecipherAhead(bool ahead);

    // Bytes this process has deciphered (all envelopes together).
    static std::uint64_t bytesDeciphered();

    // True when the bytes begin with the marker "roroc".
    static bool isSealed(const QByteArray& bytes);

    // Raw Blowfish on one 8-byte block (ECB), for checking the cipher against published vectors.
    static QByteArray encryptBlock(const QByteArray& key, const QByteArray& block);

private:
    QByteArray sealAs(const QByteArray& message, unsigned char version) const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The bytes of a key written as hexadecimal digits; throws EnvelopeKeyError.
QByteArray keyFromHex(std::string_view hexKey);

}  // namespace veltrane::remoting

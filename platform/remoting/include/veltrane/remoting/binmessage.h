#pragma once
// BinMessage: the binary message in which every remote call and its reply travel.
//
// Frame (28-byte header, then the body):
//   0..4   "RO107"
//   5      flags: bit 0 = the body is one zlib stream (bodies of 4096 bytes and more)
//   6      kind: 0 request or reply, 1 server exception, 2 event
//   7..11  zero
//   12..27 client id, a GUID with its first three fields little-endian
// Body of kind 0: service name, method name (int32 length + UTF-8 each), then the values.
// Body of kind 1: exception class name, message text (int32 length + UTF-8 each).
//
// A message carries one call at a time. A client call runs:
//   startRequest() -> write the parameters -> encode() -> channel -> decode(reply) ->
//   readReplyHeader() (raises a server exception) -> read the results -> releaseBody()
// and the server side:
//   decode(request) -> readNames() -> read the parameters -> startReply() or writeException() ->
//   write the results -> encode().
// Not thread-safe: one message belongs to one thread at a time.

#include "veltrane/remoting/types.h"
#include "veltrane/remoting/variant.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace veltrane::remoting {

class TROComplexType;
class TROArray;
struct ClassInfo;

enum class MessageKind : std::uint8_t {
    Message = 0,    // request or reply
    Exception = 1,  // server exception
    Event = 2,
};

struct MessageNames {
    std::string service;
    std::string method;
};

class BinMessage {
public:
    static constexpr qsizetype kHeaderSize = 28;
    static constexpr qsizetype kCompressionThreshold = 4096;  // bodies this long and longer are compressed
    static constexpr qsizetype kMaxNameLength = 256;          // service, method and exception class names
    static constexpr qsizetype kMaxExceptionTextLength = 65536;
    static constexpr qsizetype kDefaultMaxBodySize = qsizetype(256) << 20;  // inflation limit
    static constexpr std::string_view kSignature = "RO107";

    // A new message with a random client id, compression on and an empty body.
    BinMessage();
    // ... with the given client id (no random id is drawn).
    explicit BinMessage(const QUuid& clientId);

    // The zlib level of compressed bodies in this process (0-9; -1: zlib's default, which the
    // client keeps). Readers inflate any level; the server packs its replies faster.
    static void setDefaultCompressionLevel(int level);
    static int defaultCompressionLevel();
    // Bodies of kPiecesFrom bytes and more are compressed in pieces on several threads into one
    // zlib stream. The number of threads: at most 4, and no more than the machine's cores; 1 packs
    // every body in one piece. 0 restores the default.
    static constexpr qsizetype kPiecesFrom = qsizetype(4) << 20;
    static void setCompressionThreads(int threads);

    QUuid clientId() const { return clientId_; }
    void setClientId(const QUuid& id) { clientId_ = id; }
    bool useCompression() const { return useCompression_; }
    void setUseCompression(bool on) { useCompression_ = on; }
    // Largest body that decode() inflates; a compressed body that grows beyond it is refused.
    qsizetype maxBodySize() const { return maxBodySize_; }
    void setMaxBodySize(qsizetype size) { maxBodySize_ = size; }

    MessageKind kind() const { return kind_; }
    // The library literal handed to the last startRequest(); it never travels.
    const std::string& library() const { return library_; }
    // The plain body (a copy, for inspection), its size and the read position in it.
    QByteArray body() const { return bodySize() ? buffer_.sliced(kHeaderSize) : QByteArray(); }
    qsizetype bodySize() const { return buffer_.size() > kHeaderSize ? buffer_.size() - kHeaderSize : 0; }
    qsizetype readPosition() const { return readPos_ - kHeaderSize; }
    qsizetype remaining() const { return buffer_.size() > readPos_ ? buffer_.size() - readPos_ : 0; }

    // --- starting and ending a body ---
    // Drops any previous body and begins a request (kind 0) with the service and method names.
    void startRequest(std::string_view library, std::string_view service, std::string_view method);
    // Drops any previous body and begins a reply (kind 0) with the given names.
    void startReply(std::string_view service, std::string_view method);
    // Drops any previous body and begins an event message (kind 2): the sink's name stands in the
    // place of the service name, the event's name in the place of the method name.
    void startEvent(std::string_view library, std::string_view sink, std::string_view event);
    // Drops any previous body and writes a server exception (kind 1): class name and text (UTF-8).
    void writeException(std::string_view className, std::string_view message);
    // Frees the body, so that the message holds nothing between calls.
    void releaseBody();

    // --- the frame ---
    // Header and body; the body compressed when compression is on and it is 4096 bytes or longer.
    // A plain message shares the message's own buffer (no copy).
    QByteArray encode() const;
    // Reads a received message: checks the signature, takes over its kind and client id, inflates
    // a compressed body and positions the reader at the start of the body. On error the body is
    // released and the client id is left as it was. The QByteArray form keeps a plain message's
    // bytes shared instead of copying them.
    void decode(const char* data, qsizetype size);
    void decode(const QByteArray& data);

    // --- reading the start of a body ---
    // The two names at the start of a kind-0 body (each at most 256 bytes).
    MessageNames readNames();
    // For a server exception (kind 1) reads its class name and text and raises it as the
    // registered class, else as UnregisteredServerException; for other kinds reads the names.
    MessageNames readReplyHeader();
    [[noreturn]] void raiseServerException();

    // --- values (little-endian) ---
    void writeString(const QByteArray& gbk);  // String: the bytes as they are
    void writeText(const QString& text);      // String from Qt text, converted to GBK
    void writeWideString(const QString& text);
    void writeInteger(std::int32_t value);
    void writeInt64(std::int64_t value);
    void writeDouble(double value);
    void writeDateTime(TDateTime value);
    void writeBoolean(bool value);
    void writeEnum(std::uint32_t ordinal);
    void writeVariant(const Variant& value);
    void writeBinary(const Binary& stream);  // std::nullopt travels as the byte 0
    // The same; a large stream with room in front of its bytes becomes the message's block
    // (no copy), and is left empty.
    void writeBinary(Binary&& stream);
    void writeStruct(const TROComplexType* value);  // nullptr travels as the byte 0
    void writeArray(const TROArray* value);         // nullptr travels as the byte 0

    QByteArray readString();
    QString readText();  // String converted from GBK
    QString readWideString();
    std::int32_t readInteger();
    std::int64_t readInt64();
    double readDouble();
    TDateTime readDateTime();
    bool readBoolean();       // the low byte of four, non-zero is true
    std::uint8_t readEnum();  // the low byte of four
    Variant readVariant();
    Binary readBinary();  // a large stream shares the message's block
    // A structure of the expected class or of a class derived from it; nullptr when absent.
    std::unique_ptr<TROComplexType> readStruct(const ClassInfo& expected);
    template <class T>
    std::unique_ptr<T> readStruct();  // defined in complextype.h
    template <class A>
    std::unique_ptr<A> readArray();  // defined in roarray.h

    // Raw pieces for the complex types.
    void writePresent(bool present);
    bool readPresent();
    std::int32_t readCount(std::int64_t minItemSize);

private:
    void writeName(std::string_view name);
    std::string readName(qsizetype limit);
    void begin(MessageKind kind);
    QByteArray& writeBuffer() {
        if (buffer_.size() < kHeaderSize) buffer_ = QByteArray(kHeaderSize, '\0');
        return buffer_;
    }
    void checkHeader(const char* data, qsizetype size) const;
    void adoptHeader(const char* data);

    QUuid clientId_;
    MessageKind kind_ = MessageKind::Message;
    bool useCompression_ = true;
    qsizetype maxBodySize_ = kDefaultMaxBodySize;
    std::string library_;
    // The header's room followed by the body: a plain message is encoded in place.
    mutable QByteArray buffer_;
    qsizetype readPos_ = kHeaderSize;  // in buffer_
    // The last class resolved by readStruct(), so that the items of an array resolve once.
    const ClassInfo* lastClass_ = nullptr;
    const ClassInfo* lastExpected_ = nullptr;
    std::uint64_t lastGeneration_ = 0;
    std::string lastClassName_;
};

// Releases the message's body when the scope ends, whether the call succeeded or failed.
class BodyReleaser {
public:
    explicit BodyReleaser(BinMessage& message) : message_(message) {}
    ~BodyReleaser() { message_.releaseBody(); }
    BodyReleaser(const BodyReleaser&) = delete;
    BodyReleaser& operator=(const BodyReleaser&) = delete;

private:
    BinMessage& message_;
};

}  // namespace veltrane::remoting

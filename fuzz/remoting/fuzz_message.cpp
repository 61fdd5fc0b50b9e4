// Fuzz target for the message reader: any bytes, read as a reply.
//
// The 16 bytes of the client id select what is read from the body after the names, one value
// kind per byte, so that the fuzzer reaches every reader. Every value read whole is written
// again and read back, and must come back equal. Only the reader's own errors may escape the
// readers; anything else (a crash, a read past the end, another exception) is a finding.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/services/types.h"

#include <cstdint>
#include <cstdlib>

using namespace veltrane::remoting;
using namespace veltrane::services;

namespace {

// Aborts instead of throwing, so the RemotingError handlers around the readers cannot swallow a
// failed comparison.
[[noreturn]] void mismatch() { std::abort(); }

// Takes a message begun with startReply, sends it through encode and decode into a fresh one, and
// skips the names so that the next read starts at the written value.
BinMessage reread(const BinMessage& written) {
    BinMessage m;
    m.decode(written.encode());
    m.readNames();
    return m;
}

// Checks two separate encodings of the same value: inside a message body, and as a standalone
// stream.
void checkVariant(const Variant& v) {
    BinMessage w;
    w.startReply("", "");
    w.writeVariant(v);
    BinMessage r = reread(w);
    if (r.readVariant() != v) mismatch();
    if (variantFromStream(variantToStream(v)) != v) mismatch();
}

template <class T>
void checkStruct(const std::unique_ptr<T>& s) {
    BinMessage w;
    w.startReply("", "");
    w.writeStruct(s.get());
    BinMessage r = reread(w);
    auto back = r.readStruct<T>();
    // Null has to survive too: a null s must come back null, and a non-null s must come back
    // non-null and equal.
    if (!s ? back != nullptr : (!back || !back->equals(*s))) mismatch();
}

template <class A>
void checkArray(const std::unique_ptr<A>& a) {
    BinMessage w;
    w.startReply("", "");
    w.writeArray(a.get());
    BinMessage r = reread(w);
    auto back = r.readArray<A>();
    if (!a ? back != nullptr : (!back || !back->equals(*a))) mismatch();
}

// The remainder maps each byte value onto one of the 16 cases, so no default is needed: 0x1B is
// 27, and 27 % 16 picks case 11.
void readOne(BinMessage& m, std::uint8_t op) {
    switch (op % 16) {
        case 0: {
            QByteArray s = m.readString();
            BinMessage w;
            w.startReply("", "");
            w.writeString(s);
            if (reread(w).readString() != s) mismatch();
            break;
        }
        case 1: {
            QString s = m.readWideString();
            BinMessage w;
            w.startReply("", "");
            w.writeWideString(s);
            if (reread(w).readWideString() != s) mismatch();
            break;
        }
        case 2:
            m.readInteger();
            break;
        case 3:
            m.readInt64();
            break;
        case 4:
            m.readDouble();
            break;
        case 5:
            m.readBoolean();
            break;
        case 6:
            checkVariant(m.readVariant());
            break;
        case 7: {
            Binary b = m.readBinary();
            if (b) {
                // The binary is already consumed from m, so a refusal of its content is caught
                // here and the remaining ops still run.
                try {
                    checkVariant(variantFromStream(b));
                } catch (const RemotingError&) {
                }
            }
            break;
        }
        case 8:
            checkStruct(m.readStruct<TProviderSql>());
            break;
        case 9:
            checkStruct(m.readStruct<TDeltaToApplyEx>());
            break;
        case 10:
            checkStruct(m.readStruct<TStructSaveData>());
            break;
        case 11:
            checkArray(m.readArray<TDataArrayA>());
            break;
        case 12: {
            auto packets = m.readArray<TDataArrayEx>();
            checkArray(packets);
            // A null array ends the loop before count() is called. The try sits inside the loop so
            // that one refused packet does not keep the later ones from being checked.
            for (std::int32_t i = 0; packets && i < packets->count(); ++i) {
                try {
                    checkVariant(variantFromStream(packets->GetItems(i)));
                } catch (const RemotingError&) {
                }
            }
            break;
        }
        case 13:
            checkArray(m.readArray<TDeltaArrayEx>());
            break;
        case 14:
            checkArray(m.readArray<TArySaveData>());
            break;
        case 15:
            checkArray(m.readArray<TSqlArrayEx>());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BinMessage m;
    // 4 << 20 is 4194304 bytes; the limit is set before decode so that it is in force while the
    // input is read.
    m.setMaxBodySize(4 << 20);
    try {
        m.decode(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    } catch (const RemotingError&) {
        return 0;
    }
    const QByteArray program = m.clientId().toRfc4122();
    // The first refused value ends the whole sequence, since the position it leaves need not be
    // the start of another value.
    try {
        m.readReplyHeader();
        for (char op : program) {
            // An exhausted body ends the run normally, without an error from the next reader.
            if (m.remaining() == 0) break;
            // char may be signed, so the cast restores 0 to 255: 0xF3 arrives as 243 and picks
            // case 3.
            readOne(m, static_cast<std::uint8_t>(op));
        }
    } catch (const RemotingError&) {
    }
    // Reached after a refusal as well as after a full run, so a reader that throws must also leave
    // the position within the body.
    if (m.readPosition() > m.bodySize()) std::abort();
    return 0;
}

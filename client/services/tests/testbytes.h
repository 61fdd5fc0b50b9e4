#pragma once
// Golden bytes for the message tests: written as hex pairs with 'quoted ASCII' in between, e.g.
// "01 0C000000 'TProviderSql'". Spaces are ignored.

#include "veltrane/remoting/binmessage.h"

#include <QByteArray>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testbytes {

inline QByteArray bytes(std::string_view spec) {
    QByteArray out;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument(std::string("bad hex digit ") + c);
    };
    for (std::size_t i = 0; i < spec.size();) {
        char c = spec[i];
        if (c == ' ') {
            ++i;
        } else if (c == '\'') {
            std::size_t end = spec.find('\'', i + 1);
            if (end == std::string_view::npos) throw std::invalid_argument("unterminated quote");
            out.append(spec.data() + i + 1, static_cast<qsizetype>(end - i - 1));
            i = end + 1;
        } else {
            if (i + 1 >= spec.size()) throw std::invalid_argument("odd hex digits");
            out.append(static_cast<char>(nibble(c) * 16 + nibble(spec[i + 1])));
            i += 2;
        }
    }
    return out;
}

inline std::string hex(const QByteArray& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (qsizetype i = 0; i < b.size(); ++i) {
        auto c = static_cast<unsigned char>(b[i]);
        if (i) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string golden(std::string_view spec) { return hex(bytes(spec)); }

// The body a writer produces after the two (empty) names of a reply.
template <class Write>
QByteArray valueBytes(Write&& write) {
    veltrane::remoting::BinMessage m;
    m.startReply("", "");
    write(m);
    return m.body().mid(8);
}

// A whole message whose body is the two empty names followed by `values`, ready to be read.
inline QByteArray replyWith(const QByteArray& values) {
    return bytes("'RO107' 00 00 0000000000 00112233445566778899AABBCCDDEEFF 00000000 00000000") + values;
}

}  // namespace testbytes

/*
 * Turns text into SQL string literals and contains-style LIKE patterns, and into hexadecimal
 * digits of its upper-cased GBK bytes.
 */
#include "veltrane/core/helpers/sqltext.h"

#include "veltrane/os/gbk.h"

namespace veltrane::core {

QString QuotedStr(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (QChar c : text) {
        out += c;
        // An inner quote is doubled so that it doesn't end the literal: O'Neil becomes 'O''Neil'.
        if (c == QLatin1Char('\'')) out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

QString QuotedLike(const QString& text) { return QuotedStr(QLatin1Char('%') + text + QLatin1Char('%')); }

QString HexOfUpperText(const QString& text) {
    QString upper = text;
    // Done before the GBK conversion, since trail bytes of double-byte characters can equal a-z
    // codes.
    for (QChar& c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    const QByteArray bytes = os::toGbk(upper);
    QString out;
    out.reserve(bytes.size() * 2);
    for (char b : bytes) out += QString::number(static_cast<unsigned char>(b), 16).toUpper();
    return out;
}

}  // namespace veltrane::core

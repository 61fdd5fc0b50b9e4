#pragma once
// GBK text: the 8-bit code page in which the client keeps its String values, names in INI files
// and SQL text. Qt holds text as UTF-16; every String value that meets Qt goes through here.

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace veltrane::os {

// UTF-8 to GBK. A character GBK cannot hold becomes '?'.
std::string utf8ToGbk(std::string_view utf8);
// The same conversion written to `out`, which has room for at least utf8.size() bytes (GBK never
// takes more bytes than UTF-8); returns the bytes written. Characters of the Basic Multilingual
// Plane are looked up in a table filled from iconv as they first occur, so a long run of text costs
// no converter call; anything else (bad sequences, characters beyond the plane) goes through iconv.
std::size_t utf8ToGbkInto(std::string_view utf8, char* out);
// GBK to UTF-8. A byte sequence that is not GBK becomes U+FFFD.
std::string gbkToUtf8(std::string_view gbk);

QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& gbk);
QString fromGbk(std::string_view gbk);

// True when every character of the text can be held in GBK.
bool fitsGbk(const QString& text);

}  // namespace veltrane::os

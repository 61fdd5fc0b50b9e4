#pragma once
// Text that goes into SQL. Every value a user typed or chose (ids, names, conditions) is put into
// an SQL text only through QuotedStr, so a quote in it can never end the literal early and change
// the statement.

#include <QString>

namespace veltrane::core {

// The text as one SQL string literal: enclosed in single quotes, each single quote inside doubled.
// QuotedStr("01") == "'01'", QuotedStr("O'Neil") == "'O''Neil'", QuotedStr("") == "''".
QString QuotedStr(const QString& text);

// A LIKE pattern that finds the text anywhere, as one literal through QuotedStr:
// QuotedLike("ab") == "'%ab%'", QuotedLike("O'N") == "'%O''N%'". "%" and "_" typed keep their LIKE meaning.
QString QuotedLike(const QString& text);

// The stored-id form of a user id, as the rights and membership tables hold it: the text with its
// letters a-z upper-cased, each of its GBK bytes written as upper-case hexadecimal without padding
// (a byte below 16 gives one digit). "001" -> "303031", "abc" and "ABC" -> "414243".
QString HexOfUpperText(const QString& text);

}  // namespace veltrane::core

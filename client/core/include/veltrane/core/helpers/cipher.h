#pragma once
// The text cipher: one reversible way to store a short secret text. AES-256 in ECB mode over
// the plain text's bytes, behind their 4-byte little-endian length (not enciphered), the last
// block filled with zero bytes, written as upper-case hexadecimal digits (8 + 32 x k digits).
// The key is the first 32 bytes of the key text, zero-filled. Texts are taken byte for byte in
// GBK. And the machine identity used as a key.

#include "veltrane/core/helpers/errors.h"

#include <QString>

#include <string>
#include <string_view>

namespace veltrane::core {

// The run-time library's conversion error: a text that is no number.
class ConvertError : public Error {
public:
    using Error::Error;
};

// Byte forms (GBK bytes in, GBK bytes out).
std::string EncipherBytes(std::string_view plain, std::string_view key);
std::string DecipherBytes(std::string_view hex, std::string_view key);

// Text forms: the text and the key are taken in GBK.
// Empty plain text gives empty text.
QString EncipherText(const QString& plain, const QString& key);
// Empty input gives empty text. Raises Error("格式不正确！") when the enciphered part is no
// whole number of 16-byte blocks, and ConvertError for characters that are no hexadecimal
// digits. A wrong key is not detected. Characters of code 32 or below are removed from both
// ends of the result (the zero fill, and any blanks the text had at its ends).
QString DecipherText(const QString& hex, const QString& key);

// Two upper-case hexadecimal digits per byte.
std::string TextToHexDigits(std::string_view bytes);
// The inverse; upper and lower case accepted; a single digit at the end of an odd-length text
// is a byte of its own ("414" gives 0x41 0x04). Raises ConvertError for a non-digit.
std::string HexDigitsToText(std::string_view hex);

// Serial number of the machine's first physical disk, or empty text; read once per process.
QString GetDiskSerial();

// The key of the login password remembered in Client.ini: the trimmed disk serial. Where the
// machine shows no disk serial, a key derived from the system's machine id (never empty), so the
// remembered password is never kept under the all-zero key.
QString RememberedPasswordKey();
// The same rule with the inputs given (for tests and for callers that already read them).
QString RememberedPasswordKeyFrom(const QString& diskSerial, const QString& machineId, const QString& hostName);

}  // namespace veltrane::core

#pragma once
// Reading a packet for a reader that turns its values into its own at once (the server reading a
// change packet): no copies of the values' bytes, no QString on the way.

#include "veltrane/dataset/packet.h"

#include <QByteArray>
#include <cstddef>
#include <string>

namespace veltrane::dataset {

// DataPacket::read, its texts, bytes and packed decimals referring to `bytes` rather than copied:
// `bytes` must hold them until the reader is done with the packet and all it took from it.
DataPacket readPacketInPlace(const QByteArray& bytes);

// The text bcdToString gives for the same packed digits.
std::string bcdToText(const QByteArray& packed);

// GBK bytes as UTF-8, as the codec decodes them (decodeGbk's table, without a QString).
std::string decodeGbkToUtf8(const char* data, std::size_t size);

}  // namespace veltrane::dataset

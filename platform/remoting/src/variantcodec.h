#pragma once
// The Variant's wire form, shared by the message and by the streams that carry packets.

#include "bytestream.h"
#include "veltrane/remoting/variant.h"

namespace veltrane::remoting::detail {

void writeVariant(ByteWriter& out, const Variant& value);
Variant readVariant(ByteReader& in);

}  // namespace veltrane::remoting::detail

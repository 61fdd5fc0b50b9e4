/*
 * Returns a field's bytes by reference, with a static empty array when unset.
 */
#include "veltrane/remoting/complextype.h"

namespace veltrane::remoting {

const QByteArray& BinaryField::bytes() const {
    static const QByteArray empty;
    return value_ ? *value_ : empty;
}

}  // namespace veltrane::remoting

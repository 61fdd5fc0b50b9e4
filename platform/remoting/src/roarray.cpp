/*
 * Grows an array's capacity in steps: 8 becomes 12, 64 becomes 80, 100 becomes 125.
 */
#include "veltrane/remoting/roarray.h"

namespace veltrane::remoting {

std::int32_t TROArray::grownCapacity(std::int32_t capacity) {
    if (capacity < 9) return capacity + 4;
    if (capacity <= 64) return capacity + 16;
    return capacity + capacity / 4;
}

}  // namespace veltrane::remoting

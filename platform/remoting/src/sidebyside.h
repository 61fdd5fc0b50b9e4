#pragma once
// Work on a large message split into pieces that run side by side: the compression of a large
// body and the deciphering of a large envelope. The pieces run on the process's one pool
// (veltrane/os/workers.h); the calling thread takes its share.

#include "veltrane/os/workers.h"

#include <algorithm>
#include <thread>

namespace veltrane::remoting::detail {

// How many pieces a large message is split into: the machine's cores, at most 4.
inline int sideBySidePieces() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4); }

using os::Background;
using os::coresAvailable;
using os::runLater;
using os::runSideBySide;
using os::workerThreads;

}  // namespace veltrane::remoting::detail

#pragma once
// How often the client's globals were reached since the program started: the session record
// (GVar), the data modules (DM, HasDM, DM_Client, HasDM_Client, DM_Update) and the operation module
// (DMC_Operation). Code handed a context of its own reads none of them; a test compares the count
// before and after to show that.

#include <cstdint>

namespace veltrane::core {

std::uint64_t CountedGlobalReads();
// Counts one read (the accessors above call it).
void CountGlobalRead();

}  // namespace veltrane::core

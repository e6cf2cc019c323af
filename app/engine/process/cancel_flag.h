#pragma once

#include <atomic>

namespace reelsmith {

// Set by the thread that wants a piece of background work to stop; read by that work between its
// short waits. A null pointer where one is accepted means the work cannot be cancelled.
using CancelFlag = std::atomic<bool>;

inline bool is_set(const CancelFlag *flag)
{
    return flag && flag->load();
}

} // namespace reelsmith

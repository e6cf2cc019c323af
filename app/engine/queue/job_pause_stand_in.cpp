#include "app/engine/process/job.h"

// Stand-ins for Job::pause and Job::resume, which are being written next to the queue: weak
// definitions, so that the real ones replace them as soon as they are linked. Until then a paused
// queue job keeps running. This file goes once the real ones are merged.
namespace reelsmith {

__attribute__((weak)) void Job::pause() {}
__attribute__((weak)) void Job::resume() {}

} // namespace reelsmith

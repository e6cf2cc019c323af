/*
 * Runs one callable on a thread of its own, with a shared atomic flag to stop it.
 */
#include "app/engine/process/background.h"

namespace reelsmith {

BackgroundCall::BackgroundCall(Work work, QObject *parent)
    : QThread(parent)
    , _work(std::move(work))
{}

BackgroundCall::~BackgroundCall()
{
    stop();
}

void BackgroundCall::cancel()
{
    _cancelled.store(true);
}

bool BackgroundCall::is_cancelled() const
{
    return _cancelled.load();
}

void BackgroundCall::stop()
{
    cancel();
    wait();
}

void BackgroundCall::run()
{
    // A cancel before the thread gets here skips the work altogether.
    if (_work && !is_cancelled())
        _work(_cancelled);
}

} // namespace reelsmith

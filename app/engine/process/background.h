#pragma once

#include "app/engine/process/cancel_flag.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace reelsmith {

// Work that waits (a probe, a version check) run on a thread of its own, so that the GUI thread
// never waits on a child process. The work receives a cancel flag and is expected to look at it
// between short waits.
//
// Destroying a call cancels it and waits for its thread: an owner can never tear down a running
// thread, and the owner's children are destroyed with it.
class BackgroundCall : public QThread
{
    Q_OBJECT

public:
    using Work = std::function<void(const CancelFlag &cancelled)>;

    explicit BackgroundCall(Work work, QObject *parent = nullptr);
    ~BackgroundCall() override;

    // Asks the work to stop; returns at once.
    void cancel();
    bool is_cancelled() const;

    // Cancels and waits until the thread has ended.
    void stop();

protected:
    void run() override;

private:
    Work _work;
    CancelFlag _cancelled{false};
};

// Runs work on a thread of its own and calls done with its result on the receiver's thread once it
// has finished. The call is a child of receiver: nothing is delivered after a cancel or once
// receiver is gone, and receiver's destruction stops the call. The call deletes itself after
// delivering.
template <typename Result>
BackgroundCall *run_in_background(QObject *receiver,
                                  std::function<Result(const CancelFlag &cancelled)> work,
                                  std::function<void(Result result)> done)
{
    auto result = std::make_shared<std::optional<Result>>();
    auto *call = new BackgroundCall(
        [work = std::move(work), result](const CancelFlag &cancelled) {
            *result = work(cancelled);
        },
        receiver);
    QObject::connect(call,
                     &QThread::finished,
                     receiver,
                     [call, result, done = std::move(done)] {
                         const bool delivered = !call->is_cancelled() && result->has_value();
                         call->deleteLater();
                         if (delivered)
                             done(std::move(**result));
                     });
    call->start();
    return call;
}

} // namespace reelsmith

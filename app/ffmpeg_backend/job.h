#pragma once

#include <QString>
#include <QThread>

#include <atomic>

namespace reelsmith {

// A background job: one thread that runs ffmpeg and reports through four signals. Exactly one of
// finished_ok and finished_error is emitted per run, and it is always the last signal.
//
// Destroying a job that still runs cancels it and waits for its thread, so an owner can never tear
// a running job thread down (which would abort the process) or leave its child behind.
class Job : public QThread
{
    Q_OBJECT

public:
    explicit Job(QObject *parent = nullptr);
    ~Job() override;

    // Asks the job to stop; returns at once. Safe from any thread, before start or after the end.
    void cancel();
    bool is_cancelled() const;

signals:
    void progress(double percent);
    void log_output(const QString &text);
    void finished_ok(const QString &message);
    void finished_error(const QString &message);

protected:
    std::atomic<bool> _cancelled{false};
};

} // namespace reelsmith

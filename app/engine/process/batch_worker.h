#pragma once

#include "app/engine/process/job.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace reelsmith {

// One file of a batch: ffmpeg's arguments (without "-y" "-hide_banner"), the expected length of
// its timeline in seconds (0 when unknown: no movement until the file ends) and the file it writes
// (claimed right before its ffmpeg starts and checked after it ends, see Job::_run_ffmpeg; empty
// for none). A file whose name is taken by then is that file's error; the batch goes on.
struct BatchTask
{
    QStringList args = {};
    double duration = 0.0;
    QString planned_output = {};
};

// Runs several ffmpeg commands one after the other on one thread, with one progress bar for all:
// every file has an equal share of it. A failed file is recorded and the next one starts; a cancel
// stops the whole batch.
class BatchFFmpegWorker : public Job
{
    Q_OBJECT

public:
    explicit BatchFFmpegWorker(const std::vector<BatchTask> &tasks, QObject *parent = nullptr);
    ~BatchFFmpegWorker() override;

    const std::vector<BatchTask> tasks;

signals:
    // Emitted as file number (from 1) of total starts.
    void batch_progress(int number, int total);

protected:
    void run() override;

private:
    void _run_job();
};

} // namespace reelsmith

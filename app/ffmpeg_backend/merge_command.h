#pragma once

#include "app/ffmpeg_backend/concat_list.h"
#include "app/ffmpeg_backend/platform.h"
#include "app/ffmpeg_backend/worker.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace reelsmith {

struct MergeOptions
{
    QStringList input_paths = {};
    QString output_path = {};
    bool reencode = false;
    // Where a stream-copy merge writes its list file; the system's temporary folder when empty.
    QString list_folder = {};
    Platform platform = host_platform();
};

// The arguments of one merge and, for a stream copy, the list file they name. The file has to
// outlive ffmpeg's run: hand the whole command to a MergeWorker.
struct MergeCommand
{
    QStringList args;
    std::unique_ptr<ConcatListFile> list_file; // absent when re-encoding
};

// Stream copy: writes a new concat list of the inputs (see ConcatListFile::write, which refuses
// paths with line breaks and reports a list it cannot write) and returns "-f concat -safe 0 -i
// LIST -c copy OUT". Re-encode: "-i" per input, then a concat filter graph taking one video and one
// audio stream of every input, mapped to the output; no list file.
MergeCommand build_merge_command(const MergeOptions &options);

// The job of a merge: an FFmpegWorker that owns the command's list file and removes it as soon as
// the job has ended, however it ended, or when the job is destroyed without having run.
class MergeWorker : public FFmpegWorker
{
    Q_OBJECT

public:
    explicit MergeWorker(MergeCommand command, QObject *parent = nullptr);
    ~MergeWorker() override;

    // The list file's path; empty for a re-encode.
    const QString list_file_path;

protected:
    void run() override;

private:
    std::unique_ptr<ConcatListFile> _list_file;
};

} // namespace reelsmith

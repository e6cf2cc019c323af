/*
 * Joins several files into one with ffmpeg, either by stream copy through a list file or by
 * re-encoding through a filter graph. Ownership of the list file passes from the builder, inside
 * the command, to the worker, which keeps it until the ffmpeg run has ended.
 */
#include "app/ffmpeg_backend/merge_command.h"

#include <utility>

namespace reelsmith {

MergeCommand build_merge_command(const MergeOptions &options)
{
    MergeCommand command;
    if (!options.reencode) {
        command.list_file =
            ConcatListFile::write(options.input_paths, options.list_folder, options.platform);
        // Without "-safe 0" the concat demuxer rejects absolute paths in the list.
        command.args = {QStringLiteral("-f"),
                        QStringLiteral("concat"),
                        QStringLiteral("-safe"),
                        QStringLiteral("0"),
                        QStringLiteral("-i"),
                        command.list_file->path(),
                        QStringLiteral("-c"),
                        QStringLiteral("copy"),
                        options.output_path};
        return command;
    }

    QString graph;
    for (qsizetype i = 0; i < options.input_paths.size(); ++i) {
        command.args << QStringLiteral("-i") << options.input_paths.at(i);
        graph += QStringLiteral("[%1:v][%1:a]").arg(i);
    }
    // Two inputs give "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[outv][outa]".
    graph += QStringLiteral("concat=n=%1:v=1:a=1[outv][outa]").arg(options.input_paths.size());
    command.args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
                 << QStringLiteral("[outv]") << QStringLiteral("-map") << QStringLiteral("[outa]")
                 << options.output_path;
    return command;
}

// The path is read before the pointer is moved away, because list_file_path is declared ahead of
// _list_file.
MergeWorker::MergeWorker(MergeCommand command, QObject *parent)
    : FFmpegWorker(command.args, 0.0, parent)
    , list_file_path(command.list_file ? command.list_file->path() : QString())
    , _list_file(std::move(command.list_file))
{
}

// Waiting in ~Job would come too late: _list_file is destroyed before the base class.
MergeWorker::~MergeWorker()
{
    // The job thread may still be running ffmpeg on the list; the file goes once it has ended.
    _stop_and_wait();
}

void MergeWorker::run()
{
    FFmpegWorker::run();
    // ffmpeg has exited, whatever the outcome: nothing reads the list any more.
    if (_list_file)
        _list_file->remove();
}

} // namespace reelsmith

#pragma once

#include "app/engine/process/cancel_flag.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace reelsmith {

// How one short run of ffprobe or ffmpeg (a probe, a tag read, a -version check) ended.
struct ToolRun
{
    enum class End {
        Finished,      // the program ended by itself, normally or by a signal
        NotStarted,    // it could not be started
        TimedOut,      // the time limit passed; it has been killed and reaped
        Cancelled,     // the cancel flag was seen; it has been killed and reaped
        TooMuchOutput, // it wrote more than the output limit; it has been killed and reaped
    };
    End end = End::NotStarted;
    bool normal_exit = false; // Finished only: false when a signal ended it
    int exit_code = 0;        // Finished and normal_exit only
    QByteArray output;        // standard output, with standard error too when merged

    bool finished() const { return end == End::Finished; }
    // Finished by itself with exit status 0.
    bool succeeded() const { return finished() && normal_exit && exit_code == 0; }
};

// What run_tool keeps of a tool's output at most unless told otherwise: far more than ffprobe
// writes about any real file.
constexpr qsizetype TOOL_OUTPUT_LIMIT = qsizetype(64) * 1024 * 1024;

// Runs program with arguments on the calling thread and waits for it at most time_limit_ms,
// prepared like every child (prepare_child_process): standard output captured, standard
// error discarded or, with merge_error, captured with it. The output is read as it arrives; once
// it passes output_limit bytes the child is ended (TooMuchOutput). The cancel flag is looked at
// every 100 ms; a time-out or a cancel kills the child's whole process group
// (end_child_process); with the flag set already, nothing is started. The child has always ended
// when this returns.
ToolRun run_tool(const QString &program,
                 const QStringList &arguments,
                 int time_limit_ms,
                 const CancelFlag *cancel = nullptr,
                 bool merge_error = false,
                 qsizetype output_limit = TOOL_OUTPUT_LIMIT);

} // namespace reelsmith

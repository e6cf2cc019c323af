#include "app/engine/process/tool_run.h"

#include "app/engine/process/child_process.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

namespace reelsmith {

namespace {

// How often a running tool's cancel flag is looked at.
constexpr int CANCEL_POLL_MS = 100;

} // namespace

ToolRun run_tool(const QString &program,
                 const QStringList &arguments,
                 int time_limit_ms,
                 const CancelFlag *cancel,
                 bool merge_error,
                 qsizetype output_limit)
{
    ToolRun run;
    // Work cancelled before its tool started (a probe that waited for another's result) starts
    // nothing.
    if (is_set(cancel)) {
        run.end = ToolRun::End::Cancelled;
        return run;
    }
    QProcess process;
    if (merge_error)
        process.setProcessChannelMode(QProcess::MergedChannels);
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    prepare_child_process(process);
    const QDeadlineTimer deadline(time_limit_ms);
    process.start(program, arguments);
    if (!process.waitForStarted(int(std::max<qint64>(deadline.remainingTime(), 1))))
        return run;
    // The output is taken as it arrives, so that no more than the limit (and the last piece read)
    // is ever held; short waits, so that a cancel is seen soon, also while the program hangs.
    for (;;) {
        process.waitForReadyRead(int(std::min<qint64>(CANCEL_POLL_MS, deadline.remainingTime())));
        run.output += process.readAllStandardOutput();
        if (run.output.size() > output_limit) {
            end_child_process(process);
            run.end = ToolRun::End::TooMuchOutput;
            return run;
        }
        if (process.state() == QProcess::NotRunning)
            break;
        const bool cancelled = is_set(cancel);
        if (cancelled || deadline.hasExpired()) {
            end_child_process(process);
            run.end = cancelled ? ToolRun::End::Cancelled : ToolRun::End::TimedOut;
            return run;
        }
    }
    run.end = ToolRun::End::Finished;
    run.normal_exit = process.exitStatus() == QProcess::NormalExit;
    run.exit_code = run.normal_exit ? process.exitCode() : 0;
    return run;
}

} // namespace reelsmith

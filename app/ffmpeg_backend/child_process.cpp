#include "app/ffmpeg_backend/child_process.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace reelsmith {

namespace {

#ifdef Q_OS_WIN
// One job object for the life of the application; the system closes its handle when the
// application ends, and then kills every process in it.
HANDLE application_job()
{
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(
                created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return created;
    }();
    return job;
}
#endif

} // namespace

void prepare_child_process(QProcess &process)
{
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *arguments) { arguments->flags |= CREATE_NO_WINDOW; });
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        const HANDLE job = application_job();
        if (!job)
            return;
        const HANDLE child = OpenProcess(
            PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()));
        if (child) {
            AssignProcessToJobObject(job, child);
            CloseHandle(child);
        }
    });
#elif defined(Q_OS_LINUX)
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child, before ffmpeg: only calls that are safe after fork.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The application may have died before the line above took effect.
        if (getppid() != parent)
            _exit(127);
    });
#endif
}

} // namespace reelsmith

#include "app/engine/process/child_process.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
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

#ifdef Q_OS_WIN
// NtSuspendProcess and NtResumeProcess of ntdll, which suspend or resume every thread of a process.
using NtProcessCall = LONG(NTAPI *)(HANDLE);
NtProcessCall ntdll_process_call(const char *name)
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<NtProcessCall>(GetProcAddress(ntdll, name)) : nullptr;
}
#endif

#ifndef Q_OS_WIN
// How long end_child_process waits at most for the rest of a killed child's process group.
constexpr int GROUP_EXIT_WAIT_MS = 2000;
#endif

} // namespace

void prepare_child_process(QProcess &process)
{
    process.setStandardInputFile(QProcess::nullDevice());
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
#else
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child, before ffmpeg: only calls that are safe after fork.
        setsid();
#ifdef Q_OS_LINUX
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        // The application may have died before the lines above took effect.
        if (getppid() != parent)
            _exit(127);
    });
#endif
}

void end_child_process(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
#ifndef Q_OS_WIN
    // The child's process group has its process id (see setsid above). Right after the start the
    // child may not lead it yet; the kill of the child itself below covers that moment.
    const auto group = static_cast<pid_t>(process.processId());
    if (group > 0)
        ::kill(-group, SIGKILL);
#endif
    process.kill();
    process.waitForFinished(-1);
#ifndef Q_OS_WIN
    // The child's own children (ffmpeg behind a wrapper script) die of the same signal, but on a
    // busy machine only a moment later: wait until the group is gone, so that no ffmpeg still
    // writes when this returns. Bounded, in case a member cannot be reaped.
    if (group > 0) {
        for (int waited_ms = 0; waited_ms < GROUP_EXIT_WAIT_MS && ::kill(-group, 0) == 0;
             ++waited_ms)
            ::usleep(1000);
    }
#endif
}

void suspend_child_process(QProcess &process, bool suspended)
{
    if (process.state() == QProcess::NotRunning)
        return;
#ifdef Q_OS_WIN
    static const NtProcessCall suspend = ntdll_process_call("NtSuspendProcess");
    static const NtProcessCall resume = ntdll_process_call("NtResumeProcess");
    const NtProcessCall call = suspended ? suspend : resume;
    const HANDLE child =
        OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, static_cast<DWORD>(process.processId()));
    if (!child)
        return;
    if (call)
        call(child);
    CloseHandle(child);
#else
    // The group as in end_child_process, and the child itself for the moment before it leads it.
    const auto group = static_cast<pid_t>(process.processId());
    if (group <= 0)
        return;
    const int signal = suspended ? SIGSTOP : SIGCONT;
    ::kill(-group, signal);
    ::kill(group, signal);
#endif
}

} // namespace reelsmith

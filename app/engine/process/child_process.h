#pragma once

class QProcess;

namespace reelsmith {

// What every child process of the application (jobs, probes, version checks, tag reads) gets
// before it is started, so that none can outlive the application, however it ends, and none
// touches the terminal the application may have been started from:
// - standard input is the null device;
// - elsewhere than on Windows, the child leads a session of its own (and so a process group whose
//   id is its process id) without a controlling terminal: it can neither read the terminal nor
//   change its modes, nor be stopped for trying, and end_child_process reaches whatever it
//   starts itself;
// - on Linux, the kernel kills the child when the thread that started it goes away, also when the
//   application is killed with SIGKILL (a thread always reaps its child before it ends);
// - on Windows, no console window, and the child joins a job object that kills it once the
//   application's last handle to that object is gone.
void prepare_child_process(QProcess &process);

// Ends a child prepared by prepare_child_process and waits until it has been reaped: kills its
// whole process group (a wrapper script's own children too), then the child itself, and waits (at
// most two seconds) until no member of the group is left. Call it only on the thread that owns the
// process; does nothing when it is not running.
void end_child_process(QProcess &process);

// Stops a running child prepared by prepare_child_process where it stands (suspended true: SIGSTOP
// to its whole process group; on Windows the process is suspended), or lets it go on (false:
// SIGCONT; resumed). end_child_process ends a stopped child as it ends a running one. Call it only
// on the thread that owns the process; does nothing when it is not running.
void suspend_child_process(QProcess &process, bool suspended);

} // namespace reelsmith

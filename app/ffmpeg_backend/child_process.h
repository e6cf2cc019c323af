#pragma once

class QProcess;

namespace reelsmith {

// What every child process of the application (jobs, probes, version checks) gets before it is
// started, so that none can outlive the application, however it ends:
// - standard input inherited;
// - on Linux, the kernel kills the child when the thread that started it goes away, also when the
//   application is killed with SIGKILL (a thread always reaps its child before it ends);
// - on Windows, no console window, and the child joins a job object that kills it once the
//   application's last handle to that object is gone.
void prepare_child_process(QProcess &process);

} // namespace reelsmith

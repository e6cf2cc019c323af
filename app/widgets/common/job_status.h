#pragma once

#include <QString>

namespace reelsmith {

// The final status of a job as the job panel shows it: a mark, two blanks and the job's message
// ("✅  Done!", "❌  ffmpeg exited with code 1").
QString success_status_text(const QString &message);
QString failure_status_text(const QString &message);

} // namespace reelsmith

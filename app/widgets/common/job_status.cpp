/*
 * Prefixes a job's message with an outcome mark; an empty message still yields the mark.
 */
#include "app/widgets/common/job_status.h"

namespace reelsmith {

QString success_status_text(const QString &message)
{
    return QStringLiteral("\u2705  ") + message;
}

QString failure_status_text(const QString &message)
{
    return QStringLiteral("\u274C  ") + message;
}

} // namespace reelsmith

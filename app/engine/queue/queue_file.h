#pragma once

#include "app/engine/queue/job_queue.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

namespace reelsmith {

// What a queue file holds: the jobs in their order, and the id the next job gets.
struct QueueFileContent
{
    std::vector<QueueEntry> entries = {};
    quint64 next_id = 1;
};

// A queue file that is not one: its what() tells why, in one line.
class QueueFileError : public std::runtime_error
{
public:
    explicit QueueFileError(const QString &reason)
        : std::runtime_error(reason.toStdString())
    {
    }
};

// A queue file nested deeper than this is not one of ours (a job nests six levels).
inline constexpr int MAX_QUEUE_FILE_DEPTH = 16;

// The text of the queue file: every job with its page, input, output and its kind, state, message,
// progress, the claimed output, the identities of its input files and its plan of one task
// (arguments, duration, planned output, preceding passes, working folder, adds_overwrite, and what
// its temporary files held). Two-space indent, non-ASCII as \u escapes. Throws QueueFileError when
// it cannot be encoded.
QByteArray queue_file_text(const std::vector<QueueEntry> &entries, quint64 next_id);

// The jobs of a queue file's bytes, as they were written; their plans have no temporary files
// yet (kept_files tells what they held). Throws QueueFileError when the bytes are not a queue
// file: no UTF-8, no JSON, nested deeper than MAX_QUEUE_FILE_DEPTH, or of another shape.
QueueFileContent parse_queue_file(const QByteArray &bytes);

} // namespace reelsmith

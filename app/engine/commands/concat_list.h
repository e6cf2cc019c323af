#pragma once

#include "app/engine/process/job_plan.h"
#include "app/engine/system/platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace reelsmith {

// The text of ffmpeg's concat list for paths, in order: one line "file '<path>'" per path, every
// single quote of the path written as '\'' (close the quote, an escaped quote, open it again),
// UTF-8 without a byte-order mark, each line ended by "\n" ("\r\n" on Windows).
QByteArray concat_list_text(const QStringList &paths, Platform platform = host_platform());

// Writes the concat list of paths for one stream-copy merge into a new file of its own in folder
// (the system's temporary folder when empty), whose name starts with "ffmpeg_concat" and ends with
// ".txt"; it is created exclusively (never over an existing file or link) and is readable and
// writable by its owner only (create_temporary_file). Throws UserError when a path holds a line
// feed or a carriage return (ffmpeg's list reader ends a line at either, so the rest of the path
// would be read as a directive of its own), and "Could not write the file list: " with the
// system's reason when the file cannot be written.
std::shared_ptr<TemporaryFile> write_concat_list(const QStringList &paths,
                                                 const QString &folder = QString(),
                                                 Platform platform = host_platform());

} // namespace reelsmith

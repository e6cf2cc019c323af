#pragma once

#include "app/engine/system/platform.h"

#include <QDateTime>
#include <QString>

namespace reelsmith {

// The levels of the log file's records.
enum class LogLevel { Info, Warning, Error, Critical };

// "INFO", "WARNING", "ERROR" or "CRITICAL".
QString log_level_name(LogLevel level);

// "\r\n" on Windows, "\n" elsewhere.
QString line_ending(Platform platform = host_platform());

// One record as it is written: "YYYY-MM-DD HH:MM:SS,mmm [LEVEL] message", ended with the
// platform's line ending. Line breaks inside the message become the platform's line ending too,
// so a message of several lines continues on the following lines without prefix.
QString format_log_record(const QDateTime &time,
                          LogLevel level,
                          const QString &message,
                          Platform platform = host_platform());

// The log stays bounded: a record that would take reelsmith.log past this size first renames the
// file to reelsmith.log.1 (replacing an older one) and starts a new reelsmith.log. One old file is
// kept, so the two together hold at most about twice this size.
constexpr qint64 LOG_ROTATE_BYTES = 1024 * 1024;

// The name of the older log beside path ("reelsmith.log" -> "reelsmith.log.1").
QString rotated_log_path(const QString &path);

// Creates the settings folder and opens reelsmith.log in it for appending (rotating it first when
// it has reached LOG_ROTATE_BYTES); returns the log file's full path. When the folder or the file
// cannot be created, records are dropped silently.
QString _setup_logging();

// Appends one record with the current local time to the log file opened by _setup_logging. Safe
// from any thread.
void write_log_record(LogLevel level, const QString &message);

// write_log_record, unless this very message was written so already in this run: a failure that
// repeats at every dialog is told once.
void write_log_record_once(LogLevel level, const QString &message);

} // namespace reelsmith

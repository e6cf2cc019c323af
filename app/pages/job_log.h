#pragma once

#include "app/log_file.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace reelsmith {

class Job;

// One finished job as the log file records it.
struct JobLogEntry
{
    enum class Outcome { Succeeded, Failed, Cancelled };

    // The page's key ("convert").
    QString page = {};
    // ffmpeg's argument lists in the order they ran, "-y" and "-hide_banner" included.
    QList<QStringList> commands = {};
    // The files the job writes.
    QStringList outputs = {};
    Outcome outcome = Outcome::Succeeded;
    // The final message, as the job panel shows it without its mark ("Done!").
    QString message = {};
    qint64 elapsed_ms = 0;
};

// A command as one line: "ffmpeg" and the arguments, each argument that is empty or holds a
// blank, a control character, a quote or a backslash in double quotes (with '"' and '\' escaped by
// a backslash, a line feed written as "\n", a carriage return as "\r", a tab as "\t" and any other
// control character as "\x" and two hex digits), so that it reads back unchanged.
QString command_line_text(const QStringList &args);

// The record's message: a first line with the page, the outcome, the time taken and the final
// message ("Job on the convert page succeeded after 2.4 s: Done!"), then one line "output: FILE"
// per output and one line "command: ffmpeg ..." per command. ffmpeg's own output is not part of
// it (the page's log view holds that). No file name or message breaks a line: a FILE that holds a
// control character (or starts with a quote) is quoted as an argument of the command, and a control
// character in the final message is written as an escape ("\n"), as in the command.
QString job_log_message(const JobLogEntry &entry);

// INFO for a success, WARNING for a cancel, ERROR for a failure.
LogLevel job_log_level(JobLogEntry::Outcome outcome);

// The entry of an ffmpeg job (FFmpegWorker) before it has run: its commands and outputs, task by
// task (the planned file, else the last argument of its command); other jobs give none.
JobLogEntry job_log_entry(const Job &job, const QString &page);

// Writes the job's record into the log file when its final signal arrives (on the thread of the
// job object, the GUI thread). Call right before the job starts: the time taken counts from here.
void log_job_when_finished(Job *job, const QString &page);

} // namespace reelsmith

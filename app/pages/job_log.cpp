#include "app/pages/job_log.h"

#include "app/engine/process/job.h"
#include "app/engine/process/worker.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace reelsmith {

namespace {

bool is_control(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// text with each control character written as an escape ("\n", "\r", "\t", "\x1b"): a line
// break in a file name would otherwise start a line of its own in the log, which may read as a
// record of its own.
QString escaped_controls(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), is_control))
        return text;
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (is_control(c))
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

QString quoted_argument(const QString &arg)
{
    const bool plain = !arg.isEmpty() && std::none_of(arg.begin(), arg.end(), [](QChar c) {
        return c.isSpace() || is_control(c) || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
               c == QLatin1Char('\\');
    });
    if (plain)
        return arg;
    QString text = arg;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped_controls(text) + QLatin1Char('"');
}

// A file as one line of the log: as it is, or, when it holds a control character (or starts with
// a quote), quoted as in a command. A plain name keeps its backslashes (a Windows path), so only
// the quoted form, which doubles them, holds escapes.
QString output_text(const QString &path)
{
    const bool plain =
        !path.startsWith(QLatin1Char('"')) && std::none_of(path.begin(), path.end(), is_control);
    if (plain)
        return path;
    return quoted_argument(path);
}

QString outcome_text(JobLogEntry::Outcome outcome)
{
    switch (outcome) {
    case JobLogEntry::Outcome::Succeeded:
        return QStringLiteral("succeeded");
    case JobLogEntry::Outcome::Failed:
        return QStringLiteral("failed");
    case JobLogEntry::Outcome::Cancelled:
        return QStringLiteral("was cancelled");
    }
    return QString();
}

// The file a command writes when none was planned: ffmpeg's last argument.
QString output_of(const QString &planned, const QStringList &args)
{
    if (!planned.isEmpty())
        return planned;
    return args.isEmpty() ? QString() : args.last();
}

} // namespace

QString command_line_text(const QStringList &args)
{
    QStringList words{QStringLiteral("ffmpeg")};
    for (const QString &arg : args)
        words.append(quoted_argument(arg));
    return words.join(QLatin1Char(' '));
}

QString job_log_message(const JobLogEntry &entry)
{
    QStringList lines{QStringLiteral("Job on the %1 page %2 after %3 s: %4")
                          .arg(entry.page,
                               outcome_text(entry.outcome),
                               QString::number(double(entry.elapsed_ms) / 1000.0, 'f', 1),
                               escaped_controls(entry.message))};
    for (const QString &output : entry.outputs)
        lines.append(QStringLiteral("output: ") + output_text(output));
    for (const QStringList &command : entry.commands)
        lines.append(QStringLiteral("command: ") + command_line_text(command));
    return lines.join(QLatin1Char('\n'));
}

LogLevel job_log_level(JobLogEntry::Outcome outcome)
{
    switch (outcome) {
    case JobLogEntry::Outcome::Succeeded:
        return LogLevel::Info;
    case JobLogEntry::Outcome::Cancelled:
        return LogLevel::Warning;
    case JobLogEntry::Outcome::Failed:
        return LogLevel::Error;
    }
    return LogLevel::Error;
}

JobLogEntry job_log_entry(const Job &job, const QString &page)
{
    JobLogEntry entry{.page = page};
    if (const auto *worker = qobject_cast<const FFmpegWorker *>(&job)) {
        for (const PlannedTask &task : worker->plan().tasks) {
            for (const QStringList &pass : task.preceding_passes)
                entry.commands.append(job.ffmpeg_arguments(pass));
            entry.commands.append(job.ffmpeg_arguments(task.args));
            const QString output = output_of(task.planned_output, task.args);
            if (!output.isEmpty())
                entry.outputs.append(output);
        }
    }
    return entry;
}

void log_job_when_finished(Job *job, const QString &page)
{
    auto entry = std::make_shared<JobLogEntry>(job_log_entry(*job, page));
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const auto write = [entry, timer](JobLogEntry::Outcome outcome, const QString &message) {
        entry->outcome = outcome;
        entry->message = message;
        entry->elapsed_ms = timer->elapsed();
        write_log_record(job_log_level(outcome), job_log_message(*entry));
    };
    QObject::connect(job, &Job::finished_ok, job, [write](const QString &message) {
        write(JobLogEntry::Outcome::Succeeded, message);
    });
    QObject::connect(job, &Job::finished_error, job, [write, job](const QString &message) {
        write(job->is_cancelled() ? JobLogEntry::Outcome::Cancelled : JobLogEntry::Outcome::Failed,
              message);
    });
}

} // namespace reelsmith

#include "app/log_file.h"

#include "app/engine/system/settings.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace reelsmith {

namespace {

QMutex &log_mutex()
{
    static QMutex mutex;
    return mutex;
}

QFile &log_file()
{
    static QFile file;
    return file;
}

QSet<QString> &messages_written_once()
{
    static QSet<QString> messages;
    return messages;
}

// Opens path for appending into file; on failure the file is left without a name (records are
// dropped).
void open_for_appending(QFile &file, const QString &path)
{
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.setFileName(QString());
}

// Whether the file open in file is the one at its path. Another running instance that shares the
// log moves it aside when it is full, and the file open here is then the older log. Windows
// renames no file that another program holds open (QFile shares no delete access), so there the
// log never moves away from under a handle.
bool is_the_file_at_its_path(QFile &file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(file);
    return true;
#else
    struct stat open_status
    {
    };
    struct stat path_status
    {
    };
    return ::fstat(file.handle(), &open_status) == 0 &&
           ::stat(QFile::encodeName(file.fileName()).constData(), &path_status) == 0 &&
           open_status.st_dev == path_status.st_dev && open_status.st_ino == path_status.st_ino;
#endif
}

// Moves the full log aside and opens a new one when adding bytes would take it past the limit. An
// empty log is never moved: a single record longer than the limit still goes into it. The size
// judged is that of the file at the log's path, which another instance may have started anew.
void rotate_when_full(QFile &file, qint64 bytes)
{
    const QString path = file.fileName();
    if (!is_the_file_at_its_path(file)) {
        file.close();
        open_for_appending(file, path);
        if (!file.isOpen())
            return;
    }
    const qint64 size = file.size();
    if (size == 0 || size + bytes <= LOG_ROTATE_BYTES)
        return;
    file.close();
    // Windows cannot rename an open file: the log is closed first. When the rename fails the
    // log is simply appended to further.
    const QString older = rotated_log_path(path);
    QFile::remove(older);
    QFile::rename(path, older);
    open_for_appending(file, path);
}

} // namespace

QString log_level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    case LogLevel::Critical:
        return QStringLiteral("CRITICAL");
    }
    return QString();
}

QString line_ending(Platform platform)
{
    return platform == Platform::Windows ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

QString
format_log_record(const QDateTime &time, LogLevel level, const QString &message, Platform platform)
{
    QString text = message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), line_ending(platform));
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" [") +
           log_level_name(level) + QStringLiteral("] ") + text + line_ending(platform);
}

QString rotated_log_path(const QString &path)
{
    return path + QStringLiteral(".1");
}

QString _setup_logging()
{
    // The settings folder, created with its parents. When it cannot be created, opening the file
    // fails below and the program runs on without a log.
    // An empty APPDATA makes the folder relative; the dialog names the file by its full path.
    const QString path =
        absolute_clean_path(join_path(_config_dir(), QStringLiteral("reelsmith.log")));

    const QMutexLocker lock(&log_mutex());
    QFile &file = log_file();
    if (file.isOpen())
        file.close();
    messages_written_once().clear();
    open_for_appending(file, path);
    if (file.isOpen())
        rotate_when_full(file, 1);
    return path;
}

void write_log_record(LogLevel level, const QString &message)
{
    const QByteArray record =
        format_log_record(QDateTime::currentDateTime(), level, message).toLocal8Bit();
    const QMutexLocker lock(&log_mutex());
    QFile &file = log_file();
    if (!file.isOpen())
        return;
    rotate_when_full(file, record.size());
    if (!file.isOpen())
        return;
    file.write(record);
    file.flush();
}

void write_log_record_once(LogLevel level, const QString &message)
{
    {
        const QMutexLocker lock(&log_mutex());
        if (messages_written_once().contains(message))
            return;
        messages_written_once().insert(message);
    }
    write_log_record(level, message);
}

} // namespace reelsmith

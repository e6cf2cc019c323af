#include "app/engine/system/locate.h"

#include "app/engine/process/tool_run.h"
#include "app/engine/system/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace reelsmith {

namespace {

constexpr int VERSION_CHECK_TIMEOUT_MS = 5000;
// A real -version output is a few kilobytes; a program that writes more is not the tool.
constexpr qsizetype VERSION_CHECK_OUTPUT_LIMIT = 64 * 1024;

// The extensions Windows' command lookup tries when PATHEXT is not set.
const QStringList DEFAULT_PATHEXT{QStringLiteral(".COM"),
                                  QStringLiteral(".EXE"),
                                  QStringLiteral(".BAT"),
                                  QStringLiteral(".CMD"),
                                  QStringLiteral(".VBS"),
                                  QStringLiteral(".JS"),
                                  QStringLiteral(".WS"),
                                  QStringLiteral(".MSC")};

// The variables that may hold an FFmpeg folder on Windows, in the order they are searched.
const QStringList COMMON_FOLDER_VARIABLES{QStringLiteral("LOCALAPPDATA"),
                                          QStringLiteral("PROGRAMFILES"),
                                          QStringLiteral("PROGRAMFILES(X86)"),
                                          QStringLiteral("USERPROFILE")};

// The path as the host's file system wants it. Under Windows rules "\" separates components; on a
// Windows host "/" works as well, so turning one into the other is harmless there and lets the
// Windows rules be exercised on any host.
QString host_file_path(const QString &path, Platform platform)
{
    if (platform != Platform::Windows)
        return path;
    QString mapped = path;
    mapped.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return mapped;
}

// File facts for path, a relative path taken against the context's current folder.
QFileInfo file_info(const QString &path, const SearchContext &context)
{
    const QString mapped = host_file_path(path, context.platform);
    if (context.current_dir.isEmpty())
        return QFileInfo(mapped);
    const QDir base(host_file_path(context.current_dir, context.platform));
    return QFileInfo(base.filePath(mapped));
}

// An environment variable of the context, absent when it is not defined; on Windows its name
// matches in any letter case.
std::optional<QString> environment_entry(const SearchContext &context, const QString &name)
{
    if (context.environment.contains(name))
        return context.environment.value(name);
    if (context.platform == Platform::Windows) {
        const QStringList keys = context.environment.keys();
        for (const QString &key : keys) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return context.environment.value(key);
        }
    }
    return std::nullopt;
}

QString environment_value(const SearchContext &context, const QString &name)
{
    return environment_entry(context, name).value_or(QString());
}

// The folders of the search path in lookup order, repeats dropped.
QStringList search_folders(const SearchContext &context)
{
    QStringList folders;
    if (context.platform == Platform::Windows) {
        // The current folder comes before everything on PATH.
        folders.append(QStringLiteral("."));
        folders.append(environment_value(context, QStringLiteral("PATH")).split(QLatin1Char(';')));
    } else if (const auto path = environment_entry(context, QStringLiteral("PATH"))) {
        if (!path->isEmpty())
            folders = path->split(QLatin1Char(':'));
    } else {
        // The system's default search path when PATH is not set at all.
        folders = {QStringLiteral("/bin"), QStringLiteral("/usr/bin")};
    }

    QStringList unique;
    QSet<QString> seen;
    for (const QString &folder : std::as_const(folders)) {
        if (context.platform == Platform::Windows && folder.isEmpty())
            continue;
        QString key = folder;
        if (context.platform == Platform::Windows) {
            key = key.toLower();
            key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        }
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(folder);
    }
    return unique;
}

// The names to try in each folder for name: on Windows the name itself when it already ends in a
// PATHEXT extension, else the name with each of those extensions.
QStringList lookup_names(const QString &name, const SearchContext &context)
{
    if (context.platform != Platform::Windows)
        return {name};
    QStringList extensions;
    const QString pathext = environment_value(context, QStringLiteral("PATHEXT"));
    for (const QString &extension : pathext.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        extensions.append(extension);
    if (extensions.isEmpty())
        extensions = DEFAULT_PATHEXT;
    for (const QString &extension : std::as_const(extensions)) {
        if (name.endsWith(extension, Qt::CaseInsensitive))
            return {name};
    }
    QStringList names;
    for (const QString &extension : std::as_const(extensions))
        names.append(name + extension);
    return names;
}

bool lookup_accepts(const QString &path, const SearchContext &context)
{
    const QFileInfo info = file_info(path, context);
    if (context.platform == Platform::Windows)
        return info.exists() && !info.isDir();
    return info.isFile() && info.isExecutable();
}

// Whether the last path component has the extension ".exe" in any letter case. Leading dots of a
// name do not start an extension (".exe" alone has none).
bool has_exe_extension(const QString &path)
{
    const QString name = file_name_of(path, Platform::Windows);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    bool stem_has_other_than_dots = false;
    for (qsizetype i = 0; i < dot; ++i) {
        if (name.at(i) != QLatin1Char('.')) {
            stem_has_other_than_dots = true;
            break;
        }
    }
    return stem_has_other_than_dots &&
           name.mid(dot).compare(QLatin1String(".exe"), Qt::CaseInsensitive) == 0;
}

// The verdicts of finished version checks, by tool and file identity. Job threads and the GUI
// thread search at the same time.
class VersionVerdicts
{
public:
    std::optional<bool> find(const QString &key)
    {
        const QMutexLocker lock(&_mutex);
        const auto it = _verdicts.constFind(key);
        if (it == _verdicts.constEnd())
            return std::nullopt;
        return it.value();
    }
    void remember(const QString &key, bool verdict)
    {
        const QMutexLocker lock(&_mutex);
        _verdicts.insert(key, verdict);
    }
    void forget()
    {
        const QMutexLocker lock(&_mutex);
        _verdicts.clear();
    }

private:
    QMutex _mutex;
    QHash<QString, bool> _verdicts;
};

VersionVerdicts &version_verdicts()
{
    static VersionVerdicts verdicts;
    return verdicts;
}

// Runs the candidate with -version; absent when the run could not finish. One that writes more
// than a -version output can hold fails, and is stopped there.
std::optional<bool>
run_version_check(const QString &path, const QString &tool, const CancelFlag *cancel)
{
    const ToolRun run = run_tool(program_to_start(path),
                                 {QStringLiteral("-version")},
                                 VERSION_CHECK_TIMEOUT_MS,
                                 cancel,
                                 true,
                                 VERSION_CHECK_OUTPUT_LIMIT);
    if (run.end == ToolRun::End::TooMuchOutput)
        return false;
    if (!run.finished())
        return std::nullopt;
    if (!run.succeeded())
        return false;

    const QString output = QString::fromLocal8Bit(run.output);
    const QRegularExpression names_itself(
        QStringLiteral("\\b%1\\s+version\\b").arg(QRegularExpression::escape(tool)),
        QRegularExpression::CaseInsensitiveOption);
    return names_itself.match(output).hasMatch();
}

QString program_folder(const SearchContext &context)
{
    if (!context.program_dir.isEmpty())
        return context.program_dir;
    if (QCoreApplication::instance())
        return native_path(QCoreApplication::applicationDirPath());
    return QString();
}

// The platform's command lookup of name on the search path; empty when nothing matches.
QString which(const QString &name, const SearchContext &context)
{
    const QStringList names = lookup_names(name, context);
    const QStringList folders = search_folders(context);
    for (const QString &folder : folders) {
        for (const QString &candidate_name : names) {
            const QString candidate = join_path(folder, candidate_name, context.platform);
            if (lookup_accepts(candidate, context))
                return candidate;
        }
    }
    return QString();
}

// The first candidate for tool that reports the expected version; absent when none does.
std::optional<QString> find_executable(const QString &tool, const CancelFlag *cancel)
{
    const QStringList candidates = _candidate_paths(tool, host_search_context());
    for (const QString &candidate : candidates) {
        if (is_set(cancel))
            return std::nullopt;
        if (_tool_reports_expected_version(candidate, tool, cancel))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> file_identity(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
#ifdef Q_OS_WIN
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(absolute.utf16()),
                                      0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr,
                                      OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok)
        return std::nullopt;
    const QStringList parts{absolute.toLower(),
                            QString::number(info.nFileSizeHigh),
                            QString::number(info.nFileSizeLow),
                            QString::number(info.ftLastWriteTime.dwHighDateTime),
                            QString::number(info.ftLastWriteTime.dwLowDateTime),
                            QString::number(info.ftCreationTime.dwHighDateTime),
                            QString::number(info.ftCreationTime.dwLowDateTime),
                            QString::number(info.dwVolumeSerialNumber),
                            QString::number(info.nFileIndexHigh),
                            QString::number(info.nFileIndexLow)};
    return parts.join(QLatin1Char('|'));
#else
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(absolute).constData(), &info) != 0)
        return std::nullopt;
    const QStringList parts{absolute,
                            QString::number(qint64(info.st_size)),
                            QString::number(qint64(info.st_mtim.tv_sec)),
                            QString::number(qint64(info.st_mtim.tv_nsec)),
                            QString::number(qint64(info.st_ctim.tv_sec)),
                            QString::number(qint64(info.st_ctim.tv_nsec)),
                            QString::number(quint64(info.st_dev)),
                            QString::number(quint64(info.st_ino))};
    return parts.join(QLatin1Char('|'));
#endif
}

SearchContext host_search_context()
{
    SearchContext context;
    context.current_dir = native_path(QDir::currentPath());
    if (QCoreApplication::instance())
        context.program_dir = native_path(QCoreApplication::applicationDirPath());
    context.chosen_dir = get_custom_ffmpeg_dir();
    return context;
}

QStringList _common_ffmpeg_paths(const SearchContext &context)
{
    if (context.platform != Platform::Windows)
        return {};
    const Platform windows = Platform::Windows;
    const QString ffmpeg = QStringLiteral("ffmpeg");
    const QString bin = QStringLiteral("bin");

    QStringList folders;
    for (const QString &variable : COMMON_FOLDER_VARIABLES) {
        const QString value = environment_value(context, variable);
        if (value.isEmpty())
            continue;
        const QString install = join_path(value, ffmpeg, windows);
        folders << join_path(install, bin, windows) << install;
    }
    folders << QStringLiteral("C:\\ffmpeg\\bin") << QStringLiteral("C:\\ffmpeg");
    const QString program_data = environment_value(context, QStringLiteral("PROGRAMDATA"));
    if (!program_data.isEmpty()) {
        folders << join_path(
            join_path(program_data, QStringLiteral("chocolatey"), windows), bin, windows);
    }
    return folders;
}

bool _is_executable_candidate(const QString &path, Platform platform)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(host_file_path(path, platform));
    if (!info.isFile())
        return false;
    if (platform == Platform::Windows)
        return has_exe_extension(path);
    return info.isExecutable();
}

bool _tool_reports_expected_version(const QString &path,
                                    const QString &tool,
                                    const CancelFlag *cancel)
{
    if (!_is_executable_candidate(path))
        return false;

    const std::optional<QString> identity = file_identity(program_to_start(path));
    const QString key = tool + QLatin1Char('|') + identity.value_or(QString());
    if (identity) {
        if (const std::optional<bool> known = version_verdicts().find(key))
            return *known;
    }
    const std::optional<bool> verdict = run_version_check(path, tool, cancel);
    if (!verdict)
        return false;
    // The file is looked at again: one replaced while it ran must not pass for the new one.
    if (identity && file_identity(program_to_start(path)) == identity)
        version_verdicts().remember(key, *verdict);
    return *verdict;
}

void _forget_version_verdicts()
{
    version_verdicts().forget();
}

QStringList _candidate_paths(const QString &tool, const SearchContext &context)
{
    const Platform platform = context.platform;
    const QString executable = executable_name(tool, platform);

    QStringList candidates;
    if (!context.chosen_dir.isEmpty()) {
        const QFileInfo chosen = file_info(context.chosen_dir, context);
        if (chosen.isFile()) {
            candidates << context.chosen_dir;
        } else if (chosen.isDir()) {
            candidates << join_path(context.chosen_dir, executable, platform)
                       << join_path(join_path(context.chosen_dir, QStringLiteral("bin"), platform),
                                    executable,
                                    platform);
        }
    }

    QStringList lookup_names{executable};
    if (platform == Platform::Windows)
        lookup_names << tool;
    for (const QString &name : std::as_const(lookup_names)) {
        const QString match = which(name, context);
        if (!match.isEmpty())
            candidates << match;
    }

    for (const QString &folder : _common_ffmpeg_paths(context))
        candidates << join_path(folder, executable, platform);

    const QString own_folder = program_folder(context);
    if (!own_folder.isEmpty())
        candidates << join_path(own_folder, executable, platform);

    QStringList unique;
    QSet<QString> seen;
    for (const QString &candidate : std::as_const(candidates)) {
        const QString key = normalised_path(candidate, platform, context.current_dir);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(candidate);
    }
    return unique;
}

QString program_to_start(const QString &candidate)
{
    return QFileInfo(candidate).absoluteFilePath();
}

std::optional<QString> find_ffmpeg(const CancelFlag *cancel)
{
    return find_executable(QStringLiteral("ffmpeg"), cancel);
}

std::optional<QString> find_ffprobe(const CancelFlag *cancel)
{
    return find_executable(QStringLiteral("ffprobe"), cancel);
}

std::optional<QString> valid_ffmpeg_directory(const QString &folder, const CancelFlag *cancel)
{
    const QString tool = QStringLiteral("ffmpeg");
    const QString executable = executable_name(tool);
    const QStringList folders{folder, join_path(folder, QStringLiteral("bin"))};
    for (const QString &candidate_folder : folders) {
        if (_tool_reports_expected_version(join_path(candidate_folder, executable), tool, cancel))
            return candidate_folder;
    }
    return std::nullopt;
}

} // namespace reelsmith

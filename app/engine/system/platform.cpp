/*
 * Builds, splits and cleans file paths as plain text, by Windows or Posix rules according to the
 * platform argument. No function here looks at the disk, so a path need not exist; only an empty
 * current_dir makes absolute_clean_path ask for the process's current folder. That function splits
 * a path into a root and a rest and lets clean_components reduce the rest, and normalised_path
 * builds on its result. The functions share no state and can be called in any order.
 */
#include "app/engine/system/platform.h"

#include <QDir>
#include <QStringList>

namespace reelsmith {

namespace {

QChar separator_of(Platform platform)
{
    return platform == Platform::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

bool is_drive_prefix(const QString &path)
{
    // The size test comes first because at() needs a valid index. isLetter() also accepts letters
    // such as "é", so the limit of 128 narrows it to A-Z and a-z. Callers ask this for Windows
    // only: on Posix "c:notes" is an ordinary name.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()
           && path.at(0).unicode() < 128;
}

// Removes ".", ".." and empty components of a "/"-separated path whose root is given apart.
QString clean_components(const QString &root, const QString &rest, QChar separator)
{
    QStringList kept;
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // With nothing left to remove, ".." is dropped, so a path cannot climb above its root:
            // "/../a" gives "/a".
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    // No separator is put between root and the first component, so root must bring its own at the
    // end.
    return root + kept.join(separator);
}

// True for the characters that separate path components: "/" everywhere, "\" on Windows too.
bool is_separator(QChar c, Platform platform)
{
    return c == QLatin1Char('/') || (platform == Platform::Windows && c == QLatin1Char('\\'));
}

} // namespace

QString executable_name(const QString &tool, Platform platform)
{
    return platform == Platform::Windows ? tool + QLatin1String(".exe") : tool;
}

QString join_path(const QString &folder, const QString &name, Platform platform)
{
    // An empty folder adds no separator, which would turn a relative name into one at the root.
    if (folder.isEmpty())
        return name;
    if (is_separator(folder.back(), platform))
        return folder + name;
    return folder + separator_of(platform) + name;
}

QString file_name_of(const QString &path, Platform platform)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (is_separator(path.at(i), platform))
            return path.mid(i + 1);
    }
    // Without a separator the drive still has to go: "C:clip.mp4" gives "clip.mp4".
    if (platform == Platform::Windows && is_drive_prefix(path))
        return path.mid(2);
    return path;
}

QString parent_of(const QString &path, Platform platform)
{
    qsizetype cut = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (is_separator(path.at(i), platform)) {
            cut = i;
            break;
        }
    }
    if (cut < 0) {
        if (platform == Platform::Windows && is_drive_prefix(path))
            return path.left(2);
        return QStringLiteral(".");
    }
    // Keep the root separator of "/clip.mp4" and "C:\clip.mp4".
    qsizetype end = cut;
    // Skips a whole run of separators: in "a//b" cut is 2, end drops to 1 and the result is "a".
    while (end > 0 && is_separator(path.at(end - 1), platform))
        --end;
    if (end == 0)
        return path.left(1);
    // For "C:\clip.mp4" end is 2; returning only "C:" would mean the current folder of that drive,
    // not its root.
    if (platform == Platform::Windows && end == 2 && is_drive_prefix(path))
        return path.left(3);
    return path.left(end);
}

QString absolute_clean_path(const QString &path, Platform platform, const QString &current_dir)
{
    // The process's folder has the host's form, so checking the other platform's rules on a
    // relative path needs an explicit current_dir.
    const QString cwd = current_dir.isEmpty() ? QDir::currentPath() : current_dir;
    if (platform == Platform::Posix) {
        const QString absolute = path.startsWith(QLatin1Char('/')) ? path : cwd + u'/' + path;
        if (absolute.startsWith(QLatin1String("//")) && !absolute.startsWith(QLatin1String("///")))
            return clean_components(QStringLiteral("//"), absolute.mid(2), u'/');
        return clean_components(QStringLiteral("/"), absolute, u'/');
    }

    QString p = path;
    // clean_components splits at "/" only, so both paths are brought to that form first; the
    // backslashes return with the final join.
    p.replace(u'\\', u'/');
    QString base = cwd;
    base.replace(u'\\', u'/');

    QString root;
    QString rest;
    if (p.startsWith(QLatin1String("//"))) {
        // UNC: \\server\share stays the root.
        const QStringList parts = p.mid(2).split(u'/', Qt::SkipEmptyParts);
        // Server and share belong to the root, so ".." cannot remove them: "\\server\share\..\x"
        // becomes "\\server\share\x".
        root = QStringLiteral("\\\\") + parts.mid(0, 2).join(u'\\') + u'\\';
        rest = parts.mid(2).join(u'/');
    } else if (is_drive_prefix(p)) {
        root = p.left(2).append(u'\\');
        rest = p.mid(2);
        if (!rest.startsWith(u'/')) {
            // "C:clip" is relative to the current folder when that is on the same drive.
            if (is_drive_prefix(base) && base.left(1).compare(p.left(1), Qt::CaseInsensitive) == 0)
                rest = base.mid(2) + u'/' + rest;
        }
    } else if (p.startsWith(u'/')) {
        root = is_drive_prefix(base) ? base.left(2).append(u'\\') : QStringLiteral("\\");
        rest = p;
    } else {
        if (is_drive_prefix(base)) {
            root = base.left(2).append(u'\\');
            rest = base.mid(2) + u'/' + p;
        } else {
            root = QStringLiteral("\\");
            rest = base + u'/' + p;
        }
    }
    return clean_components(root, rest, u'\\');
}

QString normalised_path(const QString &path, Platform platform, const QString &current_dir)
{
    const QString absolute = absolute_clean_path(path, platform, current_dir);
    return platform == Platform::Windows ? absolute.toLower() : absolute;
}

QString native_path(const QString &path, Platform platform)
{
    QString result;
    result.reserve(path.size());
    const QChar separator = separator_of(platform);
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (is_separator(c, platform)) {
            // A UNC prefix keeps its two leading separators.
            const bool unc_start = platform == Platform::Windows && i == 1
                                   && is_separator(path.at(0), platform);
            // On Posix there is no such exception, so "//a" becomes "/a".
            if (!result.isEmpty() && result.back() == separator && !unc_start)
                continue;
            result.append(separator);
        } else {
            result.append(c);
        }
    }
    // The size tests spare the roots "/" and "C:\", while "C:\clips\" loses its last separator.
    if (result.size() > 1 && result.back() == separator
        && !(platform == Platform::Windows && result.size() == 3 && is_drive_prefix(result)))
        result.chop(1);
    return result;
}

} // namespace reelsmith

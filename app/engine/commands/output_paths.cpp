/*
 * Turns an input path and an output folder into the path a job is to write, or throws when that
 * path cannot be used. The planning function builds the name and checks it against the input and
 * the batch; the two build functions add the checks of length and existing entries, one on the
 * planned name itself, the other on the first free numbered one. reserved_paths is only read here,
 * so a caller has to record each path it hands out before planning the next. Looking for an entry
 * creates nothing, so a name found free is not claimed.
 */
#include "app/engine/commands/output_paths.h"

#include "app/engine/system/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace reelsmith {

// Skips the leading dots, then accepts the last dot only if it lies at or after that point. ".a.b"
// has first 1 and dot 2, so 2 is returned; "..." has first 3 and dot 2, so -1. A name without dots
// gives -1 because lastIndexOf does, which is below any first.
qsizetype _extension_start(const QString &name)
{
    qsizetype first = 0;
    while (first < name.size() && name.at(first) == QLatin1Char('.'))
        ++first;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= first ? dot : -1;
}

QString _extension(const QString &path_or_suffix, Platform platform)
{
    if (path_or_suffix.isEmpty())
        return QString();
    // Such a text is kept whole: ".tar.gz" stays ".tar.gz", while "x.tar.gz" goes on to the last
    // dot and gives ".gz".
    if (path_or_suffix.startsWith(QLatin1Char('.')))
        return path_or_suffix.toLower();
    const QString name = file_name_of(path_or_suffix, platform);
    const qsizetype dot = _extension_start(name);
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString _with_extension(const QString &path, const QString &extension, Platform platform)
{
    const QString name = file_name_of(path, platform);
    const qsizetype dot = _extension_start(name);
    // The position is counted in the whole path, with the name as its tail, so dots in folder
    // names do not matter. "/a/b.mp4" gives 8 - 5 + 1 = 4 and keeps "/a/b"; "/a.b/c" gives 6 - 1 +
    // 1 = 6 and keeps everything.
    const qsizetype cut = path.size() - name.size() + (dot < 0 ? name.size() : dot);
    return path.left(cut) + extension;
}

bool _same_path(const QString &left, const QString &right, Platform platform)
{
    return normalised_path(left, platform) == normalised_path(right, platform);
}

QString reserved_output_key(const QString &path, Platform platform)
{
    const QString absolute = absolute_clean_path(path, platform);
    // Only the folder is resolved, since the output itself need not exist yet and
    // canonicalFilePath gives an empty string for a missing path.
    const QString folder = QFileInfo(parent_of(absolute, platform)).canonicalFilePath();
    if (folder.isEmpty())
        return normalised_path(absolute, platform);
    return normalised_path(join_path(folder, file_name_of(absolute, platform), platform), platform);
}

QString build_folder_output_path(const QString &input_path,
                                 const QString &output_dir,
                                 const QString &suffix,
                                 const QSet<QString> *reserved_paths,
                                 Platform platform)
{
    const QString output =
        plan_folder_output_path(input_path, output_dir, suffix, reserved_paths, platform);
    refuse_unusable_output(output, platform);
    return output;
}

QString plan_folder_output_path(const QString &input_path,
                                const QString &output_dir,
                                const QString &suffix,
                                const QSet<QString> *reserved_paths,
                                Platform platform)
{
    const QString input_name = file_name_of(input_path, platform);
    const qsizetype dot = _extension_start(input_name);
    const QString stem = dot < 0 ? input_name : input_name.left(dot);
    QString extension = _extension(suffix, platform);
    // The input's own extension keeps its letter case ("clip.MOV" gives ".MOV"), whereas one taken
    // from suffix is already lower-cased.
    if (extension.isEmpty())
        extension = dot < 0 ? QString() : input_name.mid(dot);
    // ffmpeg picks the format by the text after the last dot: ".mp4 " names none ("Unable to find
    // a suitable output format"). Blanks after the extension are dropped; leading ones stay.
    while (!extension.isEmpty() && extension.back().isSpace())
        extension.chop(1);

    const QString output =
        absolute_clean_path(join_path(output_dir, stem + extension, platform), platform);

    // Only the complete path counts: "/v/a.mkv" planned into "/v" with ".mp4" passes, with ".mkv"
    // it is refused.
    if (_same_path(output, input_path, platform)) {
        throw UserError(QStringLiteral(
            "Output folder must be different from the source folder for this format."));
    }
    if (reserved_paths && reserved_paths->contains(normalised_path(output, platform))) {
        throw UserError(
            QStringLiteral("Multiple inputs would create '%1'. Select a different output folder.")
                .arg(one_line_file_name(output, platform)));
    }
    return output;
}

QString build_free_folder_output_path(const QString &input_path,
                                      const QString &output_dir,
                                      const QString &suffix,
                                      const QSet<QString> *reserved_paths,
                                      Platform platform)
{
    // Planning throws before any number is tried, so a clash with the input or within the batch is
    // not numbered away. The reserved paths are passed again for the numbered names: with "a.mp4"
    // on disk and "a (2).mp4" reserved, the result is "a (3).mp4".
    const QString output = free_output_path(
        plan_folder_output_path(input_path, output_dir, suffix, reserved_paths, platform),
        reserved_paths,
        platform);
    // The final name is checked because a number lengthens it: 253 bytes plus " (2)" make 257,
    // over the limit.
    refuse_unusable_output(output, platform);
    return output;
}

QString free_output_path(const QString &planned,
                         const QSet<QString> *reserved_paths,
                         Platform platform,
                         const std::function<bool(const QString &candidate)> &also_taken)
{
    return first_free_name(
        planned,
        [reserved_paths, platform, &also_taken](const QString &candidate) {
            // also_taken is asked last, only about names that are free on disk and not reserved.
            return name_is_taken(candidate) ||
                   (reserved_paths &&
                    reserved_paths->contains(normalised_path(candidate, platform))) ||
                   (also_taken && also_taken(candidate));
        },
        platform);
}

QString numbered_name(const QString &path, int n, Platform platform)
{
    const QString name = file_name_of(path, platform);
    const qsizetype dot = _extension_start(name);
    const qsizetype cut = path.size() - name.size() + (dot < 0 ? name.size() : dot);
    // The number goes before the last extension: "a.tar.gz" becomes "a.tar (2).gz". Without an
    // extension, cut is the end of the path and the number closes the name.
    return path.left(cut) + QStringLiteral(" (%1)").arg(n) + path.mid(cut);
}

QString first_free_name(const QString &path,
                        const std::function<bool(const QString &candidate)> &taken,
                        Platform platform)
{
    if (!taken(path))
        return path;
    // A folder holds finitely many entries, so a free number comes.
    for (int n = 2;; ++n) {
        // Each candidate starts from the original path, so numbers do not pile up as "a (2) (3)".
        // The loop has no other exit, so taken must be false for some number.
        QString candidate = numbered_name(path, n, platform);
        if (!taken(candidate))
            return candidate;
    }
}

QString one_line_file_name(const QString &path, Platform platform)
{
    QString name = file_name_of(path, platform);
    name.replace(u'\n', u' ');
    name.replace(u'\r', u' ');
    return name;
}

namespace {

// The longest file name that the file systems of a platform take: 255 bytes (ext4, btrfs, XFS,
// tmpfs), 255 UTF-16 code units on Windows (NTFS, exFAT).
constexpr qsizetype MAX_FILE_NAME_LENGTH = 255;

// The length of a file name as the file systems of platform count it: the bytes of its encoded
// form, UTF-16 code units on Windows.
qsizetype file_name_length(const QString &name, Platform platform)
{
    // The two counts can differ widely: 200 times "é" is 400 bytes in UTF-8 but 200 units on
    // Windows.
    return platform == Platform::Windows ? name.size() : QFile::encodeName(name).size();
}

} // namespace

void refuse_unusable_output(const QString &path, Platform platform)
{
    // ffmpeg would fail on such a name, and its image writer says no more than "Input/output
    // error".
    const QString name = one_line_file_name(path, platform);
    // The length comes before the search for an entry: a name too long to be examined counts as
    // not taken below, so that check alone would let it through.
    if (const qsizetype length = file_name_length(file_name_of(path, platform), platform);
        length > MAX_FILE_NAME_LENGTH) {
        // The form of arg with several texts fills all places in one pass, so a "%2" inside the
        // file name is left as it is.
        throw UserError(
            QStringLiteral("'%1' is too long for a file name (%2 %3, at most %4). Rename the input "
                           "file.")
                .arg(name,
                     QString::number(length),
                     platform == Platform::Windows ? QStringLiteral("characters")
                                                   : QStringLiteral("bytes"),
                     QString::number(MAX_FILE_NAME_LENGTH)));
    }
    if (name_is_taken(path)) {
        throw TakenNameError(
            QStringLiteral("'%1' already exists in the output folder. Select another folder.")
                .arg(name));
    }
}

bool name_is_taken(const QString &path)
{
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const std::filesystem::path native(path.toStdWString());
#else
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
#endif
    // With an error code, symlink_status reports a failure as an unknown status instead of
    // throwing, and exists is false for that status.
    std::error_code error;
    // A path that cannot be examined at all (too long, no permission on its folder) holds no entry
    // that could be replaced; writing it fails in ffmpeg.
    return std::filesystem::exists(std::filesystem::symlink_status(native, error));
}

QString temporary_folder()
{
    const QString path = QDir::tempPath();
    if (!path.isEmpty())
        return path;
    // An unset variable reads as empty, which leads to "/tmp".
    const QString named = qEnvironmentVariable("TMPDIR");
    return named.isEmpty() ? QStringLiteral("/tmp") : named;
}

} // namespace reelsmith

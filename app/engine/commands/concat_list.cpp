#include "app/engine/commands/concat_list.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/system/user_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <utility>

namespace reelsmith {

namespace {

bool holds_line_break(const QString &path)
{
    return path.contains(u'\n') || path.contains(u'\r');
}

// A line feed or a carriage return would end the list's line early, and with "-safe 0" the rest of
// the path would be read as a directive of its own (another file, options).
void refuse_line_breaks_in_list_paths(const QStringList &paths, Platform platform)
{
    for (const QString &path : paths) {
        if (holds_line_break(path)) {
            throw UserError(QStringLiteral("Cannot merge '%1' by stream copy: its path holds a "
                                           "line break. Rename it or choose Re-encode.")
                                .arg(one_line_file_name(path, platform)));
        }
    }
}

} // namespace

QByteArray concat_list_text(const QStringList &paths, Platform platform)
{
    const QByteArray line_end =
        platform == Platform::Windows ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray text;
    for (QString path : paths) {
        path.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        text += QByteArrayLiteral("file '") + path.toUtf8() + QByteArrayLiteral("'") + line_end;
    }
    return text;
}

std::unique_ptr<ConcatListFile>
ConcatListFile::write(const QStringList &paths, const QString &folder, Platform platform)
{
    refuse_line_breaks_in_list_paths(paths, platform);

    const QString where = folder.isEmpty() ? temporary_folder() : folder;
    // QTemporaryFile creates the file with O_CREAT | O_EXCL (CREATE_NEW on Windows) and mode 0600,
    // trying further random names while one is taken.
    QTemporaryFile file(QDir(where).filePath(QStringLiteral("ffmpeg_concat_XXXXXX.txt")));
    file.setAutoRemove(false);
    const auto failure = [](const QString &reason) {
        return UserError(QStringLiteral("Could not write the file list: ") + reason);
    };
    if (!file.open())
        throw failure(file.errorString());

    // From here on the file exists: the owner removes it whatever happens next.
    std::unique_ptr<ConcatListFile> list(new ConcatListFile(file.fileName()));
    const QByteArray text = concat_list_text(paths, platform);
    if (file.write(text) != text.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        throw failure(reason);
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw failure(file.errorString());
    return list;
}

ConcatListFile::ConcatListFile(const QString &path)
    : _path(path)
{
}

ConcatListFile::~ConcatListFile()
{
    remove();
}

void ConcatListFile::remove()
{
    if (std::exchange(_removed, true))
        return;
    QFile::remove(_path);
}

} // namespace reelsmith

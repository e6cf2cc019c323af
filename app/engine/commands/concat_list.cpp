#include "app/engine/commands/concat_list.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/system/user_error.h"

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

std::shared_ptr<TemporaryFile>
write_concat_list(const QStringList &paths, const QString &folder, Platform platform)
{
    refuse_line_breaks_in_list_paths(paths, platform);
    return create_temporary_file(folder,
                                 QStringLiteral("ffmpeg_concat_XXXXXX.txt"),
                                 concat_list_text(paths, platform),
                                 QStringLiteral("Could not write the file list: "));
}

} // namespace reelsmith

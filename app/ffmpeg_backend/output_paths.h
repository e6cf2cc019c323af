#pragma once

#include "app/ffmpeg_backend/platform.h"

#include <QSet>
#include <QString>

namespace reelsmith {

// Lower-cased extension with its dot (".mp4"), or "" when there is none. A text that starts with
// "." is itself the suffix.
QString _extension(const QString &path_or_suffix, Platform platform = host_platform());

// path with the extension of its last component replaced by extension (".trf"), or with extension
// added when the name has none. Leading dots belong to the name.
QString
_with_extension(const QString &path, const QString &extension, Platform platform = host_platform());

// Position of the dot that starts the extension of a file name, or -1 when it has none. Leading
// dots belong to the name (".profile" and "..x" have no extension).
qsizetype _extension_start(const QString &file_name);

// Whether two paths name the same file, compared in their normalised forms.
bool _same_path(const QString &left, const QString &right, Platform platform = host_platform());

// The output file for input_path inside output_dir, named after the input with suffix's extension
// (the input's own when suffix has none). Throws UserError when the output would be the input,
// was already handed out in this batch (reserved_paths holds normalised paths), or exists.
QString build_folder_output_path(const QString &input_path,
                                 const QString &output_dir,
                                 const QString &suffix,
                                 const QSet<QString> *reserved_paths = nullptr,
                                 Platform platform = host_platform());

// The planner's refusal of a name that is taken: throws UserError ("'{name}' already exists in the
// output folder. Select another folder.") when a file or folder exists at path.
void refuse_existing_output(const QString &path, Platform platform = host_platform());

} // namespace reelsmith

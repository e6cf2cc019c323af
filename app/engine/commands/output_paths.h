#pragma once

#include "app/engine/system/platform.h"

#include <QSet>
#include <QString>

#include <functional>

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

// The form in which the outputs that jobs reserve are compared: the path of the output's folder
// with its links resolved, when that folder exists, joined with the file name, then normalised
// (normalised_path, which folds the letter case on Windows); the normalised path when the folder
// does not exist. A folder reached through a link to it ("link" to "shots") gives the form of the
// folder itself, so that two jobs cannot plan the same file under two names.
QString reserved_output_key(const QString &path, Platform platform = host_platform());

// The output file for input_path inside output_dir, named after the input with suffix's extension
// (the input's own when suffix has none), without blanks after it. Throws UserError when the
// output would be the input, was already handed out in this batch (reserved_paths holds
// normalised paths), has a name too long for a file, or exists.
QString build_folder_output_path(const QString &input_path,
                                 const QString &output_dir,
                                 const QString &suffix,
                                 const QSet<QString> *reserved_paths = nullptr,
                                 Platform platform = host_platform());

// build_folder_output_path without the refusals of refuse_unusable_output: the name that a job
// which never writes it derives its outputs from (a series of numbered images).
QString plan_folder_output_path(const QString &input_path,
                                const QString &output_dir,
                                const QString &suffix,
                                const QSet<QString> *reserved_paths = nullptr,
                                Platform platform = host_platform());

// build_folder_output_path for a start that keeps both files: where the planned name is taken (by
// a directory entry, or in reserved_paths), the first free one of "<stem> (2)<ext>",
// "<stem> (3)<ext>", … in the same folder instead. The other refusals stay: the output would be
// the input, another input of the batch would create the planned name, or the name is too long.
QString build_free_folder_output_path(const QString &input_path,
                                      const QString &output_dir,
                                      const QString &suffix,
                                      const QSet<QString> *reserved_paths = nullptr,
                                      Platform platform = host_platform());

// The name that build_free_folder_output_path gives a planned output (plan_folder_output_path),
// without the refusals of refuse_unusable_output: planned itself when it is free, else the first
// free one of "<stem> (2)<ext>", "<stem> (3)<ext>", …. A name for which also_taken (when given)
// is true is taken as well.
QString free_output_path(const QString &planned,
                         const QSet<QString> *reserved_paths = nullptr,
                         Platform platform = host_platform(),
                         const std::function<bool(const QString &candidate)> &also_taken = {});

// The name that "<stem> (n)<ext>" gives path in its folder (n from 2 on); leading dots belong to
// the stem, as with _extension_start.
QString numbered_name(const QString &path, int n, Platform platform = host_platform());

// path when taken(path) is false, else the first of numbered_name(path, 2), (path, 3), … for which
// it is false.
QString first_free_name(const QString &path,
                        const std::function<bool(const QString &candidate)> &taken,
                        Platform platform = host_platform());

// The file name of path as one line of a message: a line feed or a carriage return shows as a
// blank.
QString one_line_file_name(const QString &path, Platform platform = host_platform());

// Whether a directory entry of any kind stands at path: a file, a folder, a socket, or a symbolic
// link, also one whose target is missing (ffmpeg would write through it). Unlike
// QFileInfo::exists, it does not follow a link at the end of path.
bool name_is_taken(const QString &path);

// The planner's refusals of one output file. Throws UserError when its name is longer than a file
// name may be ("'{name}' is too long for a file name (N bytes, at most 255). Rename the input
// file."; "characters" on Windows), or, as TakenNameError, when a file or folder exists at path
// ("'{name}' already exists in the output folder. Select another folder.").
void refuse_unusable_output(const QString &path, Platform platform = host_platform());

// The system's temporary folder, where jobs create their temporary files. QDir::tempPath() is
// empty when the folder that TMPDIR names does not exist; that folder is given all the same, so
// that creating a file there fails with the system's reason (instead of landing in the working
// folder).
QString temporary_folder();

} // namespace reelsmith

#pragma once

#include "app/engine/process/cancel_flag.h"
#include "app/engine/system/platform.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace reelsmith {

// Everything the candidate search reads from its surroundings, so tests can supply another
// platform's rules and environment.
struct SearchContext
{
    Platform platform = host_platform();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString current_dir; // empty: the process's current folder
    QString program_dir; // empty: the folder of the running executable
    QString chosen_dir;  // the ffmpeg_dir setting, already read
};

// The search context of this process, with the chosen folder read fresh from config.json.
SearchContext host_search_context();

// Windows install folders in their fixed order (empty elsewhere).
QStringList _common_ffmpeg_paths(const SearchContext &context);

// An existing regular file that the platform would run (".exe" on Windows, execute permission
// elsewhere). Starts nothing.
bool _is_executable_candidate(const QString &path, Platform platform = host_platform());

// What identifies one state of a file on disk: its absolute path, size, modification and change
// times, device and inode (on Windows: volume and file index, size, write and creation times).
// A file rewritten, replaced, moved over or touched gets another identity. Absent when the file
// cannot be looked at.
std::optional<QString> file_identity(const QString &path);

// Runs path with -version (5 s at most, 64 KiB of output at most) and checks that it names itself
// as tool; one that writes more is stopped there and fails.
//
// The verdict is remembered for the rest of the process, keyed by the tool and the file's identity
// (absolute path, size, modification and change times, device and inode or file index), so a
// file that is changed or replaced on disk is checked again, and an unchanged one is not. A check
// that could not finish (the program did not start, ran past the time limit or was cancelled)
// decides nothing and is not remembered.
bool _tool_reports_expected_version(const QString &path,
                                    const QString &tool,
                                    const CancelFlag *cancel = nullptr);

// Forgets every remembered verdict.
void _forget_version_verdicts();

// Ordered, duplicate-free candidates for tool ("ffmpeg" or "ffprobe").
QStringList _candidate_paths(const QString &tool, const SearchContext &context);

// What to start for a found candidate: its absolute form. A relative candidate (from an empty
// search-path entry) would otherwise be looked up on the search path again when started, and
// could run another program than the one that passed the check.
QString program_to_start(const QString &candidate);
// The search stops early, finding nothing, when cancel is set.
std::optional<QString> find_ffmpeg(const CancelFlag *cancel = nullptr);
std::optional<QString> find_ffprobe(const CancelFlag *cancel = nullptr);

// The folder itself or its "bin" sub-folder, whichever first holds a working ffmpeg.
std::optional<QString> valid_ffmpeg_directory(const QString &folder,
                                              const CancelFlag *cancel = nullptr);

} // namespace reelsmith

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace reelsmith {

// A file that a job needs while it runs and that nobody needs afterwards (a concat list, an
// analysis pass's transforms file). It is removed when the last owner lets it go, or earlier with
// remove().
class TemporaryFile
{
public:
    explicit TemporaryFile(const QString &path);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const QString &path() const { return _path; }

    // Removes the file now; later calls, and the destructor, do nothing more.
    void remove();

private:
    QString _path;
    bool _removed = false;
};

// Creates a new file of its own in folder (the system's temporary folder when empty), named after
// name_template with its "XXXXXX" replaced by random letters, and writes content into it. The file
// is created exclusively (never over an existing file or link) and is readable and writable by its
// owner only. Throws UserError with failure and the system's reason when it cannot be created or
// written; a file that was created but not written is removed.
std::shared_ptr<TemporaryFile> create_temporary_file(const QString &folder,
                                                     const QString &name_template,
                                                     const QByteArray &content,
                                                     const QString &failure);

// The numbered images that a series writes in place of one planned output: the name they are
// numbered after (see numbered_image_pattern), the digits of their numbers and how many the series
// may write (none: any number). Every one of those names is checked again right before the task's
// ffmpeg starts, so that "-y" never replaces an image that appeared after planning, and the first
// one is claimed then (OutputClaim), so that two series into the same names never run together.
struct ImageSeries
{
    QString planned = {};
    int digits = 0;
    std::optional<qint64> limit = {};
};

// One ffmpeg run of a job: its arguments (without "-y" "-hide_banner"), the expected length of its
// timeline in seconds (0 when unknown: no movement until it ends) and the file it writes (claimed
// right before its ffmpeg starts and checked after it ends, see Job::_run_ffmpeg; empty for none).
// Passes that run before it (an analysis pass writing to the null muxer "-f null -", for example)
// are run as it is, and it runs only after each of them has exited with status 0; the task's share
// of the progress bar is split equally among them and it. A series of images has no planned output
// but its image_series.
struct PlannedTask
{
    QStringList args = {};
    double duration = 0.0;
    QString planned_output = {};
    QList<QStringList> preceding_passes = {};
    std::optional<ImageSeries> image_series = {};
};

// What a job leaves behind, as the job panel shows it after a success.
enum class JobOutputKind {
    File,      // one file: "Open Folder" opens its folder, "Open File" the file
    Folder,    // the folder of a batch or of a series of images: "Open Folder" only
    RunFolder, // no planned output, the folder the command ran in: "Open Folder" only
};

// The folder that "Open Folder" opens for output of kind: an output file's folder, an output
// folder itself; absolute and clean, empty without an output.
QString output_folder(const QString &output, JobOutputKind kind);

// Everything a page's start decides about its job, before anything runs. One task runs as one
// ffmpeg job; several run as a batch, one after the other, each opened in the log by its own
// header ("File 2 / 3"), with one progress bar for all and one verdict for the batch.
struct JobPlan
{
    std::vector<PlannedTask> tasks = {};
    // What the panel shows after a success, and how.
    QString output = {};
    JobOutputKind output_kind = JobOutputKind::File;
    // Files the job removes once its last child has ended, whatever the outcome; they go too when
    // the plan is dropped without having run.
    std::vector<std::shared_ptr<TemporaryFile>> temporary_files = {};
    // The folder ffmpeg runs in; empty for the application's own. A job with one says so in its
    // log before each echoed command.
    QString working_folder = {};
    // Whether ffmpeg gets "-y" in front of each task's arguments; off for arguments that make their
    // own choice with "-y" or "-n".
    bool adds_overwrite = true;

    bool is_batch() const { return tasks.size() > 1; }
};

} // namespace reelsmith

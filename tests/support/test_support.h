#pragma once

#include "app/engine/catalogues/option_list.h"
#include "app/engine/process/job.h"
#include "app/engine/process/job_plan.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace reelsmith {
struct MediaInfo;
} // namespace reelsmith

namespace reelsmith::test {

// Records Qt's "QProcess: Destroyed while process ... is still running" and "QThread: Destroyed
// while thread is still running" warnings; call install first, then check in cleanupTestCase.
void install_destroyed_warning_guard();
QStringList destroyed_warnings();

// Points the settings folder at folder (sets APPDATA) and returns the settings folder path.
QString use_settings_root(const QString &folder);

// Writes an executable /bin/sh script and returns its path.
QString write_script(const QString &path, const QString &body);

// Writes folder/ffprobe, a stand-in that answers -version as the real ffprobe does and otherwise
// runs the shell commands of before (with the probed file's path in "$last"), then the real
// ffprobe with the same arguments. Returns the script's path, empty when no ffprobe is installed.
QString wrap_ffprobe(const QString &folder, const QString &before);

// The same for ffmpeg: folder/ffmpeg runs before (the job's arguments in "$@", the output path in
// "$last"), then the real ffmpeg. Choose folder with set_custom_ffmpeg_dir; ffprobe is then still
// found on the search path.
QString wrap_ffmpeg(const QString &folder, const QString &before);

// An executable "ffprobe" in folder that passes the -version check, appends every other call's
// arguments to folder/arguments.txt (one per line), writes a line to standard error, prints
// answer and exits with exit_code. Returns its path, or "" when it could not be written.
QString write_fake_ffprobe(const QString &folder, const QByteArray &answer, int exit_code = 0);

// Sets an environment variable for the life of the guard and puts the old value back.
class EnvironmentGuard
{
public:
    EnvironmentGuard(const char *name, const QByteArray &value);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    const char *_name = nullptr;
    bool _had_value = false;
    QByteArray _old_value;
};

// Mounts a tmpfs of bytes at folder (needs root and a machine that allows mounting); false when it
// could not. unmount takes it away again.
bool mount_small_tmpfs(const QString &folder, qint64 bytes);
void unmount(const QString &folder);

// Makes the chosen FFmpeg folder folder for the life of the guard, then clears the choice again,
// also when a test fails on the way.
class FfmpegDirGuard
{
public:
    explicit FfmpegDirGuard(const QString &folder);
    ~FfmpegDirGuard();
    FfmpegDirGuard(const FfmpegDirGuard &) = delete;
    FfmpegDirGuard &operator=(const FfmpegDirGuard &) = delete;
};

// Writes text into path (a file that is no media, such as broken.mp4); true on success.
bool write_file(const QString &path, const QByteArray &text);

// The bytes of the file at path; empty when it cannot be read.
QByteArray read_file(const QString &path);

// Makes a one-second FLAC file without any tag (not even an encoder tag); true on success.
bool make_untagged_flac(const QString &path);

// Records a job's signals on the GUI thread (queued), in arrival order, as the job panel gets
// them: the texts of each output_batch in order, then its percentage when it carries one; and its
// pace reports, kept apart.
class JobRecorder : public QObject
{
public:
    explicit JobRecorder(Job *job);

    // The events after the echoed command, which every started job sends first.
    QStringList after_echo() const { return events.mid(1); }

    // One output_batch as it came.
    struct Batch
    {
        QStringList texts;
        qint64 left_out = 0;
        qsizetype left_out_at = 0;
    };
    QList<Batch> batches;

    // "log:" text, "progress:" percent, "ok:" or "error:" message.
    QStringList events;
    QStringList logs;       // the texts of all batches
    QList<double> percents; // the percentages of the batches that carried one
    // Whether a batch came after the final signal.
    bool batch_after_final = false;
    bool finished = false;

    // The pace reports, each with how many batches had come before it and when it came (in ms
    // since the recorder was made).
    QList<JobPace> paces;
    QList<qsizetype> batches_before;
    QList<qint64> pace_at_ms;
    // The settled reports, those with a time left.
    QList<JobPace> paces_with_time_left() const;

private:
    QElapsedTimer _clock;
};

// What the job panel's log, bounded to its first LOG_HEAD_LINES and newest LOG_TAIL_LINES lines,
// shows of texts: every line while they fit, else the head, "<N lines left out>" and the tail.
QStringList bounded_log_view(const QStringList &texts);
// The same for the texts of batches with the lines they left out; a left-out line that would have
// to be shown appears as "<a left-out line>".
QStringList bounded_log_view(const QList<JobRecorder::Batch> &batches);

// A fresh temporary folder for a test of jobs, with an empty settings folder inside it chosen
// through APPDATA: until a fake ffmpeg is installed the search falls back to the search path.
class JobTestFolder
{
public:
    JobTestFolder();

    bool is_valid() const { return _dir.isValid(); }
    QString path(const QString &name) const { return _dir.filePath(name); }
    QString root() const { return _dir.path(); }
    QString settings_dir() const { return _settings_dir; }

    // install_fake_ffmpeg into this folder; returns the script's path.
    QString install_fake_ffmpeg(const QString &body,
                                const QString &folder_name = QStringLiteral("tools"),
                                const QString &version_extra = QString()) const;
    bool fake_ffmpeg_alive() const;
    // The fake's job runs (not its -version checks), each as "[arg][arg]...".
    QStringList job_invocations() const;

private:
    QTemporaryDir _dir;
    QString _settings_dir;
};

// Base of a test class of jobs: every test function gets a fresh JobTestFolder in _dir (and the
// check of set_up, for a test class that has one), and the whole class ends with no "Destroyed
// while" warning of a thread destroyed while it ran. Qt Test finds these slots in the base class.
class JobTestCase : public QObject
{
    Q_OBJECT

protected:
    // Run by init() once the folder is made; a failed check in it fails the test function.
    virtual void set_up() {}

    QString path(const QString &name) const { return _dir->path(name); }

    std::unique_ptr<JobTestFolder> _dir;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
};

// Starts job and waits for its final signal (timeout_ms at most) and the end of its thread; true
// when both came and no batch came after the final signal.
bool run_to_end(Job &job, const JobRecorder &recorder, int timeout_ms = 10000);

// Writes a fake ffmpeg into folder/folder_name and chooses that folder in settings_dir's
// config.json. The script answers -version like ffmpeg (then runs version_extra), appends every
// invocation's arguments to folder/invocations.log ("[arg][arg]..." a line), writes the pid of each
// job run to folder/child.pid, then runs body. Returns the script's path.
QString install_fake_ffmpeg(const QString &folder,
                            const QString &settings_dir,
                            const QString &body,
                            const QString &folder_name = QStringLiteral("tools"),
                            const QString &version_extra = QString());

// Whether the fake ffmpeg started last for a job (not -version) in folder still exists. Its own
// children are not looked at: a killed shell's half-forked "sleep" is not the job's child.
bool fake_ffmpeg_alive(const QString &folder);

// Shell loop that stays silent for about seconds (short sleeps, so that nothing lingers for long
// once the script itself has been killed).
QString silent_for(int seconds);

// Shell lines that write count ffmpeg status lines ending in "\r", one every 0.1 s, the time
// position advancing by step seconds a line from step, at "speed=SPEEDx" and "fps=50".
QString status_lines(int count, double step, const QString &speed);

// The message of a job that the user cancelled.
inline const QString CANCELLED = QStringLiteral("Cancelled by user.");

// The plan of a batch of tasks.
JobPlan batch(std::vector<PlannedTask> tasks);

// The block that opens file number of total in a batch's log.
QString file_header(int number, int total);

// A SubRip file with one line of text shown from 0 s to 5 s; true on success.
bool write_subrip(const QString &path);

// copy.mp4 and copy.mov side by side in folder, copies of source: two inputs whose outputs of one
// format share a name, or one whose output into its own folder would be the input. Returns the
// two paths, empty when they could not be made.
QStringList same_name_copies(const QString &folder, const QString &source);

// A file a job must not touch: written at construction, compared at the end.
class PlantedFile
{
public:
    explicit PlantedFile(const QString &path);
    // Whether the file still holds what was written, with the same modification time.
    bool untouched() const;

private:
    QString _path;
    QDateTime _modified;
};

// Runs a program to completion (60 s at most); returns its exit code, or -1 when it did not run.
int run_program(const QString &program, const QStringList &args, QString *output = nullptr);

// Arguments of make_clip for H.264 pictures (ultrafast, yuv420p), and for those with AAC sound
// ending with the picture.
inline const QStringList H264_ARGS{
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
inline const QStringList H264_AAC_ARGS = H264_ARGS + QStringList{"-c:a", "aac", "-shortest"};

// Makes a small media file with the real ffmpeg from lavfi sources; returns true on success.
// extra_args go between the sources and the output path (codecs, -g, -shortest ...).
bool make_clip(const QString &path,
               double seconds,
               const QStringList &extra_args = {},
               bool with_audio = true,
               const QString &size = QStringLiteral("320x240"));

// A black picture of the given size with a 440 Hz tone (H.264 and AAC), with each subtitle file
// muxed in as one more track (a .srt one as SubRip, others as they are). True on success.
bool make_black_clip(const QString &path,
                     double seconds,
                     const QStringList &subtitle_files = {},
                     const QString &size = QStringLiteral("320x240"));

// How many pixels of a gray frame (one byte a pixel, rows of width) inside rect are brighter than
// the middle gray.
int bright_pixels(const QByteArray &frame, int width, const QRect &rect);

// The first frame that ffmpeg makes from input_args (inputs and filters), as one gray byte per
// pixel; empty when ffmpeg fails, whose messages then go to *log when given.
QByteArray first_gray_frame(const QStringList &input_args, QString *log = nullptr);

// Writes a Blu-ray picture subtitle (PGS, .sup) file made by hand: on a canvas of the given size,
// one opaque white box shown from `from` to `to` seconds, nothing elsewhere. True when written.
bool write_pgs_subtitles(const QString &path, QSize canvas, QRect box, double from, double to);

// How many pixels of two gray frames differ clearly (by more than 40 levels).
int differing_pixels(const QByteArray &left, const QByteArray &right);

// The overlay graph of image-based subtitles as the command builders write it, up to its
// [subtitle_overlay] label.
QString subtitle_overlay_graph(const QString &subtitle_selector, const QString &video_selector);

// A probe result of "/in/clip.mkv" (a Matroska file) whose streams are given as ffprobe's JSON
// array.
std::optional<MediaInfo> probe_result_with_streams(const QByteArray &streams);

// A probe result with a video stream, a SubRip track tagged eng / Forced, then a PGS track
// without tags.
std::optional<MediaInfo> two_subtitle_tracks_info();

// Duration of a file's container as ffprobe reports it; a negative value when it cannot tell.
double probe_duration(const QString &path);

// ffprobe -show_entries value (e.g. "stream=codec_name" with select "v:0"); empty when unknown.
QString probe_entry(const QString &path, const QString &entries, const QString &select = QString());

// ffprobe's line for each stream of a file: the values of entries (e.g.
// "stream=codec_name,codec_type:stream_tags=language") joined by "|", as "aac|audio|eng"; empty
// when ffprobe cannot tell.
QStringList probe_streams(const QString &path, const QString &entries);

// The declarations of a style-sheet body ("color: red; padding: 8px"), property -> value, both
// trimmed and in lower case.
QHash<QString, QString> style_declarations(const QString &body);

// The declarations (style_declarations) of the first rule of a style sheet whose selector is
// exactly selector ("QPushButton:hover" is not "QPushButton"); empty when there is none.
QHash<QString, QString> style_rule(const QString &sheet, const QString &selector);

// An option list's pairs, each as "label=value".
QStringList option_items(const OptionList &options);

// Process ids of running processes whose command line contains needle.
QList<qint64> processes_matching(const QString &needle);

// Process ids of the living (not zombie) processes whose process group is group.
QList<qint64> group_members(qint64 group);
// The same for the processes of a session.
QList<qint64> session_members(qint64 session);

// The parent, the process group and the session of a living process; absent when there is none.
struct ProcessIds
{
    qint64 parent = 0;
    qint64 group = 0;
    qint64 session = 0;
};
std::optional<ProcessIds> process_ids(qint64 pid);

// The state letter of a process as /proc/PID/stat shows it ('R', 'S', 'T', 'Z' ...); 0 when it
// is gone.
char process_state(qint64 pid);

// Process ids of the direct children of parent, zombies too.
QList<qint64> child_processes(qint64 parent);

} // namespace reelsmith::test

/*
 * Builds the surroundings the tests run the engine in: scripts that imitate or wrap ffmpeg and
 * ffprobe, small generated media and subtitle files, a recorder of a job's signals, and process
 * queries over /proc. JobTestFolder points APPDATA at a test folder, and install_fake_ffmpeg puts
 * a script and a config.json naming the script's folder there. That script leaves invocations.log
 * and child.pid behind, from which job_invocations and fake_ffmpeg_alive learn what ran. A
 * JobRecorder must exist before run_to_end starts its job, because it knows only the signals it
 * received. Environment variables, the custom ffmpeg folder and the recorded warnings belong to
 * the whole test process, so they outlast a single test unless a guard puts them back.
 */
#include "support/test_support.h"

#include "app/engine/media/probe.h"
#include "app/engine/process/job.h"
#include "app/engine/process/log_lines.h"
#include "app/engine/system/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <functional>

namespace reelsmith::test {

namespace {

// Guards recorded_warnings, because Qt calls the message handler in whichever thread logs the
// message.
QMutex warnings_mutex;
QStringList recorded_warnings;
QtMessageHandler previous_handler = nullptr;

// Keeps the messages Qt logs when, for example, a QProcess or QThread object is destroyed while
// still running, and passes every message on so that the normal output stays as it was. The lock
// ends with the inner block, so the previous handler runs without it and may itself log.
void guard_handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Destroyed while"))) {
        QMutexLocker lock(&warnings_mutex);
        recorded_warnings.append(message);
    }
    if (previous_handler)
        previous_handler(type, context, message);
}

} // namespace

// Must run once per process: a second call would store guard_handler as its own predecessor, and
// the next message would recurse without end.
void install_destroyed_warning_guard()
{
    previous_handler = qInstallMessageHandler(guard_handler);
}

// Returns a copy taken under the lock. The list is not emptied, so it covers everything since the
// guard was installed.
QStringList destroyed_warnings()
{
    QMutexLocker lock(&warnings_mutex);
    return recorded_warnings;
}

// Changes APPDATA for the whole process and does not put it back. The returned settings folder is
// only named here; install_fake_ffmpeg creates it.
QString use_settings_root(const QString &folder)
{
    qputenv("APPDATA", QFile::encodeName(folder));
    return QDir(folder).filePath(QStringLiteral("Reelsmith"));
}

// Returns the path, or an empty string if the file can't be opened, for instance because its
// folder is missing. The body follows the interpreter line unchanged and must be valid for a plain
// sh.
QString write_script(const QString &path, const QString &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write("#!/bin/sh\n");
    file.write(body.toUtf8());
    // Closing flushes the text and gives up the write handle; Linux refuses to execute a file that
    // is still open for writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    return path;
}

namespace {

// Writes a script named like the tool that runs the given shell code and then becomes the real
// tool. A version query skips that code. The empty loop leaves the last argument in $last for the
// code to use, and exec keeps the process id, so signals sent to the script reach the tool.
QString wrap_tool(const QString &folder, const QString &tool, const QString &before)
{
    // The absolute path is looked up now and written into the script, so a PATH that later starts
    // with the wrapper's folder does not make the wrapper call itself.
    const QString real = QStandardPaths::findExecutable(tool);
    if (real.isEmpty() || !QDir().mkpath(folder))
        return QString();
    return write_script(QDir(folder).filePath(tool),
                        QStringLiteral("if [ \"$1\" = \"-version\" ]; then exec '%1' -version; fi\n"
                                       "for last in \"$@\"; do :; done\n"
                                       "%2\n"
                                       "exec '%1' \"$@\"\n")
                            .arg(real, before));
}

} // namespace

QString wrap_ffprobe(const QString &folder, const QString &before)
{
    return wrap_tool(folder, QStringLiteral("ffprobe"), before);
}

QString wrap_ffmpeg(const QString &folder, const QString &before)
{
    return wrap_tool(folder, QStringLiteral("ffmpeg"), before);
}

// The answer goes into a file of its own and is printed with cat, so its bytes need no shell
// quoting. Arguments are appended one per line, and repeated runs therefore add up in
// arguments.txt. The line on standard error shows whether a caller mixes the two channels. A
// non-zero exit code still comes after the full answer.
QString write_fake_ffprobe(const QString &folder, const QByteArray &answer, int exit_code)
{
    const QString answer_path = QDir(folder).filePath(QStringLiteral("answer.json"));
    const QString arguments = QDir(folder).filePath(QStringLiteral("arguments.txt"));
    QFile file(answer_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(answer) != answer.size())
        return QString();
    file.close();
    // Only absolute commands: the tests run it with a PATH that holds nothing else.
    return write_script(
        QDir(folder).filePath(QStringLiteral("ffprobe")),
        QStringLiteral(
            "if [ \"$1\" = -version ]; then echo 'ffprobe version 5.1-test'; exit 0; fi\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
            "echo 'this goes to standard error only' >&2\n"
            "/bin/cat '%2'\n"
            "exit %3\n")
            .arg(arguments, answer_path)
            .arg(exit_code));
}

// Whether the variable was set is kept apart from its value, since qgetenv returns an empty array
// both for an unset variable and for an empty one. Both are read before the body overwrites them.
EnvironmentGuard::EnvironmentGuard(const char *name, const QByteArray &value)
    : _name(name)
    , _had_value(qEnvironmentVariableIsSet(name))
    , _old_value(qgetenv(name))
{
    qputenv(name, value);
}

EnvironmentGuard::~EnvironmentGuard()
{
    // An originally unset variable is removed again instead of being left behind as an empty one.
    if (_had_value)
        qputenv(_name, _old_value);
    else
        qunsetenv(_name);
}

// Gives a file system that is full after the given number of bytes. Mounting normally needs root
// rights, so false is an ordinary result that callers have to handle. The folder must already
// exist.
bool mount_small_tmpfs(const QString &folder, qint64 bytes)
{
    const QString mount = QStandardPaths::findExecutable(QStringLiteral("mount"));
    if (mount.isEmpty())
        return false;
    QProcess process;
    process.start(mount,
                  {QStringLiteral("-t"),
                   QStringLiteral("tmpfs"),
                   QStringLiteral("-o"),
                   QStringLiteral("size=%1").arg(bytes),
                   QStringLiteral("tmpfs"),
                   folder});
    // Waiting fails both when the program could not start and when it takes over ten seconds; a
    // crash and a non-zero exit code are checked separately.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Gives no result: a failed or slow umount is passed over after at most ten seconds.
void unmount(const QString &folder)
{
    QProcess process;
    process.start(QStringLiteral("umount"), {folder});
    process.waitForFinished(10000);
}

FfmpegDirGuard::FfmpegDirGuard(const QString &folder)
{
    set_custom_ffmpeg_dir(folder);
}

// Resets to an empty folder rather than to the earlier one, so guards do not nest: the end of an
// inner guard also clears the folder of the outer one.
FfmpegDirGuard::~FfmpegDirGuard()
{
    set_custom_ffmpeg_dir(QString());
}

// A short write counts as a failure, as on a full file system from mount_small_tmpfs.
bool write_file(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A missing file and an empty file both give an empty array.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The two bitexact flags, one for the container and one for the encoder, keep ffmpeg from writing
// its own name and version into the tags.
bool make_untagged_flac(const QString &path)
{
    return run_program(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-v"),
                        QStringLiteral("error"),
                        QStringLiteral("-y"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("sine=d=1"),
                        QStringLiteral("-fflags"),
                        QStringLiteral("+bitexact"),
                        QStringLiteral("-flags:a"),
                        QStringLiteral("+bitexact"),
                        path}) == 0;
}

namespace {

// Written by the constructor of PlantedFile and compared again in untouched().
const QByteArray PLANTED_CONTENT = "keep me";

} // namespace

bool write_subrip(const QString &path)
{
    return write_file(path, "1\n00:00:00,000 --> 00:00:05,000\nHELLO WORLD\n");
}

// The two names differ only in their extension, so output names built from the base name alone
// collide. Copies that already exist are kept, because QFile::copy refuses to overwrite; a second
// call thus returns the same files.
QStringList same_name_copies(const QString &folder, const QString &source)
{
    const QStringList copies{QDir(folder).filePath(QStringLiteral("copy.mp4")),
                             QDir(folder).filePath(QStringLiteral("copy.mov"))};
    if (!QDir().mkpath(folder))
        return {};
    for (const QString &copy : copies) {
        if (!QFileInfo::exists(copy) && !QFile::copy(source, copy))
            return {};
    }
    return copies;
}

PlantedFile::PlantedFile(const QString &path)
    : _path(path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    write_file(path, PLANTED_CONTENT);
    // Read after write_file has closed the file, so that it is the time of the finished file.
    _modified = QFileInfo(path).lastModified();
}

// The time comparison also catches a file that was rewritten with the same bytes. A deleted file
// fails to open and counts as touched.
bool PlantedFile::untouched() const
{
    QFile file(_path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == PLANTED_CONTENT &&
           QFileInfo(_path).lastModified() == _modified;
}

// With this as the context object, the slots run in the recorder's thread and the connections end
// with the recorder. Times in pace_at_ms count from here, not from the start of the job.
JobRecorder::JobRecorder(Job *job)
{
    _clock.start();
    connect(job,
            &Job::output_batch,
            this,
            [this](const QStringList &texts, double percent, qint64 left_out, qsizetype at) {
                // Within one batch the log texts enter events before the progress, so events shows
                // a single fixed order across the signals.
                for (const QString &text : texts)
                    events.append(QStringLiteral("log:") + text);
                logs.append(texts);
                // The flat logs list loses where lines were dropped; the batch keeps that place
                // for bounded_log_view.
                batches.append({texts, left_out, at});
                // NaN marks a batch that carries no progress, and such a batch adds nothing to
                // percents.
                if (!std::isnan(percent)) {
                    events.append(QStringLiteral("progress:") + QString::number(percent));
                    percents.append(percent);
                }
                // A batch that follows the final signal breaks the order a job has to keep;
                // run_to_end returns false for it.
                if (finished)
                    batch_after_final = true;
            });
    connect(job, &Job::finished_ok, this, [this](const QString &message) {
        events.append(QStringLiteral("ok:") + message);
        finished = true;
    });
    connect(job, &Job::finished_error, this, [this](const QString &message) {
        events.append(QStringLiteral("error:") + message);
        finished = true;
    });
    connect(job, &Job::pace, this, [this](const JobPace &pace) {
        paces.append(pace);
        // Places the pace among the batches: a value of 3 means that it came after the third batch
        // and before the fourth.
        batches_before.append(batches.size());
        pace_at_ms.append(_clock.elapsed());
    });
}

QList<JobPace> JobRecorder::paces_with_time_left() const
{
    QList<JobPace> settled;
    for (const JobPace &pace : paces) {
        if (pace.time_left)
            settled.append(pace);
    }
    return settled;
}

namespace {

// A line of the log, or (left_out > 0) that many lines left out.
struct LogPiece
{
    QString line;
    qint64 left_out = 0;
};

// One text can yield several view lines, and each becomes its own piece because the limits of the
// view count lines, not texts.
void add_lines(QList<LogPiece> &pieces, const QStringList &texts)
{
    for (const QString &text : texts) {
        for (const QString &line : log_view_lines(text))
            pieces.append({line, 0});
    }
}

// Builds the expected view from the head, a note with the number of lines between, and the tail.
// With a head and a tail of 2 lines each, the pieces a, b, 3 left out, c total 6 lines and give a,
// b, "<2 lines left out>", "<a left-out line>", c. The placeholder shows up only if a dropped
// stretch reaches into the head or the tail.
QStringList bounded_view_of(const QList<LogPiece> &pieces)
{
    const QString hidden = QStringLiteral("<a left-out line>");
    qint64 total = 0;
    for (const LogPiece &piece : pieces)
        total += piece.left_out > 0 ? piece.left_out : 1;
    // The first count lines from one end; a left-out stretch counts as one shown line each.
    const auto take = [&](qint64 count, bool from_start) {
        QStringList lines;
        for (qsizetype i = 0; i < pieces.size() && lines.size() < count; ++i) {
            const LogPiece &piece = pieces.at(from_start ? i : pieces.size() - 1 - i);
            // A normal piece has left_out 0, and the lower bound of 1 makes it yield its one line.
            // Testing the count here as well stops in the middle of a long left-out stretch.
            for (qint64 n = 0; n < std::max<qint64>(1, piece.left_out) && lines.size() < count; ++n)
                lines.append(piece.left_out > 0 ? hidden : piece.line);
        }
        // The tail was collected from the last line backwards, so it is turned round into reading
        // order.
        if (!from_start)
            std::reverse(lines.begin(), lines.end());
        return lines;
    };
    // At exactly head plus tail everything still fits and no note is added.
    if (total <= LOG_HEAD_LINES + LOG_TAIL_LINES)
        return take(total, true);
    return take(LOG_HEAD_LINES, true) +
           QStringList{
               QStringLiteral("<%1 lines left out>").arg(total - LOG_HEAD_LINES - LOG_TAIL_LINES)} +
           take(LOG_TAIL_LINES, false);
}

} // namespace

QStringList bounded_log_view(const QStringList &texts)
{
    QList<LogPiece> pieces;
    add_lines(pieces, texts);
    return bounded_view_of(pieces);
}

// Each batch is split where its lines were dropped: with left_out_at 2 and five texts, the gap
// goes between the second and the third text. Gaps count towards the total, so the view matches
// one made from the complete log.
QStringList bounded_log_view(const QList<JobRecorder::Batch> &batches)
{
    QList<LogPiece> pieces;
    for (const JobRecorder::Batch &batch : batches) {
        add_lines(pieces, batch.texts.mid(0, batch.left_out_at));
        if (batch.left_out > 0)
            pieces.append({QString(), batch.left_out});
        add_lines(pieces, batch.texts.mid(batch.left_out_at));
    }
    return bounded_view_of(pieces);
}

// Each run appends its arguments as one line such as [-i][a.mp4]. A version query ends before
// child.pid is written, so a check made beside a running job does not replace the job's process
// id. The body runs in the same shell, whose id $$ is the one recorded. Returns the script's path,
// empty if it could not be written.
QString install_fake_ffmpeg(const QString &folder,
                            const QString &settings_dir,
                            const QString &body,
                            const QString &folder_name,
                            const QString &version_extra)
{
    const QDir root(folder);
    const QString tools = root.filePath(folder_name);
    QDir().mkpath(tools);
    // The invocation's line is written in one piece: fakes that run at the same time (a batch or
    // a queue running several at once, a -version check beside a job) must not mix their lines.
    const QString script = QStringLiteral("line=\nfor a in \"$@\"; do line=\"$line[$a]\"; done\n"
                                          "printf '%s\\n' \"$line\" >> '%1'\n"
                                          "if [ \"$1\" = \"-version\" ]; then\n"
                                          "    echo 'ffmpeg version 9.9-test'\n"
                                          "    %2\n"
                                          "    exit 0\n"
                                          "fi\n"
                                          "echo $$ > '%3'\n")
                               .arg(root.filePath(QStringLiteral("invocations.log")),
                                    version_extra.isEmpty() ? QStringLiteral(":") : version_extra,
                                    root.filePath(QStringLiteral("child.pid"))) +
                           body;
    const QString script_path =
        write_script(QDir(tools).filePath(QStringLiteral("ffmpeg")), script);

    // Replaces the whole config.json, so a test that needs other settings must write them after
    // this call and include ffmpeg_dir.
    QDir().mkpath(settings_dir);
    QFile config(QDir(settings_dir).filePath(QStringLiteral("config.json")));
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("ffmpeg_dir"), tools}}).toJson());
    return script_path;
}

// The initializer uses _dir, so _dir has to be declared before _settings_dir in the class: members
// are built in the order of declaration.
JobTestFolder::JobTestFolder()
    : _settings_dir(use_settings_root(_dir.filePath(QStringLiteral("appdata"))))
{
}

QString JobTestFolder::install_fake_ffmpeg(const QString &body,
                                           const QString &folder_name,
                                           const QString &version_extra) const
{
    // The qualified name is needed; without it the call would look up the member function itself.
    return reelsmith::test::install_fake_ffmpeg(
        _dir.path(), _settings_dir, body, folder_name, version_extra);
}

bool JobTestFolder::fake_ffmpeg_alive() const
{
    return reelsmith::test::fake_ffmpeg_alive(_dir.path());
}

// Gives one entry per run in the order the lines were written, without plain version checks. A log
// that does not exist yet means no runs.
QStringList JobTestFolder::job_invocations() const
{
    QFile log(path(QStringLiteral("invocations.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList runs;
    for (const QString &line :
         QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line != QLatin1String("[-version]"))
            runs << line;
    }
    return runs;
}

void JobTestCase::initTestCase()
{
    install_destroyed_warning_guard();
}

// Qt Test calls this before every test function, so each one starts with its own folder and
// settings root. QVERIFY returns on failure, which keeps set_up from running without a usable
// folder.
void JobTestCase::init()
{
    _dir = std::make_unique<JobTestFolder>();
    QVERIFY(_dir->is_valid());
    set_up();
}

void JobTestCase::cleanup()
{
    _dir.reset();
}

// Runs after the last test function, so a warning from any of them fails here, even if the test
// that caused it passed.
void JobTestCase::cleanupTestCase()
{
    QCOMPARE(destroyed_warnings(), QStringList{});
}

// Waits with the event loop running, since signals from another thread are delivered only there.
// Either final signal ends the wait, so true means a proper end, not a success; the caller looks
// at the recorded events for that. The timeout covers the wait for the signal, and the job then
// gets up to five more seconds to stop.
bool run_to_end(Job &job, const JobRecorder &recorder, int timeout_ms)
{
    job.start();
    return QTest::qWaitFor([&recorder] { return recorder.finished; }, timeout_ms) &&
           job.wait(5000) && !recorder.batch_after_final;
}

// The entry in /proc remains until the parent has collected the exit status, so a child that ended
// but was not waited for still counts as alive.
bool fake_ffmpeg_alive(const QString &folder)
{
    QFile pid_file(QDir(folder).filePath(QStringLiteral("child.pid")));
    if (!pid_file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pid = pid_file.readAll().trimmed();
    // The shell creates child.pid before echo fills it. Without the check for an empty id the path
    // would be /proc/ itself, which exists, and the answer would be true.
    return !pid.isEmpty() && QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid));
}

QString silent_for(int seconds)
{
    return QStringLiteral("i=0; while [ $i -lt %1 ]; do sleep 0.05; i=$((i+1)); done\n")
        .arg(seconds * 20);
}

// Shell code that prints progress the way ffmpeg does, on standard error and with a carriage
// return instead of a line feed, ten times a second. With step 30.5 the second line has position
// 61 and reads frame=10 and time=00:01:01.00. The hour is fixed at 00, so count times step has to
// stay below 3600.
QString status_lines(int count, double step, const QString &speed)
{
    QString body;
    for (int i = 1; i <= count; ++i) {
        const double position = i * step;
        const int minutes = int(position) / 60;
        body += QStringLiteral("printf 'frame=%1 fps=50 q=28.0 size=1kB time=00:%2:%3 "
                               "bitrate=1.0kbits/s speed=%4x\\r' >&2\nsleep 0.1\n")
                    .arg(i * 5)
                    .arg(minutes, 2, 10, QLatin1Char('0'))
                    .arg(position - minutes * 60, 5, 'f', 2, QLatin1Char('0'))
                    .arg(speed);
    }
    return body;
}

JobPlan batch(std::vector<PlannedTask> tasks)
{
    return JobPlan{.tasks = std::move(tasks), .output_kind = JobOutputKind::Folder};
}

QString file_header(int number, int total)
{
    // The template names %1 twice, so this one rule of 50 characters fills the lines above and
    // below the title.
    const QString rule(50, u'=');
    return QStringLiteral("\n%1\n  File %2 / %3\n%1\n").arg(rule).arg(number).arg(total);
}

// Returns the exit code, or -1 if the program did not start, ran over a minute or crashed. The
// output holds both channels and is left unchanged when the start or the wait fails.
int run_program(const QString &program, const QStringList &args, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    if (!process.waitForFinished(60000)) {
        // Waiting after the kill lets the process end before the QProcess object does; otherwise
        // Qt would log the very warning that guard_handler records.
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Makes a test pattern, with a 440 Hz tone of the same length if asked. ffmpeg applies options to
// the next file named, so the extra arguments stand after the inputs and directly before the path
// to act on the output. The -y flag keeps ffmpeg from asking about an existing file.
bool make_clip(const QString &path,
               double seconds,
               const QStringList &extra_args,
               bool with_audio,
               const QString &size)
{
    const QString length = QString::number(seconds);
    QStringList args{QStringLiteral("-y"),
                     QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1:rate=25:duration=%2").arg(size, length)};
    if (with_audio) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(length);
    }
    args << extra_args << path;
    return run_program(QStringLiteral("ffmpeg"), args) == 0 && QFile::exists(path);
}

// Makes a black picture with sound and one subtitle track per file, in the order given. The
// picture is input 0, the tone input 1 and the subtitles follow from input 2, which the mapping
// below relies on.
bool make_black_clip(const QString &path,
                     double seconds,
                     const QStringList &subtitle_files,
                     const QString &size)
{
    const QString length = QString::number(seconds);
    QStringList args{
        "-y",
        "-hide_banner",
        "-loglevel",
        "error",
        "-f",
        "lavfi",
        "-i",
        QStringLiteral("color=c=black:s=%1:r=25:d=%2").arg(size, length),
        "-f",
        "lavfi",
        "-i",
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(length)};
    for (const QString &file : subtitle_files)
        args << "-i" << file;
    // Explicit maps are needed because ffmpeg by default takes at most one stream of a kind, which
    // would drop all subtitle tracks but one.
    args << "-map"
         << "0:v"
         << "-map"
         << "1:a";
    for (int i = 0; i < subtitle_files.size(); ++i)
        args << "-map" << QString::number(i + 2);
    args << "-c:v"
         << "libx264"
         << "-pix_fmt"
         << "yuv420p"
         << "-c:a"
         << "aac";
    // Text subtitles are encoded as srt and others, such as those of write_pgs_subtitles, are
    // copied. For a.srt and b.sup the arguments become -c:s:0 srt and -c:s:1 copy, numbered among
    // the output's subtitle tracks rather than the inputs.
    for (int i = 0; i < subtitle_files.size(); ++i) {
        const bool text = subtitle_files[i].endsWith(QLatin1String(".srt"), Qt::CaseInsensitive);
        args << QStringLiteral("-c:s:%1").arg(i) << (text ? "srt" : "copy");
    }
    args << path;
    return run_program(QStringLiteral("ffmpeg"), args) == 0 && QFile::exists(path);
}

// Expects one byte per pixel and no padding between rows, as first_gray_frame returns it. Both
// edges of the rectangle are included. It must lie within the width, since a larger x would land
// in the next row; rows past the end of the frame are skipped.
int bright_pixels(const QByteArray &frame, int width, const QRect &rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // At width 320 the pixel at x 10, y 2 has index 650. The cast to uchar below matters
            // where char is signed: a brightness of 200 would otherwise be -56 and count as dark.
            const qsizetype at = qsizetype(y) * width + x;
            if (at < frame.size() && uchar(frame.at(at)) > 128)
                ++count;
        }
    }
    return count;
}

// The arguments must contain the input with its -i, and may add a filter. The result is width
// times height bytes of brightness. The channels stay separate so that messages cannot mix with
// the pixels. On failure the result is empty and log gets the error text; on success log is left
// alone.
QByteArray first_gray_frame(const QStringList &input_args, QString *log)
{
    QStringList args{
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    args << input_args << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-f")
         << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt") << QStringLiteral("gray")
         << QStringLiteral("-");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        if (log)
            *log = QString::fromUtf8(ffmpeg.readAllStandardError());
        return QByteArray();
    }
    return ffmpeg.readAllStandardOutput();
}

namespace {

// Writes the high byte first and keeps only the low 16 bits: 258 becomes 01 02.
void put_u16(QByteArray &out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

// One segment: "PG", presentation and decoding time (90 kHz), its type and its data.
QByteArray pgs_segment(double seconds, int type, const QByteArray &data)
{
    QByteArray out("PG");
    // The time is written as four bytes, high byte first: 1.5 s is 135000 ticks, or 00 02 0F 58.
    const quint32 pts = quint32(seconds * 90000.0);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((pts >> shift) & 0xFF));
    out.append(4, '\0'); // decoding time
    out.append(char(type));
    // The length field has two bytes, so one segment can hold at most 65535 bytes of data.
    put_u16(out, int(data.size()));
    return out + data;
}

// States what is on screen from the segment's time on. Without an object the screen is empty,
// which is how a picture is taken away. The palette and object ids of 0 must match those that
// write_pgs_subtitles gives its palette and object.
QByteArray pgs_composition(QSize canvas, int number, bool epoch_start, const QRect *object)
{
    QByteArray data;
    put_u16(data, canvas.width());
    put_u16(data, canvas.height());
    data.append(char(0x10)); // frame rate
    put_u16(data, number);
    data.append(char(epoch_start ? 0x80 : 0x00));
    data.append(char(0)); // palette update
    data.append(char(0)); // palette id
    data.append(char(object ? 1 : 0));
    if (object) {
        put_u16(data, 0);     // object id
        data.append(char(0)); // window id
        data.append(char(0)); // not cropped
        put_u16(data, object->x());
        put_u16(data, object->y());
    }
    return data;
}

} // namespace

// Writes a subtitle stream with one white box, shown from the first time to the second. The box
// must fit inside the canvas, with a width of at most 16383, the largest run the 14-bit length
// below can hold.
bool write_pgs_subtitles(const QString &path, QSize canvas, QRect box, double from, double to)
{
    constexpr int COMPOSITION = 0x16, WINDOW = 0x17, PALETTE = 0x14, OBJECT = 0x15, END = 0x80;

    QByteArray window;
    window.append(char(1)); // one window
    window.append(char(0)); // its id
    put_u16(window, box.x());
    put_u16(window, box.y());
    put_u16(window, box.width());
    put_u16(window, box.height());

    // Entry 0 transparent, entry 1 opaque white (Y, Cr, Cb, alpha).
    const QByteArray palette("\x00\x00"
                             "\x00\x10\x80\x80\x00"
                             "\x01\xEB\x80\x80\xFF",
                             12);

    // Every line one run of colour 1 across the box, then the end of line.
    QByteArray lines;
    for (int y = 0; y < box.height(); ++y) {
        const int length = box.width();
        lines.append(char(0));
        // A run under 64 pixels has a one-byte length, a longer one two bytes. Width 40 gives 00
        // A8 01, width 300 gives 00 C1 2C 01; the last byte is the colour.
        if (length >= 64) {
            lines.append(char(0xC0 | (length >> 8)));
            lines.append(char(length & 0xFF));
        } else {
            lines.append(char(0x80 | length));
        }
        lines.append(char(1));
        lines.append(2, '\0');
    }
    QByteArray object;
    put_u16(object, 0);        // object id
    object.append(char(0));    // version
    object.append(char(0xC0)); // first and last in sequence
    // The stated length also covers the width and height fields that follow it, two bytes each. A
    // box of 300 by 20 has 20 lines of 6 bytes, so the field holds 124.
    const int data_length = int(lines.size()) + 4;
    object.append(char((data_length >> 16) & 0xFF));
    put_u16(object, data_length & 0xFFFF);
    put_u16(object, box.width());
    put_u16(object, box.height());
    object += lines;

    // The five segments at the start time form one display set, closed by its end segment. The
    // second set has the next composition number and does not start a new epoch.
    const QByteArray file =
        pgs_segment(from, COMPOSITION, pgs_composition(canvas, 0, true, &box)) +
        pgs_segment(from, WINDOW, window) + pgs_segment(from, PALETTE, palette) +
        pgs_segment(from, OBJECT, object) + pgs_segment(from, END, {}) +
        // A later display set without objects clears the picture.
        pgs_segment(to, COMPOSITION, pgs_composition(canvas, 1, false, nullptr)) +
        pgs_segment(to, END, {});
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size();
}

// Differences of up to 40 are let pass, so slight changes from lossy encoding do not count: 100
// against 141 is counted, 100 against 140 is not. Only the common length is compared, so an empty
// frame gives 0 and callers should check the sizes first.
int differing_pixels(const QByteArray &left, const QByteArray &right)
{
    int count = 0;
    for (qsizetype i = 0; i < qMin(left.size(), right.size()); ++i) {
        if (qAbs(int(uchar(left.at(i))) - int(uchar(right.at(i)))) > 40)
            ++count;
    }
    return count;
}

// scale2ref fits the subtitle picture to the size of the video and hands the video on as its
// second output, which then becomes the base of the overlay. The two overlay options let the video
// continue bare once the subtitles end, instead of holding their last picture.
QString subtitle_overlay_graph(const QString &subtitle_selector, const QString &video_selector)
{
    return QStringLiteral("[%1][%2]scale2ref[scaled_subtitle][video_base];[video_base]"
                          "[scaled_subtitle]overlay=eof_action=pass:repeatlast=0"
                          "[subtitle_overlay]")
        .arg(subtitle_selector, video_selector);
}

// The argument must be a complete JSON array, as it is pasted into the surrounding object. This
// exercises the parser without running ffprobe.
std::optional<MediaInfo> probe_result_with_streams(const QByteArray &streams)
{
    return parse_probe_output(
        QStringLiteral("/in/clip.mkv"),
        "{\"format\": {\"format_name\": \"matroska,webm\"}, \"streams\": " + streams + "}");
}

// One text track with language and title and one picture track without tags, so both kinds and the
// missing tags are covered.
std::optional<MediaInfo> two_subtitle_tracks_info()
{
    return probe_result_with_streams(
        R"([{"index": 0, "codec_type": "video", "codec_name": "h264"},
            {"index": 1, "codec_type": "subtitle", "codec_name": "subrip",
             "tags": {"language": "eng", "title": "Forced"}},
            {"index": 2, "codec_type": "subtitle", "codec_name": "hdmv_pgs_subtitle"}])");
}

// Prints bare values without key names or section marks, one per line if several match:
// format=duration of a two-second clip gives 2.000000. An empty select leaves all streams in. A
// failure and an entry without output both give an empty string.
QString probe_entry(const QString &path, const QString &entries, const QString &select)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    if (!select.isEmpty())
        args << QStringLiteral("-select_streams") << select;
    args << QStringLiteral("-show_entries") << entries << QStringLiteral("-of")
         << QStringLiteral("default=noprint_wrappers=1:nokey=1") << path;
    QProcess process;
    process.start(QStringLiteral("ffprobe"), args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Gives one line per stream with the values separated by a vertical bar. Their order is ffprobe's
// own, not that of the requested entries.
QStringList probe_streams(const QString &path, const QString &entries)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"),
                   QStringLiteral("error"),
                   QStringLiteral("-show_entries"),
                   entries,
                   QStringLiteral("-of"),
                   QStringLiteral("compact=p=0:nk=1"),
                   path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Gives -1 if probing failed or the answer is no number, such as N/A, so it can't be confused with
// a real length.
double probe_duration(const QString &path)
{
    bool ok = false;
    const double value = probe_entry(path, QStringLiteral("format=duration")).toDouble(&ok);
    return ok ? value : -1.0;
}

// Turns "Color: #FFF; width:10px" into color with #fff and width with 10px; lower case makes
// comparisons independent of spelling. Only the first colon separates, so values may contain more.
// Pieces without a colon are skipped, and a repeated property keeps its last value.
QHash<QString, QString> style_declarations(const QString &body)
{
    QHash<QString, QString> found;
    for (const QString &declaration : body.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        found.insert(declaration.left(colon).trimmed().toLower(),
                     declaration.mid(colon + 1).trimmed().toLower());
    }
    return found;
}

// The selector is escaped, so the dot in .card is literal, and it must stand alone: .card is not
// found in "QWidget .card". Only the first matching rule is read. A missing rule and an empty one
// both give an empty result.
QHash<QString, QString> style_rule(const QString &sheet, const QString &selector)
{
    // The selector starts the sheet or follows the end of a rule, a comment or a line break.
    const QRegularExpression pattern(QStringLiteral("(?:^|[}/\\n])\\s*") +
                                     QRegularExpression::escape(selector) +
                                     QStringLiteral("\\s*\\{([^}]*)\\}"));
    const QRegularExpressionMatch match = pattern.match(sheet);
    return match.hasMatch() ? style_declarations(match.captured(1)) : QHash<QString, QString>();
}

QStringList option_items(const OptionList &options)
{
    QStringList items;
    for (const auto &[label, value] : options)
        items << label + u'=' + value;
    return items;
}

// Searches the full command lines in /proc. The caller's own process is found too if its arguments
// contain the text, while a zombie has an empty command line and is not found.
QList<qint64> processes_matching(const QString &needle)
{
    QList<qint64> found;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        // A process can end between the listing and this read; it is then left out.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArray text = cmdline.readAll();
        // Arguments are separated by zero bytes there; blanks let a search such as "sleep 5" span
        // two of them.
        text.replace('\0', ' ');
        if (text.contains(needle.toUtf8()))
            found.append(pid);
    }
    return found;
}

namespace {

// The fields of /proc/PID/stat after the command's name: the state letter first, then the parent,
// the process group and the session; empty when the process is gone.
QList<QByteArray> stat_fields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // "pid (command) state ppid pgrp session ...": the command may hold blanks and parentheses.
    const QByteArray text = stat.readAll();
    // Searching from the end finds the bracket that closes the name: "42 (a) b) S 1 42 42" gives
    // S, 1, 42, 42. The offset of 2 skips the bracket and the blank after it.
    const qsizetype end = text.lastIndexOf(')');
    return end < 0 ? QList<QByteArray>() : text.mid(end + 2).split(' ');
}

// The ids of every process whose fields of /proc/PID/stat (stat_fields) pass the test.
QList<qint64> processes_whose(const std::function<bool(const QList<QByteArray> &)> &test)
{
    // A process that ends after the listing reaches the test as an empty list, so every test has
    // to check the size before it reads a field.
    QList<qint64> found;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && test(stat_fields(pid)))
            found.append(pid);
    }
    return found;
}

// The ids of a living process, read from its fields of /proc/PID/stat.
std::optional<ProcessIds> ids_of(const QList<QByteArray> &fields)
{
    // A zombie (Z) or dead process (X) still has an entry with its ids, but it no longer runs and
    // is therefore reported as none.
    if (fields.size() < 4 || fields[0] == "Z" || fields[0] == "X")
        return std::nullopt;
    return ProcessIds{.parent = fields[1].toLongLong(),
                      .group = fields[2].toLongLong(),
                      .session = fields[3].toLongLong()};
}

// Process ids of the living processes whose ids pass the test.
QList<qint64> living_processes(const std::function<bool(const ProcessIds &)> &test)
{
    return processes_whose([&test](const QList<QByteArray> &fields) {
        const std::optional<ProcessIds> ids = ids_of(fields);
        return ids && test(*ids);
    });
}

} // namespace

// Empty both for a process that is gone and for one that is a zombie; process_state tells the two
// apart.
std::optional<ProcessIds> process_ids(qint64 pid)
{
    return ids_of(stat_fields(pid));
}

// Returns the state letter, such as S for sleeping or Z for a zombie, and 0 if the process is
// gone.
char process_state(qint64 pid)
{
    const QList<QByteArray> fields = stat_fields(pid);
    return fields.isEmpty() || fields.at(0).isEmpty() ? 0 : fields.at(0).at(0);
}

// Reads the raw fields instead of going through ids_of, so children that ended but were not yet
// collected are included, unlike in group_members and session_members.
QList<qint64> child_processes(qint64 parent)
{
    return processes_whose([parent](const QList<QByteArray> &fields) {
        return fields.size() > 1 && fields.at(1).toLongLong() == parent;
    });
}

// Finds members whatever their parent is, so it still sees processes whose parent has ended;
// zombies are left out.
QList<qint64> group_members(qint64 group)
{
    return living_processes([group](const ProcessIds &ids) { return ids.group == group; });
}

// Reaches further than group_members, since a process that moved to a group of its own stays in
// its session.
QList<qint64> session_members(qint64 session)
{
    return living_processes([session](const ProcessIds &ids) { return ids.session == session; });
}

} // namespace reelsmith::test

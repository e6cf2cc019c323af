/*
 * Runs the merge command builder and the concat list writer against tables of inputs and compares
 * argument lists, list files and error messages to the letter. Fake stream records stand in for
 * probed media, so the tables need no real clips; the job test alone starts a process. Stream copy
 * goes through a list file whose owner deletes it, while re-encoding passes its inputs directly
 * and writes no list. The tests share one temporary folder for lists, which is emptied before each
 * data row, so a check of that folder's contents sees the current row's files and nothing older.
 */
#include "app/engine/commands/concat_list.h"
#include "app/engine/commands/merge_command.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/settings.h"
#include "app/engine/system/user_error.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace reelsmith;

using Infos = std::vector<MediaInfo>;
// Lets a vector of MediaInfo travel through QVariant, which is how QTest::addColumn and QFETCH
// carry a column's value. The macro has to stand at global scope, outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(Infos)

namespace {

// Stream records as ffprobe prints them (its sample rates are text, its channel counts numbers).
Json video(int index,
           const char *codec = "h264",
           int width = 1280,
           int height = 720,
           const char *pix_fmt = "yuv420p",
           const char *rate = "25/1",
           const char *sar = "1:1")
{
    // The one rate argument fills both rate fields, so no row can tell which of the two the
    // builder reads.
    return Json{{"index", index},
                {"codec_name", codec},
                {"codec_type", "video"},
                {"width", width},
                {"height", height},
                {"sample_aspect_ratio", sar},
                {"pix_fmt", pix_fmt},
                {"r_frame_rate", rate},
                {"avg_frame_rate", rate}};
}

// The defaults describe 44.1 kHz mono AAC, so a row spells out just the values in which it
// differs.
Json audio(int index,
           const char *codec = "aac",
           const char *sample_rate = "44100",
           int channels = 1,
           const char *layout = "mono")
{
    Json stream{{"index", index},
                {"codec_name", codec},
                {"codec_type", "audio"},
                {"sample_rate", sample_rate},
                {"channels", channels}};
    // An empty layout leaves the key out altogether instead of storing an empty text. The row with
    // three unnamed channels depends on this to get "3c" in its graph.
    if (*layout)
        stream["channel_layout"] = layout;
    return stream;
}

// A video stream record with the display matrix ffprobe reports for a turned picture.
Json turned(Json stream, int rotation)
{
    // Replaces the whole side data list, so the matrix is the record's single entry. The width and
    // height stay as stored; swapping the sides for a quarter turn is left to the code under test.
    stream["side_data_list"] =
        Json::array({Json{{"side_data_type", "Display Matrix"}, {"rotation", rotation}}});
    return stream;
}

// The same with the older tag in place of the matrix.
Json rotate_tag(Json stream, const char *rotate)
{
    // The tag is text, not a number, and counts the other way round from the matrix: "90" here
    // matches a matrix rotation of -90 in the rows that pair the two.
    stream["tags"] = Json{{"rotate", rotate}};
    return stream;
}

// The record still has codec_type "video", because it is built by video(). Only the attached_pic
// flag tells it from a moving picture, and the tests need the builder to look at that flag.
Json cover_art(int index)
{
    Json stream = video(index, "mjpeg", 500, 500, "yuvj420p", "90000/1");
    stream["disposition"] = Json{{"default", 0}, {"attached_pic", 1}};
    return stream;
}

// The duration shows up in a graph just where an input lacks picture or sound and a filler of that
// length is generated, such as "d=1.250" for 1.25 seconds.
MediaInfo media(std::vector<Json> streams, double duration = 2.0)
{
    MediaInfo info;
    info.duration = duration;
    info.streams = std::move(streams);
    return info;
}

// The reference input for most rows: 1280x720 H.264 at 25 fps in yuv420p as stream 0, and 44.1 kHz
// mono AAC as stream 1. Changing it changes the expected sizes, rates and messages throughout both
// tables.
const MediaInfo HD = media({video(0), audio(1)});

// Gives the inputs fixed names, so that the messages can say 'second.mp4' for the entry at
// position 1.
QStringList input_paths(qsizetype count)
{
    const QStringList names{"/in/first.mp4", "/in/second.mp4", "/in/third.mp4", "/in/fourth.mp4"};
    // mid() stops at the end of the list, so a count above four would silently yield fewer paths
    // than infos. A row with five inputs needs another name here first.
    return names.mid(0, count);
}

// The picture chain that fits an input inside 1280x720, as the re-encode writes it.
const QString FIT_720 =
    QStringLiteral("scale=w=if(gte(dar\\,1280/720)\\,1280\\,min(1280\\,round(720*dar/2)*2)):"
                   "h=if(gte(dar\\,1280/720)\\,min(720\\,round(1280/dar/2)*2)\\,720),"
                   "pad=1280:720:(ow-iw)/2:(oh-ih)/2,setsar=1");

} // namespace

// Qt Test calls the private slots in the order they are declared, with init() before each test
// function and, for a function with data, before each of its rows. A slot ending in _data fills
// the table for the slot of the same name without that ending.
class TestMergeCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void reencode_arguments_data();
    void reencode_arguments();
    void stream_copy_arguments_and_list_file();
    void list_text_data();
    void list_text();
    void list_files_are_new_and_private();
    void list_file_is_removed_with_its_owner();
    void paths_with_line_breaks_are_refused_data();
    void paths_with_line_breaks_are_refused();
    void a_list_that_cannot_be_written();
    void the_job_removes_its_list_data();
    void the_job_removes_its_list();
    void stream_copy_refuses_inputs_that_differ_data();
    void stream_copy_refuses_inputs_that_differ();
    void reencode_brings_inputs_to_one_format_data();
    void reencode_brings_inputs_to_one_format();
    void reencode_refuses_an_input_without_video_and_audio();

private:
    // Names of the files now in the list folder; an empty result is how the tests show that no
    // list was written or left behind.
    QStringList list_files() const;
    QString write_slow_ffmpeg();

    // Deletes itself with all its contents when the test object goes, including the settings, the
    // ffmpeg wrapper and the lists.
    QTemporaryDir _dir;
    // A subfolder of _dir, named in initTestCase() and recreated by init(). It holds nothing but
    // lists, so counting its files counts lists.
    QString _lists;
};

void TestMergeCommand::initTestCase()
{
    // Installed ahead of everything else, since cleanupTestCase() expects the collected warnings
    // to be empty at the end of the whole run.
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    // Must come before init() first calls set_custom_ffmpeg_dir(), so that the settings root
    // already points into the temporary directory by then.
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    _lists = _dir.filePath(QStringLiteral("lists"));
}

void TestMergeCommand::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestMergeCommand::init()
{
    // On the first call the folder does not exist yet, which removeRecursively() accepts as
    // success.
    QDir(_lists).removeRecursively();
    QVERIFY(QDir().mkpath(_lists));
    // Undoes the slow wrapper that the_job_removes_its_list() may have set. Without this, the
    // setting would outlast its row and later rows would start the sleeping script in place of
    // ffmpeg.
    set_custom_ffmpeg_dir(QString());
}

QStringList TestMergeCommand::list_files() const
{
    // Hidden and System widen the listing to dot files and to entries that are not regular files,
    // such as a dangling link, so a leftover of an unusual kind still makes the comparison fail.
    return QDir(_lists).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void TestMergeCommand::reencode_arguments_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("expected");

    // These rows give no input_infos, so the builder knows nothing of the streams and the plain
    // graph is expected: one "[i:v][i:a]" pair for each input in order, followed by "n=" with the
    // number of inputs.
    QTest::newRow("two inputs") << QStringList{"/in/a.mp4", "/in/b.avi"}
                                << QStringList{"-i",
                                               "/in/a.mp4",
                                               "-i",
                                               "/in/b.avi",
                                               "-filter_complex",
                                               "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[outv][outa]",
                                               "-map",
                                               "[outv]",
                                               "-map",
                                               "[outa]",
                                               "/out/a.mp4"};
    // Paths are compared unquoted: each is one element of the argument list and no shell splits
    // it, so quoting would become part of the file name.
    QTest::newRow("three inputs, blanks and a quote kept as they are")
        << QStringList{"/in/x y.mkv", "/in/night's end.mp4", "/in/z.mov"}
        << QStringList{"-i",
                       "/in/x y.mkv",
                       "-i",
                       "/in/night's end.mp4",
                       "-i",
                       "/in/z.mov",
                       "-filter_complex",
                       "[0:v][0:a][1:v][1:a][2:v][2:a]concat=n=3:v=1:a=1[outv][outa]",
                       "-map",
                       "[outv]",
                       "-map",
                       "[outa]",
                       "/out/a.mp4"};
    // Arguments reach ffmpeg one by one, so a line break cannot do harm here.
    QTest::newRow("a line feed in a path is passed on")
        << QStringList{"/in/a\nb.mp4", "/in/c.mp4"}
        << QStringList{"-i",
                       "/in/a\nb.mp4",
                       "-i",
                       "/in/c.mp4",
                       "-filter_complex",
                       "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[outv][outa]",
                       "-map",
                       "[outv]",
                       "-map",
                       "[outa]",
                       "/out/a.mp4"};
}

void TestMergeCommand::reencode_arguments()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, expected);
    const MergeCommand command = build_merge_command({
        .input_paths = inputs,
        .output_path = QStringLiteral("/out/a.mp4"),
        .reencode = true,
        .list_folder = _lists,
    });
    QCOMPARE(command.args, expected);
    // The inputs are named by "-i" arguments, so there is no list to own, and the folder handed
    // over must stay empty.
    QVERIFY(!command.list_file);
    QCOMPARE(list_files(), QStringList());
}

void TestMergeCommand::stream_copy_arguments_and_list_file()
{
    // Leaves .reencode unset, which selects stream copy. The inputs are given in reverse name
    // order so that sorting them would show up in the list.
    const MergeCommand command = build_merge_command({
        .input_paths = {"/in/b.mp4", "/in/a.mp4"},
        .output_path = QStringLiteral("/out/b.mp4"),
        .list_folder = _lists,
    });
    // Checked before the pointer is followed on the next line; a null here ends the test instead
    // of crashing it.
    QVERIFY(command.list_file);
    const QString list = command.list_file->path();
    // "-safe 0" is needed because the concat demuxer otherwise rejects absolute paths. The list
    // path lands at index 5, and two later tests rely on that position with args.at(5).
    QCOMPARE(command.args,
             (QStringList{"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", "/out/b.mp4"}));
    // Both sides are made absolute first, so the comparison does not depend on how the folder was
    // written.
    QCOMPARE(QFileInfo(list).absolutePath(), QFileInfo(_lists).absoluteFilePath());

    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Selection order, not name order.
    QCOMPARE(file.readAll(), QByteArray("file '/in/b.mp4'\nfile '/in/a.mp4'\n"));
}

void TestMergeCommand::list_text_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QStringList{"C:/clips/a.mp4", "C:/clips/b.mp4"} << false
                           << QByteArray("file 'C:/clips/a.mp4'\nfile 'C:/clips/b.mp4'\n");
    // A quoted name may hold blanks, while an unquoted one would end at the first of them.
    QTest::newRow("blanks stay inside the quotes")
        << QStringList{"/home/ann/my clips/part 1.mp4"} << false
        << QByteArray("file '/home/ann/my clips/part 1.mp4'\n");
    // Within single quotes ffmpeg takes each character literally, a backslash too, so an
    // apostrophe cannot be escaped in place. For "night's" the list must read night'\''s: close
    // the quote, an escaped apostrophe, open it again.
    QTest::newRow("an apostrophe closes, escapes and reopens the quote")
        << QStringList{"C:/clips/night's end.mp4"} << false
        << QByteArray("file 'C:/clips/night'\\''s end.mp4'\n");
    // The path /a/'b' ends in an apostrophe, so its escape is followed directly by the closing
    // quote: b'\''' at the end of the line. This catches code that handles an apostrophe just
    // between other characters.
    QTest::newRow("two apostrophes, one at the end")
        << QStringList{"/a/'b'"} << false << QByteArray("file '/a/'\\''b'\\'''\n");
    QTest::newRow("unicode as UTF-8 without a byte-order mark")
        << QStringList{QStringLiteral("/clips/Zürich – 東京 🎬.mkv")} << false
        << QStringLiteral("file '/clips/Zürich – 東京 🎬.mkv'\n").toUtf8();
    // The quotes already make backslash, semicolon, hash, double quote and dollar literal.
    // Doubling the backslashes would name another path.
    QTest::newRow("backslashes and other characters are not escaped")
        << QStringList{"C:\\clips\\a;b#c\"d$e.mp4"} << false
        << QByteArray("file 'C:\\clips\\a;b#c\"d$e.mp4'\n");
    // The platform changes the line ends alone; the apostrophe is escaped exactly as in the rows
    // above.
    QTest::newRow("windows ends its lines with CR LF")
        << QStringList{"C:/a.mp4", "C:/b's.mp4"} << true
        << QByteArray("file 'C:/a.mp4'\r\nfile 'C:/b'\\''s.mp4'\r\n");
}

void TestMergeCommand::list_text()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, windows);
    QFETCH(QByteArray, expected);
    // Passed explicitly rather than taken from the host, so both line endings are tested wherever
    // the tests run.
    const Platform platform = windows ? Platform::Windows : Platform::Posix;
    QCOMPARE(concat_list_text(paths, platform), expected);

    // The file holds exactly these bytes.
    const auto list = write_concat_list(paths, _lists, platform);
    QFile file(list->path());
    // Opened without QIODevice::Text, which would turn CR LF into LF while reading and hide a
    // wrong line end.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
}

void TestMergeCommand::list_files_are_new_and_private()
{
    // The same paths go into the same folder twice, so a name derived from the contents alone
    // would collide. Both owners stay in scope to the end of the test, which keeps both files
    // there for the final count.
    const auto first = write_concat_list({"/a.mp4", "/b.mp4"}, _lists);
    const auto second = write_concat_list({"/a.mp4", "/b.mp4"}, _lists);
    QVERIFY(first->path() != second->path());
    for (const QString &path : {first->path(), second->path()}) {
        const QString name = QFileInfo(path).fileName();
        QVERIFY2(name.startsWith(QLatin1String("ffmpeg_concat")), qPrintable(name));
        QVERIFY2(name.endsWith(QLatin1String(".txt")), qPrintable(name));
        // The word "struct" is required, because the function stat() hides the type of the same
        // name.
        struct stat info
        {
        };
        // lstat() does not follow a symbolic link, so the check for a regular file applies to the
        // name itself and not to a link's target.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
        // mode of 0100600 becomes 0600, read and write for the owner and nothing for others.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }
    QCOMPARE(list_files().size(), 2);
}

void TestMergeCommand::list_file_is_removed_with_its_owner()
{
    // Not const, unlike in the other tests, since the owner is told to remove its file early and
    // is then destroyed by hand.
    auto list = write_concat_list({"/a.mp4", "/b.mp4"}, _lists);
    const QString path = list->path();
    QVERIFY(QFile::exists(path));
    list->remove();
    QVERIFY(!QFile::exists(path));
    // A file that took the name since is not the list's to remove.
    QFile other(path);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    // The destructor runs after remove() has already done its work. It has to remember that and
    // must not delete by path again, or it would take the unrelated file created above.
    list.reset();
    QVERIFY(QFile::exists(path));
    // Nobody owns this file, so the test deletes it itself; otherwise the last check would find
    // it.
    QFile::remove(path);

    {
        const auto scoped = write_concat_list({"/a.mp4", "/b.mp4"}, _lists);
        QVERIFY(QFile::exists(scoped->path()));
    }
    QCOMPARE(list_files(), QStringList());
}

void TestMergeCommand::paths_with_line_breaks_are_refused_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("message");

    // The message shows the file name without its folder and with the line break turned into a
    // blank, so that the text stays on one line: "b\nfile" appears as "b file".
    QTest::newRow("line feed in the file name")
        << QStringList{"/in/a.mp4", "/in/b\nfile 'evil.mp4'.mp4"}
        << "Cannot merge 'b file 'evil.mp4'.mp4' by stream copy: its path holds a line break. "
           "Rename it or choose Re-encode.";
    // A lone carriage return is refused just as a line feed is, and is shown as a blank too.
    QTest::newRow("carriage return in the file name")
        << QStringList{"/in/a\r.mp4", "/in/b.mp4"}
        << "Cannot merge 'a .mp4' by stream copy: its path holds a line break. Rename it or choose "
           "Re-encode.";
    // The whole path is checked, not just the name. The break sits in the folder, so the name in
    // the message looks ordinary.
    QTest::newRow("line feed in a folder")
        << QStringList{"/in/a.mp4", "/in/two\nlines/c.mp4"}
        << "Cannot merge 'c.mp4' by stream copy: its path holds a line break. Rename it or choose "
           "Re-encode.";
}

// ffmpeg's list reader ends a line at "\n" and at "\r"; with "-safe 0" the rest of such a path
// would be read as a directive of its own (another file to read, options).
void TestMergeCommand::paths_with_line_breaks_are_refused()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, message);
    try {
        // The result is dropped on purpose: the test is about the exception, and reaching the next
        // statement is the failure.
        build_merge_command({
            .input_paths = paths,
            .output_path = QStringLiteral("/out/a.mp4"),
            .list_folder = _lists,
        });
        QFAIL("the paths were accepted");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), message);
    }
    // The refusal must come before the list is created, not merely before ffmpeg is started.
    QCOMPARE(list_files(), QStringList());
}

void TestMergeCommand::a_list_that_cannot_be_written()
{
    // Lies inside the temporary directory but is never created, so opening a file in it fails with
    // "No such file or directory" on any account that runs the tests.
    const QString missing = _dir.filePath(QStringLiteral("no such folder"));
    try {
        write_concat_list({"/a.mp4", "/b.mp4"}, missing);
        QFAIL("a list was written into a missing folder");
    } catch (const UserError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Could not write the file list: No such file or directory"));
    }

    // A temporary folder that does not exist is reported too, not replaced by the current folder.
    const QString current = QDir::currentPath();
    // Makes the list folder the current one, so a list written to the current folder by mistake
    // would turn up in the list_files() check at the end.
    QVERIFY(QDir::setCurrent(_lists));
    {
        test::EnvironmentGuard tmpdir("TMPDIR", QFile::encodeName(missing));
        try {
            // Called without a folder, which makes the writer use the temporary folder, here the
            // missing one named by TMPDIR.
            write_concat_list({"/a.mp4", "/b.mp4"});
            QFAIL("a list was written without a temporary folder");
        } catch (const UserError &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Could not write the file list: No such file or directory"));
        }
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    QVERIFY(QDir::setCurrent(current));
    QCOMPARE(list_files(), QStringList());
}

QString TestMergeCommand::write_slow_ffmpeg()
{
    const QString tools = _dir.filePath(QStringLiteral("slow-ffmpeg"));
    // "exec" replaces the shell by sleep, so stopping the started process leaves no child behind.
    // The 30 seconds outlast the 10 allowed for the first output and the 5 allowed for cancelling,
    // so a job that ends in time did not simply run out. QVERIFY cannot be used here, because it
    // returns without a value; the empty text reports the failure to the caller.
    if (test::wrap_ffmpeg(tools, QStringLiteral("echo started >&2; exec /bin/sleep 30")).isEmpty())
        return QString();
    return tools;
}

void TestMergeCommand::the_job_removes_its_list_data()
{
    // The text picks the branch in the test below, so each value must match one of its comparisons
    // letter for letter.
    QTest::addColumn<QString>("ending");
    QTest::newRow("ffmpeg fails") << "fails";
    QTest::newRow("cancelled while ffmpeg runs") << "cancelled";
    QTest::newRow("destroyed while ffmpeg runs") << "destroyed";
    QTest::newRow("destroyed without having run") << "never started";
}

// A list file is the job's: it goes once the job has ended, however it ended, and with the job.
void TestMergeCommand::the_job_removes_its_list()
{
    QFETCH(QString, ending);
    // Just these two endings need a process that is still running when they act. "fails" uses the
    // ordinary ffmpeg, and "never started" launches nothing.
    if (ending == QLatin1String("cancelled") || ending == QLatin1String("destroyed")) {
        const QString tools = write_slow_ffmpeg();
        QVERIFY(!tools.isEmpty());
        set_custom_ffmpeg_dir(tools);
    }

    // Inputs that do not exist: the real ffmpeg fails on them.
    MergeCommand command = build_merge_command({
        .input_paths = {_dir.filePath(QStringLiteral("gone-1.mp4")),
                        _dir.filePath(QStringLiteral("gone-2.mp4"))},
        .output_path = _dir.filePath(QStringLiteral("merged.mp4")),
        .list_folder = _lists,
    });
    // Copied now, because the owner is moved into the plan a few lines further on and
    // command.list_file must not be followed after that.
    const QString list = command.list_file->path();
    // The job holds the only reference to the list from here on.
    JobPlan plan;
    // The arguments are copied while the list's owner is moved, so the path in the arguments is
    // valid just as long as the plan's owner keeps the file.
    plan.tasks.push_back({.args = command.args});
    plan.temporary_files.push_back(std::move(command.list_file));
    auto worker = std::make_unique<FFmpegWorker>(std::move(plan));
    QVERIFY(QFile::exists(list));
    // Shows that the worker will really read the list whose removal is checked at the end.
    QCOMPARE(worker->args.at(5), list);

    if (ending == QLatin1String("never started")) {
        // No process and no thread have run, so the removal can come from the destructor alone.
        worker.reset();
    } else {
        // Counted on this thread: a spy on the job's own signals would race with the job.
        int logged = 0;
        // Lives on the test's thread, so texts emitted on the job's thread are queued and the
        // lambda runs here, with no lock for the counter. It is declared after the counter and
        // destroyed before it, which ends the connection while the counter still exists.
        QObject receiver;
        connect(worker.get(), &Job::output_batch, &receiver, [&logged](const QStringList &texts) {
            logged += int(texts.size());
        });
        // Read only once the job has ended.
        QSignalSpy failed(worker.get(), &Job::finished_error);
        worker->start();
        if (ending == QLatin1String("fails")) {
            // QSignalSpy records through a direct connection, so its count can be read as soon as
            // wait() returns, without another turn of the event loop.
            QVERIFY(worker->wait(30000));
            QCOMPARE(failed.size(), 1);
            QVERIFY2(
                failed.at(0).at(0).toString().startsWith(QLatin1String("ffmpeg exited with code ")),
                qPrintable(failed.at(0).at(0).toString()));
        } else {
            // This macro runs the event loop between its checks, which delivers the queued texts.
            // The script echoes a single line, so one text alone could still come from the job
            // itself; two are awaited before ffmpeg counts as running.
            QTRY_VERIFY_WITH_TIMEOUT(logged >= 2, 10000);
            // ffmpeg still has the list to read.
            QVERIFY(QFile::exists(list));
            if (ending == QLatin1String("cancelled")) {
                worker->cancel();
                // Five seconds are far less than the script's sleep, so returning in time means
                // that cancelling ended the process.
                QVERIFY(worker->wait(5000));
                QCOMPARE(failed.size(), 1);
                QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Cancelled by user."));
            } else {
                // The destructor has to deal with a running process here. No error text is
                // checked, since the worker that would send it is gone.
                worker.reset();
            }
        }
    }
    // After "fails" and "cancelled" the worker object still exists at this point, so the list must
    // go when the job ends and not just when the object is destroyed.
    QVERIFY(!QFile::exists(list));
    QCOMPARE(list_files(), QStringList());
}

void TestMergeCommand::stream_copy_refuses_inputs_that_differ_data()
{
    QTest::addColumn<Infos>("infos");
    // Infos and paths pair up by position, so a difference in the entry at position 1 is expected
    // to be reported for 'second.mp4'.
    QTest::addColumn<QString>("refusal"); // empty: the merge goes on

    const QString tail = QStringLiteral(" Choose Re-encode to merge files that differ.");
    QTest::newRow("the same parameters") << Infos{HD, HD, HD} << QString();
    // Neither value prevents a stream copy, so 30 fps for 5 seconds may follow 25 fps for 2
    // seconds. The re-encode table treats a differing rate otherwise.
    QTest::newRow("another frame rate and duration alone")
        << Infos{HD, media({video(0, "h264", 1280, 720, "yuv420p", "30/1"), audio(1)}, 5.0)}
        << QString();
    // If the cover art counted as video, the second file would be refused for having a picture
    // where the first has none.
    QTest::newRow("cover art is no video")
        << Infos{media({audio(0, "mp3")}), media({audio(0, "mp3"), cover_art(1)})} << QString();
    QTest::newRow("another video codec")
        << Infos{HD, media({video(0, "hevc"), audio(1)})}
        << "Cannot merge 'second.mp4' by stream copy: its video codec is hevc, not h264 as in "
           "'first.mp4'." +
               tail;
    QTest::newRow("another picture size")
        << Infos{HD, media({video(0, "h264", 1920, 1080), audio(1)})}
        << "Cannot merge 'second.mp4' by stream copy: its picture size is 1920x1080, not "
           "1280x720 as in 'first.mp4'." +
               tail;
    QTest::newRow("another pixel format")
        << Infos{HD, media({video(0, "h264", 1280, 720, "yuv444p"), audio(1)})}
        << "Cannot merge 'second.mp4' by stream copy: its pixel format is yuv444p, not yuv420p "
           "as in 'first.mp4'." +
               tail;
    QTest::newRow("another audio codec")
        << Infos{HD, media({video(0), audio(1, "mp3")})}
        << "Cannot merge 'second.mp4' by stream copy: its audio codec is mp3, not aac as in "
           "'first.mp4'." +
               tail;
    QTest::newRow("another sample rate")
        << Infos{HD, media({video(0), audio(1, "aac", "48000")})}
        << "Cannot merge 'second.mp4' by stream copy: its sample rate is 48000 Hz, not 44100 Hz "
           "as in 'first.mp4'." +
               tail;
    // Count and layout both differ here, and the message is expected to name the count.
    QTest::newRow("another channel count")
        << Infos{HD, media({video(0), audio(1, "aac", "44100", 2, "stereo")})}
        << "Cannot merge 'second.mp4' by stream copy: its channel count is 2, not 1 as in "
           "'first.mp4'." +
               tail;
    QTest::newRow("no sound where the first has")
        << Infos{HD, media({video(0)})}
        << "Cannot merge 'second.mp4' by stream copy: it has no audio, but 'first.mp4' has." + tail;
    QTest::newRow("sound where the first has none")
        << Infos{media({video(0)}), HD}
        << "Cannot merge 'second.mp4' by stream copy: it has audio, but 'first.mp4' has none." +
               tail;
    // The missing picture also moves the sound to position 0. The message must name the missing
    // stream, which helps the user more than a remark about the order.
    QTest::newRow("no picture where the first has")
        << Infos{HD, media({audio(0)})}
        << "Cannot merge 'second.mp4' by stream copy: it has no video, but 'first.mp4' has." + tail;
    // The second input matches, the third differs in size and the fourth in codec and sound.
    // Reporting stops at the third, so the later differences go unmentioned.
    QTest::newRow("the first that differs is named")
        << Infos{HD, HD, media({video(0, "h264", 640, 480), audio(1)}), media({video(0, "vp9")})}
        << "Cannot merge 'third.mp4' by stream copy: its picture size is 640x480, not 1280x720 "
           "as in 'first.mp4'." +
               tail;
    // The demuxer writes each stream into the output stream at its position: the sound of the
    // second file would be written into the video stream.
    QTest::newRow("sound stored before the picture")
        << Infos{HD, media({audio(0), video(1)})}
        << "Cannot merge 'second.mp4' by stream copy: its streams are in another order than in "
           "'first.mp4'." +
               tail;
    // Sound tracks are compared one by one with the track at the same position; looking at the
    // first track alone would let this pair through.
    QTest::newRow("a second sound track that differs")
        << Infos{media({video(0), audio(1), audio(2)}),
                 media({video(0), audio(1), audio(2, "aac", "48000")})}
        << "Cannot merge 'second.mp4' by stream copy: its sample rate is 48000 Hz, not 44100 Hz "
           "as in 'first.mp4'." +
               tail;
    // The output keeps the first file's display matrix: the second would play sideways.
    QTest::newRow("a quarter turn where the first has none")
        << Infos{HD, media({turned(video(0), -90), audio(1)})}
        << "Cannot merge 'second.mp4' by stream copy: its rotation is -90°, not 0° as in "
           "'first.mp4'." +
               tail;
    // A stored 720x1280 turned by 90 degrees is shown at 1280x720, the same as the first file.
    // Comparing shown sizes alone would accept it, so the rotation has to be compared as well.
    QTest::newRow("a turned picture shown at the first one's size")
        << Infos{HD, media({turned(video(0, "h264", 720, 1280), 90), audio(1)})}
        << "Cannot merge 'second.mp4' by stream copy: its rotation is 90°, not 0° as in "
           "'first.mp4'." +
               tail;
    // The sizes in the message are those shown, with the sides swapped by the turn: a stored
    // 1920x1080 is reported as 1080x1920.
    QTest::newRow("another picture size at the same turn")
        << Infos{media({turned(video(0), 90), audio(1)}),
                 media({turned(video(0, "h264", 1920, 1080), 90), audio(1)})}
        << "Cannot merge 'second.mp4' by stream copy: its picture size is 1080x1920, not "
           "720x1280 as in 'first.mp4'." +
               tail;
    // A matrix rotation of -90 and a tag of "90" mean the same turn, so both must be brought to
    // one sign before they are compared.
    QTest::newRow("the same turn, once as the older tag")
        << Infos{media({turned(video(0), -90), audio(1)}),
                 media({rotate_tag(video(0), "90"), audio(1)})}
        << QString();
    // Stream 2 is a subtitle in one file and cover art in the other. Both come after the video and
    // sound, so they do not shift the positions being joined.
    QTest::newRow("subtitles and cover art after the joined streams do not count")
        << Infos{media({video(0), audio(1), Json{{"index", 2}, {"codec_type", "subtitle"}}}),
                 media({video(0), audio(1), cover_art(2)})}
        << QString();
}

// The concat demuxer wrote the first file's parameters into the header and the frames of a later
// file that differed after them: a broken file that ended as a success.
void TestMergeCommand::stream_copy_refuses_inputs_that_differ()
{
    QFETCH(Infos, infos);
    QFETCH(QString, refusal);
    const QStringList paths = input_paths(qsizetype(infos.size()));
    try {
        const MergeCommand command = build_merge_command({
            .input_paths = paths,
            .output_path = QStringLiteral("/out/first.mp4"),
            .list_folder = _lists,
            .input_infos = infos,
        });
        // Catches a merge that was accepted although the row expects a refusal. The opposite case
        // is caught below, where an unexpected message is compared with an empty text.
        QVERIFY2(refusal.isEmpty(), "the merge was not refused");
        QVERIFY(command.list_file);
        QCOMPARE(command.args.at(5), command.list_file->path());
    } catch (const UserError &error) {
        QCOMPARE(error.message(), refusal);
        // Refused before any list is written.
        QCOMPARE(list_files(), QStringList());
    }
}

void TestMergeCommand::reencode_brings_inputs_to_one_format_data()
{
    QTest::addColumn<Infos>("infos");
    QTest::addColumn<QString>("graph");
    QTest::addColumn<QStringList>("maps");

    // The maps follow the outputs of the graph: with sound or picture missing from all inputs,
    // just one of the two pairs is expected.
    const QStringList both{"-map", "[outv]", "-map", "[outa]"};
    const QString plain_two = QStringLiteral("[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[outv][outa]");
    // The target sound is that of the first input that has any. The timestamps are reset so that
    // each segment starts at zero.
    const QString sound_44100_mono =
        QStringLiteral("aformat=sample_rates=44100:channel_layouts=mono,asetpts=PTS-STARTPTS");
    // The frame rate, pixel format and start time follow the fitting, in this order; the
    // comparison is by text, so a reordered chain fails even if the picture were the same.
    const QString picture_720_25 =
        FIT_720 + QStringLiteral(",fps=25/1,format=yuv420p,setpts=PTS-STARTPTS");

    // Nothing to change: the graph the concat filter always took.
    QTest::newRow("the same picture and sound, durations and codecs aside")
        << Infos{HD, media({video(0, "mpeg4"), audio(1, "mp3")}, 7.5)} << plain_two << both;

    // The first input sets the target, and it goes through the chain as well. The 640x480 input
    // has an aspect of 1.333, below 1.778, so it becomes 720 high and round(720*1.333/2)*2 = 960
    // wide, with (1280-960)/2 = 160 columns of padding on each side. Its missing sound is replaced
    // by 1.250 seconds of silence.
    QTest::newRow("720p, 1080p at 30 fps and 48 kHz stereo, 4:3 without sound")
        << Infos{HD,
                 media({video(0, "h264", 1920, 1080, "yuv420p", "30/1"),
                        audio(1, "aac", "48000", 2, "stereo")}),
                 media({video(0, "h264", 640, 480, "yuv444p")}, 1.25)}
        << "[0:0]" + picture_720_25 + "[v0];[0:1]" + sound_44100_mono + "[a0];[1:0]" +
               picture_720_25 + "[v1];[1:1]" + sound_44100_mono + "[a1];[2:0]" + picture_720_25 +
               "[v2];anullsrc=r=44100:cl=mono:d=1.250,aformat=sample_rates=44100:"
               "channel_layouts=mono[a2];[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[outv][outa]"
        << both;

    // The sound format is taken from the second input, but the length of the silence from the
    // first, which is the one that lacks sound. Without that filler the concat filter would have
    // no audio for the first segment.
    QTest::newRow("the first without sound: silence in the sound of the next")
        << Infos{media({video(0)}, 1.5), media({video(0), audio(1, "aac", "48000", 2, "stereo")})}
        << "[0:0]" + picture_720_25 +
               "[v0];anullsrc=r=48000:cl=stereo:d=1.500,aformat=sample_rates=48000:"
               "channel_layouts=stereo[a0];[1:0]" +
               picture_720_25 +
               "[v1];[1:1]aformat=sample_rates=48000:channel_layouts=stereo,asetpts=PTS-"
               "STARTPTS[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;

    // The mirror case: the picture size and rate come from the second input and the 3.000 seconds
    // from the first. Its sound is "[0:0]", the stream's index in the file.
    QTest::newRow("the first without picture: black frames at the picture of the next")
        << Infos{media({audio(0)}, 3.0), HD}
        << "color=c=black:s=1280x720:r=25/1:d=3.000,format=yuv420p[v0];[0:0]" + sound_44100_mono +
               "[a0];[1:0]" + picture_720_25 + "[v1];[1:1]" + sound_44100_mono +
               "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;

    // With no sound in any input no silence is made up; the concat filter gets a=0 and there is no
    // "[outa]" to map.
    QTest::newRow("no sound anywhere: video only")
        << Infos{media({video(0)}), media({video(0, "h264", 640, 480)})}
        << "[0:0]" + picture_720_25 + "[v0];[1:0]" + picture_720_25 +
               "[v1];[v0][v1]concat=n=2:v=1:a=0[outv]"
        << QStringList{"-map", "[outv]"};

    // The cover art must neither become a segment nor cause black frames to be generated, hence
    // v=0.
    QTest::newRow("no picture anywhere, cover art aside: sound only")
        << Infos{media({audio(0, "mp3"), cover_art(1)}),
                 media({audio(0, "flac", "48000", 2, "stereo")})}
        << "[0:0]" + sound_44100_mono + "[a0];[1:0]" + sound_44100_mono +
               "[a1];[a0][a1]concat=n=2:v=0:a=1[outa]"
        << QStringList{"-map", "[outa]"};

    // The concat filter refuses another sample aspect ratio at the same size.
    QTest::newRow("non-square pixels at the same size")
        << Infos{HD, media({video(0, "h264", 1280, 720, "yuv420p", "25/1", "4:3"), audio(1)})}
        << "[0:0]" + picture_720_25 + "[v0];[0:1]" + sound_44100_mono + "[a0];[1:0]" +
               picture_720_25 + "[v1];[1:1]" + sound_44100_mono +
               "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;

    // Equal sizes are not enough to keep the plain graph: one differing rate sends both inputs
    // through the full chain.
    QTest::newRow("another frame rate alone")
        << Infos{HD, media({video(0, "h264", 1280, 720, "yuv420p", "50/1"), audio(1)})}
        << "[0:0]" + picture_720_25 + "[v0];[0:1]" + sound_44100_mono + "[a0];[1:0]" +
               picture_720_25 + "[v1];[1:1]" + sound_44100_mono +
               "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;

    // "0/0" gives no usable rate, so the chain has no fps filter at all, even though the second
    // input states 25/1. Three channels without a layout name become "3c", ffmpeg's notation for a
    // bare channel count, and the second input is brought to that as well.
    QTest::newRow("a layout ffprobe does not name, a rate it does not know")
        << Infos{media({video(0, "h264", 1280, 720, "yuv420p", "0/0"),
                        audio(1, "pcm_s16le", "8000", 3, "")}),
                 HD}
        << "[0:0]" + FIT_720 +
               ",format=yuv420p,setpts=PTS-STARTPTS[v0];[0:1]aformat=sample_rates=8000:"
               "channel_layouts=3c,asetpts=PTS-STARTPTS[a0];[1:0]" +
               FIT_720 +
               ",format=yuv420p,setpts=PTS-STARTPTS[v1];[1:1]aformat=sample_rates=8000:"
               "channel_layouts=3c,asetpts=PTS-STARTPTS[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1["
               "outv][outa]"
        << both;

    // A 4:2:0 picture has even sides: "pad" rounded 321x241 down below the scaled picture.
    const QString fit_320_240 =
        QStringLiteral("scale=w=if(gte(dar\\,320/240)\\,320\\,min(320\\,round(240*dar/2)*2)):"
                       "h=if(gte(dar\\,320/240)\\,min(240\\,round(320/dar/2)*2)\\,240),"
                       "pad=320:240:(ow-iw)/2:(oh-ih)/2,setsar=1,fps=25/1,format=yuv420p,"
                       "setpts=PTS-STARTPTS");
    // Both inputs are alike, yet the plain graph is not used, because the odd size itself has to
    // change. The aspect 321/241 = 1.332 is just below 320/240, so the height becomes 240 and the
    // width round(240*1.332/2)*2 = 320, which fills the frame without padding.
    QTest::newRow("the first of odd width and height: the even size below")
        << Infos{media({video(0, "vp9", 321, 241), audio(1)}),
                 media({video(0, "vp9", 321, 241), audio(1)})}
        << "[0:0]" + fit_320_240 + "[v0];[0:1]" + sound_44100_mono + "[a0];[1:0]" + fit_320_240 +
               "[v1];[1:1]" + sound_44100_mono +
               "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;

    // ffmpeg turns the decoded frames: a portrait clip stored at 1280x720 reaches the filters at
    // 720x1280, and the concat filter refused the landscape clip next to it.
    const QString portrait_25 =
        QStringLiteral("scale=w=if(gte(dar\\,720/1280)\\,720\\,min(720\\,round(1280*dar/2)*2)):"
                       "h=if(gte(dar\\,720/1280)\\,min(1280\\,round(720/dar/2)*2)\\,1280),"
                       "pad=720:1280:(ow-iw)/2:(oh-ih)/2,setsar=1,fps=25/1,format=yuv420p,"
                       "setpts=PTS-STARTPTS");
    // Stored at 1280x720 but shown at 720x1280; used by the rows below both as the first and as
    // the second input.
    const MediaInfo portrait = media({turned(video(0), -90), audio(1)});
    // The target is the shown size, 720x1280, so the landscape clip is scaled to a width of 720
    // and padded above and below.
    QTest::newRow("a quarter turn first: its picture as shown")
        << Infos{portrait, HD}
        << "[0:0]" + portrait_25 + "[v0];[0:1]" + sound_44100_mono + "[a0];[1:0]" + portrait_25 +
               "[v1];[1:1]" + sound_44100_mono +
               "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;
    // The stored sizes are equal, so comparing them would wrongly choose the plain graph. The
    // portrait clip is fitted to the height of 720 and padded at the sides.
    QTest::newRow("a quarter turn after a landscape clip of the same stored size")
        << Infos{HD, portrait}
        << "[0:0]" + picture_720_25 + "[v0];[0:1]" + sound_44100_mono + "[a0];[1:0]" +
               picture_720_25 + "[v1];[1:1]" + sound_44100_mono +
               "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;
    // A turn of 270 degrees swaps the sides just as one of 90 does, so the chain is the same as
    // for the matrix.
    QTest::newRow("the older tag turns the picture too")
        << Infos{media({rotate_tag(video(0), "270"), audio(1)}), HD}
        << "[0:0]" + portrait_25 + "[v0];[0:1]" + sound_44100_mono + "[a0];[1:0]" + portrait_25 +
               "[v1];[1:1]" + sound_44100_mono +
               "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;
    // A half turn leaves the shown size at 1280x720, yet the differing rotation alone is enough
    // for the full chain to be expected.
    QTest::newRow("a half turn at the same size")
        << Infos{HD, media({turned(video(0), 180), audio(1)})}
        << "[0:0]" + picture_720_25 + "[v0];[0:1]" + sound_44100_mono + "[a0];[1:0]" +
               picture_720_25 + "[v1];[1:1]" + sound_44100_mono +
               "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;
    // The matrix and the tag describe one turn, so the inputs agree and the plain graph is kept;
    // codec and duration do not count against it.
    QTest::newRow("the same turn in every input: as they are")
        << Infos{portrait, media({rotate_tag(video(0, "mpeg4"), "90"), audio(1)}, 3.0)} << plain_two
        << both;

    // "[0:v]" would be the cover art; the moving video is taken by its index.
    QTest::newRow("cover art stored before the moving video")
        << Infos{media({cover_art(0), video(1), audio(2)}), HD}
        << "[0:1]" + picture_720_25 + "[v0];[0:2]" + sound_44100_mono + "[a0];[1:0]" +
               picture_720_25 + "[v1];[1:1]" + sound_44100_mono +
               "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"
        << both;
}

// The concat filter needs one picture size and pixel shape in every segment: a 720p clip and a
// 1080p clip ended in "ffmpeg exited with code 1".
void TestMergeCommand::reencode_brings_inputs_to_one_format()
{
    QFETCH(Infos, infos);
    QFETCH(QString, graph);
    QFETCH(QStringList, maps);
    const QStringList paths = input_paths(qsizetype(infos.size()));
    QStringList expected;
    for (const QString &path : paths)
        expected << "-i" << path;
    // Appending a QStringList adds its elements one by one, so maps contributes two or four
    // arguments, not a nested list.
    expected << "-filter_complex" << graph << maps << "/out/first.mp4";

    const MergeCommand command = build_merge_command({
        .input_paths = paths,
        .output_path = QStringLiteral("/out/first.mp4"),
        .reencode = true,
        .list_folder = _lists,
        .input_infos = infos,
    });
    // Compares the complete argument list, so an extra option or a changed order fails as well as
    // a wrong graph.
    QCOMPARE(command.args, expected);
    QVERIFY(!command.list_file);
}

void TestMergeCommand::reencode_refuses_an_input_without_video_and_audio()
{
    // A subtitle is a stream, so the input is not empty, but it offers nothing that the concat
    // filter could join.
    const MediaInfo subtitles = media({Json{{"index", 0}, {"codec_type", "subtitle"}}});
    try {
        // Names no list folder, as a re-encode writes no list.
        build_merge_command({
            .input_paths = input_paths(2),
            .output_path = QStringLiteral("/out/first.mp4"),
            .reencode = true,
            .input_infos = {HD, subtitles},
        });
        QFAIL("the merge was not refused");
    } catch (const UserError &error) {
        // Filling in both black frames and silence would be possible in principle, but such an
        // input is refused. The text does not advise re-encoding, since that is already the chosen
        // mode.
        QCOMPARE(error.message(),
                 QStringLiteral("Cannot merge 'second.mp4': it has no video and no audio."));
    }
}

// Starts a QCoreApplication without a GUI, so the tests run without a display and still have the
// event loop that the queued job signals need. The class with Q_OBJECT is defined in a .cpp, so
// the generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TestMergeCommand)
#include "test_merge_command.moc"

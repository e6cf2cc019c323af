#include "app/ffmpeg_backend/concat_list.h"
#include "app/ffmpeg_backend/merge_command.h"
#include "app/ffmpeg_backend/settings.h"
#include "app/ffmpeg_backend/user_error.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace reelsmith;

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

private:
    QStringList list_files() const;
    QString write_slow_ffmpeg();

    QTemporaryDir _dir;
    QString _lists;
};

void TestMergeCommand::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    _lists = _dir.filePath(QStringLiteral("lists"));
}

void TestMergeCommand::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestMergeCommand::init()
{
    QDir(_lists).removeRecursively();
    QVERIFY(QDir().mkpath(_lists));
    set_custom_ffmpeg_dir(QString());
}

QStringList TestMergeCommand::list_files() const
{
    return QDir(_lists).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void TestMergeCommand::reencode_arguments_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("expected");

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
    QVERIFY(!command.list_file);
    QCOMPARE(list_files(), QStringList());
}

void TestMergeCommand::stream_copy_arguments_and_list_file()
{
    const MergeCommand command = build_merge_command({
        .input_paths = {"/in/b.mp4", "/in/a.mp4"},
        .output_path = QStringLiteral("/out/b.mp4"),
        .list_folder = _lists,
    });
    QVERIFY(command.list_file);
    const QString list = command.list_file->path();
    QCOMPARE(command.args,
             (QStringList{"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", "/out/b.mp4"}));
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
    QTest::newRow("blanks stay inside the quotes")
        << QStringList{"/home/ann/my clips/part 1.mp4"} << false
        << QByteArray("file '/home/ann/my clips/part 1.mp4'\n");
    QTest::newRow("an apostrophe closes, escapes and reopens the quote")
        << QStringList{"C:/clips/night's end.mp4"} << false
        << QByteArray("file 'C:/clips/night'\\''s end.mp4'\n");
    QTest::newRow("two apostrophes, one at the end")
        << QStringList{"/a/'b'"} << false << QByteArray("file '/a/'\\''b'\\'''\n");
    QTest::newRow("unicode as UTF-8 without a byte-order mark")
        << QStringList{QStringLiteral("/clips/Zürich – 東京 🎬.mkv")} << false
        << QStringLiteral("file '/clips/Zürich – 東京 🎬.mkv'\n").toUtf8();
    QTest::newRow("backslashes and other characters are not escaped")
        << QStringList{"C:\\clips\\a;b#c\"d$e.mp4"} << false
        << QByteArray("file 'C:\\clips\\a;b#c\"d$e.mp4'\n");
    QTest::newRow("windows ends its lines with CR LF")
        << QStringList{"C:/a.mp4", "C:/b's.mp4"} << true
        << QByteArray("file 'C:/a.mp4'\r\nfile 'C:/b'\\''s.mp4'\r\n");
}

void TestMergeCommand::list_text()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, windows);
    QFETCH(QByteArray, expected);
    const Platform platform = windows ? Platform::Windows : Platform::Posix;
    QCOMPARE(concat_list_text(paths, platform), expected);

    // The file holds exactly these bytes.
    const auto list = ConcatListFile::write(paths, _lists, platform);
    QFile file(list->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
}

void TestMergeCommand::list_files_are_new_and_private()
{
    const auto first = ConcatListFile::write({"/a.mp4", "/b.mp4"}, _lists);
    const auto second = ConcatListFile::write({"/a.mp4", "/b.mp4"}, _lists);
    QVERIFY(first->path() != second->path());
    for (const QString &path : {first->path(), second->path()}) {
        const QString name = QFileInfo(path).fileName();
        QVERIFY2(name.startsWith(QLatin1String("ffmpeg_concat")), qPrintable(name));
        QVERIFY2(name.endsWith(QLatin1String(".txt")), qPrintable(name));
        struct stat info
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }
    QCOMPARE(list_files().size(), 2);
}

void TestMergeCommand::list_file_is_removed_with_its_owner()
{
    auto list = ConcatListFile::write({"/a.mp4", "/b.mp4"}, _lists);
    const QString path = list->path();
    QVERIFY(QFile::exists(path));
    list->remove();
    QVERIFY(!QFile::exists(path));
    // A file that took the name since is not the list's to remove.
    QFile other(path);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    list.reset();
    QVERIFY(QFile::exists(path));
    QFile::remove(path);

    {
        const auto scoped = ConcatListFile::write({"/a.mp4", "/b.mp4"}, _lists);
        QVERIFY(QFile::exists(scoped->path()));
    }
    QCOMPARE(list_files(), QStringList());
}

void TestMergeCommand::paths_with_line_breaks_are_refused_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("message");

    QTest::newRow("line feed in the file name")
        << QStringList{"/in/a.mp4", "/in/b\nfile 'evil.mp4'.mp4"}
        << "Cannot merge 'b file 'evil.mp4'.mp4' by stream copy: its path holds a line break. "
           "Rename it or choose Re-encode.";
    QTest::newRow("carriage return in the file name")
        << QStringList{"/in/a\r.mp4", "/in/b.mp4"}
        << "Cannot merge 'a .mp4' by stream copy: its path holds a line break. Rename it or choose "
           "Re-encode.";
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
        build_merge_command({
            .input_paths = paths,
            .output_path = QStringLiteral("/out/a.mp4"),
            .list_folder = _lists,
        });
        QFAIL("the paths were accepted");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(list_files(), QStringList());
}

void TestMergeCommand::a_list_that_cannot_be_written()
{
    const QString missing = _dir.filePath(QStringLiteral("no such folder"));
    try {
        ConcatListFile::write({"/a.mp4", "/b.mp4"}, missing);
        QFAIL("a list was written into a missing folder");
    } catch (const UserError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Could not write the file list: No such file or directory"));
    }

    // A temporary folder that does not exist is reported too, not replaced by the current folder.
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(_lists));
    {
        test::EnvironmentGuard tmpdir("TMPDIR", QFile::encodeName(missing));
        try {
            ConcatListFile::write({"/a.mp4", "/b.mp4"});
            QFAIL("a list was written without a temporary folder");
        } catch (const UserError &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Could not write the file list: No such file or directory"));
        }
    }
    QVERIFY(QDir::setCurrent(current));
    QCOMPARE(list_files(), QStringList());
}

QString TestMergeCommand::write_slow_ffmpeg()
{
    const QString tools = _dir.filePath(QStringLiteral("slow-ffmpeg"));
    if (test::wrap_ffmpeg(tools, QStringLiteral("echo started >&2; exec /bin/sleep 30")).isEmpty())
        return QString();
    return tools;
}

void TestMergeCommand::the_job_removes_its_list_data()
{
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
    if (ending == QLatin1String("cancelled") || ending == QLatin1String("destroyed")) {
        const QString tools = write_slow_ffmpeg();
        QVERIFY(!tools.isEmpty());
        set_custom_ffmpeg_dir(tools);
    }

    // Inputs that do not exist: the real ffmpeg fails on them.
    auto worker = std::make_unique<MergeWorker>(build_merge_command({
        .input_paths = {_dir.filePath(QStringLiteral("gone-1.mp4")),
                        _dir.filePath(QStringLiteral("gone-2.mp4"))},
        .output_path = _dir.filePath(QStringLiteral("merged.mp4")),
        .list_folder = _lists,
    }));
    const QString list = worker->list_file_path;
    QVERIFY(QFile::exists(list));
    QCOMPARE(worker->args.at(5), list);

    if (ending == QLatin1String("never started")) {
        worker.reset();
    } else {
        // Counted on this thread: a spy on the job's own signals would race with the job.
        int logged = 0;
        QObject receiver;
        connect(worker.get(), &Job::log_output, &receiver, [&logged] { ++logged; });
        // Read only once the job has ended.
        QSignalSpy failed(worker.get(), &Job::finished_error);
        worker->start();
        if (ending == QLatin1String("fails")) {
            QVERIFY(worker->wait(30000));
            QCOMPARE(failed.size(), 1);
            QVERIFY2(
                failed.at(0).at(0).toString().startsWith(QLatin1String("ffmpeg exited with code ")),
                qPrintable(failed.at(0).at(0).toString()));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(logged >= 2, 10000);
            // ffmpeg still has the list to read.
            QVERIFY(QFile::exists(list));
            if (ending == QLatin1String("cancelled")) {
                worker->cancel();
                QVERIFY(worker->wait(5000));
                QCOMPARE(failed.size(), 1);
                QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Cancelled by user."));
            } else {
                worker.reset();
            }
        }
    }
    QVERIFY(!QFile::exists(list));
    QCOMPARE(list_files(), QStringList());
}

QTEST_GUILESS_MAIN(TestMergeCommand)
#include "test_merge_command.moc"

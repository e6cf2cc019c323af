#include "app/engine/process/tool_run.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <thread>

using namespace reelsmith;

namespace {

// The processor time the calling thread has used, in seconds.
double thread_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// The short runs of ffprobe and ffmpeg (probes, tag reads, -version checks) end a tool that hangs
// or is cancelled together with everything it started.
class TestToolRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void stopped_tool_leaves_no_process_of_its_group_data();
    void stopped_tool_leaves_no_process_of_its_group();
    void tool_gets_no_terminal();
    void cancelled_before_the_start_runs_nothing();
    void output_past_the_limit_ends_the_tool_data();
    void output_past_the_limit_ends_the_tool();
};

void TestToolRun::initTestCase()
{
    test::install_destroyed_warning_guard();
}

void TestToolRun::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestToolRun::stopped_tool_leaves_no_process_of_its_group_data()
{
    QTest::addColumn<bool>("cancel"); // else the time limit ends it
    QTest::addColumn<int>("end");

    QTest::newRow("time limit") << false << int(ToolRun::End::TimedOut);
    QTest::newRow("cancel") << true << int(ToolRun::End::Cancelled);
}

// Only the tool itself used to be killed: a wrapper's own children went on running.
void TestToolRun::stopped_tool_leaves_no_process_of_its_group()
{
    QFETCH(bool, cancel);
    QFETCH(int, end);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pids = dir.filePath(QStringLiteral("pids"));
    const QString tool = test::write_script(
        dir.filePath(QStringLiteral("ffprobe")),
        QStringLiteral("sleep 30 &\necho $$ $! > '%1.part'\nmv '%1.part' '%1'\n").arg(pids) +
            test::silent_for(30));
    QVERIFY(!tool.isEmpty());

    CancelFlag flag{false};
    std::thread canceller;
    if (cancel) {
        canceller = std::thread([&flag, &pids] {
            QElapsedTimer waited;
            waited.start();
            while (!QFileInfo::exists(pids) && waited.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            flag.store(true);
        });
    }
    const ToolRun run = run_tool(tool, {}, cancel ? 20000 : 2000, &flag);
    if (canceller.joinable())
        canceller.join();
    QCOMPARE(int(run.end), end);

    QFile file(pids);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> ids = file.readAll().trimmed().split(' ');
    QCOMPARE(ids.size(), qsizetype(2));
    // SIGKILL is delivered to the group at once, but a loaded machine may take a moment to end
    // the orphaned grandchild.
    QTRY_COMPARE_WITH_TIMEOUT(test::group_members(ids[0].toLongLong()), QList<qint64>{}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!test::process_ids(ids[1].toLongLong()), 5000);
}

// A probe or a -version check started from a terminal must not read it or change its modes.
void TestToolRun::tool_gets_no_terminal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tool = test::write_script(dir.filePath(QStringLiteral("ffprobe")),
                                            QStringLiteral("readlink /proc/$$/fd/0\n"
                                                           "cut -d ' ' -f 5,6 /proc/$$/stat\n"
                                                           "echo $$\n"));
    QVERIFY(!tool.isEmpty());
    const ToolRun run = run_tool(tool, {}, 10000);
    QVERIFY(run.succeeded());
    const QStringList lines = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("/dev/null"));
    // Its process group and its session are its own.
    QCOMPARE(lines[1], lines[2] + u' ' + lines[2]);
}

// A probe that waited for another probe of the same file, and was cancelled meanwhile, went on
// to start ffprobe itself once the other ended, only for the next look at the flag to kill it.
void TestToolRun::cancelled_before_the_start_runs_nothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString tool = test::write_script(dir.filePath(QStringLiteral("ffprobe")),
                                            QStringLiteral("touch '%1'\n").arg(marker));
    QVERIFY(!tool.isEmpty());
    const CancelFlag cancel{true};
    const ToolRun run = run_tool(tool, {}, 10000, &cancel);
    QCOMPARE(int(run.end), int(ToolRun::End::Cancelled));
    QVERIFY(!QFileInfo::exists(marker));
}

void TestToolRun::output_past_the_limit_ends_the_tool_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("merge_error");
    QTest::addColumn<int>("end");
    QTest::addColumn<QByteArray>("output");

    const int finished = int(ToolRun::End::Finished);
    const int too_much = int(ToolRun::End::TooMuchOutput);
    QTest::newRow("exactly the limit") << "yes x | head -c 4096\n"
                                       << false << finished << QByteArray("x\n").repeated(2048);
    QTest::newRow("one byte more") << "yes x | head -c 4097\n" << false << too_much << QByteArray();
    QTest::newRow("endless standard output") << "exec yes 'ffmpeg version 9'\n"
                                             << false << too_much << QByteArray();
    QTest::newRow("endless standard error, merged") << "exec yes 'ffmpeg version 9' >&2\n"
                                                    << true << too_much << QByteArray();
    // Standard error apart is not kept at all, so it cannot fill the memory either.
    QTest::newRow("endless standard error, apart")
        << "echo done\nyes 'ffmpeg version 9' >&2 &\nsleep 1\nkill $!\n"
        << false << finished << QByteArray("done\n");
    // A tool that closes its standard output and runs on is waited for, not polled in a spin.
    QTest::newRow("standard output closed early") << "echo done\nexec >&-\nsleep 1\n"
                                                  << false << finished << QByteArray("done\n");
}

// The -version check kept all that a tool wrote until it ended: one that never stops writing
// filled the memory for the 5 s of the time limit.
void TestToolRun::output_past_the_limit_ends_the_tool()
{
    QFETCH(QString, body);
    QFETCH(bool, merge_error);
    QFETCH(int, end);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pid_file = dir.filePath(QStringLiteral("pid"));
    const QString tool =
        test::write_script(dir.filePath(QStringLiteral("ffmpeg")),
                           QStringLiteral("echo $$ > '%1'\n").arg(pid_file) + body);
    QVERIFY(!tool.isEmpty());

    QElapsedTimer timer;
    timer.start();
    const double cpu_before = thread_cpu_seconds();
    const ToolRun run = run_tool(tool, {}, 10000, nullptr, merge_error, 4096);
    const double cpu = thread_cpu_seconds() - cpu_before;
    QCOMPARE(int(run.end), end);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));
    if (run.finished())
        QCOMPARE(run.output, output);

    QFile file(pid_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 pid = file.readAll().trimmed().toLongLong();
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(test::group_members(pid), QList<qint64>{}, 5000);
}

QTEST_GUILESS_MAIN(TestToolRun)
#include "test_tool_run.moc"

#include "app/engine/media/probe.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace reelsmith;

namespace {

// A stand-in ffprobe in folder: it answers -version as ffprobe does; every probe appends the
// probed path to folder/calls.txt and prints a record whose format name is name and whose size is
// the probed file's byte count. While folder/fail exists it exits with status 1, while
// folder/hang exists it sleeps for 20 s instead. Returns the script's path.
QString counting_ffprobe(const QString &folder, const QString &name = QStringLiteral("fake"))
{
    if (!QDir().mkpath(folder))
        return QString();
    const QDir dir(folder);
    return test::write_script(
        dir.filePath(QStringLiteral("ffprobe")),
        QStringLiteral(
            "if [ \"$1\" = -version ]; then echo 'ffprobe version 5.1-test'; exit 0; fi\n"
            "for last in \"$@\"; do :; done\n"
            "printf '%s\\n' \"$last\" >> '%1'\n"
            "if [ -e '%2' ]; then exit 1; fi\n"
            "if [ -e '%3' ]; then exec /bin/sleep 20; fi\n"
            "size=$(/usr/bin/wc -c < \"$last\") || exit 1\n"
            "printf '{\"format\": {\"format_name\": \"%4\", \"size\": \"%s\"}, "
            "\"streams\": [{\"index\": 0, \"codec_type\": \"video\"}]}' $size\n")
            .arg(dir.filePath(QStringLiteral("calls.txt")),
                 dir.filePath(QStringLiteral("fail")),
                 dir.filePath(QStringLiteral("hang")),
                 name));
}

// How often the stand-in in folder has been run on path.
int runs_on(const QString &folder, const QString &path)
{
    QFile file(QDir(folder).filePath(QStringLiteral("calls.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(file.readAll()).split(u'\n').count(path));
}

int all_runs(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("calls.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

bool append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

} // namespace

class TestRememberedProbes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void an_unchanged_file_is_not_probed_again();
    void a_change_is_probed_again_data();
    void a_change_is_probed_again();
    void a_failure_is_not_remembered_data();
    void a_failure_is_not_remembered();
    void the_record_used_longest_ago_is_forgotten_first();
    void concurrent_batches_of_the_same_paths();
    void a_probe_waiting_for_another_ends_when_cancelled();

private:
    QString file_with(const QString &name, const QByteArray &bytes);

    QTemporaryDir _dir;
    QString _tools;
    QString _script;
};

void TestRememberedProbes::initTestCase()
{
    QVERIFY(_dir.isValid());
    // An empty settings folder: no chosen FFmpeg folder, so the search goes to PATH alone.
    QVERIFY(QDir().mkpath(_dir.filePath("appdata")));
    test::use_settings_root(_dir.filePath("appdata"));
}

void TestRememberedProbes::init()
{
    _forget_remembered_probes();
    // A fresh stand-in per test function and data row, so no test sees another's runs.
    _tools = _dir.filePath(QStringLiteral("tools-%1-%2")
                               .arg(QString::fromLatin1(QTest::currentTestFunction()),
                                    QString::fromLatin1(QTest::currentDataTag())));
    _script = counting_ffprobe(_tools);
    QVERIFY(!_script.isEmpty());
}

QString TestRememberedProbes::file_with(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(_tools).filePath(name);
    return test::write_file(path, bytes) ? path : QString();
}

// The fault this pins down: a page probed its inputs again at start although nothing had changed
// since they were chosen, one ffprobe run per input before the job could begin.
void TestRememberedProbes::an_unchanged_file_is_not_probed_again()
{
    const test::EnvironmentGuard path("PATH", QFile::encodeName(_tools));
    const QString input = file_with(QStringLiteral("clip one.mp4"), "12345");
    QVERIFY(!input.isEmpty());

    const std::optional<MediaInfo> first = probe_file(input);
    QVERIFY(first);
    QCOMPARE(first->size, qint64(5));
    const std::optional<MediaInfo> second = probe_file(input);
    QVERIFY(second);
    QCOMPARE(runs_on(_tools, input), 1);
    QCOMPARE(second->filepath, input);
    QCOMPARE(second->format_name, first->format_name);
    QCOMPARE(second->size, first->size);
    QCOMPARE(second->streams.size(), first->streams.size());

    // Another spelling of the same file is the same file; the record keeps the spelling given.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(_tools));
    const std::optional<MediaInfo> relative = probe_file(QStringLiteral("clip one.mp4"));
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(relative);
    QCOMPARE(relative->filepath, QStringLiteral("clip one.mp4"));
    QCOMPARE(relative->size, qint64(5));
    QCOMPARE(all_runs(_tools), 1);
}

void TestRememberedProbes::a_change_is_probed_again_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("size_after");
    QTest::newRow("file rewritten with another size") << "rewrite" << qint64(9);
    QTest::newRow("file touched, same bytes") << "touch" << qint64(5);
    QTest::newRow("file replaced by another of the same size") << "replace" << qint64(5);
    QTest::newRow("another ffprobe configured") << "other ffprobe" << qint64(5);
    QTest::newRow("the ffprobe rewritten in place") << "ffprobe rewritten" << qint64(5);
}

void TestRememberedProbes::a_change_is_probed_again()
{
    QFETCH(QString, change);
    QFETCH(qint64, size_after);
    const QString input = file_with(QStringLiteral("input.mkv"), "12345");
    QVERIFY(!input.isEmpty());
    const QString other_tools = _tools + QStringLiteral("-other");
    QVERIFY(!counting_ffprobe(other_tools, QStringLiteral("other")).isEmpty());
    const test::EnvironmentGuard path("PATH", QFile::encodeName(_tools));
    std::optional<test::FfmpegDirGuard> chosen;

    QVERIFY(probe_file(input));
    QCOMPARE(runs_on(_tools, input), 1);

    QString expected_format = QStringLiteral("fake");
    QString tools = _tools;
    if (change == QLatin1String("rewrite")) {
        QVERIFY(append(input, "6789"));
    } else if (change == QLatin1String("touch")) {
        QFile file(input);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("replace")) {
        const QString replacement = file_with(QStringLiteral("replacement.mkv"), "abcde");
        QVERIFY(!replacement.isEmpty());
        QVERIFY(std::rename(QFile::encodeName(replacement).constData(),
                            QFile::encodeName(input).constData()) == 0);
    } else if (change == QLatin1String("other ffprobe")) {
        // Chosen as the FFmpeg folder, it comes before the search path.
        chosen.emplace(other_tools);
        tools = other_tools;
        expected_format = QStringLiteral("other");
    } else {
        QVERIFY(!counting_ffprobe(_tools, QStringLiteral("rewritten")).isEmpty());
        expected_format = QStringLiteral("rewritten");
    }

    const std::optional<MediaInfo> again = probe_file(input);
    QVERIFY(again);
    QCOMPARE(all_runs(_tools) + all_runs(other_tools), 2);
    QCOMPARE(runs_on(tools, input), tools == _tools ? 2 : 1);
    QCOMPARE(again->size, size_after);
    QCOMPARE(again->format_name, expected_format);
    // The new state is remembered in its turn.
    QVERIFY(probe_file(input));
    QCOMPARE(all_runs(_tools) + all_runs(other_tools), 2);
}

void TestRememberedProbes::a_failure_is_not_remembered_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("ffprobe exits with status 1") << "fail";
    QTest::newRow("no ffprobe configured yet") << "no ffprobe";
    QTest::newRow("cancelled while ffprobe runs") << "hang";
}

// A failed probe decides nothing: the next one, once the cause is gone, runs ffprobe and succeeds.
void TestRememberedProbes::a_failure_is_not_remembered()
{
    QFETCH(QString, failure);
    const QString input = file_with(QStringLiteral("take.mov"), "1234567");
    QVERIFY(!input.isEmpty());
    const QString marker = QDir(_tools).filePath(failure);

    if (failure == QLatin1String("no ffprobe")) {
        const test::EnvironmentGuard path("PATH", QFile::encodeName(_dir.filePath("empty")));
        QVERIFY(!probe_file(input));
        QCOMPARE(all_runs(_tools), 0);
    } else {
        QVERIFY(test::write_file(marker, "x"));
        const test::EnvironmentGuard path("PATH", QFile::encodeName(_tools));
        CancelFlag cancel{false};
        std::unique_ptr<QThread> canceller;
        if (failure == QLatin1String("hang")) {
            canceller.reset(QThread::create([&cancel] {
                QThread::msleep(300);
                cancel = true;
            }));
            canceller->start();
        }
        QVERIFY(!probe_file(input, &cancel));
        if (canceller)
            QVERIFY(canceller->wait(10000));
        QCOMPARE(runs_on(_tools, input), 1);
        QVERIFY(QFile::remove(marker));
    }

    const test::EnvironmentGuard path("PATH", QFile::encodeName(_tools));
    const int before = all_runs(_tools);
    const std::optional<MediaInfo> info = probe_file(input);
    QVERIFY(info);
    QCOMPARE(info->size, qint64(7));
    QCOMPARE(all_runs(_tools), before + 1);
}

// The memory is bounded: beyond its capacity the record whose last use lies furthest back is
// dropped, and a file used again in between keeps its record.
void TestRememberedProbes::the_record_used_longest_ago_is_forgotten_first()
{
    _forget_remembered_probes(2);
    const test::EnvironmentGuard path("PATH", QFile::encodeName(_tools));
    const QString a = file_with(QStringLiteral("a.mp4"), "a");
    const QString b = file_with(QStringLiteral("b.mp4"), "bb");
    const QString c = file_with(QStringLiteral("c.mp4"), "ccc");
    for (const QString &input : {a, b, a, c, a, c, b})
        QVERIFY(probe_file(input));
    QCOMPARE(runs_on(_tools, a), 1);
    QCOMPARE(runs_on(_tools, c), 1);
    // b was used longest ago when c came, so it had to be probed again.
    QCOMPARE(runs_on(_tools, b), 2);
    _forget_remembered_probes();
}

// Several batches of the same paths at once, each probing several at a time: every result belongs
// to its own path, nothing is lost or mixed up, each file is probed once (a probe of a file that
// another thread is probing waits for its result), and afterwards every file is remembered.
void TestRememberedProbes::concurrent_batches_of_the_same_paths()
{
    const test::EnvironmentGuard path("PATH", QFile::encodeName(_tools));
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        files << file_with(QStringLiteral("input %1.mp4").arg(i), QByteArray(i + 1, 'x'));
        QVERIFY(!files.back().isEmpty());
    }
    // Each file twice in one batch, the second half in reverse order.
    QStringList paths = files;
    for (auto it = files.crbegin(); it != files.crend(); ++it)
        paths << *it;

    constexpr int BATCHES = 4;
    std::vector<std::vector<std::optional<MediaInfo>>> results(BATCHES);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < BATCHES; ++i) {
        threads.emplace_back(
            QThread::create([&results, &paths, i] { results[i] = probe_files(paths, 4); }));
        threads.back()->start();
    }
    for (const auto &thread : threads)
        QVERIFY(thread->wait(60000));

    for (const auto &batch : results) {
        QCOMPARE(batch.size(), std::size_t(paths.size()));
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const std::optional<MediaInfo> &info = batch[std::size_t(i)];
            QVERIFY(info);
            QCOMPARE(info->filepath, paths[i]);
            QCOMPARE(info->size, QFileInfo(paths[i]).size());
        }
    }
    const int runs = all_runs(_tools);
    QCOMPARE(runs, files.size());
    const std::vector<std::optional<MediaInfo>> again = probe_files(paths, 4);
    QCOMPARE(all_runs(_tools), runs);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QVERIFY(again[std::size_t(i)]);
        QCOMPARE(again[std::size_t(i)]->size, QFileInfo(paths[i]).size());
    }
}

// A probe that waits for another thread's probe of the same file must not outlast its own cancel,
// however long the other one takes.
void TestRememberedProbes::a_probe_waiting_for_another_ends_when_cancelled()
{
    const test::EnvironmentGuard path("PATH", QFile::encodeName(_tools));
    const QString input = file_with(QStringLiteral("slow.mp4"), "12345");
    QVERIFY(test::write_file(QDir(_tools).filePath(QStringLiteral("hang")), ""));

    std::atomic<bool> first_cancelled{false};
    std::unique_ptr<QThread> first(QThread::create([&] { probe_file(input, &first_cancelled); }));
    first->start();
    QTRY_COMPARE_WITH_TIMEOUT(runs_on(_tools, input), 1, 10000);

    std::atomic<bool> second_cancelled{false};
    std::optional<MediaInfo> second_result = MediaInfo{};
    std::unique_ptr<QThread> second(
        QThread::create([&] { second_result = probe_file(input, &second_cancelled); }));
    second->start();
    QTest::qWait(300);
    QVERIFY(second->isRunning());
    QElapsedTimer timer;
    timer.start();
    second_cancelled.store(true);
    QVERIFY(second->wait(10000));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!second_result);
    // The waiting probe ran no ffprobe of its own.
    QCOMPARE(runs_on(_tools, input), 1);

    first_cancelled.store(true);
    QVERIFY(first->wait(10000));
}

QTEST_GUILESS_MAIN(TestRememberedProbes)
#include "test_remembered_probes.moc"

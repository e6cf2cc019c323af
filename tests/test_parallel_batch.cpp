#include "app/engine/process/output_file.h"
#include "app/engine/process/worker.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <vector>

using reelsmith::FFmpegWorker;
using reelsmith::JobPlan;
using reelsmith::PlannedTask;
using reelsmith::test::batch;
using reelsmith::test::CANCELLED;
using reelsmith::test::file_header;
using reelsmith::test::JobRecorder;
using reelsmith::test::process_state;

namespace {

// The log of a batch cut at its file headers: what came before the first, then each file's part.
// Empty when the headers are not there, in order, once each.
QStringList file_parts(const QStringList &logs, int total)
{
    const QString log = logs.join(QString());
    QStringList parts;
    qsizetype from = 0;
    for (int number = 1; number <= total; ++number) {
        const qsizetype at = log.indexOf(file_header(number, total), from);
        if (at < 0 || log.indexOf(file_header(number, total), at + 1) >= 0)
            return {};
        parts << log.mid(from, at - from);
        from = at + file_header(number, total).size();
    }
    parts << log.mid(from);
    return parts;
}

// Whether the percentages never go back.
bool never_back(const QList<double> &percents)
{
    for (qsizetype i = 1; i < percents.size(); ++i) {
        if (percents.at(i) < percents.at(i - 1))
            return false;
    }
    return true;
}

} // namespace

class TestParallelBatch : public reelsmith::test::JobTestCase
{
    Q_OBJECT

private slots:
    void never_more_than_n_children_and_the_log_in_file_order_data();
    void never_more_than_n_children_and_the_log_in_file_order();
    void verdict_data();
    void verdict();
    void cancel_stops_every_running_file();
    void pause_and_resume_apply_to_every_running_file();
    void pace_sums_the_running_files();
    void long_logs_show_as_one_at_a_time();
    void real_batch_of_four_two_at_once();

private:
    // The process ids that the fake ffmpeg's job runs wrote into pids.txt.
    QList<QByteArray> fake_pids() const
    {
        QList<QByteArray> pids = reelsmith::test::read_file(path("pids.txt")).split('\n');
        pids.removeAll(QByteArray());
        return pids;
    }
    // A fake ffmpeg whose job runs write their pid into pids.txt and then run body.
    void install_fake_ffmpeg(const QString &body)
    {
        _dir->install_fake_ffmpeg(QStringLiteral("echo $$ >> '%1'\n").arg(path("pids.txt")) + body);
    }
};

// Each run marks its start and its end in a file, so the runs that overlapped can be counted: the
// batch reaches N at once and never exceeds it. The files' lines, written while others run, are
// shown in file order, each file's part whole after its own header.
void TestParallelBatch::never_more_than_n_children_and_the_log_in_file_order_data()
{
    QTest::addColumn<int>("at_once");
    QTest::addColumn<int>("files");
    QTest::newRow("two at once, five files") << 2 << 5;
    QTest::newRow("three at once, six files") << 3 << 6;
    QTest::newRow("more at once than files") << 4 << 3;
}

void TestParallelBatch::never_more_than_n_children_and_the_log_in_file_order()
{
    QFETCH(int, at_once);
    QFETCH(int, files);
    const QString marks = path("marks.txt");
    install_fake_ffmpeg(QStringLiteral("echo + >> '%1'\n"
                                       "printf 'file %s line 1\\n' \"$3\" >&2\n"
                                       "sleep 0.5\n"
                                       "printf 'file %s line 2\\n' \"$3\" >&2\n"
                                       "sleep 0.5\n"
                                       "printf 'file %s line 3\\n' \"$3\" >&2\n"
                                       "echo - >> '%1'\n")
                            .arg(marks));
    std::vector<PlannedTask> tasks;
    for (int number = 1; number <= files; ++number)
        tasks.push_back({{QString::number(number)}, 10.0});
    FFmpegWorker worker(batch(std::move(tasks)));
    worker.set_tasks_at_once(at_once);
    JobRecorder recorder(&worker);
    QStringList file_events;
    QObject::connect(
        &worker, &FFmpegWorker::batch_progress, &recorder, [&file_events](int number, int total) {
            file_events << QStringLiteral("%1/%2").arg(number).arg(total);
        });
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 60000));
    QCOMPARE(recorder.events.last(),
             QStringLiteral("ok:Batch complete: %1 files processed!").arg(files));

    int running = 0;
    int most = 0;
    for (const char mark : reelsmith::test::read_file(marks)) {
        running += mark == '+' ? 1 : mark == '-' ? -1 : 0;
        most = std::max(most, running);
    }
    QCOMPARE(running, 0);
    QCOMPARE(most, std::min(at_once, files));

    const QStringList parts = file_parts(recorder.logs, files);
    QCOMPARE(parts.size(), files + 1);
    QCOMPARE(parts.front(), QString());
    for (int number = 1; number <= files; ++number) {
        QStringList lines = parts.at(number).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.takeFirst().endsWith(QStringLiteral(" -y -hide_banner %1").arg(number)),
                 qPrintable(parts.at(number)));
        QCOMPARE(lines,
                 QStringList({QStringLiteral("file %1 line 1").arg(number),
                              QStringLiteral("file %1 line 2").arg(number),
                              QStringLiteral("file %1 line 3").arg(number)}));
    }
    QStringList expected_files;
    for (int number = 1; number <= files; ++number)
        expected_files << QStringLiteral("%1/%2").arg(number).arg(files);
    QCOMPARE(file_events, expected_files);
    QVERIFY(never_back(recorder.percents));
    QCOMPARE(recorder.percents.last(), 100.0);
}

// A failed file among files running at once is recorded as in a batch of one at a time, in file
// order whichever ended first, and the others still run.
void TestParallelBatch::verdict_data()
{
    QTest::addColumn<QList<int>>("exit_codes");
    QTest::addColumn<QString>("final_event");
    QTest::newRow("the second of four fails")
        << QList<int>{0, 1, 0, 0} << "error:Completed with 1 error(s): File 2: exit code 1";
    QTest::newRow("a quick failure after a slow one")
        << QList<int>{7, 3, 0}
        << "error:Completed with 2 error(s): File 1: exit code 7; File 2: "
           "exit code 3";
    QTest::newRow("all succeed") << QList<int>{0, 0, 0} << "ok:Batch complete: 3 files processed!";
}

void TestParallelBatch::verdict()
{
    QFETCH(QList<int>, exit_codes);
    QFETCH(QString, final_event);
    // The first file takes longer than the others, so later files end before it.
    install_fake_ffmpeg(QStringLiteral("printf 'working\\n' >&2\n"
                                       "[ \"$3\" = 7 ] && sleep 1\n"
                                       "exit \"$3\"\n"));
    std::vector<PlannedTask> tasks;
    for (int code : exit_codes)
        tasks.push_back({{QString::number(code)}, 10.0});
    FFmpegWorker worker(batch(std::move(tasks)));
    worker.set_tasks_at_once(2);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 30000));
    QCOMPARE(recorder.events.last(), final_event);
    // Every file ran (counted by the pids, one write each: runs at once mix their longer records).
    QCOMPARE(fake_pids().size(), exit_codes.size());
}

// A cancel ends every running file's child, promptly, and starts no other.
void TestParallelBatch::cancel_stops_every_running_file()
{
    install_fake_ffmpeg(reelsmith::test::silent_for(30));
    FFmpegWorker worker(batch({{{"1"}, 10.0}, {{"2"}, 10.0}, {{"3"}, 10.0}, {{"4"}, 10.0}}));
    worker.set_tasks_at_once(3);
    JobRecorder recorder(&worker);
    worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(fake_pids().size(), 3, 15000);
    QElapsedTimer clock;
    clock.start();
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 15000);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events.last(), QStringLiteral("error:") + CANCELLED);
    QCOMPARE(fake_pids().size(), 3);
    for (const QByteArray &pid : fake_pids())
        QCOMPARE(process_state(pid.toLongLong()), char(0));
}

// Pausing a batch stops each of its running children (state T); resuming continues them all.
void TestParallelBatch::pause_and_resume_apply_to_every_running_file()
{
    install_fake_ffmpeg(reelsmith::test::silent_for(30));
    FFmpegWorker worker(batch({{{"1"}, 10.0}, {{"2"}, 10.0}, {{"3"}, 10.0}}));
    worker.set_tasks_at_once(2);
    JobRecorder recorder(&worker);
    worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(fake_pids().size(), 2, 15000);
    worker.pause();
    for (const QByteArray &pid : fake_pids())
        QTRY_COMPARE_WITH_TIMEOUT(process_state(pid.toLongLong()), 'T', 5000);
    worker.resume();
    for (const QByteArray &pid : fake_pids())
        QTRY_VERIFY_WITH_TIMEOUT(process_state(pid.toLongLong()) != 'T', 5000);
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 15000);
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events.last(), QStringLiteral("error:") + CANCELLED);
}

// The pace of files running at once is their sum (two files at 1x are 2x together), and the time
// left is estimated from the work of all of them.
void TestParallelBatch::pace_sums_the_running_files()
{
    // 6 s of status lines, each file's time moving 0.2 s every 0.2 s.
    install_fake_ffmpeg(QStringLiteral(
        "i=0; while [ $i -lt 30 ]; do i=$((i+1));"
        " printf 'frame=%d fps=25 q=0.0 size=0kB time=00:00:%02d.%d0 bitrate=N/A speed=1.00x\r'"
        " $i $((i/5)) $((i%5*2)) >&2; sleep 0.2; done\n"));
    FFmpegWorker worker(batch({{{"1"}, 12.0}, {{"2"}, 12.0}, {{"3"}, 12.0}}));
    worker.set_tasks_at_once(2);
    JobRecorder recorder(&worker);
    worker.start();
    // Once both first files have written a few status lines past the estimate's settling time (on
    // a busy machine the second file may start its lines later than the first: until then the
    // pace is the first file's alone).
    const auto both_running = [&recorder] {
        if (recorder.paces.isEmpty())
            return false;
        const reelsmith::JobPace &last = recorder.paces.back();
        return last.time_left.has_value() && last.pace.speed.has_value() && *last.pace.speed > 1.5;
    };
    QTRY_VERIFY_WITH_TIMEOUT(both_running(), 20000);
    const reelsmith::JobPace pace = recorder.paces.back();
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 15000);
    QVERIFY(worker.wait(5000));
    QVERIFY(pace.pace.speed.has_value());
    QCOMPARE(*pace.pace.speed, 2.0);
    QVERIFY(pace.pace.fps.has_value());
    QCOMPARE(*pace.pace.fps, 50.0);
    QCOMPARE(pace.file_count, 3);
    QCOMPARE(pace.file_number, 1);
    // 36 s of work, about 7 s done at about 2 s of work a second: well under the 36 s that one
    // file's pace alone against all the work would give.
    QVERIFY2(pace.time_left->seconds > 4.0 && pace.time_left->seconds < 30.0,
             qPrintable(QString::number(pace.time_left->seconds)));
}

// Files that write far more lines than the log view keeps, shown live and held behind a slower
// file, leave the same log view as the batch run one file at a time: the held lines are bounded
// as the view is (they do not pile up while they wait) and the lines left out are counted where
// they belong.
void TestParallelBatch::long_logs_show_as_one_at_a_time()
{
    install_fake_ffmpeg(QStringLiteral("case \"$3\" in\n"
                                       "flood*) /usr/bin/seq -f \"$3 %g\" 1 12000 >&2;;\n"
                                       "*) printf '%s start\\n' \"$3\" >&2; sleep 1;"
                                       " printf '%s end\\n' \"$3\" >&2;;\n"
                                       "esac\n"));
    QList<QStringList> views;
    for (const int at_once : {1, 2}) {
        FFmpegWorker worker(
            batch({{{"flood1"}, 0.0}, {{"slow2"}, 0.0}, {{"flood3"}, 0.0}, {{"slow4"}, 0.0}}));
        worker.set_tasks_at_once(at_once);
        JobRecorder recorder(&worker);
        QVERIFY(reelsmith::test::run_to_end(worker, recorder, 60000));
        QCOMPARE(recorder.events.last(), QStringLiteral("ok:Batch complete: 4 files processed!"));
        views << reelsmith::test::bounded_log_view(recorder.batches);
    }
    QVERIFY(!views.at(0).join(u'\n').contains(QStringLiteral("<a left-out line>")));
    QVERIFY(views.at(0).join(u'\n').contains(QStringLiteral("flood3 12000")));
    QCOMPARE(views.at(1), views.at(0));
}

// Four real encodes, two at once: four whole files, each claimed (output_claimed with the identity
// of the file ffmpeg wrote), and a log whose parts each name their own input and output only.
void TestParallelBatch::real_batch_of_four_two_at_once()
{
    constexpr int FILES = 4;
    std::vector<PlannedTask> tasks;
    QStringList outputs;
    for (int number = 1; number <= FILES; ++number) {
        const QString input = path(QStringLiteral("clip%1.mp4").arg(number));
        QVERIFY(
            reelsmith::test::make_clip(input, 1.0 + number * 0.5, reelsmith::test::H264_AAC_ARGS));
        const QString output = path(QStringLiteral("out%1.mkv").arg(number));
        outputs << output;
        tasks.push_back(
            {.args =
                 {"-i", input, "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", output},
             .duration = 1.0 + number * 0.5,
             .planned_output = output});
    }
    FFmpegWorker worker(batch(std::move(tasks)));
    worker.set_tasks_at_once(2);
    JobRecorder recorder(&worker);
    QMap<QString, reelsmith::FileIdentity> claimed;
    QObject::connect(&worker,
                     &reelsmith::Job::output_claimed,
                     &recorder,
                     [&claimed](const QString &path, const reelsmith::FileIdentity &identity) {
                         claimed.insert(path, identity);
                     });
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 120000));
    QCOMPARE(recorder.events.last(), QStringLiteral("ok:Batch complete: 4 files processed!"));
    QCOMPARE(claimed.size(), FILES);
    for (int number = 1; number <= FILES; ++number) {
        const QString &output = outputs.at(number - 1);
        QVERIFY(qAbs(reelsmith::test::probe_duration(output) - (1.0 + number * 0.5)) < 0.2);
        QCOMPARE(reelsmith::regular_file_identity(output), claimed.value(output));
    }
    const QStringList parts = file_parts(recorder.logs, FILES);
    QCOMPARE(parts.size(), FILES + 1);
    for (int number = 1; number <= FILES; ++number) {
        const QString &part = parts.at(number);
        for (int other = 1; other <= FILES; ++other) {
            const bool own = other == number;
            QCOMPARE(part.contains(QStringLiteral("clip%1.mp4").arg(other)), own);
            QCOMPARE(part.contains(QStringLiteral("out%1.mkv").arg(other)), own);
        }
        QVERIFY(part.contains(QStringLiteral("Output #0, matroska")));
    }
    QVERIFY(never_back(recorder.percents));
}

QTEST_GUILESS_MAIN(TestParallelBatch)
#include "test_parallel_batch.moc"

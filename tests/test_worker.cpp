#include "app/engine/commands/output_paths.h"
#include "app/engine/process/line_splitter.h"
#include "app/engine/process/log_lines.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/user_error.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>

Q_DECLARE_METATYPE(std::optional<double>)

using reelsmith::FFmpegWorker;
using reelsmith::Job;
using reelsmith::JobPlan;
using reelsmith::test::CANCELLED;
using reelsmith::test::JobRecorder;

namespace {

const QString NOT_FOUND =
    QStringLiteral("ffmpeg not found or invalid. Configure FFmpeg path in the sidebar.");

// Restores an environment variable when it goes out of scope.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const char *name)
        : _name(name)
        , _had(qEnvironmentVariableIsSet(name))
        , _value(qgetenv(name))
    {
    }
    ~EnvironmentGuard()
    {
        if (_had)
            qputenv(_name, _value);
        else
            qunsetenv(_name);
    }
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    const char *_name;
    bool _had;
    QByteArray _value;
};

// A plan of one task that writes planned_output.
JobPlan one_task(const QStringList &args, const QString &planned_output, double duration = 0.0)
{
    JobPlan plan;
    plan.tasks.push_back({.args = args, .duration = duration, .planned_output = planned_output});
    return plan;
}

// Runs on_texts on the job thread with the texts of each batch as the job sends it, before the
// job goes on.
void on_batch_sent(FFmpegWorker &worker, const std::function<void(const QStringList &)> &on_texts)
{
    QObject::connect(
        &worker,
        &Job::output_batch,
        &worker,
        [on_texts](const QStringList &texts) { on_texts(texts); },
        Qt::DirectConnection);
}

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

class TestWorker : public reelsmith::test::JobTestCase
{
    Q_OBJECT

private slots:
    // Status times and progress
    void status_time_pattern_data();
    void status_time_pattern();
    void progress_from_status_lines_data();
    void progress_from_status_lines();
    void status_line_arrives_before_the_child_ends();
    void batches_hold_every_line_in_order_data();
    void batches_hold_every_line_in_order();
    void a_line_without_a_break_is_cut();
    void one_batch_in_flight_while_the_window_is_busy();

    // Verdicts
    void exit_status_verdict_data();
    void exit_status_verdict();
    void ffmpeg_not_found_is_the_only_signal();
    void relative_candidate_runs_the_checked_file();
    void child_that_cannot_be_started();
    void echo_line_shows_arguments_unquoted();
    void standard_output_is_discarded();
    void child_closing_standard_error_early_is_waited_for();
    void planned_output_after_the_run_data();
    void planned_output_after_the_run();
    void preceding_passes_data();
    void preceding_passes();
    void temporary_files_of_a_job_that_never_ran_data();
    void temporary_files_of_a_job_that_never_ran();
    void name_taken_after_planning_is_refused_data();
    void name_taken_after_planning_is_refused();
    void name_is_held_while_ffmpeg_runs();
    void series_image_taken_after_planning_is_refused_data();
    void series_image_taken_after_planning_is_refused();
    void working_folder_and_overwrite_choice_data();
    void working_folder_and_overwrite_choice();
    void child_gets_no_terminal();

    // Cancellation
    void cancel_takes_effect_at_the_next_line();
    void cancel_during_silence_kills_the_child();
    void cancel_after_the_last_line_wins_over_success_data();
    void cancel_after_the_last_line_wins_over_success();
    void cancel_before_start_starts_nothing();
    void cancel_during_the_search_ends_it();
    void destroying_a_running_worker_cancels_and_joins();
    void destroying_a_worker_during_its_search_waits_for_it();
    void cancel_ends_the_whole_process_group_data();
    void cancel_ends_the_whole_process_group();

    // The real ffmpeg
    void real_ffmpeg_short_job_succeeds();
    void real_ffmpeg_job_is_cancelled_data();
    void real_ffmpeg_job_is_cancelled();
    void real_ffmpeg_output_with_nothing_in_it_fails_data();
    void real_ffmpeg_output_with_nothing_in_it_fails();
    void real_ffmpeg_cancel_removes_the_unfinished_output();

private:
    QString install_fake_ffmpeg(const QString &body,
                                const QString &folder_name = QStringLiteral("tools"),
                                const QString &version_extra = QString())
    {
        return _dir->install_fake_ffmpeg(body, folder_name, version_extra);
    }
    bool fake_child_alive() const { return _dir->fake_ffmpeg_alive(); }
};

// ---- Status times and progress ---------------------------------------------------------------

void TestWorker::status_time_pattern_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<double>>("seconds");

    QTest::newRow("hours, minutes, seconds with fraction")
        << "frame=  10 fps=0.0 q=2.0 size=256kB time=01:02:03.50 bitrate=1.0kbits/s\n"
        << std::optional<double>(3723.5);
    QTest::newRow("seconds without fraction") << "time=00:00:07\n" << std::optional<double>(7.0);
    QTest::newRow("seconds ending in a point") << "time=00:00:07.\n" << std::optional<double>(7.0);
    QTest::newRow("more than two hour digits") << "time=100:00:00.00\n"
                                               << std::optional<double>(360000.0);
    QTest::newRow("the first of two times counts") << "time=00:00:01.00 time=00:00:09.00\n"
                                                   << std::optional<double>(1.0);
    QTest::newRow("a usable time after time=N/A") << "time=N/A then time=00:00:04.00\n"
                                                  << std::optional<double>(4.0);
    QTest::newRow("time=N/A") << "frame=0 time=N/A bitrate=N/A\n" << std::optional<double>();
    QTest::newRow("negative time") << "time=-00:00:00.04\n" << std::optional<double>();
    QTest::newRow("seconds missing") << "time=00:01\n" << std::optional<double>();
    QTest::newRow("no second digits after the colon") << "time=00:01:\n" << std::optional<double>();
    QTest::newRow("a broken time, then a usable one") << "time=00:x time=time=00:00:03.25\n"
                                                      << std::optional<double>(3.25);
    QTest::newRow("no time at all") << "Input #0, matroska,webm, from 'a.mkv':\n"
                                    << std::optional<double>();
}

void TestWorker::status_time_pattern()
{
    QFETCH(QString, line);
    QFETCH(std::optional<double>, seconds);
    QCOMPARE(reelsmith::_status_time_seconds(line), seconds);
}

void TestWorker::progress_from_status_lines_data()
{
    // Written to standard error one after the other, with a pause between two, so that the job
    // sends each in its own batch.
    QTest::addColumn<QList<QByteArray>>("standard_error");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<double>>("percents");

    QTest::newRow("no duration: nothing until 100 at the end")
        << QList<QByteArray>{"frame=1 time=00:00:01.00\rframe=2 time=00:00:02.00\r"} << 0.0
        << QStringList{"log:frame=1 time=00:00:01.00\n",
                       "log:frame=2 time=00:00:02.00\n",
                       "progress:100",
                       "ok:Done!"}
        << QList<double>{100.0};
    QTest::newRow("negative duration counts as none")
        << QList<QByteArray>{"time=00:00:01.00\r"} << -5.0
        << QStringList{"log:time=00:00:01.00\n", "progress:100", "ok:Done!"}
        << QList<double>{100.0};
    QTest::newRow("1:30 of 180 s is 50")
        << QList<QByteArray>{"frame=2250 time=00:01:30.00 speed=2x\r"} << 180.0
        << QStringList{"log:frame=2250 time=00:01:30.00 speed=2x\n",
                       "progress:50",
                       "progress:100",
                       "ok:Done!"}
        << QList<double>{50.0, 100.0};
    // The output may run longer than the probed input: the bar must never go past 100.
    QTest::newRow("time past the duration gives exactly 100")
        << QList<QByteArray>{"time=00:00:20.00\r"} << 10.0
        << QStringList{"log:time=00:00:20.00\n", "progress:100", "progress:100", "ok:Done!"}
        << QList<double>{100.0, 100.0};
    QTest::newRow("time=N/A is logged without progress")
        << QList<QByteArray>{"frame=0 time=N/A bitrate=N/A\r"} << 10.0
        << QStringList{"log:frame=0 time=N/A bitrate=N/A\n", "progress:100", "ok:Done!"}
        << QList<double>{100.0};
    QTest::newRow("seconds without fraction")
        << QList<QByteArray>{"time=00:00:07\n"} << 14.0
        << QStringList{"log:time=00:00:07\n", "progress:50", "progress:100", "ok:Done!"}
        << QList<double>{50.0, 100.0};
    // A status line with an earlier time than the one before (ffmpeg's time follows its slowest
    // stream) moved the bar back from 50 to 25: it is logged and the bar stays.
    QTest::newRow("every matching line emits, also a repeat; a step back keeps the bar")
        << QList<QByteArray>{"Input #0\ntime=00:00:05.00\r",
                             "time=00:00:05.00\r",
                             "time=00:00:02.50\r",
                             "time=00:00:07.50\r"}
        << 10.0
        << QStringList{"log:Input #0\n",
                       "log:time=00:00:05.00\n",
                       "progress:50",
                       "log:time=00:00:05.00\n",
                       "progress:50",
                       "log:time=00:00:02.50\n",
                       "log:time=00:00:07.50\n",
                       "progress:75",
                       "progress:100",
                       "ok:Done!"}
        << QList<double>{50.0, 50.0, 75.0, 100.0};
    // ffmpeg's report on its input quotes the file's name and tags: a tag that reads like a
    // status line put the bar at 100 % from the first batch.
    QTest::newRow("a tag and a file name that read like status lines")
        << QList<QByteArray>{"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip time=00:59:00.mp4':\n"
                             "  Metadata:\n"
                             "    title           : time=01:00:00.00 speed=99x\n"
                             "Output #0, mp4, to 'out time=00:58:00.mp4':\n",
                             "frame=1 time=00:00:02.50 speed=1x\r"}
        << 10.0
        << QStringList{"log:Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip time=00:59:00.mp4':\n",
                       "log:  Metadata:\n",
                       "log:    title           : time=01:00:00.00 speed=99x\n",
                       "log:Output #0, mp4, to 'out time=00:58:00.mp4':\n",
                       "log:frame=1 time=00:00:02.50 speed=1x\n",
                       "progress:25",
                       "progress:100",
                       "ok:Done!"}
        << QList<double>{25.0, 100.0};
}

void TestWorker::progress_from_status_lines()
{
    QFETCH(QList<QByteArray>, standard_error);
    QFETCH(double, duration);
    QFETCH(QStringList, events);
    QFETCH(QList<double>, percents);

    QStringList writes;
    for (qsizetype i = 0; i < standard_error.size(); ++i) {
        const QString text = path(QStringLiteral("stderr-%1.txt").arg(i));
        QVERIFY(reelsmith::test::write_file(text, standard_error.at(i)));
        writes << QStringLiteral("cat '%1' >&2\n").arg(text);
    }
    install_fake_ffmpeg(writes.join(QStringLiteral("sleep 0.3\n")));

    FFmpegWorker worker({QStringLiteral("out.mp4")}, duration);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.after_echo(), events);
    QCOMPARE(recorder.percents, percents); // exact: 100.0 is 100.0, not a little more
}

// A status line ends in a bare "\r": it must reach the log while ffmpeg is still running, not
// when a "\n" or the end of the stream finally comes.
void TestWorker::status_line_arrives_before_the_child_ends()
{
    const QString go = path(QStringLiteral("go"));
    install_fake_ffmpeg(QStringLiteral("printf 'frame=1 time=00:00:01.00\\r' >&2\n"
                                       "i=0\n"
                                       "while [ ! -e '%1' ] && [ $i -lt 200 ]; do\n"
                                       "    sleep 0.05; i=$((i+1))\n"
                                       "done\n"
                                       "printf 'frame=2 time=00:00:02.00\\r' >&2\n")
                            .arg(go));

    FFmpegWorker worker({QStringLiteral("out.mp4")}, 10.0);
    JobRecorder recorder(&worker);
    worker.start();
    // The batch that the job panel reads is not held back.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains(QStringLiteral("frame=1 time=00:00:01.00\n")),
                             5000);
    // The script is still waiting for the go file.
    QVERIFY(!recorder.finished);
    QCOMPARE(recorder.after_echo(), (QStringList{"log:frame=1 time=00:00:01.00\n", "progress:10"}));

    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 10000);
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.after_echo(),
             (QStringList{"log:frame=1 time=00:00:01.00\n",
                          "progress:10",
                          "log:frame=2 time=00:00:02.00\n",
                          "progress:20",
                          "progress:100",
                          "ok:Done!"}));
}

// The job panel reads the batches, not the single lines: however ffmpeg's output is cut into
// reads, they must show the same lines in the same order (of a flood longer than the panel's
// log, what the log keeps of it).
void TestWorker::batches_hold_every_line_in_order_data()
{
    QTest::addColumn<QString>("writer"); // shell commands writing to standard error
    QTest::addColumn<QStringList>("lines");

    const QString pause = QStringLiteral("sleep 0.05\n");
    QTest::newRow("status lines ended by \\r")
        << QStringLiteral("printf 'frame=1\\rframe=2\\rframe=3\\r' >&2\n")
        << QStringList{"frame=1\n", "frame=2\n", "frame=3\n"};
    QTest::newRow("lines ended by \\n, read one by one")
        << QStringLiteral("printf 'a\\n' >&2\n") + pause + QStringLiteral("printf 'b\\n' >&2\n") +
               pause + QStringLiteral("printf 'c\\n' >&2\n")
        << QStringList{"a\n", "b\n", "c\n"};
    QTest::newRow("\\r\\n is one line end, also split across reads")
        << QStringLiteral("printf 'one\\r\\ntwo\\r' >&2\n") + pause +
               QStringLiteral("printf '\\nthree\\r\\n' >&2\n")
        << QStringList{"one\n", "two\n", "three\n"};
    QTest::newRow("a line split over reads, unterminated end")
        << QStringLiteral("printf 'hal' >&2\n") + pause + QStringLiteral("printf 'f\\nrest' >&2\n")
        << QStringList{"half\n", "rest"};
    QStringList many;
    for (int i = 1; i <= 20000; ++i)
        many.append(QStringLiteral("line %1\n").arg(i));
    QTest::newRow("a flood of 20000 lines")
        << QStringLiteral(
               "i=1; while [ $i -le 20000 ]; do echo \"line $i\"; i=$((i+1)); done >&2\n")
        << many;
}

void TestWorker::batches_hold_every_line_in_order()
{
    QFETCH(QString, writer);
    QFETCH(QStringList, lines);

    install_fake_ffmpeg(writer);
    FFmpegWorker worker({QStringLiteral("out.mp4")});
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 60000));
    QCOMPARE(reelsmith::test::bounded_log_view(recorder.batches),
             reelsmith::test::bounded_log_view(QStringList{recorder.logs.first()} + lines));
    qint64 left_out = 0;
    for (const JobRecorder::Batch &batch : std::as_const(recorder.batches))
        left_out += batch.left_out;
    if (lines.size() < reelsmith::LOG_HEAD_LINES + reelsmith::LOG_TAIL_LINES)
        QCOMPARE(recorder.logs.mid(1), lines);
    // Every line was either sent or counted as left out.
    QCOMPARE(recorder.logs.size() - 1 + left_out, lines.size());
}

// A megabyte written without a break reached the log view whole and blocked the window for tens
// of seconds. The log keeps its start, where a status line still gives the progress.
void TestWorker::a_line_without_a_break_is_cut()
{
    install_fake_ffmpeg(QStringLiteral("printf 'frame=5 time=00:00:05.00 ' >&2\n"
                                       "head -c 1000000 /dev/zero | tr '\\0' x >&2\n"
                                       "printf '\\r' >&2\n"
                                       "sleep 0.3\n" // "next" in a batch of its own
                                       "printf 'next\\n' >&2\n"));
    FFmpegWorker worker({QStringLiteral("out.mp4")}, 10.0);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 30000));

    const QString start = QStringLiteral("frame=5 time=00:00:05.00 ");
    const qsizetype kept = reelsmith::LineSplitter::MAX_LINE_BYTES;
    QCOMPARE(
        recorder.after_echo(),
        (QStringList{"log:" + start + QString(kept - start.size(), u'x') +
                         reelsmith::LineSplitter::cut_marker(start.size() + 1000000 - kept) + "\n",
                     "progress:50",
                     "log:next\n",
                     "progress:100",
                     "ok:Done!"}));
}

// A writer faster than the window queued batch after batch for it (hundreds of megabytes, the
// final status a second late). While the GUI thread is busy (here: waiting for the job) the job
// sends no second batch; the final one still brings what the log shows, before the final signal.
void TestWorker::one_batch_in_flight_while_the_window_is_busy()
{
    install_fake_ffmpeg(QStringLiteral("i=0\n"
                                       "while [ $i -lt 40 ]; do\n"
                                       "    seq 1 500 >&2; sleep 0.01; i=$((i+1))\n"
                                       "done\n"));
    FFmpegWorker worker({QStringLiteral("out.mp4")});
    JobRecorder recorder(&worker);
    worker.start();
    QVERIFY(worker.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 10000);

    // The first, the one with all that the child wrote once it has exited, and the final one.
    QVERIFY(recorder.batches.size() <= 3);
    qint64 left_out = 0;
    for (const JobRecorder::Batch &batch : std::as_const(recorder.batches))
        left_out += batch.left_out;
    QVERIFY(left_out > 0);
    QCOMPARE(recorder.logs.size() + left_out, 1 + 40 * 500);
    QStringList written{recorder.logs.first()};
    for (int i = 0; i < 40; ++i) {
        for (int n = 1; n <= 500; ++n)
            written << QString::number(n) + u'\n';
    }
    QCOMPARE(reelsmith::test::bounded_log_view(recorder.batches),
             reelsmith::test::bounded_log_view(written));
    QVERIFY(!recorder.batch_after_final);
}

// ---- Verdicts --------------------------------------------------------------------------------

void TestWorker::exit_status_verdict_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("exit 1 after an error message")
        << "printf 'missing.mkv: No such file or directory\\n' >&2\nexit 1\n"
        << 10.0
        << QStringList{"log:missing.mkv: No such file or directory\n",
                       "error:ffmpeg exited with code 1"};
    QTest::newRow("failed job with no duration leaves the percentage alone")
        << "printf 'time=00:00:01.00\\r' >&2\nexit 1\n"
        << 0.0 << QStringList{"log:time=00:00:01.00\n", "error:ffmpeg exited with code 1"};
    QTest::newRow("failure after progress: no 100")
        << "printf 'time=00:00:05.00\\r' >&2\nexit 69\n"
        << 10.0
        << QStringList{"log:time=00:00:05.00\n", "progress:50", "error:ffmpeg exited with code 69"};
    QTest::newRow("unterminated last line is logged before the verdict")
        << "printf 'Conversion failed!' >&2\nexit 1\n"
        << 0.0 << QStringList{"log:Conversion failed!", "error:ffmpeg exited with code 1"};
    QTest::newRow("killed by SIGKILL gives the negated signal number")
        << "printf 'about to die\\n' >&2\nkill -9 $$\n"
        << 0.0 << QStringList{"log:about to die\n", "error:ffmpeg exited with code -9"};
    QTest::newRow("killed by SIGTERM") << "kill -TERM $$\n"
                                       << 0.0 << QStringList{"error:ffmpeg exited with code -15"};
}

void TestWorker::exit_status_verdict()
{
    QFETCH(QString, body);
    QFETCH(double, duration);
    QFETCH(QStringList, events);

    install_fake_ffmpeg(body);
    FFmpegWorker worker({QStringLiteral("out.mp4")}, duration);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.after_echo(), events);
}

void TestWorker::planned_output_after_the_run_data()
{
    QTest::addColumn<QString>("body");    // the fake ffmpeg's job; "$out" is the planned output
    QTest::addColumn<QString>("verdict"); // the final event
    QTest::addColumn<QString>("left");    // what the file holds afterwards; null when there is none
    QTest::addColumn<bool>("removed");    // whether the log says that the job removed its output

    const QString failure = QStringLiteral("error:ffmpeg exited with code 1");
    const QString empty = QStringLiteral(
        "error:Nothing was encoded: the output would be empty. Check the start time and the "
        "duration.");
    // A full disk or a refused option: ffmpeg created the file, wrote nothing and failed. The empty
    // file made a retry into the same folder refused as "already exists".
    QTest::newRow("failed with an empty output: removed") << "printf '' > \"$out\"\nexit 1\n"
                                                          << failure << QString() << true;
    // A failed or cancelled job's partial output is unusable ("moov atom not found") and blocked
    // the retry just as well.
    QTest::newRow("failed with a partial output: removed")
        << "printf 'partial' > \"$out\"\nexit 1\n"
        << failure << QString() << true;
    QTest::newRow("failed without writing anything: the job's own empty file goes")
        << "exit 1\n"
        << failure << QString() << true;
    QTest::newRow("killed by a signal: removed")
        << "printf 'partial' > \"$out\"\nkill -9 $$\n"
        << "error:ffmpeg exited with code -9" << QString() << true;
    // Another program replaced the job's file while ffmpeg ran: its file is never removed.
    QTest::newRow("failed after another program put its file in place: kept")
        << "rm -f \"$out\"\nprintf 'other' > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\nexit 1\n"
        << failure << "other" << false;
    QTest::newRow("failed after another program put a link in place: kept")
        << "rm -f \"$out\"\nln -s nowhere \"$out\"\nexit 1\n"
        << failure << "link" << false;
    QTest::newRow("success after another program put its file in place")
        << "rm -f \"$out\"\nprintf 'other' > \"$out\"\n"
        << "error:'out.mp4' was replaced by another program while the job ran."
        << "other" << false;
    // The output folder removed while the job ran: ffmpeg wrote into it to the end and exited 0.
    QTest::newRow("success without the output file")
        << "rm -f \"$out\"\n"
        << "error:ffmpeg finished, but the output file is missing: out.mp4" << QString() << false;
    QTest::newRow("success with the output") << "printf 'video' > \"$out\"\n"
                                             << "ok:Done!"
                                             << "video" << false;
    QTest::newRow("exit 0 after the trailer could not be written")
        << "printf 'partial' > \"$out\"\n"
           "echo \"Error writing trailer of $out: No space left on device\" >&2\n"
        << "error:Could not finish the output file: Error writing trailer of " + QString() +
               "OUT: No space left on device"
        << QString() << true;
    // ffmpeg 5.1 exits with 0 when it encoded nothing; "✅  Done!" was shown for an empty file.
    QTest::newRow("exit 0 with an empty output file") << "printf '' > \"$out\"\n"
                                                      << empty << QString() << true;
    QTest::newRow("exit 0 without opening the output") << "exit 0\n" << empty << QString() << true;
    QTest::newRow("exit 0 after ffmpeg said the output is empty")
        << "printf 'header' > \"$out\"\n"
           "echo 'Output file is empty, nothing was encoded (check -ss / -t / -frames parameters "
           "if used)' >&2\n"
        << empty << QString() << true;
}

void TestWorker::planned_output_after_the_run()
{
    QFETCH(QString, body);
    QFETCH(QString, verdict);
    QFETCH(QString, left);
    QFETCH(bool, removed);

    const QString output = path(QStringLiteral("out.mp4"));
    install_fake_ffmpeg(QStringLiteral("for out in \"$@\"; do :; done\n") + body);
    FFmpegWorker worker(one_task({QStringLiteral("-i"), QStringLiteral("in.mp4"), output}, output));
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events.last(), QString(verdict).replace(QStringLiteral("OUT"), output));
    const QFileInfo info(output);
    if (left.isNull()) {
        QVERIFY(!info.exists() && !info.isSymLink());
    } else if (left == QLatin1String("link")) {
        QVERIFY(info.isSymLink());
    } else {
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), left);
    }
    QCOMPARE(recorder.logs.contains(QStringLiteral("Removed the unfinished output: out.mp4\n")),
             removed);
    if (removed) // said before the verdict
        QCOMPARE(recorder.events.at(recorder.events.size() - 2),
                 QStringLiteral("log:Removed the unfinished output: out.mp4\n"));
}

// Merge plans its output, then probes every input, then runs; a batch plans every file at the
// start. A name taken in between (by another page, another program) made "-y" replace that file.
void TestWorker::name_taken_after_planning_is_refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file") << "file";
    QTest::newRow("a dangling link") << "link";
    QTest::newRow("a folder") << "folder";
}

void TestWorker::name_taken_after_planning_is_refused()
{
    QFETCH(QString, kind);
    install_fake_ffmpeg(
        QStringLiteral("for out in \"$@\"; do :; done\nprintf 'video' > \"$out\"\n"));
    const QString output = path(QStringLiteral("out.mp4"));
    FFmpegWorker worker(one_task({QStringLiteral("-i"), QStringLiteral("in.mp4"), output}, output));

    // The second writer, after planning and before the job starts.
    std::optional<reelsmith::test::PlantedFile> planted;
    if (kind == QLatin1String("file"))
        planted.emplace(output);
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(path(QStringLiteral("elsewhere/victim.mp4")), output));
    else
        QVERIFY(QDir().mkpath(output));

    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    const QString refusal =
        QStringLiteral("'out.mp4' already exists in the output folder. Select another folder.");
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("log:") + refusal + u'\n',
                          QStringLiteral("error:") + refusal}));
    QCOMPARE(_dir->job_invocations(), QStringList{});
    if (planted)
        QVERIFY(planted->untouched());
    else if (kind == QLatin1String("link"))
        QVERIFY(QFileInfo(output).isSymLink());
    else
        QVERIFY(QFileInfo(output).isDir());
}

void TestWorker::series_image_taken_after_planning_is_refused_data()
{
    QTest::addColumn<QString>("planted"); // the image another writer puts there meanwhile
    QTest::addColumn<std::optional<qint64>>("limit"); // how many images the series may write
    QTest::addColumn<bool>("refused");

    QTest::newRow("the second of three") << "shot_0002.png" << std::optional<qint64>(3) << true;
    QTest::newRow("the last it may write") << "shot_0003.png" << std::optional<qint64>(3) << true;
    QTest::newRow("past those it may write")
        << "shot_0004.png" << std::optional<qint64>(3) << false;
    QTest::newRow("any number of a series of unknown length")
        << "shot_0917.png" << std::optional<qint64>() << true;
    QTest::newRow("a single frame of the same name")
        << "shot.png" << std::optional<qint64>() << false;
}

// A series claims no single output: the names of its images are checked again right before its
// ffmpeg starts, so that one written after planning (a queued series, a later page) is not
// replaced.
void TestWorker::series_image_taken_after_planning_is_refused()
{
    QFETCH(QString, planted);
    QFETCH(std::optional<qint64>, limit);
    QFETCH(bool, refused);
    install_fake_ffmpeg(QStringLiteral("exit 0\n"));
    const QString planned = path(QStringLiteral("shot.png"));
    JobPlan plan;
    plan.tasks.push_back({
        .args = {QStringLiteral("-i"),
                 QStringLiteral("in.mp4"),
                 path(QStringLiteral("shot_%04d.png"))},
        .image_series = reelsmith::ImageSeries{.planned = planned, .digits = 4, .limit = limit},
    });
    FFmpegWorker worker(std::move(plan));
    const reelsmith::test::PlantedFile kept(path(planted));

    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QVERIFY(kept.untouched());
    if (!refused) {
        QCOMPARE(recorder.events.last(), QStringLiteral("ok:Done!"));
        QCOMPARE(_dir->job_invocations().size(), 1);
        return;
    }
    const QString refusal =
        QStringLiteral("'%1' already exists in the output folder. Select another folder.")
            .arg(planted);
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("log:") + refusal + u'\n',
                          QStringLiteral("error:") + refusal}));
    QCOMPARE(_dir->job_invocations(), QStringList{});
}

// While ffmpeg runs, its name is held by the job's own file: a planner of another page, which
// plans only names that are free, refuses it.
void TestWorker::name_is_held_while_ffmpeg_runs()
{
    const QString go = path(QStringLiteral("go"));
    install_fake_ffmpeg(QStringLiteral("for out in \"$@\"; do :; done\n"
                                       "echo started >&2\n"
                                       "while [ ! -e '%1' ]; do sleep 0.02; done\n"
                                       "printf 'video' > \"$out\"\n")
                            .arg(go));
    const QString output = path(QStringLiteral("out.mp4"));
    FFmpegWorker worker(one_task({QStringLiteral("-i"), QStringLiteral("in.mp4"), output}, output));
    JobRecorder recorder(&worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains(QStringLiteral("started\n")), 10000);
    QVERIFY_THROWS_EXCEPTION(reelsmith::UserError,
                             reelsmith::build_folder_output_path(
                                 path(QStringLiteral("in/out.mkv")), _dir->root(), ".mp4"));
    QVERIFY(reelsmith::test::write_file(go, "go"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 10000);
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events.last(), QStringLiteral("ok:Done!"));
    QCOMPARE(QFileInfo(output).size(), qint64(5));
}

void TestWorker::preceding_passes_data()
{
    // The fake ffmpeg runs "$analysis" for the pass into the null muxer, "$output" for the other.
    QTest::addColumn<QString>("analysis");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("cancel_at"); // a line at which the test cancels, or ""
    // After each echo, "echo:" and the pass's last argument instead of the whole command line.
    QTest::addColumn<QStringList>("events");

    const QString half = QStringLiteral("printf 'frame=1 time=00:00:05.00\\r' >&2\n");
    QTest::newRow("both passes succeed: each covers half of the bar")
        << half << half << ""
        << QStringList{"echo:-",
                       "log:frame=1 time=00:00:05.00\n",
                       "progress:25",
                       "progress:50",
                       "echo:out.mp4",
                       "log:frame=1 time=00:00:05.00\n",
                       "progress:75",
                       "progress:100",
                       "ok:Done!"};
    QTest::newRow("the analysis fails: the output's pass never runs")
        << QStringLiteral("echo 'cannot analyse' >&2\nexit 3\n") << half << ""
        << QStringList{"echo:-", "log:cannot analyse\n", "error:ffmpeg exited with code 3"};
    QTest::newRow("the output's pass fails")
        << QString() << QStringLiteral("exit 1\n") << ""
        << QStringList{"echo:-", "progress:50", "echo:out.mp4", "error:ffmpeg exited with code 1"};
    QTest::newRow("cancelled during the analysis")
        << QStringLiteral("echo analysing >&2\n") + reelsmith::test::silent_for(10) << half
        << "analysing"
        << QStringList{"echo:-", "log:analysing\n", QStringLiteral("error:") + CANCELLED};
    QTest::newRow("cancelled during the output's pass")
        << QString() << QStringLiteral("echo encoding >&2\n") + reelsmith::test::silent_for(10)
        << "encoding"
        << QStringList{"echo:-",
                       "progress:50",
                       "echo:out.mp4",
                       "log:encoding\n",
                       QStringLiteral("error:") + CANCELLED};
}

void TestWorker::preceding_passes()
{
    QFETCH(QString, analysis);
    QFETCH(QString, output);
    QFETCH(QString, cancel_at);
    QFETCH(QStringList, events);

    install_fake_ffmpeg(QStringLiteral("case \" $* \" in\n*' -f null - '*)\n") + analysis +
                        QStringLiteral(";;\n*)\n") + output + QStringLiteral(";;\nesac\n"));
    const QString transforms = path(QStringLiteral("transforms.trf"));
    QVERIFY(reelsmith::test::write_file(transforms, QByteArray()));
    const QStringList analysis_args{"-i", "in.mp4", "-vf", "vidstabdetect", "-f", "null", "-"};
    const QStringList output_args{"-i", "in.mp4", "-vf", "vidstabtransform", "out.mp4"};
    JobPlan plan;
    plan.tasks.push_back(
        {.args = output_args, .duration = 10.0, .preceding_passes = {analysis_args}});
    plan.temporary_files.push_back(std::make_shared<reelsmith::TemporaryFile>(transforms));
    FFmpegWorker worker(std::move(plan));
    JobRecorder recorder(&worker);
    // Direct connections: these run on the job thread, as a batch goes out and at the final signal.
    on_batch_sent(worker, [&worker, &cancel_at](const QStringList &texts) {
        if (!cancel_at.isEmpty() && texts.contains(cancel_at + u'\n'))
            worker.cancel();
    });
    bool transforms_at_final_signal = true;
    bool child_alive_at_final_signal = true;
    const auto at_final_signal = [&] {
        transforms_at_final_signal = QFileInfo::exists(transforms);
        child_alive_at_final_signal = fake_child_alive();
    };
    connect(&worker, &Job::finished_ok, &worker, at_final_signal, Qt::DirectConnection);
    connect(&worker, &Job::finished_error, &worker, at_final_signal, Qt::DirectConnection);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));

    QStringList seen;
    for (const QString &event : recorder.events) {
        seen << (event.startsWith(QLatin1String("log:$ "))
                     ? QStringLiteral("echo:") + event.trimmed().section(u' ', -1)
                     : event);
    }
    QCOMPARE(seen, events);
    // Both command lines are logged whole, each after "-y" "-hide_banner".
    QVERIFY(recorder.events.value(0).endsWith(QStringLiteral(" -y -hide_banner ") +
                                              analysis_args.join(u' ') + u'\n'));
    const qsizetype passes = events.count(QStringLiteral("echo:out.mp4")) + 1;
    QCOMPARE(_dir->job_invocations().size(), passes);
    // Whatever the outcome, the temporary file is gone before the final signal, and so is the
    // child.
    QVERIFY(!transforms_at_final_signal);
    QVERIFY(!child_alive_at_final_signal);
}

void TestWorker::temporary_files_of_a_job_that_never_ran_data()
{
    QTest::addColumn<bool>("started");
    QTest::newRow("destroyed without a start") << false;
    QTest::newRow("no ffmpeg found") << true;
}

void TestWorker::temporary_files_of_a_job_that_never_ran()
{
    QFETCH(bool, started);
    const EnvironmentGuard path_guard("PATH");
    const QString empty_folder = path(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty_folder));
    qputenv("PATH", QFile::encodeName(empty_folder));
    const QString transforms = path(QStringLiteral("transforms.trf"));
    QVERIFY(reelsmith::test::write_file(transforms, QByteArray()));
    {
        JobPlan plan;
        plan.tasks.push_back(
            {.args = {QStringLiteral("out.mp4")},
             .duration = 10.0,
             .preceding_passes = {{QStringLiteral("-f"), QStringLiteral("null"), "-"}}});
        plan.temporary_files.push_back(std::make_shared<reelsmith::TemporaryFile>(transforms));
        FFmpegWorker worker(std::move(plan));
        if (started) {
            JobRecorder recorder(&worker);
            QVERIFY(reelsmith::test::run_to_end(worker, recorder));
            QCOMPARE(recorder.events, QStringList{QStringLiteral("error:") + NOT_FOUND});
            QVERIFY(!QFileInfo::exists(transforms));
        }
    }
    QVERIFY(!QFileInfo::exists(transforms));
}

void TestWorker::ffmpeg_not_found_is_the_only_signal()
{
    // No chosen folder (empty settings) and nothing on the search path.
    const EnvironmentGuard path_guard("PATH");
    const QString empty_folder = path(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty_folder));
    qputenv("PATH", QFile::encodeName(empty_folder));

    FFmpegWorker worker({QStringLiteral("out.mp4")}, 10.0);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events, QStringList{QStringLiteral("error:") + NOT_FOUND});
}

// Regression: an empty search-path entry gives the relative candidate "ffmpeg". It was checked as
// a file of the current folder but started as a bare name, which the process start looks up on
// the search path again: the job failed with "No such file or directory" (or ran another ffmpeg).
void TestWorker::relative_candidate_runs_the_checked_file()
{
    const QString script = install_fake_ffmpeg(QStringLiteral("echo 'frame=1' >&2\n"));
    // Forget the chosen folder: only the empty search-path entry (the current folder) finds it.
    QFile::remove(QDir(_dir->settings_dir()).filePath(QStringLiteral("config.json")));
    const EnvironmentGuard path_guard("PATH");
    qputenv("PATH", ":" + QFile::encodeName(path(QStringLiteral("nothing-here"))));
    const QString previous_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QFileInfo(script).absolutePath()));

    FFmpegWorker worker({QStringLiteral("out.mp4")});
    JobRecorder recorder(&worker);
    const bool ended = reelsmith::test::run_to_end(worker, recorder);
    QDir::setCurrent(previous_dir);
    QVERIFY(ended);
    QCOMPARE(recorder.events.value(0), QStringLiteral("log:$ ffmpeg -y -hide_banner out.mp4\n"));
    QCOMPARE(recorder.events.last(), QStringLiteral("ok:Done!"));
}

void TestWorker::child_that_cannot_be_started()
{
    // The fake passes the version check and then takes away its own execute permission, so the
    // job's start itself fails.
    install_fake_ffmpeg(QString(), QStringLiteral("tools"), QStringLiteral("chmod a-x \"$0\""));

    FFmpegWorker worker({QStringLiteral("out.mp4")}, 10.0);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events.size(), 2);
    QVERIFY(recorder.events.at(0).startsWith(QStringLiteral("log:$ ")));
    QCOMPARE(recorder.events.at(1), QStringLiteral("error:execvp: Permission denied"));
}

void TestWorker::echo_line_shows_arguments_unquoted()
{
    const QString program = install_fake_ffmpeg(QString(), QStringLiteral("fake tools"));
    const QString input = path(QStringLiteral("my clip.mkv"));
    const QString output = path(QStringLiteral("out put.mkv"));

    FFmpegWorker worker({QStringLiteral("-i"),
                         input,
                         QStringLiteral("-metadata"),
                         QStringLiteral("title=\"A 'quoted' title\""),
                         output});
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("log:$ %1 -y -hide_banner -i %2 -metadata "
                                         "title=\"A 'quoted' title\" %3\n")
                              .arg(program, input, output),
                          "progress:100",
                          "ok:Done!"}));

    // ...while ffmpeg itself received every argument whole.
    QFile log(path(QStringLiteral("invocations.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList invocations =
        QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(invocations.last(),
             QStringLiteral("[-y][-hide_banner][-i][%1][-metadata][title=\"A 'quoted' title\"][%2]")
                 .arg(input, output));
}

void TestWorker::standard_output_is_discarded()
{
    install_fake_ffmpeg(QStringLiteral("echo 'to standard output'\n"
                                       "printf 'to standard error\\n' >&2\n"));
    FFmpegWorker worker({QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.after_echo(),
             (QStringList{"log:to standard error\n", "progress:100", "ok:Done!"}));
}

// Once the child has closed its standard error the reader can only wait for the exit; that wait
// must block, not spin on a closed pipe for as long as the child runs.
void TestWorker::child_closing_standard_error_early_is_waited_for()
{
    install_fake_ffmpeg(QStringLiteral("printf 'closing\\n' >&2\n"
                                       "exec 2>&-\n") +
                        reelsmith::test::silent_for(1));
    FFmpegWorker worker({QStringLiteral("out.mp4")});
    JobRecorder recorder(&worker);
    const double cpu_before = cpu_seconds();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QVERIFY2(timer.elapsed() >= 900, "the job ended before its child did");
    QVERIFY2(cpu_seconds() - cpu_before < 0.3, "the job spun while waiting for the exit");
    QCOMPARE(recorder.after_echo(), (QStringList{"log:closing\n", "progress:100", "ok:Done!"}));
}

void TestWorker::working_folder_and_overwrite_choice_data()
{
    QTest::addColumn<bool>("in_folder");
    QTest::addColumn<bool>("adds_overwrite");

    QTest::newRow("defaults: the application's folder, -y added") << false << true;
    QTest::newRow("a folder of its own, no -y added") << true << false;
}

void TestWorker::working_folder_and_overwrite_choice()
{
    QFETCH(bool, in_folder);
    QFETCH(bool, adds_overwrite);
    const QString program = install_fake_ffmpeg(QStringLiteral("pwd >&2\n"));
    const QString folder = path(QStringLiteral("work folder"));
    QVERIFY(QDir().mkpath(folder));

    JobPlan plan{.working_folder = in_folder ? folder : QString(),
                 .adds_overwrite = adds_overwrite};
    plan.tasks.push_back({.args = {QStringLiteral("-n"), QStringLiteral("out.mp4")}});
    FFmpegWorker worker(std::move(plan));
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));

    QStringList expected;
    if (in_folder)
        expected << QStringLiteral("log:Working folder: ") + folder + QLatin1Char('\n');
    expected << QStringLiteral("log:$ %1 %2-hide_banner -n out.mp4\n")
                    .arg(program, adds_overwrite ? QStringLiteral("-y ") : QString())
             << QStringLiteral("log:") + (in_folder ? folder : QDir::currentPath()) +
                    QLatin1Char('\n')
             << "progress:100"
             << "ok:Done!";
    QCOMPARE(recorder.events, expected);
}

// A child that inherits the application's terminal reads it and changes its modes (ffmpeg does),
// and is stopped together with the application when that runs in the background.
void TestWorker::child_gets_no_terminal()
{
    const QString answers = path(QStringLiteral("answers.txt"));
    const QString program = install_fake_ffmpeg(
        QStringLiteral("{ readlink /proc/$$/fd/0; cut -d ' ' -f 5,6 /proc/$$/stat; "
                       "echo $$; } > '%1'\n")
            .arg(answers));
    QVERIFY(!program.isEmpty());
    FFmpegWorker worker({QStringLiteral("out.mp4")});
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events.last(), QStringLiteral("ok:Done!"));

    QFile file(answers);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("/dev/null"));
    // Its process group and its session are its own: "pgrp session" both equal its pid.
    QCOMPARE(lines[1], lines[2] + u' ' + lines[2]);
}

// ---- Cancellation ----------------------------------------------------------------------------

void TestWorker::cancel_takes_effect_at_the_next_line()
{
    // "line 2" comes once the test has seen "line 1", and so after the cancel.
    const QString go = path(QStringLiteral("go"));
    const QString script = install_fake_ffmpeg(
        QStringLiteral(
            "printf 'line 1\\n' >&2\n"
            "i=0; while [ ! -e '%1' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
            "printf 'line 2\\n' >&2\n")
            .arg(go) +
        reelsmith::test::silent_for(10) + QStringLiteral("printf 'line 3\\n' >&2\n"));
    FFmpegWorker worker({QStringLiteral("out.mp4")});
    JobRecorder recorder(&worker);
    // Direct connections: these run on the job thread, as a batch goes out and at the final signal.
    on_batch_sent(worker, [&worker](const QStringList &texts) {
        if (texts.contains(QLatin1String("line 1\n")))
            worker.cancel();
    });
    bool child_alive_at_final_signal = true;
    connect(
        &worker,
        &Job::finished_error,
        &worker,
        [&] { child_alive_at_final_signal = fake_child_alive(); },
        Qt::DirectConnection);

    QElapsedTimer timer;
    timer.start();
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains(QStringLiteral("line 1\n")), 5000);
    QVERIFY(reelsmith::test::write_file(go, "go"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 5000);
    QVERIFY(worker.wait(5000));
    QVERIFY(!recorder.batch_after_final);
    QVERIFY(timer.elapsed() < 5000);
    // Nothing that came after the request is logged.
    QCOMPARE(recorder.after_echo(),
             (QStringList{"log:line 1\n", QStringLiteral("error:") + CANCELLED}));
    QVERIFY(!child_alive_at_final_signal);
}

// Regression: a cancel used to wait for ffmpeg's next line, so an ffmpeg that writes nothing
// (-v quiet -nostats) could neither be cancelled nor stopped by closing the window.
void TestWorker::cancel_during_silence_kills_the_child()
{
    const QString script = install_fake_ffmpeg(QStringLiteral("printf 'started\\n' >&2\n") +
                                               reelsmith::test::silent_for(30));
    FFmpegWorker worker({QStringLiteral("out.mp4")}, 30.0);
    JobRecorder recorder(&worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains(QStringLiteral("started\n")), 5000);

    QElapsedTimer timer;
    timer.start();
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 5000);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.after_echo(),
             (QStringList{"log:started\n", QStringLiteral("error:") + CANCELLED}));
    QVERIFY(!fake_child_alive());
}

void TestWorker::cancel_ends_the_whole_process_group_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("marker"); // a process that must be gone; empty: the grandchild
    // "{dir}" stands for the test's folder, which is made only after the table.

    // A wrapper that does not exec leaves its own children running when only it is killed.
    QTest::newRow("wrapper with a background child")
        << QStringLiteral("sleep 30 &\necho $! > '%1'\nprintf 'started\\n' >&2\n")
                   .arg(QStringLiteral("{dir}/grandchild.pid")) +
               reelsmith::test::silent_for(30)
        << QStringList{QStringLiteral("out.mp4")} << QString();
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString marker = QStringLiteral("{dir}/wrapped-job-marker");
    QTest::newRow("wrapper running the real ffmpeg without exec")
        << QStringLiteral("printf 'started\\n' >&2\n'%1' \"$@\"\nexit $?\n").arg(real)
        << (QStringLiteral("-v quiet -nostats -re -f lavfi -i testsrc=size=320x240:rate=25 "
                           "-t 600 -f null")
                .split(u' ')
            << marker)
        << marker;
}

void TestWorker::cancel_ends_the_whole_process_group()
{
    QFETCH(QString, body);
    QFETCH(QStringList, args);
    QFETCH(QString, marker);
    const QString dir = QStringLiteral("{dir}");
    body.replace(dir, _dir->root());
    marker.replace(dir, _dir->root());
    for (QString &arg : args)
        arg.replace(dir, _dir->root());
    install_fake_ffmpeg(body);
    FFmpegWorker worker(args);
    JobRecorder recorder(&worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains(QStringLiteral("started\n")), 5000);
    QString grandchild;
    if (marker.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path(QStringLiteral("grandchild.pid"))).size() > 0,
                                 5000);
        QFile file(path(QStringLiteral("grandchild.pid")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        grandchild = QString::fromLatin1(file.readAll()).trimmed();
        QVERIFY(reelsmith::test::process_ids(grandchild.toLongLong()));
    } else {
        // The wrapper and the real ffmpeg it started.
        QTRY_COMPARE_WITH_TIMEOUT(
            reelsmith::test::processes_matching(marker).size(), qsizetype(2), 15000);
    }
    QFile pid_file(path(QStringLiteral("child.pid")));
    QVERIFY(pid_file.open(QIODevice::ReadOnly));
    const qint64 child = pid_file.readAll().trimmed().toLongLong();
    QVERIFY(child > 0);

    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 5000);
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events.last(), QStringLiteral("error:") + CANCELLED);
    // Nothing of the child's group is left once the job has said it was cancelled (the group's
    // SIGKILL is sent before that; a loaded machine may take a moment to end the orphans).
    QTRY_COMPARE_WITH_TIMEOUT(reelsmith::test::group_members(child), QList<qint64>{}, 5000);
    if (marker.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(!reelsmith::test::process_ids(grandchild.toLongLong()), 5000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(
            reelsmith::test::processes_matching(marker), QList<qint64>{}, 5000);
}

void TestWorker::cancel_after_the_last_line_wins_over_success_data()
{
    QTest::addColumn<QByteArray>("last_output");
    QTest::addColumn<QString>("last_line");

    QTest::newRow("last line ended by a line feed") << QByteArray("last line\\n") << "last line\n";
    // An unterminated last line is only handed on once the child has exited with 0, so the
    // cancel comes when there is no child left to kill.
    QTest::newRow("unterminated last line, read after the exit")
        << QByteArray("last words") << "last words";
}

void TestWorker::cancel_after_the_last_line_wins_over_success()
{
    QFETCH(QByteArray, last_output);
    QFETCH(QString, last_line);

    install_fake_ffmpeg(
        QStringLiteral("printf '%1' >&2\nexit 0\n").arg(QString::fromLatin1(last_output)));
    FFmpegWorker worker({QStringLiteral("out.mp4")}, 10.0);
    JobRecorder recorder(&worker);
    // On the job thread, as the batch with the last line goes out: once the child has exited at
    // the latest, before the job's verdict.
    on_batch_sent(worker, [&worker, last_line](const QStringList &texts) {
        if (texts.contains(last_line))
            worker.cancel();
    });
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(
        recorder.after_echo(),
        (QStringList{QStringLiteral("log:") + last_line, QStringLiteral("error:") + CANCELLED}));
}

void TestWorker::cancel_before_start_starts_nothing()
{
    install_fake_ffmpeg(QString());
    FFmpegWorker worker({QStringLiteral("out.mp4")});
    JobRecorder recorder(&worker);
    worker.cancel();
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events, QStringList{QStringLiteral("error:") + CANCELLED});
    // Not even the version check ran.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("invocations.log"))));
}

// The search for ffmpeg did not look at the job's cancel flag: a candidate that hangs on -version
// held the job for the 5 s limit, and it then ended as "ffmpeg not found" instead of cancelled.
void TestWorker::cancel_during_the_search_ends_it()
{
    const QString version_pid = path(QStringLiteral("version.pid"));
    install_fake_ffmpeg(QString(),
                        QStringLiteral("tools"),
                        QStringLiteral("echo $$ > '%1'\nexec /bin/sleep 60").arg(version_pid));
    FFmpegWorker worker({QStringLiteral("out.mp4")});
    JobRecorder recorder(&worker);
    worker.start();
    QTest::qWait(300);
    QVERIFY(QFileInfo::exists(version_pid)); // the job thread is inside the -version run

    QElapsedTimer timer;
    timer.start();
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 10000);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events, QStringList{QStringLiteral("error:") + CANCELLED});
    // The hanging check is gone (exec: the pid is its own), and no later candidate nor the job
    // ran.
    QFile file(version_pid);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(reelsmith::test::group_members(file.readAll().trimmed().toLongLong()),
             QList<qint64>{});
    QFile log(path(QStringLiteral("invocations.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("[-version]\n"));
}

void TestWorker::destroying_a_running_worker_cancels_and_joins()
{
    const QString script = install_fake_ffmpeg(QStringLiteral("printf 'started\\n' >&2\n") +
                                               reelsmith::test::silent_for(30));
    auto worker = std::make_unique<FFmpegWorker>(QStringList{QStringLiteral("out.mp4")});
    JobRecorder recorder(worker.get());
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains(QStringLiteral("started\n")), 5000);

    QElapsedTimer timer;
    timer.start();
    worker.reset(); // would abort the test with "QThread: Destroyed while thread is still running"
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!fake_child_alive());
}

// Regression: the worker's own members (args, duration) were destroyed before the base class
// waited for the thread, which was still searching for ffmpeg and read args afterwards (a
// use-after-free that AddressSanitizer reports). The worker now waits in its own destructor.
void TestWorker::destroying_a_worker_during_its_search_waits_for_it()
{
    install_fake_ffmpeg(QStringLiteral("printf 'started\\n' >&2\n"),
                        QStringLiteral("tools"),
                        QStringLiteral("sleep 0.5"));
    QStringList args;
    for (int i = 0; i < 20; ++i)
        args << QStringLiteral("argument-%1-long-enough-to-live-on-the-heap").arg(i);
    auto worker = std::make_unique<FFmpegWorker>(args);
    worker->start();
    QTest::qWait(100); // the job thread is inside the -version run

    QElapsedTimer timer;
    timer.start();
    worker.reset();
    // The destructor cancelled the search and waited for the job thread to leave it, instead of
    // pulling the members from under it (the sanitizer run sees that); the cancel ends the
    // -version run, so it does not wait for the candidate's own end either.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QFile log(path(QStringLiteral("invocations.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Only the version check ran: the cancelled job never started its ffmpeg.
    QCOMPARE(log.readAll(), QByteArray("[-version]\n"));
}

// ---- The real ffmpeg (found on PATH: the settings folder is empty) ----------------------------

void TestWorker::real_ffmpeg_short_job_succeeds()
{
    const QString output = path(QStringLiteral("short clip.mp4"));
    FFmpegWorker worker({QStringLiteral("-f"),
                         QStringLiteral("lavfi"),
                         QStringLiteral("-i"),
                         QStringLiteral("testsrc=size=320x240:rate=25:duration=2"),
                         QStringLiteral("-c:v"),
                         QStringLiteral("mpeg4"),
                         output},
                        2.0);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 60000));
    QVERIFY(recorder.events.first().startsWith(QStringLiteral("log:$ ")));
    QVERIFY(recorder.events.first().endsWith(
        QStringLiteral(" -y -hide_banner -f lavfi -i testsrc=size=320x240:rate=25:duration=2"
                       " -c:v mpeg4 %1\n")
            .arg(output)));
    QCOMPARE(recorder.events.mid(recorder.events.size() - 2),
             (QStringList{"progress:100", "ok:Done!"}));
    // ffmpeg's own final status line carried a time that became a percentage.
    QVERIFY(std::any_of(recorder.logs.cbegin(), recorder.logs.cend(), [](const QString &line) {
        return line.contains(QLatin1String("time=00:00:0"));
    }));
    QVERIFY(recorder.percents.size() >= 2);
    QVERIFY(QFileInfo(output).size() > 0);
}

void TestWorker::real_ffmpeg_job_is_cancelled_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("writing status lines") << false;
    // A quiet ffmpeg never writes a line, so the cancel must not wait for one.
    QTest::newRow("silent") << true;
}

void TestWorker::real_ffmpeg_job_is_cancelled()
{
    QFETCH(bool, silent);
    // The null muxer opens no file; the name only marks this ffmpeg among the processes.
    const QString marker =
        path(silent ? QStringLiteral("silent-job-marker") : QStringLiteral("long-job-marker"));
    QStringList args;
    if (silent)
        args << QStringLiteral("-v") << QStringLiteral("quiet") << QStringLiteral("-nostats");
    args << QStringLiteral("-re") << QStringLiteral("-f") << QStringLiteral("lavfi")
         << QStringLiteral("-i") << QStringLiteral("testsrc=size=320x240:rate=25")
         << QStringLiteral("-t") << QStringLiteral("600") << QStringLiteral("-f")
         << QStringLiteral("null") << marker;
    FFmpegWorker worker(args, 600.0);
    JobRecorder recorder(&worker);
    worker.start();
    if (silent) {
        QTRY_VERIFY_WITH_TIMEOUT(!reelsmith::test::processes_matching(marker).isEmpty(), 15000);
        QTest::qWait(300); // well inside the run, where it writes nothing at all
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.percents.isEmpty(), 15000);
    }

    QElapsedTimer timer;
    timer.start();
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 5000);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events.last(), QStringLiteral("error:") + CANCELLED);
    QVERIFY(!recorder.events.contains(QStringLiteral("progress:100")));
    if (silent)
        QCOMPARE(recorder.after_echo(), QStringList{QStringLiteral("error:") + CANCELLED});
    QCOMPARE(reelsmith::test::processes_matching(marker), QList<qint64>{});
}

// ffmpeg 5.1 exits with status 0 when it encodes nothing, and says so only when no codec carries
// global headers; the job said "Done!" for an empty file that then blocked the retry.
void TestWorker::real_ffmpeg_output_with_nothing_in_it_fails_data()
{
    QTest::addColumn<QStringList>("args"); // IN is the one-second clip, OUT the planned output
    QTest::addColumn<QString>("name");     // of the output
    QTest::addColumn<bool>("empty");

    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast"};
    QTest::newRow("H.264 and AAC into MP4 past the end: a file without streams")
        << QStringList{"-ss", "10", "-i", "IN"} + h264 + QStringList{"-c:a", "aac", "OUT"}
        << "past.mp4" << true;
    QTest::newRow("duration 0 into MP4")
        << QStringList{"-i", "IN", "-t", "0"} + h264 + QStringList{"OUT"} << "zero.mp4" << true;
    QTest::newRow("Matroska past the end: a file ffprobe cannot read")
        << QStringList{"-ss", "10", "-i", "IN"} + h264 + QStringList{"OUT"} << "past.mkv" << true;
    QTest::newRow("audio past the end: ffmpeg says the output is empty")
        << QStringList{"-ss", "10", "-i", "IN", "-vn", "OUT"} << "past.mp3" << true;
    QTest::newRow("one frame is not empty")
        << QStringList{"-i", "IN", "-frames:v", "1", "-an"} + h264 + QStringList{"OUT"} << "one.mp4"
        << false;
    // ffmpeg reports a size of 0kB and no overhead for an image smaller than half a kilobyte.
    QTest::newRow("a tiny image is not empty") << QStringList{"-f",
                                                              "lavfi",
                                                              "-i",
                                                              "color=black:s=16x16",
                                                              "-frames:v",
                                                              "1",
                                                              "-update",
                                                              "1",
                                                              "OUT"}
                                               << "tiny.png" << false;
}

void TestWorker::real_ffmpeg_output_with_nothing_in_it_fails()
{
    QFETCH(QStringList, args);
    QFETCH(QString, name);
    QFETCH(bool, empty);

    const QString input = path(QStringLiteral("clip.mp4"));
    QVERIFY(reelsmith::test::make_clip(input, 1, {"-c:v", "libx264", "-preset", "ultrafast"}));
    const QString output = path(name);
    for (QString &arg : args)
        arg = arg == QLatin1String("IN") ? input : arg == QLatin1String("OUT") ? output : arg;
    FFmpegWorker worker(one_task(args, output, 1.0));
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 60000));
    if (empty) {
        QCOMPARE(recorder.events.last(),
                 QStringLiteral("error:Nothing was encoded: the output would be empty. Check the "
                                "start time and the duration."));
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(recorder.logs.contains(QStringLiteral("Removed the unfinished output: ") + name +
                                       u'\n'));
    } else {
        QCOMPARE(recorder.events.last(), QStringLiteral("ok:Done!"));
        QVERIFY(QFileInfo(output).size() > 0);
    }
}

// A cancelled MOV has no index ("moov atom not found"), is of no use and made Start again
// refused with "already exists".
void TestWorker::real_ffmpeg_cancel_removes_the_unfinished_output()
{
    const QString output = path(QStringLiteral("long.mov"));
    FFmpegWorker worker(one_task({"-re",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc=size=320x240:rate=25",
                                  "-t",
                                  "600",
                                  "-c:v",
                                  "mpeg4",
                                  output},
                                 output,
                                 600.0));
    JobRecorder recorder(&worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.percents.isEmpty(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 0, 15000);
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 5000);
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events.last(), QStringLiteral("error:") + CANCELLED);
    QCOMPARE(recorder.events.at(recorder.events.size() - 2),
             QStringLiteral("log:Removed the unfinished output: long.mov\n"));
    QVERIFY(!QFileInfo::exists(output));
}

QTEST_GUILESS_MAIN(TestWorker)

#include "test_worker.moc"

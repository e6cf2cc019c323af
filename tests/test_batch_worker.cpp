#include "app/engine/process/worker.h"
#include "app/widgets/common/process_runner.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

using reelsmith::FFmpegWorker;
using reelsmith::Job;
using reelsmith::JobPlan;
using reelsmith::PlannedTask;
using reelsmith::test::batch;
using reelsmith::test::CANCELLED;
using reelsmith::test::JobRecorder;

namespace {

// The file header as the log shows it before file number of total.
QString header(int number, int total)
{
    return QStringLiteral("log:") + reelsmith::test::file_header(number, total);
}

// Percentages compared with the tolerance of QCOMPARE for doubles.
bool same_percents(const QList<double> &actual, const QList<double> &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (!qFuzzyCompare(actual.at(i), expected.at(i)))
            return false;
    }
    return true;
}

QString percents_text(const QList<double> &percents)
{
    QStringList parts;
    for (double percent : percents)
        parts << QString::number(percent, 'g', 17);
    return parts.join(QStringLiteral(", "));
}

} // namespace

class TestBatchWorker : public reelsmith::test::JobTestCase
{
    Q_OBJECT

private slots:
    void progress_shares_the_bar_equally();
    void verdict_data();
    void verdict();
    void child_that_cannot_be_started_is_recorded();
    void planned_outputs_are_checked_per_file();
    void names_taken_while_the_batch_runs_data();
    void names_taken_while_the_batch_runs();
    void cancel_removes_only_the_stopped_files_output();
    void ffmpeg_not_found_starts_no_file();
    void cancel_during_the_second_file_starts_no_third();
    void cancel_between_files_starts_no_next_file();
    void header_block_in_the_job_panel();
    void one_task_is_no_batch();
    void each_file_runs_its_preceding_passes();

private:
    QString install_fake_ffmpeg(const QString &body, const QString &version_extra = QString())
    {
        return _dir->install_fake_ffmpeg(body, QStringLiteral("tools"), version_extra);
    }
    // Connects batch_progress to the recorder, so that it stands among the other events.
    static void record_files(FFmpegWorker &worker, JobRecorder &recorder);
};

void TestBatchWorker::record_files(FFmpegWorker &worker, JobRecorder &recorder)
{
    QObject::connect(
        &worker, &FFmpegWorker::batch_progress, &recorder, [&recorder](int number, int total) {
            recorder.events.append(QStringLiteral("file:%1/%2").arg(number).arg(total));
        });
}

// Durations 100, 200 and 0: every file has a third of the bar whatever its length, filled by its
// own time= against its own duration; a file of unknown length moves only when it ends.
void TestBatchWorker::progress_shares_the_bar_equally()
{
    const QString program =
        install_fake_ffmpeg(QStringLiteral("case \"$3\" in\n"
                                           "    first) printf 'time=00:00:50.00\\r' >&2;;\n"
                                           "    second) printf 'time=00:01:40.00\\r' >&2;;\n"
                                           "    third) printf 'time=00:00:10.00\\r' >&2;;\n"
                                           "esac\n"));
    FFmpegWorker worker(batch({{{"first"}, 100.0}, {{"second"}, 200.0}, {{"third"}, 0.0}}));
    JobRecorder recorder(&worker);
    record_files(worker, recorder);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));

    const auto echo = [&program](const char *name) {
        return QStringLiteral("log:$ %1 -y -hide_banner %2\n").arg(program, QLatin1String(name));
    };
    QStringList events = recorder.events;
    events.replaceInStrings(QRegularExpression(QStringLiteral("^progress:.*")),
                            QStringLiteral("progress"));
    QCOMPARE(events,
             (QStringList{"file:1/3",
                          header(1, 3),
                          echo("first"),
                          "log:time=00:00:50.00\n",
                          "progress",
                          "progress",
                          "file:2/3",
                          header(2, 3),
                          echo("second"),
                          "log:time=00:01:40.00\n",
                          "progress",
                          "progress",
                          "file:3/3",
                          header(3, 3),
                          echo("third"),
                          "log:time=00:00:10.00\n",
                          "progress",
                          "progress",
                          "ok:Batch complete: 3 files processed!"}));
    const QList<double> expected{100.0 / 6, 100.0 / 3, 50.0, 200.0 / 3, 100.0, 100.0};
    QVERIFY2(same_percents(recorder.percents, expected),
             qPrintable(percents_text(recorder.percents)));
    QCOMPARE(recorder.percents.last(), 100.0);
}

void TestBatchWorker::verdict_data()
{
    QTest::addColumn<QList<int>>("exit_codes"); // one file per entry
    QTest::addColumn<QString>("final_event");

    QTest::newRow("the middle one of three fails")
        << QList<int>{0, 1, 0} << "error:Completed with 1 error(s): File 2: exit code 1";
    QTest::newRow("two failures joined in file order")
        << QList<int>{1, 0, 2}
        << "error:Completed with 2 error(s): File 1: exit code 1; File 3: exit code 2";
    QTest::newRow("two successes") << QList<int>{0, 0} << "ok:Batch complete: 2 files processed!";
}

void TestBatchWorker::verdict()
{
    QFETCH(QList<int>, exit_codes);
    QFETCH(QString, final_event);

    // The only argument of each task is the exit code its ffmpeg gives.
    install_fake_ffmpeg(QStringLiteral("printf 'working\\n' >&2\nexit \"$3\"\n"));
    std::vector<PlannedTask> tasks;
    QStringList expected_runs;
    for (int code : exit_codes) {
        tasks.push_back({{QString::number(code)}, 10.0});
        expected_runs << QStringLiteral("[-y][-hide_banner][%1]").arg(code);
    }
    FFmpegWorker worker(batch(std::move(tasks)));
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events.last(), final_event);
    // A failed file does not stop the batch: every file ran, in order.
    QCOMPARE(_dir->job_invocations(), expected_runs);
    // The bar reaches each file's boundary whatever its exit status, and 100 at the end.
    QList<double> boundaries;
    for (qsizetype i = 1; i <= exit_codes.size(); ++i)
        boundaries << double(i) / double(exit_codes.size()) * 100.0;
    boundaries << 100.0;
    QVERIFY2(same_percents(recorder.percents, boundaries),
             qPrintable(percents_text(recorder.percents)));
}

// Each file's output is checked as a single job's is: a missing one is that file's error, the
// output of a failed file is removed, and the batch goes on with the next file.
void TestBatchWorker::planned_outputs_are_checked_per_file()
{
    // "$3" is what the fake does, "$4" the output it is planned to write.
    install_fake_ffmpeg(QStringLiteral("case \"$3\" in\n"
                                       "    write) printf 'video' > \"$4\";;\n"
                                       "    partial) printf 'partial' > \"$4\"; exit 1;;\n"
                                       "    vanish) rm -f \"$4\";;\n"
                                       "esac\n"));
    const QString a = _dir->path(QStringLiteral("a.mp4"));
    const QString b = _dir->path(QStringLiteral("b.mp4"));
    const QString c = _dir->path(QStringLiteral("c.mp4"));
    FFmpegWorker worker(
        batch({{{"write", a}, 0.0, a}, {{"vanish", b}, 0.0, b}, {{"partial", c}, 0.0, c}}));
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(
        recorder.events.last(),
        QStringLiteral("error:Completed with 2 error(s): File 2: ffmpeg finished, but the output "
                       "file is missing: b.mp4; File 3: exit code 1"));
    QCOMPARE(QFileInfo(a).size(), qint64(5));
    QVERIFY(!QFileInfo::exists(b));
    QVERIFY(!QFileInfo::exists(c));
    QCOMPARE(recorder.logs.filter(QStringLiteral("Removed the unfinished output")),
             QStringList{QStringLiteral("Removed the unfinished output: c.mp4\n")});
}

// Outputs are planned when Start is pressed. A name taken while an earlier file ran (another page
// wrote it, another program put something there) was replaced by the later file's "-y", and both
// pages said done.
void TestBatchWorker::names_taken_while_the_batch_runs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file") << "file";
    QTest::newRow("a dangling link") << "link";
    QTest::newRow("a folder") << "folder";
}

void TestBatchWorker::names_taken_while_the_batch_runs()
{
    QFETCH(QString, kind);
    const QString go = path(QStringLiteral("go"));
    // The first file waits until the test has played the second writer.
    install_fake_ffmpeg(QStringLiteral("for last in \"$@\"; do :; done\n"
                                       "printf 'started %s\\n' \"$last\" >&2\n"
                                       "case \"$last\" in *a.mp4) while [ ! -e '%1' ]; do sleep "
                                       "0.02; done;; esac\n"
                                       "printf 'video' > \"$last\"\n")
                            .arg(go));
    const QString a = path(QStringLiteral("a.mp4"));
    const QString b = path(QStringLiteral("b.mp4"));
    const QString c = path(QStringLiteral("c.mp4"));
    FFmpegWorker worker(batch({{{a}, 0.0, a}, {{b}, 0.0, b}, {{c}, 0.0, c}}));
    JobRecorder recorder(&worker);
    record_files(worker, recorder);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains(QStringLiteral("started %1\n").arg(a)), 10000);
    std::optional<reelsmith::test::PlantedFile> planted;
    if (kind == QLatin1String("file"))
        planted.emplace(b);
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(path(QStringLiteral("elsewhere/victim.mp4")), b));
    else
        QVERIFY(QDir().mkpath(b));
    QVERIFY(reelsmith::test::write_file(go, "go"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 10000);
    QVERIFY(worker.wait(5000));

    const QString refusal =
        QStringLiteral("'b.mp4' already exists in the output folder. Select another folder.");
    QCOMPARE(recorder.events.last(),
             QStringLiteral("error:Completed with 1 error(s): File 2: ") + refusal);
    // File 2 starts no ffmpeg and says why in its part of the log; file 3 runs.
    const qsizetype second = recorder.events.indexOf(QStringLiteral("file:2/3"));
    QCOMPARE(recorder.events.mid(second, 4),
             (QStringList{"file:2/3", header(2, 3), "log:" + refusal + "\n", "file:3/3"}));
    QCOMPARE(_dir->job_invocations(),
             (QStringList{"[-y][-hide_banner][" + a + "]", "[-y][-hide_banner][" + c + "]"}));
    QCOMPARE(QFileInfo(c).size(), qint64(5));
    if (planted)
        QVERIFY(planted->untouched());
    else if (kind == QLatin1String("link"))
        QVERIFY(QFileInfo(b).isSymLink() && !QFileInfo::exists(path("elsewhere/victim.mp4")));
    else
        QVERIFY(QFileInfo(b).isDir());
}

// A cancel removes the output of the file it stopped; the outputs of finished files stay.
void TestBatchWorker::cancel_removes_only_the_stopped_files_output()
{
    install_fake_ffmpeg(QStringLiteral("for last in \"$@\"; do :; done\n"
                                       "echo made > \"$last\"\n"
                                       "printf 'started %s\\n' \"$last\" >&2\n"
                                       "case \"$last\" in *first*) exit 0;; esac\n") +
                        reelsmith::test::silent_for(30));
    const QString first = path(QStringLiteral("first.mp4"));
    const QString second = path(QStringLiteral("second.mp4"));
    FFmpegWorker worker(batch({{{first}, 10.0, first}, {{second}, 10.0, second}}));
    JobRecorder recorder(&worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains(QStringLiteral("started %1\n").arg(second)),
                             10000);
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 5000);
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events.mid(recorder.events.size() - 2),
             (QStringList{"log:Removed the unfinished output: second.mp4\n",
                          QStringLiteral("error:") + CANCELLED}));
    QCOMPARE(QFileInfo(first).size(), qint64(5));
    QVERIFY(!QFileInfo::exists(second));
}

void TestBatchWorker::child_that_cannot_be_started_is_recorded()
{
    // The fake passes the version check and then takes away its own execute permission.
    install_fake_ffmpeg(QString(), QStringLiteral("chmod a-x \"$0\""));
    FFmpegWorker worker(batch({{{"a.mp4"}, 10.0}, {{"b.mp4"}, 10.0}}));
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events.last(),
             QStringLiteral("error:Completed with 2 error(s): File 1: execvp: Permission denied; "
                            "File 2: execvp: Permission denied"));
    // No file moved the bar; only the end did.
    QCOMPARE(recorder.percents, QList<double>{100.0});
}

void TestBatchWorker::ffmpeg_not_found_starts_no_file()
{
    const QString empty_folder = path(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty_folder));
    const reelsmith::test::EnvironmentGuard path_guard("PATH", QFile::encodeName(empty_folder));

    FFmpegWorker worker(batch({{{"a.mp4"}, 10.0}, {{"b.mp4"}, 10.0}}));
    JobRecorder recorder(&worker);
    record_files(worker, recorder);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events,
             QStringList{"error:ffmpeg not found. Configure FFmpeg path in the sidebar."});
}

// The second ffmpeg goes quiet after one line: the cancel must not wait for another line, must
// kill it, drop the errors so far and start no third file; the first file's output stays.
void TestBatchWorker::cancel_during_the_second_file_starts_no_third()
{
    install_fake_ffmpeg(QStringLiteral("for last in \"$@\"; do :; done\n"
                                       "echo made > \"$last\"\n"
                                       "printf 'started %s\\n' \"$last\" >&2\n"
                                       "case \"$last\" in *first*) exit 1;; esac\n") +
                        reelsmith::test::silent_for(30));
    const QString first = path(QStringLiteral("first.mp4"));
    const QString second = path(QStringLiteral("second.mp4"));
    const QString third = path(QStringLiteral("third.mp4"));
    FFmpegWorker worker(batch({{{first}, 10.0}, {{second}, 10.0}, {{third}, 10.0}}));
    JobRecorder recorder(&worker);
    record_files(worker, recorder);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains(QStringLiteral("started %1\n").arg(second)),
                             10000);

    QElapsedTimer timer;
    timer.start();
    worker.cancel();
    // Well within the 30 s the child stays silent, also on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 15000);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events.last(), QStringLiteral("error:") + CANCELLED);
    QVERIFY(!recorder.events.contains(QStringLiteral("file:3/3")));
    QCOMPARE(_dir->job_invocations().size(), 2);
    QVERIFY(!_dir->fake_ffmpeg_alive());
    QVERIFY(QFileInfo::exists(first));
    QVERIFY(!QFileInfo::exists(third));
}

void TestBatchWorker::cancel_between_files_starts_no_next_file()
{
    install_fake_ffmpeg(QStringLiteral("printf 'last line\\n' >&2\n"));
    FFmpegWorker worker(batch({{{"a.mp4"}, 10.0}, {{"b.mp4"}, 10.0}}));
    JobRecorder recorder(&worker);
    // Runs on the job thread right at the end of the first file (its last line has been read).
    connect(
        &worker,
        &Job::output_batch,
        &worker,
        [&worker](const QStringList &, double percent) {
            if (qFuzzyCompare(percent, 50.0))
                worker.cancel();
        },
        Qt::DirectConnection);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events.last(), QStringLiteral("error:") + CANCELLED);
    QCOMPARE(_dir->job_invocations(), QStringList{"[-y][-hide_banner][a.mp4]"});
}

// In the job panel each file's part opens with an empty line, a row of equals signs, the file
// line and another row.
void TestBatchWorker::header_block_in_the_job_panel()
{
    const QString program = install_fake_ffmpeg(QStringLiteral("printf 'working\\n' >&2\n"));
    reelsmith::ProcessRunner runner;
    FFmpegWorker worker(batch({{{"a.mp4"}, 0.0}, {{"b.mp4"}, 0.0}}));
    JobRecorder recorder(&worker);
    runner.connect_worker(&worker);
    runner.set_running(true);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QTRY_COMPARE(runner.status_label->text(),
                 QStringLiteral("✅  Batch complete: 2 files processed!"));
    const QString rule(50, u'=');
    const QStringList lines = runner.log->toPlainText().split(u'\n');
    QCOMPARE(lines,
             (QStringList{"",
                          rule,
                          "  File 1 / 2",
                          rule,
                          QStringLiteral("$ %1 -y -hide_banner a.mp4").arg(program),
                          "working",
                          "",
                          rule,
                          "  File 2 / 2",
                          rule,
                          QStringLiteral("$ %1 -y -hide_banner b.mp4").arg(program),
                          "working"}));
}

// A plan of one task runs as a single job: no file number, no header, the single job's verdict.
void TestBatchWorker::one_task_is_no_batch()
{
    const QString program = install_fake_ffmpeg(QStringLiteral("printf 'working\\n' >&2\n"));
    FFmpegWorker worker(batch({{{"a.mp4"}, 0.0}}));
    JobRecorder recorder(&worker);
    record_files(worker, recorder);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("log:$ %1 -y -hide_banner a.mp4\n").arg(program),
                          "log:working\n",
                          "progress:100",
                          "ok:Done!"}));
}

// Each file of a batch may have passes of its own before it (an analysis): they share the
// file's part of the bar, a failed pass is that file's error and skips the rest of it, and the
// batch goes on; the temporary files go before the verdict.
void TestBatchWorker::each_file_runs_its_preceding_passes()
{
    install_fake_ffmpeg(QStringLiteral("for last in \"$@\"; do :; done\n"
                                       "case \"$last\" in *fail*) exit 3;; esac\n"));
    const QString transforms = path(QStringLiteral("transforms.trf"));
    QVERIFY(reelsmith::test::write_file(transforms, QByteArray()));
    JobPlan plan = batch({{.args = {"a.mp4"}, .preceding_passes = {{"analyse-a"}}},
                          {.args = {"b.mp4"}, .preceding_passes = {{"analyse-fail-b"}}},
                          {.args = {"c.mp4"}}});
    plan.temporary_files.push_back(std::make_shared<reelsmith::TemporaryFile>(transforms));
    FFmpegWorker worker(std::move(plan));
    JobRecorder recorder(&worker);
    bool transforms_at_final_signal = true;
    connect(
        &worker,
        &Job::finished_error,
        &worker,
        [&] { transforms_at_final_signal = QFileInfo::exists(transforms); },
        Qt::DirectConnection);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder));

    QCOMPARE(recorder.events.last(),
             QStringLiteral("error:Completed with 1 error(s): File 2: exit code 3"));
    QCOMPARE(_dir->job_invocations(),
             (QStringList{"[-y][-hide_banner][analyse-a]",
                          "[-y][-hide_banner][a.mp4]",
                          "[-y][-hide_banner][analyse-fail-b]",
                          "[-y][-hide_banner][c.mp4]"}));
    const QList<double> expected{100.0 / 6, 100.0 / 3, 200.0 / 3, 100.0, 100.0};
    QVERIFY2(same_percents(recorder.percents, expected),
             qPrintable(percents_text(recorder.percents)));
    QVERIFY(!transforms_at_final_signal);
}

QTEST_MAIN(TestBatchWorker)

#include "test_batch_worker.moc"

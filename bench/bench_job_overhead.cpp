// What a job adds to the ffmpeg command it runs, as the application runs it: an FFmpegWorker with
// its planned output (claimed before ffmpeg starts, checked after), its log record
// (log_job_when_finished) and a real job panel (ProcessRunner) shown offscreen under the
// application's look, against the same ffmpeg (same program, "-y", "-hide_banner" and arguments)
// started directly with posix_spawn and reaped with waitpid, interleaved round by round. Per job:
//
// - wall time: from the job's start (what a click on Start does once the page has planned it:
//   set_running, start) to the first paint of the panel's status label showing the final status,
//   against posix_spawn to waitpid's return;
// - the application's CPU time: getrusage(RUSAGE_SELF) user + system from right before the start
//   to after the final status was painted, the job thread has ended and the events it left have
//   been handled (children are not counted by RUSAGE_SELF); also the GUI thread's own share
//   (CLOCK_THREAD_CPUTIME_ID). The direct run's figure is what posix_spawn and waitpid cost.
//
// A near-empty job (one 320x240 frame), a 0.3 s and a 3 s x264 encode of a 320x240 lavfi source,
// one thread, into a temporary folder.
//
// Usage: bench_job_overhead [short_rounds] [long_rounds]
//        (QT_QPA_PLATFORM=offscreen is set when no platform is given)

#include "app/engine/process/worker.h"
#include "app/engine/system/locate.h"
#include "app/log_file.h"
#include "app/pages/job_log.h"
#include "app/startup.h"
#include "app/widgets/common/process_runner.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace reelsmith;
using namespace reelsmith::bench;

namespace {

struct Encode
{
    QString name;
    // The arguments before the output file.
    QStringList args;
    double duration = 0.0;
    int rounds = 0;
};

QStringList x264_encode(const QString &seconds, const QString &preset)
{
    return {QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=320x240:rate=25"),
            QStringLiteral("-t"),
            seconds,
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            preset,
            QStringLiteral("-threads"),
            QStringLiteral("1")};
}

// This process's CPU time (every thread, user + system), in ms.
double process_cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The calling thread's CPU time, in ms.
double thread_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Sample
{
    double wall_ms = 0;
    double cpu_ms = 0;
    double gui_cpu_ms = 0;
};

// One job as a page launches it, into output (removed first: the claim refuses a taken name).
Sample run_job(ProcessRunner &runner,
               PaintWatch &watch,
               const QStringList &args,
               double duration,
               const QString &output,
               qint64 *texts)
{
    QFile::remove(output);
    QEventLoop loop;
    auto *job = new FFmpegWorker(JobPlan{.tasks = {PlannedTask{.args = args + QStringList{output},
                                                               .duration = duration,
                                                               .planned_output = output}},
                                         .output = output,
                                         .output_kind = JobOutputKind::File});
    log_job_when_finished(job, QStringLiteral("convert"));
    runner.connect_worker(job);
    runner.set_job_output(output, ProcessRunner::OutputKind::File);
    // Connected after the panel's own connections: runs right after the panel showed the status,
    // whose paint follows.
    QObject::connect(job, &Job::output_batch, &loop, [texts](const QStringList &batch, double) {
        *texts += batch.size();
    });
    // The wait ends with the paint of the status, without waking this thread before it. A paint
    // that the window had asked for before the final signal came can fall between the panel's
    // slot and this one, and show the status before the watch is armed: asking for the status
    // line's paint again costs nothing when one is due, and keeps the wait from hanging then.
    QObject::connect(job, &Job::finished_ok, &loop, [&] {
        watch.arm([&loop] { loop.quit(); });
        runner.status_label->update();
    });
    QObject::connect(job, &Job::finished_error, &loop, [&](const QString &message) {
        std::fprintf(stderr, "job failed: %s\n", qPrintable(message));
        std::exit(2);
    });

    const double cpu_before = process_cpu_ms();
    const double gui_before = thread_cpu_ms();
    const qint64 start = monotonic_ns();
    runner.set_running(true);
    job->start();
    loop.exec();
    const qint64 shown = watch.painted_ns;
    job->wait();
    delete job;
    QCoreApplication::processEvents();
    const double cpu_after = process_cpu_ms();
    const double gui_after = thread_cpu_ms();
    return {(shown - start) / 1e6, cpu_after - cpu_before, gui_after - gui_before};
}

Sample run_direct(const QString &ffmpeg, const QStringList &args)
{
    std::vector<QByteArray> words{QFile::encodeName(ffmpeg), "-y", "-hide_banner"};
    for (const QString &arg : args)
        words.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const double cpu_before = process_cpu_ms();
    const double gui_before = thread_cpu_ms();
    const qint64 start = monotonic_ns();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    int status = 0;
    if (spawned == 0)
        waitpid(child, &status, 0);
    const qint64 end = monotonic_ns();
    const double cpu_after = process_cpu_ms();
    const double gui_after = thread_cpu_ms();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ffmpeg failed (%d, status %d)\n", spawned, status);
        std::exit(2);
    }
    return {(end - start) / 1e6, cpu_after - cpu_before, gui_after - gui_before};
}

QString signed_ms(double value)
{
    return (value >= 0 ? QStringLiteral("+") : QString()) + fixed(value);
}

template <typename Field> std::vector<double> values_of(const std::vector<Sample> &samples, Field f)
{
    std::vector<double> values;
    for (const Sample &sample : samples)
        values.push_back(f(sample));
    return values;
}

// The offscreen platform's note at every show and hide of a panel button says nothing here.
void quiet_messages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_messages);
    QTemporaryDir folder;
    use_private_settings(folder.filePath(QStringLiteral("settings")));
    QApplication app(argc, argv);
    apply_application_look(app);
    _setup_logging();
    const QString ffmpeg = require_program(QStringLiteral("ffmpeg"));

    const int short_rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const int long_rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    const std::vector<Encode> encodes = {
        // A command that does next to nothing: what remains is the fixed cost alone.
        {QStringLiteral("near-empty job"),
         {QStringLiteral("-f"),
          QStringLiteral("lavfi"),
          QStringLiteral("-i"),
          QStringLiteral("testsrc2=size=320x240:rate=25"),
          QStringLiteral("-frames:v"),
          QStringLiteral("1"),
          QStringLiteral("-c:v"),
          QStringLiteral("libx264"),
          QStringLiteral("-preset"),
          QStringLiteral("ultrafast"),
          QStringLiteral("-threads"),
          QStringLiteral("1")},
         0.04,
         short_rounds * 2},
        {QStringLiteral("0.3 s encode"),
         x264_encode(QStringLiteral("6"), QStringLiteral("veryfast")),
         6.0,
         short_rounds},
        {QStringLiteral("3 s encode"),
         x264_encode(QStringLiteral("100"), QStringLiteral("veryfast")),
         100.0,
         long_rounds},
    };

    // The job panel as a page shows it, in a window of the application's size.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addStretch();
    auto *runner = new ProcessRunner(&window);
    layout->addWidget(runner);
    window.resize(1280, 800);
    window.show();
    PaintWatch watch(runner->status_label);

    // The window's status check finds ffmpeg (with its -version run) before any job runs in the
    // application; the first job of this process is run once apart, untimed.
    if (!find_ffmpeg()) {
        std::fprintf(stderr, "ffmpeg was not found\n");
        return 2;
    }
    {
        qint64 texts = 0;
        run_job(*runner,
                watch,
                encodes[0].args,
                encodes[0].duration,
                QDir(folder.path()).filePath(QStringLiteral("warm.mp4")),
                &texts);
    }

    for (const Encode &encode : encodes) {
        const QString job_output = QDir(folder.path()).filePath(QStringLiteral("job.mp4"));
        const QStringList direct_args =
            encode.args + QStringList{QDir(folder.path()).filePath(QStringLiteral("direct.mp4"))};
        qint64 texts = 0;
        std::vector<Sample> job_samples;
        std::vector<Sample> direct_samples;
        interleave(encode.rounds,
                   {[&] {
                        job_samples.push_back(run_job(
                            *runner, watch, encode.args, encode.duration, job_output, &texts));
                        return 0.0;
                    },
                    [&] {
                        direct_samples.push_back(run_direct(ffmpeg, direct_args));
                        return 0.0;
                    }});
        std::vector<double> differences;
        for (std::size_t i = 0; i < job_samples.size(); ++i)
            differences.push_back(job_samples[i].wall_ms - direct_samples[i].wall_ms);
        const auto wall = [](const Sample &s) { return s.wall_ms; };
        const auto cpu = [](const Sample &s) { return s.cpu_ms; };
        const auto gui = [](const Sample &s) { return s.gui_cpu_ms; };
        const double job = median(values_of(job_samples, wall));
        const double direct = median(values_of(direct_samples, wall));
        const double cost = median(differences);
        const std::vector<double> job_cpu = values_of(job_samples, cpu);
        say(QStringLiteral("%1: job %2 ms, direct %3 ms (medians of %4 interleaved rounds; "
                           "%5 log texts a job); job - direct: median %6 ms, middle half of the "
                           "rounds from %7 to %8 ms")
                .arg(encode.name, fixed(job), fixed(direct))
                .arg(encode.rounds)
                .arg(texts / std::max(encode.rounds, 1))
                .arg(fixed(cost),
                     fixed(quantile(differences, 0.25)),
                     fixed(quantile(differences, 0.75))));
        say(QStringLiteral("%1: application CPU a job %2 ms (GUI thread %3 ms; middle half from %4 "
                           "to %5 ms), direct run %6 ms")
                .arg(encode.name,
                     fixed(median(job_cpu), 2),
                     fixed(median(values_of(job_samples, gui)), 2),
                     fixed(quantile(job_cpu, 0.25), 2),
                     fixed(quantile(job_cpu, 0.75), 2),
                     fixed(median(values_of(direct_samples, cpu)), 2)));
        const auto [low, high] = median_interval(differences);
        report(QStringLiteral("job fixed cost over ffmpeg run directly, ") + encode.name,
               QStringLiteral("%1 ms (95 % interval %2 to %3 ms; ratio %4)")
                   .arg(signed_ms(cost), signed_ms(low), signed_ms(high), fixed(job / direct, 3)),
               QStringLiteral("<= +5 ms"),
               verdict_at_most(differences, 5.0));
        const auto [cpu_low, cpu_high] = median_interval(job_cpu);
        report(QStringLiteral("application CPU per job, ") + encode.name,
               QStringLiteral("%1 ms (95 % interval %2 to %3 ms)")
                   .arg(fixed(median(job_cpu), 2), fixed(cpu_low, 2), fixed(cpu_high, 2)),
               QStringLiteral("<= 5 ms"),
               verdict_at_most(job_cpu, 5.0));
    }
    return 0;
}

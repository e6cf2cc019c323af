// A page's Start to its final status against the same ffmpeg command run directly with QProcess
// ("-y", "-hide_banner" and the job's arguments), interleaved round by round, on the real pages
// shown offscreen:
// - Convert with one small clip (the defaults, an H.264 encode), chosen as a user does: dropped
//   and probed before Start is pressed;
// - Merge of 100 copies of a small clip by stream copy, started on inputs no probe has seen yet
//   (fresh copies every round) and started again on the same, unchanged inputs.
// What a start adds is mostly its probes of the inputs; a probe of an unchanged file is
// remembered.
//
// Usage: bench_page_start [rounds] [merge_inputs]

#include "app/engine/process/worker.h"
#include "app/engine/system/locate.h"
#include "app/pages/convert.h"
#include "app/pages/merge.h"
#include "app/widgets/common.h"
#include "support/bench_support.h"
#include "support/gui_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace reelsmith;
using namespace reelsmith::bench;

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(2);
}

// Presses Start and returns the time until the panel shows its final status, in ms; the job's
// arguments go to *args, and the time until the page had launched its job (what the start's
// probes cost, without the noise of the encode) is appended to *launches. Exits when the status
// is not a success.
double start_to_final_status(ToolPage &page,
                             ProcessRunner *runner,
                             QStringList *args,
                             std::vector<double> *launches)
{
    if (!QTest::qWaitFor([runner] { return runner->accepts_start(); }, 2000))
        fail(QStringLiteral("the start button takes no click"));
    runner->status_label->clear();
    const qint64 start = monotonic_ns();
    qint64 launched = 0;
    QTest::mouseClick(runner->run_btn, Qt::LeftButton);
    while (!test::shows_final_status(runner)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!launched && page.current_job())
            launched = monotonic_ns();
    }
    const qint64 end = monotonic_ns();
    launches->push_back((launched ? launched - start : end - start) / 1e6);
    if (!runner->status_label->text().startsWith(QStringLiteral("✅")))
        fail(QStringLiteral("the job failed: ") + runner->status_label->text());
    const FFmpegWorker *job = test::ffmpeg_job_of(page);
    if (!job)
        fail(QStringLiteral("the page ran no single ffmpeg job"));
    *args = job->args;
    // The job deletes itself once its thread has ended; let that happen outside the timing.
    QTest::qWait(20);
    return (end - start) / 1e6;
}

double run_direct(const QString &ffmpeg, const QStringList &args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const qint64 start = monotonic_ns();
    process.start(ffmpeg, QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner")} + args);
    process.waitForFinished(-1);
    const qint64 end = monotonic_ns();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("ffmpeg failed: ") +
             QString::fromLocal8Bit(process.readAllStandardError()));
    return (end - start) / 1e6;
}

struct Figures
{
    std::vector<double> page;
    std::vector<double> direct;
    std::vector<double> launches;
};

void tell(const QString &name, const Figures &figures)
{
    say(QStringLiteral("%1: Start to the job's launch, median %2 ms")
            .arg(name, fixed(median(figures.launches))));
    std::vector<double> differences;
    for (std::size_t i = 0; i < figures.page.size(); ++i)
        differences.push_back(figures.page[i] - figures.direct[i]);
    const auto [low, high] = median_interval(differences);
    say(QStringLiteral("%1: page %2 ms, direct %3 ms (medians of %4 interleaved rounds); page - "
                       "direct: median %5 ms, middle half of the rounds from %6 to %7 ms")
            .arg(name, fixed(median(figures.page)), fixed(median(figures.direct)))
            .arg(figures.page.size())
            .arg(fixed(median(differences)),
                 fixed(quantile(differences, 0.25)),
                 fixed(quantile(differences, 0.75))));
    report(QStringLiteral("page Start to final status over ffmpeg run directly, ") + name,
           QStringLiteral("%1 ms (95 % interval %2 to %3 ms)")
               .arg(fixed(median(differences)), fixed(low), fixed(high)),
           QStringLiteral("<= +15 ms"),
           verdict_at_most(differences, 15.0));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const int merge_inputs = argc > 2 ? std::atoi(argv[2]) : 100;
    QTemporaryDir folder;
    use_private_settings(folder.filePath(QStringLiteral("settings")));
    // The merge's list file goes to the system's temporary folder: keep it inside this one.
    const QString tmp = folder.filePath(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QString ffmpeg = require_program(QStringLiteral("ffmpeg"));
    // In the application the window's status check has run the -version checks before a start.
    find_ffmpeg();
    find_ffprobe();

    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    make_clip(clip, 1.0);
    int serial = 0;
    const auto fresh_folder = [&](const QString &stem) {
        const QString path = folder.filePath(QStringLiteral("%1-%2").arg(stem).arg(++serial));
        QDir().mkpath(path);
        return path;
    };

    // Convert, one file, dropped and probed before Start. A first start, not timed, gives the
    // page's arguments for the direct runs.
    Figures convert;
    const auto convert_start = [&](QStringList *args, std::vector<double> *launches) {
        ConvertPage page;
        if (!test::prepare_batch_page(page, {clip}, fresh_folder(QStringLiteral("c"))))
            fail(QStringLiteral("the Convert page did not probe its input"));
        return start_to_final_status(page, page.runner, args, launches);
    };
    QStringList convert_args;
    std::vector<double> warm_up;
    convert_start(&convert_args, &warm_up);
    {
        const auto samples = interleave(rounds,
                                        {[&] {
                                             QStringList args;
                                             return convert_start(&args, &convert.launches);
                                         },
                                         [&] {
                                             QStringList args = convert_args;
                                             args.last() =
                                                 QDir(fresh_folder(QStringLiteral("cdirect")))
                                                     .filePath(QStringLiteral("clip.mp4"));
                                             return run_direct(ffmpeg, args);
                                         }});
        convert.page = samples[0];
        convert.direct = samples[1];
    }
    tell(QStringLiteral("Convert, one small file"), convert);

    // Merge by stream copy: the same inputs started twice per round, first never probed.
    Figures merge_first;
    Figures merge_again;
    for (int round = 0; round < rounds; ++round) {
        const QString inputs_folder = fresh_folder(QStringLiteral("inputs"));
        QStringList inputs;
        QByteArray list;
        for (int i = 0; i < merge_inputs; ++i) {
            inputs << QDir(inputs_folder)
                          .filePath(QStringLiteral("part %1.mp4").arg(i, 3, 10, QLatin1Char('0')));
            if (!QFile::copy(clip, inputs.back()))
                fail(QStringLiteral("could not copy the clip"));
            list += "file '" + QFile::encodeName(inputs.back()) + "'\n";
        }
        const QString list_file = QDir(inputs_folder).filePath(QStringLiteral("list.txt"));
        QFile written(list_file);
        if (!written.open(QIODevice::WriteOnly) || written.write(list) != list.size())
            fail(QStringLiteral("could not write the list"));
        written.close();

        const auto merge_once = [&](Figures &figures) {
            MergePage page;
            page.show();
            if (!test::choose_inputs(page, inputs, fresh_folder(QStringLiteral("m"))))
                fail(QStringLiteral("the Merge page did not take the inputs"));
            QStringList args;
            const double page_ms =
                start_to_final_status(page, page.runner, &args, &figures.launches);
            // The page's list file is gone with its job: the same list, written here.
            args[args.indexOf(QStringLiteral("-i")) + 1] = list_file;
            args.last() =
                QDir(fresh_folder(QStringLiteral("mdirect"))).filePath(QStringLiteral("out.mp4"));
            const double direct_ms = run_direct(ffmpeg, args);
            figures.page.push_back(page_ms);
            figures.direct.push_back(direct_ms);
        };
        merge_once(merge_first);
        merge_once(merge_again);
    }
    tell(QStringLiteral("Merge of %1 inputs by stream copy, inputs not probed before")
             .arg(merge_inputs),
         merge_first);
    tell(QStringLiteral("Merge of %1 inputs by stream copy, started again on the same inputs")
             .arg(merge_inputs),
         merge_again);
    return 0;
}

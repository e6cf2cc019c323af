#include "app/engine/process/worker.h"

#include "app/engine/process/log_lines.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace reelsmith {

namespace {

// The block that opens each file's part of a batch's log: an empty line, a rule, the file's
// number, a rule.
QString file_header(int number, int total)
{
    const QString rule(50, u'=');
    return u'\n' + rule + QStringLiteral("\n  File %1 / %2\n").arg(number).arg(total) + rule +
           u'\n';
}

JobPlan one_task_plan(const QStringList &args, double duration)
{
    JobPlan plan;
    plan.tasks.push_back({.args = args, .duration = duration});
    return plan;
}

// What a plan without a task has for a first task.
const PlannedTask &first_task(const JobPlan &plan)
{
    static const PlannedTask none;
    return plan.tasks.empty() ? none : plan.tasks.front();
}

// The work of a task in media seconds, every pass counting its duration; 0 when it is not known.
double task_work(const PlannedTask &task)
{
    return task.duration > 0.0 ? task.duration * double(task.preceding_passes.size() + 1) : 0.0;
}

// The work of the whole plan in media seconds; 0 when a task's is not known.
double plan_work(const JobPlan &plan)
{
    double total = 0.0;
    for (const PlannedTask &task : plan.tasks) {
        if (task.duration <= 0.0)
            return 0.0;
        total += task_work(task);
    }
    return total;
}

} // namespace

FFmpegWorker::FFmpegWorker(JobPlan plan, QObject *parent)
    : Job(plan.working_folder, plan.adds_overwrite, parent)
    , _plan(std::move(plan))
    , args(first_task(_plan).args)
    , duration(first_task(_plan).duration)
{
}

FFmpegWorker::FFmpegWorker(const QStringList &args, double duration, QObject *parent)
    : FFmpegWorker(one_task_plan(args, duration), parent)
{
}

FFmpegWorker::FFmpegWorker(JobPlan plan, const QString &program)
    : FFmpegWorker(std::move(plan))
{
    _given_program = program;
}

void FFmpegWorker::set_tasks_at_once(int count)
{
    _tasks_at_once = std::max(1, count);
}

FFmpegWorker::~FFmpegWorker()
{
    // The job thread reads the plan up to its last signal.
    _stop_and_wait();
    _remove_temporary_files();
}

void FFmpegWorker::run()
{
    _report_failures([this] { _run_job(); });
    _remove_temporary_files();
}

void FFmpegWorker::_remove_temporary_files()
{
    // Once only: the files are the job's until then, whoever else still holds them.
    if (std::exchange(_temporary_files_removed, true))
        return;
    for (const std::shared_ptr<TemporaryFile> &file : _plan.temporary_files)
        file->remove();
}

void FFmpegWorker::_run_job()
{
    if (!_given_program.isEmpty()) {
        // One file of a batch that runs several at once: the batch reads the result. Its pace
        // goes to the batch, which estimates the time left of all its files itself: the file's
        // work stays unknown, so that it estimates none of its own.
        _start_pace(0.0);
        _task_result = is_cancelled() ? ChildRun::cancelled() : _run_task(_given_program, 0, 1);
        _finish_single(_task_result);
        return;
    }
    const bool batch = _plan.is_batch();
    const std::optional<QString> program = _find_ffmpeg_or_finish(
        batch
            ? QStringLiteral("ffmpeg not found. Configure FFmpeg path in the sidebar.")
            : QStringLiteral("ffmpeg not found or invalid. Configure FFmpeg path in the sidebar."));
    if (!program)
        return;

    const int total = int(_plan.tasks.size());
    _start_pace(plan_work(_plan), batch ? total : 0);
    if (batch && _tasks_at_once > 1) {
        _run_batch_at_once(*program);
        return;
    }
    QStringList errors;
    for (int i = 0; i < total; ++i) {
        const int number = i + 1;
        if (batch) {
            if (is_cancelled()) {
                _remove_temporary_files();
                _finish_error(_cancelled_message());
                return;
            }
            emit batch_progress(number, total);
            _log(file_header(number, total));
        }

        const ChildRun run = _run_task(*program, i, total);
        if (!batch) {
            // No child reads the temporary files any more.
            _remove_temporary_files();
            _finish_single(run);
            return;
        }
        switch (run.end) {
        case ChildRun::End::Cancelled:
            // What failed before is not reported: the user stopped the batch.
            _remove_temporary_files();
            _finish_error(_cancelled_message());
            return;
        case ChildRun::End::Failed:
            break;
        case ChildRun::End::Exited:
            _report_progress(double(number) / total * 100.0);
            break;
        }
        if (const QString error = _file_error(number, run); !error.isEmpty())
            errors << error;
        _flush_output();
    }
    _remove_temporary_files();
    _finish_batch(errors, total);
}

Job::ChildRun FFmpegWorker::_run_task(const QString &program, int index, int total)
{
    const PlannedTask &task = _plan.tasks[std::size_t(index)];
    const QList<QStringList> passes = task.preceding_passes + QList<QStringList>{task.args};
    const qsizetype count = passes.size();
    // Where the bar stands at fraction of pass: the task's share, split equally among its passes.
    const auto percent = [index, total, count](qsizetype pass, double fraction) {
        return (double(index) + (double(pass) + fraction) / double(count)) / double(total) * 100.0;
    };
    double done_before = 0.0;
    for (int earlier = 0; earlier < index; ++earlier)
        done_before += task_work(_plan.tasks[std::size_t(earlier)]);
    ChildRun run;
    for (qsizetype pass = 0; pass < count; ++pass) {
        const bool last = pass + 1 == count;
        _start_pace_run(done_before + double(pass) * std::max(0.0, task.duration),
                        task.duration,
                        _plan.is_batch() ? index + 1 : 0);
        run = _run_ffmpeg(
            program,
            passes.at(pass),
            task.duration,
            [this, &percent, pass](double fraction) { _report_progress(percent(pass, fraction)); },
            last ? task.planned_output : QString(),
            last ? task.image_series : std::nullopt);
        if (last || run.end != ChildRun::End::Exited || run.exit_code != 0)
            break;
        if (is_cancelled())
            return ChildRun::cancelled();
        _report_progress(percent(pass, 1.0));
        _flush_output();
    }
    return run;
}

void FFmpegWorker::_run_batch_at_once(const QString &program)
{
    const int total = int(_plan.tasks.size());
    // Each file's run and what the batch knows of it.
    struct File
    {
        std::unique_ptr<FFmpegWorker> run;
        // Its log while an earlier file's is shown, bounded as the log view is. All the file's
        // texts come here from its start, so its own job and this log count the same head.
        BoundedLog held;
        bool header_logged = false;
        bool ended = false;
        // How far it is (0 to 1) and its latest pace.
        double fraction = 0.0;
        StatusPace pace;
        QString error;
    };
    // The receivers of the files' signals live on this thread, whose event loop runs below.
    QObject context;
    QEventLoop loop;
    std::vector<File> files(static_cast<std::size_t>(total));
    int next = 0;
    int running = 0;
    // The file whose log streams live.
    int shown = 0;
    bool cancel_sent = false;
    bool paused = false;
    double reached = 0.0;

    // The files' lines in file order: each file's header and held lines once all before it ended.
    const auto catch_up = [&] {
        while (shown < total) {
            File &file = files[std::size_t(shown)];
            if (!file.run)
                return;
            if (!file.header_logged) {
                file.header_logged = true;
                emit batch_progress(shown + 1, total);
                _log(file_header(shown + 1, total));
                // What it held while an earlier file's log was shown.
                const BoundedLog::Taken held = file.held.take();
                _log(held.texts, held.left_out, held.left_out_at);
            }
            if (!file.ended)
                return;
            ++shown;
        }
    };
    // The bar (never back) and the pace of all files.
    const auto report = [&] {
        double fractions = 0.0;
        double done_seconds = 0.0;
        StatusPace pace;
        for (std::size_t i = 0; i < files.size(); ++i) {
            fractions += files[i].fraction;
            done_seconds += files[i].fraction * task_work(_plan.tasks[i]);
            if (!files[i].run || files[i].ended)
                continue;
            if (files[i].pace.speed)
                pace.speed = pace.speed.value_or(0.0) + *files[i].pace.speed;
            if (files[i].pace.fps)
                pace.fps = pace.fps.value_or(0.0) + *files[i].pace.fps;
        }
        const double percent = fractions / double(total) * 100.0;
        if (percent > reached)
            _report_progress(reached = percent);
        _report_summed_pace(pace, done_seconds, std::min(shown, total - 1) + 1);
    };
    const auto start_file = [&](int index) {
        const PlannedTask &task = _plan.tasks[std::size_t(index)];
        JobPlan own{.tasks = {task},
                    .working_folder = _plan.working_folder,
                    .adds_overwrite = _plan.adds_overwrite};
        File &file = files[std::size_t(index)];
        file.run.reset(new FFmpegWorker(std::move(own), program));
        FFmpegWorker *run = file.run.get();
        connect(
            run,
            &Job::output_batch,
            &context,
            [&, index](
                const QStringList &texts, double percent, qint64 left_out, qsizetype left_out_at) {
                File &file = files[std::size_t(index)];
                if (index == shown && file.header_logged) {
                    // As the file's own job left them out (its first lines are logged).
                    _log(texts, left_out, left_out_at);
                } else {
                    file.held.add(texts, left_out, left_out_at);
                }
                if (!std::isnan(percent))
                    file.fraction = std::max(file.fraction, std::min(1.0, percent / 100.0));
                report();
            });
        connect(run, &Job::pace, &context, [&, index](const JobPace &pace) {
            files[std::size_t(index)].pace = pace.pace;
            report();
        });
        // Passed on from the file's own thread, right after the claim and before its ffmpeg.
        connect(
            run,
            &Job::output_claimed,
            &context,
            [this](const QString &path, const FileIdentity &identity) {
                emit output_claimed(path, identity);
            },
            Qt::DirectConnection);
        const auto ended = [&, index] {
            File &file = files[std::size_t(index)];
            file.run->wait();
            file.ended = true;
            file.fraction = 1.0;
            --running;
            file.error = _file_error(index + 1, file.run->_task_result);
            loop.quit();
        };
        connect(run, &Job::finished_ok, &context, ended);
        connect(run, &Job::finished_error, &context, ended);
        if (paused)
            run->pause();
        ++running;
        run->start();
    };

    QTimer look(&context);
    look.setInterval(20);
    connect(&look, &QTimer::timeout, &context, [&] {
        if (is_cancelled() && !std::exchange(cancel_sent, true)) {
            for (File &file : files) {
                if (file.run && !file.ended)
                    file.run->cancel();
            }
        }
        if (is_paused() != paused) {
            paused = !paused;
            _pause_pace(paused);
            for (File &file : files) {
                if (!file.run || file.ended)
                    continue;
                if (paused)
                    file.run->pause();
                else
                    file.run->resume();
            }
        }
        _flush_when_due(20);
    });
    look.start();

    // Up to _tasks_at_once files run; each end starts the next, until all ran or a cancel came.
    while (true) {
        while (!is_cancelled() && running < _tasks_at_once && next < total)
            start_file(next++);
        catch_up();
        if (running == 0)
            break;
        loop.exec();
        catch_up();
        report();
        _flush_when_due(0);
    }
    look.stop();
    // The loop ends right after a catch-up with no file running: every file that started has
    // ended and had its header and held lines logged, a cancel's too.
    _remove_temporary_files();
    if (is_cancelled()) {
        _finish_error(_cancelled_message());
        return;
    }
    QStringList errors;
    for (const File &file : files) {
        if (!file.error.isEmpty())
            errors << file.error;
    }
    _finish_batch(errors, total);
}

QString FFmpegWorker::_file_error(int number, const ChildRun &run)
{
    switch (run.end) {
    case ChildRun::End::Failed:
        return QStringLiteral("File %1: ").arg(number) + run.error;
    case ChildRun::End::Exited:
        if (run.exit_code != 0)
            return QStringLiteral("File %1: exit code %2").arg(number).arg(run.exit_code);
        break;
    case ChildRun::End::Cancelled:
        break;
    }
    return QString();
}

void FFmpegWorker::_finish_single(const ChildRun &run)
{
    switch (run.end) {
    case ChildRun::End::Failed:
        _finish_error(run.error);
        return;
    case ChildRun::End::Cancelled:
        _finish_error(_cancelled_message());
        return;
    case ChildRun::End::Exited:
        break;
    }
    // A cancel that came after the last line still wins over the exit status.
    if (is_cancelled()) {
        _finish_error(_cancelled_message());
    } else if (run.exit_code == 0) {
        _report_progress(100.0);
        _finish_ok(QStringLiteral("Done!"));
    } else {
        _finish_error(QStringLiteral("ffmpeg exited with code ") + QString::number(run.exit_code));
    }
}

void FFmpegWorker::_finish_batch(const QStringList &errors, int total)
{
    _report_progress(100.0);
    if (!errors.isEmpty()) {
        _finish_error(QStringLiteral("Completed with %1 error(s): ").arg(errors.size()) +
                      errors.join(QStringLiteral("; ")));
    } else {
        _finish_ok(QStringLiteral("Batch complete: %1 file%2 processed!")
                       .arg(total)
                       .arg(total > 1 ? QStringLiteral("s") : QString()));
    }
}

} // namespace reelsmith

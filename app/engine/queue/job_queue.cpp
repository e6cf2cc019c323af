#include "app/engine/queue/job_queue.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/screenshot_command.h"
#include "app/engine/process/output_file.h"
#include "app/engine/process/worker.h"
#include "app/engine/queue/queue_file.h"
#include "app/engine/system/json_text.h"
#include "app/engine/system/locate.h"
#include "app/engine/system/platform.h"
#include "app/engine/system/settings.h"
#include "app/engine/system/user_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace reelsmith {

namespace {

const QString QUEUE_FILE_NAME = QStringLiteral("queue.json");
// How long after a failed save the queue tries again (a full disk may have room by then).
constexpr int SAVE_RETRY_MS = 2000;

// Whether a task plans the output whose reserved_output_key is key.
auto plans_file(const QString &key)
{
    return [key](const PlannedTask &task) {
        return !task.planned_output.isEmpty() && reserved_output_key(task.planned_output) == key;
    };
}

// Whether a task writes a series of digits digits whose planned name has the reserved_output_key
// key.
auto plans_series(const QString &key, int digits)
{
    return [key, digits](const PlannedTask &task) {
        return task.image_series && task.image_series->digits == digits &&
               reserved_output_key(task.image_series->planned) == key;
    };
}

// Whether text is one of the task's arguments or part of one (a filter naming a file).
bool task_mentions(const PlannedTask &task, const QString &text)
{
    const auto mentions = [&](const QStringList &args) {
        return std::any_of(
            args.begin(), args.end(), [&](const QString &arg) { return arg.contains(text); });
    };
    return mentions(task.args) ||
           std::any_of(task.preceding_passes.begin(), task.preceding_passes.end(), mentions);
}

void replace_in_task(PlannedTask &task, const QString &before, const QString &after)
{
    for (QString &arg : task.args)
        arg.replace(before, after);
    for (QStringList &pass : task.preceding_passes) {
        for (QString &arg : pass)
            arg.replace(before, after);
    }
}

// What a temporary file holds now, to be made again from it later.
KeptTemporaryFile kept_file(const TemporaryFile &file)
{
    const QFileInfo info(file.path());
    QFile reader(file.path());
    QByteArray content;
    if (reader.open(QIODevice::ReadOnly))
        content = reader.readAll();
    return KeptTemporaryFile{
        .path = file.path(),
        .folder = parent_of(file.path()),
        .suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix(),
        .content = content,
    };
}

// The local files that task reads, with their file_identity now: the files after its "-i"s (in
// its passes too; a relative one in working_folder when there is one), then page_inputs, the
// inputs the page chose for it. The plan's temporary files (made again for a run) and what is no
// regular file (a device, a URL, a lavfi graph) are left out.
std::vector<RecordedInput>
recorded_inputs(const PlannedTask &task, const QStringList &page_inputs, const JobPlan &plan)
{
    const QDir folder(plan.working_folder);
    QStringList paths;
    const auto take_inputs = [&](const QStringList &args) {
        for (qsizetype at = 0; at + 1 < args.size(); ++at) {
            if (args[at] == QLatin1String("-i"))
                paths.append(plan.working_folder.isEmpty() ? args[at + 1]
                                                           : folder.filePath(args[at + 1]));
        }
    };
    take_inputs(task.args);
    for (const QStringList &pass : task.preceding_passes)
        take_inputs(pass);
    paths += page_inputs;

    std::vector<RecordedInput> recorded;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QString absolute = info.absoluteFilePath();
        const bool temporary =
            std::any_of(plan.temporary_files.begin(),
                        plan.temporary_files.end(),
                        [&](const std::shared_ptr<TemporaryFile> &file) {
                            return QFileInfo(file->path()).absoluteFilePath() == absolute;
                        });
        const bool known =
            std::any_of(recorded.begin(), recorded.end(), [&](const RecordedInput &input) {
                return input.path == absolute;
            });
        if (temporary || known || !info.isFile())
            continue;
        if (const std::optional<QString> identity = file_identity(absolute))
            recorded.push_back(RecordedInput{.path = absolute, .identity = *identity});
    }
    return recorded;
}

// Whether an input of the job is no longer the file it was when the job was added: changed,
// replaced or gone.
bool inputs_changed(const QueueEntry &entry)
{
    return std::any_of(
        entry.recorded_inputs.begin(), entry.recorded_inputs.end(), [](const RecordedInput &input) {
            return file_identity(input.path) != input.identity;
        });
}

// A name beside file for a file set aside that is not taken yet.
QString aside_name(const QString &file)
{
    const QString base = file + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int number = 2; name_is_taken(name); ++number)
        name = base + QStringLiteral("-%1").arg(number);
    return name;
}

// A job whose run the application's end cut off: nothing of that run is left.
void mark_interrupted(QueueEntry &entry)
{
    entry.state = QueueState::Interrupted;
    entry.pace.reset();
    entry.progress = 0.0;
    entry.claimed.reset();
}

// Forgets what the job's last run showed, so that it can wait again as new.
void clear_last_run(QueueEntry &entry)
{
    entry.progress = 0.0;
    entry.pace.reset();
    entry.message.clear();
}

} // namespace

QString queue_state_text(QueueState state)
{
    switch (state) {
    case QueueState::Waiting:
        return QStringLiteral("Waiting");
    case QueueState::Running:
        return QStringLiteral("Running");
    case QueueState::Paused:
        return QStringLiteral("Paused");
    case QueueState::Done:
        return QStringLiteral("Done");
    case QueueState::Failed:
        return QStringLiteral("Failed");
    case QueueState::Cancelled:
        return QStringLiteral("Cancelled");
    case QueueState::Interrupted:
        return QStringLiteral("Interrupted");
    }
    return QString();
}

QString queued_name_refusal(const QString &path)
{
    return QStringLiteral("'%1' will be written by a job in the queue. Select another folder.")
        .arg(one_line_file_name(path));
}

bool is_active(QueueState state)
{
    return state == QueueState::Running || state == QueueState::Paused;
}

bool is_finished(QueueState state)
{
    return state == QueueState::Done || state == QueueState::Failed ||
           state == QueueState::Cancelled;
}

bool may_start_again(QueueState state)
{
    return state == QueueState::Failed || state == QueueState::Cancelled ||
           state == QueueState::Interrupted;
}

bool will_still_run(QueueState state)
{
    return state == QueueState::Waiting || state == QueueState::Interrupted || is_active(state);
}

JobQueue::JobQueue(const QString &file, QObject *parent)
    : QObject(parent)
    , _file(file)
    , _lock(file + QStringLiteral(".lock"))
{
    // A lock is stale only when its process is gone, never by its age: a queue may run for days.
    _lock.setStaleLockTime(0);
    _save_retry.setSingleShot(true);
    _save_retry.setInterval(SAVE_RETRY_MS);
    connect(&_save_retry, &QTimer::timeout, this, [this] { _save(true); });
}

JobQueue::~JobQueue()
{
    if (!_shut_down)
        shutdown();
}

QString JobQueue::default_queue_file()
{
    return join_path(_config_dir(), QUEUE_FILE_NAME);
}

JobQueue::Restored JobQueue::restore()
{
    Restored restored;
    if (!_entries.empty())
        return restored;

    if (!_may_use_file()) {
        restored.problem =
            QStringLiteral("The queue is open in another Reelsmith window; jobs added here are not "
                           "kept after this window closes.");
        return restored;
    }
    if (!name_is_taken(_file))
        return restored;

    QString reason;
    QueueFileContent content;
    if (!QFileInfo(_file).isFile()) {
        reason = QStringLiteral("It is not a regular file.");
    } else {
        QFile reader(_file);
        if (!reader.open(QIODevice::ReadOnly)) {
            reason = reader.errorString();
        } else {
            const QByteArray bytes = reader.readAll();
            if (reader.error() != QFileDevice::NoError) {
                reason = reader.errorString();
            } else {
                try {
                    content = parse_queue_file(bytes);
                } catch (const QueueFileError &error) {
                    reason = QString::fromStdString(error.what());
                }
            }
        }
    }
    if (!reason.isEmpty()) {
        const QString aside = aside_name(_file);
        if (QFile::rename(_file, aside)) {
            restored.problem =
                QStringLiteral("The queue file %1 could not be read and was set aside as %2: %3")
                    .arg(_file, file_name_of(aside), reason);
        } else {
            restored.problem =
                QStringLiteral("The queue file %1 could not be read nor set aside: %2")
                    .arg(_file, reason);
        }
        return restored;
    }

    _entries = std::move(content.entries);
    _next_id = content.next_id;
    for (QueueEntry &entry : _entries) {
        if (is_active(entry.state)) {
            // The unfinished output goes, but only while the file there is the one the job made.
            if (entry.claimed) {
                const std::optional<FileIdentity> now = regular_file_identity(entry.claimed->path);
                if (now && now->is_same_file(entry.claimed->identity))
                    QFile::remove(entry.claimed->path);
            }
            mark_interrupted(entry);
        }
        if (entry.state != QueueState::Done) {
            try {
                _ensure_temporary_files(entry);
            } catch (const UserError &) {
                // Tried again when the job starts, which then fails with the reason.
            }
        }
    }
    restored.jobs = int(_entries.size());
    restored.interrupted =
        int(std::count_if(_entries.begin(), _entries.end(), [](const QueueEntry &entry) {
            return entry.state == QueueState::Interrupted;
        }));
    _save();
    emit rows_changed();
    _emit_waiting_count();
    return restored;
}

std::vector<quint64>
JobQueue::add(const QString &page, const JobPlan &plan, const QStringList &inputs)
{
    std::vector<quint64> ids;
    for (std::size_t index = 0; index < plan.tasks.size(); ++index) {
        const PlannedTask &task = plan.tasks[index];
        QueueEntry entry;
        entry.id = _next_id++;
        entry.page = page;
        entry.input = inputs.value(qsizetype(index), inputs.value(0));
        if (!task.planned_output.isEmpty()) {
            entry.output = task.planned_output;
            entry.output_kind = JobOutputKind::File;
        } else {
            entry.output = plan.output;
            entry.output_kind = plan.output_kind;
        }
        entry.plan.tasks = {task};
        entry.plan.output = entry.output;
        entry.plan.output_kind = entry.output_kind;
        entry.plan.working_folder = plan.working_folder;
        entry.plan.adds_overwrite = plan.adds_overwrite;
        for (const std::shared_ptr<TemporaryFile> &file : plan.temporary_files) {
            // A task keeps the temporary files it names; one that no task names stays with all.
            const bool named_by_any =
                std::any_of(plan.tasks.begin(), plan.tasks.end(), [&](const PlannedTask &other) {
                    return task_mentions(other, file->path());
                });
            if (named_by_any && !task_mentions(task, file->path()))
                continue;
            entry.plan.temporary_files.push_back(file);
            entry.kept_files.push_back(kept_file(*file));
        }
        // A plan of one task reads every input the page chose (the files of a Merge).
        const QStringList page_inputs = plan.tasks.size() == 1 ? inputs : QStringList{entry.input};
        entry.recorded_inputs = recorded_inputs(task, page_inputs, plan);
        ids.push_back(entry.id);
        _entries.push_back(std::move(entry));
    }
    if (ids.empty())
        return ids;
    _save();
    emit rows_changed();
    _emit_waiting_count();
    _schedule();
    return ids;
}

int JobQueue::row_of(quint64 id) const
{
    for (std::size_t row = 0; row < _entries.size(); ++row) {
        if (_entries[row].id == id)
            return int(row);
    }
    return -1;
}

int JobQueue::waiting_count() const
{
    return int(std::count_if(_entries.begin(), _entries.end(), [](const QueueEntry &entry) {
        return entry.state == QueueState::Waiting;
    }));
}

int JobQueue::active_count() const
{
    return int(std::count_if(_entries.begin(), _entries.end(), [](const QueueEntry &entry) {
        return is_active(entry.state);
    }));
}

void JobQueue::move(quint64 id, int to)
{
    const int from = row_of(id);
    if (from < 0)
        return;
    const int target = std::clamp(to, 0, int(_entries.size()) - 1);
    if (target == from)
        return;
    const auto first = _entries.begin();
    if (target < from)
        std::rotate(first + target, first + from, first + from + 1);
    else
        std::rotate(first + from, first + from + 1, first + target + 1);
    _save();
    emit rows_changed();
}

bool JobQueue::remove(quint64 id)
{
    const int row = row_of(id);
    if (row < 0 || is_active(_entries[std::size_t(row)].state))
        return false;
    _entries.erase(_entries.begin() + row);
    _save();
    emit rows_changed();
    _emit_waiting_count();
    return true;
}

void JobQueue::clear_finished()
{
    const auto finished = [](const QueueEntry &entry) { return is_finished(entry.state); };
    const auto end = std::remove_if(_entries.begin(), _entries.end(), finished);
    if (end == _entries.end())
        return;
    _entries.erase(end, _entries.end());
    _save();
    emit rows_changed();
}

void JobQueue::start()
{
    if (_shut_down)
        return;
    // The interrupted jobs wait again, saved once for all of them.
    std::vector<quint64> waiting_again;
    for (QueueEntry &entry : _entries) {
        if (entry.state == QueueState::Interrupted) {
            clear_last_run(entry);
            entry.state = QueueState::Waiting;
            waiting_again.push_back(entry.id);
        }
    }
    if (!waiting_again.empty()) {
        _save();
        for (const quint64 id : waiting_again)
            _emit_entry_changed(id);
        _emit_waiting_count();
    }
    if (!_started) {
        _started = true;
        emit started_changed(true);
    }
    _schedule();
}

void JobQueue::stop_after_running()
{
    if (!_started)
        return;
    _started = false;
    emit started_changed(false);
}

void JobQueue::pause(quint64 id)
{
    QueueEntry *entry = _entry(id);
    const auto worker = _workers.find(id);
    if (!entry || entry->state != QueueState::Running || worker == _workers.end())
        return;
    worker->second->pause();
    _set_state(*entry, QueueState::Paused);
}

void JobQueue::resume(quint64 id)
{
    QueueEntry *entry = _entry(id);
    const auto worker = _workers.find(id);
    if (!entry || entry->state != QueueState::Paused || worker == _workers.end())
        return;
    worker->second->resume();
    _set_state(*entry, QueueState::Running);
}

void JobQueue::cancel(quint64 id)
{
    // The job ends with its final signal, which makes it Cancelled.
    const auto worker = _workers.find(id);
    if (worker != _workers.end())
        worker->second->cancel();
}

bool JobQueue::retry(quint64 id)
{
    QueueEntry *entry = _entry(id);
    if (!entry || !may_start_again(entry->state) || !retry_refusal(id).isEmpty())
        return false;
    clear_last_run(*entry);
    _set_state(*entry, QueueState::Waiting);
    _schedule();
    return true;
}

QString JobQueue::retry_refusal(quint64 id) const
{
    const int row = row_of(id);
    if (row < 0)
        return QString();
    // Another job may have been planned to the names while this one had ended; both would write
    // them, and the later one would fail or replace the other's.
    const QueueEntry &entry = _entries[std::size_t(row)];
    for (const PlannedTask &task : entry.plan.tasks) {
        if (!task.planned_output.isEmpty() &&
            _writes(plans_file(reserved_output_key(task.planned_output)), &entry))
            return queued_name_refusal(task.planned_output);
        if (const std::optional<ImageSeries> &series = task.image_series;
            series &&
            _writes(plans_series(reserved_output_key(series->planned), series->digits), &entry))
            return queued_name_refusal(first_numbered_image(series->planned, series->digits));
    }
    return QString();
}

void JobQueue::set_jobs_at_once(int count)
{
    _jobs_at_once = clamped_jobs_at_once(count);
    _schedule();
}

bool JobQueue::is_reserved(const QString &path) const
{
    return !path.isEmpty() && _writes(plans_file(reserved_output_key(path)));
}

bool JobQueue::has_argument(const QString &argument) const
{
    return std::any_of(_entries.begin(), _entries.end(), [&](const QueueEntry &entry) {
        return will_still_run(entry.state) &&
               std::any_of(entry.plan.tasks.begin(),
                           entry.plan.tasks.end(),
                           [&](const PlannedTask &task) { return task.args.contains(argument); });
    });
}

bool JobQueue::reserves_series(const QString &planned, int digits) const
{
    return !planned.isEmpty() && _writes(plans_series(reserved_output_key(planned), digits));
}

void JobQueue::shutdown()
{
    _shut_down = true;
    if (_started) {
        _started = false;
        emit started_changed(false);
    }
    // Every job is asked first, so that they end side by side; each removes its own unfinished
    // output on the way.
    for (const auto &[id, worker] : _workers) {
        disconnect(worker, nullptr, this, nullptr);
        worker->cancel();
    }
    for (const auto &[id, worker] : _workers) {
        delete worker;
        if (QueueEntry *entry = _entry(id))
            mark_interrupted(*entry);
    }
    const bool had_workers = !_workers.empty();
    _workers.clear();
    _save();
    if (had_workers) {
        for (std::size_t row = 0; row < _entries.size(); ++row)
            emit entry_changed(int(row));
    }
}

QueueEntry *JobQueue::_entry(quint64 id)
{
    const int row = row_of(id);
    return row < 0 ? nullptr : &_entries[std::size_t(row)];
}

bool JobQueue::_writes(const std::function<bool(const PlannedTask &)> &writes_it,
                       const QueueEntry *except) const
{
    return std::any_of(_entries.begin(), _entries.end(), [&](const QueueEntry &entry) {
        return &entry != except && will_still_run(entry.state) &&
               std::any_of(entry.plan.tasks.begin(), entry.plan.tasks.end(), writes_it);
    });
}

void JobQueue::_schedule()
{
    if (!_started || _shut_down)
        return;
    for (std::size_t row = 0; row < _entries.size() && active_count() < _jobs_at_once; ++row) {
        if (_entries[row].state == QueueState::Waiting)
            _start_job(_entries[row]);
    }
}

void JobQueue::_ensure_temporary_files(QueueEntry &entry)
{
    entry.plan.temporary_files.resize(entry.kept_files.size());
    for (std::size_t index = 0; index < entry.kept_files.size(); ++index) {
        KeptTemporaryFile &kept = entry.kept_files[index];
        std::shared_ptr<TemporaryFile> &file = entry.plan.temporary_files[index];
        // Another job of the same plan that runs now may still read or write it; this one gets a
        // file of its own.
        const bool shared =
            std::any_of(_entries.begin(), _entries.end(), [&](const QueueEntry &other) {
                return &other != &entry && is_active(other.state) &&
                       std::any_of(other.kept_files.begin(),
                                   other.kept_files.end(),
                                   [&](const KeptTemporaryFile &theirs) {
                                       return theirs.path == kept.path;
                                   });
            });
        if (file && !shared && QFileInfo(file->path()).isFile())
            continue;
        const QString folder = QFileInfo(kept.folder).isDir() ? kept.folder : QString();
        std::shared_ptr<TemporaryFile> made =
            create_temporary_file(folder,
                                  QStringLiteral("reelsmith_queue_XXXXXX") + kept.suffix,
                                  kept.content,
                                  QStringLiteral("Could not write a temporary file: "));
        for (PlannedTask &task : entry.plan.tasks)
            replace_in_task(task, kept.path, made->path());
        kept.path = made->path();
        file = std::move(made);
    }
}

void JobQueue::_start_job(QueueEntry &entry)
{
    const quint64 id = entry.id;
    try {
        _ensure_temporary_files(entry);
    } catch (const UserError &error) {
        entry.message = QString::fromStdString(error.what());
        _set_state(entry, QueueState::Failed);
        emit job_finished(id);
        return;
    }

    // The task's length was measured on its inputs when it was added. An input exported again
    // under the same name since (or gone) would let the bar end with the old length, far from the
    // run's end: the run goes without a length then, its bar moving only once it ends.
    JobPlan plan = entry.plan;
    if (inputs_changed(entry)) {
        for (PlannedTask &task : plan.tasks)
            task.duration = 0.0;
    }
    auto *worker = new FFmpegWorker(std::move(plan), this);
    _workers[id] = worker;
    connect(worker,
            &Job::output_batch,
            this,
            [this, id](const QStringList &, double progress, qint64, qsizetype) {
                QueueEntry *entry = _entry(id);
                if (!entry || std::isnan(progress))
                    return;
                entry->progress = std::clamp(progress, 0.0, 100.0);
                _emit_entry_changed(id);
            });
    connect(worker, &Job::pace, this, [this, id](const JobPace &pace) {
        if (QueueEntry *entry = _entry(id)) {
            entry->pace = pace;
            _emit_entry_changed(id);
        }
    });
    connect(worker,
            &Job::output_claimed,
            this,
            [this, id](const QString &path, const FileIdentity &identity) {
                if (QueueEntry *entry = _entry(id)) {
                    entry->claimed = ClaimedOutput{.path = path, .identity = identity};
                    _save();
                }
            });
    connect(worker, &Job::finished_ok, this, [this, id](const QString &message) {
        _finish_job(id, true, message);
    });
    connect(worker, &Job::finished_error, this, [this, id](const QString &message) {
        _finish_job(id, false, message);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);

    clear_last_run(entry);
    entry.claimed.reset();
    _set_state(entry, QueueState::Running);
    worker->start();
}

void JobQueue::_finish_job(quint64 id, bool ok, const QString &message)
{
    const auto found = _workers.find(id);
    if (found == _workers.end())
        return;
    const bool cancelled = found->second->is_cancelled();
    _workers.erase(found);
    if (QueueEntry *entry = _entry(id)) {
        entry->message = message;
        entry->pace.reset();
        // The run is over: its output is the user's now, nothing that a restart should remove.
        entry->claimed.reset();
        if (ok)
            entry->progress = 100.0;
        _set_state(*entry,
                   ok ? QueueState::Done
                      : (cancelled ? QueueState::Cancelled : QueueState::Failed));
    }
    emit job_finished(id);
    _schedule();
}

bool JobQueue::_may_use_file()
{
    if (_file_held_elsewhere)
        return false;
    if (_lock.isLocked())
        return true;
    QDir().mkpath(parent_of(_file));
    if (_lock.tryLock(0))
        return true;
    _file_held_elsewhere = _lock.error() == QLockFile::LockFailedError;
    return !_file_held_elsewhere;
}

void JobQueue::_save(bool retry)
{
    if (!_may_use_file())
        return;
    QString reason;
    try {
        const QString folder = parent_of(_file);
        QDir().mkpath(folder);
        reason = write_file_atomically(_file, queue_file_text(_entries, _next_id));
    } catch (const QueueFileError &error) {
        reason = QString::fromStdString(error.what());
    }
    if (!reason.isEmpty()) {
        const QString message =
            QStringLiteral("Cannot write the queue file %1: %2").arg(_file, reason);
        const bool repeated = retry && message == _unsaved;
        _unsaved = message;
        _save_retry.start();
        if (!repeated)
            emit save_failed(message);
        return;
    }
    _unsaved.clear();
    _save_retry.stop();
    // Saved as the application ends: the next window may own the file from now on.
    if (_shut_down)
        _lock.unlock();
}

void JobQueue::_set_state(QueueEntry &entry, QueueState state)
{
    const quint64 id = entry.id;
    entry.state = state;
    _save();
    _emit_entry_changed(id);
    _emit_waiting_count();
}

void JobQueue::_emit_entry_changed(quint64 id)
{
    const int row = row_of(id);
    if (row >= 0)
        emit entry_changed(row);
}

void JobQueue::_emit_waiting_count()
{
    const int count = waiting_count();
    if (count == _last_waiting_count)
        return;
    _last_waiting_count = count;
    emit waiting_count_changed(count);
}

} // namespace reelsmith

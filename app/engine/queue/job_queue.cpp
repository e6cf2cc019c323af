// Interim stand-in for the engine's job queue, so that the queue's views can be built; replaced by
// the engine's own implementation.
#include "app/engine/queue/job_queue.h"

#include "app/engine/process/worker.h"
#include "app/engine/system/platform.h"
#include "app/engine/system/settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

namespace reelsmith {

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
    return {};
}

JobQueue::JobQueue(const QString &file, QObject *parent)
    : QObject(parent)
    , _file(file)
{}

JobQueue::~JobQueue()
{
    for (const Running &running : _running) {
        running.worker->disconnect(this);
        running.worker->cancel();
        running.worker->wait();
        delete running.worker;
    }
}

QString JobQueue::default_queue_file()
{
    return QDir(_config_dir()).filePath(QStringLiteral("queue.json"));
}

JobQueue::Restored JobQueue::restore()
{
    Restored restored;
    QFile file(_file);
    if (!file.open(QIODevice::ReadOnly))
        return restored;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray()) {
        restored.problem = QStringLiteral("The queue file could not be read.");
        return restored;
    }
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        QueueEntry entry;
        entry.id = _next_id++;
        entry.page = object[QStringLiteral("page")].toString();
        entry.input = object[QStringLiteral("input")].toString();
        entry.output = object[QStringLiteral("output")].toString();
        entry.output_kind = JobOutputKind(object[QStringLiteral("kind")].toInt());
        entry.state = QueueState(object[QStringLiteral("state")].toInt());
        if (entry.state == QueueState::Running || entry.state == QueueState::Paused) {
            entry.state = QueueState::Interrupted;
            ++restored.interrupted;
        }
        PlannedTask task;
        for (const QJsonValue &arg : object[QStringLiteral("args")].toArray())
            task.args << arg.toString();
        task.duration = object[QStringLiteral("duration")].toDouble();
        task.planned_output = object[QStringLiteral("planned")].toString();
        entry.plan.tasks = {task};
        entry.plan.output = entry.output;
        entry.plan.output_kind = entry.output_kind;
        _entries.push_back(std::move(entry));
        ++restored.jobs;
    }
    emit rows_changed();
    emit waiting_count_changed(waiting_count());
    return restored;
}

void JobQueue::_save()
{
    QJsonArray array;
    for (const QueueEntry &entry : _entries) {
        QJsonObject object;
        object[QStringLiteral("page")] = entry.page;
        object[QStringLiteral("input")] = entry.input;
        object[QStringLiteral("output")] = entry.output;
        object[QStringLiteral("kind")] = int(entry.output_kind);
        object[QStringLiteral("state")] = int(entry.state);
        const PlannedTask &task = entry.plan.tasks.front();
        object[QStringLiteral("args")] = QJsonArray::fromStringList(task.args);
        object[QStringLiteral("duration")] = task.duration;
        object[QStringLiteral("planned")] = task.planned_output;
        array.append(object);
    }
    QDir().mkpath(QFileInfo(_file).absolutePath());
    QSaveFile file(_file);
    if (!file.open(QIODevice::WriteOnly)) {
        emit save_failed(file.errorString());
        return;
    }
    file.write(QJsonDocument(array).toJson());
    if (!file.commit())
        emit save_failed(file.errorString());
}

std::vector<quint64>
JobQueue::add(const QString &page, const JobPlan &plan, const QStringList &inputs)
{
    std::vector<quint64> ids;
    for (std::size_t i = 0; i < plan.tasks.size(); ++i) {
        QueueEntry entry;
        entry.id = _next_id++;
        entry.page = page;
        entry.input = qsizetype(i) < inputs.size() ? inputs[qsizetype(i)]
                      : inputs.isEmpty()           ? QString()
                                                   : inputs.front();
        const PlannedTask &task = plan.tasks[i];
        const bool own_file = !task.planned_output.isEmpty();
        entry.output = own_file ? task.planned_output : plan.output;
        entry.output_kind = own_file ? JobOutputKind::File : plan.output_kind;
        entry.plan = plan;
        entry.plan.tasks = {task};
        entry.plan.output = entry.output;
        entry.plan.output_kind = entry.output_kind;
        ids.push_back(entry.id);
        _entries.push_back(std::move(entry));
    }
    _save();
    emit rows_changed();
    emit waiting_count_changed(waiting_count());
    _start_due();
    return ids;
}

int JobQueue::row_of(quint64 id) const
{
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].id == id)
            return int(i);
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
    return int(_running.size());
}

void JobQueue::move(quint64 id, int to)
{
    const int from = row_of(id);
    if (from < 0)
        return;
    to = std::clamp(to, 0, int(_entries.size()) - 1);
    QueueEntry entry = std::move(_entries[std::size_t(from)]);
    _entries.erase(_entries.begin() + from);
    _entries.insert(_entries.begin() + to, std::move(entry));
    _save();
    emit rows_changed();
}

bool JobQueue::remove(quint64 id)
{
    const int row = row_of(id);
    if (row < 0)
        return false;
    const QueueState state = _entries[std::size_t(row)].state;
    if (state == QueueState::Running || state == QueueState::Paused)
        return false;
    _entries.erase(_entries.begin() + row);
    _save();
    emit rows_changed();
    emit waiting_count_changed(waiting_count());
    return true;
}

void JobQueue::clear_finished()
{
    std::erase_if(_entries, [](const QueueEntry &entry) {
        return entry.state == QueueState::Done || entry.state == QueueState::Failed ||
               entry.state == QueueState::Cancelled;
    });
    _save();
    emit rows_changed();
}

void JobQueue::start()
{
    if (!_started) {
        _started = true;
        emit started_changed(true);
    }
    _start_due();
}

void JobQueue::stop_after_running()
{
    if (_started) {
        _started = false;
        emit started_changed(false);
    }
}

void JobQueue::_start_due()
{
    if (!_started)
        return;
    for (QueueEntry &entry : _entries) {
        if (int(_running.size()) >= _jobs_at_once)
            break;
        if (entry.state == QueueState::Waiting)
            _run(entry);
    }
}

void JobQueue::_run(QueueEntry &entry)
{
    entry.state = QueueState::Running;
    entry.progress = 0.0;
    auto *worker = new FFmpegWorker(entry.plan);
    const quint64 id = entry.id;
    _running.push_back({id, worker});
    connect(
        worker,
        &Job::output_batch,
        this,
        [this, id](const QStringList &, double percent) {
            if (const int row = row_of(id); row >= 0) {
                _entries[std::size_t(row)].progress = percent;
                emit entry_changed(row);
            }
        },
        Qt::QueuedConnection);
    connect(
        worker,
        &Job::pace,
        this,
        [this, id](const JobPace &pace) {
            if (const int row = row_of(id); row >= 0) {
                _entries[std::size_t(row)].pace = pace;
                emit entry_changed(row);
            }
        },
        Qt::QueuedConnection);
    connect(
        worker,
        &Job::finished_ok,
        this,
        [this, id](const QString &message) { _ended(id, QueueState::Done, message); },
        Qt::QueuedConnection);
    connect(
        worker,
        &Job::finished_error,
        this,
        [this, id, worker](const QString &message) {
            _ended(id,
                   worker->is_cancelled() ? QueueState::Cancelled : QueueState::Failed,
                   message);
        },
        Qt::QueuedConnection);
    _save();
    emit entry_changed(row_of(id));
    emit waiting_count_changed(waiting_count());
    worker->start();
}

void JobQueue::_ended(quint64 id, QueueState state, const QString &message)
{
    const auto found = std::find_if(
        _running.begin(), _running.end(), [id](const Running &running) { return running.id == id; });
    if (found != _running.end()) {
        found->worker->wait();
        found->worker->deleteLater();
        _running.erase(found);
    }
    if (const int row = row_of(id); row >= 0) {
        QueueEntry &entry = _entries[std::size_t(row)];
        entry.state = state;
        entry.message = message;
        entry.pace.reset();
        if (state == QueueState::Done)
            entry.progress = 100.0;
        _save();
        emit entry_changed(row);
    }
    emit job_finished(id);
    _start_due();
}

void JobQueue::pause(quint64 id)
{
    for (const Running &running : _running) {
        if (running.id == id) {
            // Stopping the child comes with the runner's pause.
            _entries[std::size_t(row_of(id))].state = QueueState::Paused;
            _save();
            emit entry_changed(row_of(id));
        }
    }
}

void JobQueue::resume(quint64 id)
{
    for (const Running &running : _running) {
        if (running.id == id) {
            // Continuing the child comes with the runner's resume.
            _entries[std::size_t(row_of(id))].state = QueueState::Running;
            _save();
            emit entry_changed(row_of(id));
        }
    }
}

void JobQueue::cancel(quint64 id)
{
    for (const Running &running : _running) {
        if (running.id == id)
            running.worker->cancel();
    }
}

void JobQueue::retry(quint64 id)
{
    const int row = row_of(id);
    if (row < 0)
        return;
    QueueEntry &entry = _entries[std::size_t(row)];
    if (entry.state != QueueState::Failed && entry.state != QueueState::Cancelled &&
        entry.state != QueueState::Interrupted)
        return;
    entry.state = QueueState::Waiting;
    entry.progress = 0.0;
    _save();
    emit entry_changed(row);
    emit waiting_count_changed(waiting_count());
    _start_due();
}

void JobQueue::set_jobs_at_once(int count)
{
    _jobs_at_once = std::clamp(count, 1, std::max(1, QThread::idealThreadCount()));
    _start_due();
}

bool JobQueue::is_reserved(const QString &path) const
{
    const QString wanted = normalised_path(path);
    return std::any_of(_entries.begin(), _entries.end(), [&wanted](const QueueEntry &entry) {
        const bool writes = entry.state == QueueState::Waiting ||
                            entry.state == QueueState::Running ||
                            entry.state == QueueState::Paused ||
                            entry.state == QueueState::Interrupted;
        return writes && !entry.plan.tasks.empty() &&
               !entry.plan.tasks.front().planned_output.isEmpty() &&
               normalised_path(entry.plan.tasks.front().planned_output) == wanted;
    });
}

void JobQueue::shutdown()
{
    _started = false;
    for (const Running &running : _running) {
        running.worker->disconnect(this);
        running.worker->cancel();
        running.worker->wait();
        delete running.worker;
        if (const int row = row_of(running.id); row >= 0)
            _entries[std::size_t(row)].state = QueueState::Interrupted;
    }
    _running.clear();
    _save();
}

} // namespace reelsmith

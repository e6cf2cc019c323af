/*
 * Follows the jobs that pages start and passes their progress and their end on to the desktop. A
 * page's start signal puts the job into _running; its later signals update that entry or take it
 * out, and each change is pushed to the launcher or the taskbar button. An end leads to a notice
 * only after the entry is gone and the window proves inactive. The two halves at the end, one for
 * Windows and one for the session bus, implement the same two private methods.
 */
#include "app/job_notices.h"

#include "app/engine/process/job.h"
#include "app/pages/page.h"
#include "app/widgets/common/job_status.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_WIN
#include <QSystemTrayIcon>

// windows.h first: shobjidl.h builds on its types.
// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on
#else
#include "app/engine/system/desktop_bus.h"
#endif

namespace reelsmith {

namespace {

#ifndef Q_OS_WIN
// The desktop's session bus, or, when the environment names none, a connection that never
// connects: a bus started just for this program (libdbus's autolaunch) would hold no
// notification service and outlive the program.
QDBusConnection desktop_session_bus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // Without the address variable, a session bus is still taken to exist when its usual
        // socket, "bus" in the runtime folder, is there.
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
            return QDBusConnection(QStringLiteral("reelsmith-no-session-bus"));
    }
    return QDBusConnection::sessionBus();
}
#endif

} // namespace

JobNotices::JobNotices(QWidget *window)
    : QObject(window)
    , window_active([window] { return window->isActiveWindow(); })
    , open_url([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , _window(window)
{
#ifndef Q_OS_WIN
    use_bus(desktop_session_bus());
#endif
}

JobNotices::~JobNotices()
{
#ifdef Q_OS_WIN
    if (_taskbar)
        _taskbar->Release();
#endif
}

#ifndef Q_OS_WIN
void JobNotices::use_bus(const QDBusConnection &bus)
{
    // Both helpers hold the bus they were made with, so they are replaced rather than changed. On
    // the first call the pointers are null and delete does nothing.
    delete _notifier;
    delete _launcher;
    _notifier = new DesktopNotifier(bus, this);
    // open_url is read when the folder is opened, not here, so a replacement set later still takes
    // effect.
    _notifier->open_folder = [this](const QString &folder) {
        if (open_url)
            open_url(QUrl::fromLocalFile(folder));
    };
    _launcher = new LauncherProgress(QStringLiteral(REELSMITH_APP_ID), bus, this);
    // The new launcher entry has not been told of jobs already running.
    _show_progress();
}
#endif

void JobNotices::follow(Page *page, const QString &label)
{
    connect(page,
            &Page::job_started,
            this,
            [this, label](Job *job, const QString &output, JobOutputKind kind) {
                _on_started(label, job, output, kind);
            });
}

void JobNotices::_on_started(const QString &label,
                             Job *job,
                             const QString &output,
                             JobOutputKind kind)
{
    // Entered before the signals are connected, since the handlers ignore a job that has no entry.
    // Its progress counts as 0 until the first report.
    _running.insert(job, {.output = output, .kind = kind});
    // The job emits from its own thread: each signal reaches this object on the GUI thread.
    connect(job, &Job::output_batch, this, [this, job](const QStringList &, double percent) {
        _on_progress(job, percent);
    });
    connect(job, &Job::finished_ok, this, [this, label, job](const QString &message) {
        _on_finished(label, job, true, message);
    });
    connect(job, &Job::finished_error, this, [this, label, job](const QString &message) {
        _on_finished(label, job, false, message);
    });
    // A job deleted without a finished signal would otherwise stay in the mean for good. The
    // pointer serves only as a key here, because the job is already being destroyed; after a
    // normal end the entry is gone and nothing happens.
    connect(job, &QObject::destroyed, this, [this, job] {
        if (_running.remove(job))
            _show_progress();
    });
    _show_progress();
}

void JobNotices::_on_progress(Job *job, double percent)
{
    const auto found = _running.find(job);
    // A report that arrives after the end finds no entry. NaN would pass through the clamp in
    // launcher_fraction and spoil the whole mean, so the last known value stays.
    if (found == _running.end() || std::isnan(percent))
        return;
    found->percent = percent;
    _show_progress();
}

void JobNotices::_on_finished(const QString &label, Job *job, bool ok, const QString &message)
{
    const auto found = _running.constFind(job);
    if (found == _running.constEnd())
        return;
    // Copied first, because erasing invalidates what found points to. The progress is then
    // refreshed before the early return below, so a job that gets no notice still leaves the
    // launcher.
    const Running ended = *found;
    _running.erase(found);
    _show_progress();

    // A cancel is the user's own doing; an active window shows the end itself.
    if ((!ok && job->is_cancelled()) || (window_active && window_active()))
        return;
    const QString status = ok ? success_status_text(message) : failure_status_text(message);
    // A failed job leaves no output behind to open.
    _notify(label,
            notice_body(status, ended.output),
            ok ? output_folder(ended.output, ended.kind) : QString());
}

std::optional<double> JobNotices::launcher_fraction() const
{
    if (_running.isEmpty())
        return std::nullopt;
    double sum = 0.0;
    for (const Running &running : _running)
        sum += std::clamp(running.percent, 0.0, 100.0);
    // Jobs at 50 and 100 percent give 150 / 2 / 100 = 0.75. An ended job no longer counts, so the
    // value can drop when one of several ends.
    return sum / double(_running.size()) / 100.0;
}

QString JobNotices::notice_body(const QString &status, const QString &output)
{
    if (output.isEmpty())
        return status;
    // cleanPath removes a trailing slash, so "/out/frames/" gives "frames" and not an empty name.
    // A root folder has no name even then, and its whole path is shown.
    const QString name = QFileInfo(QDir::cleanPath(output)).fileName();
    return status + u'\n' + (name.isEmpty() ? QDir::toNativeSeparators(output) : name);
}

#ifdef Q_OS_WIN

void JobNotices::_notify(const QString &summary, const QString &body, const QString &folder)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!_tray) {
        _tray = new QSystemTrayIcon(_window->windowIcon(), this);
        connect(_tray, &QSystemTrayIcon::messageClicked, this, [this] {
            if (!_tray_folder.isEmpty() && open_url)
                open_url(QUrl::fromLocalFile(_tray_folder));
        });
    }
    // There is one tray icon for all notices, so a click opens the folder of the latest one. An
    // empty folder makes the click do nothing.
    _tray_folder = folder;
    // Qt shows no message for a hidden tray icon.
    _tray->show();
    _tray->showMessage(summary, body, QSystemTrayIcon::Information, 10000);
}

void JobNotices::_show_progress()
{
    // Creation is tried once, whether it succeeds or not; after a failure the later calls return
    // early.
    if (!_taskbar_tried) {
        _taskbar_tried = true;
        void *list = nullptr;
        if (SUCCEEDED(CoCreateInstance(
                CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &list))) {
            _taskbar = static_cast<ITaskbarList3 *>(list);
            // The interface requires HrInit before its other methods are called.
            if (FAILED(_taskbar->HrInit())) {
                _taskbar->Release();
                _taskbar = nullptr;
            }
        }
    }
    if (!_taskbar)
        return;
    const HWND window = reinterpret_cast<HWND>(_window->winId());
    const std::optional<double> fraction = launcher_fraction();
    if (!fraction) {
        _taskbar->SetProgressState(window, TBPF_NOPROGRESS);
        return;
    }
    _taskbar->SetProgressState(window, TBPF_NORMAL);
    // Rounded down to whole percents: 0.756 becomes 75 of 100.
    _taskbar->SetProgressValue(window, ULONGLONG(std::floor(*fraction * 100.0)), 100);
}

#else

void JobNotices::_notify(const QString &summary, const QString &body, const QString &folder)
{
    _notifier->notify(summary, body, folder);
}

void JobNotices::_show_progress()
{
    if (_launcher)
        _launcher->set_progress(launcher_fraction());
}

#endif

} // namespace reelsmith

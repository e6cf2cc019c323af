#pragma once

#include "app/engine/process/job_plan.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <optional>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#endif

class QWidget;
#ifdef Q_OS_WIN
class QSystemTrayIcon;
struct ITaskbarList3;
#endif

namespace reelsmith {

class DesktopNotifier;
class Job;
class LauncherProgress;
class Page;

// What the desktop learns of the window's jobs. A job that ends while the window is not the
// active one is told in one desktop notice: the page's label as its summary, the final status as
// the job panel shows it and the output's name as its body, and, when the job succeeded with an
// output, an action that opens the output's folder. A job the user cancelled is not told. The
// launcher shows the progress of the running job, or the mean over the running jobs of several
// pages, and nothing once none runs.
//
// On Linux the notices and the launcher entry go over the session bus; without a bus or without
// a notification service nothing is shown, nothing fails and nothing waits. On Windows the notice
// is a tray message and the progress the taskbar button's.
class JobNotices : public QObject
{
    Q_OBJECT

public:
    // window: whose activity decides about notices, and (on Windows) whose taskbar button shows
    // the progress.
    explicit JobNotices(QWidget *window);
    ~JobNotices() override;

    // Follows the jobs that page starts; label names the page in their notices.
    void follow(Page *page, const QString &label);

    // Whether the window is the active one now; replaceable for tests.
    std::function<bool()> window_active;

    // Opens a folder in the file manager (QDesktopServices::openUrl); replaceable for tests.
    std::function<bool(const QUrl &url)> open_url;

    // The launcher's progress (0 to 1) now; absent while no job runs.
    std::optional<double> launcher_fraction() const;

#ifndef Q_OS_WIN
    // Talks to the desktop over bus from now on (the session bus at first).
    void use_bus(const QDBusConnection &bus);
#endif

    // The body of a job's notice: the final status and, on its own line, the output's name (a
    // file's name, a folder's name); only the status without an output.
    static QString notice_body(const QString &status, const QString &output);

private:
    struct Running
    {
        QString output;
        JobOutputKind kind = JobOutputKind::File;
        double percent = 0.0;
    };

    void _on_started(const QString &label, Job *job, const QString &output, JobOutputKind kind);
    void _on_progress(Job *job, double percent);
    void _on_finished(const QString &label, Job *job, bool ok, const QString &message);
    void _show_progress();
    void _notify(const QString &summary, const QString &body, const QString &folder);

    QWidget *_window = nullptr;
    QHash<Job *, Running> _running;
#ifdef Q_OS_WIN
    QSystemTrayIcon *_tray = nullptr;
    QString _tray_folder;
    ITaskbarList3 *_taskbar = nullptr;
    bool _taskbar_tried = false;
#else
    DesktopNotifier *_notifier = nullptr;
    LauncherProgress *_launcher = nullptr;
#endif
};

} // namespace reelsmith

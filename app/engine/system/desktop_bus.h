#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

namespace reelsmith {

// The session bus's notification service (org.freedesktop.Notifications): one notice per call,
// with an action that opens a folder. Every call returns at once; without a bus or without the
// service nothing is shown and nothing fails. The body is plain text: a service that shows bodies
// as markup ("body-markup" among its capabilities, asked once each time the service appears, the
// first notice waiting for the answer) gets it escaped.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // The name of the notices' action, and its label.
    static const QString OPEN_ACTION;
    static const QString OPEN_ACTION_LABEL;

    explicit DesktopNotifier(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                             QObject *parent = nullptr);

    // What the action of a notice does with its folder (the application opens it in the file
    // manager); nothing when empty.
    std::function<void(const QString &folder)> open_folder;

    // Shows summary and body; with a folder, the notice offers to open it.
    void notify(const QString &summary, const QString &body, const QString &folder = QString());

signals:
    // The service has shown a notice (id is its number), or could not (id 0).
    void answered(uint id);

private slots:
    // The service's signals, which the bus delivers by name.
    void _on_action_invoked(uint id, const QString &action);
    void _on_closed(uint id, uint reason);

private:
    struct Notice
    {
        QString summary;
        QString body;
        QString folder;
    };

    void _ask_capabilities();
    void _on_capabilities(QDBusPendingCallWatcher *watcher, int appearance);
    void _send(const Notice &notice, bool markup);
    void _on_answer(QDBusPendingCallWatcher *watcher, const QString &folder);

    QDBusConnection _bus;
    bool _listening = false;
    QHash<uint, QString> _folders;
    // Whether the service shows the body as markup; unknown until it has answered.
    std::optional<bool> _body_markup;
    // Counts the changes of the service's owner: an answer of an earlier owner is not kept.
    int _appearance = 0;
    bool _asking = false;
    // The notices that wait for the service's capabilities, in order.
    QList<Notice> _waiting;
};

// The progress that task managers and docks (KDE Plasma, Dash to Dock, Plank) show on the
// application's launcher: the com.canonical.Unity.LauncherEntry signal "Update" for the
// desktop entry desktop_id ("io.github.example.App" for io.github.example.App.desktop).
class LauncherProgress : public QObject
{
    Q_OBJECT

public:
    explicit LauncherProgress(const QString &desktop_id,
                              const QDBusConnection &bus = QDBusConnection::sessionBus(),
                              QObject *parent = nullptr);
    ~LauncherProgress() override;

    // Shows fraction (0 to 1) on the launcher, or, when absent, takes the progress away. A value
    // that rounds to the same per cent as the one shown sends nothing.
    void set_progress(std::optional<double> fraction);

    // "application://" + desktop_id + ".desktop", as the signal names the launcher.
    QString application_uri() const { return _uri; }

private:
    void _send(double fraction, bool visible);

    QDBusConnection _bus;
    QString _uri;
    QString _path;
    std::optional<int> _shown_percent;
};

} // namespace reelsmith

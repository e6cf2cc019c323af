/*
 * Talks to the desktop over D-Bus in two independent ways, without blocking on an answer.
 * DesktopNotifier first asks the notification service whether it reads markup, holds notices back
 * until that is answered, then sends them and remembers each notice's folder under the id it got,
 * so that a click can open it. LauncherProgress broadcasts a job's progress as a signal for
 * launchers that listen, and sends only when the shown percent changes.
 */
#include "app/engine/system/desktop_bus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace reelsmith {

namespace {

// Serves as both the service's name and its interface's name in the calls below.
const QString NOTIFICATIONS_SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString NOTIFICATIONS_PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString LAUNCHER_INTERFACE = QStringLiteral("com.canonical.Unity.LauncherEntry");

// How long a notice stays, in milliseconds (the service may shorten it).
constexpr int NOTICE_TIMEOUT_MS = 10000;

} // namespace

// "default" is the key the notification specification gives to a click on the notice itself, so
// renaming it would lose that click.
const QString DesktopNotifier::OPEN_ACTION = QStringLiteral("default");
const QString DesktopNotifier::OPEN_ACTION_LABEL = QStringLiteral("Open Folder");

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , _bus(bus)
{
}

void DesktopNotifier::notify(const QString &summary, const QString &body, const QString &folder)
{
    if (!_bus.isConnected()) {
        // Emitted before notify returns, so a receiver has to be connected to answered beforehand.
        // 0 stands for a notice that was not shown.
        emit answered(0);
        return;
    }
    // Done once, before the first notice goes out, so that its signals are not missed; repeating
    // it would add another service watcher each time.
    if (!_listening) {
        _listening = true;
        _bus.connect(NOTIFICATIONS_SERVICE,
                     NOTIFICATIONS_PATH,
                     NOTIFICATIONS_SERVICE,
                     QStringLiteral("ActionInvoked"),
                     this,
                     SLOT(_on_action_invoked(uint, QString)));
        _bus.connect(NOTIFICATIONS_SERVICE,
                     NOTIFICATIONS_PATH,
                     NOTIFICATIONS_SERVICE,
                     QStringLiteral("NotificationClosed"),
                     this,
                     SLOT(_on_closed(uint, uint)));
        // Another daemon in the service's place may read the body otherwise.
        auto *watcher = new QDBusServiceWatcher(
            NOTIFICATIONS_SERVICE, _bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            // Counting up makes an answer still on its way count as outdated, and the reset makes
            // the next notice ask again.
            ++_appearance;
            _body_markup.reset();
        });
    }
    const Notice notice{summary, body, folder};
    if (_body_markup) {
        _send(notice, *_body_markup);
        return;
    }
    // One question serves all the notices that gather while it is unanswered.
    _waiting.append(notice);
    if (!_asking)
        _ask_capabilities();
}

void DesktopNotifier::_ask_capabilities()
{
    _asking = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(NOTIFICATIONS_SERVICE,
                                                             NOTIFICATIONS_PATH,
                                                             NOTIFICATIONS_SERVICE,
                                                             QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    // The count is captured as it was when asking. If the owner changes from then on, 0 becomes 1,
    // and the answer that carries 0 is not used.
    connect(watcher,
            &QDBusPendingCallWatcher::finished,
            this,
            [this, appearance = _appearance](auto *finished) {
                _on_capabilities(finished, appearance);
            });
}

void DesktopNotifier::_on_capabilities(QDBusPendingCallWatcher *watcher, int appearance)
{
    watcher->deleteLater();
    _asking = false;
    // The owner changed while the question was on its way: the new one is asked.
    if (appearance != _appearance) {
        // _waiting is left as it is, so the held notices go out with the new owner's answer.
        _ask_capabilities();
        return;
    }
    const QDBusPendingReply<QStringList> reply = *watcher;
    const bool markup = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
    // Without an answer (no service yet) the next notice asks again.
    if (reply.isValid())
        _body_markup = markup;
    // The list is emptied as it is taken, so each notice is sent once. They go out even without a
    // valid answer, with the body unescaped.
    for (const Notice &notice : std::exchange(_waiting, {}))
        _send(notice, markup);
}

void DesktopNotifier::_send(const Notice &notice, bool markup)
{
    // The order and types of the arguments are fixed by Notify. The uint(0) is the id of a notice
    // to replace, and 0 asks for a new one.
    QDBusMessage call = QDBusMessage::createMethodCall(
        NOTIFICATIONS_SERVICE, NOTIFICATIONS_PATH, NOTIFICATIONS_SERVICE, QStringLiteral("Notify"));
    // The list alternates key and label. Without a folder there is nothing to open, so no action
    // is offered.
    const QStringList actions =
        notice.folder.isEmpty() ? QStringList() : QStringList{OPEN_ACTION, OPEN_ACTION_LABEL};
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(REELSMITH_APP_ID));
    // The markup is XML's: "&", "<" and ">" are escaped (a quote becomes "&quot;", which reads
    // back as itself). The summary is never markup.
    call << QStringLiteral("Reelsmith") << uint(0) << QStringLiteral(REELSMITH_APP_ID)
         << notice.summary << (markup ? notice.body.toHtmlEscaped() : notice.body) << actions
         << hints << NOTICE_TIMEOUT_MS;
    // The bus may start the service first (most notification daemons run only once a notice
    // asks for them); without one it answers with an error at once. Nobody waits for either.
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher,
            &QDBusPendingCallWatcher::finished,
            this,
            [this, folder = notice.folder](auto *finished) { _on_answer(finished, folder); });
}

void DesktopNotifier::_on_answer(QDBusPendingCallWatcher *watcher, const QString &folder)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    // The service gives out no id 0, so 0 can stand for a failed call, both here and in answered.
    const uint id = reply.isValid() ? reply.value() : 0;
    if (id != 0 && !folder.isEmpty())
        _folders.insert(id, folder);
    emit answered(id);
}

void DesktopNotifier::_on_action_invoked(uint id, const QString &action)
{
    // An id with no folder here, such as that of another program's notice, is ignored.
    const auto it = _folders.constFind(id);
    if (it == _folders.constEnd() || action != OPEN_ACTION)
        return;
    // Copied first, since erasing the entry ends what the iterator refers to. A second click on
    // the same notice then finds nothing.
    const QString folder = *it;
    _folders.erase(it);
    if (open_folder)
        open_folder(folder);
}

void DesktopNotifier::_on_closed(uint id, uint)
{
    // Drops the folder of a notice that can no longer be clicked; after a click the entry is
    // already gone and this does nothing.
    _folders.remove(id);
}

// An object path allows only letters, digits and underscores between its slashes, so the URI goes
// in as a number, its hash.
LauncherProgress::LauncherProgress(const QString &desktop_id,
                                   const QDBusConnection &bus,
                                   QObject *parent)
    : QObject(parent)
    , _bus(bus)
    , _uri(QStringLiteral("application://") + desktop_id + QStringLiteral(".desktop"))
    , _path(QStringLiteral("/com/canonical/unity/launcherentry/") + QString::number(qHash(_uri)))
{
}

LauncherProgress::~LauncherProgress()
{
    // A launcher must not keep showing a job that ended with the application.
    set_progress(std::nullopt);
}

void LauncherProgress::set_progress(std::optional<double> fraction)
{
    if (!fraction) {
        // Hiding is sent only if something was shown, so clearing twice, or before any progress,
        // sends nothing.
        if (_shown_percent)
            _send(0.0, false);
        _shown_percent.reset();
        return;
    }
    const double clamped = std::clamp(*fraction, 0.0, 1.0);
    // Rounded down to whole percents to limit the signals: 0.423 and 0.428 both give 42, and the
    // second is not sent. An empty _shown_percent equals no number, so the first value always
    // passes, even 0.
    const int percent = int(std::floor(clamped * 100.0));
    if (_shown_percent == percent)
        return;
    _shown_percent = percent;
    _send(clamped, true);
}

void LauncherProgress::_send(double fraction, bool visible)
{
    if (!_bus.isConnected())
        return;
    // A signal has no single receiver and gets no reply; the URI sent with it tells launchers
    // which application's entry is meant.
    QDBusMessage signal =
        QDBusMessage::createSignal(_path, LAUNCHER_INTERFACE, QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << _uri << properties;
    _bus.send(signal);
}

} // namespace reelsmith

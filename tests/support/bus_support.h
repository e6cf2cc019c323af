#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

namespace reelsmith::test {

// Starts a session bus of the test's own in daemon (dbus-daemon; the desktop's bus is none of the
// test's business, and CI has none), with its configuration written into folder, and returns its
// address; empty when it could not start. The bus starts services (D-Bus activation) from the
// .service files in service_dir alone, when given: never from the machine's own, so a
// notification daemon installed here is never started by a test.
QString
start_private_bus(QProcess &daemon, const QString &folder, const QString &service_dir = QString());

// A session bus of the test's own (start_private_bus) and the connections made to it; stop (or the
// end of the bus) closes them and ends the daemon.
class PrivateBus
{
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Starts the bus, which starts services from the .service files in service_dir (none when
    // empty); false when it could not start.
    bool start(const QString &service_dir = QString());
    // Closes every connection and ends the daemon.
    void stop();
    // A new connection to the bus, under a name of its own made from name.
    QDBusConnection connect_as(const QString &name);

private:
    QTemporaryDir _folder;
    QProcess _daemon;
    QString _address;
    QStringList _connections;
    int _next_connection = 0;
};

// A notification service as a desktop has one: records each notice and answers with its number
// (41 for the first), and names capabilities when asked for them.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice
    {
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Notice> notices;
    // Called with each notice as it comes; nothing when empty.
    std::function<void(const Notice &notice)> on_notice;
    // What GetCapabilities answers (a service without "body-markup" shows bodies as plain
    // text), and how often it was asked.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    int capability_asks = 0;

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE uint Notify(const QString &app_name,
                             uint replaces_id,
                             const QString &app_icon,
                             const QString &summary,
                             const QString &body,
                             const QStringList &actions,
                             const QVariantMap &hints,
                             int expire_timeout);
};

// Serves service as the bus's org.freedesktop.Notifications over bus until the returned guard
// goes; an empty guard when the bus refused it.
std::shared_ptr<void> serve_notifications(FakeNotifications &service, QDBusConnection bus);

// Records the launcher entry signals on the bus (connect on_update to
// com.canonical.Unity.LauncherEntry "Update").
class LauncherListener : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString uri;
        double progress;
        bool visible;
    };
    QList<Update> updates;

    // Hears the launcher entry signals of bus; false when the bus refused.
    bool listen(QDBusConnection bus);

    // The progress and whether it is shown, of each update in order.
    QList<std::pair<double, bool>> states() const;

public slots:
    void on_update(const QString &uri, const QVariantMap &properties);
};

} // namespace reelsmith::test

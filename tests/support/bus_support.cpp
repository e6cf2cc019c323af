/*
 * Gives tests a session bus of their own, with a notification service and a launcher signal
 * listener to put on it. PrivateBus::start has to succeed before connect_as, which dials the
 * address the daemon printed. serve_notifications then exports a FakeNotifications on such a
 * connection, and each Notify call lands in its notices. LauncherListener gathers signals in
 * updates in the same way.
 */
#include "support/bus_support.h"

#include <QDir>
#include <QFile>

namespace reelsmith::test {

QString start_private_bus(QProcess &daemon, const QString &folder, const QString &service_dir)
{
    // The session bus's own configuration without the machine's service folders.
    QString config = QStringLiteral("<!DOCTYPE busconfig PUBLIC "
                                    "\"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/"
                                    "busconfig.dtd\">\n"
                                    "<busconfig>\n"
                                    "  <type>session</type>\n"
                                    "  <listen>unix:tmpdir=%1</listen>\n")
                         .arg(folder.toHtmlEscaped());
    if (!service_dir.isEmpty()) {
        // Escaped because the path goes into XML, where a folder name holding & would break the
        // configuration.
        config +=
            QStringLiteral("  <servicedir>%1</servicedir>\n").arg(service_dir.toHtmlEscaped());
    }
    // A bus without allow rules refuses to let connections own names or call each other.
    config += QStringLiteral("  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n");
    const QString config_path = QDir(folder).filePath(QStringLiteral("session.conf"));
    QFile file(config_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return QString();
    // Closing flushes the buffered text to disk before the daemon reads it.
    file.close();

    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config_path,
                  QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000))
        return QString();
    // Output can arrive in pieces, so this loops until a whole line is there. The five seconds
    // count for each wait, not for the loop; a daemon that exits early ends the wait with an empty
    // address.
    while (!daemon.canReadLine()) {
        if (!daemon.waitForReadyRead(5000))
            return QString();
    }
    return QString::fromUtf8(daemon.readLine()).trimmed();
}

// Runs before the members go, so the daemon has ended by the time _folder removes its directory.
PrivateBus::~PrivateBus()
{
    stop();
}

bool PrivateBus::start(const QString &service_dir)
{
    if (!_folder.isValid())
        return false;
    _address = start_private_bus(_daemon, _folder.path(), service_dir);
    return !_address.isEmpty();
}

void PrivateBus::stop()
{
    for (const QString &name : std::as_const(_connections))
        QDBusConnection::disconnectFromBus(name);
    // Emptied so that a second stop, such as the destructor's after an explicit one, finds nothing
    // to close.
    _connections.clear();
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.kill();
        _daemon.waitForFinished();
    }
}

QDBusConnection PrivateBus::connect_as(const QString &name)
{
    // connectToBus returns the existing connection when a name is already in use, so the counter
    // keeps them apart: "app" gives "app1", then "app2".
    const QString unique = name + QString::number(++_next_connection);
    _connections << unique;
    return QDBusConnection::connectToBus(_address, unique);
}

uint FakeNotifications::Notify(const QString &,
                               uint,
                               const QString &,
                               const QString &summary,
                               const QString &body,
                               const QStringList &actions,
                               const QVariantMap &,
                               int)
{
    notices.append({summary, body, actions});
    if (on_notice)
        on_notice(notices.last());
    // The notice is already in the list, so the first answer is 1 + 40 = 41. A replaces_id is
    // ignored: a replacement is recorded as one more notice.
    return uint(notices.size() + 40);
}

QStringList FakeNotifications::GetCapabilities()
{
    ++capability_asks;
    return capabilities;
}

std::shared_ptr<void> serve_notifications(FakeNotifications &service, QDBusConnection bus)
{
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    // The object is exported before the name is taken, so a caller that finds the name also finds
    // the object.
    if (!bus.registerObject(path, &service, QDBusConnection::ExportScriptableSlots))
        return {};
    if (!bus.registerService(name)) {
        bus.unregisterObject(path);
        return {};
    }
    // The guard holds no object of its own; it only ends the service.
    return std::shared_ptr<void>(&service, [bus, name, path](void *) mutable {
        bus.unregisterService(name);
        bus.unregisterObject(path);
    });
}

bool LauncherListener::listen(QDBusConnection bus)
{
    // Empty service and path match every sender and object path.
    return bus.connect(QString(),
                       QString(),
                       QStringLiteral("com.canonical.Unity.LauncherEntry"),
                       QStringLiteral("Update"),
                       this,
                       SLOT(on_update(QString, QVariantMap)));
}

QList<std::pair<double, bool>> LauncherListener::states() const
{
    QList<std::pair<double, bool>> states;
    for (const Update &update : updates)
        states.append({update.progress, update.visible});
    return states;
}

void LauncherListener::on_update(const QString &uri, const QVariantMap &properties)
{
    // A property the signal leaves out is recorded as 0.0 or false, not as its value from the
    // update before.
    updates.append({uri,
                    properties.value(QStringLiteral("progress")).toDouble(),
                    properties.value(QStringLiteral("progress-visible")).toBool()});
}

} // namespace reelsmith::test

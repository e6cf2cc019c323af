#include "support/bus_support.h"

namespace reelsmith::test {

QString start_private_bus(QProcess &daemon)
{
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"),
                  QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000))
        return QString();
    while (!daemon.canReadLine()) {
        if (!daemon.waitForReadyRead(5000))
            return QString();
    }
    return QString::fromUtf8(daemon.readLine()).trimmed();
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
    return uint(notices.size() + 40);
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
    updates.append({uri,
                    properties.value(QStringLiteral("progress")).toDouble(),
                    properties.value(QStringLiteral("progress-visible")).toBool()});
}

} // namespace reelsmith::test

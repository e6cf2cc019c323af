// A notification daemon that the bus starts on demand (D-Bus activation), as desktops start dunst
// or mako: serves the fake notification service on the bus that started it and writes each notice
// as one line of JSON into the file given as the only argument; ends with that bus.
// (tests/test_desktop_bus.cpp)
#include "support/bus_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: notification_daemon NOTICES_FILE\n";
        return 2;
    }
    // The bus sets the starter's address for what it starts.
    const QString address = qEnvironmentVariable("DBUS_STARTER_ADDRESS");
    QDBusConnection bus = address.isEmpty()
                              ? QDBusConnection::sessionBus()
                              : QDBusConnection::connectToBus(address, QStringLiteral("starter"));
    if (!bus.isConnected())
        return 1;

    QFile log(args.at(1));
    if (!log.open(QIODevice::Append))
        return 1;
    reelsmith::test::FakeNotifications service;
    service.on_notice = [&log](const reelsmith::test::FakeNotifications::Notice &notice) {
        const QJsonObject line{
            {QStringLiteral("summary"), notice.summary},
            {QStringLiteral("body"), notice.body},
            {QStringLiteral("actions"), QJsonArray::fromStringList(notice.actions)}};
        log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        log.flush();
    };
    const auto served = reelsmith::test::serve_notifications(service, bus);
    if (!served)
        return 1;

    // Nothing ends a started service but its bus going away; a minute at most all the same.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    watch.start(100);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}

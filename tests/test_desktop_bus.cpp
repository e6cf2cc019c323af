/*
 * Drives DesktopNotifier and LauncherProgress over a message bus started for the tests, with fakes
 * at the other end that record what reaches them. The tests share the bus in _bus, except the one
 * that needs a bus with a directory of startable services and the one that works without a bus.
 * Notices are asynchronous: a test puts a fake on the bus, calls notify(), lets the event loop run
 * until answered has come, and then reads what the fake recorded. The guard returned for a fake
 * has to live until then; giving it up frees the name for another fake.
 */
#include "app/engine/system/desktop_bus.h"
#include "support/bus_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;
using reelsmith::test::FakeNotifications;
using reelsmith::test::LauncherListener;

namespace {

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase() before them and
// cleanupTestCase() after them. A slot whose name ends in _data is no test: it fills the table for
// the slot of the same name without that ending.
class TestDesktopBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void a_notice_offers_to_open_the_folder();
    void a_notice_without_a_folder_has_no_action();
    void a_notice_starts_a_service_the_bus_can_start();
    void the_body_is_escaped_for_a_service_that_takes_markup_data();
    void the_body_is_escaped_for_a_service_that_takes_markup();
    void each_appearance_of_the_service_is_asked_its_capabilities();
    void without_a_service_nothing_fails_or_waits();
    void without_a_bus_nothing_fails();
    void the_launcher_shows_and_clears_progress();

private:
    // Kept out of the slots, or Qt Test would try to treat it as one of them. It needs the bus
    // that initTestCase() has started.
    QDBusConnection connect_as(const QString &name) { return _bus.connect_as(name); }

    // Shared by the tests, so a fake must be off the bus when its test ends:
    // without_a_service_nothing_fails_or_waits() expects that nobody owns the notification name.
    test::PrivateBus _bus;
};

void TestDesktopBus::initTestCase()
{
    // When this check fails, Qt Test runs none of the tests, so they can rely on a running bus.
    QVERIFY2(_bus.start(), "dbus-daemon is needed for this test");
}

void TestDesktopBus::cleanupTestCase()
{
    _bus.stop();
}

void TestDesktopBus::a_notice_offers_to_open_the_folder()
{
    QDBusConnection service_bus = connect_as(QStringLiteral("service"));
    QVERIFY(service_bus.isConnected());
    // Declared before the guard, so the guard is destroyed first, while the fake still exists.
    FakeNotifications service;
    const auto served = test::serve_notifications(service, service_bus);
    QVERIFY(served);

    DesktopNotifier notifier(connect_as(QStringLiteral("app")));
    QStringList opened;
    // Records the folder instead of opening one, so the test can count how often the action took
    // effect.
    notifier.open_folder = [&opened](const QString &folder) { opened << folder; };
    // The spy has to be connected before notify(), as it misses signals emitted earlier.
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    notifier.notify(QStringLiteral("Convert"),
                    QStringLiteral("✅  Done!\nclip.mp4"),
                    QStringLiteral("/videos/Reelsmith Output"));
    // Waiting runs the event loop, in which the call and its reply are handled; it ends at the
    // first signal or after 5 s.
    QVERIFY(answered.wait(5000));
    QCOMPARE(answered.at(0).at(0).toUInt(), 41u);
    QCOMPARE(service.notices.size(), 1);
    QCOMPARE(service.notices[0].summary, QStringLiteral("Convert"));
    QCOMPARE(service.notices[0].body, QStringLiteral("✅  Done!\nclip.mp4"));
    // Actions travel as a flat list of key and label in turn, so one button makes two entries.
    QCOMPARE(service.notices[0].actions,
             (QStringList{DesktopNotifier::OPEN_ACTION, DesktopNotifier::OPEN_ACTION_LABEL}));

    // Another notice's action, and another action of this one, open nothing.
    const auto invoke = [&](uint id, const QString &action) {
        // Sent over the connection that serves the notifications, so the signal comes from the
        // service itself and not from some other peer on the bus.
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"),
                                       QStringLiteral("ActionInvoked"));
        signal << id << action;
        // Inside a lambda a failed QVERIFY marks the test as failed but returns from the lambda
        // alone; the calls below still run.
        QVERIFY(service_bus.send(signal));
    };
    // The order matters: the bus keeps the order of one sender's messages, so once the third
    // signal has opened the folder the first two have been delivered as well. A list of exactly
    // one folder then proves that they were ignored.
    invoke(7, DesktopNotifier::OPEN_ACTION);
    invoke(41, QStringLiteral("other"));
    invoke(41, DesktopNotifier::OPEN_ACTION);
    QTRY_COMPARE(opened, QStringList{QStringLiteral("/videos/Reelsmith Output")});
}

void TestDesktopBus::a_notice_without_a_folder_has_no_action()
{
    QDBusConnection service_bus = connect_as(QStringLiteral("service2"));
    FakeNotifications service;
    const auto served = test::serve_notifications(service, service_bus);
    QVERIFY(served);

    DesktopNotifier notifier(connect_as(QStringLiteral("app2")));
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    // With no folder given there is nothing an action could open, so the list of actions must
    // arrive empty.
    notifier.notify(QStringLiteral("Advanced"), QStringLiteral("❌  ffmpeg exited with code 1"));
    QVERIFY(answered.wait(5000));
    QCOMPARE(service.notices.size(), 1);
    QVERIFY(service.notices[0].actions.isEmpty());
}

void TestDesktopBus::a_notice_starts_a_service_the_bus_can_start()
{
    // Most notification daemons (dunst, mako, xfce4-notifyd) run only once the bus has started
    // them for the first notice; a notice that forbade that start was never shown.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString services = dir.filePath(QStringLiteral("services"));
    QVERIFY(QDir().mkpath(services));
    const QString notices_file = dir.filePath(QStringLiteral("notices.jsonl"));
    // The file carries the bus name it stands for, and its Name line repeats that name.
    QFile service_file(
        QDir(services).filePath(QStringLiteral("org.freedesktop.Notifications.service")));
    QVERIFY(service_file.open(QIODevice::WriteOnly));
    // The single quotes keep a path with blanks in one piece. Both paths go into one arg() call,
    // which fills the two places in a single pass, so a per cent sign in the first path is not
    // taken for a place.
    service_file.write(QStringLiteral("[D-BUS Service]\n"
                                      "Name=org.freedesktop.Notifications\n"
                                      "Exec='%1' '%2'\n")
                           .arg(QStringLiteral(NOTIFICATION_DAEMON_PROGRAM), notices_file)
                           .toUtf8());
    // Closing writes out the buffered text before the bus below reads the directory.
    service_file.close();

    // A bus of its own, as the shared one is started without a service directory. It is declared
    // after the directory and before the notifier, so it outlives the notifier and the directory
    // outlives both.
    test::PrivateBus bus;
    QVERIFY2(bus.start(services), "dbus-daemon is needed for this test");
    DesktopNotifier notifier(bus.connect_as(QStringLiteral("app")));
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    QElapsedTimer timer;
    timer.start();
    notifier.notify(QStringLiteral("Trim / Cut"),
                    QStringLiteral("✅  Done!\nclip.mp4"),
                    QStringLiteral("/videos/out"));
    // The start happens on the bus: the call returns at once all the same.
    QVERIFY(timer.elapsed() < 100);
    // Longer than in the other tests, because the answer includes the start of a process.
    QVERIFY(answered.wait(20000));
    QCOMPARE(answered.at(0).at(0).toUInt(), 41u);

    QFile notices(notices_file);
    QVERIFY(notices.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = notices.readAll().split('\n');
    // One notice is one line with a line break at its end; splitting gives that line and an empty
    // rest. Two parts therefore mean exactly one notice.
    QCOMPARE(lines.size(), 2);
    const QJsonObject notice = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(notice.value(QStringLiteral("summary")).toString(), QStringLiteral("Trim / Cut"));
    QCOMPARE(notice.value(QStringLiteral("body")).toString(), QStringLiteral("✅  Done!\nclip.mp4"));
}

void TestDesktopBus::the_body_is_escaped_for_a_service_that_takes_markup_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    // The tags are left unclosed on purpose: a name like this is not even valid markup.
    const QString tags = QStringLiteral("✅  Done!\n<b>Holiday<b> & <i>friends.mp4");
    const QString entity = QStringLiteral("✅  Done!\nTom &amp; Jerry.mp4");
    QTest::newRow("plain text: tags as they are") << false << tags << tags;
    QTest::newRow("plain text: an entity as it is") << false << entity << entity;
    QTest::newRow("markup: tags escaped")
        << true << tags
        << QStringLiteral("✅  Done!\n&lt;b&gt;Holiday&lt;b&gt; &amp; &lt;i&gt;friends.mp4");
    // The ampersand of the typed entity is itself escaped, so a service that reads markup shows
    // the name with the entity spelled out, as in the file's name.
    QTest::newRow("markup: an entity shown as typed")
        << true << entity << QStringLiteral("✅  Done!\nTom &amp;amp; Jerry.mp4");
    // No tag follows the sign, yet it would still start one for a parser of markup.
    QTest::newRow("markup: a lone less-than")
        << true << QStringLiteral("x < y.mp4") << QStringLiteral("x &lt; y.mp4");
}

void TestDesktopBus::the_body_is_escaped_for_a_service_that_takes_markup()
{
    // A service with "body-markup" (GNOME Shell, Plasma, dunst) read a file's name as markup:
    // tags in it turned bold or the body was dropped as invalid, an entity showed as its character.
    QFETCH(bool, markup);
    QFETCH(QString, body);
    QFETCH(QString, shown);
    // A new fake and a new notifier for each row, so no row sees capabilities learnt in an earlier
    // one.
    FakeNotifications service;
    if (markup)
        service.capabilities << QStringLiteral("body-markup");
    const auto served = test::serve_notifications(service, connect_as(QStringLiteral("service")));
    QVERIFY(served);

    DesktopNotifier notifier(connect_as(QStringLiteral("app")));
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    QElapsedTimer timer;
    timer.start();
    // The summary is never markup.
    notifier.notify(QStringLiteral("Tom & <b>Jerry</b>"), body, QStringLiteral("/videos"));
    // The capabilities have to be known before the body can be sent, but notify() must not block
    // for them.
    QVERIFY(timer.elapsed() < 100);
    QVERIFY(answered.wait(5000));
    QCOMPARE(service.notices.size(), 1);
    QCOMPARE(service.notices[0].body, shown);
    QCOMPARE(service.notices[0].summary, QStringLiteral("Tom & <b>Jerry</b>"));
}

void TestDesktopBus::each_appearance_of_the_service_is_asked_its_capabilities()
{
    QDBusConnection app_bus = connect_as(QStringLiteral("app"));
    DesktopNotifier notifier(app_bus);
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    const QString body = QStringLiteral("a & b.mp4");

    auto markup = std::make_unique<FakeNotifications>();
    markup->capabilities << QStringLiteral("body-markup");
    auto served = test::serve_notifications(*markup, connect_as(QStringLiteral("markup")));
    QVERIFY(served);
    // Two notices before the answer: both wait for it and keep their order.
    notifier.notify(QStringLiteral("1"), body);
    notifier.notify(QStringLiteral("2"), body);
    // Retried comparison instead of wait(), which would return after the first of the two answers.
    QTRY_COMPARE(answered.size(), 2);
    notifier.notify(QStringLiteral("3"), body);
    QTRY_COMPARE(answered.size(), 3);
    // One question for three notices: the answer is kept as long as the same service stays.
    QCOMPARE(markup->capability_asks, 1);
    QCOMPARE(markup->notices.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(markup->notices[i].summary, QString::number(i + 1));
        QCOMPARE(markup->notices[i].body, QStringLiteral("a &amp; b.mp4"));
    }

    // Another daemon takes the service's place: its own capabilities count from now on.
    served.reset();
    // Offers no markup, so a body that arrives escaped would show that the first service's answer
    // was still in use.
    FakeNotifications plain;
    served = test::serve_notifications(plain, connect_as(QStringLiteral("plain")));
    QVERIFY(served);
    // A call of the notifier's connection is answered after the bus told it of the new owner;
    // then the notifier has heard of the change too.
    QVERIFY(app_bus.interface()
                ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
                .value());
    // The news of the owner may still be queued as an event. Without this step the fourth notice
    // could be prepared for the service that has left.
    QCoreApplication::processEvents();
    notifier.notify(QStringLiteral("4"), body);
    QTRY_COMPARE(answered.size(), 4);
    QCOMPARE(plain.capability_asks, 1);
    QCOMPARE(plain.notices.size(), 1);
    QCOMPARE(plain.notices[0].body, body);
}

void TestDesktopBus::without_a_service_nothing_fails_or_waits()
{
    DesktopNotifier notifier(connect_as(QStringLiteral("lonely")));
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    QElapsedTimer timer;
    timer.start();
    notifier.notify(QStringLiteral("Trim"), QStringLiteral("✅  Done!"), QStringLiteral("/tmp"));
    QVERIFY(timer.elapsed() < 100);
    QVERIFY(answered.wait(5000));
    // The signal comes even when nobody showed the notice; id 0 tells that case from the 41 of a
    // shown one.
    QCOMPARE(answered.at(0).at(0).toUInt(), 0u);
}

void TestDesktopBus::without_a_bus_nothing_fails()
{
    // A name under which no connection was opened gives a QDBusConnection that is not connected.
    DesktopNotifier notifier(QDBusConnection(QStringLiteral("never connected")));
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    notifier.notify(QStringLiteral("Trim"), QStringLiteral("✅  Done!"), QStringLiteral("/tmp"));
    // Compared without waiting: with no bus to ask, answered must be emitted before notify()
    // returns.
    QCOMPARE(answered.size(), 1);
    LauncherProgress launcher(QStringLiteral("io.example.App"),
                              QDBusConnection(QStringLiteral("never connected")));
    // Nothing can be observed here; the test passes when both calls return.
    launcher.set_progress(0.5);
    launcher.set_progress(std::nullopt);
}

void TestDesktopBus::the_launcher_shows_and_clears_progress()
{
    LauncherListener listener;
    QVERIFY(listener.listen(connect_as(QStringLiteral("listener"))));
    {
        LauncherProgress launcher(QStringLiteral("io.github.example.App"),
                                  connect_as(QStringLiteral("launcher")));
        QCOMPARE(launcher.application_uri(),
                 QStringLiteral("application://io.github.example.App.desktop"));
        // Progress is compared in whole per cent: 0.25 and 0.254 both come to 25, so the second
        // call is dropped.
        launcher.set_progress(0.25);
        // The same per cent again sends nothing.
        launcher.set_progress(0.254);
        launcher.set_progress(0.5);
        launcher.set_progress(std::nullopt);
        // Shown again after the clearing, so that the destructor has something to clear.
        launcher.set_progress(0.75);
        // Five calls less the repeated one make four updates. They are awaited inside the block,
        // so the fifth can be put down to the destructor.
        QTRY_COMPARE(listener.updates.size(), 4);
        // Destroyed while showing progress: the launcher is cleared.
    }
    QTRY_COMPARE(listener.updates.size(), 5);
    // Clearing is sent as progress 0.0 with visible false, once for the empty value and once at
    // destruction.
    const QList<std::pair<double, bool>> expected{
        {0.25, true}, {0.5, true}, {0.0, false}, {0.75, true}, {0.0, false}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(listener.updates[i].uri,
                 QStringLiteral("application://io.github.example.App.desktop"));
        QCOMPARE(listener.updates[i].progress, expected[i].first);
        QCOMPARE(listener.updates[i].visible, expected[i].second);
    }
}

// Makes a QCoreApplication without a display, which the event loop and QtDBus need. The moc file
// is included because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDesktopBus)
#include "test_desktop_bus.moc"

/*
 * Checks how the end and progress of a job reach the desktop: as a notice when the window is
 * inactive, and as a fraction on the launcher while jobs run. Each test that needs the desktop
 * side puts a fake notification service or a launcher listener on a private D-Bus daemon, hands
 * the window's JobNotices its own connection through use_bus, then runs jobs and reads what
 * arrived. The bus, the source clip and the temporary folder are set up once in initTestCase and
 * shared by the tests. Messages cross the bus asynchronously, so results are polled for rather
 * than read at once.
 */
#include "app/engine/process/job.h"
#include "app/engine/system/desktop_bus.h"
#include "app/job_notices.h"
#include "app/main_window.h"
#include "app/pages/advanced.h"
#include "app/pages/page.h"
#include "app/pages/trim.h"
#include "app/widgets/common/job_status.h"
#include "app/widgets/common/process_runner.h"
#include "support/bus_support.h"
#include "support/gui_support.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;
using reelsmith::test::FakeNotifications;
using reelsmith::test::LauncherListener;

namespace {

const QString NOTIFICATIONS = QStringLiteral("org.freedesktop.Notifications");
const QString NOTIFICATIONS_PATH = QStringLiteral("/org/freedesktop/Notifications");

// A job that reports one percentage, then waits until it is let go and succeeds.
class ScriptedJob : public Job
{
public:
    // percent is on a scale of 0 to 100, while the launcher's fraction runs from 0 to 1: a job
    // made with 40 shows as 0.4.
    explicit ScriptedJob(double percent)
        : _percent(percent)
    {
    }
    ~ScriptedJob() override
    {
        // The permit has to come before the wait: run() may still be blocked in acquire(), and
        // waiting for it first would hang for good. Both happen here, while _go and the override
        // of run() still exist. A spare permit after run() has ended does nothing.
        let_go();
        _stop_and_wait();
    }
    // The semaphore keeps the permit, so a call made before run() reaches acquire() is not lost.
    void let_go() { _go.release(); }

protected:
    void run() override
    {
        _report_progress(_percent);
        // Flushed before blocking, because the test waits for the percentage while the job is
        // still held at the next line.
        _flush_output();
        _go.acquire();
        _finish_ok(QStringLiteral("Done!"));
    }

private:
    double _percent;
    QSemaphore _go;
};

// The page table's row of key alone.
std::vector<PageDef> page_of_table(const QString &key)
{
    // An unknown key gives an empty table, so a test that reads front() checks the size first.
    for (const PageDef &def : PAGE_DEFS) {
        if (def.key == key)
            return {def};
    }
    return {};
}

} // namespace

class TestJobNotices : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase first and cleanupTestCase last; a slot ending in _data supplies
    // the rows for the slot of the same name.
    void initTestCase();
    void cleanupTestCase();
    void the_panel_shows_the_same_final_status();
    void notice_body_and_folder_data();
    void notice_body_and_folder();
    void a_job_ending_while_inactive_is_told_data();
    void a_job_ending_while_inactive_is_told();
    void a_job_ending_in_the_active_window_is_not_told();
    void a_cancelled_job_is_not_told();
    void without_a_service_or_a_bus_the_end_is_untouched_data();
    void without_a_service_or_a_bus_the_end_is_untouched();
    void the_launcher_shows_the_mean_of_the_running_jobs();
    void the_launcher_follows_a_real_job();

private:
    QDBusConnection connect_as(const QString &name) { return _bus.connect_as(name); }
    // Serves notifications on the test's bus (over *service_bus, when given) until the returned
    // guard goes.
    std::shared_ptr<void> serve(FakeNotifications &service, QDBusConnection *service_bus = nullptr);
    // Deactivates window by activating another top-level window; false when the platform keeps
    // window active.
    bool deactivate(QWidget &window);
    // Runs a Trim of the clip into out on the window's Trim page; false when no final status came.
    bool run_trim(MainWindow &window, const QString &out);

    // Holds the settings, the clip and a subfolder for each test's output. Declared first, so it
    // is removed after the other members are gone.
    QTemporaryDir _dir;
    QString _clip;
    test::PrivateBus _bus;
    // Created by the first call of deactivate and reused by later ones.
    std::unique_ptr<QWidget> _other_window;
};

void TestJobNotices::initTestCase()
{
    // The guard and the settings root come before the first widget, so that each window of the
    // tests is built under both.
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    // The space in the name is carried through to the output and the notice, since Trim writes its
    // result under the source's file name.
    _clip = _dir.filePath(QStringLiteral("source clip.mp4"));
    QVERIFY(test::make_clip(_clip, 2, test::H264_AAC_ARGS));

    QVERIFY2(_bus.start(), "dbus-daemon is needed for this test");
}

void TestJobNotices::cleanupTestCase()
{
    // The window and the bus go before the comparison, so warnings raised by their teardown are
    // counted too.
    _other_window.reset();
    _bus.stop();
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

std::shared_ptr<void> TestJobNotices::serve(FakeNotifications &service,
                                            QDBusConnection *service_bus)
{
    // The caller keeps the guard in a local declared after the service, so the guard goes first
    // and the service outlives its registration. *service_bus receives the same connection, which
    // lets a test send signals as the service.
    QDBusConnection bus = connect_as(QStringLiteral("service"));
    if (service_bus)
        *service_bus = bus;
    return test::serve_notifications(service, bus);
}

bool TestJobNotices::deactivate(QWidget &window)
{
    if (!_other_window) {
        _other_window = std::make_unique<QWidget>();
        _other_window->resize(200, 100);
    }
    _other_window->show();
    _other_window->activateWindow();
    // Activation is up to the window system and arrives as an event, so this spins the event loop
    // for up to 5 seconds instead of reading the state at once.
    return QTest::qWaitFor([&window] { return !window.isActiveWindow(); }, 5000);
}

bool TestJobNotices::run_trim(MainWindow &window, const QString &out)
{
    auto *page = qobject_cast<TrimPage *>(test::page_of(window, QStringLiteral("trim")));
    // Each step needs the one before it, and the chain stops at the first that fails; a missing
    // page gives a null cast and so false. True means only that a final status came, so callers
    // check for success themselves.
    return page && test::choose_inputs(*page, {_clip}, out) && test::wait_for_probe(page) &&
           test::start_and_wait(page->runner);
}

void TestJobNotices::the_panel_shows_the_same_final_status()
{
    // The notices word a job's end as the panel does; the two must not drift apart.
    ProcessRunner runner;
    runner.set_success(QStringLiteral("Done!"));
    // The label is compared with the shared function, and the function with a literal: the first
    // catches the two drifting apart, the second catches both changing together.
    QCOMPARE(runner.status_label->text(), success_status_text(QStringLiteral("Done!")));
    QCOMPARE(success_status_text(QStringLiteral("Done!")), QStringLiteral("✅  Done!"));
    runner.set_error(QStringLiteral("ffmpeg exited with code 1"));
    QCOMPARE(runner.status_label->text(),
             failure_status_text(QStringLiteral("ffmpeg exited with code 1")));
    QCOMPARE(failure_status_text(QStringLiteral("x")), QStringLiteral("❌  x"));
}

void TestJobNotices::notice_body_and_folder_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<JobOutputKind>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("folder");
    // A file is named in the notice and its parent is opened; a folder is both named and opened
    // itself.
    QTest::newRow("file") << "/videos/out/clip cut.mp4" << JobOutputKind::File
                          << "✅  Done!\nclip cut.mp4"
                          << "/videos/out";
    QTest::newRow("batch folder") << "/videos/Reelsmith Output" << JobOutputKind::Folder
                                  << "✅  Done!\nReelsmith Output"
                                  << "/videos/Reelsmith Output";
    // A folder given with its trailing separator is still named, not left blank.
    QTest::newRow("folder with a trailing slash")
        << "/videos/shots/" << JobOutputKind::Folder << "✅  Done!\nshots"
        << "/videos/shots";
    QTest::newRow("folder through a parent folder")
        << "/videos/x/../shots" << JobOutputKind::Folder << "✅  Done!\nshots"
        << "/videos/shots";
    // Without an output the body is the status alone, with no line break after it, and the folder
    // is empty.
    QTest::newRow("no output") << "" << JobOutputKind::File << "✅  Done!"
                               << "";
}

void TestJobNotices::notice_body_and_folder()
{
    QFETCH(QString, output);
    QFETCH(JobOutputKind, kind);
    QFETCH(QString, body);
    QFETCH(QString, folder);
    // notice_body takes no kind: the last part of the path is the name for a file and a folder
    // alike.
    QCOMPARE(JobNotices::notice_body(QStringLiteral("✅  Done!"), output), body);
    // The folder the notice's action opens.
    QCOMPARE(output_folder(output, kind), folder);
}

void TestJobNotices::a_job_ending_while_inactive_is_told_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("trim succeeds") << "trim" << true;
    QTest::newRow("advanced fails") << "advanced" << false;
}

void TestJobNotices::a_job_ending_while_inactive_is_told()
{
    QFETCH(QString, key);
    QFETCH(bool, succeeds);

    FakeNotifications service;
    // QDBusConnection has no default constructor, so this starts as an unconnected placeholder
    // that serve replaces.
    QDBusConnection service_bus(QStringLiteral("unset"));
    const auto served = serve(service, &service_bus);
    QVERIFY(served);
    const std::vector<PageDef> table = page_of_table(key);
    QCOMPARE(table.size(), size_t(1));
    MainWindow window(table);
    window.notices()->use_bus(connect_as(QStringLiteral("app")));
    QList<QUrl> opened;
    // Stands in for the real opener, so the click is recorded and no file manager starts.
    window.notices()->open_url = [&opened](const QUrl &url) {
        opened << url;
        return true;
    };
    window.show();
    // The window must be inactive before the job ends, since an end in the active window sends no
    // notice.
    QVERIFY(deactivate(window));

    QTemporaryDir folder(_dir.filePath(QStringLiteral("told-XXXXXX")));
    const QString out = folder.filePath(QStringLiteral("out"));
    ToolPage *page = qobject_cast<ToolPage *>(test::page_of(window, key));
    QVERIFY(page);
    QString name;
    if (key == QLatin1String("trim")) {
        QVERIFY(run_trim(window, out));
        name = QFileInfo(_clip).fileName();
        QVERIFY(QFileInfo::exists(QDir(out).filePath(name)));
    } else {
        // The command runs in its input's folder, which the notice names.
        auto *advanced = qobject_cast<AdvancedPage *>(page);
        // The input does not exist, so ffmpeg exits with an error and the row gets its failure.
        advanced->cmd_edit->setPlainText(QStringLiteral("ffmpeg -i \"%1\" \"%2\"")
                                             .arg(folder.filePath(QStringLiteral("missing.mp4")),
                                                  folder.filePath(QStringLiteral("o.mp4"))));
        QVERIFY(test::start_and_wait(page->runner));
        name = QFileInfo(folder.path()).fileName();
    }
    const QString status = page->runner->status_label->text();
    QCOMPARE(status.startsWith(QStringLiteral("✅")), succeeds);

    QTRY_COMPARE_WITH_TIMEOUT(service.notices.size(), 1, 5000);
    QCOMPARE(service.notices[0].summary, table.front().label);
    // For the trim row this is "✅  Done!", a line break and "source clip.mp4"; for the failing row
    // it is the error status above the folder's name.
    QCOMPARE(service.notices[0].body, status + u'\n' + name);
    if (!succeeds) {
        // A failure leaves nothing to open.
        QVERIFY(service.notices[0].actions.isEmpty());
        return;
    }
    // The list alternates key and label, so these two strings are one action.
    QCOMPARE(service.notices[0].actions,
             (QStringList{DesktopNotifier::OPEN_ACTION, DesktopNotifier::OPEN_ACTION_LABEL}));

    // The user clicks the notice: the output's folder opens.
    QDBusMessage invoked = QDBusMessage::createSignal(
        NOTIFICATIONS_PATH, NOTIFICATIONS, QStringLiteral("ActionInvoked"));
    // ActionInvoked carries an unsigned id and then the action's key; the uint keeps the
    // argument's D-Bus type right.
    invoked << uint(41) << DesktopNotifier::OPEN_ACTION;
    QVERIFY(service_bus.send(invoked));
    QTRY_COMPARE_WITH_TIMEOUT(opened, QList<QUrl>{QUrl::fromLocalFile(out)}, 5000);
}

void TestJobNotices::a_job_ending_in_the_active_window_is_not_told()
{
    FakeNotifications service;
    const auto served = serve(service);
    QVERIFY(served);
    MainWindow window(page_of_table(QStringLiteral("trim")));
    window.notices()->use_bus(connect_as(QStringLiteral("app")));
    window.show();
    window.activateWindow();
    // Waits for the activation to take effect, otherwise the first job could end in a window not
    // yet active and be told rightly.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTemporaryDir folder(_dir.filePath(QStringLiteral("active-XXXXXX")));
    QVERIFY(run_trim(window, folder.filePath(QStringLiteral("first"))));
    // A second job, ended while the window is inactive, is told: the bus keeps the order of the
    // calls, so a notice of the first job would have come before it.
    QVERIFY(deactivate(window));
    QVERIFY(run_trim(window, folder.filePath(QStringLiteral("second"))));
    QTRY_COMPARE_WITH_TIMEOUT(service.notices.size(), 1, 5000);
    // The wait above returns at the first notice. If the first job had been told, that would be
    // its notice, and this pause lets the second one arrive and raise the count to 2.
    QTest::qWait(50);
    QCOMPARE(service.notices.size(), 1);
}

void TestJobNotices::a_cancelled_job_is_not_told()
{
    FakeNotifications service;
    const auto served = serve(service);
    QVERIFY(served);
    MainWindow window(page_of_table(QStringLiteral("advanced")));
    window.notices()->use_bus(connect_as(QStringLiteral("app")));
    window.show();
    QVERIFY(deactivate(window));
    auto *page = qobject_cast<AdvancedPage *>(test::page_of(window, QStringLiteral("advanced")));
    QVERIFY(page);

    // A source read at its own pace runs until it is cancelled.
    page->cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -re -f lavfi -i testsrc=size=320x240:rate=25 -f null -"));
    // Returns while the job is still running, which leaves time to press cancel.
    QVERIFY(test::press_start(page->runner));
    QVERIFY(page->runner->cancel_btn->isVisible());
    QTest::mouseClick(page->runner->cancel_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page->runner), 30000);
    QCOMPARE(page->runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
    QCOMPARE(window.notices()->launcher_fraction(), std::nullopt);

    // The next job's notice is the only one: the bus keeps the order of the calls.
    page->cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -f lavfi -i testsrc=size=320x240:rate=25:duration=0.2 -f null -"));
    QVERIFY(test::start_and_wait(page->runner));
    QCOMPARE(page->runner->status_label->text(), QStringLiteral("✅  Done!"));
    QTRY_COMPARE_WITH_TIMEOUT(service.notices.size(), 1, 5000);
    // Checking the first entry matters as much as the count: a notice of the cancelled job would
    // sit at index 0 and start with "❌".
    QVERIFY(service.notices[0].body.startsWith(QStringLiteral("✅  Done!\n")));
}

void TestJobNotices::without_a_service_or_a_bus_the_end_is_untouched_data()
{
    QTest::addColumn<bool>("bus");
    QTest::newRow("a bus without a notification service") << true;
    QTest::newRow("no bus") << false;
}

void TestJobNotices::without_a_service_or_a_bus_the_end_is_untouched()
{
    QFETCH(bool, bus);
    MainWindow window(page_of_table(QStringLiteral("trim")));
    // One row has a live bus on which nobody owns the notification name; the other has a
    // connection that was never opened. The job must end the same way in both.
    window.notices()->use_bus(bus ? connect_as(QStringLiteral("lonely"))
                                  : QDBusConnection(QStringLiteral("never connected")));
    window.show();
    QVERIFY(deactivate(window));

    QTemporaryDir folder(_dir.filePath(QStringLiteral("lonely-XXXXXX")));
    const QString out = folder.filePath(QStringLiteral("out"));
    QVERIFY(run_trim(window, out));
    auto *page = qobject_cast<ToolPage *>(test::page_of(window, QStringLiteral("trim")));
    QCOMPARE(page->runner->status_label->text(), QStringLiteral("✅  Done!"));
    QVERIFY(page->runner->log->toPlainText().startsWith(QStringLiteral("$ ")));
    QVERIFY(page->runner->shows_output());
    QCOMPARE(window.notices()->launcher_fraction(), std::nullopt);
    // The window still answers at once: the next start runs as the first did.
    QVERIFY(test::start_and_wait(page->runner));
    // Either mark passes: the first run's output is already in place, and what counts is that a
    // second run reaches its end.
    QVERIFY(page->runner->status_label->text().startsWith(QStringLiteral("❌")) ||
            page->runner->status_label->text().startsWith(QStringLiteral("✅")));
}

void TestJobNotices::the_launcher_shows_the_mean_of_the_running_jobs()
{
    LauncherListener listener;
    QVERIFY(listener.listen(connect_as(QStringLiteral("listener"))));
    QWidget window;
    // Owned by window, which deletes it. The pages and jobs are locals declared later, so they are
    // gone before that.
    auto *notices = new JobNotices(&window);
    notices->use_bus(connect_as(QStringLiteral("app")));
    // Reporting the window as active keeps the two job ends from sending notices, leaving only
    // launcher updates on the bus.
    notices->window_active = [] { return true; };
    Page convert(&window);
    Page trim(&window);
    notices->follow(&convert, QStringLiteral("Convert"));
    notices->follow(&trim, QStringLiteral("Trim / Cut"));

    ScriptedJob first(40);
    ScriptedJob second(80);
    // Emitted by hand before start(), so the job is followed before it can report. A followed job
    // without a report counts as 0.0, which differs from nullopt, the value when no job runs.
    emit convert.job_started(&first, QStringLiteral("/videos/a.mp4"), JobOutputKind::File);
    QCOMPARE(notices->launcher_fraction(), std::optional<double>(0.0));
    first.start();
    QTRY_COMPARE(notices->launcher_fraction(), std::optional<double>(0.4));
    emit trim.job_started(&second, QStringLiteral("/videos/b.mp4"), JobOutputKind::File);
    second.start();
    // Two pages run one job each: the launcher shows their mean.
    QTRY_COMPARE(notices->launcher_fraction(), std::optional<double>(0.6));
    first.let_go();
    // A finished job leaves the mean instead of counting as complete: 0.8 is the second job alone,
    // where counting the first as 1.0 would give 0.9.
    QTRY_COMPARE(notices->launcher_fraction(), std::optional<double>(0.8));
    second.let_go();
    QTRY_COMPARE(notices->launcher_fraction(), std::nullopt);

    // Each state is a fraction and whether progress is shown. The last one must be hidden before
    // the list is copied, or the copy could miss the end.
    QTRY_VERIFY_WITH_TIMEOUT(!listener.states().isEmpty() && !listener.states().last().second,
                             5000);
    const QList<std::pair<double, bool>> seen = listener.states();
    QVERIFY2(seen.contains(std::pair{0.6, true}), qPrintable(QString::number(seen.size())));
    QCOMPARE(seen.last(), (std::pair{0.0, false}));
}

void TestJobNotices::the_launcher_follows_a_real_job()
{
    LauncherListener listener;
    QVERIFY(listener.listen(connect_as(QStringLiteral("listener"))));
    MainWindow window(page_of_table(QStringLiteral("trim")));
    window.notices()->use_bus(connect_as(QStringLiteral("app")));
    window.show();

    QTemporaryDir folder(_dir.filePath(QStringLiteral("launcher-XXXXXX")));
    auto *page = qobject_cast<TrimPage *>(test::page_of(window, QStringLiteral("trim")));
    QVERIFY(test::choose_inputs(*page, {_clip}, folder.filePath(QStringLiteral("out"))));
    QVERIFY(test::wait_for_probe(page));
    QVERIFY(test::press_start(page->runner));
    // While the job runs the launcher shows its progress.
    QVERIFY(window.notices()->launcher_fraction().has_value());
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page->runner), 60000);
    QCOMPARE(page->runner->status_label->text(), QStringLiteral("✅  Done!"));
    QCOMPARE(window.notices()->launcher_fraction(), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!listener.states().isEmpty() && !listener.states().last().second,
                             5000);
    // At least one shown state and the final hidden one. The number in between depends on how fast
    // the trim runs, so it is left open.
    QVERIFY(listener.states().size() >= 2);
    QVERIFY(listener.states().first().second);
    QCOMPARE(listener.states().last(), (std::pair{0.0, false}));
}

// Supplies a main() with a QApplication, which the widgets need. The moc include follows because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestJobNotices)
#include "test_job_notices.moc"

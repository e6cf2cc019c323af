/*
 * Starts jobs inside a real window, closes or deletes that window, then checks how long it took
 * and whether job threads and child processes are gone. Most tests recognise their ffmpeg by a
 * path on its command line, the marker, so a marker must not be reused between tests that share
 * the temporary directory. The probe test follows a process id written to a file instead. Each
 * test first waits until the child really runs, because closing earlier would have nothing to end.
 * Wrapper scripts take the place of ffmpeg or ffprobe where a slow or hanging tool is needed.
 */
#include "app/engine/process/job.h"
#include "app/engine/system/settings.h"
#include "app/main_window.h"
#include "app/pages/advanced.h"
#include "app/pages/presets.h"
#include "app/pages/resize.h"
#include "app/pages/screenshots.h"
#include "app/pages/tool_page.h"
#include "app/pages/trim.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace reelsmith;

// Closing the window, or destroying it, while jobs run must end every job thread and leave no
// ffmpeg child behind.
class TestShutdown : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void closing_cancels_a_silent_job_data();
    void closing_cancels_a_silent_job();
    void destroying_the_window_ends_a_silent_job();
    void close_gives_up_waiting_after_three_seconds();
    void closing_during_a_probe_ends_it_data();
    void closing_during_a_probe_ends_it();
    void closing_with_a_job_on_every_page_leaves_no_child();

private:
    // Shared by all the tests and deleted with the test object, so file names inside it must
    // differ from test to test.
    QTemporaryDir _dir;
};

namespace {

// A job that does not listen to cancel for a while.
class StubbornJob : public Job
{
public:
    explicit StubbornJob(int busy_ms)
        : _busy_ms(busy_ms)
    {
    }

protected:
    void run() override
    {
        // Blocks the whole thread, so a cancel request goes unseen until the sleep is over.
        QThread::msleep(_busy_ms);
        emit finished_error(QStringLiteral("Cancelled by user."));
    }

private:
    int _busy_ms;
};

class StubbornPage : public Page
{
public:
    void start_job(Job *job)
    {
        // The job is handed to the page before it starts, so that current_job() returns it when
        // the window closes.
        _replace_worker(job);
        job->start();
    }
};

// A window with this single page leaves no other page's work to affect the timing or the process
// search.
std::vector<PageDef> advanced_only()
{
    return {{QStringLiteral("advanced"), QStringLiteral("Advanced"), [](QWidget *parent) {
                 return static_cast<Page *>(new AdvancedPage(parent));
             }}};
}

// Starts a silent, long real ffmpeg on the window's Advanced page.
void start_silent_job(MainWindow &window, const QString &marker)
{
    auto *page = window.findChild<AdvancedPage *>();
    QVERIFY(page);
    // With "-v quiet -nostats" ffmpeg prints nothing, so cancelling cannot depend on a line of
    // output arriving. "-re" paces the source at real time, which makes "-t 600" last ten minutes,
    // far beyond the timeouts here. The quotes keep a path with spaces in one argument.
    page->cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -v quiet -nostats -re -f lavfi -i testsrc=size=320x240:rate=25 "
                       "-t 600 -f nut \"%1\"")
            .arg(marker));
    QTest::mouseClick(page->runner->run_btn, Qt::LeftButton);
    // The marker is the output path, so a match means that this very ffmpeg has been started.
    QTRY_VERIFY_WITH_TIMEOUT(!test::processes_matching(marker).isEmpty(), 15000);
}

} // namespace

void TestShutdown::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    // Settings are redirected before the first window is built, so that the tests neither read nor
    // change the user's own.
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
}

void TestShutdown::cleanupTestCase()
{
    // Runs after the last test, so a warning collected during any of them fails here.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestShutdown::closing_cancels_a_silent_job_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("ffmpeg itself") << false;
    // Only the wrapper used to be killed; the real ffmpeg it started went on writing.
    QTest::newRow("ffmpeg behind a wrapper script that does not exec") << true;
}

void TestShutdown::closing_cancels_a_silent_job()
{
    QFETCH(bool, wrapped);
    // Each row has its own marker, so a process left by the first row cannot be mistaken for one
    // of the second.
    const QString marker = _dir.filePath(wrapped ? QStringLiteral("wrapped-close-marker.nut")
                                                 : QStringLiteral("close-marker.nut"));
    const QString wrapper_folder = _dir.filePath(QStringLiteral("wrapper"));
    // Filled only for the wrapped row. Being declared before the window, it is destroyed after it,
    // so the chosen folder stays in force for the window's whole life.
    std::optional<test::FfmpegDirGuard> chosen;
    if (wrapped) {
        const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // Without "exec" the shell stays alive as the parent of the real ffmpeg: the job's direct
        // child is the script, and ffmpeg is a grandchild that must end as well. The real path is
        // looked up before the wrapper folder is chosen, so that the script does not call itself.
        QVERIFY(!test::wrap_ffmpeg(wrapper_folder, QStringLiteral("'%1' \"$@\"\nexit $?").arg(real))
                     .isEmpty());
        chosen.emplace(wrapper_folder);
    }
    MainWindow window(advanced_only());
    window.show();
    start_silent_job(window, marker);
    auto *page = window.findChild<AdvancedPage *>();

    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.close());
    // The silent job notices the request well within the close handler's wait.
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
    // Checked without running the event loop, so the thread and the processes must be gone by the
    // time close() returns.
    QVERIFY(!page->current_job()->isRunning());
    QVERIFY(test::processes_matching(marker).isEmpty());
    // Polled, because a signal from a job's thread reaches the label only once the main thread
    // handles events again.
    QTRY_COMPARE(page->runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
}

void TestShutdown::destroying_the_window_ends_a_silent_job()
{
    const QString marker = _dir.filePath(QStringLiteral("destroy-marker.nut"));
    auto *window = new MainWindow(advanced_only());
    window->show();
    start_silent_job(*window, marker);
    // Deleting sends no close event, so the destructors alone must end the job. The page goes with
    // the window, which leaves only the process list to check.
    delete window;
    QVERIFY(test::processes_matching(marker).isEmpty());
}

void TestShutdown::close_gives_up_waiting_after_three_seconds()
{
    // The factory ignores the parent it is given, so the search below relies on the window
    // adopting the page.
    std::vector<PageDef> rows{{QStringLiteral("advanced"),
                               QStringLiteral("Advanced"),
                               [](QWidget *) { return static_cast<Page *>(new StubbornPage); }}};
    auto *window = new MainWindow(rows);
    window->show();
    // StubbornPage has no Q_OBJECT and cannot be searched for by its own type. The cast holds
    // because the only row builds that class.
    auto *page = static_cast<StubbornPage *>(window->findChild<Page *>());
    QVERIFY(page);
    page->start_job(new StubbornJob(4500));

    QElapsedTimer timer;
    timer.start();
    QVERIFY(window->close());
    const qint64 waited = timer.elapsed();
    // The lower bound leaves 100 ms of tolerance below three seconds. The upper one stays under
    // the job's 4500 ms, so a close that waited for the job to finish would fail. At about 3000 ms
    // the job still has some 1500 ms to sleep, which the next check confirms.
    QVERIFY2(waited >= 2900 && waited < 4400, qPrintable(QString::number(waited)));
    QVERIFY(page->current_job()->isRunning());
    // Destroying the window now waits for the job instead of tearing its thread down.
    delete window;
}

void TestShutdown::closing_during_a_probe_ends_it_data()
{
    QTest::addColumn<bool>("destroy"); // destroy the window instead of closing it

    QTest::newRow("closed") << false;
    QTest::newRow("destroyed") << true;
}

// An ffprobe that hangs (a stalled network share) must not outlive the window, nor keep it from
// closing for the probe's 30 seconds.
void TestShutdown::closing_during_a_probe_ends_it()
{
    QFETCH(bool, destroy);

    const QString tools = _dir.filePath(QStringLiteral("hanging-probe"));
    const QString pid_file = _dir.filePath(QStringLiteral("probe.pid"));
    // Both rows use this file; an old id left in it would end the wait below before the new probe
    // had started.
    QFile::remove(pid_file);
    // The shell writes its own id, and "exec" then turns that same process into the sleep, so the
    // id in the file is that of the hanging process.
    QVERIFY(!test::wrap_ffprobe(tools,
                                QStringLiteral("echo $$ > '%1'; exec /bin/sleep 30").arg(pid_file))
                 .isEmpty());
    set_custom_ffmpeg_dir(tools);
    const QString clip = _dir.filePath(QStringLiteral("clip.mp4"));
    // Creates an empty file, which is enough because the wrapper never reads its input.
    QVERIFY(QFile(clip).open(QIODevice::WriteOnly));

    std::vector<PageDef> rows{
        {QStringLiteral("trim"), QStringLiteral("Trim / Cut"), [](QWidget *parent) {
             return static_cast<Page *>(new TrimPage(parent));
         }}};
    auto window = std::make_unique<MainWindow>(rows);
    window->show();
    auto *page = window->findChild<TrimPage *>();
    page->drop->set_file(clip);
    // Returns an empty string until the script has written its id; trimmed() drops the newline
    // that echo adds.
    const auto read_pid = [&pid_file] {
        return QString::fromLatin1(test::read_file(pid_file)).trimmed();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!read_pid().isEmpty(), 10000);
    // A killed child keeps its /proc entry until its parent has reaped it, so the later check also
    // fails for a zombie.
    const QString process = QStringLiteral("/proc/") + read_pid();
    QVERIFY(QFileInfo::exists(process));

    QElapsedTimer timer;
    timer.start();
    if (destroy) {
        window.reset();
    } else {
        QVERIFY(window->close());
    }
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!QFileInfo::exists(process));
    // The chosen folder outlives the window, so it is reset for the tests that follow.
    set_custom_ffmpeg_dir(QString());
}

// The real window with every page, each running a real ffmpeg that reads its input at its own
// pace (a wrapper puts "-re" in front), the Advanced page a long lavfi source: closing ends all
// of them, and every job thread with them.
void TestShutdown::closing_with_a_job_on_every_page_leaves_no_child()
{
    const QDir root(_dir.filePath(QStringLiteral("every page")));
    QVERIFY(QDir().mkpath(root.path()));
    const QString tools = root.filePath(QStringLiteral("paced"));
    // Placed before all other arguments, "-re" applies to the first input, so a job on the
    // 60-second clip needs about a minute.
    QVERIFY(!test::wrap_ffmpeg(tools, QStringLiteral("set -- -re \"$@\"")).isEmpty());
    const test::FfmpegDirGuard paced(tools);
    // A minute of a tiny picture and a tone: each job would take that long.
    const QString clip = root.filePath(QStringLiteral("minute.mp4"));
    QVERIFY(test::make_clip(clip,
                            60,
                            {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"},
                            true,
                            QStringLiteral("64x48")));
    const QString copy = root.filePath(QStringLiteral("minute again.mp4"));
    QVERIFY(QFile::copy(clip, copy));

    MainWindow window;
    window.show();
    QStringList markers; // a text of each job's command line: its output folder
    QList<ProcessRunner *> runners;
    const QList<Page *> pages = window.findChildren<Page *>();
    for (Page *page : pages) {
        // The Advanced page takes a typed command instead of input files, so it is handled apart
        // from the tool pages.
        if (auto *advanced = qobject_cast<AdvancedPage *>(page)) {
            const QString marker = root.filePath(QStringLiteral("advanced.nut"));
            advanced->cmd_edit->setPlainText(
                QStringLiteral("ffmpeg -v quiet -nostats -re -f lavfi -i "
                               "testsrc=size=64x48:rate=25 -t 600 -f nut \"%1\"")
                    .arg(marker));
            advanced->runner->run_btn->click();
            markers << marker;
            runners << advanced->runner;
            continue;
        }
        auto *tool = qobject_cast<ToolPage *>(page);
        if (!tool)
            continue; // About runs no ffmpeg
        if (auto *presets = qobject_cast<PresetsPage *>(tool))
            QVERIFY(test::select_preset(*presets, QStringLiteral("MKV Lossless (FFV1)")));
        if (auto *resize = qobject_cast<ResizePage *>(tool))
            resize->preset->setCurrentIndex(resize->preset->count() - 1);
        if (auto *screenshots = qobject_cast<ScreenshotsPage *>(tool))
            QVERIFY(test::select_value(screenshots->mode, QStringLiteral("interval")));
        // A class name such as "reelsmith::TrimPage" is cut to "TrimPage", which gives every tool
        // page its own output folder.
        const QString folder = root.filePath(
            QString::fromLatin1(tool->metaObject()->className()).section(QStringLiteral("::"), -1));
        // Asked by class name, which needs no MergePage header. Merging gets two inputs, the other
        // pages one.
        const bool merge = tool->inherits("reelsmith::MergePage");
        QVERIFY(test::choose_inputs(
            *tool, merge ? QStringList{clip, copy} : QStringList{clip}, folder));
        runners << test::runner_of(*tool);
        runners.last()->run_btn->click();
        // The slash keeps a folder from matching another whose name merely begins the same way.
        markers << folder + u'/';
    }
    // Guards against a page being skipped unnoticed; a new page that runs a job changes this
    // number.
    QCOMPARE(markers.size(), 10);
    for (const QString &marker : markers)
        QTRY_VERIFY2_WITH_TIMEOUT(
            !test::processes_matching(marker).isEmpty(), qPrintable(marker), 30000);
    // Starting them all takes time, so this makes sure that the first jobs have not finished
    // before the close.
    for (const Page *page : pages) {
        if (page->current_job())
            QVERIFY(page->current_job()->isRunning());
    }

    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.close());
    const qint64 closing = timer.elapsed();
    // Every marker lies below this folder, so one search covers all the jobs.
    QVERIFY(test::processes_matching(root.path()).isEmpty());
    int ended = 0;
    for (const Page *page : pages) {
        if (const Job *job = page->current_job()) {
            QVERIFY(job->isFinished());
            ++ended;
        }
    }
    // Pages without a job are passed over above, so the count proves that each started job was
    // seen to finish.
    QCOMPARE(ended, markers.size());
    // Each job was cancelled in its turn and ended well within its three seconds.
    QVERIFY2(closing < 3000, qPrintable(QString::number(closing)));
    for (const ProcessRunner *runner : runners)
        QTRY_COMPARE(runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
}

QTEST_MAIN(TestShutdown)
#include "test_shutdown.moc"

// Start-up and idle memory of the application against a bare QMainWindow of the same size. Both
// run as child processes of this program, interleaved round by round:
//
// - "app": the real start-up path (run_application with the page table: log file, application
//   look, every page, the background search for ffmpeg);
// - "bare": a QApplication showing an empty QMainWindow of 1280x800;
// - "app11" (an estimate, not a goal): the real start-up with all eleven rows of the page table,
//   the pages built so far filling them in turn.
//
// Start-up to first paint is measured from the moment this program starts the child to the first
// paint event of the child's window (any widget of it), both on CLOCK_MONOTONIC; the moment the
// first frame is complete (the event loop's next turn after that paint) is shown too. Idle memory
// is the child's resident size once the search for ffmpeg has answered and 500 ms more have
// passed without input.
//
// Usage: bench_startup [rounds]   (QT_QPA_PLATFORM=offscreen is set when no platform is given)

#include "app/main_window.h"
#include "app/startup.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace reelsmith;
using namespace reelsmith::bench;

namespace {

constexpr int IDLE_MS = 500;

// Watches a window from its first paint on, then prints
// "PAINT_NS FRAME_NS RSS_KIB PAGES STATUS" and quits the application.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *window, std::function<bool()> settled, std::function<QString()> status)
        : QObject(window)
        , _window(window)
        , _settled(std::move(settled))
        , _status(std::move(status))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (_paint_ns == 0 && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == _window) {
            _paint_ns = monotonic_ns();
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                _frame_ns = monotonic_ns();
                _wait_until_settled();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void _wait_until_settled()
    {
        if (_settled && !_settled()) {
            QTimer::singleShot(10, this, [this] { _wait_until_settled(); });
            return;
        }
        QTimer::singleShot(IDLE_MS, this, [this] {
            const Memory memory = memory_now();
            const int pages = _window->findChild<QStackedWidget *>()
                                  ? _window->findChild<QStackedWidget *>()->count()
                                  : 0;
            QString status = _status ? _status() : QStringLiteral("-");
            std::printf("%lld %lld %lld %d %s\n",
                        static_cast<long long>(_paint_ns),
                        static_cast<long long>(_frame_ns),
                        static_cast<long long>(memory.rss_kib),
                        pages,
                        qPrintable(status.replace(QLatin1Char(' '), QLatin1Char('_'))));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

    QWidget *_window = nullptr;
    std::function<bool()> _settled;
    std::function<QString()> _status;
    qint64 _paint_ns = 0;
    qint64 _frame_ns = 0;
};

// The eleven rows of the page table, each filled with one of the pages built so far in turn: an
// estimate of the start-up once every page exists.
std::vector<PageDef> eleven_pages()
{
    const QStringList keys{QStringLiteral("presets"),
                           QStringLiteral("convert"),
                           QStringLiteral("trim"),
                           QStringLiteral("audio"),
                           QStringLiteral("filters"),
                           QStringLiteral("merge"),
                           QStringLiteral("resize"),
                           QStringLiteral("screenshots"),
                           QStringLiteral("metadata"),
                           QStringLiteral("advanced"),
                           QStringLiteral("about")};
    std::vector<PageDef> table;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const PageDef &built = PAGE_DEFS[std::size_t(i) % PAGE_DEFS.size()];
        table.push_back({keys[i], built.label, built.create});
    }
    return table;
}

int run_app_child(int &argc, char **argv, bool eleven)
{
    StartupOptions options;
    if (eleven)
        options.page_defs = eleven_pages();
    options.window_shown = [](MainWindow &window) {
        new FirstPaint(
            &window,
            [&window] { return !window.checking_ffmpeg(); },
            [&window] { return window.ffmpeg_button()->text(); });
    };
    return run_application(argc, argv, options);
}

int run_bare_child(int &argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 800);
    window.show();
    new FirstPaint(&window, nullptr, nullptr);
    return app.exec();
}

// The start-up path's steps one by one, with the same calls as run_application, timed from
// main(); prints "NAME=NS ..." (CLOCK_MONOTONIC at the end of each step) and quits at the first
// paint.
int run_phases_child(int &argc, char **argv)
{
    QStringList marks;
    const auto mark = [&marks](const char *name) {
        marks << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(monotonic_ns());
    };
    mark("main");
    _setup_logging();
    write_log_record(LogLevel::Info,
                     QStringLiteral("Reelsmith starting – ") + platform_description());
    mark("log_file");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    mark("application");
    apply_application_look(app);
    mark("look");
    MainWindow window;
    mark("window");
    window.show();
    mark("show");
    struct Watch : QObject
    {
        QWidget *window = nullptr;
        std::function<void()> painted;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget *>(watched)->window() == window)
                std::exchange(painted, nullptr)();
            return false;
        }
    } watch;
    watch.window = &window;
    watch.painted = [&] {
        mark("first_paint");
        QTimer::singleShot(0, &app, [&] {
            mark("frame");
            std::printf("%s\n", qPrintable(marks.join(QLatin1Char(' '))));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    };
    app.installEventFilter(&watch);
    return app.exec();
}

struct Run
{
    double paint_ms = 0;
    double frame_ms = 0;
    double rss_mib = 0;
    int pages = 0;
    QString status;
};

Run run_child(const QString &mode, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--child"), mode});
    const qint64 start = monotonic_ns();
    process.start();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr,
                     "%s child failed: %s\n",
                     qPrintable(mode),
                     process.readAllStandardError().constData());
        std::exit(2);
    }
    const QList<QByteArray> fields = process.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 5) {
        std::fprintf(stderr, "%s child printed no figures\n", qPrintable(mode));
        std::exit(2);
    }
    return {(fields[0].toLongLong() - start) / 1e6,
            (fields[1].toLongLong() - start) / 1e6,
            fields[2].toLongLong() / 1024.0,
            fields[3].toInt(),
            QString::fromUtf8(fields[4]).replace(QLatin1Char('_'), QLatin1Char(' '))};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        int child_argc = 1;
        if (std::strcmp(argv[2], "app") == 0 || std::strcmp(argv[2], "app11") == 0)
            return run_app_child(child_argc, argv, std::strcmp(argv[2], "app11") == 0);
        if (std::strcmp(argv[2], "phases") == 0)
            return run_phases_child(child_argc, argv);
        return run_bare_child(child_argc, argv);
    }

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The children's settings and log file stay in the temporary folder; ffmpeg is found on the
    // search path.
    environment.insert(QStringLiteral("APPDATA"), folder.filePath(QStringLiteral("settings")));

    // One unmeasured start of each warms the file cache.
    run_child(QStringLiteral("app"), environment);
    run_child(QStringLiteral("bare"), environment);

    std::vector<Run> app_runs;
    std::vector<Run> bare_runs;
    std::vector<Run> eleven_runs;
    interleave(rounds,
               {[&] {
                    app_runs.push_back(run_child(QStringLiteral("app"), environment));
                    return app_runs.back().paint_ms;
                },
                [&] {
                    bare_runs.push_back(run_child(QStringLiteral("bare"), environment));
                    return bare_runs.back().paint_ms;
                },
                [&] {
                    eleven_runs.push_back(run_child(QStringLiteral("app11"), environment));
                    return eleven_runs.back().paint_ms;
                }});

    const auto median_of = [](const std::vector<Run> &runs, double Run::*field) {
        std::vector<double> values;
        for (const Run &run : runs)
            values.push_back(run.*field);
        return median(values);
    };
    const double app_paint = median_of(app_runs, &Run::paint_ms);
    const double bare_paint = median_of(bare_runs, &Run::paint_ms);
    const double app_frame = median_of(app_runs, &Run::frame_ms);
    const double bare_frame = median_of(bare_runs, &Run::frame_ms);
    const double app_rss = median_of(app_runs, &Run::rss_mib);
    const double bare_rss = median_of(bare_runs, &Run::rss_mib);

    say(QStringLiteral("medians of %1 interleaved rounds; the application has %2 pages, its status "
                       "button said \"%3\"")
            .arg(rounds)
            .arg(app_runs.back().pages)
            .arg(app_runs.back().status));
    say(QStringLiteral("first paint event: app %1 ms, bare %2 ms; first frame complete: app %3 ms, "
                       "bare %4 ms (ratio %5)")
            .arg(fixed(app_paint), fixed(bare_paint), fixed(app_frame), fixed(bare_frame))
            .arg(fixed(app_frame / bare_frame, 2)));
    say(QStringLiteral("idle resident memory: app %1 MiB, bare %2 MiB")
            .arg(fixed(app_rss), fixed(bare_rss)));
    const double eleven_paint = median_of(eleven_runs, &Run::paint_ms);
    const double eleven_rss = median_of(eleven_runs, &Run::rss_mib);
    say(QStringLiteral("estimate with all 11 rows of the page table (the pages built so far "
                       "repeated): first paint %1 ms (ratio %2), idle memory %3 MiB (ratio %4)")
            .arg(fixed(eleven_paint),
                 fixed(eleven_paint / bare_paint, 2),
                 fixed(eleven_rss),
                 fixed(eleven_rss / bare_rss, 2)));
    // Where the application's start-up goes: its steps one by one, medians of several starts.
    std::vector<QString> names;
    std::map<QString, std::vector<double>> steps;
    for (int round = 0; round < std::max(rounds, 3); ++round) {
        QProcess process;
        process.setProcessEnvironment(environment);
        const qint64 start = monotonic_ns();
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), QStringLiteral("phases")});
        process.waitForFinished(60000);
        qint64 previous = start;
        names.clear();
        for (const QByteArray &field : process.readAllStandardOutput().simplified().split(' ')) {
            const QList<QByteArray> pair = field.split('=');
            if (pair.size() != 2)
                continue;
            const QString name = QString::fromLatin1(pair[0]);
            names.push_back(name);
            steps[name].push_back((pair[1].toLongLong() - previous) / 1e6);
            previous = pair[1].toLongLong();
        }
    }
    QStringList breakdown;
    for (const QString &name : names)
        breakdown << QStringLiteral("%1 %2").arg(name, fixed(median(steps[name])));
    say(QStringLiteral("application start-up by step, ms (each from the end of the one before; "
                       "\"main\" from the start of the process): ") +
        breakdown.join(QStringLiteral(", ")));

    report(QStringLiteral("start-up to first paint / bare QMainWindow"),
           QStringLiteral("%1 (%2 ms / %3 ms)")
               .arg(fixed(app_paint / bare_paint, 2), fixed(app_paint), fixed(bare_paint)),
           QStringLiteral("<= 5.0"),
           app_paint / bare_paint <= 5.0);
    report(QStringLiteral("idle memory / bare window (%1 pages)").arg(app_runs.back().pages),
           QStringLiteral("%1 (%2 MiB / %3 MiB)")
               .arg(fixed(app_rss / bare_rss, 2), fixed(app_rss), fixed(bare_rss)),
           QStringLiteral("<= 1.5"),
           app_rss / bare_rss <= 1.5);
    return 0;
}

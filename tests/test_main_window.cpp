#include "app/ffmpeg_backend/job.h"
#include "app/ffmpeg_backend/settings.h"
#include "app/main_window.h"
#include "app/widgets/common/layout_helpers.h"
#include "app/pages/page.h"
#include "app/styles.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

using namespace reelsmith;

namespace {

class PlainPage : public Page
{
    Q_OBJECT

public:
    using Page::Page;
};

// A job that runs until it is cancelled, or, when told to ignore cancelling, until released.
class TestJob : public Job
{
    Q_OBJECT

public:
    explicit TestJob(bool ignores_cancel)
        : _ignores_cancel(ignores_cancel)
    {
    }
    ~TestJob() override
    {
        release();
        wait();
    }

    void release() { _released.store(true); }

protected:
    void run() override
    {
        while (!_released.load()) {
            if (!_ignores_cancel && is_cancelled())
                return;
            msleep(5);
        }
    }

private:
    const bool _ignores_cancel;
    std::atomic<bool> _released{false};
};

class JobPage : public Page
{
    Q_OBJECT

public:
    using Page::Page;

    void start(Job *job)
    {
        _replace_worker(job);
        job->start();
    }
};

std::vector<PageDef> plain_pages(const QStringList &keys)
{
    std::vector<PageDef> table;
    for (const QString &key : keys)
        table.push_back({key, key.toUpper(), [] { return new PlainPage; }});
    return table;
}

QString fake_ffmpeg(const QString &folder)
{
    QDir().mkpath(folder);
    return test::write_script(folder + QStringLiteral("/ffmpeg"),
                              QStringLiteral("echo 'ffmpeg version 9.9-test Copyright (c) tests'\n"
                                             "exit 0\n"));
}

QStringList checked_keys(const MainWindow &window)
{
    QStringList keys;
    for (const SidebarButton *button : window.nav_buttons()) {
        if (button->isChecked())
            keys.append(button->icon_name());
    }
    return keys;
}

const QString NOT_FOUND_TEXT = QStringLiteral("✗ FFmpeg not found — Click to configure");
const QString READY_TEXT = QStringLiteral("✓ FFmpeg ready");

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void first_page_data();
    void first_page();
    void clicking_a_button_navigates();
    void sidebar_buttons_keep_fixed_height();

    void icon_templates_data();
    void icon_templates();
    void gradient_stripe_paints_three_stops();

    void status_button_looks_data();
    void status_button_looks();
    void folder_choice_stores_bin_sub_folder();
    void folder_without_ffmpeg_warns_and_stores_nothing();
    void cancelled_chooser_does_nothing();
    void settings_write_failure_is_not_fatal();

    void close_cancels_running_jobs();
    void close_does_not_wait_past_limit();

private:
    std::unique_ptr<QTemporaryDir> _tmp;
    QString _settings;
    QByteArray _saved_path;
};

void TestMainWindow::initTestCase()
{
    test::install_destroyed_warning_guard();
    QApplication::setQuitOnLastWindowClosed(false);
    // The look of the running program, whose button rules also set a minimum height.
    qApp->setStyleSheet(GLOBAL_STYLE);
    _saved_path = qgetenv("PATH");
}

void TestMainWindow::init()
{
    _tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(_tmp->isValid());
    _settings = test::use_settings_root(_tmp->filePath(QStringLiteral("appdata")));
    // Nothing to be found unless a test puts it there.
    qputenv("PATH", "");
}

void TestMainWindow::cleanup()
{
    qputenv("PATH", _saved_path);
    _tmp.reset();
}

void TestMainWindow::cleanupTestCase()
{
    QVERIFY2(test::destroyed_warnings().isEmpty(),
             qPrintable(test::destroyed_warnings().join('\n')));
}

// --- navigation ------------------------------------------------------------------------------

void TestMainWindow::first_page_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");

    QTest::newRow("presets among others")
        << QStringList{"convert", "presets", "about"} << "presets";
    QTest::newRow("no presets row: first row") << QStringList{"trim", "advanced"} << "trim";
    QTest::newRow("empty table: nothing") << QStringList{} << "";
}

void TestMainWindow::first_page()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);

    const MainWindow window(plain_pages(keys));
    QCOMPARE(window.stack()->count(), keys.size());
    QCOMPARE(window.nav_buttons().size(), keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QCOMPARE(window.page_map().value(keys[i], -1), int(i));
        QCOMPARE(window.nav_buttons()[i]->text(), QStringLiteral("  ") + keys[i].toUpper());
    }
    if (expected.isEmpty()) {
        QVERIFY(checked_keys(window).isEmpty());
        return;
    }
    QCOMPARE(window.stack()->currentIndex(), window.page_map().value(expected));
    QCOMPARE(checked_keys(window), QStringList{expected});
}

void TestMainWindow::clicking_a_button_navigates()
{
    const MainWindow window(plain_pages({"presets", "convert", "about"}));
    SidebarButton *convert = window.nav_buttons()[1];

    convert->click();
    QCOMPARE(window.stack()->currentIndex(), 1);
    QCOMPARE(checked_keys(window), QStringList{"convert"});

    // A checkable button unchecks itself on a second click; navigation must check it again.
    convert->click();
    QCOMPARE(window.stack()->currentIndex(), 1);
    QCOMPARE(checked_keys(window), QStringList{"convert"});
    QCOMPARE(convert->styleSheet(), SidebarButton::_base_style(true));
    QCOMPARE(window.nav_buttons()[0]->styleSheet(), SidebarButton::_base_style(false));

    window.nav_buttons()[2]->click();
    QCOMPARE(window.stack()->currentIndex(), 2);
    QCOMPARE(checked_keys(window), QStringList{"about"});
}

void TestMainWindow::sidebar_buttons_keep_fixed_height()
{
    // The application sheet's button "min-height" used to replace the fixed height when a button
    // was polished, and the sidebar rows collapsed to the text height.
    MainWindow window(plain_pages({"presets", "convert", "about"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.nav_buttons()[1]->click();
    QCoreApplication::processEvents();
    for (const SidebarButton *button : window.nav_buttons())
        QCOMPARE(button->height(), 46);
}

// --- icons and stripe ------------------------------------------------------------------------

void TestMainWindow::icon_templates_data()
{
    QTest::addColumn<QString>("key");
    for (const char *key : {"convert",
                            "trim",
                            "audio",
                            "filters",
                            "merge",
                            "resize",
                            "screenshots",
                            "metadata",
                            "advanced",
                            "presets",
                            "about"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void TestMainWindow::icon_templates()
{
    QFETCH(QString, key);
    QCOMPARE(ICONS.size(), 11);

    const QString svg = ICONS.value(key);
    QVERIFY(svg.startsWith(QStringLiteral(
        "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"{color}\" stroke-width=\"1.8\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\">")));
    QVERIFY(svg.endsWith(QStringLiteral("/></svg>")));
    QCOMPARE(svg.count(QStringLiteral("{color}")), 1);

    // The colour must reach the strokes, and the rest of the square stays transparent.
    const QImage image = _svg_icon(key, QStringLiteral("#FF0000"), 32)
                             .pixmap(32, 32)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    bool red = false;
    bool other_colour = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() < 200)
                continue;
            if (c.red() > 200 && c.green() < 40 && c.blue() < 40)
                red = true;
            else
                other_colour = true;
        }
    }
    QVERIFY(red);
    QVERIFY(!other_colour);
}

void TestMainWindow::gradient_stripe_paints_three_stops()
{
    GradientStripe stripe;
    QCOMPARE(stripe.height(), 3);
    stripe.resize(401, 3);
    const QImage image = stripe.grab().toImage();

    const auto near = [](QRgb pixel, const QString &expected) {
        const QColor a = QColor::fromRgb(pixel);
        const QColor b(expected);
        return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 &&
               qAbs(a.blue() - b.blue()) <= 6;
    };
    QVERIFY(near(image.pixel(0, 1), ACCENT));
    QVERIFY(near(image.pixel(200, 1), ACCENT2));
    QVERIFY(near(image.pixel(400, 1), ACCENT3));
}

// --- FFmpeg status and folder choice ---------------------------------------------------------

void TestMainWindow::status_button_looks_data()
{
    QTest::addColumn<QString>("setup");

    QTest::newRow("no ffmpeg anywhere") << "none";
    QTest::newRow("fake ffmpeg in the chosen folder") << "chosen";
    QTest::newRow("real ffmpeg on the search path") << "real";
}

void TestMainWindow::status_button_looks()
{
    QFETCH(QString, setup);

    QString expected_tooltip;
    if (setup == QLatin1String("chosen")) {
        const QString folder = _tmp->filePath(QStringLiteral("tools"));
        fake_ffmpeg(folder);
        set_custom_ffmpeg_dir(folder);
        expected_tooltip =
            QStringLiteral("Using: ") + folder + QStringLiteral("/ffmpeg\nClick to change");
    } else if (setup == QLatin1String("real")) {
        qputenv("PATH", _saved_path);
    }

    MainWindow window(plain_pages({"presets"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto *button = qobject_cast<const WrappingButton *>(window.ffmpeg_button());
    QVERIFY(button);
    // The whole text is painted: it wraps inside the sidebar instead of being cut at its edges.
    const QString painted = button->wrapped_text(button->width());
    QCOMPARE(QString(painted).replace(u'\n', u' '), button->text());
    const int lines = int(painted.count(u'\n')) + 1;
    QVERIFY(button->height() >= lines * button->fontMetrics().height());
    if (setup == QLatin1String("none")) {
        QCOMPARE(button->text(), NOT_FOUND_TEXT);
        QCOMPARE(button->toolTip(),
                 QStringLiteral("Click to select FFmpeg installation directory"));
        QVERIFY(button->styleSheet().contains(QStringLiteral("color: ") + DANGER));
        QVERIFY(button->styleSheet().contains(QStringLiteral("font-weight: 700")));
        return;
    }
    QCOMPARE(button->text(), READY_TEXT);
    if (expected_tooltip.isEmpty()) {
        QVERIFY2(button->toolTip().startsWith(QStringLiteral("Using: ")),
                 qPrintable(button->toolTip()));
        QVERIFY(button->toolTip().endsWith(QStringLiteral("ffmpeg\nClick to change")));
    } else {
        QCOMPARE(button->toolTip(), expected_tooltip);
    }
    QVERIFY(button->styleSheet().contains(QStringLiteral("color: ") + ACCENT3));
    QVERIFY(!button->styleSheet().contains(QStringLiteral("font-weight")));
}

void TestMainWindow::folder_choice_stores_bin_sub_folder()
{
    const QString install = _tmp->filePath(QStringLiteral("FFmpeg"));
    fake_ffmpeg(install + QStringLiteral("/bin"));

    MainWindow window(plain_pages({"presets"}));
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);

    QString caption;
    window.choose_directory = [&](QWidget *, const QString &text) {
        caption = text;
        return install;
    };
    int warnings = 0;
    window.show_warning = [&](QWidget *, const QString &, const QString &) { ++warnings; };

    window.ffmpeg_button()->click();

    QCOMPARE(caption, QStringLiteral("Select FFmpeg Directory (folder containing ffmpeg.exe)"));
    QCOMPARE(warnings, 0);
    QFile config(_settings + QStringLiteral("/config.json"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const auto json = nlohmann::ordered_json::parse(config.readAll().toStdString());
    QCOMPARE(QString::fromStdString(json.dump()),
             QString::fromStdString(nlohmann::ordered_json{
                 {"ffmpeg_dir", (install + QStringLiteral("/bin")).toStdString()}}
                                        .dump()));
    QCOMPARE(window.ffmpeg_button()->text(), READY_TEXT);
    QCOMPARE(window.ffmpeg_button()->toolTip(),
             QStringLiteral("Using: ") + install + QStringLiteral("/bin/ffmpeg\nClick to change"));
}

void TestMainWindow::folder_without_ffmpeg_warns_and_stores_nothing()
{
    const QString empty = _tmp->filePath(QStringLiteral("no ffmpeg here"));
    QDir().mkpath(empty);

    MainWindow window(plain_pages({"presets"}));
    window.choose_directory = [&](QWidget *, const QString &) { return empty; };
    QStringList shown;
    window.show_warning = [&](QWidget *, const QString &title, const QString &text) {
        shown << title << text;
    };

    window._configure_ffmpeg();

    QCOMPARE(shown,
             (QStringList{QStringLiteral("FFmpeg Not Found"),
                          QStringLiteral("No valid ffmpeg executable found in:\n") + empty +
                              QStringLiteral(
                                  "\n\nPlease select the directory containing ffmpeg.exe\n"
                                  "(usually the 'bin' folder inside your FFmpeg installation).\n\n"
                                  "Download FFmpeg from: https://ffmpeg.org/download.html")}));
    QVERIFY(!QFile::exists(_settings + QStringLiteral("/config.json")));
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
}

void TestMainWindow::cancelled_chooser_does_nothing()
{
    MainWindow window(plain_pages({"presets"}));
    window.choose_directory = [](QWidget *, const QString &) { return QString(); };
    int warnings = 0;
    window.show_warning = [&](QWidget *, const QString &, const QString &) { ++warnings; };

    window._configure_ffmpeg();

    QCOMPARE(warnings, 0);
    QVERIFY(!QFile::exists(_settings + QStringLiteral("/config.json")));
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
}

void TestMainWindow::settings_write_failure_is_not_fatal()
{
    // A folder in the place of config.json makes writing the settings fail.
    QVERIFY(QDir().mkpath(_settings + QStringLiteral("/config.json")));
    const QString chosen = _tmp->filePath(QStringLiteral("chosen"));
    fake_ffmpeg(chosen);

    MainWindow window(plain_pages({"presets"}));
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
    // From now on a search would succeed, so a refresh would show up on the button.
    qputenv("PATH", QFile::encodeName(chosen));

    window.choose_directory = [&](QWidget *, const QString &) { return chosen; };
    int warnings = 0;
    window.show_warning = [&](QWidget *, const QString &, const QString &) { ++warnings; };

    window._configure_ffmpeg();

    QCOMPARE(warnings, 0);
    QVERIFY(QFileInfo(_settings + QStringLiteral("/config.json")).isDir());
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
}

// --- closing ---------------------------------------------------------------------------------

void TestMainWindow::close_cancels_running_jobs()
{
    std::vector<PageDef> table{
        {QStringLiteral("presets"), QStringLiteral("Presets"), [] { return new JobPage; }},
        {QStringLiteral("convert"), QStringLiteral("Convert"), [] { return new JobPage; }},
        {QStringLiteral("trim"), QStringLiteral("Trim / Cut"), [] { return new JobPage; }},
        {QStringLiteral("about"), QStringLiteral("About"), [] { return new PlainPage; }},
    };
    MainWindow window(table);
    auto *first = new TestJob(false);
    auto *second = new TestJob(false);
    auto *ended = new TestJob(false);
    static_cast<JobPage *>(window.stack()->widget(0))->start(first);
    static_cast<JobPage *>(window.stack()->widget(1))->start(second);
    static_cast<JobPage *>(window.stack()->widget(2))->start(ended);
    ended->release();
    QVERIFY(ended->wait(5000));
    window.show();
    QVERIFY(first->isRunning());
    QVERIFY(second->isRunning());

    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.close());
    QVERIFY(timer.elapsed() < 2500);

    QVERIFY(!window.isVisible());
    QVERIFY(first->is_cancelled());
    QVERIFY(first->isFinished());
    QVERIFY(second->is_cancelled());
    QVERIFY(second->isFinished());
    QVERIFY(!ended->is_cancelled());
}

void TestMainWindow::close_does_not_wait_past_limit()
{
    std::vector<PageDef> table{
        {QStringLiteral("presets"), QStringLiteral("Presets"), [] { return new JobPage; }},
    };
    MainWindow window(table);
    auto *stubborn = new TestJob(true);
    static_cast<JobPage *>(window.stack()->widget(0))->start(stubborn);
    window.show();

    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.close());
    const qint64 elapsed = timer.elapsed();

    QVERIFY(!window.isVisible());
    QVERIFY(stubborn->is_cancelled());
    QVERIFY2(elapsed >= 2900 && elapsed < 4500, qPrintable(QString::number(elapsed)));
    QVERIFY(stubborn->isRunning());
    // The page still owns the job; once it gives in, the window can go.
    stubborn->release();
    QVERIFY(stubborn->wait(5000));
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"

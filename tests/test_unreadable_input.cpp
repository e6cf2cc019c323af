// How every page with a probe shows an input that ffprobe cannot read: the drop zone's warning
// mark and the info line's failure text in the error colour, until a readable file is chosen.
// Start stays allowed; ffmpeg then has the last word.

#include "app/pages/audio.h"
#include "app/pages/convert.h"
#include "app/pages/filters.h"
#include "app/pages/metadata.h"
#include "app/pages/presets.h"
#include "app/pages/resize.h"
#include "app/pages/screenshots.h"
#include "app/pages/trim.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;

namespace {

// A page with the two widgets that show how its input's probe went.
struct ProbedPage
{
    std::unique_ptr<ToolPage> page;
    FileDropZone *drop = nullptr;
    QLabel *info = nullptr;
};

template <typename PageClass> ProbedPage make()
{
    auto *page = new PageClass;
    return {std::unique_ptr<ToolPage>(page), page->drop, page->info_label};
}

ProbedPage make_page(const QString &key)
{
    if (key == QLatin1String("trim"))
        return make<TrimPage>();
    if (key == QLatin1String("audio"))
        return make<AudioPage>();
    if (key == QLatin1String("filters"))
        return make<FiltersPage>();
    if (key == QLatin1String("resize"))
        return make<ResizePage>();
    if (key == QLatin1String("screenshots"))
        return make<ScreenshotsPage>();
    if (key == QLatin1String("metadata"))
        return make<MetadataPage>();
    if (key == QLatin1String("convert"))
        return make<ConvertPage>();
    if (key == QLatin1String("presets"))
        return make<PresetsPage>();
    return {};
}

} // namespace

class TestUnreadableInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unreadable_input_is_marked_until_a_good_one_data();
    void unreadable_input_is_marked_until_a_good_one();
    void start_stays_allowed_and_a_good_file_then_converts_data();
    void start_stays_allowed_and_a_good_file_then_converts();

private:
    QTemporaryDir _dir;
    QString _clip;
    QString _fake;
};

void TestUnreadableInput::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    _clip = _dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(test::make_clip(_clip, 1));
    // Text named like media: ffprobe cannot read it.
    _fake = _dir.filePath(QStringLiteral("fake.mp4"));
    QVERIFY(test::write_file(_fake, "this is not media\n"));
}

void TestUnreadableInput::cleanupTestCase()
{
    QVERIFY2(test::destroyed_warnings().isEmpty(),
             qPrintable(test::destroyed_warnings().join(u'\n')));
}

void TestUnreadableInput::unreadable_input_is_marked_until_a_good_one_data()
{
    QTest::addColumn<QString>("key");
    for (const char *key :
         {"trim", "audio", "filters", "resize", "screenshots", "metadata", "convert", "presets"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

// fake.mp4 got the green check mark like a good file, and only a grey line (on Convert and
// Presets; nothing at all on the other pages) said that its probe had failed.
void TestUnreadableInput::unreadable_input_is_marked_until_a_good_one()
{
    QFETCH(QString, key);
    ProbedPage probed = make_page(key);
    QVERIFY(probed.page);
    ToolPage &page = *probed.page;
    const QString out = _dir.filePath(QStringLiteral("out-") + key);

    QVERIFY(test::choose_inputs(page, {_clip}, out));
    QVERIFY(test::wait_for_probe(&page));
    QCOMPARE(probed.drop->file_label->text(), QStringLiteral("✅  clip.mp4"));
    QCOMPARE(test::colour_of(probed.drop->file_label), ACCENT.toLower());
    QVERIFY(!probed.drop->is_marked_unreadable());
    const QString summary = probed.info->text();
    QVERIFY(!summary.isEmpty());
    QCOMPARE(test::colour_of(probed.info), TEXT_SECONDARY.toLower());
    const QString normal_sheet = probed.info->styleSheet();

    // The summary of the readable file before it does not stay.
    QVERIFY(test::choose_inputs(page, {_fake}, out));
    QVERIFY(test::wait_for_probe(&page));
    QCOMPARE(probed.drop->file_label->text(), QStringLiteral("⚠  fake.mp4"));
    QCOMPARE(test::colour_of(probed.drop->file_label), WARN.toLower());
    QVERIFY(probed.drop->is_marked_unreadable());
    QCOMPARE(probed.info->text(), PROBE_FAILED_TEXT);
    QCOMPARE(test::colour_of(probed.info), DANGER.toLower());
    // Only the colour changed: size and padding of the line stay.
    QCOMPARE(QString(probed.info->styleSheet()).replace(DANGER, TEXT_SECONDARY), normal_sheet);

    QVERIFY(test::choose_inputs(page, {_clip}, out));
    QVERIFY(test::wait_for_probe(&page));
    QCOMPARE(probed.drop->file_label->text(), QStringLiteral("✅  clip.mp4"));
    QCOMPARE(test::colour_of(probed.drop->file_label), ACCENT.toLower());
    QVERIFY(!probed.drop->is_marked_unreadable());
    QCOMPARE(probed.info->text(), summary);
    QCOMPARE(probed.info->styleSheet(), normal_sheet);
}

void TestUnreadableInput::start_stays_allowed_and_a_good_file_then_converts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("width");
    QTest::newRow("single file: trim, stream copy") << "trim"
                                                    << ".mp4"
                                                    << "320";
    QTest::newRow("batch: presets, MP4 WhatsApp at 480p") << "presets"
                                                          << ".mp4"
                                                          << "854";
}

void TestUnreadableInput::start_stays_allowed_and_a_good_file_then_converts()
{
    QFETCH(QString, key);
    QFETCH(QString, extension);
    QFETCH(QString, width);
    ProbedPage probed = make_page(key);
    QVERIFY(probed.page);
    ToolPage &page = *probed.page;
    page.show();
    if (auto *presets = qobject_cast<PresetsPage *>(&page))
        QVERIFY(test::select_preset(*presets, QStringLiteral("MP4 WhatsApp")));
    const QString out = _dir.filePath(QStringLiteral("run-") + key);
    ProcessRunner *runner = test::runner_of(page);
    QVERIFY(runner);

    // The warning does not hold the start back: ffmpeg runs and says what is wrong.
    QVERIFY(test::choose_inputs(page, {_fake}, out));
    QVERIFY(test::wait_for_probe(&page));
    QVERIFY(probed.drop->is_marked_unreadable());
    QVERIFY(runner->run_btn->isEnabled());
    QVERIFY(test::start_and_wait(runner));
    const QString failure = runner->status_label->text();
    QVERIFY2(failure.startsWith(QStringLiteral("❌  ffmpeg exited with code ")), qPrintable(failure));
    QVERIFY(page.current_job());
    QVERIFY(!QFileInfo::exists(QDir(out).filePath(QStringLiteral("fake") + extension)));

    QVERIFY(test::choose_inputs(page, {_clip}, out));
    QVERIFY(test::wait_for_probe(&page));
    QVERIFY(!probed.drop->is_marked_unreadable());
    QVERIFY(test::start_and_wait(runner));
    QCOMPARE(runner->status_label->text(), QStringLiteral("✅  Done!"));
    const QString written = QDir(out).filePath(QStringLiteral("clip") + extension);
    QCOMPARE(test::probe_entry(written, QStringLiteral("stream=width"), QStringLiteral("v:0")),
             width);
}

QTEST_MAIN(TestUnreadableInput)
#include "test_unreadable_input.moc"

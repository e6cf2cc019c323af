// The Audio, Filters and Resize pages refuse a start with the frame's messages, in the frame's
// order, and start nothing.

#include "app/pages/audio.h"
#include "app/pages/filters.h"
#include "app/pages/resize.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <system_error>

using namespace reelsmith;

// Each data row pairs one page with one reason to refuse. The single test fills in the page,
// clicks its start button and checks the message as well as the absence of side effects.
class TestStartRefusals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusal_data();
    void refusal();

private:
    QTemporaryDir _dir;
    // Both inputs are made once and lie directly in _dir, which is therefore the source folder in
    // every row.
    QString _clip;
    QString _song;
};

namespace {

// A page under test with the parts every tool page has.
struct Subject
{
    // Owns the page. The pointers below are taken from that page and are valid only as long as it
    // lives.
    std::unique_ptr<ToolPage> page;
    FileDropZone *drop = nullptr;
    OutputSelector *output = nullptr;
    ProcessRunner *runner = nullptr;
};

// A template, so that the parts are read through the concrete page type while ownership is held as
// a ToolPage.
template <class P> Subject subject_of(P *page)
{
    return {std::unique_ptr<ToolPage>(page), page->drop, page->output, page->runner};
}

// Any key other than "audio" and "filters" yields the Resize page, so a further page needs a
// branch of its own.
Subject make_page(const QString &key)
{
    if (key == QLatin1String("audio"))
        return subject_of(new AudioPage);
    if (key == QLatin1String("filters"))
        return subject_of(new FiltersPage);
    auto *resize = new ResizePage;
    // A size is chosen, so that only the refusal under test can stop the start.
    resize->preset->setCurrentIndex(resize->preset->findData(QStringLiteral("640x360")));
    return subject_of(resize);
}

} // namespace

void TestStartRefusals::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    _clip = _dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(test::make_clip(_clip, 1, {"-shortest"}, true, QStringLiteral("160x120")));
    _song = _dir.filePath(QStringLiteral("song.mp3"));
    // One second of a sine tone, encoded to MP3 as the file extension asks.
    QVERIFY(test::run_program(QStringLiteral("ffmpeg"),
                              {"-y",
                               "-loglevel",
                               "error",
                               "-f",
                               "lavfi",
                               "-i",
                               "sine=frequency=440:duration=1",
                               _song}) == 0);
}

void TestStartRefusals::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestStartRefusals::refusal_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("with_input");
    // FILE stands for the input, SOURCE_DIR for its folder, EXISTING for a folder that already
    // holds a file of the planned name.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("status");

    // The reason is taken from the system's own text for "not a directory", so the expected
    // message follows the platform's wording.
    const QString cannot_create =
        QStringLiteral("❌  Could not create output folder: ") +
        QString::fromLocal8Bit(std::make_error_code(std::errc::not_a_directory).message());
    for (const char *key : {"audio", "filters", "resize"}) {
        // The Audio page's default format is MP3, the others' MP4: each input has that extension.
        const QString name = qstrcmp(key, "audio") == 0 ? "song.mp3" : "clip.mp4";
        // Input and folder are both missing here, and the input message must win: this row pins
        // the order of the checks.
        QTest::addRow("%s: no input, no folder", key) << key << false << ""
                                                      << "❌  No input file selected.";
        QTest::addRow("%s: no input, a folder", key) << key << false << "SOURCE_DIR/out"
                                                     << "❌  No input file selected.";
        // Spaces and a tab must count as no folder at all.
        QTest::addRow("%s: blank folder", key) << key << true << "  \t "
                                               << "❌  No output folder specified.";
        // FILE/inside becomes a path like ".../song.mp3/inside", which cannot be created because
        // its parent is a file.
        QTest::addRow("%s: folder below a regular file", key)
            << key << true << "FILE/inside" << cannot_create;
        QTest::addRow("%s: the output would be the input", key)
            << key << true << "SOURCE_DIR"
            << "❌  Output folder must be different from the source folder for this format.";
        QTest::addRow("%s: the output exists", key)
            << key << true << "EXISTING"
            << QStringLiteral("❌  '%1' already exists in the output folder. Select another "
                              "folder.")
                   .arg(name);
    }
}

void TestStartRefusals::refusal()
{
    QFETCH(QString, key);
    QFETCH(bool, with_input);
    QFETCH(QString, folder);
    QFETCH(QString, status);

    const QString input = key == QLatin1String("audio") ? _song : _clip;
    // The X's are replaced by a unique suffix, so each row gets a fresh folder that is removed
    // when the row ends.
    QTemporaryDir existing(_dir.filePath(QStringLiteral("existing-XXXXXX")));
    QVERIFY(existing.isValid());
    // Carries the input's own file name, which is also the name planned for the output, so the two
    // collide in the EXISTING rows.
    const QString taken = existing.filePath(QFileInfo(input).fileName());
    QFile file(taken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not to be overwritten\n");
    file.close();
    const QDateTime written = QFileInfo(taken).lastModified();

    // The placeholders become real paths here because the data function cannot know this row's
    // temporary folder.
    folder.replace(QStringLiteral("EXISTING"), existing.path());
    folder.replace(QStringLiteral("FILE"), input);
    folder.replace(QStringLiteral("SOURCE_DIR"), _dir.path());

    Subject subject = make_page(key);
    // The page has to be shown, or the isVisible() check on the button below could not succeed.
    subject.page->show();
    if (with_input)
        subject.drop->set_file(input);
    // Waits until the page has finished reading the input, so that the click is judged by the
    // refusal rules alone.
    QVERIFY(test::wait_for_probe(subject.page.get()));
    subject.output->path_edit->setText(folder);
    QTest::mouseClick(subject.runner->run_btn, Qt::LeftButton);

    QCOMPARE(subject.runner->status_label->text(), status);
    // No job object may exist at all; a job that started and failed at once would be caught here.
    QVERIFY(!subject.page->current_job());
    QVERIFY(subject.runner->run_btn->isVisible());
    QCOMPARE(test::read_file(taken), QByteArray("not to be overwritten\n"));
    // The time stamp also catches a rewrite that happened to leave the same bytes.
    QCOMPARE(QFileInfo(taken).lastModified(), written);
    // A refused start without an input creates no folder either.
    if (!with_input)
        QVERIFY(!QFileInfo::exists(_dir.filePath(QStringLiteral("out"))));
}

QTEST_MAIN(TestStartRefusals)
#include "test_start_refusals.moc"

// What the job panel offers once a job has ended, through the real pages and the real ffmpeg:
// where the output went with "Open Folder" and "Open File", and a start button that ignores a
// click meant for the cancel button it replaced.

#include "app/pages/advanced.h"
#include "app/pages/convert.h"
#include "app/pages/screenshots.h"
#include "app/pages/trim.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace reelsmith;

namespace {

// Runs short ffmpeg jobs on the tool pages and checks what each page's runner shows afterwards.
// The fixture first makes a small clip in a temporary folder, which the table-driven test feeds to
// a trim, a batch conversion, a screenshot series and a typed command. The other two tests use
// generated video on the advanced page to check when the output line disappears and when a click
// on the start button counts. Two hooks of the runner, its URL opener and its clock, are replaced
// so that results can be checked exactly.
const QString DONE = QStringLiteral("✅  Done!");

} // namespace

// Qt Test calls the private slots in declared order, initTestCase first and cleanupTestCase last,
// and runs a test once per row of the slot with the same name plus _data. The rows share _dir, so
// each job writes to a folder of its own.
class TestAfterSuccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void shows_where_the_output_went_data();
    void shows_where_the_output_went();
    void output_line_goes_at_the_next_start_and_after_a_failure();
    void late_click_on_start_is_ignored();

private:
    // Only builds the path; nothing is created on disk.
    QString folder(const QString &name) const { return _dir.filePath(name); }

    QTemporaryDir _dir;
    QString _clip; // 2 s
};

void TestAfterSuccess::initTestCase()
{
    // Must come before any page exists, so that standard paths point to Qt's test locations and
    // not to the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    QVERIFY(QDir().mkpath(folder(QStringLiteral("in"))));
    _clip = folder(QStringLiteral("in/clip.mp4"));
    QVERIFY(test::make_clip(_clip, 2.0));
}

void TestAfterSuccess::cleanupTestCase()
{
    // Compares with an empty list so that a failure prints the collected warnings themselves.
    QCOMPARE(test::destroyed_warnings(), QStringList{});
}

void TestAfterSuccess::shows_where_the_output_went_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown"); // under the test's folder
    // True only where the job has a single output file; the other rows expect the file button to
    // stay hidden.
    QTest::addColumn<bool>("open_file");
    QTest::addColumn<QString>("success"); // the final status, unchanged

    QTest::newRow("trim: the file") << "trim"
                                    << "Output file: "
                                    << "trim/clip.mp4" << true << DONE;
    QTest::newRow("convert batch: the folder")
        << "convert"
        << "Output folder: "
        << "convert" << false << QStringLiteral("✅  Batch complete: 2 files processed!");
    QTest::newRow("screenshot series: the folder") << "series"
                                                   << "Output folder: "
                                                   << "series" << false << DONE;
    // A typed command runs in the folder of its first absolute input.
    QTest::newRow("advanced: the folder the command ran in") << "advanced"
                                                             << "Ran in: "
                                                             << "in" << false << DONE;
}

void TestAfterSuccess::shows_where_the_output_went()
{
    QFETCH(QString, page);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QFETCH(bool, open_file);
    QFETCH(QString, success);

    std::unique_ptr<ToolPage> tool;
    ProcessRunner *runner = nullptr;
    // The page key doubles as the output folder's name, which is why the "shown" values begin with
    // "trim", "convert" and "series". The advanced row does not use it: its command reads
    // in/clip.mp4, so "in" is expected.
    const QString out = folder(page);
    if (page == QLatin1String("trim")) {
        auto *trim = new TrimPage;
        tool.reset(trim);
        QVERIFY(test::choose_inputs(*trim, {_clip}, out));
        QVERIFY(test::wait_for_probe(trim));
        // One second of the two-second clip, so the trim is a real cut.
        trim->duration_input->setText(QStringLiteral("1"));
        runner = trim->runner;
    } else if (page == QLatin1String("convert")) {
        auto *convert = new ConvertPage;
        tool.reset(convert);
        const QString second = folder(QStringLiteral("in/second.mp4"));
        // QFile::copy refuses to overwrite, so this name must not exist yet in the shared folder.
        // The second input is what makes the final status count 2 files.
        QVERIFY(QFile::copy(_clip, second));
        QVERIFY(test::prepare_batch_page(*convert, {_clip, second}, out));
        // Copying both streams avoids re-encoding and keeps the batch quick.
        QVERIFY(test::select_value(convert->vcodec, QStringLiteral("copy")));
        QVERIFY(test::select_value(convert->acodec, QStringLiteral("copy")));
        runner = convert->runner;
    } else if (page == QLatin1String("series")) {
        auto *shots = new ScreenshotsPage;
        tool.reset(shots);
        QVERIFY(test::choose_inputs(*shots, {_clip}, out));
        QVERIFY(test::wait_for_probe(shots));
        QVERIFY(test::select_value(shots->mode, QStringLiteral("interval")));
        shots->interval->setValue(1);
        runner = shots->runner;
    } else {
        auto *advanced = new AdvancedPage;
        tool.reset(advanced);
        // The quotes keep the path one argument even if it holds spaces. The null muxer writes no
        // file, leaving only a folder to report.
        advanced->cmd_edit->setPlainText(QStringLiteral("ffmpeg -i \"%1\" -f null -").arg(_clip));
        runner = advanced->runner;
    }
    // The size of a page in the window: a narrower one shortens the output line further.
    tool->resize(1060, 700);
    // isVisible() is true only when the ancestors are shown too, so the button checks below need
    // the page on screen.
    tool->show();
    QList<QUrl> opened;
    // Records the URL instead of opening a file manager, and returns true to report success.
    runner->open_url = [&opened](const QUrl &url) {
        opened << url;
        return true;
    };

    QVERIFY(test::start_and_wait(runner));
    QCOMPARE(runner->status_label->text(), success);
    const QString path = folder(shown);
    QVERIFY(runner->shows_output());
    QCOMPARE(runner->output_label->text(), caption + QDir::toNativeSeparators(path));
    QCOMPARE(runner->output_label->toolTip(), QDir::toNativeSeparators(path));
    QVERIFY(runner->open_folder_btn->isVisible());
    QCOMPARE(runner->open_file_btn->isVisible(), open_file);

    QTest::mouseClick(runner->open_folder_btn, Qt::LeftButton);
    // For the trim row, trim/clip.mp4 gives the folder trim; the other rows already name a folder.
    const QString opened_folder = open_file ? QFileInfo(path).absolutePath() : path;
    // Comparing the whole list also proves that one click opened exactly one URL.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(opened_folder)});
    QVERIFY(QFileInfo(opened_folder).isDir());
    if (open_file) {
        QTest::mouseClick(runner->open_file_btn, Qt::LeftButton);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last(), QUrl::fromLocalFile(path));
        // The link must lead to a playable result, so the file is probed for a video stream.
        QCOMPARE(
            test::probe_entry(path, QStringLiteral("stream=codec_type"), QStringLiteral("v:0")),
            QStringLiteral("video"));
    }
    if (page == QLatin1String("series")) {
        QCOMPARE(test::probe_entry(out + QStringLiteral("/clip_0001.png"),
                                   QStringLiteral("stream=codec_name")),
                 QStringLiteral("png"));
    }
}

void TestAfterSuccess::output_line_goes_at_the_next_start_and_after_a_failure()
{
    AdvancedPage page;
    page.show();
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -f lavfi -i testsrc=duration=0.2:size=320x240 -f null -"));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), DONE);
    // The line has to be there first, or its absence after the next start would prove nothing.
    QVERIFY(page.runner->shows_output());

    // A job that runs until it is cancelled.
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -re -f lavfi -i testsrc=duration=60:size=320x240 -f null -"));
    QVERIFY(test::press_start(page.runner));
    QVERIFY(page.runner->cancel_btn->isVisible());
    // Checked while the second job is still running: the first job's line goes at the start, not
    // at the end.
    QVERIFY(!page.runner->shows_output());
    QVERIFY(!page.runner->open_folder_btn->isVisible());
    // Gives ffmpeg a moment to run; with -re it reads in real time, so the 60 s source cannot
    // finish before the cancel.
    QTest::qWait(200);
    QTest::mouseClick(page.runner->cancel_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
    QVERIFY(!page.runner->shows_output());
    QVERIFY(!page.runner->open_folder_btn->isVisible());
}

// A job that ended on its own puts the start button where the cancel button was; a click meant
// for Cancel used to start the next job at once.
void TestAfterSuccess::late_click_on_start_is_ignored()
{
    AdvancedPage page;
    page.show();
    qint64 now = 100000;
    // The lambda reads now by reference, so the clock stands at 100000 until the test moves it,
    // however long ffmpeg really takes.
    page.runner->now_ms = [&now] { return now; };
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -f lavfi -i testsrc=duration=0.2:size=320x240 -f null -"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QVERIFY(page.runner->cancel_btn->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(), DONE);
    // Kept to tell later whether a click created another job.
    const Job *ended = page.current_job();
    QVERIFY(ended);

    // 599 ms after the end, at 100599, the click is still ignored: same job, same buttons, same
    // status.
    now += 599;
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QCOMPARE(page.current_job(), ended);
    QVERIFY(page.runner->run_btn->isVisible());
    QVERIFY(!page.runner->cancel_btn->isVisible());
    QCOMPARE(page.runner->status_label->text(), DONE);

    // At 100600, 600 ms after the end, the click counts. Together the two steps pin the limit to
    // the millisecond.
    now += 1;
    // Cleared so that the "Done" expected below can only come from the second run.
    page.runner->status_label->clear();
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QVERIFY(page.runner->cancel_btn->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(), DONE);
}

QTEST_MAIN(TestAfterSuccess)
#include "test_after_success.moc"

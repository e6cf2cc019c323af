#include "app/ffmpeg_backend/job.h"
#include "app/pages/trim.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace reelsmith;

class TestTrimPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void frame_and_texts();
    void dropping_a_file_probes_and_suggests();
    void cuts_by_re_encoding();
    void cuts_by_stream_copy();
    void refuses_an_existing_output();
    void validation_data();
    void validation();
    void non_media_file_keeps_the_info_and_fails_in_ffmpeg();
    void input_suffix_data();
    void input_suffix();

private:
    QTemporaryDir _dir;
    QString _clip;
};

namespace {

bool finished(const ProcessRunner *runner)
{
    const QString status = runner->status_label->text();
    return status.startsWith(QStringLiteral("✅")) || status.startsWith(QStringLiteral("❌"));
}

// Drops local files on a widget the way a file manager does.
void drop_files(QWidget *target, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

void TestTrimPage::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    // Four seconds with a key frame every five frames, so stream copy cuts close to the asked time.
    _clip = _dir.filePath(QStringLiteral("source clip.mp4"));
    QVERIFY(test::make_clip(_clip,
                            4,
                            {"-c:v", "libx264", "-g", "5", "-pix_fmt", "yuv420p", "-c:a", "aac",
                             "-shortest"}));
}

void TestTrimPage::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestTrimPage::frame_and_texts()
{
    TrimPage page;
    QCOMPARE(page.start_time->placeholderText(), QStringLiteral("HH:MM:SS.mmm  (e.g. 00:01:30.000)"));
    QCOMPARE(page.end_time->placeholderText(), QStringLiteral("HH:MM:SS.mmm  (e.g. 00:05:00.000)"));
    QCOMPARE(page.duration_input->placeholderText(),
             QStringLiteral("Alternative: duration in seconds (e.g. 30)"));
    QCOMPARE(page.copy_check->text(), QStringLiteral("Stream copy (no re-encoding – fast, lossless)"));
    QVERIFY(page.copy_check->isChecked());
    QVERIFY(page.output->is_directory_mode());
    QVERIFY(page.info_label->text().isEmpty());

    QStringList headings;
    for (auto *label : page.findChildren<QLabel *>()) {
        const QString kind = label->property("class").toString();
        if (kind == QLatin1String("heading") || kind == QLatin1String("subheading")
            || kind == QLatin1String("section"))
            headings << kind + u':' + label->text();
    }
    QVERIFY(headings.contains(QStringLiteral("heading:Trim / Cut")));
    QVERIFY(headings.contains(QStringLiteral("section:INPUT")));
    QVERIFY(headings.contains(QStringLiteral("section:TIME RANGE")));
    QVERIFY(headings.contains(QStringLiteral("section:OUTPUT")));
}

void TestTrimPage::dropping_a_file_probes_and_suggests()
{
    TrimPage page;
    drop_files(page.drop, {_clip});
    QCOMPARE(page.drop->filepath(), _clip);
    QVERIFY(page.media_info().has_value());
    QCOMPARE(page.info_label->text(),
             QStringLiteral("Duration: 00:00:04.000  •  320x240  •  Video: h264  •  Audio: aac"));
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));

    // A folder the user typed is never replaced by a later selection.
    page.output->path_edit->setText(QStringLiteral("/somewhere/else"));
    page.drop->set_file(_clip);
    QCOMPARE(page.output->output_path(), QStringLiteral("/somewhere/else"));
}

void TestTrimPage::cuts_by_re_encoding()
{
    TrimPage page;
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("re-encoded"));
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder);
    page.start_time->setText(QStringLiteral(" 00:00:01 "));
    page.end_time->setText(QStringLiteral("00:00:02"));
    page.copy_check->setChecked(false);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder).filePath(QStringLiteral("source clip.mp4"));
    QVERIFY(QFile::exists(output));
    // Start and End both given: the segment from 1 s to 2 s, not a 2 s run from 1 s.
    const double length = test::probe_duration(output);
    QVERIFY2(qAbs(length - 1.0) < 0.15, qPrintable(QString::number(length)));
    QVERIFY(page.runner->log->toPlainText().contains(QStringLiteral("-ss 00:00:01 -to 00:00:02 -i ")));
}

void TestTrimPage::cuts_by_stream_copy()
{
    TrimPage page;
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("copied"));
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder);
    page.start_time->setText(QStringLiteral("1"));
    page.duration_input->setText(QStringLiteral("2"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder).filePath(QStringLiteral("source clip.mp4"));
    const double length = test::probe_duration(output);
    QVERIFY2(qAbs(length - 2.0) < 0.3, qPrintable(QString::number(length)));
    QVERIFY(page.runner->log->toPlainText().contains(QStringLiteral(" -t 2 -c copy ")));
}

void TestTrimPage::refuses_an_existing_output()
{
    TrimPage page;
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("twice"));
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder);
    page.duration_input->setText(QStringLiteral("1"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder).filePath(QStringLiteral("source clip.mp4"));
    const QFileInfo before(output);
    const Job *first_job = page.current_job();
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  'source clip.mp4' already exists in the output folder. Select "
                            "another folder."));
    QCOMPARE(page.current_job(), first_job);
    const QFileInfo after(output);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
}

void TestTrimPage::validation_data()
{
    QTest::addColumn<bool>("with_input");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("status");

    QTest::newRow("no input, no folder") << false << "" << "❌  No input file selected.";
    QTest::newRow("blank folder") << true << "   " << "❌  No output folder specified.";
    QTest::newRow("folder below a regular file")
        << true << "FILE/inside" << "❌  Could not create output folder: Not a directory";
    QTest::newRow("the input's own folder")
        << true << "SOURCE_DIR"
        << "❌  Output folder must be different from the source folder for this format.";
}

void TestTrimPage::validation()
{
    QFETCH(bool, with_input);
    QFETCH(QString, folder);
    QFETCH(QString, status);

    folder.replace(QStringLiteral("FILE"), _clip);
    folder.replace(QStringLiteral("SOURCE_DIR"), _dir.path());
    TrimPage page;
    page.show();
    if (with_input)
        page.drop->set_file(_clip);
    page.output->path_edit->setText(folder);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QCOMPARE(page.runner->status_label->text(), status);
    QVERIFY(!page.current_job());
    QVERIFY(page.runner->run_btn->isVisible());
}

void TestTrimPage::non_media_file_keeps_the_info_and_fails_in_ffmpeg()
{
    const QString text_file = _dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a media file\n");
    file.close();

    TrimPage page;
    page.show();
    page.drop->set_file(_clip);
    const QString info = page.info_label->text();
    QVERIFY(!info.isEmpty());
    drop_files(page.drop, {text_file});
    QCOMPARE(page.drop->filepath(), text_file);
    QCOMPARE(page.info_label->text(), info);
    QVERIFY(!page.media_info().has_value());

    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished(page.runner), 30000);
    QVERIFY2(page.runner->status_label->text().startsWith(
                 QStringLiteral("❌  ffmpeg exited with code ")),
             qPrintable(page.runner->status_label->text()));
    // Without a probe result no percentage was ever shown.
    QCOMPARE(page.runner->progress->value(), 0);
}

void TestTrimPage::input_suffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain") << "/a/clip.MKV" << ".MKV";
    QTest::newRow("two dots") << "/a/x.tar.gz" << ".gz";
    QTest::newRow("none") << "/a/clip" << "";
    QTest::newRow("dot file") << "/a/.profile" << "";
    QTest::newRow("dot file with extension") << "/a/..hidden.mp4" << ".mp4";
}

void TestTrimPage::input_suffix()
{
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    QCOMPARE(reelsmith::input_suffix(path), suffix);
}

QTEST_MAIN(TestTrimPage)
#include "test_trim_page.moc"

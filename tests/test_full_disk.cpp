#include "app/pages/convert.h"
#include "app/pages/trim.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace reelsmith;

// Jobs whose output folder runs out of space or goes away while they run: the job panel must
// show a failure, never success, and a failed job must not leave an empty file that refuses the
// next attempt.
class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void full_folder_fails_and_the_retry_is_not_refused();
    void disk_filling_up_during_the_job_is_a_failure();
    void output_folder_removed_while_the_job_runs();
    void batch_goes_on_after_a_file_that_found_no_space();

private:
    // A small file system mounted at a fresh folder; skips the test where mounting is not allowed.
    QString small_folder(qint64 bytes);
    // Fills the file system of folder to its last byte; returns the filler file.
    static QString fill(const QString &folder);

    QTemporaryDir _dir;
    QString _clip;
    QStringList _mounts;
};

void TestFullDisk::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    _clip = _dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(test::make_clip(
        _clip, 3, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"}));
}

void TestFullDisk::cleanup()
{
    for (const QString &mount : std::as_const(_mounts))
        test::unmount(mount);
    _mounts.clear();
}

void TestFullDisk::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

QString TestFullDisk::small_folder(qint64 bytes)
{
    const QString folder = _dir.filePath(QStringLiteral("small-%1").arg(_mounts.size()));
    if (!QDir().mkpath(folder) || !test::mount_small_tmpfs(folder, bytes))
        return QString();
    _mounts.append(folder);
    return folder;
}

QString TestFullDisk::fill(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("filler"));
    QFile filler(path);
    if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
    }
    return path;
}

// The folder has no byte left: ffmpeg creates its output and cannot write to it.
void TestFullDisk::full_folder_fails_and_the_retry_is_not_refused()
{
    const QString folder = small_folder(256 * 1024);
    if (folder.isEmpty())
        QSKIP("this machine does not let the test mount a small file system");
    const QString filler = fill(folder);

    TrimPage page;
    page.show();
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->setText(folder);
    page.copy_check->setChecked(false);
    QVERIFY(test::start_and_wait(page.runner));
    QVERIFY2(
        page.runner->status_label->text().startsWith(QStringLiteral("❌  ffmpeg exited with code ")),
        qPrintable(page.runner->status_label->text()));
    // The empty file ffmpeg left is gone, so the retry below is not refused as "already exists".
    const QString output = QDir(folder).filePath(QStringLiteral("clip.mp4"));
    QVERIFY(!QFileInfo::exists(output));

    QVERIFY(QFile::remove(filler));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    QVERIFY(test::probe_duration(output) > 2.5);
}

// Room for the first part of the output only. ffmpeg 5.1 then reports "Error writing trailer" but
// exits with status 0, and the page said "Done!" for an unusable file. What it wrote goes (the
// output of a failed job is unusable and would refuse the retry).
void TestFullDisk::disk_filling_up_during_the_job_is_a_failure()
{
    const QString folder = small_folder(32 * 1024);
    if (folder.isEmpty())
        QSKIP("this machine does not let the test mount a small file system");

    TrimPage page;
    page.show();
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->setText(folder);
    page.copy_check->setChecked(false);
    QVERIFY(test::start_and_wait(page.runner));
    const QString status = page.runner->status_label->text();
    QVERIFY2(status.startsWith(QStringLiteral("❌  ")), qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("No space left on device")) ||
                 status.startsWith(QStringLiteral("❌  ffmpeg exited with code ")),
             qPrintable(status));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("clip.mp4"))));
}

// ffmpeg keeps writing into a folder that was removed under it and ends with exit status 0; the
// job must not call that a success.
void TestFullDisk::output_folder_removed_while_the_job_runs()
{
    const QString folder = _dir.filePath(QStringLiteral("vanishing"));
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {_clip}, folder));
    // Held to real time, so that the folder can go while ffmpeg writes.
    page.extra->setText(QStringLiteral("-vf realtime"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.runner->log->toPlainText().contains(QStringLiteral("time=")),
                             20000);
    QVERIFY(QDir(folder).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  ffmpeg finished, but the output file is missing: clip.mp4"));
}

// Every file of a batch into a full folder fails; each one still runs, in order, and the verdict
// names them all.
void TestFullDisk::batch_goes_on_after_a_file_that_found_no_space()
{
    const QString folder = small_folder(256 * 1024);
    if (folder.isEmpty())
        QSKIP("this machine does not let the test mount a small file system");
    fill(folder);
    QStringList inputs;
    for (const char *name : {"one.mp4", "two.mp4", "three.mp4"}) {
        inputs << _dir.filePath(QString::fromLatin1(name));
        QVERIFY(QFile::copy(_clip, inputs.last()) || QFileInfo::exists(inputs.last()));
    }

    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, inputs, folder));
    QVERIFY(test::start_and_wait(page.runner));
    const QString status = page.runner->status_label->text();
    QVERIFY2(status.startsWith(QStringLiteral("❌  Completed with 3 error(s): File 1: exit code ")),
             qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("; File 2: exit code ")) &&
                 status.contains(QStringLiteral("; File 3: exit code ")),
             qPrintable(status));
    const QString log = page.runner->log->toPlainText();
    QVERIFY(log.contains(QStringLiteral("  File 3 / 3")));
    for (const char *name : {"one.mp4", "two.mp4", "three.mp4"})
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(name))));
}

QTEST_MAIN(TestFullDisk)
#include "test_full_disk.moc"

// "Keep both" beside the refusal of a taken output name: the start is planned again with the next
// free name ("clip (2).mp4", "clip (3).mp4", …), through the real pages and the real ffmpeg.

#include "app/engine/queue/job_queue.h"
#include "app/pages/convert.h"
#include "app/pages/merge.h"
#include "app/pages/screenshots.h"
#include "app/pages/trim.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;

namespace {

// The exact status text for a single job that succeeds. Batches and queue additions end with other
// texts, which their tests pass to keep_both() instead.
const QString DONE = QStringLiteral("✅  Done!");

// Builds the complete message, so the comparison pins both the wording and the name: "clip.mp4"
// must appear quoted and without its folder.
QString taken_refusal(const QString &name)
{
    return QStringLiteral("❌  '%1' already exists in the output folder. Select another folder.")
        .arg(name);
}

// Gives an empty array when the file cannot be opened. That differs from the hash of an empty
// file, which still has 32 bytes, so a caller can tell unreadable from empty.
QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Presses start and expects the refusal of the taken name, with the offer to keep both.
void expect_taken(ProcessRunner *runner, const QString &name)
{
    // Without this, the text left by an earlier start could pass for the answer to this one.
    runner->status_label->clear();
    QVERIFY(test::press_start(runner));
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(runner), 30000);
    QCOMPARE(runner->status_label->text(), taken_refusal(name));
    QVERIFY(runner->offers_keep_both());
    // isVisible() is true only while the button and its parents are shown, so the page must be on
    // screen before this helper is called.
    QVERIFY(runner->keep_both_btn->isVisible());
}

// Presses "Keep both" and waits for the job's final status, which must be success.
void keep_both(ProcessRunner *runner, const QString &success = DONE)
{
    QVERIFY(test::keep_both_and_wait(runner, 60000));
    QCOMPARE(runner->status_label->text(), success);
    // A successful run uses the offer up; the next one has to come from a new refusal.
    QVERIFY(!runner->offers_keep_both());
}

// Asks for the type of the first video stream, so a file that merely exists under the expected
// name is not enough.
bool is_video(const QString &path)
{
    return test::probe_entry(path, QStringLiteral("stream=codec_type"), QStringLiteral("v:0")) ==
           QLatin1String("video");
}

} // namespace

// Drives the pages through the same pattern: make an output name taken, start and expect the
// refusal, press "Keep both", then check which names were written and that the files already there
// are unchanged. The clips made in initTestCase() are inputs shared by the tests and must stay as
// they are, while outputs go to folders of each test's own, so one test's files never make
// another's names taken.
class TestKeepBoth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void trim_keeps_both_twice();
    // Qt Test pairs a test with its data function by the "_data" suffix and runs the test once per
    // row, so the two have to be renamed together.
    void no_offer_beside_other_refusals_data();
    void no_offer_beside_other_refusals();
    void offer_goes_at_the_next_start();
    void convert_batch_keeps_both_for_every_taken_name();
    void keeping_both_passes_an_input_named_like_a_kept_name_data();
    void keeping_both_passes_an_input_named_like_a_kept_name();
    void keeping_both_still_refuses_two_inputs_of_one_name();
    void merge_keeps_both();
    void screenshots_keep_both_data();
    void screenshots_keep_both();

private:
    // Turns a name into a path below the temporary folder. Two tests have a local variable also
    // called "folder" that hides this method; there it needs "this->" or cannot be called plainly.
    QString folder(const QString &name) const { return _dir.filePath(name); }

    // Removes itself with all its contents when the test object is destroyed, so the tests do not
    // delete their outputs.
    QTemporaryDir _dir;
    QString _clip; // 2 s
    QStringList _batch;
};

void TestKeepBoth::initTestCase()
{
    // Redirects the standard locations to Qt's test folders. It comes before any page is created,
    // so that none looks up the user's own locations first.
    QStandardPaths::setTestModeEnabled(true);
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    QVERIFY(QDir().mkpath(folder(QStringLiteral("in"))));
    _clip = folder(QStringLiteral("in/clip.mp4"));
    QVERIFY(test::make_clip(_clip, 2.0));
    QVERIFY(QDir().mkpath(folder(QStringLiteral("batch"))));
    // Copies of one clip share codecs and frame size, so the batch differs only in its names and
    // can be merged or stream-copied.
    for (const char *name : {"a.mp4", "b.mp4", "c.mp4"}) {
        const QString copy = folder(QStringLiteral("batch/") + QLatin1String(name));
        QVERIFY(QFile::copy(_clip, copy));
        _batch << copy;
    }
}

void TestKeepBoth::cleanupTestCase()
{
    // The guard is installed once, before the first page, so this single comparison covers the
    // whole run.
    QCOMPARE(test::destroyed_warnings(), QStringList{});
}

void TestKeepBoth::trim_keeps_both_twice()
{
    TrimPage page;
    page.show();
    const QString out = folder(QStringLiteral("trim"));
    QVERIFY(test::choose_inputs(page, {_clip}, out));
    QVERIFY(test::wait_for_probe(&page));
    // Asks for one second of the two-second clip. The later check for more than 0.5 leaves room
    // for an inexact cut while still rejecting an empty or broken file.
    page.duration_input->setText(QStringLiteral("1"));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), DONE);
    QVERIFY(!page.runner->offers_keep_both());

    const QString first = out + QStringLiteral("/clip.mp4");
    const QByteArray first_sum = checksum(first);
    // An empty checksum would make the later comparisons meaningless: a file unreadable both times
    // would count as unchanged.
    QVERIFY(!first_sum.isEmpty());

    expect_taken(page.runner, QStringLiteral("clip.mp4"));
    // A failed QVERIFY or QCOMPARE inside a helper returns from the helper only. Without this
    // check the test would go on from a state that was never reached.
    if (QTest::currentTestFailed())
        return;
    keep_both(page.runner);
    if (QTest::currentTestFailed())
        return;
    const QString second = out + QStringLiteral("/clip (2).mp4");
    QVERIFY(is_video(second));
    QVERIFY(test::probe_duration(second) > 0.5);
    QCOMPARE(checksum(first), first_sum);
    const QByteArray second_sum = checksum(second);

    // The plain name is still taken: the next "Keep both" takes (3), leaving both others alone.
    expect_taken(page.runner, QStringLiteral("clip.mp4"));
    if (QTest::currentTestFailed())
        return;
    keep_both(page.runner);
    QVERIFY(is_video(out + QStringLiteral("/clip (3).mp4")));
    QCOMPARE(checksum(first), first_sum);
    QCOMPARE(checksum(second), second_sum);
}

void TestKeepBoth::no_offer_beside_other_refusals_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("folder"); // "<input>" for the input's own folder
    QTest::addColumn<QString>("refusal");

    QTest::newRow("trim: no output folder")
        << "trim"
        << "" << QStringLiteral("❌  No output folder specified.");
    // The clip is in/clip.mp4 and the output would also be called clip.mp4, so choosing the folder
    // "in" makes the two paths the same. Another number is not offered here, although the name
    // does exist.
    QTest::newRow("trim: the output would be the input")
        << "trim"
        << "<input>"
        << QStringLiteral(
               "❌  Output folder must be different from the source folder for this format.");
    QTest::newRow("convert: two inputs would create one name")
        << "convert"
        << "clash"
        << QStringLiteral(
               "❌  Multiple inputs would create 'copy.mp4'. Select a different output folder.");
}

void TestKeepBoth::no_offer_beside_other_refusals()
{
    QFETCH(QString, page);
    QFETCH(QString, folder);
    QFETCH(QString, refusal);

    ProcessRunner *runner = nullptr;
    // Both pages live until the end of the test because runner points into one of them; declared
    // inside the branches, they would be gone before the start.
    TrimPage trim;
    ConvertPage convert;
    if (page == QLatin1String("trim")) {
        trim.show();
        const QString out =
            folder == QLatin1String("<input>") ? QFileInfo(_clip).absolutePath() : folder;
        QVERIFY(test::choose_inputs(trim, {_clip}, out));
        QVERIFY(test::wait_for_probe(&trim));
        // The probe proposes a folder while the field is empty.
        trim.output->path_edit->setText(out);
        runner = trim.runner;
    } else {
        const QStringList copies =
            test::same_name_copies(this->folder(QStringLiteral("copies")), _clip);
        QCOMPARE(copies.size(), 2);
        // In this row the column is a folder name below the temporary folder, whereas the trim
        // rows use its value directly as the path.
        QVERIFY(test::prepare_batch_page(convert, copies, this->folder(folder)));
        runner = convert.runner;
    }
    QVERIFY(test::start_and_wait(runner));
    QCOMPARE(runner->status_label->text(), refusal);
    QVERIFY(!runner->offers_keep_both());
}

void TestKeepBoth::offer_goes_at_the_next_start()
{
    TrimPage page;
    page.show();
    const QString out = folder(QStringLiteral("offer"));
    QVERIFY(QDir().mkpath(out));
    test::PlantedFile taken(out + QStringLiteral("/clip.mp4"));
    QVERIFY(test::choose_inputs(page, {_clip}, out));
    QVERIFY(test::wait_for_probe(&page));
    expect_taken(page.runner, QStringLiteral("clip.mp4"));
    if (QTest::currentTestFailed())
        return;

    // Another refusal takes the offer away.
    page.output->path_edit->setText(QStringLiteral("   "));
    // A field holding only spaces counts as no folder, as the refusal compared below shows.
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  No output folder specified."));
    QVERIFY(!page.runner->offers_keep_both());

    // So does a start that runs.
    page.output->path_edit->setText(out);
    expect_taken(page.runner, QStringLiteral("clip.mp4"));
    // Nothing has been written to this folder yet, so clip.mp4 is free there and the start really
    // runs.
    page.output->path_edit->setText(folder(QStringLiteral("offer elsewhere")));
    page.duration_input->setText(QStringLiteral("1"));
    page.runner->status_label->clear();
    QVERIFY(test::press_start(page.runner));
    // Checked straight after the press, before waiting for the end: the offer has to go when the
    // job starts, not when it finishes.
    QVERIFY(!page.runner->offers_keep_both());
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), DONE);
    QVERIFY(!page.runner->offers_keep_both());
    QVERIFY(taken.untouched());
}

void TestKeepBoth::convert_batch_keeps_both_for_every_taken_name()
{
    ConvertPage page;
    const QString out = folder(QStringLiteral("convert"));
    // Of the three outputs a.mp4 and c.mp4 are taken and b.mp4 is free, so the batch mixes names
    // that need a number with one that does not.
    test::PlantedFile taken_a(out + QStringLiteral("/a.mp4"));
    test::PlantedFile taken_c(out + QStringLiteral("/c.mp4"));
    QVERIFY(test::prepare_batch_page(page, _batch, out));
    // With "copy" ffmpeg passes the streams through without encoding them again, which keeps the
    // batch quick.
    QVERIFY(test::select_value(page.vcodec, QStringLiteral("copy")));
    QVERIFY(test::select_value(page.acodec, QStringLiteral("copy")));

    // The refusal names only the first taken output, although c.mp4 is taken as well.
    expect_taken(page.runner, QStringLiteral("a.mp4"));
    if (QTest::currentTestFailed())
        return;
    // One offer for all the taken names of the batch.
    keep_both(page.runner, QStringLiteral("✅  Batch complete: 3 files processed!"));
    QVERIFY(is_video(out + QStringLiteral("/a (2).mp4")));
    QVERIFY(is_video(out + QStringLiteral("/b.mp4")));
    QVERIFY(is_video(out + QStringLiteral("/c (2).mp4")));
    // Keeping both numbers only the taken names; b.mp4 was free and must keep its plain name.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/b (2).mp4")));
    QVERIFY(taken_a.untouched());
    QVERIFY(taken_c.untouched());
}

void TestKeepBoth::keeping_both_passes_an_input_named_like_a_kept_name_data()
{
    QTest::addColumn<bool>("queued"); // a.mkv reserved by a waiting job, not on disk
    QTest::addColumn<bool>("to_queue");

    // The rows cross the two ways a name can be taken with the two ways of starting, since each
    // pair must arrive at the same kept names.
    QTest::newRow("a.mkv on disk, Start") << false << false;
    QTest::newRow("a.mkv on disk, Add to Queue") << false << true;
    QTest::newRow("a.mkv reserved by the queue, Start") << true << false;
    QTest::newRow("a.mkv reserved by the queue, Add to Queue") << true << true;
}

// "a.mp4" kept beside a taken "a.mkv" becomes "a (2).mkv", the name "a (2).mp4" would create:
// that input is not refused as a clash between inputs but is given the next free name.
void TestKeepBoth::keeping_both_passes_an_input_named_like_a_kept_name()
{
    QFETCH(bool, queued);
    QFETCH(bool, to_queue);

    // A new folder for each row, with the X's replaced by random characters, so neither outputs
    // nor queue.json carry over to the next row.
    QTemporaryDir dir(folder(QStringLiteral("numbered-XXXXXX")));
    QVERIFY(dir.isValid());
    // The order matters: a.mp4 is planned first and takes "a (2).mkv", which leaves the second
    // input without its plain name.
    const QStringList inputs{dir.filePath(QStringLiteral("in/a.mp4")),
                             dir.filePath(QStringLiteral("in/a (2).mp4"))};
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("in"))));
    for (const QString &input : inputs)
        QVERIFY(QFile::copy(_clip, input));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString plain = out + QStringLiteral("/a.mkv");
    // Declared before the pages that are given its address, so it is destroyed after them.
    JobQueue queue(dir.filePath(QStringLiteral("queue.json")));
    QStringList queued_outputs;

    // Stays null when the name is only reserved; the check at the end uses that to tell the two
    // cases apart.
    std::unique_ptr<test::PlantedFile> taken;
    ConvertPage first;
    if (queued) {
        first.set_queue(&queue, QStringLiteral("Convert"));
        // Only a.mp4 is queued, which reserves a.mkv without writing it.
        QVERIFY(test::prepare_batch_page(first, inputs.mid(0, 1), out));
        QVERIFY(test::select_value(first.fmt_combo, QStringLiteral(".mkv")));
        QVERIFY(test::add_to_queue_and_wait(first.runner));
        QCOMPARE(first.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));
        queued_outputs << plain;
    } else {
        taken = std::make_unique<test::PlantedFile>(plain);
    }

    ConvertPage page;
    page.set_queue(&queue, QStringLiteral("Convert"));
    QVERIFY(test::prepare_batch_page(page, inputs, out));
    QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".mkv")));
    QVERIFY(test::select_value(page.vcodec, QStringLiteral("copy")));
    QVERIFY(test::select_value(page.acodec, QStringLiteral("copy")));
    page.runner->status_label->clear();
    QVERIFY(to_queue ? test::add_to_queue_and_wait(page.runner)
                     : test::start_and_wait(page.runner));
    // A reserved name is refused in words of its own, but with the same offer as a name on disk.
    QCOMPARE(page.runner->status_label->text(),
             queued ? QStringLiteral("❌  'a.mkv' will be written by a job in the queue. Select "
                                     "another folder.")
                    : taken_refusal(QStringLiteral("a.mkv")));
    QVERIFY(page.runner->offers_keep_both());

    const QString second = out + QStringLiteral("/a (2).mkv");
    // The next free name after its own, numbered as every kept name is.
    const QString third = out + QStringLiteral("/a (2) (2).mkv");
    if (to_queue) {
        keep_both(page.runner, QStringLiteral("✅  Added 2 jobs to the queue."));
        queued_outputs << second << third;
        // Nothing runs here.
        QVERIFY(!QFileInfo::exists(second));
    } else {
        keep_both(page.runner, QStringLiteral("✅  Batch complete: 2 files processed!"));
        QVERIFY(is_video(second));
        QVERIFY(is_video(third));
    }
    QStringList outputs;
    for (const QueueEntry &entry : queue.entries())
        outputs << entry.output;
    // Compares the whole queue in order. With a.mkv reserved and "Add to Queue" it holds a.mkv, "a
    // (2).mkv" and "a (2) (2).mkv"; after Start it holds a.mkv if that was reserved, and otherwise
    // nothing.
    QCOMPARE(outputs, queued_outputs);
    if (taken)
        QVERIFY(taken->untouched());
    else
        QVERIFY(!QFileInfo::exists(plain));
    // The second input counts on from its own name "a (2)", not from "a", so the number 3 is never
    // used.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/a (3).mkv")));
}

// The first input of two that would create one name gets a free name when it is taken; the
// second is still refused for creating the same name, not given another free one.
void TestKeepBoth::keeping_both_still_refuses_two_inputs_of_one_name()
{
    ConvertPage page;
    const QString out = folder(QStringLiteral("clash kept"));
    test::PlantedFile taken(out + QStringLiteral("/copy.mp4"));
    const QStringList copies = test::same_name_copies(folder(QStringLiteral("copies")), _clip);
    QCOMPARE(copies.size(), 2);
    QVERIFY(test::prepare_batch_page(page, copies, out));
    // The batch has two reasons to be refused, and the taken name is reported before the clash
    // between the inputs.
    expect_taken(page.runner, QStringLiteral("copy.mp4"));
    if (QTest::currentTestFailed())
        return;
    // Calls the support function directly, because keep_both() of this file expects success and
    // here a refusal must follow.
    QVERIFY(test::keep_both_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral(
                 "❌  Multiple inputs would create 'copy.mp4'. Select a different output folder."));
    QVERIFY(!page.runner->offers_keep_both());
    // The refusal stops the whole batch: even the first input, which had a free name by then, is
    // not written.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/copy (2).mp4")));
    QVERIFY(taken.untouched());
}

void TestKeepBoth::merge_keeps_both()
{
    MergePage page;
    page.show();
    const QString out = folder(QStringLiteral("merge"));
    // A merge is named after its first input, a.mp4, so that is the name to occupy.
    test::PlantedFile taken(out + QStringLiteral("/a.mp4"));
    QVERIFY(test::choose_inputs(page, _batch.mid(0, 2), out));
    expect_taken(page.runner, QStringLiteral("a.mp4"));
    if (QTest::currentTestFailed())
        return;
    keep_both(page.runner);
    const QString merged = out + QStringLiteral("/a (2).mp4");
    QVERIFY(is_video(merged));
    // Two clips of 2 s make about 4 s; a result holding only one of them would stay near 2 and
    // fail.
    QVERIFY(test::probe_duration(merged) > 3.5);
    QVERIFY(taken.untouched());
}

void TestKeepBoth::screenshots_keep_both_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("refused"); // the name the second start is refused for
    QTest::addColumn<QStringList>("planted");
    QTest::addColumn<QString>("kept"); // the first image "Keep both" writes
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("single frame") << "single"
                                  << "clip.png" << QStringList{} << "clip (2).png" << QStringList{};
    QTest::newRow("single frame, (2) taken")
        << "single"
        << "clip.png" << QStringList{"clip (2).png"} << "clip (3).png" << QStringList{};
    // In a series the number goes before the image counter, "clip (2)_0001.png", so that all
    // images of one run share the same numbered stem.
    QTest::newRow("series") << "interval"
                            << "clip_0001.png" << QStringList{} << "clip (2)_0001.png"
                            << QStringList{};
    // Pins the fault of looking only at the first image of a numbered series: its second image
    // of an earlier series would be replaced.
    QTest::newRow("series whose later image is taken")
        << "interval"
        << "clip_0001.png" << QStringList{"clip (2)_0002.png"} << "clip (3)_0001.png"
        << QStringList{"clip (2)_0001.png"};
}

void TestKeepBoth::screenshots_keep_both()
{
    QFETCH(QString, mode);
    QFETCH(QString, refused);
    QFETCH(QStringList, planted);
    QFETCH(QString, kept);
    QFETCH(QStringList, absent);

    ScreenshotsPage page;
    page.show();
    QTemporaryDir out(folder(QStringLiteral("shots-XXXXXX")));
    QVERIFY(out.isValid());
    QVERIFY(test::choose_inputs(page, {_clip}, out.path()));
    QVERIFY(test::wait_for_probe(&page));
    QVERIFY(test::select_value(page.mode, mode));
    page.interval->setValue(1);
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), DONE);

    const QDir folder(out.path());
    // Checksums of everything the first start wrote, by file name. Taken before the extra files
    // are planted, so those are not mixed in.
    QHash<QString, QByteArray> earlier;
    for (const QString &name : folder.entryList(QDir::Files))
        earlier.insert(name, checksum(folder.filePath(name)));
    // Makes sure the first start created the very name that the second is expected to be refused
    // for.
    QVERIFY(earlier.contains(refused));
    // Held until the end of the test, where each one is asked whether it is still untouched.
    std::vector<std::unique_ptr<test::PlantedFile>> planted_files;
    for (const QString &name : planted)
        planted_files.push_back(std::make_unique<test::PlantedFile>(folder.filePath(name)));

    expect_taken(page.runner, refused);
    if (QTest::currentTestFailed())
        return;
    keep_both(page.runner);
    QVERIFY2(QFileInfo::exists(folder.filePath(kept)), qPrintable(folder.entryList().join(", ")));
    QCOMPARE(test::probe_entry(folder.filePath(kept), QStringLiteral("stream=codec_name")),
             QStringLiteral("png"));
    // Here "clip (2)_0001.png" was itself free, but one later image of that series was not, so the
    // whole series has to move on to (3).
    for (const QString &name : absent)
        QVERIFY2(!QFileInfo::exists(folder.filePath(name)), qPrintable(name));
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
        QCOMPARE(checksum(folder.filePath(it.key())), it.value());
    for (const auto &file : planted_files)
        QVERIFY(file->untouched());
}

// Supplies main() with the application object that widgets need before the first page is built.
// The .moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestKeepBoth)
#include "test_keep_both.moc"

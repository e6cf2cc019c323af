// "Add to Queue" on the pages: the button, the start's checks and refusals before an addition,
// the names that queued jobs will write, and jobs from several pages run by the queue with the
// files their Start writes.
#include "app/engine/queue/job_queue.h"
#include "app/main_window.h"
#include "app/pages/audio.h"
#include "app/pages/convert.h"
#include "app/pages/merge.h"
#include "app/pages/resize.h"
#include "app/pages/screenshots.h"
#include "app/pages/trim.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "app/widgets/common/output_selector.h"
#include "app/widgets/queue/queue_view.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;

class TestAddToQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void the_button_shows_only_with_a_queue_data();
    void the_button_shows_only_with_a_queue();
    void an_addition_makes_the_starts_refusals_data();
    void an_addition_makes_the_starts_refusals();
    void a_taken_name_is_kept_both_in_the_queue();
    void a_name_a_queued_job_will_write_is_refused_then_kept_both();
    void a_series_a_queued_job_will_write_is_refused_then_kept_both();
    void a_queued_series_replaces_no_image_written_while_it_waited();
    void a_linked_folder_is_the_folder_it_links_to_data();
    void a_linked_folder_is_the_folder_it_links_to();
    void a_batch_adds_one_job_per_file();
    void a_merge_keeps_its_list_file_until_its_queued_job_ran();
    void an_input_replaced_while_queued_does_not_end_the_bar_early();
    void jobs_from_four_pages_finish_in_order_with_the_files_of_their_start();

private:
    // A queue of its own in a fresh file.
    std::unique_ptr<JobQueue> _new_queue();
    // Chooses the clip on page, folder as output, and waits for the probe.
    void _choose(ToolPage &page, const QString &folder);

    QTemporaryDir _dir;
    QString _clip;
    int _queues = 0;
};

void TestAddToQueue::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    _clip = _dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(test::make_clip(_clip, 3, test::H264_AAC_ARGS));
}

void TestAddToQueue::cleanupTestCase()
{
    QVERIFY2(test::destroyed_warnings().isEmpty(),
             qPrintable(test::destroyed_warnings().join('\n')));
}

std::unique_ptr<JobQueue> TestAddToQueue::_new_queue()
{
    return std::make_unique<JobQueue>(
        _dir.filePath(QStringLiteral("queue %1.json").arg(++_queues)));
}

void TestAddToQueue::_choose(ToolPage &page, const QString &folder)
{
    page.show();
    QVERIFY(test::choose_inputs(page, {_clip}, folder));
    QVERIFY(test::wait_for_probe(&page));
}

void TestAddToQueue::the_button_shows_only_with_a_queue_data()
{
    QTest::addColumn<QString>("key");
    for (const PageDef &def : PAGE_DEFS) {
        if (def.key != QLatin1String("about"))
            QTest::newRow(qPrintable(def.key)) << def.key;
    }
}

void TestAddToQueue::the_button_shows_only_with_a_queue()
{
    QFETCH(QString, key);
    const auto def = std::find_if(
        PAGE_DEFS.begin(), PAGE_DEFS.end(), [&key](const PageDef &row) { return row.key == key; });
    QVERIFY(def != PAGE_DEFS.end());
    QWidget holder;
    auto *page = qobject_cast<ToolPage *>(def->create(&holder));
    QVERIFY(page);
    holder.show();
    // A page built alone has no queue: its panel is as it always was.
    QVERIFY(!page->runner->queue_btn->isVisibleTo(page));

    const std::unique_ptr<JobQueue> queue = _new_queue();
    page->set_queue(queue.get(), def->label);
    QVERIFY(page->runner->queue_btn->isVisibleTo(page));
    QCOMPARE(page->runner->queue_btn->text(), QStringLiteral("Add to Queue"));
    // Beside the start button, in the same row.
    QCOMPARE(page->runner->queue_btn->parentWidget(), page->runner->run_btn->parentWidget());
    QCOMPARE(page->runner->queue_btn->y(), page->runner->run_btn->y());
    QVERIFY(page->runner->queue_btn->x() > page->runner->run_btn->x());
    // While a start waits the cancel button stands alone.
    page->runner->set_preparing(true);
    QVERIFY(!page->runner->queue_btn->isVisibleTo(page));
    page->runner->set_preparing(false);
    QVERIFY(page->runner->queue_btn->isVisibleTo(page));
}

void TestAddToQueue::an_addition_makes_the_starts_refusals_data()
{
    QTest::addColumn<bool>("with_input");
    QTest::addColumn<bool>("with_folder");
    QTest::addColumn<QString>("status");

    QTest::newRow("no input") << false << true << "❌  No input file selected.";
    QTest::newRow("no output folder") << true << false << "❌  No output folder specified.";
}

void TestAddToQueue::an_addition_makes_the_starts_refusals()
{
    QFETCH(bool, with_input);
    QFETCH(bool, with_folder);
    QFETCH(QString, status);

    const std::unique_ptr<JobQueue> queue = _new_queue();
    TrimPage page;
    page.set_queue(queue.get(), QStringLiteral("Trim / Cut"));
    page.show();
    if (with_input) {
        page.drop->set_file(_clip);
        QVERIFY(test::wait_for_probe(&page));
    }
    page.output->path_edit->setText(with_folder ? _dir.filePath(QStringLiteral("refusals"))
                                                : QString());
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), status);
    QCOMPARE(page.runner->status_label->styleSheet().contains(DANGER), true);
    QVERIFY(queue->entries().empty());
    QVERIFY(!page.current_job());
}

void TestAddToQueue::a_taken_name_is_kept_both_in_the_queue()
{
    const std::unique_ptr<JobQueue> queue = _new_queue();
    TrimPage page;
    page.set_queue(queue.get(), QStringLiteral("Trim / Cut"));
    const QString folder = _dir.filePath(QStringLiteral("taken"));
    QVERIFY(QDir().mkpath(folder));
    const test::PlantedFile existing(QDir(folder).filePath(QStringLiteral("clip.mp4")));
    _choose(page, folder);

    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  'clip.mp4' already exists in the output folder. Select another "
                            "folder."));
    QVERIFY(page.runner->offers_keep_both());
    QVERIFY(queue->entries().empty());

    // "Keep both" answers the addition: it adds, with the next free name, and runs nothing here.
    QVERIFY(test::keep_both_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));
    QVERIFY(page.runner->status_label->styleSheet().contains(ACCENT3));
    QCOMPARE(queue->entries().size(), std::size_t(1));
    QCOMPARE(queue->entries()[0].output, QDir(folder).filePath(QStringLiteral("clip (2).mp4")));
    QCOMPARE(queue->entries()[0].page, QStringLiteral("Trim / Cut"));
    QCOMPARE(queue->entries()[0].input, _clip);
    QVERIFY(!page.current_job());
    QVERIFY(existing.untouched());
}

void TestAddToQueue::a_name_a_queued_job_will_write_is_refused_then_kept_both()
{
    // Two Trim jobs of the same input into the same folder: without the queue's reservations the
    // second planned the same name, and the later job overwrote the earlier one's file.
    const std::unique_ptr<JobQueue> queue = _new_queue();
    TrimPage page;
    page.set_queue(queue.get(), QStringLiteral("Trim / Cut"));
    const QString folder = _dir.filePath(QStringLiteral("reserved"));
    _choose(page, folder);
    page.start_time->setText(QStringLiteral("00:00:00"));
    page.end_time->setText(QStringLiteral("00:00:01"));
    page.copy_check->setChecked(false);
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));

    const QString refusal = QStringLiteral(
        "❌  'clip.mp4' will be written by a job in the queue. Select another folder.");
    // The page's own Start keeps to the queue's names too.
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), refusal);
    QVERIFY(page.runner->offers_keep_both());
    QVERIFY(!page.current_job());
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), refusal);
    QVERIFY(page.runner->offers_keep_both());
    QCOMPARE(queue->entries().size(), std::size_t(1));

    page.end_time->setText(QStringLiteral("00:00:02"));
    QVERIFY(test::keep_both_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));
    QCOMPARE(queue->entries().size(), std::size_t(2));
    const QString first = QDir(folder).filePath(QStringLiteral("clip.mp4"));
    const QString second = QDir(folder).filePath(QStringLiteral("clip (2).mp4"));
    QCOMPARE(queue->entries()[1].output, second);
    // Another "Keep both" skips both names the queue will write.
    page.end_time->setText(QStringLiteral("00:00:03"));
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), refusal);
    QVERIFY(test::keep_both_and_wait(page.runner));
    const QString third = QDir(folder).filePath(QStringLiteral("clip (3).mp4"));
    QCOMPARE(queue->entries().back().output, third);

    QSignalSpy finished(queue.get(), &JobQueue::job_finished);
    queue->start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 60000);
    for (const QueueEntry &entry : queue->entries())
        QCOMPARE(entry.state, QueueState::Done);
    // Each job wrote its own file (one, two and three seconds), none overwritten.
    QVERIFY(qAbs(test::probe_duration(first) - 1.0) < 0.15);
    QVERIFY(qAbs(test::probe_duration(second) - 2.0) < 0.15);
    QVERIFY(qAbs(test::probe_duration(third) - 3.0) < 0.15);
}

void TestAddToQueue::a_series_a_queued_job_will_write_is_refused_then_kept_both()
{
    // A series of numbered images plans no output file of its own: its names are only in the
    // pattern of its arguments, and a second series into the same folder replaced the first's.
    const std::unique_ptr<JobQueue> queue = _new_queue();
    ScreenshotsPage page;
    page.set_queue(queue.get(), QStringLiteral("Screenshots"));
    const QString folder = _dir.filePath(QStringLiteral("series"));
    _choose(page, folder);
    QVERIFY(test::select_value(page.mode, QStringLiteral("interval")));
    page.interval->setValue(1);
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));
    QCOMPARE(queue->entries()[0].output_kind, JobOutputKind::Folder);

    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  'clip_0001.png' will be written by a job in the queue. Select "
                            "another folder."));
    QVERIFY(page.runner->offers_keep_both());
    QVERIFY(test::keep_both_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));
    QCOMPARE(queue->entries().size(), std::size_t(2));

    QSignalSpy finished(queue.get(), &JobQueue::job_finished);
    queue->start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
    QStringList images = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    // Three seconds, one image a second, of each series under names of its own.
    QCOMPARE(images.filter(QStringLiteral("clip_")).size(), 3);
    QCOMPARE(images.filter(QStringLiteral("clip (2)_")).size(), 3);
}

void TestAddToQueue::a_queued_series_replaces_no_image_written_while_it_waited()
{
    const std::unique_ptr<JobQueue> queue = _new_queue();
    ScreenshotsPage page;
    page.set_queue(queue.get(), QStringLiteral("Screenshots"));
    const QString folder = _dir.filePath(QStringLiteral("kept images"));
    _choose(page, folder);
    QVERIFY(test::select_value(page.mode, QStringLiteral("interval")));
    page.interval->setValue(1);
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));

    // Another program writes the series' second image while the job waits.
    QVERIFY(QDir().mkpath(folder));
    const test::PlantedFile kept(QDir(folder).filePath(QStringLiteral("clip_0002.png")));
    QSignalSpy finished(queue.get(), &JobQueue::job_finished);
    queue->start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(queue->entries().at(0).state, QueueState::Failed);
    QCOMPARE(queue->entries().at(0).message,
             QStringLiteral("'clip_0002.png' already exists in the output folder. Select another "
                            "folder."));
    QVERIFY(kept.untouched());
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("clip_0002.png")});
}

void TestAddToQueue::a_linked_folder_is_the_folder_it_links_to_data()
{
    QTest::addColumn<bool>("series");
    QTest::addColumn<bool>("through_link");
    QTest::newRow("a series, the same folder") << true << false;
    QTest::newRow("a series, through a link to the folder") << true << true;
    QTest::newRow("a file, the same folder") << false << false;
    QTest::newRow("a file, through a link to the folder") << false << true;
}

void TestAddToQueue::a_linked_folder_is_the_folder_it_links_to()
{
    // Two series into "shots" and into "link" (a link to "shots") were both queued, ran side by
    // side and overwrote each other's images, and both ended "Done!": the queue compared its
    // names as text. A second start through the link is refused and kept both as one into the
    // folder written plainly.
    QFETCH(bool, series);
    QFETCH(bool, through_link);
    const std::unique_ptr<JobQueue> queue = _new_queue();
    const QString base = _dir.filePath(QStringLiteral("linked %1").arg(_queues));
    const QString shots = QDir(base).filePath(QStringLiteral("shots"));
    const QString link = QDir(base).filePath(QStringLiteral("link"));
    QVERIFY(QDir().mkpath(shots));
    QVERIFY(QFile::link(shots, link));
    const QString second = through_link ? link : shots;
    ScreenshotsPage screenshots;
    TrimPage trim;
    ToolPage &page = series ? static_cast<ToolPage &>(screenshots) : trim;
    page.set_queue(queue.get(), QStringLiteral("Page"));
    _choose(page, shots);
    if (series) {
        QVERIFY(test::select_value(screenshots.mode, QStringLiteral("interval")));
        screenshots.interval->setValue(1);
    }
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));

    page.findChild<OutputSelector *>()->path_edit->setText(second);
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  '%1' will be written by a job in the queue. Select another folder.")
                 .arg(series ? QStringLiteral("clip_0001.png") : QStringLiteral("clip.mp4")));
    QVERIFY(page.runner->offers_keep_both());
    QCOMPARE(queue->entries().size(), std::size_t(1));
    QVERIFY(test::keep_both_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));
    QCOMPARE(queue->entries().size(), std::size_t(2));
    const PlannedTask &task = queue->entries()[1].plan.tasks.at(0);
    if (series) {
        QVERIFY(task.image_series);
        QCOMPARE(task.image_series->planned, QDir(second).filePath(QStringLiteral("clip (2).png")));
    } else {
        QCOMPARE(task.planned_output, QDir(second).filePath(QStringLiteral("clip (2).mp4")));
    }
}

void TestAddToQueue::a_batch_adds_one_job_per_file()
{
    const QString inputs_folder = _dir.filePath(QStringLiteral("batch inputs"));
    QVERIFY(QDir().mkpath(inputs_folder));
    QStringList inputs;
    for (const QString name : {"one.mp4", "two.mp4", "three.mp4"}) {
        inputs << QDir(inputs_folder).filePath(name);
        QVERIFY(QFile::copy(_clip, inputs.back()));
    }
    const std::unique_ptr<JobQueue> queue = _new_queue();
    ConvertPage page;
    page.set_queue(queue.get(), QStringLiteral("Convert"));
    const QString folder = _dir.filePath(QStringLiteral("batch"));
    QVERIFY(test::prepare_batch_page(page, inputs, folder));
    QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".mkv")));
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added 3 jobs to the queue."));
    QCOMPARE(queue->entries().size(), std::size_t(3));
    for (int i = 0; i < 3; ++i) {
        const QueueEntry &entry = queue->entries()[std::size_t(i)];
        QCOMPARE(entry.input, inputs[i]);
        QCOMPARE(entry.output,
                 QDir(folder).filePath(QFileInfo(inputs[i]).completeBaseName() + ".mkv"));
        QCOMPARE(entry.state, QueueState::Waiting);
    }
    QVERIFY(!page.current_job());
}

void TestAddToQueue::a_merge_keeps_its_list_file_until_its_queued_job_ran()
{
    // The concat list is a temporary file of the plan: dropped with the page's plan, it would be
    // gone before the queued job ran.
    const std::unique_ptr<JobQueue> queue = _new_queue();
    MergePage page;
    page.set_queue(queue.get(), QStringLiteral("Merge"));
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("merged"));
    const QString second = _dir.filePath(QStringLiteral("clip again.mp4"));
    QVERIFY(QFile::exists(second) || QFile::copy(_clip, second));
    QVERIFY(test::choose_inputs(page, {_clip, second}, folder));
    page.reencode->setChecked(false);
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Added to the queue."));
    QCOMPARE(queue->entries().size(), std::size_t(1));
    QCOMPARE(queue->entries()[0].input, _clip);

    QSignalSpy finished(queue.get(), &JobQueue::job_finished);
    queue->start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(queue->entries()[0].state, QueueState::Done);
    const double length = test::probe_duration(queue->entries()[0].output);
    QVERIFY2(qAbs(length - 6.0) < 0.2, qPrintable(QString::number(length)));
}

void TestAddToQueue::an_input_replaced_while_queued_does_not_end_the_bar_early()
{
    // The take is exported again, longer, under the same name after it was queued: measured
    // against the length it had when added, the bar showed 100 % early in the run.
    const QString folder = _dir.filePath(QStringLiteral("replaced take"));
    QVERIFY(QDir().mkpath(folder));
    const QString take = QDir(folder).filePath(QStringLiteral("take.mp4"));
    const QString longer = QDir(folder).filePath(QStringLiteral("longer.mp4"));
    QVERIFY(test::make_clip(take, 1, test::H264_AAC_ARGS));
    QVERIFY(test::make_clip(longer, 6, test::H264_AAC_ARGS));
    const std::unique_ptr<JobQueue> queue = _new_queue();
    ConvertPage page;
    page.set_queue(queue.get(), QStringLiteral("Convert"));
    QVERIFY(test::prepare_batch_page(page, {take}, QDir(folder).filePath(QStringLiteral("out"))));
    QVERIFY(test::add_to_queue_and_wait(page.runner));
    QCOMPARE(queue->entries().size(), std::size_t(1));
    QVERIFY(QFile::remove(take));
    QVERIFY(QFile::rename(longer, take));

    QList<double> while_running;
    connect(queue.get(), &JobQueue::entry_changed, this, [&](int row) {
        const QueueEntry &entry = queue->entries().at(std::size_t(row));
        if (entry.state == QueueState::Running)
            while_running.append(entry.progress);
    });
    QSignalSpy finished(queue.get(), &JobQueue::job_finished);
    queue->start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    const QueueEntry &entry = queue->entries()[0];
    QCOMPARE(entry.state, QueueState::Done);
    QCOMPARE(entry.progress, 100.0);
    // Reaching the end is reported once, right before the final status.
    QVERIFY(!while_running.isEmpty());
    QStringList seen;
    for (const double progress : while_running)
        seen << QString::number(progress, 'f', 1);
    QVERIFY2(std::all_of(while_running.begin(),
                         while_running.end() - 1,
                         [](double progress) { return progress < 99.0; }),
             qPrintable(seen.join(' ')));
    const double length = test::probe_duration(entry.output);
    QVERIFY2(qAbs(length - 6.0) < 0.2, qPrintable(QString::number(length)));
}

namespace {

// Sets a page of the window up for one job into folder: the clip as input and the page's options.
void set_up(MainWindow &window, const QString &key, const QString &clip, const QString &folder)
{
    auto *page = qobject_cast<ToolPage *>(test::page_of(window, key));
    QVERIFY(page);
    window._nav_to(key);
    QVERIFY(test::choose_inputs(*page, {clip}, folder));
    QVERIFY(test::wait_for_probe(page));
    if (auto *trim = qobject_cast<TrimPage *>(page)) {
        trim->start_time->setText(QStringLiteral("00:00:01"));
        trim->end_time->setText(QStringLiteral("00:00:02"));
        trim->copy_check->setChecked(false);
    } else if (auto *audio = qobject_cast<AudioPage *>(page)) {
        QVERIFY(test::select_value(audio->fmt_combo, QStringLiteral(".mp3")));
    } else if (auto *resize = qobject_cast<ResizePage *>(page)) {
        QVERIFY(test::select_value(resize->preset, QStringLiteral("426x240")));
        QVERIFY(test::select_value(resize->output_fmt, QStringLiteral(".mkv")));
    } else if (auto *convert = qobject_cast<ConvertPage *>(page)) {
        QVERIFY(test::select_value(convert->fmt_combo, QStringLiteral(".mov")));
    }
    // The page may have proposed a folder beside the input: the one given wins.
    page->output->path_edit->setText(folder);
}

} // namespace

void TestAddToQueue::jobs_from_four_pages_finish_in_order_with_the_files_of_their_start()
{
    const QString queued = _dir.filePath(QStringLiteral("four queued"));
    const QString started = _dir.filePath(QStringLiteral("four started"));
    const QStringList keys{"trim", "audio", "resize", "convert"};

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString &key : keys) {
        set_up(window, key, _clip, queued);
        if (QTest::currentTestFailed())
            return;
        auto *page = qobject_cast<ToolPage *>(test::page_of(window, key));
        QVERIFY(test::add_to_queue_and_wait(page->runner));
        QCOMPARE(page->runner->status_label->text(), QStringLiteral("✅  Added to the queue."));
        QVERIFY(!page->current_job());
    }
    JobQueue *queue = window.queue();
    QCOMPARE(queue->entries().size(), std::size_t(4));
    QCOMPARE(window.queue_button()->text(), QStringLiteral("  Queue (4)"));
    // Nothing runs before the queue is started.
    QTest::qWait(200);
    QCOMPARE(queue->active_count(), 0);
    QVERIFY(QDir(queued).entryList(QDir::Files).isEmpty());

    std::vector<quint64> order;
    for (const QueueEntry &entry : queue->entries())
        order.push_back(entry.id);
    std::vector<quint64> ended;
    connect(queue, &JobQueue::job_finished, this, [&ended](quint64 id) { ended.push_back(id); });
    window.show_queue();
    QCOMPARE(window.stack()->currentWidget(), window.queue_view());
    QTest::mouseClick(window.queue_view()->start_btn, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), std::size_t(4), 120000);
    QCOMPARE(ended, order);
    QCOMPARE(window.queue_button()->text(), QStringLiteral("  Queue"));

    // The same forms started on their pages write the same names, of the same lengths.
    for (const QString &key : keys) {
        set_up(window, key, _clip, started);
        if (QTest::currentTestFailed())
            return;
        auto *page = qobject_cast<ToolPage *>(test::page_of(window, key));
        QVERIFY(test::start_and_wait(page->runner));
        QVERIFY2(page->runner->status_label->text().startsWith(QStringLiteral("✅")),
                 qPrintable(page->runner->status_label->text()));
    }
    QStringList names;
    for (const QueueEntry &entry : queue->entries()) {
        QCOMPARE(entry.state, QueueState::Done);
        names << QFileInfo(entry.output).fileName();
        const QString twin = QDir(started).filePath(QFileInfo(entry.output).fileName());
        QVERIFY2(QFile::exists(twin), qPrintable(twin));
        QVERIFY2(qAbs(test::probe_duration(entry.output) - test::probe_duration(twin)) < 0.05,
                 qPrintable(entry.output));
    }
    names.sort();
    QStringList written = QDir(queued).entryList(QDir::Files);
    written.sort();
    QCOMPARE(written, names);
    QCOMPARE(QDir(started).entryList(QDir::Files, QDir::Name), written);
    window.close();
}

QTEST_MAIN(TestAddToQueue)
#include "test_add_to_queue.moc"

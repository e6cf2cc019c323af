// The tool page frame: the probe of a dropped file with its info line and the page's hook, the
// reads a start waits for, and the one way a start goes: the page's plan, or its refusal shown in
// the job panel, then the job the plan describes.

#include "app/engine/commands/output_paths.h"
#include "app/engine/process/background.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/user_error.h"
#include "app/pages/tool_page.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

using namespace reelsmith;

namespace {

// A page with the frame's input, output and job panel, whose start and hooks the test decides.
class FramePage : public ToolPage
{
public:
    FramePage()
        : ToolPage(QStringLiteral("Frame"), QStringLiteral("The frame under test."))
    {
        _add_input_section(
            QStringLiteral("All Files (*)"),
            +[](const MediaInfo &info) { return "Lasts " + info.duration_str(); });
        _add_output_folder(QStringLiteral(".mp4"));
        _finish_form();
    }

    // What _plan_job returns or throws; counted in plans.
    std::function<JobPlan()> plan = [] { return JobPlan{}; };
    int plans = 0;
    // The work a start waits for first, when given.
    std::function<StartWork()> prepare;
    // The inputs the probe hook saw, with whether media_info() held a result then.
    QStringList probed;
    QList<bool> probed_with_result;
    // A read of the input beside its probe, when given: it runs until release is set, or until
    // it is cancelled. Its launches are counted.
    bool adds_read = false;
    std::shared_ptr<std::atomic_bool> release = std::make_shared<std::atomic_bool>(false);
    int read_launches = 0;

    QString plan_output(const QString &input, const QString &suffix)
    {
        return _plan_output(input, suffix);
    }

protected:
    JobPlan _plan_job() override
    {
        ++plans;
        return plan();
    }

    StartWork _prepare_start() override { return prepare ? prepare() : ToolPage::_prepare_start(); }

    void _on_input_probed(const QString &path) override
    {
        probed << path;
        probed_with_result << media_info().has_value();
        ToolPage::_on_input_probed(path);
    }

    void _on_input_chosen(const QString &) override
    {
        if (!adds_read)
            return;
        _read_input([this](std::function<void()> delivered) {
            ++read_launches;
            return run_in_background<bool>(
                this,
                [release = release](const CancelFlag &cancelled) {
                    while (!*release && !cancelled)
                        QThread::msleep(10);
                    return true;
                },
                [delivered = std::move(delivered)](bool) { delivered(); });
        });
    }
};

// A task that the real ffmpeg finishes at once, writing output.
PlannedTask quick_task(const QString &output)
{
    return {.args = {"-f", "lavfi", "-i", "color=c=black:s=32x32:d=0.2", "-frames:v", "1", output},
            .duration = 0.2,
            .planned_output = output};
}

} // namespace

class TestToolPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dropped_file_is_probed_into_the_info_line_data();
    void dropped_file_is_probed_into_the_info_line();
    void refusal_of_the_plan_is_shown_data();
    void refusal_of_the_plan_is_shown();
    void start_waits_for_the_reads_of_the_input();
    void cancelled_wait_reads_again_at_the_next_start();
    void start_work_hands_the_probes_to_the_plan();
    void plan_runs_as_one_job_or_as_a_batch_data();
    void plan_runs_as_one_job_or_as_a_batch();
    void temporary_files_go_with_the_job_or_the_refusal();

private:
    QTemporaryDir _dir;
    QString _clip;
    QString _text;
};

void TestToolPage::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    _clip = _dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(test::make_clip(_clip, 1, {}, true, QStringLiteral("160x120")));
    _text = _dir.filePath(QStringLiteral("notes.mp4"));
    QVERIFY(test::write_file(_text, "no media here"));
}

void TestToolPage::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestToolPage::dropped_file_is_probed_into_the_info_line_data()
{
    QTest::addColumn<bool>("readable");
    QTest::newRow("a media file") << true;
    QTest::newRow("a file ffprobe cannot read") << false;
}

// The frame probes a dropped file once for every page: the line shows the page's summary, or the
// failure text with the zone's mark, and the page's hook runs with the result in place; the
// output folder is proposed beside the input either way.
void TestToolPage::dropped_file_is_probed_into_the_info_line()
{
    QFETCH(bool, readable);
    const QString input = readable ? _clip : _text;

    FramePage page;
    page.drop->set_file(input);
    QVERIFY(page.is_probing_input());
    QVERIFY(test::wait_for_probe(&page));

    QCOMPARE(page.probed, QStringList{input});
    QCOMPARE(page.probed_with_result, QList<bool>{readable});
    QCOMPARE(page.media_info().has_value(), readable);
    QCOMPARE(page.drop->is_marked_unreadable(), !readable);
    const std::optional<MediaInfo> info = probe_file(_clip);
    QVERIFY(info);
    QCOMPARE(page.info_label->text(),
             readable ? QStringLiteral("Lasts ") + info->duration_str() : PROBE_FAILED_TEXT);
    QCOMPARE(page.output->output_path(),
             QDir(_dir.path()).filePath(QStringLiteral("Reelsmith Output")));
}

void TestToolPage::refusal_of_the_plan_is_shown_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("status");
    QTest::newRow("a refusal") << false << "❌  Nothing to do.";
    QTest::newRow("a taken name") << true
                                  << "❌  'clip.mp4' already exists in the output folder. Select "
                                     "another folder.";
}

// What a page's plan throws is the start's outcome: shown unchanged in the panel, with the offer
// to keep both files only for a taken name, and no job.
void TestToolPage::refusal_of_the_plan_is_shown()
{
    QFETCH(bool, taken);
    QFETCH(QString, status);

    FramePage page;
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("refused"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(test::write_file(QDir(folder).filePath(QStringLiteral("clip.mp4")), "taken"));
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder);
    QVERIFY(test::wait_for_probe(&page));
    page.plan = [&page, taken]() -> JobPlan {
        if (taken)
            page.plan_output(page.drop->filepath(), QStringLiteral(".mp4"));
        throw UserError(QStringLiteral("Nothing to do."));
    };

    QVERIFY(test::press_start(page.runner));
    QCOMPARE(page.plans, 1);
    QCOMPARE(page.runner->status_label->text(), status);
    QCOMPARE(page.runner->offers_keep_both(), taken);
    QVERIFY(!page.current_job());
    QVERIFY(page.runner->run_btn->isVisible());
}

// A start pressed while a read of the input runs plans only once every read has delivered, with
// the probe's result in place.
void TestToolPage::start_waits_for_the_reads_of_the_input()
{
    FramePage page;
    page.show();
    page.adds_read = true;
    bool had_probe = false;
    page.plan = [&page, &had_probe] {
        had_probe = page.media_info().has_value();
        return JobPlan{};
    };
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));

    QVERIFY(test::press_start(page.runner));
    QTest::qWait(100);
    QCOMPARE(page.plans, 0);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("Reading the input files…"));

    *page.release = true;
    QTRY_COMPARE_WITH_TIMEOUT(page.plans, 1, 5000);
    QVERIFY(had_probe);
    QCOMPARE(page.read_launches, 1);
}

// A start cancelled while it waits ends the read; the next start reads again before it plans.
void TestToolPage::cancelled_wait_reads_again_at_the_next_start()
{
    FramePage page;
    page.show();
    page.adds_read = true;
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));

    QVERIFY(test::press_start(page.runner));
    QTRY_VERIFY_WITH_TIMEOUT(page.runner->cancel_btn->isVisible(), 2000);
    QTest::mouseClick(page.runner->cancel_btn, Qt::LeftButton);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
    QTest::qWait(100);
    QCOMPARE(page.plans, 0);

    QVERIFY(test::press_start(page.runner));
    QCOMPARE(page.read_launches, 2);
    QCOMPARE(page.plans, 0);
    *page.release = true;
    QTRY_COMPARE_WITH_TIMEOUT(page.plans, 1, 5000);
}

// The probes a start asks for reach its plan in order, one result per path, absent for a file
// ffprobe cannot read.
void TestToolPage::start_work_hands_the_probes_to_the_plan()
{
    FramePage page;
    page.show();
    std::vector<std::optional<MediaInfo>> seen;
    page.prepare = [this, &seen] {
        return StartWork{.probes = {_text, _clip}, .plan = [&seen](const StartResults &results) {
                             seen = results.infos;
                             return JobPlan{};
                         }};
    };
    QVERIFY(test::press_start(page.runner));
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), std::size_t(2), 10000);
    QVERIFY(!seen[0]);
    QVERIFY(seen[1]);
    QVERIFY(seen[1]->duration > 0.5);
}

void TestToolPage::plan_runs_as_one_job_or_as_a_batch_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<QString>("status");
    QTest::newRow("one task") << 1 << "✅  Done!";
    QTest::newRow("two tasks") << 2 << "✅  Batch complete: 2 files processed!";
}

// One task runs as one job, several as a batch; the panel shows the plan's output after it.
void TestToolPage::plan_runs_as_one_job_or_as_a_batch()
{
    QFETCH(int, tasks);
    QFETCH(QString, status);

    QTemporaryDir out(_dir.filePath(QStringLiteral("out-XXXXXX")));
    QVERIFY(out.isValid());
    FramePage page;
    page.show();
    page.plan = [&out, tasks] {
        JobPlan plan{.output = out.path(), .output_kind = JobOutputKind::Folder};
        for (int i = 0; i < tasks; ++i)
            plan.tasks.push_back(quick_task(out.filePath(QStringLiteral("frame%1.png").arg(i))));
        return plan;
    };
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), status);
    const auto *job = qobject_cast<const FFmpegWorker *>(page.current_job());
    QVERIFY(job);
    QCOMPARE(job->plan().is_batch(), tasks > 1);
    for (int i = 0; i < tasks; ++i)
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("frame%1.png").arg(i))));
    QVERIFY(page.runner->shows_output());
    QVERIFY(!page.runner->open_file_btn->isVisible());
}

// A plan's temporary file lasts as long as its job needs it and goes when it ends; a plan refused
// after it made one takes it along.
void TestToolPage::temporary_files_go_with_the_job_or_the_refusal()
{
    QTemporaryDir out(_dir.filePath(QStringLiteral("out-XXXXXX")));
    QVERIFY(out.isValid());
    const QString refused = out.filePath(QStringLiteral("refused.txt"));
    // The job reads this one: removed too early, ffmpeg would fail.
    const QString used = out.filePath(QStringLiteral("used.srt"));
    QVERIFY(test::write_file(refused, "x"));
    QVERIFY(test::write_subrip(used));

    FramePage page;
    page.show();
    page.plan = [&refused]() -> JobPlan {
        JobPlan plan{.temporary_files = {std::make_shared<TemporaryFile>(refused)}};
        throw UserError(QStringLiteral("Nothing to do."));
    };
    QVERIFY(test::press_start(page.runner));
    QVERIFY(!QFile::exists(refused));

    const QString converted = out.filePath(QStringLiteral("used.ass"));
    page.plan = [&used, &converted] {
        return JobPlan{.tasks = {{.args = {"-i", used, converted}, .planned_output = converted}},
                       .output = converted,
                       .temporary_files = {std::make_shared<TemporaryFile>(used)}};
    };
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    QVERIFY(QFile::exists(converted));
    QVERIFY(!QFile::exists(used));
}

QTEST_MAIN(TestToolPage)
#include "test_tool_page.moc"

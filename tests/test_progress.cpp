// The progress a job's panel shows: measured by ffmpeg's time against how long the job's output
// will be, never going back, never above 100 %, and reaching the end of each file before the job
// says it is done. Every case runs the real page with the real ffmpeg on small fixtures.

#include "app/engine/process/job.h"
#include "app/engine/process/worker.h"
#include "app/pages/advanced.h"
#include "app/pages/convert.h"
#include "app/pages/filters.h"
#include "app/pages/merge.h"
#include "app/pages/screenshots.h"
#include "app/pages/tool_page.h"
#include "app/pages/trim.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;

namespace {

// The percentages a job sent to its panel, each with the number of the file it was working on.
struct ProgressRecord
{
    QList<std::pair<int, double>> values;
    int tasks = 1;
    bool hooked = false;
};

// Records the percentages of the job the page starts: the panel's cancel button is shown when a
// job has been made the page's current one, before it starts.
class JobHook : public QObject
{
public:
    JobHook(ToolPage &page, ProgressRecord &record)
        : _page(page)
        , _record(record)
    {
        _page.runner->cancel_btn->installEventFilter(this);
    }

    const FFmpegWorker *job = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !_record.hooked) {
            if (const FFmpegWorker *current = test::ffmpeg_job_of(_page)) {
                _record.hooked = true;
                _record.tasks = int(current->plan().tasks.size());
                job = current;
                auto task = std::make_shared<int>(1);
                connect(current, &FFmpegWorker::batch_progress, this, [task](int number, int) {
                    *task = number;
                });
                connect(current,
                        &Job::output_batch,
                        this,
                        [this, task](const QStringList &, double percent) {
                            if (!std::isnan(percent))
                                _record.values.append({*task, percent});
                        });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ToolPage &_page;
    ProgressRecord &_record;
};

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bar_follows_the_output_to_its_end_data();
    void bar_follows_the_output_to_its_end();
    void input_length_from_the_probe_data();
    void input_length_from_the_probe();

private:
    // The page of kind with the form filled in from form ("field=value" items).
    std::unique_ptr<ToolPage>
    _make_page(const QString &kind, const QStringList &inputs, const QStringList &form);

    QTemporaryDir _dir;
    QHash<QString, QString> _fixtures;
    int _case = 0;
};

void TestProgress::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    // Tiny pictures, so that each encode takes a moment; a key frame every five frames lets a
    // stream copy cut close to the asked times.
    const QStringList video_args = test::H264_AAC_ARGS + QStringList{"-g", "5"};
    for (const QString &name : QStringList{"clip.mp4", "clip2.mp4", "clip3.mp4"}) {
        _fixtures.insert(name, _dir.filePath(name));
        QVERIFY(test::make_clip(_fixtures.value(name), 6, video_args, true, "64x48"));
    }
    for (const QString &name : QStringList{"part1.mp4", "part2.mp4", "part3.mp4"}) {
        _fixtures.insert(name, _dir.filePath(name));
        QVERIFY(test::make_clip(_fixtures.value(name), 2, video_args, true, "64x48"));
    }
    // Picture and sound of the usual size, for outputs that hold only one of them.
    _fixtures.insert("both.mp4", _dir.filePath("both.mp4"));
    QVERIFY(test::make_clip(_fixtures.value("both.mp4"), 4, test::H264_AAC_ARGS));
    _fixtures.insert("sound.wav", _dir.filePath("sound.wav"));
    QCOMPARE(test::run_program("ffmpeg",
                               {"-y",
                                "-hide_banner",
                                "-loglevel",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=440:sample_rate=44100:duration=6",
                                _fixtures.value("sound.wav")}),
             0);
}

void TestProgress::cleanupTestCase()
{
    QVERIFY2(test::destroyed_warnings().isEmpty(),
             qPrintable(test::destroyed_warnings().join(u'\n')));
}

std::unique_ptr<ToolPage>
TestProgress::_make_page(const QString &kind, const QStringList &inputs, const QStringList &form)
{
    std::unique_ptr<ToolPage> page;
    if (kind == "trim")
        page = std::make_unique<TrimPage>();
    else if (kind == "filters")
        page = std::make_unique<FiltersPage>();
    else if (kind == "merge")
        page = std::make_unique<MergePage>();
    else if (kind == "screenshots")
        page = std::make_unique<ScreenshotsPage>();
    else if (kind == "advanced")
        page = std::make_unique<AdvancedPage>();
    else if (kind == "convert")
        page = std::make_unique<ConvertPage>();
    page->show();
    const QString folder = _dir.filePath(QStringLiteral("out%1").arg(++_case));
    if (!inputs.isEmpty()) {
        if (!test::choose_inputs(*page, inputs, folder) || !test::wait_for_probe(page.get()))
            return nullptr;
    }
    for (const QString &item : form) {
        const QString field = item.section(u'=', 0, 0);
        const QString value = item.section(u'=', 1);
        if (field == "start") {
            static_cast<TrimPage &>(*page).start_time->setText(value);
        } else if (field == "end") {
            static_cast<TrimPage &>(*page).end_time->setText(value);
        } else if (field == "copy") {
            static_cast<TrimPage &>(*page).copy_check->setChecked(value == "1");
        } else if (field == "filter") {
            if (!test::tick_filter(static_cast<FiltersPage &>(*page), value))
                return nullptr;
        } else if (field == "vf") {
            static_cast<FiltersPage &>(*page).custom_vf->setText(value);
        } else if (field == "af") {
            static_cast<FiltersPage &>(*page).custom_af->setText(value);
        } else if (field == "format") {
            if (!test::select_value(static_cast<FiltersPage &>(*page).output_fmt, value))
                return nullptr;
        } else if (field == "reencode") {
            static_cast<MergePage &>(*page).reencode->setChecked(value == "1");
        } else if (field == "mode") {
            if (!test::select_value(static_cast<ScreenshotsPage &>(*page).mode, value))
                return nullptr;
        } else if (field == "interval") {
            static_cast<ScreenshotsPage &>(*page).interval->setValue(value.toInt());
        } else if (field == "command") {
            QDir().mkpath(folder);
            static_cast<AdvancedPage &>(*page).cmd_edit->setPlainText(
                QString(value)
                    .replace("INPUT", _fixtures.value("clip.mp4"))
                    .replace("OUTPUT", folder + "/advanced.mp4"));
        } else if (field == "extra" && kind == "filters") {
            static_cast<FiltersPage &>(*page).extra_args->setText(value);
        } else if (field == "extra") {
            static_cast<ConvertPage &>(*page).extra->setText(value);
        } else {
            return nullptr;
        }
    }
    return page;
}

void TestProgress::bar_follows_the_output_to_its_end_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("inputs"); // fixture names
    QTest::addColumn<QStringList>("form");
    // The length of each output file in seconds; below 0 for none to check.
    QTest::addColumn<double>("seconds");

    // A trim was measured against the whole input: 3 s of a 6 s file ended at 50 %.
    QTest::newRow("trim by stream copy")
        << "trim" << QStringList{"clip.mp4"}
        << QStringList{"start=00:00:02", "end=00:00:05", "copy=1"} << 3.0;
    QTest::newRow("trim by re-encoding")
        << "trim" << QStringList{"clip.mp4"}
        << QStringList{"start=00:00:02", "end=00:00:05", "copy=0"} << 3.0;
    QTest::newRow("trim from a start to the end")
        << "trim" << QStringList{"clip.mp4"} << QStringList{"start=1", "copy=0"} << 5.0;
    // Sound twice as fast ended at 50 %.
    QTest::newRow("tempo x2.0 on sound") << "filters" << QStringList{"sound.wav"}
                                         << QStringList{"filter=Tempo x2.0", "format=.flac"} << 3.0;
    QTest::newRow("tempo x0.5 on sound")
        << "filters" << QStringList{"sound.wav"} << QStringList{"filter=Tempo x0.5", "format=.flac"}
        << 12.0;
    QTest::newRow("tempo x2.0 on video")
        << "filters" << QStringList{"clip.mp4"}
        << QStringList{"filter=Tempo x2.0", "vf=setpts=0.5*PTS"} << 3.0;
    QTest::newRow("tempo x0.5 on video")
        << "filters" << QStringList{"clip.mp4"}
        << QStringList{"filter=Tempo x0.5", "vf=setpts=2*PTS"} << 12.0;
    // The picture's length was counted in outputs that hold none, and the sound's in a GIF: the
    // bar stopped at 50 %.
    QTest::newRow("tempo x2.0 on a video into a sound file")
        << "filters" << QStringList{"both.mp4"} << QStringList{"filter=Tempo x2.0", "format=.wav"}
        << 2.0;
    QTest::newRow("a faster picture into a GIF")
        << "filters" << QStringList{"both.mp4"} << QStringList{"vf=setpts=0.5*PTS", "format=.gif"}
        << 2.0;
    QTest::newRow("tempo x2.0 on the sound mapped alone")
        << "filters" << QStringList{"both.mp4"}
        << QStringList{"filter=Tempo x2.0", "extra=-map 0:a"} << 2.0;
    // The typed "-vf" replaces the page's chain, but both were counted: planned for 8 s.
    QTest::newRow("a typed picture chain after a slower picture")
        << "filters" << QStringList{"both.mp4"} << QStringList{"vf=setpts=2*PTS", "extra=-vf hflip"}
        << 4.0;
    // Factors written otherwise than "K*PTS" or "PTS/K" were taken for no change.
    QTest::newRow("a faster picture by a divided expression")
        << "filters" << QStringList{"both.mp4"}
        << QStringList{"filter=Tempo x2.0", "vf=setpts=(PTS-STARTPTS)/2"} << 2.0;
    QTest::newRow("faster picture and sound by a fraction and in quotes")
        << "filters" << QStringList{"both.mp4"} << QStringList{"vf=setpts=1/2*PTS", "af=atempo='2'"}
        << 2.0;
    // A merge had no percentage at all.
    QTest::newRow("merge of three by stream copy")
        << "merge" << QStringList{"part1.mp4", "part2.mp4", "part3.mp4"} << QStringList{} << 6.0;
    QTest::newRow("merge of three re-encoded")
        << "merge" << QStringList{"part1.mp4", "part2.mp4", "part3.mp4"}
        << QStringList{"reencode=1"} << 6.0;
    QTest::newRow("screenshots every second") << "screenshots" << QStringList{"clip.mp4"}
                                              << QStringList{"mode=interval", "interval=1"} << -1.0;
    QTest::newRow("screenshots of all frames")
        << "screenshots" << QStringList{"clip.mp4"} << QStringList{"mode=all"} << -1.0;
    // The typed limit tells the length, else the typed input's own.
    QTest::newRow("advanced with -t 2")
        << "advanced" << QStringList{}
        << QStringList{"command=ffmpeg -i \"INPUT\" -t 2 -c:v libx264 -preset ultrafast "
                       "\"OUTPUT\""}
        << 2.0;
    QTest::newRow("advanced without a limit")
        << "advanced" << QStringList{}
        << QStringList{"command=ffmpeg -i \"INPUT\" -c:v libx264 -preset ultrafast \"OUTPUT\""}
        << 6.0;
    QTest::newRow("advanced at twice the speed")
        << "advanced" << QStringList{}
        << QStringList{"command=ffmpeg -i \"INPUT\" -vf setpts=0.5*PTS -af atempo=2.0 -c:v libx264 "
                       "-preset ultrafast \"OUTPUT\""}
        << 3.0;
    QTest::newRow("convert batch of three")
        << "convert" << QStringList{"clip.mp4", "clip2.mp4", "clip3.mp4"} << QStringList{} << 6.0;
    // Each file's share ended at a third of it.
    QTest::newRow("convert batch of three with -t 2")
        << "convert" << QStringList{"clip.mp4", "clip2.mp4", "clip3.mp4"}
        << QStringList{"extra=-t 2"} << 2.0;
}

void TestProgress::bar_follows_the_output_to_its_end()
{
    QFETCH(QString, page);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, form);
    QFETCH(double, seconds);

    QStringList paths;
    for (const QString &input : inputs)
        paths << _fixtures.value(input);
    std::unique_ptr<ToolPage> tool = _make_page(page, paths, form);
    QVERIFY(tool);
    ProgressRecord record;
    JobHook hook(*tool, record);
    QVERIFY(test::start_and_wait(tool->runner));
    QVERIFY2(tool->runner->status_label->text().startsWith(QStringLiteral("✅")),
             qPrintable(tool->runner->status_label->text()));
    QVERIFY(record.hooked);
    QVERIFY(!record.values.isEmpty());

    QStringList shown;
    for (const auto &[task, percent] : record.values)
        shown << QStringLiteral("%1:%2").arg(task).arg(percent, 0, 'f', 1);
    const QByteArray trace = shown.join(u' ').toUtf8();

    double previous = 0.0;
    for (const auto &[task, percent] : record.values) {
        QVERIFY2(percent >= previous, trace.constData());
        QVERIFY2(percent <= 100.0, trace.constData());
        previous = percent;
    }
    QCOMPARE(record.values.last().second, 100.0);

    // Each file's share is filled by ffmpeg's time before the job reports the file done (its
    // own last value; at the end of a batch the job's 100 % follows it).
    const int total = record.tasks;
    for (int number = 1; number <= total; ++number) {
        QList<double> values;
        for (const auto &[task, percent] : record.values) {
            if (task == number)
                values << percent;
        }
        const int job_reports = total > 1 && number == total ? 2 : 1;
        QVERIFY2(values.size() > job_reports, trace.constData());
        const double from_time = values.at(values.size() - 1 - job_reports);
        QVERIFY2(from_time >= 100.0 * number / total - 1.0, trace.constData());
    }

    if (seconds < 0.0) {
        QVERIFY(!QDir(tool->output->output_path()).entryList({"*.png", "*.jpg"}).isEmpty());
        return;
    }
    QStringList outputs;
    for (const PlannedTask &task : hook.job->plan().tasks)
        outputs << task.planned_output;
    if (page == "advanced")
        outputs = {_dir.filePath(QStringLiteral("out%1/advanced.mp4").arg(_case))};
    for (const QString &output : outputs) {
        const double length = test::probe_duration(output);
        QVERIFY2(qAbs(length - seconds) < 0.4,
                 qPrintable(QStringLiteral("%1: %2 s").arg(output).arg(length)));
    }
}

void TestProgress::input_length_from_the_probe_data()
{
    QTest::addColumn<QByteArray>("probe"); // ffprobe's answer; empty for a failed probe
    QTest::addColumn<std::optional<double>>("seconds");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");

    QTest::newRow("no probe result") << QByteArray() << std::optional<double>() << true << true;
    QTest::newRow("picture and sound") << QByteArray(R"({"format": {"duration": "6.5"}, "streams": [
                          {"index": 0, "codec_type": "video"},
                          {"index": 1, "codec_type": "audio"}]})")
                                       << std::optional<double>(6.5) << true << true;
    // A cover picture lasts no time: the sound alone tells the length under a tempo change.
    QTest::newRow("sound with a cover picture")
        << QByteArray(R"({"format": {"duration": "4"}, "streams": [
                          {"index": 0, "codec_type": "audio"},
                          {"index": 1, "codec_type": "video",
                           "disposition": {"attached_pic": 1}}]})")
        << std::optional<double>(4.0) << false << true;
    QTest::newRow("no length given")
        << QByteArray(R"({"format": {}, "streams": [{"index": 0, "codec_type": "video"}]})")
        << std::optional<double>() << true << false;
}

void TestProgress::input_length_from_the_probe()
{
    QFETCH(QByteArray, probe);
    QFETCH(std::optional<double>, seconds);
    QFETCH(bool, video);
    QFETCH(bool, audio);

    const std::optional<MediaInfo> info =
        probe.isEmpty() ? std::nullopt : parse_probe_output(QStringLiteral("/in/a.mkv"), probe);
    QVERIFY(probe.isEmpty() || info);
    const InputLength length = input_length(info);
    QCOMPARE(length.seconds, seconds);
    QCOMPARE(length.has_video, video);
    QCOMPARE(length.has_audio, audio);
}

QTEST_MAIN(TestProgress)
#include "test_progress.moc"

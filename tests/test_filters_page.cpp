/*
 * Drives a real FiltersPage through its widgets and checks the ffmpeg arguments it builds, the
 * status it shows and the media it writes. A typical test hands a file to the drop area, ticks
 * filters or types text, clicks Run and inspects the job, the log or the output, with ffmpeg
 * itself run as a separate process to make inputs and measure results. The tests share one folder,
 * one short clip and a redirected TMPDIR, which initTestCase() must set up first. The helpers in
 * the unnamed namespace measure sound and motion, switch the working folder and wait for a job to
 * finish.
 */
#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/filter_catalogue.h"
#include "app/engine/commands/subtitles.h"
#include "app/engine/process/worker.h"
#include "app/pages/filters.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace reelsmith;

// Qt Test runs the private slots in the order of declaration, with initTestCase() first and
// cleanupTestCase() last. A slot ending in _data isn't a test of its own: it fills the table from
// which the slot of the same name runs once per row. QVERIFY and QCOMPARE return from the slot
// when they fail, so whatever a test must undo belongs in a destructor, not in its last lines.
class TestFiltersPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void form();
    void filter_checkbox();
    void dropping_a_file_probes_and_suggests();
    void argument_list_data();
    void argument_list();
    void every_ready_made_filter_data();
    void every_ready_made_filter();
    void an_odd_size_is_encoded_at_the_even_size_data();
    void an_odd_size_is_encoded_at_the_even_size();
    void stabilize_from_a_read_only_working_folder();
    void stabilize_calms_a_shaky_clip();
    void cancelling_either_pass_data();
    void cancelling_either_pass();
    void stabilize_without_a_temporary_folder();
    void fade_out_quietens_the_end_only();
    void a_typed_filter_that_ffmpeg_rejects();
    void extra_arguments_with_an_open_quote();

private:
    // Root of everything the tests write, removed with its contents when this object dies. Members
    // are destroyed in reverse order, so _temporary_guard goes before the folder that TMPDIR was
    // pointed into.
    QTemporaryDir _dir;
    // Shared input made once in initTestCase(). Tests read it and must not change it, since later
    // ones expect its exact codecs, size and length.
    QString _clip;
    QString _temporary; // the temporary folder of the jobs
    // A pointer because the guard can be built only once the path under _dir is known and the
    // folder exists, which is in initTestCase() and not at construction.
    std::unique_ptr<test::EnvironmentGuard> _temporary_guard;
};

namespace {

// Whether ffmpeg decodes the whole file without a single complaint.
bool decodes_cleanly(const QString &path, QString *log)
{
    // The null muxer makes ffmpeg decode everything and throw the result away. The exit code isn't
    // enough, as ffmpeg can get past damaged frames and still return 0; with "-v error" the log
    // holds nothing but errors, so any text left after trimming counts as a failure. The log is
    // read without a null check, so callers must pass one.
    return test::run_program(QStringLiteral("ffmpeg"),
                             {"-v", "error", "-i", path, "-f", "null", "-"},
                             log) == 0 &&
           log->trimmed().isEmpty();
}

// The mean volume in dB of length seconds of path's sound from start; NaN when unknown.
double mean_volume(const QString &path, double start, double length)
{
    // Placed before "-i", "-ss" and "-t" limit what is read from the input, so volumedetect sees
    // just that stretch. Its result is printed at the info level; adding "-v error" here, as in
    // decodes_cleanly(), would hide the line that is parsed below.
    QString log;
    test::run_program(QStringLiteral("ffmpeg"),
                      {"-hide_banner",
                       "-ss",
                       QString::number(start),
                       "-t",
                       QString::number(length),
                       "-i",
                       path,
                       "-af",
                       "volumedetect",
                       "-f",
                       "null",
                       "-"},
                      &log);
    // From "mean_volume: -21.3 dB" this captures "-21.3". The "-inf" alternative is needed for
    // digital silence, which has no finite level.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+|-inf) dB")).match(log);
    // NaN makes every "<" comparison in a caller false, so a measurement that failed can't pass as
    // a quiet one.
    if (!match.hasMatch())
        return std::numeric_limits<double>::quiet_NaN();
    // Silence is a valid result, kept apart from a failed measurement: minus infinity compares
    // below any finite level.
    if (match.captured(1) == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    return match.captured(1).toDouble();
}

// The mean absolute difference between consecutive frames of path, decoded to 80x60 gray levels:
// how much the picture moves from frame to frame. Negative when it cannot be decoded.
double frame_to_frame_motion(const QString &path)
{
    // Bytes in one decoded frame: gray takes one byte per pixel, so 80 * 60 = 4800. It must match
    // the "-s" and "-pix_fmt" values given to ffmpeg below, or the frames would be cut at the
    // wrong places.
    constexpr qsizetype FRAME = 80 * 60;
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-s", "80x60", "-"});
    // Raw frames come through standard output and are collected in QProcess's buffer while this
    // waits. A process that doesn't start, takes over a minute or reports an error gives the
    // negative result.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return -1.0;
    const QByteArray frames = ffmpeg.readAllStandardOutput();
    // Integer division leaves out an incomplete frame at the end. With fewer than two frames there
    // is no pair to compare, and the division at the end would be by zero or by a negative count.
    const qsizetype count = frames.size() / FRAME;
    if (count < 2)
        return -1.0;
    double total = 0.0;
    for (qsizetype frame = 1; frame < count; ++frame) {
        for (qsizetype i = 0; i < FRAME; ++i) {
            // char may be signed, so a gray level of 200 would read as -56 without the quint8
            // cast, and its distance from 100 would come out as 156 instead of 100. The int casts
            // then let the difference go below zero before abs.
            total += std::abs(int(quint8(frames.at(frame * FRAME + i))) -
                              int(quint8(frames.at((frame - 1) * FRAME + i))));
        }
    }
    // Averaged over pixels as well as frame pairs, so clips of different lengths compare directly:
    // 50 frames give 49 pairs of 4800 pixels. The result lies between 0 and 255.
    return total / double((count - 1) * FRAME);
}

// Makes the process's working folder another one for the life of the guard.
class WorkingFolder
{
public:
    // The old folder is stored in the initializer list, before the body changes it; afterwards
    // currentPath() would already give the new one. The working folder belongs to the whole
    // process and is inherited by the ffmpeg processes started meanwhile.
    explicit WorkingFolder(const QString &folder)
        : _previous(QDir::currentPath())
    {
        _changed = QDir::setCurrent(folder);
    }
    // Declare the guard after the QTemporaryDir it enters: it is then destroyed first, and the
    // process has left the folder by the time the folder is deleted.
    ~WorkingFolder() { QDir::setCurrent(_previous); }
    bool changed() const { return _changed; }

private:
    // The constructor has no return value to report a failed change, so tests check changed()
    // before relying on the new folder.
    QString _previous;
    bool _changed = false;
};

// Runs the page's job to its end; false when it did not end within a minute.
bool run_to_the_end(FiltersPage &page)
{
    // qWaitFor() keeps the event loop running, without which signals queued from the job's thread
    // would never reach the page. A failed job also counts as ended, so true says nothing about
    // success: callers compare the status text themselves.
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    return QTest::qWaitFor([&page] { return test::shows_final_status(page.runner); }, 60000);
}

} // namespace

void TestFiltersPage::initTestCase()
{
    // Has to come before the first page is built, so that warnings from all the tests are there
    // for cleanupTestCase() to compare.
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    // Settings go under the test's own folder, so a run neither depends on those of the user nor
    // changes them.
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    // A name that needs escaping in filter text, as a transforms path in it does.
    _temporary = _dir.filePath(QStringLiteral("temp: it's"));
    QVERIFY(QDir().mkpath(_temporary));
    // Qt takes its temporary folder from TMPDIR on Unix, and child processes inherit the variable.
    // The folder must exist before a job tries to create a file in it, hence mkpath() first.
    // Several tests later require this folder to be empty, so nothing else should be stored there.
    _temporary_guard =
        std::make_unique<test::EnvironmentGuard>("TMPDIR", QFile::encodeName(_temporary));
    // Stereo sound, for "Stereo to Mono".
    _clip = _dir.filePath(QStringLiteral("clip.mp4"));
    // One second of 160x120 H.264 with AAC sound. dropping_a_file_probes_and_suggests() compares
    // these very values in the info line, so a change here must be made there too. Both streams
    // are needed, as every_ready_made_filter() expects video and audio in the output.
    QVERIFY(test::make_clip(
        _clip,
        1,
        {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest"},
        true,
        "160x120"));
}

void TestFiltersPage::cleanupTestCase()
{
    // Runs after the last test, so it also covers warnings raised while earlier pages were being
    // destroyed. The list is shared: a failure here doesn't tell which test caused it.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestFiltersPage::form()
{
    FiltersPage page;
    // The form sits inside a scroll area that is the first item of the page's layout. The outline
    // further down is taken from the layout of the widget inside it, not from the page.
    const auto *scroll = qobject_cast<QScrollArea *>(page.layout()->itemAt(0)->widget());
    QVERIFY(scroll);
    // Widgets without a caption of their own are named here by address, so that the outline can be
    // compared as plain text.
    QHash<const QWidget *, QString> names{
        {page.drop, QStringLiteral("drop")},
        {page.info_label, QStringLiteral("info_label")},
        {page.runner, QStringLiteral("runner")},
    };
    for (const FilterCheckbox *check : page.video_checks + page.audio_checks)
        names.insert(check, QStringLiteral("check ") + check->cb->text());

    QStringList expected{
        "heading Filters & Effects",
        "subheading Apply video and audio filters. Check the filters you want, configure custom "
        "values, and run.",
        "space 8",
        "section INPUT",
        "drop",
        "info_label",
        "section VIDEO FILTERS",
    };
    // These rows follow the catalogue, so a new filter extends the expected outline by itself; a
    // filter out of order on the page still fails.
    for (const auto &[label, filter] : VIDEO_FILTERS)
        expected << QStringLiteral("check ") + label;
    expected << "row Custom -vf"
             << "section AUDIO FILTERS";
    for (const auto &[label, filter] : AUDIO_FILTERS)
        expected << QStringLiteral("check ") + label;
    expected << "row Custom -af"
             << "section OUTPUT"
             << "row Format"
             << "row Output Folder"
             << "row Extra Args"
             << "space 8"
             << "runner"
             << "stretch";
    QCOMPARE(test::form_outline(scroll->widget()->layout(), names), expected);

    // Fixed numbers on purpose: the outline above is built from the same catalogues as the
    // expectation, so an entry lost from a catalogue would vanish from both sides unnoticed.
    // Adding or removing a ready-made filter means changing these counts.
    QCOMPARE(page.video_checks.size(), 17);
    QCOMPARE(page.audio_checks.size(), 15);
    QCOMPARE(page.custom_vf->placeholderText(),
             QStringLiteral("Additional -vf value  (e.g.  eq=brightness=0.06:contrast=1.5)"));
    QCOMPARE(page.custom_af->placeholderText(),
             QStringLiteral("Additional -af value  (e.g.  equalizer=f=1000:t=q:w=1:g=2)"));
    QCOMPARE(page.extra_args->placeholderText(),
             QStringLiteral("Extra ffmpeg arguments (optional)"));
    QCOMPARE(page.output_fmt->count(), int(OUTPUT_FORMATS.size()));
    // The preselected format. currentData() is the extension with its dot, the form in which
    // argument_list() appends it to a file name.
    QCOMPARE(page.output_fmt->currentData().toString(), QStringLiteral(".mp4"));
    QCOMPARE(test::row_caption(page.custom_vf), QStringLiteral("Custom -vf"));
    QCOMPARE(test::row_caption(page.custom_af), QStringLiteral("Custom -af"));
    QCOMPARE(test::row_caption(page.output_fmt), QStringLiteral("Format"));
    QCOMPARE(test::row_caption(page.output), QStringLiteral("Output Folder"));
    QCOMPARE(test::row_caption(page.extra_args), QStringLiteral("Extra Args"));
    QVERIFY(page.output->is_directory_mode());

    QCOMPARE(test::dialog_filter_of(page.drop),
             QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts *.wmv "
                            "*.mpg);;All Files (*)"));
}

void TestFiltersPage::filter_checkbox()
{
    FiltersPage page;
    // Every row shows its label on the box and the filter string beside it and as the tooltip.
    const QList<FilterCheckbox *> checks = page.video_checks + page.audio_checks;
    // A copy, so the append below leaves the global catalogue alone. Video comes before audio, as
    // in checks, which lets one index pair each box with its entry.
    OptionList catalogue = VIDEO_FILTERS;
    catalogue.insert(catalogue.end(), AUDIO_FILTERS.begin(), AUDIO_FILTERS.end());
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const FilterCheckbox *check = checks.at(i);
        QCOMPARE(check->cb->text(), catalogue.at(i).first);
        QCOMPARE(check->filter_value(), catalogue.at(i).second);
        QCOMPARE(check->cb->toolTip(), catalogue.at(i).second);
        QCOMPARE(check->desc_label->text(), QStringLiteral("– ") + catalogue.at(i).second);
        // Nothing may start out ticked, or a plain conversion would get a filter nobody asked for.
        QVERIFY(!check->is_checked());
    }

    // One row stands for the rest in the layout and style checks.
    const FilterCheckbox *check = checks.first();
    const auto *layout = qobject_cast<const QHBoxLayout *>(check->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(4, 2, 4, 2));
    QCOMPARE(layout->itemAt(0)->widget(), check->cb);
    QCOMPARE(layout->itemAt(1)->widget(), check->desc_label);
    // The description takes all the spare width, and the box keeps its natural size.
    QCOMPARE(layout->stretch(1), 1);
    QVERIFY(check->desc_label->wordWrap());
    const QHash<QString, QString> style = test::style_declarations(check->desc_label->styleSheet());
    // Hex colours mean the same in either case, so the constant is lowered to compare as text.
    QCOMPARE(style.value(QStringLiteral("color")), TEXT_SECONDARY.toLower());
    QCOMPARE(style.value(QStringLiteral("font-size")), QStringLiteral("11px"));
    QCOMPARE(style.value(QStringLiteral("background")), QStringLiteral("transparent"));
    check->cb->setChecked(true);
    QVERIFY(check->is_checked());
}

void TestFiltersPage::dropping_a_file_probes_and_suggests()
{
    FiltersPage page;
    page.drop->set_file(_clip);
    // Probing goes on after set_file() returns; the info line has its final text only once the
    // probe has ended.
    QVERIFY(test::wait_for_probe(&page));
    QCOMPARE(
        page.info_label->text(),
        QStringLiteral("Duration: 00:00:01.000  •  Video: h264  •  Audio: aac  •  Res: 160x120"));
    // The suggestion is a folder beside the input, with no file name or extension in it.
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));
    // With the field emptied and another format chosen, the page must come back to the same
    // folder, since the format has no part in it.
    page.output->path_edit->clear();
    QVERIFY(test::select_value(page.output_fmt, QStringLiteral(".mkv")));
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));
}

void TestFiltersPage::argument_list_data()
{
    // Labels of the boxes to tick, in the order of ticking. A row gives that order freely, and the
    // expected arguments show that it has no effect.
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("custom_vf");
    QTest::addColumn<QString>("custom_af");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extra");
    // IN and OUT stand for the input and the planned output.
    QTest::addColumn<QStringList>("args");

    // Any video chain bound for mkv or mp4 gets format=yuv420p as its last step, while the audio
    // chain gets nothing added.
    QTest::newRow("deinterlace and normalize into mkv")
        << QStringList{"Deinterlace (yadif)", "Normalize Volume"} << ""
        << ""
        << ".mkv"
        << "" << QStringList{"-i", "IN", "-vf", "yadif,format=yuv420p", "-af", "loudnorm", "OUT"};
    // Grayscale is ticked first, yet hflip leads the chain because filters are joined in catalogue
    // order. The custom text follows them with its outer blanks trimmed, and the pixel format
    // still comes last.
    QTest::newRow("ticked out of catalogue order, then the custom text")
        << QStringList{"Grayscale", "Mirror Horizontal"} << " eq=contrast=1.2 "
        << ""
        << ".mp4"
        << ""
        << QStringList{"-i",
                       "IN",
                       "-vf",
                       "hflip,colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3,eq=contrast=1.2,"
                       "format=yuv420p",
                       "OUT"};
    // Rotate 180° is two quarter turns and Rotate 90° CW one more, so three transpose steps are
    // expected. The filters add up; neither replaces the other.
    QTest::newRow("rotate 180 and rotate 90 cw")
        << QStringList{"Rotate 180°", "Rotate 90° CW"} << ""
        << ""
        << ".mp4"
        << ""
        << QStringList{
               "-i", "IN", "-vf", "transpose=1,transpose=1,transpose=1,format=yuv420p", "OUT"};
    // Blanks and a tab count as empty. No "-vf" appears at all: the pixel format is added to a
    // video chain and doesn't create one.
    QTest::newRow("nothing ticked, blank custom fields: a plain conversion")
        << QStringList{} << "   "
        << " \t"
        << ".mkv"
        << "" << QStringList{"-i", "IN", "OUT"};
    QTest::newRow("custom audio text alone")
        << QStringList{} << ""
        << "volume=0.5"
        << ".mp4"
        << "" << QStringList{"-i", "IN", "-af", "volume=0.5", "OUT"};
    // No format=yuv420p here, unlike in the mp4 and mkv rows: the pixel format depends on the
    // chosen output format as well as on there being a video chain.
    QTest::newRow("mp3 for a video input: the video chain is still passed")
        << QStringList{"Mirror Vertical", "Echo"} << ""
        << ""
        << ".mp3"
        << "" << QStringList{"-i", "IN", "-vf", "vflip", "-af", "aecho=0.8:0.88:60:0.4", "OUT"};
    // ffmpeg applies options to the file that follows them, so the extra ones must stand between
    // the input and the output to affect the encoding. The text is split at blanks into separate
    // arguments.
    QTest::newRow("extra arguments before the output") << QStringList{"Negate/Invert"} << ""
                                                       << ""
                                                       << ".mp4"
                                                       << "-c:v libx264 -preset ultrafast"
                                                       << QStringList{"-i",
                                                                      "IN",
                                                                      "-vf",
                                                                      "negate,format=yuv420p",
                                                                      "-c:v",
                                                                      "libx264",
                                                                      "-preset",
                                                                      "ultrafast",
                                                                      "OUT"};
}

void TestFiltersPage::argument_list()
{
    QFETCH(QStringList, ticked);
    QFETCH(QString, custom_vf);
    QFETCH(QString, custom_af);
    QFETCH(QString, format);
    QFETCH(QString, extra);
    QFETCH(QStringList, args);

    // A fresh folder for each row, so no row meets the output of another.
    QTemporaryDir folder(_dir.filePath(QStringLiteral("args-XXXXXX")));
    QVERIFY(folder.isValid());
    const QString output = QDir(folder.path()).filePath(QStringLiteral("clip") + format);
    // The anchors limit the replacement to elements that are exactly IN or OUT; other arguments
    // containing those letters stay as they are.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^IN$")), _clip);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), output);

    FiltersPage page;
    page.show();
    page.drop->set_file(_clip);
    // The job's duration is compared with the probed one below, so the probe must have finished
    // before Run is clicked.
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->setText(folder.path());
    for (const QString &label : ticked)
        QVERIFY2(test::tick_filter(page, label), qPrintable(label));
    page.custom_vf->setText(custom_vf);
    page.custom_af->setText(custom_af);
    QVERIFY(test::select_value(page.output_fmt, format));
    page.extra_args->setText(extra);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // The job has to exist as soon as the click returns; no wait is allowed for here.
    QVERIFY(test::ffmpeg_job_of(page));
    QCOMPARE(test::ffmpeg_job_of(page)->args, args);
    QCOMPARE(test::ffmpeg_job_of(page)->duration, page.media_info()->duration);
    // Waits for the job to end before the page and the output folder go away. The outcome isn't
    // checked, as this test is about the arguments; every_ready_made_filter() looks at the
    // results.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    // The form stays as the user left it.
    QCOMPARE(page.custom_vf->text(), custom_vf);
}

void TestFiltersPage::every_ready_made_filter_data()
{
    QTest::addColumn<QString>("label");
    // Iterates over addresses, not copies, so that the comparison in the next line can tell which
    // catalogue it is in. Rows come from the catalogues themselves: a filter added there is run
    // and checked without any change here.
    for (const OptionList *catalogue : {&VIDEO_FILTERS, &AUDIO_FILTERS}) {
        const char *kind = catalogue == &VIDEO_FILTERS ? "video" : "audio";
        for (const auto &[label, filter] : *catalogue)
            QTest::addRow("%s: %s", kind, qPrintable(label)) << label;
    }
}

void TestFiltersPage::every_ready_made_filter()
{
    QFETCH(QString, label);
    // A stray transforms file would land in the working folder.
    QTemporaryDir working(_dir.filePath(QStringLiteral("working-XXXXXX")));
    QVERIFY(working.isValid());
    // Entered before the page is made, so the job and its ffmpeg processes inherit this folder.
    // Being declared after the temporary folder, the guard leaves it before it is deleted.
    const WorkingFolder in_working(working.path());
    QVERIFY(in_working.changed());
    QTemporaryDir folder(_dir.filePath(QStringLiteral("filter-XXXXXX")));
    QVERIFY(folder.isValid());
    // The page is given a folder; the file name is the input's base name with the extension of the
    // format, here the preselected .mp4.
    const QString output = QDir(folder.path()).filePath(QStringLiteral("clip.mp4"));

    FiltersPage page;
    page.show();
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder.path());
    QVERIFY(test::tick_filter(page, label));
    QVERIFY(run_to_the_end(page));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    QString log;
    // A job can report success and still leave a file with broken frames, so the output is decoded
    // from start to end.
    QVERIFY2(decodes_cleanly(output, &log), qPrintable(log));
    // One line per stream, in file order. A video filter must not lose the sound, nor an audio
    // filter the picture.
    QCOMPARE(test::probe_entry(output, "stream=codec_type"), QStringLiteral("video\naudio"));
    QVERIFY(QDir(working.path()).isEmpty());
    // Nothing but the output is written beside it (the stabilizer's transforms went to the
    // temporary folder and are gone).
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("clip.mp4")});
    QVERIFY(QDir(_temporary).isEmpty());
    // Grayscale, Sepia, Vintage and others work in RGB or 4:4:4, from which libx264 made "High
    // 4:4:4 Predictive" streams that many players and phones cannot play.
    QCOMPARE(test::probe_entry(output, "stream=pix_fmt", "v:0"), QStringLiteral("yuv420p"));
    // An empty profile is refused separately: a probe that gave nothing doesn't contain "4:4:4"
    // and would otherwise pass.
    const QString profile = test::probe_entry(output, "stream=profile", "v:0");
    QVERIFY2(!profile.isEmpty() && !profile.contains(QStringLiteral("4:4:4")), qPrintable(profile));
}

void TestFiltersPage::an_odd_size_is_encoded_at_the_even_size_data()
{
    QTest::addColumn<QString>("size");    // of the 4:4:4 input
    QTest::addColumn<QString>("label");   // the filter ticked
    QTest::addColumn<QString>("chain");   // the "-vf" value
    QTest::addColumn<QString>("written"); // width,height of the output

    // Rounds each side down to an even number: for 321x241, trunc(160.5) * 2 = 320 and
    // trunc(120.5) * 2 = 240. An even side comes out unchanged.
    const QString crop = QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2");
    const QString to420 = QStringLiteral(",format=yuv420p");
    QTest::newRow("321x241 mirrored") << "321x241"
                                      << "Mirror Horizontal"
                                      << "hflip," + crop + to420 << "320,240";
    // The rotation turns 161x120 into 120x161, and the crop then takes the odd row off the height,
    // giving 120x160.
    QTest::newRow("161x120 rotated: the crop follows the rotation")
        << "161x120"
        << "Rotate 90° CW"
        << "transpose=1," + crop + to420 << "120,160";
    QTest::newRow("even sizes keep the chain as it was") << "320x240"
                                                         << "Mirror Horizontal"
                                                         << "hflip" + to420 << "320,240";
    // The crop alone would turn a side of 1 into trunc(0.5) * 2 = 0, so such a side is first
    // padded to 2. The max() expressions are quoted because a bare comma would end the filter in
    // ffmpeg's graph syntax.
    QTest::newRow("1x1: padded to 2x2, nothing to crop")
        << "1x1"
        << "Mirror Horizontal"
        << "hflip,pad=w='max(iw,2)':h='max(ih,2)'," + crop + to420 << "2,2";
    // Rotated, 1x3 becomes 3x1; the pad raises the height to give 3x2, and the crop lowers the
    // width to give 2x2. Both steps are at work in this row.
    QTest::newRow("1x3 rotated") << "1x3"
                                 << "Rotate 90° CW"
                                 << "transpose=1,pad=w='max(iw,2)':h='max(ih,2)'," + crop + to420
                                 << "2,2";
}

// The 4:2:0 format added for H.264 made libx264 refuse an odd-sized picture ("width not
// divisible by 2"), which it would have encoded in the input's 4:4:4.
void TestFiltersPage::an_odd_size_is_encoded_at_the_even_size()
{
    QFETCH(QString, size);
    QFETCH(QString, label);
    QFETCH(QString, chain);
    QFETCH(QString, written);

    QTemporaryDir folder(_dir.filePath(QStringLiteral("odd-XXXXXX")));
    QVERIFY(folder.isValid());
    const QString input = QDir(folder.path()).filePath(QStringLiteral("odd.mkv"));
    // The input is made in 4:4:4 because libx264 takes odd sizes there; in 4:2:0 the colour planes
    // have half the width and height, and the encoder would refuse to write the test file itself.
    QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                               {"-v",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=" + size + ":rate=10:duration=0.5",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-pix_fmt",
                                "yuv444p",
                                input}),
             0);
    // Not created here, so the job has to make its output folder. Keeping it apart from the input
    // also separates odd.mkv from the result.
    const QString out_folder = QDir(folder.path()).filePath(QStringLiteral("out"));
    const QString output = QDir(out_folder).filePath(QStringLiteral("odd.mp4"));

    FiltersPage page;
    page.show();
    page.drop->set_file(input);
    // The expected chain depends on the size of the input, so the probe must be in before Run is
    // clicked.
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->setText(out_folder);
    QVERIFY(test::tick_filter(page, label));
    QVERIFY(test::select_value(page.output_fmt, QStringLiteral(".mp4")));
    QVERIFY(run_to_the_end(page));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The probe prints width and height on separate lines, while the table keeps them in one cell
    // with a comma.
    QCOMPARE(test::probe_entry(output, "stream=width,height", "v:0"), written.replace(u',', u'\n'));
    QCOMPARE(test::probe_entry(output, "stream=pix_fmt", "v:0"), QStringLiteral("yuv420p"));
    QCOMPARE(test::ffmpeg_job_of(page)->args, (QStringList{"-i", input, "-vf", chain, output}));
}

// vidstabdetect wrote transforms.trf into the working folder: started from a folder it cannot
// write, the job failed with "cannot open transform file".
void TestFiltersPage::stabilize_from_a_read_only_working_folder()
{
    QTemporaryDir locked(_dir.filePath(QStringLiteral("read-only-XXXXXX")));
    QVERIFY(locked.isValid());
    // Read and execute without write: execute permission is what allows a process to enter the
    // folder, so without it the test couldn't make this its working folder.
    QVERIFY(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Writable again at the end, however the test ends, so that the folder can be removed.
    const auto unlock = qScopeGuard([&locked] {
        QFile::setPermissions(locked.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    QString unwritable = locked.path();
    // Checks whether the permissions have any effect by really creating a file.
    QFile trial(QDir(unwritable).filePath(QStringLiteral("trial")));
    if (trial.open(QIODevice::WriteOnly)) {
        // Permissions do not stop this user (root): /proc takes no new files from anyone.
        trial.close();
        trial.remove();
        unwritable = QStringLiteral("/proc");
    }
    const QString folder = _dir.filePath(QStringLiteral("stabilized"));
    const QString output = QDir(folder).filePath(QStringLiteral("clip.mp4"));
    {
        // The block bounds the time spent in the unwritable folder. The page, declared later, is
        // destroyed before the guard switches back, and the checks after the block run in the
        // normal working folder.
        const WorkingFolder in_unwritable(unwritable);
        QVERIFY(in_unwritable.changed());
        // The folder really stops ffmpeg's default transforms file.
        QString log;
        // Establishes the condition under test: if a plain vidstabdetect could write its file
        // here, the page's success below would prove nothing. The log is checked too, since ffmpeg
        // might fail for another reason.
        QVERIFY(test::run_program(QStringLiteral("ffmpeg"),
                                  {"-y",
                                   "-i",
                                   _clip,
                                   "-vf",
                                   "vidstabdetect",
                                   _dir.filePath(QStringLiteral("by-hand.mp4"))},
                                  &log) != 0);
        QVERIFY2(log.contains(QStringLiteral("cannot open transform file")), qPrintable(log));

        FiltersPage page;
        page.show();
        page.drop->set_file(_clip);
        page.output->path_edit->setText(folder);
        QVERIFY(test::tick_filter(page, QStringLiteral("Stabilize (vidstabdetect)")));
        QVERIFY(run_to_the_end(page));
        QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
        const FFmpegWorker *job = test::ffmpeg_job_of(page);
        // The plan still knows the path after the job has ended, although the file itself must be
        // gone by then.
        QCOMPARE(job->plan().temporary_files.size(), std::size_t(1));
        const QString transforms = job->plan().temporary_files.front()->path();
        // Both sides are made absolute before comparing. The file must lie directly in the folder
        // named by TMPDIR, not in the working folder or beside the output.
        QCOMPARE(QFileInfo(transforms).absolutePath(), QFileInfo(_temporary).absoluteFilePath());
        QVERIFY(!QFileInfo::exists(transforms));
        // The folder's name holds a colon and an apostrophe, both special in filter text, so the
        // raw path would break the filter. The expected arguments use the same escaping function
        // as subtitle paths, and the run's success above shows that ffmpeg accepts the result.
        const QString escaped = _escape_subtitles_filter_path(transforms);
        // The analysis writes just the transforms file: "-an" skips the sound, and the null muxer
        // discards the picture.
        QCOMPARE(job->plan().tasks.front().preceding_passes,
                 (QList<QStringList>{{"-i",
                                      _clip,
                                      "-vf",
                                      QStringLiteral("vidstabdetect=result='%1'").arg(escaped),
                                      "-an",
                                      "-f",
                                      "null",
                                      "-"}}));
        // args holds the final pass alone. It must name the same file as the analysis, or it would
        // have no movement data to apply.
        QCOMPARE(
            job->args,
            (QStringList{"-i",
                         _clip,
                         "-vf",
                         QStringLiteral("vidstabtransform=input='%1',format=yuv420p").arg(escaped),
                         output}));
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("clip.mp4")});
    QVERIFY(QFileInfo(output).size() > 0);
}

// "Stabilize (vidstabdetect)" ran only the analysis, so the output was a plain re-encode of the
// shaking picture (and a transforms file beside it, over one of that name).
void TestFiltersPage::stabilize_calms_a_shaky_clip()
{
    // A still test pattern seen through a window that jumps by up to 10 pixels every frame.
    const QString shaky = _dir.filePath(QStringLiteral("shaky.mp4"));
    // One 352x272 frame is repeated 49 times for 50 frames, which setpts spaces at 25 per second,
    // making two seconds. The 320x240 window has 32 pixels to spare each way, and its offset of 16
    // plus or minus 10 stays between 6 and 26, inside the picture. Since the pattern is still, all
    // motion measured later comes from the window.
    QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                               {"-y",
                                "-v",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=352x272:rate=25,trim=end_frame=1,loop=loop=49:size=1,"
                                "setpts=N/25/TB,crop=320:240:16+10*sin(n*1.7):16+10*sin(n*2.9+1)",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-pix_fmt",
                                "yuv420p",
                                shaky}),
             0);
    const QString folder = _dir.filePath(QStringLiteral("steady"));
    QVERIFY(QDir().mkpath(folder));
    // Once written beside the output; now nothing there is touched.
    const test::PlantedFile earlier(QDir(folder).filePath(QStringLiteral("shaky.trf")));

    FiltersPage page;
    page.show();
    page.drop->set_file(shaky);
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->setText(folder);
    QVERIFY(test::tick_filter(page, QStringLiteral("Stabilize (vidstabdetect)")));
    // Context object for the connection below: it lives in this thread, so the lambda runs here
    // and percents needs no lock.
    QObject receiver;
    QList<double> percents;
    // Clicked directly instead of through run_to_the_end(), because the connection to the job must
    // be made between the start and the wait. Percentages sent before connecting are missed, which
    // the checks below allow for: they need the 50 and the last value, not the first.
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    const FFmpegWorker *job = test::ffmpeg_job_of(page);
    QVERIFY(job);
    // Queued to this thread: the job's own thread emits.
    connect(job, &Job::output_batch, &receiver, [&percents](const QStringList &, double percent) {
        // A NaN must stay out of the list: it has no order relative to other numbers, so
        // is_sorted() would mean nothing.
        if (!std::isnan(percent))
            percents << percent;
    });
    QVERIFY(QTest::qWaitFor([&page] { return test::shows_final_status(page.runner); }, 60000));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    // Both command lines are in the log, the analysis first.
    const QString log = page.runner->log->toPlainText();
    // The search includes "-vf" so that it finds the command lines and not a mention of the
    // filters in ffmpeg's own messages.
    const qsizetype analysis = log.indexOf(QStringLiteral(" -vf vidstabdetect=result="));
    const qsizetype transform = log.indexOf(QStringLiteral(" -vf vidstabtransform=input="));
    QVERIFY2(analysis >= 0 && transform > analysis, qPrintable(log));
    // One bar for both passes: the analysis up to 50 %, the output's pass from there to 100 %.
    QVERIFY(!percents.isEmpty());
    // Equal neighbours are fine, but a drop isn't: it would mean that the bar started again with
    // the second pass.
    QVERIFY2(std::is_sorted(percents.cbegin(), percents.cend()), qPrintable(log));
    QVERIFY(percents.contains(50.0));
    QCOMPARE(percents.last(), 100.0);
    QCOMPARE(page.runner->progress->value(), 100);

    QVERIFY(earlier.untouched());
    QVERIFY(QDir(_temporary).isEmpty());
    const QString output = QDir(folder).filePath(QStringLiteral("shaky.mp4"));
    QCOMPARE(test::probe_entry(output, "stream=pix_fmt", "v:0"), QStringLiteral("yuv420p"));
    const double before = frame_to_frame_motion(shaky);
    const double after = frame_to_frame_motion(output);
    const QString motion = QStringLiteral("motion before %1, after %2").arg(before).arg(after);
    // Makes sure that the clip really shakes before encoding is blamed or credited; with hardly
    // any motion to begin with, the comparison below would say little.
    QVERIFY2(before > 10.0, qPrintable(motion));
    // The lower bound matters: frame_to_frame_motion() returns -1 for a file it can't decode,
    // which would otherwise pass as very steady. With 24 before, the result has to be under 12.
    QVERIFY2(after >= 0.0 && after < before / 2.0, qPrintable(motion));
}

void TestFiltersPage::cancelling_either_pass_data()
{
    QTest::addColumn<bool>("in_the_output_pass");
    // The output's pass never starts.
    QTest::newRow("the analysis pass") << false;
    // The output that pass began is removed.
    QTest::newRow("the output's pass") << true;
}

// Cancel stops either pass of the stabiliser; the transforms file goes, and no output is left.
void TestFiltersPage::cancelling_either_pass()
{
    QFETCH(bool, in_the_output_pass);
    const QString longer = _dir.filePath(QStringLiteral("longer.mp4"));
    // Both rows use the same clip, so it is encoded once. Its two minutes keep a pass running long
    // enough to be cancelled midway.
    if (!QFileInfo::exists(longer))
        QVERIFY(test::make_clip(longer, 120, test::H264_ARGS, false, QStringLiteral("160x120")));
    // Separate folders, so that a file left by one row can't affect the check for a missing output
    // in the other.
    const QString folder = _dir.filePath(in_the_output_pass ? QStringLiteral("cancelled late")
                                                            : QStringLiteral("cancelled"));
    FiltersPage page;
    page.show();
    page.drop->set_file(longer);
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->setText(folder);
    QVERIFY(test::tick_filter(page, QStringLiteral("Stabilize (vidstabdetect)")));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QVERIFY(test::ffmpeg_job_of(page));
    // The path is copied while the job is at hand. The file must exist from the start, so that its
    // absence at the end shows a removal and not that it was never made.
    const QString transforms = test::ffmpeg_job_of(page)->plan().temporary_files.at(0)->path();
    QVERIFY(QFileInfo::exists(transforms));
    // A pass is under way once ffmpeg reports a position after the pass's command.
    const QString pass =
        in_the_output_pass ? QStringLiteral("vidstabtransform") : QStringLiteral("vidstabdetect");
    // Looking for "time=" after the last mention of the pass skips the positions reported by the
    // analysis while the output's pass is awaited. If the pass isn't in the log yet, lastIndexOf()
    // gives -1, which indexOf() takes as the last character; "time=" can't fit there, so the wait
    // goes on.
    QVERIFY(QTest::qWaitFor(
        [&page, &pass] {
            const QString log = page.runner->log->toPlainText();
            return log.indexOf(QStringLiteral("time="), log.lastIndexOf(pass)) >= 0;
        },
        // The whole analysis of two minutes of video comes first: near a minute on a busy machine.
        180000));
    QMetaObject::invokeMethod(page.runner->cancel_btn, &QPushButton::click);
    QVERIFY(QTest::qWaitFor([&page] { return test::shows_final_status(page.runner); }, 30000));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
    // After a cancelled analysis the second command must not appear in the log at all: cancelling
    // ends the whole job, not just the current pass.
    QCOMPARE(page.runner->log->toPlainText().contains(QStringLiteral("vidstabtransform")),
             in_the_output_pass);
    // The message belongs to the output's pass alone, as the analysis has begun no output that
    // could be removed.
    QCOMPARE(page.runner->log->toPlainText().contains(
                 QStringLiteral("Removed the unfinished output: longer.mp4")),
             in_the_output_pass);
    QVERIFY(!QFileInfo::exists(transforms));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("longer.mp4"))));
}

void TestFiltersPage::stabilize_without_a_temporary_folder()
{
    // TMPDIR names a folder that does not exist: the transforms file is not made elsewhere (the
    // working folder) and no job starts.
    QTemporaryDir working(_dir.filePath(QStringLiteral("no-temp-XXXXXX")));
    QVERIFY(working.isValid());
    const WorkingFolder in_working(working.path());
    QVERIFY(in_working.changed());
    // Set on top of the class-wide TMPDIR and confined to this test's scope. The folder is
    // deliberately never created.
    const test::EnvironmentGuard temporary(
        "TMPDIR", QFile::encodeName(_dir.filePath(QStringLiteral("no such folder"))));
    FiltersPage page;
    page.show();
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    // The output goes to the working folder as well, so the single emptiness check at the end
    // covers a stray transforms file and a started output together.
    page.output->path_edit->setText(working.path());
    QVERIFY(test::tick_filter(page, QStringLiteral("Stabilize (vidstabdetect)")));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Read straight after the click with no wait: the failure has to be reported before any job
    // exists. Only the beginning is compared, because the rest gives a reason that this test
    // doesn't fix.
    QVERIFY2(page.runner->status_label->text().startsWith(
                 QStringLiteral("❌  Could not create the transforms file: ")),
             qPrintable(page.runner->status_label->text()));
    QVERIFY(!page.current_job());
    QVERIFY(QDir(working.path()).isEmpty());
}

// "afade=t=out:st=0:d=3" faded over the first three seconds and left the rest of the file
// silent; the fade now ends where the input ends.
void TestFiltersPage::fade_out_quietens_the_end_only()
{
    const QString tone = _dir.filePath(QStringLiteral("tone.wav"));
    // Eight seconds of steady tone: any change of level in the output is then due to the fade.
    QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                               {"-y",
                                "-loglevel",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=440:sample_rate=44100:duration=8",
                                tone}),
             0);
    const QString folder = _dir.filePath(QStringLiteral("faded"));
    FiltersPage page;
    page.show();
    page.drop->set_file(tone);
    page.output->path_edit->setText(folder);
    QVERIFY(test::select_value(page.output_fmt, QStringLiteral(".wav")));
    QVERIFY(test::tick_filter(page, QStringLiteral("Fade Out (3s)")));
    QVERIFY(run_to_the_end(page));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The start is the input's duration less the fade's: 8 - 3 = 5. It can't be a constant in the
    // catalogue, since it differs with each input.
    QVERIFY(test::ffmpeg_job_of(page)->args.contains(QStringLiteral("afade=t=out:st=5:d=3")));

    const QString output = QDir(folder).filePath(QStringLiteral("tone.wav"));
    // The window from 3.5 to 4.5 s lies past the first three seconds and before the fade begins at
    // 5 s, so source and output should be equally loud there. The last 0.2 s is where the fade is
    // nearly complete.
    const double source = mean_volume(tone, 3.5, 1.0);
    const double middle = mean_volume(output, 3.5, 1.0);
    const double end = mean_volume(output, 7.8, 0.2);
    const QString levels =
        QStringLiteral("source %1 dB, middle %2 dB, end %3 dB").arg(source).arg(middle).arg(end);
    // Source and middle must be real levels for the differences to mean anything. The end may be
    // minus infinity, as full silence meets the last check; a NaN there fails it.
    QVERIFY2(std::isfinite(source) && std::isfinite(middle), qPrintable(levels));
    QVERIFY2(qAbs(middle - source) < 0.5, qPrintable(levels));
    // By 7.8 s a linear fade is down to 0.2 / 3, about 0.07 of full level or -23.5 dB, and it
    // keeps falling to the end, so 20 dB leaves some room.
    QVERIFY2(end < middle - 20.0, qPrintable(levels));
}

void TestFiltersPage::a_typed_filter_that_ffmpeg_rejects()
{
    const QString folder = _dir.filePath(QStringLiteral("rejected"));
    FiltersPage page;
    page.show();
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder);
    page.custom_vf->setText(QStringLiteral("nosuchfilter=1"));
    // True here although the job fails: the wait ends at any final status.
    QVERIFY(run_to_the_end(page));

    QStringList args = test::ffmpeg_job_of(page)->args;
    // Skips "-i" and the input. The typed text reaches ffmpeg as it is, with the pixel format
    // appended; the page doesn't judge filter names.
    QCOMPARE(args.mid(2, 2), (QStringList{"-vf", "nosuchfilter=1,format=yuv420p"}));
    // The last argument is the output. The run by hand gets its own path, so it leaves the page's
    // output folder alone.
    args.last() = _dir.filePath(QStringLiteral("rejected-by-hand.mp4"));
    // The expected exit code is taken from the same ffmpeg with the same arguments, since the
    // number for a bad filter need not be equal in all versions.
    const int code = test::run_program(QStringLiteral("ffmpeg"), QStringList{"-y"} + args);
    QVERIFY(code > 0);
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  ffmpeg exited with code %1").arg(code));
    QVERIFY(page.runner->log->toPlainText().contains(QStringLiteral("nosuchfilter")));
}

void TestFiltersPage::extra_arguments_with_an_open_quote()
{
    FiltersPage page;
    page.show();
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->setText(_dir.filePath(QStringLiteral("open-quote")));
    // The apostrophe opens a quotation that never closes, so the text can't be split into
    // arguments without guessing where the title ends.
    page.extra_args->setText(QStringLiteral("-metadata title='unfinished"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // The message must be there when the click returns, and no job may be started with arguments
    // split only in part.
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  No closing quotation"));
    QVERIFY(!page.current_job());
}

// Supplies main() with the application object that widgets need and runs the slots. The .moc file
// is included because a Q_OBJECT class defined in a .cpp file has its generated code compiled as
// part of that same file; without it the program wouldn't link.
QTEST_MAIN(TestFiltersPage)
#include "test_filters_page.moc"

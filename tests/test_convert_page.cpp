/*
 * Drives a ConvertPage through its own widgets, lets it run real ffmpeg and ffprobe on small
 * generated clips, and checks the status text, the argument lists and the files that come out. The
 * clips and subtitle files are made once in a temporary folder and then only read, while each test
 * builds a page of its own. A usual run selects inputs, waits for the background probe, sets the
 * form, presses start, and then reads the status label, the page's current job and the output. The
 * ffmpeg folder and the number of jobs at once are settings of the whole process, so a test that
 * changes them has to put them back for the next one.
 */
#include "app/engine/catalogues/catalogues.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/settings.h"
#include "app/engine/system/user_error.h"
#include "app/pages/convert.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>
#include <vector>

using namespace reelsmith;

using Expectations = QHash<QString, QString>;

namespace {

// The final status of a run with a single file. A batch ends with "Batch complete: ..." instead,
// so comparing with this text also shows that the run was not treated as a batch.
const QString DONE = QStringLiteral("✅  Done!");

// Gives null when the page has no job, when the job is of another type, or when its plan is for a
// single file, since qobject_cast passes a null pointer through as null. Callers check the result
// before they read the plan.
const FFmpegWorker *batch_job(const ConvertPage &page)
{
    const auto *job = qobject_cast<const FFmpegWorker *>(page.current_job());
    return job && job->plan().is_batch() ? job : nullptr;
}

} // namespace

// Qt Test finds the private slots by name and runs them in the order of declaration, with
// initTestCase() first and cleanupTestCase() last. A slot whose name ends in _data fills the table
// for the slot without that ending, which then runs once for each row. The names must therefore
// match exactly.
class TestConvertPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void form_layout_and_texts();
    void dropping_a_file_shows_its_details_and_tracks();
    void a_file_that_cannot_be_probed_is_said_so();
    void an_audio_only_format_turns_burning_off();
    void burning_needs_a_video_format();

    void converts_with_the_chosen_settings_data();
    void converts_with_the_chosen_settings();
    void batch_of_three();
    void an_odd_sized_4_2_0_input_is_encoded_at_the_even_size_below();
    void batch_runs_as_many_files_at_once_as_the_setting_says();
    void batch_whose_middle_file_is_not_media();
    void cancel_during_the_second_file_leaves_no_ffmpeg();
    void burns_subtitles_data();
    void burns_subtitles();

    void refusals_data();
    void refusals();
    void an_existing_output_is_refused_and_left_alone();
    void unprobeable_input_runs_without_a_duration();
    void each_file_is_probed_once_from_drop_to_start();
    void the_form_is_read_when_start_is_pressed();
    void a_codec_its_format_cannot_hold_is_refused_before_ffmpeg_runs();

private:
    // Only joins the names and creates nothing, so a test that writes into a subfolder makes it
    // with mkpath() first. QTemporaryDir gives an empty path when the folder could not be made,
    // which is why initTestCase() checks isValid() before the first call.
    QString path(const QString &name) const { return _dir.filePath(name); }
    // A fresh folder for one test's outputs.
    QString out_folder(const QString &name) const { return path(QStringLiteral("out/") + name); }

    // Holds everything the tests write, and removes it all when the test object is destroyed.
    QTemporaryDir _dir;
    QString _clip;       // 1 s, 256x144, H.264 and AAC in MKV
    QString _black_srt;  // black picture with a SubRip track
    QString _black_pgs;  // black picture with a PGS track
    QString _two_subs;   // two SubRip tracks
    QString _quoted_srt; // an external SubRip file named it's a:b.srt
    QString _sup;        // an external PGS file
    QString _broken;     // text named like media
};

// If a check fails here, Qt Test skips the test functions, so they can rely on every fixture being
// present.
void TestConvertPage::initTestCase()
{
    // Installed before anything else so that the whole run is covered. cleanupTestCase() reads
    // what was collected.
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    // Has to come before the first ConvertPage, so that the pages work with settings inside the
    // temporary folder.
    test::use_settings_root(path(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);

    _clip = path(QStringLiteral("clip.mkv"));
    // Both sides of 256x144 are even, as x264 needs for yuv420p: that format stores one colour
    // sample for each 2x2 block of pixels.
    QVERIFY(test::make_clip(_clip,
                            1,
                            {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                            true,
                            QStringLiteral("256x144")));

    const QString srt = path(QStringLiteral("subs.srt"));
    QVERIFY(test::write_subrip(srt));
    // The same subtitles as subs.srt under a harder name. If only the test row with this file
    // fails, the way the path is passed to the filter is at fault and not the subtitle text.
    _quoted_srt = path(QStringLiteral("it's a:b.srt"));
    QVERIFY(QFile::copy(srt, _quoted_srt));
    // A white box across the lower middle of the picture from 0 s to 1.2 s.
    _sup = path(QStringLiteral("box.sup"));
    // On the 320x240 picture the box covers x from 80 to 239 and y from 160 to 199.
    // burns_subtitles() looks at the frame at 0.5 s, well inside the time the box is shown.
    QVERIFY(test::write_pgs_subtitles(_sup, {320, 240}, {80, 160, 160, 40}, 0.0, 1.2));

    // The spaces in this name and the next ones travel through the argument lists and into the
    // output names, as in "black srt.mp4".
    _black_srt = path(QStringLiteral("black srt.mkv"));
    QVERIFY(test::make_black_clip(_black_srt, 1.5, {srt}));
    _black_pgs = path(QStringLiteral("black pgs.mkv"));
    QVERIFY(test::make_black_clip(_black_pgs, 1.5, {_sup}));
    // The same subtitles twice give tracks 1 and 2. refusals() needs an "Embedded 2" row that
    // exists in this file but not in the single-track one.
    _two_subs = path(QStringLiteral("two subs.mkv"));
    QVERIFY(test::make_black_clip(_two_subs, 0.5, {srt, srt}));

    // The extension lets it pass as a media file by name, while ffprobe and ffmpeg both fail on
    // its content. That reaches the paths for a failed probe and for a failed run.
    _broken = path(QStringLiteral("broken.mp4"));
    QVERIFY(test::write_file(_broken, "this is not media\n"));
}

void TestConvertPage::cleanupTestCase()
{
    // Compared with an empty list instead of a count, so a failure prints the warnings themselves.
    // They may stem from any test that ran before, not just the last one.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

// form_outline() turns the layout into a list of strings in layout order, so a row that is added,
// removed, renamed or moved makes the comparison fail. A deliberate change to the form has to be
// repeated in this list.
void TestConvertPage::form_layout_and_texts()
{
    ConvertPage page;
    // The layout is reached through the parent of the drop zone, so the zone must stay a direct
    // child of the widget that holds the form. The cast gives null for any other kind of layout.
    auto *form = qobject_cast<QVBoxLayout *>(page.drop->parentWidget()->layout());
    QVERIFY(form);
    QCOMPARE(form->contentsMargins(), QMargins(28, 24, 28, 24));
    QCOMPARE(form->spacing(), 16);
    // These widgets have no heading or row label to be known by in the outline, so they get a name
    // here.
    const QHash<const QWidget *, QString> names{
        {page.drop, QStringLiteral("drop")},
        {page.info_label, QStringLiteral("info_label")},
        {page.subtitles->burn_subtitles, QStringLiteral("burn_subtitles")},
        {page.runner, QStringLiteral("runner")},
    };
    QCOMPARE(test::form_outline(form, names),
             (QStringList{"heading Format Conversion",
                          "subheading Convert between any media format with full control over "
                          "codecs, quality, and resolution.",
                          "space 8",
                          "section INPUT",
                          "drop",
                          "info_label",
                          "section OUTPUT",
                          "row Format",
                          "row Output Folder",
                          "section VIDEO",
                          "row Video Codec",
                          "row Resolution",
                          "row Frame Rate",
                          "row Video Bitrate",
                          "row CRF (Quality)",
                          "row Encoding Speed",
                          "section AUDIO",
                          "row Audio Codec",
                          "row Audio Bitrate",
                          "row Sample Rate",
                          "row Channels",
                          "section SUBTITLES",
                          "burn_subtitles",
                          "row Subtitle Track",
                          "row Subtitle File",
                          "section ADVANCED",
                          "row Extra Args",
                          "space 8",
                          "runner",
                          "stretch"}));

    // The lists are compared with the option tables, so a new entry in a table needs no change
    // here. The preselected entries are spelled out, because a wrong default would not show in a
    // comparison of the lists.
    QCOMPARE(test::combo_items(page.fmt_combo), test::option_items(OUTPUT_FORMATS));
    QCOMPARE(page.fmt_combo->currentText(), QStringLiteral("MP4 (.mp4)"));
    QCOMPARE(test::combo_items(page.vcodec), test::option_items(VIDEO_CODECS));
    QCOMPARE(test::combo_items(page.resolution), test::option_items(RESOLUTIONS));
    QCOMPARE(test::combo_items(page.fps), test::option_items(FRAME_RATES));
    QCOMPARE(test::combo_items(page.preset), test::option_items(ENCODING_PRESETS));
    // Index and text are both fixed: an entry inserted above "medium" moves the index, and a
    // changed default changes the text.
    QCOMPARE(page.preset->currentIndex(), 5);
    QCOMPARE(page.preset->currentText(), QStringLiteral("medium (default)"));
    QCOMPARE(test::combo_items(page.acodec), test::option_items(AUDIO_CODECS));
    QCOMPARE(test::combo_items(page.sample_rate), test::option_items(SAMPLE_RATES));
    QCOMPARE(test::combo_items(page.channels), test::option_items(AUDIO_CHANNELS));
    QCOMPARE(page.vbitrate->placeholderText(),
             QStringLiteral("e.g. 5000k, 8M (leave empty for auto)"));
    QCOMPARE(page.crf->placeholderText(), QStringLiteral("e.g. 23 (lower = better quality, 0-51)"));
    QCOMPARE(page.abitrate->placeholderText(),
             QStringLiteral("e.g. 192k, 320k (leave empty for auto)"));
    QCOMPARE(page.extra->placeholderText(),
             QStringLiteral("Additional ffmpeg arguments (optional)"));
    QVERIFY(page.output->is_directory_mode());
    QCOMPARE(page.output_row->label->text(), QStringLiteral("Output Folder"));

    QVERIFY(page.info_label->wordWrap());
    QVERIFY(page.info_label->text().isEmpty());
    // Parsed into single declarations, so their order and spacing in the style sheet do not
    // matter. The expected colour is put in lower case to match the parsed values.
    const QHash<QString, QString> style = test::style_declarations(page.info_label->styleSheet());
    QCOMPARE(style.value(QStringLiteral("color")), TEXT_SECONDARY.toLower());
    QCOMPARE(style.value(QStringLiteral("font-size")), QStringLiteral("12px"));
    QCOMPARE(style.value(QStringLiteral("padding")), QStringLiteral("4px 0px"));
    QCOMPARE(style.value(QStringLiteral("background")), QStringLiteral("transparent"));

    // A click on the drop zone asks for several media files.
    QVERIFY(page.drop->accepts_multiple());
    QStringList filters;
    // Takes the place of the real file dialog, which would block the test waiting for a user. The
    // empty list it returns is what a cancelled dialog gives, so the click selects nothing.
    page.drop->open_files_dialog = [&filters](const QString &, const QString &, const QString &f) {
        filters << f;
        return QStringList();
    };
    QTest::mouseClick(page.drop, Qt::LeftButton);
    // The list must hold exactly one entry, which also shows that a single click asks only once.
    QCOMPARE(filters,
             QStringList{"Media Files (*.mp4 *.m4v *.mkv *.avi *.mov *.webm *.flv *.ts *.mts "
                         "*.m2ts *.wmv *.mpg *.mpeg *.vob *.3gp *.mp3 *.aac *.flac *.wav *.ogg);;"
                         "All Files (*)"});

    // The subtitle controls start unchecked, the list disabled, the file row hidden.
    QVERIFY(!page.subtitles->burn_subtitles->isChecked());
    QVERIFY(!page.subtitles->subtitle_track->isEnabled());
    // isHidden() and not isVisible(): this page was never shown, so isVisible() would be false for
    // every child, hidden on purpose or not.
    QVERIFY(page.subtitles->subtitle_file_row->isHidden());
}

void TestConvertPage::dropping_a_file_shows_its_details_and_tracks()
{
    ConvertPage page;
    test::drop_files(page.drop, {_black_srt});
    // ffprobe answers in the background.
    QVERIFY(page.is_probing_input());
    // The details line, the track list and media_info() are all filled from this probe, so the
    // checks below may not run before it has ended.
    QVERIFY(test::wait_for_probe(&page));
    QVERIFY(page.media_info());
    QCOMPARE(page.input_files(), QStringList{_black_srt});
    // The duration is taken from the probe, since the exact length depends on how the clip was
    // encoded. The size has one decimal, so a clip below 0.05 MB reads "0.0 MB".
    QCOMPARE(page.info_label->text(),
             QStringLiteral("Format: Matroska / WebM  •  Duration: %1  •  Resolution: 320x240  •  "
                            "Video: h264  •  Audio: aac  •  Size: 0.0 MB  •  Subtitles: 1")
                 .arg(page.media_info()->duration_str()));
    // Two rows are fixed, "No subtitle" and the external file, and each embedded track adds one: 2
    // + 1 = 3. The embedded track is at index 1, so it stands between the two fixed rows.
    QCOMPARE(page.subtitles->subtitle_track->count(), 3);
    QCOMPARE(page.subtitles->subtitle_track->itemText(1),
             QStringLiteral("Embedded 1: subrip (und) - text"));
    // With no folder typed, the page proposes one beside the selected input, which here lies
    // directly in the temporary folder.
    QCOMPARE(page.output->output_path(), path(QStringLiteral("Reelsmith Output")));

    // A typed folder is never replaced by a later selection.
    page.output->path_edit->setText(QStringLiteral("/somewhere/else"));
    page.drop->set_files({_clip});
    QVERIFY(test::wait_for_probe(&page));
    QCOMPARE(page.output->output_path(), QStringLiteral("/somewhere/else"));
    // No subtitle streams: no "Subtitles" part.
    QVERIFY(!page.info_label->text().contains(QStringLiteral("Subtitles")));
    // Back to the two fixed rows: the track of the file selected before must not linger, or it
    // could be chosen for a file that does not have it.
    QCOMPARE(page.subtitles->subtitle_track->count(), 2);
}

// A good file goes first so that the failed probe has something to clear. Without it the track
// list would hold its two fixed rows from the start, and details left over from an earlier file
// would go unnoticed.
void TestConvertPage::a_file_that_cannot_be_probed_is_said_so()
{
    ConvertPage page;
    page.drop->set_files({_black_srt});
    QVERIFY(test::wait_for_probe(&page));
    page.drop->set_files({_broken});
    QVERIFY(test::wait_for_probe(&page));
    // A failed probe leaves media_info() null, so code that reads it has to check it first.
    QVERIFY(!page.media_info());
    QCOMPARE(page.info_label->text(),
             QStringLiteral("Could not probe file (ffprobe not found or invalid file)"));
    QCOMPARE(page.subtitles->subtitle_track->count(), 2);
}

void TestConvertPage::an_audio_only_format_turns_burning_off()
{
    ConvertPage page;
    page.subtitles->burn_subtitles->setChecked(true);
    // Choosing the external row brings up the file row. Only then does the later check that an
    // audio format hides it prove anything.
    QVERIFY(test::choose_subtitle_track(page.subtitles, QStringLiteral("External")));
    QVERIFY(!page.subtitles->subtitle_file_row->isHidden());
    QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".mp3")));
    QVERIFY(!page.subtitles->burn_subtitles->isChecked());
    QVERIFY(!page.subtitles->burn_subtitles->isEnabled());
    QVERIFY(!page.subtitles->subtitle_track->isEnabled());
    QVERIFY(page.subtitles->subtitle_file_row->isHidden());
    QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".mkv")));
    // Going back to a video format makes burning possible again but does not switch it on: the
    // earlier choice is gone, and the user has to tick the box anew.
    QVERIFY(page.subtitles->burn_subtitles->isEnabled());
    QVERIFY(!page.subtitles->burn_subtitles->isChecked());
}

// The format list turns burning off as soon as an audio-only format is chosen, so a start cannot
// get this far; the check of the choice still refuses such an output on its own.
void TestConvertPage::burning_needs_a_video_format()
{
    ConvertPage page;
    page.subtitles->burn_subtitles->setChecked(true);
    // This choice would be refused too, with a message asking for a track. That the message about
    // the format arrives shows that the format is checked first.
    QVERIFY(test::choose_subtitle_track(page.subtitles, QStringLiteral("No subtitle")));
    {
        // With its signals blocked, the list changes its value without the page hearing of it, so
        // the box stays ticked next to an audio format. The inner scope ends the blocking before
        // the check is called.
        const QSignalBlocker quiet(page.fmt_combo);
        QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".wav")));
    }
    try {
        page.subtitles->_subtitle_selection(std::nullopt);
        QFAIL("no refusal");
    } catch (const UserError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Subtitle burn-in requires a video output format."));
    }
}

void TestConvertPage::converts_with_the_chosen_settings_data()
{
    // Widget values: format, video codec, resolution, frame rate, sample rate, channels, preset.
    QTest::addColumn<QStringList>("settings");
    // ffprobe's view of the output: "v:" / "a:" selected stream entries, "streams" for all.
    QTest::addColumn<Expectations>("expected");
    // Parts of the argument list (IN and OUT stand for the paths); the whole list when exact.
    QTest::addColumn<QStringList>("args");
    // True compares the whole argument list, which also proves that nothing extra was added. False
    // only looks for the given parts, side by side and in this order.
    QTest::addColumn<bool>("exact");

    // An empty entry stands for a control left on automatic, and the format then picks the codecs.
    // The speed list says "medium", yet no "-preset" is expected, because the video codec was not
    // named. probe_entry() gives one value per line, hence "256\n144".
    QTest::newRow("MP4 with everything left alone")
        << QStringList{".mp4", "", "", "", "", "", "medium"}
        << Expectations{{"v:codec_name", "h264"},
                        {"v:width,height", "256\n144"},
                        {"a:codec_name", "aac"}}
        << QStringList{"-i", "IN", "-sn", "-c:v", "libx264", "-c:a", "aac", "OUT"} << true;
    // Every control is set, which fixes the order of the options as well. "-preset medium" is
    // passed here although it is the default, because libx265 was picked by name; the row above
    // with the same speed has none.
    QTest::newRow("MKV, H.265 at 426x240, 15 fps, mono at 22050 Hz")
        << QStringList{".mkv", "libx265", "426x240", "15", "22050", "1", "medium"}
        << Expectations{{"v:codec_name", "hevc"},
                        {"v:width,height", "426\n240"},
                        {"v:r_frame_rate", "15/1"},
                        {"a:codec_name", "aac"},
                        {"a:sample_rate", "22050"},
                        {"a:channels", "1"}}
        << QStringList{"-i",
                       "IN",
                       "-sn",
                       "-c:v",
                       "libx265",
                       "-c:a",
                       "aac",
                       "-s",
                       "426x240",
                       "-r",
                       "15",
                       "-ar",
                       "22050",
                       "-ac",
                       "1",
                       "-preset",
                       "medium",
                       "OUT"}
        << true;
    // Only the encoder speed is looked for in the arguments. The frame rate, sample rate and
    // channels are judged by the finished file, where 30 fps reads as "30/1".
    QTest::newRow("MOV, H.264 named, ultrafast, stereo 48000 Hz")
        << QStringList{".mov", "libx264", "", "30", "48000", "2", "ultrafast"}
        << Expectations{{"v:codec_name", "h264"},
                        {"v:r_frame_rate", "30/1"},
                        {"a:sample_rate", "48000"},
                        {"a:channels", "2"}}
        << QStringList{"-preset", "ultrafast"} << false;
    // The same untouched controls that give libx264 and aac for MP4 give libvpx-vp9 and libopus
    // here, so the automatic choice has to follow the format.
    QTest::newRow("WebM with its automatic codecs")
        << QStringList{".webm", "", "", "", "", "", "medium"}
        << Expectations{{"v:codec_name", "vp9"}, {"a:codec_name", "opus"}}
        << QStringList{"-c:v", "libvpx-vp9", "-c:a", "libopus"} << false;
    // The two codec choices are independent: video is named, audio stays automatic and becomes
    // libmp3lame for AVI. "-preset" is left out because it goes only with the x264 and x265
    // encoders.
    QTest::newRow("AVI with MPEG-4 named: no encoder speed")
        << QStringList{".avi", "mpeg4", "", "", "", "", "medium"}
        << Expectations{{"v:codec_name", "mpeg4"}, {"a:codec_name", "mp3"}}
        << QStringList{"-i", "IN", "-sn", "-c:v", "mpeg4", "-c:a", "libmp3lame", "OUT"} << true;
    // "streams" asks for the type of each stream in the output. The single word "audio" means one
    // stream; a picture that slipped through would add a second line.
    QTest::newRow("MP3, sound only")
        << QStringList{".mp3", "", "", "", "", "", "medium"}
        << Expectations{{"streams", "audio"}, {"a:codec_name", "mp3"}}
        << QStringList{"-i", "IN", "-sn", "-vn", "-c:a", "libmp3lame", "OUT"} << true;
    // Here "-an" drops the sound and no video codec is passed, so ffmpeg chooses the encoder from
    // the .gif ending.
    QTest::newRow("GIF, picture only")
        << QStringList{".gif", "", "", "", "", "", "medium"}
        << Expectations{{"streams", "video"}, {"v:codec_name", "gif"}}
        << QStringList{"-i", "IN", "-sn", "-an", "OUT"} << true;
}

void TestConvertPage::converts_with_the_chosen_settings()
{
    QFETCH(QStringList, settings);
    QFETCH(Expectations, expected);
    QFETCH(QStringList, args);
    QFETCH(bool, exact);

    // Each row writes into a folder named after it. The outputs are all called "clip" plus an
    // ending and an existing output is refused, so two MP4 rows in one folder would block each
    // other.
    const QString folder = out_folder(QString::fromLatin1(QTest::currentDataTag()));
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {_clip}, folder));
    QVERIFY(test::select_value(page.fmt_combo, settings[0]));
    QVERIFY(test::select_value(page.vcodec, settings[1]));
    QVERIFY(test::select_value(page.resolution, settings[2]));
    QVERIFY(test::select_value(page.fps, settings[3]));
    QVERIFY(test::select_value(page.sample_rate, settings[4]));
    QVERIFY(test::select_value(page.channels, settings[5]));
    QVERIFY(test::select_value(page.preset, settings[6]));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), DONE);

    // The value of a format includes its dot: "clip" + ".mkv" gives "clip.mkv".
    const QString output = QDir(folder).filePath(QStringLiteral("clip") + settings[0]);
    // The anchors replace an argument only when it is exactly IN or OUT, so an option that merely
    // contains these letters stays as it is. QFETCH made a local copy, so the row in the table
    // does not change.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^IN$")), _clip);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), output);
    const FFmpegWorker *job = test::ffmpeg_job_of(page);
    QVERIFY(job);
    if (exact) {
        QCOMPARE(job->args, args);
    } else {
        // Joining with spaces turns "contains these neighbouring arguments" into a plain text
        // search, such as "-preset ultrafast" within the whole command. The full command is
        // printed on failure.
        const QString joined = job->args.join(u' ');
        QVERIFY2(joined.contains(args.join(u' ')), qPrintable(joined));
    }
    // The length found when the file was selected must reach the job unchanged.
    QCOMPARE(job->duration, page.media_info()->duration);
    // "-preset" only for the two x26x encoders picked by name.
    const bool x26x =
        settings[1] == QLatin1String("libx264") || settings[1] == QLatin1String("libx265");
    QCOMPARE(job->args.contains(QStringLiteral("-preset")), x26x);

    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (it.key() == QLatin1String("streams")) {
            QCOMPARE(test::probe_entry(output, QStringLiteral("stream=codec_type")), it.value());
            continue;
        }
        // The part before the first colon selects the streams and the rest names the entries:
        // "v:width,height" becomes the selector "v" and the query "stream=width,height".
        const QString select = it.key().section(u':', 0, 0);
        const QString entry = QStringLiteral("stream=") + it.key().section(u':', 1);
        QCOMPARE(test::probe_entry(output, entry, select), it.value());
    }
}

void TestConvertPage::batch_of_three()
{
    const QString a = path(QStringLiteral("batch/a.mp4"));
    const QString b = path(QStringLiteral("batch/b.mkv"));
    const QString c = path(QStringLiteral("batch/c.mov"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("batch"))));
    QVERIFY(test::make_clip(a, 1, {"-shortest"}, true, QStringLiteral("160x120")));
    // Half the length of the other two, so that a length taken from the wrong input stands out in
    // the duration check below.
    QVERIFY(test::make_clip(b, 0.5, {"-shortest"}, true, QStringLiteral("160x120")));
    QVERIFY(test::make_clip(c, 1, {"-shortest"}, false, QStringLiteral("160x120")));

    ConvertPage page;
    page.show();
    page.drop->set_files({a, b, c});
    QVERIFY(test::wait_for_probe(&page));
    // The folder is proposed beside the first input.
    const QString folder = path(QStringLiteral("batch/Reelsmith Output"));
    QCOMPARE(page.output->output_path(), folder);
    // The test made only the "batch" folder, not the proposed one inside it, so the run has to
    // create its own output folder.
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("✅  Batch complete: 3 files processed!"));
    QCOMPARE(page.runner->progress->value(), 100);

    const FFmpegWorker *job = batch_job(page);
    QVERIFY(job);
    // The plan holds one task for each input, in the order of selection. The loop below relies on
    // that when it pairs tasks[i] with inputs[i].
    QCOMPARE(job->plan().tasks.size(), std::size_t(3));
    const QStringList inputs{a, b, c};
    for (int i = 0; i < 3; ++i) {
        // The output takes the input's name without its last ending. For a.mp4 that gives a.mp4
        // again, which is allowed only because the output folder is not the source folder.
        const QString output =
            QDir(folder).filePath(QFileInfo(inputs[i]).completeBaseName() + QStringLiteral(".mp4"));
        QCOMPARE(job->plan().tasks[std::size_t(i)].args,
                 (QStringList{"-i", inputs[i], "-sn", "-c:v", "libx264", "-c:a", "aac", output}));
        // Each input's own probed length.
        const double length = test::probe_duration(inputs[i]);
        // The lengths are about 1, 0.5 and 1 s. If the first file's length were used for the whole
        // batch, the second task would be off by 0.5, far beyond the 0.01 allowed.
        QVERIFY2(qAbs(job->plan().tasks[std::size_t(i)].duration - length) < 0.01,
                 qPrintable(QString::number(job->plan().tasks[std::size_t(i)].duration)));
        QCOMPARE(
            test::probe_entry(output, QStringLiteral("stream=codec_name"), QStringLiteral("v:0")),
            QStringLiteral("h264"));
    }
    // The log opens each file with its header.
    const QString log = page.runner->log->toPlainText();
    QVERIFY(log.contains(QStringLiteral("  File 1 / 3")));
    QVERIFY(log.contains(QStringLiteral("  File 3 / 3")));
}

// x264 refuses an odd size in 4:2:0. The odd file comes second, so that its own probe, not the
// first file's, has to decide.
void TestConvertPage::an_odd_sized_4_2_0_input_is_encoded_at_the_even_size_below()
{
    const QString even = path(QStringLiteral("odd/even.mkv"));
    const QString odd = path(QStringLiteral("odd/odd.mkv"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("odd"))));
    QVERIFY(test::make_clip(even, 0.5, test::H264_AAC_ARGS, true, QStringLiteral("160x120")));
    // x264 cannot make it: FFV1 keeps the odd size in 4:2:0.
    QVERIFY(test::make_clip(odd,
                            0.5,
                            {"-c:v", "ffv1", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                            true,
                            QStringLiteral("321x241")));

    const QString folder = out_folder(QStringLiteral("odd"));
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {even, odd}, folder));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("✅  Batch complete: 2 files processed!"));

    const FFmpegWorker *job = batch_job(page);
    QVERIFY(job);
    QCOMPARE(job->plan().tasks.size(), std::size_t(2));
    const QString even_output = QDir(folder).filePath(QStringLiteral("even.mp4"));
    // An even size needs no correction, so this command must be the plain one with no scaling
    // added. A fix applied to the whole batch because of the odd file would show up here.
    QCOMPARE(job->plan().tasks[0].args,
             (QStringList{"-i", even, "-sn", "-c:v", "libx264", "-c:a", "aac", even_output}));
    const QString odd_output = QDir(folder).filePath(QStringLiteral("odd.mp4"));
    QCOMPARE(test::probe_entry(even_output, QStringLiteral("stream=width,height"), "v:0"),
             QStringLiteral("160\n120"));
    // Each side goes down to the next even number: 321 becomes 320 and 241 becomes 240.
    QCOMPARE(test::probe_entry(odd_output, QStringLiteral("stream=width,height"), "v:0"),
             QStringLiteral("320\n240"));
}

// With "jobs_at_once" at 2 the page's batch starts its first two files together and the third only
// once one of them has ended; the files and the log are those of a batch run one at a time.
void TestConvertPage::batch_runs_as_many_files_at_once_as_the_setting_says()
{
    if (QThread::idealThreadCount() < 2)
        QSKIP("one core: never more than one job at once");
    const QString tools = path(QStringLiteral("timing ffmpeg"));
    const QString starts = path(QStringLiteral("ffmpeg starts.txt"));
    // Each run waits a second before ffmpeg starts, so runs that start together overlap.
    QVERIFY(!test::wrap_ffmpeg(tools, QStringLiteral("date +%s.%N >> '%1'; sleep 1").arg(starts))
                 .isEmpty());
    const test::FfmpegDirGuard timing(tools);
    set_jobs_at_once(2);
    // Runs however the function is left, also when a check fails and returns early. Later tests
    // need one job at a time: in the cancel test, a second slot would start the third file as soon
    // as the first one ended.
    const auto one_again = qScopeGuard([] { set_jobs_at_once(1); });

    const QString source = path(QStringLiteral("at once/source.mp4"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("at once"))));
    QVERIFY(test::make_clip(source, 1, {"-shortest"}, true, QStringLiteral("160x120")));
    QStringList inputs;
    // Three copies of one clip give three runs of about equal length, so the starting times depend
    // on the scheduling and not on the inputs.
    for (const QString name : {"a", "b", "c"}) {
        inputs << path(QStringLiteral("at once/%1.mkv").arg(name));
        QVERIFY(QFile::copy(source, inputs.back()));
    }
    const QString folder = out_folder(QStringLiteral("at once"));
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, inputs, folder));
    // A longer limit than usual, in milliseconds, because every run carries an extra second of
    // waiting.
    QVERIFY(test::start_and_wait(page.runner, 120000));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("✅  Batch complete: 3 files processed!"));
    QCOMPARE(page.runner->progress->value(), 100);
    for (const QString &input : inputs) {
        const QString output =
            QDir(folder).filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".mp4"));
        QCOMPARE(
            test::probe_entry(output, QStringLiteral("stream=codec_name"), QStringLiteral("v:0")),
            QStringLiteral("h264"));
        QVERIFY(qAbs(test::probe_duration(output) - 1.0) < 0.2);
    }
    std::vector<double> times;
    // The file ends with a line break, so the split leaves an empty last piece. Without the test
    // it would be counted as a fourth start at 0.
    for (const QByteArray &line : test::read_file(starts).split('\n')) {
        if (!line.isEmpty())
            times.push_back(line.toDouble());
    }
    QCOMPARE(times.size(), std::size_t(3));
    // Runs that start together may write their lines in either order, so the times are sorted
    // before the gaps are taken.
    std::sort(times.begin(), times.end());
    // Runs one after the other start at least 1 s apart because of the sleep, so 0.9 s separates
    // the two cases. Starts at 0.00, 0.05 and 1.40 pass with gaps of 0.05 and 1.40. One job at a
    // time fails the first check, three at once the second.
    QVERIFY2(times[1] - times[0] < 0.9, qPrintable(QString::number(times[1] - times[0])));
    QVERIFY2(times[2] - times[0] >= 0.9, qPrintable(QString::number(times[2] - times[0])));
    const QString log = page.runner->log->toPlainText();
    const qsizetype first = log.indexOf(QStringLiteral("  File 1 / 3"));
    const qsizetype second = log.indexOf(QStringLiteral("  File 2 / 3"));
    const qsizetype third = log.indexOf(QStringLiteral("  File 3 / 3"));
    // indexOf() gives -1 for a missing header. With the first at 0 or more and each next one
    // larger, all three are known to be found, and in the order of the inputs even though the runs
    // overlapped.
    QVERIFY(first >= 0 && first < second && second < third);
    // Each file's part names its own input only.
    QVERIFY(log.mid(first, second - first).contains(inputs[0]));
    QVERIFY(!log.mid(first, second - first).contains(inputs[1]));
    QVERIFY(log.mid(second, third - second).contains(inputs[1]));
    QVERIFY(!log.mid(second, third - second).contains(inputs[2]));
    QVERIFY(log.mid(third).contains(inputs[2]));
}

// A file that fails must not stop the batch: the files before and after it still have to be
// converted, and the final status counts the error and names the file.
void TestConvertPage::batch_whose_middle_file_is_not_media()
{
    const QString folder = out_folder(QStringLiteral("middle broken"));
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {_clip, _broken, _two_subs}, folder));
    QVERIFY(test::start_and_wait(page.runner));
    const QString status = page.runner->status_label->text();
    // Only the start of the text is compared, so the exit code itself is left open. The status
    // counts files from 1, so "File 2" is tasks[1] below.
    QVERIFY2(status.startsWith(QStringLiteral("❌  Completed with 1 error(s): File 2: exit code ")),
             qPrintable(status));
    const FFmpegWorker *job = batch_job(page);
    QVERIFY(job);
    // The file that could not be probed went to ffmpeg all the same, without a length.
    QCOMPARE(job->plan().tasks[1].duration, 0.0);
    // Position 1 is the path that follows "-i". value() gives an empty string when the list is too
    // short, so a wrong plan fails the comparison instead of reading past the end.
    QCOMPARE(job->plan().tasks[1].args.value(1), _broken);
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("clip.mp4"))));
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("two subs.mp4"))));
}

void TestConvertPage::cancel_during_the_second_file_leaves_no_ffmpeg()
{
    const QString first = path(QStringLiteral("cancel/first.mkv"));
    // The process search below goes by this path, so the name is long enough not to match anything
    // else on the machine.
    const QString second = path(QStringLiteral("cancel/second-of-the-cancelled-batch.mkv"));
    const QString third = path(QStringLiteral("cancel/third.mkv"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("cancel"))));
    // The lengths steer the timing: 0.3 s brings the batch to the second file quickly, and 30 s
    // leaves plenty of time to cancel while that one is running.
    QVERIFY(test::make_clip(first, 0.3, {"-shortest"}, true, QStringLiteral("64x64")));
    QVERIFY(test::make_clip(second, 30, {"-shortest"}, true, QStringLiteral("64x64")));
    QVERIFY(test::make_clip(third, 0.3, {"-shortest"}, true, QStringLiteral("64x64")));

    const QString folder = out_folder(QStringLiteral("cancelled"));
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {first, second, third}, folder));
    // The realtime filter holds each file to its own length: the second one runs for 30 s.
    page.extra->setText(QStringLiteral("-vf realtime"));
    // Cleared before the click, so that a final status seen later can only come from this run. The
    // button is pressed directly because start_and_wait() would come back only after the batch had
    // ended.
    page.runner->status_label->clear();
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.runner->log->toPlainText().contains(QStringLiteral("File 2 / 3")),
                             30000);
    // The header in the log does not prove that the process is there yet. Cancelling before it
    // exists would leave the later check for a leftover ffmpeg with nothing to prove.
    QTRY_VERIFY_WITH_TIMEOUT(!test::processes_matching(second).isEmpty(), 10000);
    QTest::qWait(300);

    QTest::mouseClick(page.runner->cancel_btn, Qt::LeftButton);
    // The second file alone needs 30 s, so a final status within 5 s can only come from the
    // cancelling.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 5000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
    // The status can appear before the worker has ended, so the test waits for the worker and only
    // then looks for leftover processes.
    QVERIFY(page.current_job()->wait(5000));
    QCOMPARE(test::processes_matching(second), QList<qint64>{});
    QVERIFY(!page.runner->log->toPlainText().contains(QStringLiteral("File 3 / 3")));
    // Finished files stay; the third never started.
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("first.mp4"))));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("third.mp4"))));
}

// The rows name their files by key, and burns_subtitles() turns the keys into paths. Text
// subtitles are drawn by a filter on the picture alone, so "-vf" is enough; PGS subtitles are
// pictures laid over the video, which takes two inputs and thus "-filter_complex".
void TestConvertPage::burns_subtitles_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("track");         // prefix of the track row
    QTest::addColumn<QString>("file");          // the external file, if any
    QTest::addColumn<QString>("filter_option"); // how the command burns
    QTest::addColumn<QRect>("area");            // where the subtitles must show

    // The full width and the rows from 160 to 239 of a 240-line picture. Text is placed near the
    // lower edge, but its exact position depends on the font, so the area is wide.
    const QRect lower_third(0, 160, 320, 80);
    // It covers x from 90 to 229 and y from 165 to 194, which leaves 10 pixels to the sides of the
    // box and 5 above and below. Edges blurred by the encoding therefore do not count.
    const QRect box(90, 165, 140, 30); // inside the PGS box, off its edges
    QTest::newRow("embedded SubRip track") << "BLACK_SRT"
                                           << "Embedded 1"
                                           << ""
                                           << "-vf" << lower_third;
    // The apostrophe and the colon of the name both break the filter unless escaped.
    QTest::newRow("external SubRip named it's a:b.srt") << "BLACK_PGS"
                                                        << "External"
                                                        << "QUOTED_SRT"
                                                        << "-vf" << lower_third;
    QTest::newRow("embedded PGS pictures") << "BLACK_PGS"
                                           << "Embedded 1"
                                           << ""
                                           << "-filter_complex" << box;
    // Both external rows use an input whose own track is of the other kind. Burning the embedded
    // track by mistake would give the other filter option and fail the check of the arguments.
    QTest::newRow("external PGS file") << "BLACK_SRT"
                                       << "External"
                                       << "SUP"
                                       << "-filter_complex" << box;
}

void TestConvertPage::burns_subtitles()
{
    QFETCH(QString, input);
    QFETCH(QString, track);
    QFETCH(QString, file);
    QFETCH(QString, filter_option);
    QFETCH(QRect, area);

    const QHash<QString, QString> fixtures{{"BLACK_SRT", _black_srt},
                                           {"BLACK_PGS", _black_pgs},
                                           {"QUOTED_SRT", _quoted_srt},
                                           {"SUP", _sup}};
    const QString folder = out_folder(QString::fromLatin1(QTest::currentDataTag()));
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {fixtures.value(input)}, folder));
    page.subtitles->burn_subtitles->setChecked(true);
    QVERIFY(test::choose_subtitle_track(page.subtitles, track));
    page.subtitles->subtitle_file->setText(fixtures.value(file));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), DONE);
    QVERIFY(test::ffmpeg_job_of(page)->args.contains(filter_option));

    const QString output =
        QDir(folder).filePath(QFileInfo(fixtures.value(input)).completeBaseName() + ".mp4");
    QString log;
    // The frame at 0.5 s lies inside the time of the subtitles. It has one byte per pixel, so a
    // full 320x240 picture is 76800 bytes, and any other size would make the pixel positions below
    // wrong.
    const QByteArray burnt = test::first_gray_frame({"-ss", "0.5", "-i", output}, &log);
    QVERIFY2(!burnt.isEmpty(), qPrintable(log));
    QCOMPARE(burnt.size(), 320 * 240);
    // The limit is low because letters fill only a small part of the area, whereas the PGS box
    // would fill all of its 140 x 30 = 4200 pixels. The input picture is black, so bright pixels
    // here come from the burnt subtitles.
    QVERIFY2(test::bright_pixels(burnt, 320, area) > 50,
             qPrintable(QString::number(test::bright_pixels(burnt, 320, area))));
    // The black picture stays black above the subtitles.
    QCOMPARE(test::bright_pixels(burnt, 320, QRect(0, 0, 320, 120)), 0);
}

// Each row holds one mistake and the exact message it must give. An empty track leaves burning
// off, and the words in capitals are replaced by real paths in refusals().
void TestConvertPage::refusals_data()
{
    QTest::addColumn<QStringList>("inputs"); // fixture names
    QTest::addColumn<QString>("folder");     // FOLDER: a fresh one, SOURCE: the input's own
    QTest::addColumn<QString>("track");      // subtitle row to burn, empty: no burning
    QTest::addColumn<QString>("file");       // the "Subtitle File" text
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("message");

    QTest::newRow("no input") << QStringList{} << ""
                              << ""
                              << ""
                              << ""
                              << "No input file selected.";
    // Spaces alone count as no folder. Taken literally, they would name a folder made of blanks.
    QTest::newRow("blank folder") << QStringList{"CLIP"} << "   "
                                  << ""
                                  << ""
                                  << ""
                                  << "No output folder specified.";
    // The clip is a regular file, so no folder can be made below it. The reason is the system's
    // own text and is therefore asked from std::error_code instead of being spelled out.
    QTest::newRow("folder below a regular file")
        << QStringList{"CLIP"} << "CLIP/inside"
        << ""
        << ""
        << ""
        << QStringLiteral("Could not create output folder: ") +
               QString::fromLocal8Bit(std::make_error_code(std::errc::not_a_directory).message());
    // The input is copy.mp4 and the format is left on MP4, so writing into its own folder would
    // give the very same path.
    QTest::newRow("the output would be the input")
        << QStringList{"MP4"} << "SOURCE"
        << ""
        << ""
        << ""
        << "Output folder must be different from the source folder for this format.";
    // copy.mp4 and copy.mov both lead to copy.mp4. The first input leads to clip.mp4 and clashes
    // with nothing, so the search has to compare the later inputs with each other too.
    QTest::newRow("two inputs, one output name")
        << QStringList{"CLIP", "MP4", "MOV"} << "FOLDER"
        << ""
        << ""
        << ""
        << "Multiple inputs would create 'copy.mp4'. Select a different output folder.";
    QTest::newRow("burning without a track")
        << QStringList{"CLIP"} << "FOLDER"
        << "No subtitle"
        << ""
        << ""
        << "Select a subtitle track or external subtitle file to burn.";
    // The field holds only spaces, which must be reported as empty and not as a file that does not
    // exist.
    QTest::newRow("external subtitle field empty") << QStringList{"CLIP"} << "FOLDER"
                                                   << "External"
                                                   << "  "
                                                   << ""
                                                   << "Select an external subtitle file to burn.";
    QTest::newRow("external subtitle file missing") << QStringList{"CLIP"} << "FOLDER"
                                                    << "External"
                                                    << "/no/such/file.srt"
                                                    << ""
                                                    << "External subtitle file does not exist.";
    // The first input has two tracks and the second only one. The list offers the tracks of the
    // first, so the choice looks valid in the form, and only a check of the second input finds the
    // problem.
    QTest::newRow("chosen track missing in the second input of a batch")
        << QStringList{"TWO_SUBS", "BLACK_SRT"} << "FOLDER"
        << "Embedded 2"
        << ""
        << ""
        << "Subtitle track 2 was not found in the input file.";
    // Extra Args are split with quotes as in a shell, so a quote that is opened and not closed
    // leaves no sure end for the last argument.
    QTest::newRow("open quote in Extra Args") << QStringList{"CLIP"} << "FOLDER"
                                              << ""
                                              << ""
                                              << "-metadata title='My Movie"
                                              << "No closing quotation";
}

void TestConvertPage::refusals()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, folder);
    QFETCH(QString, track);
    QFETCH(QString, file);
    QFETCH(QString, extra);
    QFETCH(QString, message);

    const QString same_dir = path(QStringLiteral("same"));
    const QStringList copies = test::same_name_copies(same_dir, _clip);
    // Checked before the list is indexed below: the first copy is the .mp4 and the second the
    // .mov.
    QCOMPARE(copies.size(), 2);
    const QHash<QString, QString> fixtures{{"CLIP", _clip},
                                           {"MP4", copies[0]},
                                           {"MOV", copies[1]},
                                           {"TWO_SUBS", _two_subs},
                                           {"BLACK_SRT", _black_srt}};
    QStringList paths;
    for (const QString &name : inputs)
        paths << fixtures.value(name);
    // Used as the output folder only by the rows that say FOLDER. For the others it need not
    // exist, and the check at the end still holds, because QDir lists nothing for a missing
    // folder.
    const QString fresh = out_folder(QString::fromLatin1(QTest::currentDataTag()));
    // The words are replaced wherever they occur, so "CLIP/inside" becomes the path of the clip
    // plus "/inside". The search is case-sensitive and also runs over the path just inserted, so a
    // row name must not contain SOURCE or CLIP in capitals.
    folder.replace(QStringLiteral("FOLDER"), fresh)
        .replace(QStringLiteral("SOURCE"), same_dir)
        .replace(QStringLiteral("CLIP"), _clip);

    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, paths, folder));
    if (!track.isEmpty()) {
        page.subtitles->burn_subtitles->setChecked(true);
        QVERIFY(test::choose_subtitle_track(page.subtitles, track));
    }
    page.subtitles->subtitle_file->setText(file);
    page.extra->setText(extra);
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  ") + message);
    // The refusal comes before a job is made. The start button has to be back in place and
    // enabled, so that the user can correct the form and try again.
    QVERIFY(!page.current_job());
    QVERIFY(page.runner->run_btn->isVisible());
    QVERIFY(page.runner->run_btn->isEnabled());
    // Nothing was written into the folder.
    QCOMPARE(QDir(fresh).entryList(QDir::Files), QStringList());
}

void TestConvertPage::an_existing_output_is_refused_and_left_alone()
{
    const QString folder = out_folder(QStringLiteral("existing"));
    // Placed at exactly the path the run would write, as clip.mkv becomes clip.mp4. ffmpeg might
    // otherwise overwrite it, so the file itself is checked at the end and not just the message.
    const test::PlantedFile existing(QDir(folder).filePath(QStringLiteral("clip.mp4")));

    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {_clip}, folder));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  'clip.mp4' already exists in the output folder. Select another "
                            "folder."));
    QVERIFY(!page.current_job());
    QVERIFY(existing.untouched());
}

// A failed probe is no reason to refuse a start: the file goes to ffmpeg, and ffmpeg's own failure
// is what the user sees.
void TestConvertPage::unprobeable_input_runs_without_a_duration()
{
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {_broken}, out_folder(QStringLiteral("unprobeable"))));
    QVERIFY(test::start_and_wait(page.runner));
    QVERIFY2(
        page.runner->status_label->text().startsWith(QStringLiteral("❌  ffmpeg exited with code ")),
        qPrintable(page.runner->status_label->text()));
    const FFmpegWorker *job = test::ffmpeg_job_of(page);
    QVERIFY(job);
    // A length of 0 stands for unknown. There is then nothing to measure progress against, and the
    // bar stays at 0.
    QCOMPARE(job->duration, 0.0);
    QCOMPARE(page.runner->progress->value(), 0);
}

// ffprobe runs once for each file: for the dropped file when it is dropped, for the other input
// and the external subtitle file at start; never on the GUI thread, and not more often. The start
// probed the dropped file a second time although it had not changed since.
void TestConvertPage::each_file_is_probed_once_from_drop_to_start()
{
    const QString calls = path(QStringLiteral("probe calls.txt"));
    const QString tools = path(QStringLiteral("counting-probe"));
    // The wrapper adds the last argument of each ffprobe call to a file, which is the path being
    // probed. One line thus stands for one call.
    QVERIFY(
        !test::wrap_ffprobe(tools, QStringLiteral("echo \"$last\" >> '%1'").arg(calls)).isEmpty());
    set_custom_ffmpeg_dir(tools);
    // Before the first call the file does not exist, which counts as no probes. The lines are
    // sorted because background probes may finish in any order; repeated paths are kept, so a
    // second probe of the same file shows.
    const auto probed = [&calls] {
        QFile file(calls);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };

    ConvertPage page;
    QVERIFY(test::prepare_batch_page(
        page, {_clip, _black_srt}, out_folder(QStringLiteral("probe count"))));
    // Selecting two files probes only the first, whose details the form shows. The second is left
    // until start.
    QCOMPARE(probed(), QStringList{_clip});
    page.subtitles->burn_subtitles->setChecked(true);
    QVERIFY(test::choose_subtitle_track(page.subtitles, QStringLiteral("External")));
    page.subtitles->subtitle_file->setText(_quoted_srt);
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("✅  Batch complete: 2 files processed!"));
    // The clip stands here once although it is used both at selection and at start. A repeated
    // probe would make four lines out of three.
    QStringList expected{_clip, _black_srt, _quoted_srt};
    expected.sort();
    QCOMPARE(probed(), expected);
    set_custom_ffmpeg_dir(QString());
}

// The inputs are probed after start was pressed; what the form held at that moment is what runs.
void TestConvertPage::the_form_is_read_when_start_is_pressed()
{
    const QString tools = path(QStringLiteral("slow-probe"));
    QVERIFY(!test::wrap_ffprobe(tools, QStringLiteral("/bin/sleep 0.5")).isEmpty());
    set_custom_ffmpeg_dir(tools);

    const QString folder = out_folder(QStringLiteral("read at start"));
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {_black_srt}, folder));
    QVERIFY(test::select_value(page.vcodec, QStringLiteral("mpeg4")));
    page.subtitles->burn_subtitles->setChecked(true);
    QVERIFY(test::choose_subtitle_track(page.subtitles, QStringLiteral("Embedded 1")));
    page.runner->status_label->clear();
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // No job exists right after the click, so the changes below fall between the click and the
    // making of the job. The disabled button keeps a second start from coming in meanwhile.
    QVERIFY(!page.current_job());
    QVERIFY(!page.runner->run_btn->isEnabled());
    // The codec, the burning and the folder are all changed after the click, and none of these
    // changes may reach the command.
    QVERIFY(test::select_value(page.vcodec, QStringLiteral("libx265")));
    page.subtitles->burn_subtitles->setChecked(false);
    page.output->path_edit->setText(out_folder(QStringLiteral("elsewhere")));

    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), DONE);
    const QStringList args = test::ffmpeg_job_of(page)->args;
    // These three neighbouring arguments cover two settings at once: the codec is still mpeg4, and
    // "-vf" is there although the box has been unticked since.
    QCOMPARE(args.mid(args.indexOf(QStringLiteral("-c:v")), 3),
             (QStringList{"-c:v", "mpeg4", "-vf"}));
    // The output path is the last argument. It must lie in the folder that was set before the
    // click.
    QCOMPARE(args.last(), QDir(folder).filePath(QStringLiteral("black srt.mp4")));
    set_custom_ffmpeg_dir(QString());
}

// WebM with H.264 ran ffmpeg, which failed with "Only VP8 or VP9 or AV1 video ... are supported
// for WebM" after the job had started; such a pair is now refused at start. The same page then
// runs a pair the format holds, through the same wrapper, to show that the wrapper sees every run.
void TestConvertPage::a_codec_its_format_cannot_hold_is_refused_before_ffmpeg_runs()
{
    const QString tools = path(QStringLiteral("recording ffmpeg"));
    const QString runs = path(QStringLiteral("ffmpeg runs.txt"));
    // The last argument of an ffmpeg command is the output path, so the file gets one line per run
    // with what that run would write.
    QVERIFY(
        !test::wrap_ffmpeg(tools, QStringLiteral("echo \"$last\" >> '%1'").arg(runs)).isEmpty());
    const test::FfmpegDirGuard recording(tools);

    const QString folder = out_folder(QStringLiteral("webm"));
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {_clip}, folder));
    QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".webm")));
    QVERIFY(test::select_value(page.vcodec, QStringLiteral("libx264")));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  WebM (.webm) cannot hold H.264 (libx264) video. Choose another "
                            "codec or format."));
    QVERIFY(!page.current_job());
    QVERIFY(page.runner->run_btn->isVisible());
    // The wrapper creates this file on its first run, so its absence proves that ffmpeg was not
    // started at all.
    QVERIFY(!QFile::exists(runs));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());

    // Only the codec changes; the page, folder and format stay. A refused start must therefore
    // leave the page ready for the next one.
    QVERIFY(test::select_value(page.vcodec, QStringLiteral("libvpx-vp9")));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), DONE);
    const QString output = QDir(folder).filePath(QStringLiteral("clip.webm"));
    // Without a stream selector both streams are listed, video first. Opus comes from the
    // automatic audio choice for WebM.
    QCOMPARE(test::probe_entry(output, QStringLiteral("stream=codec_name")),
             QStringLiteral("vp9\nopus"));
    QFile seen(runs);
    QVERIFY(seen.open(QIODevice::ReadOnly));
    // Exactly one line: the refused start left none, and the accepted one ran ffmpeg once.
    QCOMPARE(QString::fromUtf8(seen.readAll()), output + u'\n');
}

// Creates the QApplication that the widgets and qApp need before any test runs. The class with
// Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(TestConvertPage)
#include "test_convert_page.moc"

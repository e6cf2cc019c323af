/*
 * Drives the trim page through its widgets as a user would and checks the status line, the ffmpeg
 * arguments and the files written. Choosing a file starts ffprobe in the background; its answer
 * fills the summary line and gives the length that the job's progress is measured against. A press
 * on the run button either refuses with a message or starts an ffmpeg job, and the tests then wait
 * for its final status. initTestCase() makes one clip that the tests share and only read, and
 * their outputs go to separate folders below the same temporary directory.
 */
#include "app/engine/process/job.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/settings.h"
#include "app/pages/trim.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <system_error>

using namespace reelsmith;

// Qt Test runs initTestCase() before the first test and cleanupTestCase() after the last. Pages
// are built anew inside the tests, so what carries over from one test to the next is the temporary
// directory with its clip and the process-wide settings.
class TestTrimPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void frame_and_texts();
    void frame_layout();
    void dropping_a_file_probes_and_suggests();
    void cuts_by_re_encoding();
    void cuts_by_stream_copy();
    void a_copy_keeps_every_sound_and_subtitle_track_data();
    void a_copy_keeps_every_sound_and_subtitle_track();
    void trims_with_the_typed_times_data();
    void trims_with_the_typed_times();
    void refuses_an_existing_output();
    void refuses_an_empty_cut_data();
    void refuses_an_empty_cut();
    void a_name_with_blanks_after_its_extension_keeps_the_extension();
    void a_dangling_link_in_the_output_folder_is_never_written_through();
    void a_tag_longer_than_a_line_may_be_is_cut_in_the_log();
    void validation_data();
    void validation();
    void non_media_file_is_said_so_and_fails_in_ffmpeg();
    void a_newer_drop_supersedes_an_older_probe();
    void start_pressed_during_the_probe_waits_for_it();
    void input_suffix_data();
    void input_suffix();

private:
    // Holds the settings root, the shared clip and the output folders. QTemporaryDir deletes the
    // whole tree when the test object is destroyed, which is after the last test.
    QTemporaryDir _dir;
    // Path of the shared clip. The blank in its file name would break a command that was joined to
    // one text and split again, so arguments must travel as a list.
    QString _clip;
};

namespace {

// The maps of a stream copy: every picture, sound and subtitle stream of the input.
const QStringList COPY_MAPS{"-map", "0:v?", "-map", "0:a?", "-map", "0:s?"};

} // namespace

// Runs once. If a check fails here, Qt Test runs none of the tests, which could not work without
// the clip anyway.
void TestTrimPage::initTestCase()
{
    // Installed before anything else so that the warnings of every later test are counted.
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    // Four seconds with a key frame every five frames, so stream copy cuts close to the asked time.
    _clip = _dir.filePath(QStringLiteral("source clip.mp4"));
    QVERIFY(test::make_clip(
        _clip,
        4,
        {"-c:v", "libx264", "-g", "5", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}));
}

// Comparing with an empty list, rather than checking a count, makes a failure print the first
// warning that differs.
void TestTrimPage::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

// The page is built but not shown; texts, styles and parents can be read without a visible window.
// The click at the end is sent straight to the drop zone.
void TestTrimPage::frame_and_texts()
{
    TrimPage page;
    QCOMPARE(page.start_time->placeholderText(),
             QStringLiteral("HH:MM:SS.mmm  (e.g. 00:01:30.000)"));
    QCOMPARE(page.end_time->placeholderText(), QStringLiteral("HH:MM:SS.mmm  (e.g. 00:05:00.000)"));
    QCOMPARE(page.duration_input->placeholderText(),
             QStringLiteral("Alternative: duration in seconds (e.g. 30)"));
    QCOMPARE(page.copy_check->text(),
             QStringLiteral("Stream copy (no re-encoding – fast, lossless)"));
    QVERIFY(page.copy_check->isChecked());
    QVERIFY(page.output->is_directory_mode());
    QVERIFY(page.info_label->text().isEmpty());

    // Headings are told apart by the dynamic property "class", not by their C++ type.
    // findChildren() searches all levels, and labels of other kinds are passed over.
    QStringList headings;
    for (auto *label : page.findChildren<QLabel *>()) {
        const QString kind = label->property("class").toString();
        if (kind == QLatin1String("heading") || kind == QLatin1String("subheading") ||
            kind == QLatin1String("section"))
            headings << kind + u':' + label->text();
    }
    QVERIFY(headings.contains(QStringLiteral("heading:Trim / Cut")));
    QVERIFY(headings.contains(QStringLiteral("section:INPUT")));
    QVERIFY(headings.contains(QStringLiteral("section:TIME RANGE")));
    QVERIFY(headings.contains(QStringLiteral("section:OUTPUT")));
    QVERIFY(headings.contains(
        QStringLiteral("subheading:Extract a segment from your media file by specifying start and "
                       "end times. Stream copy mode is ultra-fast with no quality loss.")));

    // Each field sits in the row that names it.
    const auto caption_of = [](const QWidget *field) {
        // The cast gives null when the parent is no ParamRow. The empty caption then fails the
        // comparison below with a readable message instead of a crash.
        const auto *row = qobject_cast<const ParamRow *>(field->parentWidget());
        return row ? row->label->text() : QString();
    };
    QCOMPARE(caption_of(page.start_time), QStringLiteral("Start Time"));
    QCOMPARE(caption_of(page.end_time), QStringLiteral("End Time"));
    QCOMPARE(caption_of(page.duration_input), QStringLiteral("Duration (alt.)"));
    QCOMPARE(caption_of(page.output), QStringLiteral("Output Folder"));

    QVERIFY(page.info_label->wordWrap());
    // The declarations are looked up by name, so their order in the style sheet does not matter.
    const QHash<QString, QString> info_style =
        test::style_declarations(page.info_label->styleSheet());
    QCOMPARE(info_style.value(QStringLiteral("color")), TEXT_SECONDARY.toLower());
    QCOMPARE(info_style.value(QStringLiteral("font-size")), QStringLiteral("12px"));
    QCOMPARE(info_style.value(QStringLiteral("background")), QStringLiteral("transparent"));

    // A click on the drop zone asks for one media file.
    QVERIFY(!page.drop->accepts_multiple());
    // Each call of the single-file dialog appends its filter. Comparing with a list of one entry
    // therefore checks both the text and that the dialog was opened exactly once.
    QStringList filters;
    bool asked_for_several = false;
    // The dialogs are replaceable functions of the drop zone. A real modal dialog would hold the
    // test, so this one returns at once; its empty path stands for a cancelled dialog.
    page.drop->open_file_dialog =
        [&filters](const QString &, const QString &, const QString &filter) {
            filters << filter;
            return QString();
        };
    page.drop->open_files_dialog =
        [&asked_for_several](const QString &, const QString &, const QString &) {
            asked_for_several = true;
            return QStringList();
        };
    QTest::mouseClick(page.drop, Qt::LeftButton);
    QCOMPARE(filters,
             QStringList{QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts "
                                        "*.wmv *.mpg);;All Files (*)")});
    QVERIFY(!asked_for_several);
    // The empty answer of a cancelled dialog must leave the drop zone without a file.
    QVERIFY(page.drop->filepath().isEmpty());
}

// Checks the nesting from the outside in: one layout with a single scroll area, whose inner widget
// carries the form. The form is then turned into a list of texts and compared in one step, so a
// row added, lost or moved shows up.
void TestTrimPage::frame_layout()
{
    TrimPage page;
    auto *outer = qobject_cast<QVBoxLayout *>(page.layout());
    QVERIFY(outer);
    QCOMPARE(outer->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(outer->count(), 1);
    auto *scroll = qobject_cast<QScrollArea *>(outer->itemAt(0)->widget());
    QVERIFY(scroll);
    QVERIFY(scroll->widgetResizable());
    QCOMPARE(scroll->frameShape(), QFrame::NoFrame);

    QVERIFY(scroll->widget());
    auto *form = qobject_cast<QVBoxLayout *>(scroll->widget()->layout());
    QVERIFY(form);
    QCOMPARE(form->contentsMargins(), QMargins(28, 24, 28, 24));
    QCOMPARE(form->spacing(), 16);

    // Headings and rows are recognised by their own texts in the outline. These widgets have none
    // that would identify them, so the map gives each a name by its pointer.
    const QHash<const QWidget *, QString> names{
        {page.drop, QStringLiteral("drop")},
        {page.info_label, QStringLiteral("info_label")},
        {page.copy_check, QStringLiteral("copy_check")},
        {page.runner, QStringLiteral("runner")},
    };
    // The stretch at the end takes up spare height; without it a tall window would spread the rows
    // apart. A new widget on the page needs its entry here at the right place.
    const QStringList expected{
        QStringLiteral("heading Trim / Cut"),
        QStringLiteral("subheading Extract a segment from your media file by specifying start and "
                       "end times. Stream copy mode is ultra-fast with no quality loss."),
        QStringLiteral("space 8"),
        QStringLiteral("section INPUT"),
        QStringLiteral("drop"),
        QStringLiteral("info_label"),
        QStringLiteral("section TIME RANGE"),
        QStringLiteral("row Start Time"),
        QStringLiteral("row End Time"),
        QStringLiteral("row Duration (alt.)"),
        QStringLiteral("copy_check"),
        QStringLiteral("section OUTPUT"),
        QStringLiteral("row Output Folder"),
        QStringLiteral("space 8"),
        QStringLiteral("runner"),
        QStringLiteral("stretch"),
    };
    QCOMPARE(test::form_outline(form, names), expected);
}

// Checks the page twice around one probe: right after the drop, when only the path is known, and
// after ffprobe's answer, when the summary is filled in.
void TestTrimPage::dropping_a_file_probes_and_suggests()
{
    TrimPage page;
    test::drop_files(page.drop, {_clip});
    QCOMPARE(page.drop->filepath(), _clip);
    // ffprobe runs in the background; the window goes on meanwhile.
    QVERIFY(page.is_probing_input());
    QVERIFY(page.info_label->text().isEmpty());
    QVERIFY(test::wait_for_probe(&page));
    QVERIFY(page.media_info().has_value());
    QCOMPARE(page.info_label->text(),
             QStringLiteral("Duration: 00:00:04.000  •  320x240  •  Video: h264  •  Audio: aac"));
    // The suggestion is a subfolder beside the input and not the input's own folder, which
    // validation() shows to be refused.
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));

    // A folder the user typed is never replaced by a later selection.
    page.output->path_edit->setText(QStringLiteral("/somewhere/else"));
    // Choosing a file again starts another probe and would bring the same suggestion, so the typed
    // folder is checked only after that probe has ended.
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    QCOMPARE(page.output->output_path(), QStringLiteral("/somewhere/else"));
}

// A full run with copy off. The button is pressed right after the file is chosen, while the probe
// may still be going on; the page holds the start until the answer is there, as
// start_pressed_during_the_probe_waits_for_it() checks.
void TestTrimPage::cuts_by_re_encoding()
{
    TrimPage page;
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("re-encoded"));
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder);
    // The blanks around the time must be gone from the argument list compared below.
    page.start_time->setText(QStringLiteral(" 00:00:01 "));
    page.end_time->setText(QStringLiteral("00:00:02"));
    page.copy_check->setChecked(false);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // The QTRY macros keep the event loop running while they wait. A plain blocking wait would
    // also hold back the signals that bring the status.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder).filePath(QStringLiteral("source clip.mp4"));
    QVERIFY(QFile::exists(output));
    // Start and End both given: the segment from 1 s to 2 s, not a 2 s run from 1 s.
    const double length = test::probe_duration(output);
    // A re-encoded cut is not tied to key frames, so the margin is tighter than the 0.3 s of the
    // copy tests.
    QVERIFY2(qAbs(length - 1.0) < 0.15, qPrintable(QString::number(length)));
    QVERIFY(
        page.runner->log->toPlainText().contains(QStringLiteral("-ss 00:00:01 -to 00:00:02 -i ")));

    // The whole list: Start trimmed, End before the input beside it, no codec option.
    const FFmpegWorker *worker = test::ffmpeg_job_of(page);
    QVERIFY(worker);
    QCOMPARE(worker->args,
             (QStringList{"-ss", "00:00:01", "-to", "00:00:02", "-i", _clip, output}));
    // The job expects the segment's length: measured against the whole input's, its bar ended
    // half way.
    QCOMPARE(worker->duration, 1.0);
}

// The copy box is not touched: it is ticked on a new page, as frame_and_texts() checks. Start and
// Duration are given without End, so the cut runs from 1 s to 3 s and its length comes from
// Duration.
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
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder).filePath(QStringLiteral("source clip.mp4"));
    const double length = test::probe_duration(output);
    // A copy can only begin pictures at a key frame, so the length may miss the asked 2 s by a
    // little.
    QVERIFY2(qAbs(length - 2.0) < 0.3, qPrintable(QString::number(length)));
    QVERIFY(page.runner->log->toPlainText().contains(QStringLiteral(" -t 2 -c copy ")));

    // A page that dropped or misplaced Start would still give a 2 s file; the list tells.
    const FFmpegWorker *worker = test::ffmpeg_job_of(page);
    QVERIFY(worker);
    // The limit follows the maps and the codec follows the limit, the same order as in the table
    // of the command's own tests.
    QCOMPARE(worker->args,
             (QStringList{"-ss", "1", "-i", _clip} + COPY_MAPS +
              QStringList{"-t", "2", "-c", "copy", output}));
    // The job expects the segment's length, not the whole input's.
    QCOMPARE(worker->duration, 2.0);
}

// The expected streams serve for the source and for the cut. They therefore describe what the
// ffmpeg command in the test makes, and a change to one needs a change to the other.
void TestTrimPage::a_copy_keeps_every_sound_and_subtitle_track_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("subtitle_args"); // maps and codecs of the SubRip input 3
    QTest::addColumn<QStringList>("streams");   // codec|kind|language, as ffprobe lists them

    // Input 3 is mapped twice, so the one subtitle file gives two tracks in different formats. The
    // row tags the second as fra; the command shared by both rows tags the first as eng.
    QTest::newRow("Matroska: two sound tracks, SubRip and ASS")
        << ".mkv"
        << "-map 3 -map 3 -c:s:0 srt -c:s:1 ass -metadata:s:s:1 language=fra"
        << QStringList{"h264|video",
                       "aac|audio|eng",
                       "aac|audio|fra",
                       "subrip|subtitle|eng",
                       "ass|subtitle|fra"};
    // MP4 reports a language for the picture track too, und for undetermined, so its entry has
    // three parts where the Matroska row has two.
    QTest::newRow("MP4: two sound tracks and mov_text")
        << ".mp4"
        << "-map 3 -c:s mov_text"
        << QStringList{"h264|video|und", "aac|audio|eng", "aac|audio|fra", "mov_text|subtitle|eng"};
}

// A stream copy kept one sound track and at most one subtitle track, ffmpeg's own choice, and
// still said "Done!": the French track, the ASS track and an MP4's mov_text were lost.
void TestTrimPage::a_copy_keeps_every_sound_and_subtitle_track()
{
    QFETCH(QString, extension);
    QFETCH(QString, subtitle_args);
    QFETCH(QStringList, streams);

    // The XXXXXX is replaced by random characters, which gives each row a folder of its own.
    // Otherwise the names of an earlier row could count as taken.
    QTemporaryDir folder(_dir.filePath(QStringLiteral("tracks-XXXXXX")));
    QVERIFY(folder.isValid());
    const QString subtitles = folder.filePath(QStringLiteral("lines.srt"));
    QFile srt(subtitles);
    QVERIFY(srt.open(QIODevice::WriteOnly));
    // The cue lasts from 0.5 s to 3.5 s and so spans the whole cut from 1 s to 3 s. The empty line
    // at its end closes the cue in the SubRip format.
    srt.write("1\n00:00:00,500 --> 00:00:03,500\nHello\n\n");
    // Closing writes out Qt's buffer; ffmpeg, a separate process, could otherwise find the file
    // still empty.
    srt.close();

    const QString input = folder.filePath(QStringLiteral("tracks") + extension);
    // Pictures, sound at 440 Hz (eng) and at 880 Hz (fra), then the row's subtitle tracks.
    const QStringList make =
        QStringLiteral("-y -hide_banner -loglevel error "
                       "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 "
                       "-f lavfi -i sine=frequency=440:duration=4 "
                       "-f lavfi -i sine=frequency=880:duration=4")
            .split(u' ') +
        QStringList{"-i", subtitles, "-map", "0", "-map", "1", "-map", "2"} +
        subtitle_args.split(u' ') + test::H264_ARGS +
        QStringLiteral("-g 5 -c:a aac -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra "
                       "-metadata:s:s:0 language=eng")
            .split(u' ') +
        QStringList{input};
    QString log;
    QVERIFY2(test::run_program(QStringLiteral("ffmpeg"), make, &log) == 0, qPrintable(log));

    const auto streams_of = [](const QString &path) {
        return test::probe_streams(
            path, QStringLiteral("stream=codec_name,codec_type:stream_tags=language"));
    };
    // Checks the generated file first, so that a track missing from the source is not blamed on
    // the cut. With 25 pictures a second and a key frame every 5, key frames lie 0.2 s apart and
    // both cut points fall on one.
    QCOMPARE(streams_of(input), streams);

    TrimPage page;
    page.show();
    page.drop->set_file(input);
    page.output->path_edit->setText(folder.filePath(QStringLiteral("cut")));
    page.start_time->setText(QStringLiteral("1"));
    page.end_time->setText(QStringLiteral("3"));
    QVERIFY(page.copy_check->isChecked());
    QVERIFY(test::wait_for_probe(&page));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = folder.filePath(QStringLiteral("cut/tracks") + extension);
    // The same list as for the source: no track lost, none added, and codec, order and language
    // unchanged.
    QCOMPARE(streams_of(output), streams);
    // The maps take every kind, so the job still expects the segment's length.
    const FFmpegWorker *worker = test::ffmpeg_job_of(page);
    QVERIFY(worker);
    // End minus Start, 3 - 1 = 2.0, and not the 4 s of the source.
    QCOMPARE(worker->duration, 2.0);
}

// Covers what the page does to the typed texts before the command is built: blanks and tabs around
// a time are removed, and a field with nothing else counts as empty. The rows also repeat the
// precedence of End over Duration from the form's side.
void TestTrimPage::trims_with_the_typed_times_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("copy");
    // IN and OUT stand for the input and the planned output file.
    QTest::addColumn<QStringList>("args");

    QTest::newRow("blank start counts as empty")
        << "   "
        << ""
        << "1" << true
        << QStringList{"-i", "IN"} + COPY_MAPS + QStringList{"-t", "1", "-c", "copy", "OUT"};
    // The End field holds only blanks and a tab. Were it taken as given, it would win over the
    // duration and ffmpeg would get a blank time.
    QTest::newRow("blank end counts as empty, duration used")
        << "1"
        << " \t "
        << "2" << true
        << QStringList{"-ss", "1", "-i", "IN"} + COPY_MAPS +
               QStringList{"-t", "2", "-c", "copy", "OUT"};
    QTest::newRow("blank duration counts as empty: whole file")
        << ""
        << ""
        << "  \t  " << true
        << QStringList{"-i", "IN"} + COPY_MAPS + QStringList{"-c", "copy", "OUT"};
    QTest::newRow("blanks around end removed")
        << ""
        << "  00:00:02 "
        << "" << true
        << QStringList{"-i", "IN"} + COPY_MAPS +
               QStringList{"-to", "00:00:02", "-c", "copy", "OUT"};
    // With copy off the list has no maps and no codec, so the trimmed duration stands directly
    // between input and output.
    QTest::newRow("blanks around duration removed, copy off")
        << ""
        << ""
        << "  1  " << false << QStringList{"-i", "IN", "-t", "1", "OUT"};
    // The typed 30 must leave no trace in the list: both ends of the range are known, and the cut
    // is 00:00:01 to 00:00:03.
    QTest::newRow("start, end and duration: end wins, both before the input")
        << " 00:00:01"
        << "00:00:03 "
        << " 30 " << true
        << QStringList{"-ss", "00:00:01", "-to", "00:00:03", "-i", "IN"} + COPY_MAPS +
               QStringList{"-c", "copy", "OUT"};
}

// Compares the argument list as soon as the job exists and then lets it run to the end, which
// shows that ffmpeg accepts the list as well.
void TestTrimPage::trims_with_the_typed_times()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, duration);
    QFETCH(bool, copy);
    QFETCH(QStringList, args);

    QTemporaryDir folder(_dir.filePath(QStringLiteral("times-XXXXXX")));
    QVERIFY(folder.isValid());
    const QString output = folder.filePath(QStringLiteral("source clip.mp4"));
    // The anchors restrict the exchange to an element that is exactly IN or OUT, so letters inside
    // an option or a path are left alone.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^IN$")), _clip);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), output);

    TrimPage page;
    page.show();
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder.path());
    page.start_time->setText(start);
    page.end_time->setText(end);
    page.duration_input->setText(duration);
    page.copy_check->setChecked(copy);
    // The job is looked up directly after the click. That works only when the probe is over,
    // because a start pressed during a probe creates its job later.
    QVERIFY(test::wait_for_probe(&page));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    const FFmpegWorker *worker = test::ffmpeg_job_of(page);
    QVERIFY(worker);
    QCOMPARE(worker->args, args);
    // The form keeps what the user typed.
    QCOMPARE(page.end_time->text(), end);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
}

// Presses start twice on the same form. The first run writes the file, so the second plans a name
// that is now taken and has to be refused.
void TestTrimPage::refuses_an_existing_output()
{
    TrimPage page;
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("twice"));
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder);
    page.duration_input->setText(QStringLiteral("1"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder).filePath(QStringLiteral("source clip.mp4"));
    const QFileInfo before(output);
    const Job *first_job = page.current_job();
    QVERIFY(test::press_start(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  'source clip.mp4' already exists in the output folder. Select "
                            "another folder."));
    // The refusal comes before a new job is made, so the page still points at the finished one of
    // the first press.
    QCOMPARE(page.current_job(), first_job);
    const QFileInfo after(output);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
}

// A start past the end of the file ran to "✅  Done!" and left an MP4 without streams; an end
// before the start failed only inside ffmpeg.
void TestTrimPage::refuses_an_empty_cut_data()
{
    QTest::addColumn<bool>("media"); // false: a file whose probe fails
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("length"); // of the output; 0: none is written

    // Measured against the 4 s clip: 20 is past 4, so nothing would be left to write.
    QTest::newRow("start past the end")
        << true << "00:00:20"
        << ""
        << "❌  Start time 00:00:20 is at or past the end (the file lasts 00:00:04.000)." << 0.0;
    QTest::newRow("end before the start")
        << true << "3"
        << "00:00:01"
        << "❌  End time 00:00:01 is not after the start time 3 (the file lasts 00:00:04.000)."
        << 0.0;
    // The probe of this file fails, so there is no length to compare with or to quote. The order
    // of the two times alone is enough to refuse: 1 is before 3.
    QTest::newRow("unknown length: end before the start")
        << false << "3"
        << "1"
        << "❌  End time 1 is not after the start time 3." << 0.0;
    // Not an error: from 3 s to the end of the 4 s clip there is 4 - 3 = 1 s to write.
    QTest::newRow("an end past the end of the file cuts to the end") << true << "3"
                                                                     << "00:00:20"
                                                                     << "✅  Done!" << 1.0;
}

// One body serves both outcomes. An expected length of 0 means a refusal, where no job and no file
// may exist; any other length is compared with the file written.
void TestTrimPage::refuses_an_empty_cut()
{
    QFETCH(bool, media);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, status);
    QFETCH(double, length);

    QTemporaryDir folder(_dir.filePath(QStringLiteral("empty-cut-XXXXXX")));
    QVERIFY(folder.isValid());
    QString input = _clip;
    // Plain text under an .mp4 name gives the page a file that exists but cannot be probed.
    if (!media) {
        input = folder.filePath(QStringLiteral("broken.mp4"));
        QVERIFY(test::write_file(input, "not a media file\n"));
    }
    const QString out = folder.filePath(QStringLiteral("out"));
    TrimPage page;
    page.show();
    QVERIFY(test::choose_inputs(page, {input}, out));
    QVERIFY(test::wait_for_probe(&page));
    // Makes sure the row tests what it claims: a broken file that could be probed after all would
    // take the path with a known length.
    QCOMPARE(page.media_info().has_value(), media);
    page.start_time->setText(start);
    page.end_time->setText(end);
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), status);

    const QString output = QDir(out).filePath(QFileInfo(input).fileName());
    // With this new page no job can be left from an earlier press, so a null job shows that the
    // refusal came before ffmpeg was started.
    if (length == 0.0) {
        QVERIFY(!page.current_job());
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    const double written = test::probe_duration(output);
    QVERIFY2(qAbs(written - length) < 0.3, qPrintable(QString::number(written)));
}

// ffmpeg reads the format from the text after the last dot: " take.mp4 " planned " take.mp4 " and
// failed with "Unable to find a suitable output format".
void TestTrimPage::a_name_with_blanks_after_its_extension_keeps_the_extension()
{
    QTemporaryDir folder(_dir.filePath(QStringLiteral("blanks-XXXXXX")));
    QVERIFY(folder.isValid());
    // One blank in front and two behind the extension: the first must survive in the output's
    // name, the other two must not.
    const QString input = folder.filePath(QStringLiteral(" padded.mp4  "));
    QVERIFY(QFile::copy(_clip, input));
    const QString out = folder.filePath(QStringLiteral("out"));

    TrimPage page;
    page.show();
    QVERIFY(test::choose_inputs(page, {input}, out));
    page.duration_input->setText(QStringLiteral("1"));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The leading blank stays part of the name.
    const QString output = QDir(out).filePath(QStringLiteral(" padded.mp4"));
    // The list must hold this one name, so a second file under the untrimmed name would fail the
    // test too.
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral(" padded.mp4")});
    QCOMPARE(test::probe_entry(output, QStringLiteral("stream=codec_name"), QStringLiteral("v:0")),
             QStringLiteral("h264"));

    // The name without the blanks is taken now: refused as any existing name.
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  ' padded.mp4' already exists in the output folder. Select another "
                            "folder."));
}

// A dangling link "source clip.mp4 -> ../elsewhere/victim.mp4" in the output folder counted as a
// free name, and ffmpeg wrote the cut at the link's target, outside the chosen folder.
void TestTrimPage::a_dangling_link_in_the_output_folder_is_never_written_through()
{
    QTemporaryDir folder(_dir.filePath(QStringLiteral("link-XXXXXX")));
    QVERIFY(folder.isValid());
    const QString out = folder.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // The target's folder has to exist. Otherwise a write through the link would fail by itself,
    // and the check that no victim appears would pass for the wrong reason.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("elsewhere"))));
    const QString victim = folder.filePath(QStringLiteral("elsewhere/victim.mp4"));
    // A relative target is resolved from the folder of the link: out/../elsewhere/victim.mp4. The
    // link has the name the page will plan for the cut.
    QVERIFY(QFile::link(QStringLiteral("../elsewhere/victim.mp4"),
                        QDir(out).filePath(QStringLiteral("source clip.mp4"))));

    TrimPage page;
    page.show();
    QVERIFY(test::choose_inputs(page, {_clip}, out));
    page.duration_input->setText(QStringLiteral("1"));
    QVERIFY(test::start_and_wait(page.runner));
    // QFileInfo::exists() follows links and answers false for a dangling one, so existence alone
    // cannot show that the name is taken. The link itself has to count.
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  'source clip.mp4' already exists in the output folder. Select "
                            "another folder."));
    QVERIFY(!page.current_job());
    QVERIFY(!QFileInfo::exists(victim));
    // The refusal must also leave the link in place, neither deleted nor replaced by a file.
    QVERIFY(QFileInfo(QDir(out).filePath(QStringLiteral("source clip.mp4"))).isSymLink());
}

// ffmpeg prints a tag of "x\v" repeated as one line, for the input and again for the output; a
// tag of a megabyte, laid out whole, held the window for tens of seconds. A fifth of that keeps
// the test quick (ffmpeg writes such a line slowly) and is still fifty times the bound of a line.
void TestTrimPage::a_tag_longer_than_a_line_may_be_is_cut_in_the_log()
{
    // 100000 times two bytes makes a tag of 200000 bytes, about 49 times the 4096 that a log line
    // may hold.
    QByteArray tag;
    for (int i = 0; i < 100000; ++i)
        tag += "x\v";
    // The tag travels in ffmpeg's metadata file format. Linux takes at most 128 KiB in one program
    // argument, which 200000 bytes would exceed. The file is input 1 of the command, and
    // -map_metadata 1 copies its tags to the output.
    const QString metadata = _dir.filePath(QStringLiteral("long tag.txt"));
    QVERIFY(test::write_file(metadata, ";FFMETADATA1\ncomment=" + tag + "\n"));
    const QString tagged = _dir.filePath(QStringLiteral("tagged.mp4"));
    QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                               QStringList{"-y",
                                           "-v",
                                           "error",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "testsrc=size=320x240:rate=25:duration=1",
                                           "-i",
                                           metadata,
                                           "-map_metadata",
                                           "1"} +
                                   test::H264_ARGS + QStringList{tagged}),
             0);

    TrimPage page;
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("long tag"));
    page.drop->set_file(tagged);
    page.output->path_edit->setText(folder);
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The written file keeps the tag at nearly full length, 199999 characters. Only the display in
    // the log is shortened, not the data that the copy carries over.
    QCOMPARE(test::probe_entry(QDir(folder).filePath(QStringLiteral("tagged.mp4")),
                               QStringLiteral("format_tags=comment"))
                 .size(),
             tag.size() - 1); // without the last "\v", which it trims

    // Both printings keep their start and say how much was cut.
    const QStringList lines = page.runner->log->toPlainText().split(u'\n');
    int cut = 0;
    for (const QString &line : lines) {
        // 4096 is the bound for the text kept from a line; the other 64 leave room for the note
        // about the bytes cut.
        QVERIFY2(line.size() <= 4096 + 64, qPrintable(QString::number(line.size())));
        if (line.contains(QStringLiteral("comment")) &&
            line.contains(QStringLiteral(" bytes cut from this line)")))
            ++cut;
    }
    QCOMPARE(cut, 2);
}

// FILE and SOURCE_DIR are placeholders that the test replaces, since the real paths lie in a
// temporary directory whose name differs with each run.
void TestTrimPage::validation_data()
{
    QTest::addColumn<bool>("with_input");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("status");

    // Input and folder are both missing here. The message about the input shows which check comes
    // first.
    QTest::newRow("no input, no folder") << false << ""
                                         << "❌  No input file selected.";
    QTest::newRow("blank folder") << true << "   "
                                  << "❌  No output folder specified.";
    // The system's text follows the message locale.
    QTest::newRow("folder below a regular file")
        << true << "FILE/inside"
        << QStringLiteral("❌  Could not create output folder: ") +
               QString::fromLocal8Bit(std::make_error_code(std::errc::not_a_directory).message());
    // The cut keeps the name of its input, so in the same folder it would collide with the source
    // itself.
    QTest::newRow("the input's own folder")
        << true << "SOURCE_DIR"
        << "❌  Output folder must be different from the source folder for this format.";
}

// The refusals are expected at once: the status is read straight after the click, without waiting.
// This needs the probe to be over first, because a press during a probe is held back.
void TestTrimPage::validation()
{
    QFETCH(bool, with_input);
    QFETCH(QString, folder);
    QFETCH(QString, status);

    // FILE/inside becomes a path below the clip. A regular file cannot contain a folder, so
    // creating it fails with the system's "not a directory" error.
    folder.replace(QStringLiteral("FILE"), _clip);
    folder.replace(QStringLiteral("SOURCE_DIR"), _dir.path());
    TrimPage page;
    page.show();
    if (with_input)
        page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    // Set after the input was chosen, so the row's text replaces the folder the page suggested,
    // even where that text is blank.
    page.output->path_edit->setText(folder);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QCOMPARE(page.runner->status_label->text(), status);
    QVERIFY(!page.current_job());
    // A refused start leaves the button on show, so the user can correct the form and press again.
    QVERIFY(page.runner->run_btn->isVisible());
}

// An unreadable file is marked but not refused. The start goes through to ffmpeg, and its exit
// code becomes the message.
void TestTrimPage::non_media_file_is_said_so_and_fails_in_ffmpeg()
{
    const QString text_file = _dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a media file\n");
    file.close();

    TrimPage page;
    page.show();
    // The clip goes first so that there is a summary which could wrongly remain under the next
    // file.
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    const QString info = page.info_label->text();
    QVERIFY(!info.isEmpty());
    test::drop_files(page.drop, {text_file});
    QCOMPARE(page.drop->filepath(), text_file);
    QVERIFY(test::wait_for_probe(&page));
    // The summary of the clip before does not stay under a file that is no media.
    QCOMPARE(page.info_label->text(), PROBE_FAILED_TEXT);
    QVERIFY(page.drop->is_marked_unreadable());
    QVERIFY(!page.media_info().has_value());

    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 30000);
    // Only the beginning is compared, because the exit code at the end is ffmpeg's own choice.
    QVERIFY2(
        page.runner->status_label->text().startsWith(QStringLiteral("❌  ffmpeg exited with code ")),
        qPrintable(page.runner->status_label->text()));
    // Without a probe result no percentage was ever shown.
    QCOMPARE(page.runner->progress->value(), 0);
    // A failed probe leaves the job without an expected length.
    const FFmpegWorker *worker = test::ffmpeg_job_of(page);
    QVERIFY(worker);
    QCOMPARE(worker->duration, 0.0);
}

// A slow probe of a first file must not overwrite what a second, quicker drop showed.
void TestTrimPage::a_newer_drop_supersedes_an_older_probe()
{
    // Differs from the shared clip in picture size and in both codecs, so the summary line alone
    // tells whose probe filled it.
    const QString other = _dir.filePath(QStringLiteral("other.mkv"));
    QVERIFY(test::make_clip(other,
                            2,
                            {"-c:v", "mpeg4", "-c:a", "libvorbis", "-shortest"},
                            true,
                            QStringLiteral("160x120")));
    const QString tools = _dir.filePath(QStringLiteral("slow-probe"));
    QVERIFY(!test::wrap_ffprobe(
                 tools, QStringLiteral("case \"$last\" in *'source clip'*) /bin/sleep 1.5;; esac"))
                 .isEmpty());
    // The tool folder is a setting of the whole process, not of the page, so the last line of the
    // test has to clear it for the tests that follow.
    set_custom_ffmpeg_dir(tools);

    TrimPage page;
    // Both files are chosen without a return to the event loop, so no answer for the first can be
    // handled before the second is set.
    page.drop->set_file(_clip);
    page.drop->set_file(other);
    QVERIFY(test::wait_for_probe(&page));
    const QString second = page.info_label->text();
    QVERIFY2(second.contains(QStringLiteral("160x120  •  Video: mpeg4  •  Audio: vorbis")),
             qPrintable(second));
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));
    // Long enough for the first probe to have answered, had it not been dropped.
    QTest::qWait(2000);
    // By now 2 s have passed, more than the 1.5 s the first probe sleeps. Summary, media data and
    // suggested folder must all still belong to the second file.
    QCOMPARE(page.info_label->text(), second);
    QCOMPARE(page.media_info()->filepath, other);
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));
    set_custom_ffmpeg_dir(QString());
}

// The job's progress needs the probed duration: a start pressed before ffprobe has answered runs
// once it has, with the duration of the new file (a duration typed past its end is cut to it).
void TestTrimPage::start_pressed_during_the_probe_waits_for_it()
{
    const QString tools = _dir.filePath(QStringLiteral("slow-probe"));
    // This time the delay has no condition. Half a second keeps the probe going while the button
    // is pressed and the two checks after it are made.
    QVERIFY(!test::wrap_ffprobe(tools, QStringLiteral("/bin/sleep 0.5")).isEmpty());
    set_custom_ffmpeg_dir(tools);

    TrimPage page;
    page.show();
    page.output->path_edit->setText(_dir.filePath(QStringLiteral("waited")));
    page.duration_input->setText(QStringLiteral("10"));
    // Chosen last, right before the press, so that the probe is certainly still running when the
    // click arrives.
    page.drop->set_file(_clip);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Nothing runs yet, and the button cannot start a second job meanwhile.
    QVERIFY(!page.current_job());
    QVERIFY(!page.runner->run_btn->isEnabled());

    // Waiting here lets the event loop deliver ffprobe's answer, and that answer starts the held
    // job without another press.
    QTRY_VERIFY_WITH_TIMEOUT(page.current_job(), 10000);
    // The typed 10 s exceed the clip, so the job expects the smaller value, 4.0. Had it started
    // without the probe, there would have been no length to cap it with.
    QCOMPARE(test::ffmpeg_job_of(page)->duration, 4.0);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    QVERIFY(page.runner->run_btn->isEnabled());
    set_custom_ffmpeg_dir(QString());
}

// The suffix begins at the last dot and keeps its case. Dots at the front of a name start no
// extension, so .profile has none while ..hidden.mp4 still has .mp4.
void TestTrimPage::input_suffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain") << "/a/clip.MKV"
                           << ".MKV";
    QTest::newRow("two dots") << "/a/x.tar.gz"
                              << ".gz";
    QTest::newRow("none") << "/a/clip"
                          << "";
    QTest::newRow("dot file") << "/a/.profile"
                              << "";
    QTest::newRow("dot file with extension") << "/a/..hidden.mp4"
                                             << ".mp4";
}

void TestTrimPage::input_suffix()
{
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    // The namespace is spelled out because the test slot has the same name and would hide the free
    // function inside this class.
    QCOMPARE(reelsmith::input_suffix(path), suffix);
}

// Widgets need a full QApplication, which this main creates; the GUI-less variant would not do
// here.
QTEST_MAIN(TestTrimPage)
#include "test_trim_page.moc"

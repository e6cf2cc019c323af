/*
 * Drives a MergePage through its own widgets and judges the outcome by the status text, the
 * worker's arguments, ffprobe values and decoded frames. The clips are made once with ffmpeg and
 * shared by the tests, while the folder that receives the concat lists is emptied before each one.
 * A typical test chooses files, sets the output folder, presses the start button and waits for a
 * final status. Wrapper scripts stand in for ffmpeg or ffprobe where a test must slow them down,
 * count their calls or see what they read. Two ways of joining are covered, stream copy through a
 * list file and re-encoding through a filter graph, along with the cases the page turns down
 * before a job starts.
 */
#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/merge_command.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/settings.h"
#include "app/main_window.h"
#include "app/pages/merge.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <system_error>

using namespace reelsmith;

// Qt Test runs the private slots as test functions in the order they are declared. A slot whose
// name ends in _data is not a test itself: it fills the table for the slot of the same name
// without the suffix, which then runs once per row.
class TestMergePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void frame_and_texts();
    void selection_suggests_the_folder_and_the_format_only_the_suffix();
    void joins_three_clips_by_stream_copy();
    void joins_in_the_order_of_the_list();
    void a_move_button_at_the_end_of_the_list_hands_the_focus_to_the_list_data();
    void a_move_button_at_the_end_of_the_list_hands_the_focus_to_the_list();
    void joins_other_containers_and_codecs_by_re_encoding();
    void names_with_an_apostrophe_or_unicode_merge_by_stream_copy();
    void inputs_are_probed_in_the_background_before_a_stream_copy();
    void inputs_are_probed_once_from_choice_to_start();
    void the_list_file_goes_with_the_job_data();
    void the_list_file_goes_with_the_job();
    void re_encoding_brings_mixed_inputs_to_the_first_picture_and_sound();
    void re_encoding_an_odd_sized_first_input_gives_the_even_size_below();
    void re_encoding_when_the_first_input_lacks_sound_or_picture_data();
    void re_encoding_when_the_first_input_lacks_sound_or_picture();
    void re_encoding_takes_a_turned_clip_as_it_is_shown_data();
    void re_encoding_takes_a_turned_clip_as_it_is_shown();
    void refusals_data();
    void refusals();

private:
    // Selects files as the open dialog would deliver them.
    static void choose(MergePage &page, const QStringList &files);
    // Names of the files now in the private temporary folder. The tests compare it with an empty
    // list to show that no concat list was written or that none was left behind.
    QStringList list_files() const;
    // Only builds a path inside the test's directory. Nothing is created there, so the output
    // folders named this way are left for the page to make.
    QString folder(const QString &name) const { return _dir.filePath(name); }

    // Holds the clips, wrappers, outputs and settings of the whole run. QTemporaryDir removes it
    // with its contents when the test object is destroyed.
    QTemporaryDir _dir;
    // The folder TMPDIR points to. init() deletes and recreates it, so nothing that must outlast
    // one test may be put here.
    QString _tmp;
    // The clips below are made in initTestCase() and read by many tests. A test that needs another
    // name or a fresh file copies one and leaves the original as it is.
    QString _red;
    QString _lime;
    QString _blue;
    QString _turned;
    QString _hd720;
    QString _hd1080;
};

namespace {

// One second of a plain colour and a tone; the three colours share every coding parameter, so the
// concat demuxer can join them by stream copy.
bool make_colour_clip(const QString &path, const QString &colour)
{
    // Later checks build on these numbers: one second per clip makes the part boundaries fall on
    // whole seconds, and 160x120 gives 19200 gray bytes per frame. The result is true only when
    // ffmpeg exits with code 0.
    return test::run_program(
               QStringLiteral("ffmpeg"),
               {"-y",
                "-hide_banner",
                "-loglevel",
                "error",
                "-f",
                "lavfi",
                "-i",
                QStringLiteral("color=c=%1:size=160x120:rate=25:duration=1").arg(colour),
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=440:sample_rate=44100:duration=1",
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-pix_fmt",
                "yuv420p",
                "-c:a",
                "aac",
                "-shortest",
                path}) == 0;
}

// The frame at seconds into path, as gray bytes.
QByteArray frame_at(const QString &path, const QString &seconds)
{
    // Placed before -i, -ss seeks in the input, so the first frame that comes out is the one at
    // that time and not the start of the file. One byte stands for one pixel, which lets callers
    // compare the size with width times height.
    return test::first_gray_frame({"-ss", seconds, "-i", path});
}

// The duration of one stream of path ("v:0", "a:0") as ffprobe reports it; negative when unknown.
double stream_duration(const QString &path, const QString &select)
{
    bool ok = false;
    const double seconds =
        test::probe_entry(path, QStringLiteral("stream=duration"), select).trimmed().toDouble(&ok);
    // A negative value cannot come near the positive totals the callers compare with, so a missing
    // stream fails their checks.
    return ok ? seconds : -1.0;
}

} // namespace

// Runs once, before the first init(). The order matters: the environment and settings are
// redirected first, then the clips are made, and the turned clip comes after the lime one it is
// copied from.
void TestMergePage::initTestCase()
{
    // Installed before a widget exists, so that it covers the pages of the whole run.
    // cleanupTestCase() reads what it gathered.
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    // The system's temporary folder, for the list files of this test only.
    _tmp = _dir.filePath(QStringLiteral("tmp"));
    // Qt takes its temporary path from TMPDIR on Unix. The folder does not exist yet at this
    // point; init() creates it before the first test runs.
    qputenv("TMPDIR", QFile::encodeName(_tmp));

    _red = _dir.filePath(QStringLiteral("red.mp4"));
    _lime = _dir.filePath(QStringLiteral("lime.mp4"));
    _blue = _dir.filePath(QStringLiteral("blue.mp4"));
    QVERIFY(make_colour_clip(_red, QStringLiteral("red")));
    QVERIFY(make_colour_clip(_lime, QStringLiteral("lime")));
    QVERIFY(make_colour_clip(_blue, QStringLiteral("blue")));
    // The lime clip with a display matrix of a quarter turn: stored 160x120, shown 120x160.
    _turned = _dir.filePath(QStringLiteral("lime turned.mp4"));
    // Stream copy leaves the coded 160x120 frames alone and changes only the metadata, so the clip
    // differs from the lime one in nothing but its rotation.
    QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                               {"-y",
                                "-v",
                                "error",
                                "-i",
                                _lime,
                                "-c",
                                "copy",
                                "-metadata:s:v",
                                "rotate=90",
                                _turned}),
             0);
    // A precondition for the tests of turned clips. If ffmpeg had dropped the rotate tag, the file
    // would be a plain landscape clip and those tests would say nothing about rotation.
    QCOMPARE(test::probe_entry(
                 _turned, QStringLiteral("stream_side_data=rotation"), QStringLiteral("v:0")),
             QStringLiteral("90"));
    // The clips of a stream copy that differ: 720p at 25 fps with 44.1 kHz mono, 1080p at 30 fps
    // with 48 kHz stereo.
    _hd720 = _dir.filePath(QStringLiteral("hd720.mp4"));
    _hd1080 = _dir.filePath(QStringLiteral("hd1080.mp4"));
    // The arguments are the length in seconds, the codec options, whether the clip has sound, and
    // the picture size.
    QVERIFY(test::make_clip(_hd720, 1, test::H264_AAC_ARGS, true, QStringLiteral("1280x720")));
    // Size, frame rate, sample rate and channel count all differ from the 720p clip, while the
    // codec options are the same. A refusal or a conversion is therefore due to the parameters and
    // not to the codec.
    QVERIFY(
        test::make_clip(_hd1080,
                        1,
                        test::H264_AAC_ARGS + QStringList{"-r", "30", "-ar", "48000", "-ac", "2"},
                        true,
                        QStringLiteral("1920x1080")));
}

// Runs after the last test, when the pages made on the tests' stacks are gone, so warnings given
// during their destruction are counted too.
void TestMergePage::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

// Qt Test calls this before each test function and before each row of a table, so a list file left
// by one row cannot be mistaken for one of the next.
void TestMergePage::init()
{
    // Removing a folder that is not there counts as success in Qt, which is the case before the
    // first test.
    QDir(_tmp).removeRecursively();
    QVERIFY(QDir().mkpath(_tmp));
    // Several tests point the program at a folder of wrapper scripts and do not set it back
    // themselves. Without this line the next test would run with a sleeping or counting tool.
    set_custom_ffmpeg_dir(QString());
}

void TestMergePage::choose(MergePage &page, const QStringList &files)
{
    // The page's drop zone asks this replaceable function for files instead of opening a dialog
    // that would block the test. The list is captured by copy, because the function stays in the
    // page after choose() has returned.
    page.drop->open_files_dialog = [files](const QString &, const QString &, const QString &) {
        return files;
    };
    // A real click takes the same path as a user's choice, so whatever the page does on a new
    // selection happens here too.
    QTest::mouseClick(page.drop, Qt::LeftButton);
}

QStringList TestMergePage::list_files() const
{
    // Hidden and system entries are included so that a leftover under an unusual name, or a broken
    // link, is found as well. Folders are not listed, which also keeps "." and ".." out.
    return QDir(_tmp).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Pins the initial state, the texts and the order of the form without starting a job. A deliberate
// change to a label or to the layout has to be made here as well.
void TestMergePage::frame_and_texts()
{
    MergePage page;
    QVERIFY(page.output->is_directory_mode());
    QVERIFY(!page.reencode->isChecked());
    QCOMPARE(page.reencode->text(),
             QStringLiteral("Re-encode (slower but works with mixed formats)"));
    QCOMPARE(page.info_label->text(),
             QStringLiteral("Drag files in the desired order. You can reorder them in the list."));
    QVERIFY(page.info_label->wordWrap());
    const QHash<QString, QString> info_style =
        test::style_declarations(page.info_label->styleSheet());
    // The colour is compared in lower case, so the way the constant spells its hex digits does not
    // matter.
    QCOMPARE(info_style.value(QStringLiteral("color")), TEXT_SECONDARY.toLower());
    QCOMPARE(info_style.value(QStringLiteral("font-size")), QStringLiteral("12px"));

    // The box must mirror OUTPUT_FORMATS entry by entry: first is the visible text, second the
    // suffix kept as item data. The count is checked first so that the loop cannot run past the
    // table.
    QCOMPARE(page.output_fmt->count(), int(OUTPUT_FORMATS.size()));
    for (int i = 0; i < page.output_fmt->count(); ++i) {
        QCOMPARE(page.output_fmt->itemText(i), OUTPUT_FORMATS.at(size_t(i)).first);
        QCOMPARE(page.output_fmt->itemData(i).toString(), OUTPUT_FORMATS.at(size_t(i)).second);
    }
    // Many tests below leave the format alone and expect an output ending in .mp4, so they depend
    // on this default.
    QCOMPARE(page.output_fmt->currentData().toString(), QStringLiteral(".mp4"));

    QString filter;
    // Records the filter and returns no files, as a dialog does when the user cancels.
    page.drop->open_files_dialog = [&filter](const QString &, const QString &, const QString &f) {
        filter = f;
        return QStringList();
    };
    QTest::mouseClick(page.drop, Qt::LeftButton);
    QCOMPARE(filter,
             QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.ts *.mp3 *.flac *.wav "
                            "*.ogg);;All Files (*)"));

    auto *scroll = qobject_cast<QScrollArea *>(page.layout()->itemAt(0)->widget());
    QVERIFY(scroll);
    // Gives form_outline() a short name for the page's own widgets. Without an entry here they
    // could not be matched with the plain words in the expected list.
    const QHash<const QWidget *, QString> names{
        {page.drop, QStringLiteral("drop")},
        {page.info_label, QStringLiteral("info_label")},
        {page.file_list, QStringLiteral("file_list")},
        {page.reencode, QStringLiteral("reencode")},
        {page.runner, QStringLiteral("runner")},
    };
    const QStringList expected{
        QStringLiteral("heading Merge / Concatenate"),
        QStringLiteral("subheading Combine multiple media files into one. Files must share the "
                       "same codec and parameters for the concat demuxer."),
        QStringLiteral("space 8"),
        QStringLiteral("section INPUT FILES"),
        QStringLiteral("drop"),
        QStringLiteral("info_label"),
        QStringLiteral("file_list"),
        QStringLiteral("section OUTPUT"),
        QStringLiteral("row Format"),
        QStringLiteral("row Output Folder"),
        QStringLiteral("reencode"),
        QStringLiteral("space 8"),
        QStringLiteral("runner"),
        QStringLiteral("stretch"),
    };
    // The whole sequence is compared, spacers and the final stretch included, so a widget that is
    // added, lost or moved fails the test even if it works.
    QCOMPARE(test::form_outline(scroll->widget()->layout(), names), expected);
}

void TestMergePage::selection_suggests_the_folder_and_the_format_only_the_suffix()
{
    MergePage page;
    choose(page, {_red, _lime});
    QCOMPARE(page.drop->filepaths(), (QStringList{_red, _lime}));
    // The proposed folder lies beside the inputs, which are directly in the test's directory.
    QCOMPARE(page.output->output_path(), folder(QStringLiteral("Reelsmith Output")));

    // From here the test plays a user who has typed a folder: changing the format must leave that
    // text alone. The same must hold for a field the user has emptied, which must not be filled
    // again.
    page.output->path_edit->setText(QStringLiteral("/somewhere/else"));
    page.output_fmt->setCurrentIndex(page.output_fmt->findData(QStringLiteral(".mkv")));
    QCOMPARE(page.output->output_path(), QStringLiteral("/somewhere/else"));
    page.output->path_edit->clear();
    page.output_fmt->setCurrentIndex(page.output_fmt->findData(QStringLiteral(".mov")));
    QVERIFY(page.output->output_path().isEmpty());

    // The suffix shows in the selector's file dialog.
    QString filter;
    // The page works in directory mode, where no file filter is shown. Switching to file mode is
    // only a way to see which suffix the selector was given.
    page.output->set_directory_mode(false);
    page.output->save_dialog = [&filter](const QString &, const QString &, const QString &f) {
        filter = f;
        return QString();
    };
    // Calls the selector's browse step directly; it ends in the replaced save_dialog. The filter
    // must carry .mov, the format chosen last, and not .mkv from the step before.
    page.output->_browse();
    QCOMPARE(filter, QStringLiteral("Media Files (*.mov);;All Files (*)"));
}

// Follows one stream copy from start to end: the arguments, the content and place of the list
// file, its removal, and the picture in each second of the result.
void TestMergePage::joins_three_clips_by_stream_copy()
{
    // The list as ffmpeg reads it: the wrapper copies it before the real ffmpeg runs.
    const QString tools = folder(QStringLiteral("copy-list"));
    const QString seen = folder(QStringLiteral("list-as-read.txt"));
    // The list is the sixth of the worker's own arguments, yet the wrapper finds it at $8, so two
    // more arguments stand ahead of them on the real command line. A change to those leading
    // arguments needs a new number here.
    QVERIFY(!test::wrap_ffmpeg(tools, QStringLiteral("cp \"$8\" '%1'").arg(seen)).isEmpty());
    set_custom_ffmpeg_dir(tools);

    MergePage page;
    page.show();
    const QString out_dir = folder(QStringLiteral("copied"));
    choose(page, {_red, _lime, _blue});
    page.output->path_edit->setText(out_dir);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Keeps the event loop running while it waits, which the page needs to receive its probe
    // results and the end of the job. The limit is generous; the wait ends as soon as a final
    // status shows.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(out_dir).filePath(QStringLiteral("red.mp4"));
    const FFmpegWorker *worker = test::ffmpeg_job_of(page);
    QVERIFY(worker);
    // Checked before at(5) below, which must not be called on a shorter list.
    QCOMPARE(worker->args.size(), 9);
    const QString list = worker->args.at(5);
    // The list path is taken from the arguments themselves, so this comparison fixes only its
    // position; its folder and name are checked further down. "-safe 0" is needed because the
    // concat demuxer otherwise refuses absolute paths.
    QCOMPARE(worker->args,
             (QStringList{"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", output}));
    // The list is one input as long as the three clips together: the job had no percentage.
    QVERIFY2(qAbs(worker->duration - 3.0) < 0.1, qPrintable(QString::number(worker->duration)));
    // The list must be in the folder from TMPDIR. Anywhere else, the tests that look at
    // list_files() would find nothing and pass without proof.
    QCOMPARE(QFileInfo(list).absolutePath(), QFileInfo(_tmp).absoluteFilePath());
    QVERIFY(QFileInfo(list).fileName().startsWith(QLatin1String("ffmpeg_concat")));
    QVERIFY(QFileInfo(list).fileName().endsWith(QLatin1String(".txt")));
    QFile read(seen);
    QVERIFY(read.open(QIODevice::ReadOnly));
    // One quoted line per input in the order of choice, each ended by a line feed. The copy is
    // read here because the page removes the original after the job.
    QCOMPARE(read.readAll(),
             QStringLiteral("file '%1'\nfile '%2'\nfile '%3'\n").arg(_red, _lime, _blue).toUtf8());
    // Gone once the job has ended.
    QTRY_COMPARE(list_files(), QStringList());

    // The length is compared with some slack, since AAC sound comes in blocks of 1024 samples,
    // about 23 ms at 44.1 kHz, and a clip need not end exactly on the second.
    const double length = test::probe_duration(output);
    QVERIFY2(qAbs(length - 3.0) < 0.15, qPrintable(QString::number(length)));
    // Each second shows its own clip, in the order of selection.
    const QStringList sources{_red, _lime, _blue};
    const QStringList at{"0.5", "1.5", "2.5"};
    for (int part = 0; part < 3; ++part) {
        // The middle of each second is used, half a second away from the joins, so small shifts at
        // a boundary cannot pick a frame of the neighbouring clip.
        const QByteArray frame = frame_at(output, at.at(part));
        QVERIFY(!frame.isEmpty());
        // Each part is held against all three sources. A stream copy keeps the coded frames, so
        // the right source must match in every pixel, while a wrong one must differ in more than
        // half of them, that is in over 9600 of 19200. The second condition proves that the
        // colours can be told apart in gray.
        for (int source = 0; source < 3; ++source) {
            const int differing =
                test::differing_pixels(frame, frame_at(sources.at(source), "0.5"));
            if (source == part)
                QVERIFY2(differing == 0, qPrintable(QString::number(differing)));
            else
                QVERIFY2(differing > frame.size() / 2, qPrintable(QString::number(differing)));
        }
    }
}

// The order was the dialog's, with no way to change it but choosing again; now the list under the
// drop zone sets it, and a stream copy joins the files in the list's order.
void TestMergePage::joins_in_the_order_of_the_list()
{
    const QString yellow = folder(QStringLiteral("yellow.mp4"));
    QVERIFY(make_colour_clip(yellow, QStringLiteral("yellow")));

    MergePage page;
    page.show();
    // The list stays hidden as long as there is nothing to order, and the first drop brings it up.
    QVERIFY(!page.file_list->isVisible());
    test::drop_files(page.drop, {_red, _lime, _blue});
    QVERIFY(page.file_list->isVisible());
    QListWidget *list = page.file_list->list;
    // Keyboard: red one down (lime, red, blue).
    list->setFocus();
    list->setCurrentRow(0);
    // Goes through the button's own handler, which works on the current row set just before.
    QTest::mouseClick(page.file_list->down_btn, Qt::LeftButton);
    // A drag within the list moves blue to the top (blue, lime, red), as a drop there does.
    QVERIFY(list->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    // A second drop appends (blue, lime, red, yellow).
    test::drop_files(page.drop, {yellow});
    // Remove lime (blue, red, yellow), then yellow up (blue, yellow, red).
    list->setCurrentRow(1);
    // The current row is 1, which holds lime after the drag; the steps depend on each other, so
    // changing one shifts the row numbers of those after it.
    QTest::mouseClick(page.file_list->remove_btn, Qt::LeftButton);
    // With lime gone, yellow is the last of three entries, at row 2. The row is set explicitly so
    // that the test does not rely on where the selection went after the removal.
    list->setCurrentRow(2);
    QTest::mouseClick(page.file_list->up_btn, Qt::LeftButton);

    const QStringList order{_blue, yellow, _red};
    // The drop zone must report the order of the list, not that of the drops. The headline and the
    // names below are derived from the same order and must follow it.
    QCOMPARE(page.drop->filepaths(), order);
    QCOMPARE(page.drop->headline_label->text(), QStringLiteral("3 files selected"));
    QCOMPARE(page.drop->names_label->text(), QStringLiteral("blue.mp4, yellow.mp4, red.mp4"));
    // The folder was proposed at the first drop and is kept.
    QCOMPARE(page.output->output_path(), folder(QStringLiteral("Reelsmith Output")));

    const QString out_dir = folder(QStringLiteral("in list order"));
    page.output->path_edit->setText(out_dir);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    // Named after the list's first file; each second shows the clip at that place in the list.
    const QString output = QDir(out_dir).filePath(QStringLiteral("blue.mp4"));
    const double length = test::probe_duration(output);
    QVERIFY2(qAbs(length - 3.0) < 0.15, qPrintable(QString::number(length)));
    const QStringList at{"0.5", "1.5", "2.5"};
    for (int part = 0; part < 3; ++part) {
        // Compares second number part of the output with the clip at that place in the list: part
        // 1 is taken at 1.5 s and must equal the middle of yellow.
        const int differing =
            test::differing_pixels(frame_at(output, at.at(part)), frame_at(order.at(part), "0.5"));
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1: %2").arg(part).arg(differing)));
    }
}

// Both rows start in the middle of three entries, so a single move reaches an end.
void TestMergePage::a_move_button_at_the_end_of_the_list_hands_the_focus_to_the_list_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("order"); // by colour, after two presses of Space
    // Lime starts at row 1 and goes to the bottom with the first press. The expected order is the
    // same after the second press, which must neither move nor remove anything.
    QTest::newRow("down to the bottom") << "down" << 1 << QStringList{"red", "blue", "lime"};
    QTest::newRow("up to the top") << "up" << 1 << QStringList{"lime", "red", "blue"};
}

// Keyboard users move an entry with Space on a focused move button. When the move reached the end
// of the list, the button disabled itself and the focus went on to Remove, so that the next Space
// removed the file.
void TestMergePage::a_move_button_at_the_end_of_the_list_hands_the_focus_to_the_list()
{
    QFETCH(QString, button);
    QFETCH(int, row);
    QFETCH(QStringList, order);
    MergePage page;
    page.show();
    page.activateWindow();
    // Keyboard focus exists only in an active window. Without this wait focusWidget() could be
    // null and the key press below would have no receiver.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    test::drop_files(page.drop, {_red, _lime, _blue});
    page.file_list->list->setCurrentRow(row);
    QPushButton *move =
        button == QLatin1String("down") ? page.file_list->down_btn : page.file_list->up_btn;
    // Focus is given as the Tab key would give it, and the button is then worked by Space, since a
    // mouse click would not show where the focus goes next.
    move->setFocus(Qt::TabFocusReason);
    QTest::keyClick(move, Qt::Key_Space);
    // The entry has reached the end, so the button has nothing left to do. The focus must have
    // passed to the list and not to Remove, the button next in line.
    QVERIFY(!move->isEnabled());
    QVERIFY(!page.file_list->remove_btn->hasFocus());
    QCOMPARE(QApplication::focusWidget(), page.file_list->list);
    // The second Space goes to whatever has the focus, as it would from a keyboard. If that were
    // Remove, one colour would be missing from the order compared below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);

    QStringList colours;
    for (const QString &path : page.drop->filepaths())
        colours << QFileInfo(path).completeBaseName();
    QCOMPARE(colours, order);
}

// The two clips differ in container and in both codecs but share the picture size. This shows
// re-encoding where the streams can go straight into the concat filter.
void TestMergePage::joins_other_containers_and_codecs_by_re_encoding()
{
    const QString h264 = folder(QStringLiteral("first part.mp4"));
    const QString mpeg4 = folder(QStringLiteral("second part.avi"));
    QVERIFY(test::make_clip(h264, 1, test::H264_AAC_ARGS, true, QStringLiteral("160x120")));
    QVERIFY(test::make_clip(mpeg4,
                            1,
                            {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest"},
                            true,
                            QStringLiteral("160x120")));

    MergePage page;
    page.show();
    const QString out_dir = folder(QStringLiteral("re-encoded"));
    choose(page, {h264, mpeg4});
    page.output->path_edit->setText(out_dir);
    // The format decides the suffix of the output: "first part.mp4" with .mkv chosen becomes
    // "first part.mkv".
    page.output_fmt->setCurrentIndex(page.output_fmt->findData(QStringLiteral(".mkv")));
    page.reencode->setChecked(true);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // The inputs are probed first (the graph depends on them); no list file is written.
    QTRY_VERIFY_WITH_TIMEOUT(page.current_job(), 10000);
    // Re-encoding passes the inputs with one -i each, so a list file would be a sign that the
    // wrong path was taken.
    QCOMPARE(list_files(), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 120000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(out_dir).filePath(QStringLiteral("first part.mkv"));
    // The whole command is compared. Because the inputs agree in picture and sound, the graph has
    // no scaling or resampling step: n=2 files, each giving one video and one audio stream, in the
    // order picture, sound, picture, sound.
    QCOMPARE(test::ffmpeg_job_of(page)->args,
             (QStringList{"-i",
                          h264,
                          "-i",
                          mpeg4,
                          "-filter_complex",
                          "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[outv][outa]",
                          "-map",
                          "[outv]",
                          "-map",
                          "[outa]",
                          output}));
    // A little more room than in the stream copy tests, as both the MP3 input and the newly
    // encoded sound come in whole blocks.
    const double length = test::probe_duration(output);
    QVERIFY2(qAbs(length - 2.0) < 0.2, qPrintable(QString::number(length)));
    QCOMPARE(
        test::probe_entry(output, QStringLiteral("stream=width,height"), QStringLiteral("v:0")),
        QStringLiteral("160\n120"));
    QVERIFY(!test::probe_entry(output, QStringLiteral("stream=codec_name"), QStringLiteral("a:0"))
                 .isEmpty());
}

void TestMergePage::names_with_an_apostrophe_or_unicode_merge_by_stream_copy()
{
    // The list puts paths between single quotes, so an unescaped apostrophe would end the path
    // after "night". This file comes first, which also carries the name into the output.
    const QString quoted = folder(QStringLiteral("night's end.mp4"));
    const QString unicode = folder(QStringLiteral("Zürich – 東京 🎬.mp4"));
    QVERIFY(QFile::copy(_red, quoted));
    QVERIFY(QFile::copy(_blue, unicode));

    MergePage page;
    page.show();
    const QString out_dir = folder(QStringLiteral("quoted"));
    choose(page, {quoted, unicode});
    page.output->path_edit->setText(out_dir);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(out_dir).filePath(QStringLiteral("night's end.mp4"));
    // Both parts made it in: a list line that broke at the quote would lose one.
    const double length = test::probe_duration(output);
    QVERIFY2(qAbs(length - 2.0) < 0.15, qPrintable(QString::number(length)));
    // 1.5 s lies in the second part. An exact match with blue shows that the file with the Unicode
    // name was found and joined, not merely that the length is right.
    QCOMPARE(test::differing_pixels(frame_at(output, "1.5"), frame_at(_blue, "0.5")), 0);
    QTRY_COMPARE(list_files(), QStringList());
}

// The inputs are probed off the GUI thread; meanwhile the start button cannot start another job.
void TestMergePage::inputs_are_probed_in_the_background_before_a_stream_copy()
{
    const QString tools = folder(QStringLiteral("slow-probe"));
    // Each call of ffprobe through this folder takes at least half a second. Probing on the GUI
    // thread would hold up the click for that long.
    QVERIFY(!test::wrap_ffprobe(tools, QStringLiteral("/bin/sleep 0.5")).isEmpty());
    set_custom_ffmpeg_dir(tools);

    MergePage page;
    page.show();
    choose(page, {_red, _lime});
    const QString out_dir = folder(QStringLiteral("after-probes"));
    page.output->path_edit->setText(out_dir);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // These checks follow the click with no wait in between, so they see the state as the click
    // handler left it: no job yet, the button locked, and no list written before the probes have
    // answered.
    QVERIFY(!page.current_job());
    QVERIFY(!page.runner->run_btn->isEnabled());
    QCOMPARE(list_files(), QStringList());
    // What the start read stays: a later change of the form does not reach this merge.
    page.output->path_edit->setText(folder(QStringLiteral("elsewhere")));

    // The job appears only once the event loop has delivered the probe results.
    QTRY_VERIFY_WITH_TIMEOUT(page.current_job(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The output is in the folder that was set at the time of the click, not in "elsewhere", which
    // was typed while the page was still waiting.
    QVERIFY(QFile::exists(QDir(out_dir).filePath(QStringLiteral("red.mp4"))));
    QVERIFY(page.runner->run_btn->isEnabled());
}

// A long list used to be probed only at start, which then waited for every input; they are probed
// while the user orders them, and the start finds them known.
void TestMergePage::inputs_are_probed_once_from_choice_to_start()
{
    const QString calls = folder(QStringLiteral("probe calls.txt"));
    const QString tools = folder(QStringLiteral("counting-probe"));
    // Adds one line per call with the probed path, so the file shows both which inputs were probed
    // and how often.
    QVERIFY(
        !test::wrap_ffprobe(tools, QStringLiteral("echo \"$last\" >> '%1'").arg(calls)).isEmpty());
    set_custom_ffmpeg_dir(tools);
    const auto probed = [&calls] {
        // Empty parts are skipped because the file ends in a line feed. The lines are sorted since
        // background probes need not run in the order of the list.
        QStringList lines =
            QString::fromUtf8(test::read_file(calls)).split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };
    QStringList inputs{_red, _lime, _blue};
    // Made for this test: a file probed by an earlier test is known already.
    for (QString &input : inputs) {
        // New paths such as "ahead red.mp4" make sure that the counts start from nothing. Using
        // the shared clips would make the result depend on which tests ran before.
        const QString copy = folder(QStringLiteral("ahead ") + QFileInfo(input).fileName());
        QVERIFY(QFile::copy(input, copy));
        input = copy;
    }
    QStringList sorted = inputs;
    sorted.sort();

    MergePage page;
    page.show();
    choose(page, inputs);
    // Start has not been pressed yet, so these three calls can only come from choosing the files.
    QTRY_COMPARE_WITH_TIMEOUT(probed(), sorted, 10000);
    page.output->path_edit->setText(folder(QStringLiteral("probed ahead")));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // Repeated lines would stay in the sorted list, so one more probe at start would give four
    // entries and fail. The same three mean that the start used the known results.
    QCOMPARE(probed(), sorted);
}

void TestMergePage::the_list_file_goes_with_the_job_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("cancelled") << "cancelled";
    QTest::newRow("page destroyed while the job runs") << "page destroyed";
    QTest::newRow("window closed while the job runs") << "window closed";
}

// How a job's own ending removes the list is the job's test; here the page's ways of ending it.
void TestMergePage::the_list_file_goes_with_the_job()
{
    QFETCH(QString, ending);
    const QString tools = folder(QStringLiteral("slow-ffmpeg"));
    // The marker goes to stderr, from where it reaches the log. exec replaces the shell, so ending
    // the process ends the sleep itself and leaves no child behind. Thirty seconds outlast the
    // waits below, so the job cannot finish on its own.
    QVERIFY(!test::wrap_ffmpeg(tools, QStringLiteral("echo started >&2; exec /bin/sleep 30"))
                 .isEmpty());
    set_custom_ffmpeg_dir(tools);

    // A main window with a single page, because one of the endings is the closing of the window
    // that holds it.
    std::vector<PageDef> rows{
        {QStringLiteral("merge"), QStringLiteral("Merge"), [](QWidget *parent) {
             return static_cast<Page *>(new MergePage(parent));
         }}};
    auto window = std::make_unique<MainWindow>(rows);
    window->show();
    // The window owns the page. The guarded pointer turns null when the page is deleted, whoever
    // deletes it.
    QPointer<MergePage> page = window->findChild<MergePage *>();
    QVERIFY(page);
    choose(*page, {_red, _lime});
    page->output->path_edit->setText(folder(QStringLiteral("ending-") + ending));
    QTest::mouseClick(page->runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->current_job(), 10000);
    // The same position in the arguments as in the stream copy test. The path is copied now
    // because the worker may be gone after the job ends.
    const QString list = test::ffmpeg_job_of(*page)->args.at(5);
    // Waiting for the marker makes sure the process is really running. Ending the job earlier
    // would test a start that was called off instead.
    QTRY_VERIFY_WITH_TIMEOUT(page->runner->log->toPlainText().contains(QLatin1String("started")),
                             10000);
    // Shows that there is a file to remove; otherwise the checks for its absence below would prove
    // nothing.
    QVERIFY(QFile::exists(list));

    if (ending == QLatin1String("cancelled")) {
        // Cancelling only asks the process to stop, so the status and the removal of the list are
        // both waited for.
        QTest::mouseClick(page->runner->cancel_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page->runner), 10000);
        QCOMPARE(page->runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(list), 5000);
    } else if (ending == QLatin1String("page destroyed")) {
        // Deletes the page while its window lives on, and Qt takes it out of the window's
        // children. The list must be gone when delete returns, since nothing is left afterwards to
        // remove it.
        delete page.data();
        QVERIFY(!QFile::exists(list));
    } else {
        // close() is true only if the window accepted it. Here too the file must be gone at once,
        // because a program may end right after its window closes.
        QVERIFY(window->close());
        QVERIFY(!QFile::exists(list));
    }
    QCOMPARE(list_files(), QStringList());
}

// The concat filter refused a 720p clip followed by a 1080p one ("ffmpeg exited with code 1"), and
// had no sound to take from a clip without any.
void TestMergePage::re_encoding_brings_mixed_inputs_to_the_first_picture_and_sound()
{
    const QString sd480 = folder(QStringLiteral("four by three.mp4"));
    const QString silent = folder(QStringLiteral("silent.mp4"));
    QVERIFY(test::make_clip(sd480, 1, test::H264_AAC_ARGS, true, QStringLiteral("640x480")));
    // The last argument leaves the sound track out and no size is given, so this clip needs both
    // fitting and a filled-in silence.
    QVERIFY(test::make_clip(silent, 1, test::H264_ARGS, false));
    const QStringList inputs{_hd720, _hd1080, sd480, silent};
    double total = 0.0;
    for (const QString &input : inputs)
        total += test::probe_duration(input);

    MergePage page;
    page.show();
    const QString out_dir = folder(QStringLiteral("mixed"));
    choose(page, inputs);
    page.output->path_edit->setText(out_dir);
    page.reencode->setChecked(true);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 120000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(out_dir).filePath(QStringLiteral("hd720.mp4"));
    const double length = test::probe_duration(output);
    QVERIFY2(qAbs(length - total) <= 0.1,
             qPrintable(QStringLiteral("%1 %2").arg(length).arg(total)));
    // ffprobe gives one value per line, in the order width, height, pixel shape, pixel format,
    // frame rate. They are those of the 720p clip, although the second input is larger and faster.
    QCOMPARE(test::probe_entry(output,
                               QStringLiteral("stream=width,height,sample_aspect_ratio,pix_fmt,"
                                              "avg_frame_rate"),
                               QStringLiteral("v:0")),
             QStringLiteral("1280\n720\n1:1\nyuv420p\n25/1"));
    // The first clip's 44.1 kHz mono again, not the 48 kHz stereo of the second.
    QCOMPARE(test::probe_entry(
                 output, QStringLiteral("stream=sample_rate,channels"), QStringLiteral("a:0")),
             QStringLiteral("44100\n1"));
    // Sound throughout, over the silent clip too.
    const double sound = stream_duration(output, QStringLiteral("a:0"));
    // The length of the sound stream is checked on its own, because a track that stopped before
    // the silent clip would not show in the length of the file.
    QVERIFY2(qAbs(sound - total) <= 0.1, qPrintable(QString::number(sound)));

    // The 4:3 clip keeps its shape: fitted to the height, with black bars left and right.
    const QByteArray frame = frame_at(output, QStringLiteral("2.5"));
    // 2.5 s falls in the third clip. The size is checked first since the areas below are counted
    // in rows of 1280 bytes.
    QCOMPARE(frame.size(), 1280 * 720);
    // Scaling 640x480 to a height of 720 gives 960x720, which leaves (1280 - 960) / 2 = 160 dark
    // columns on each side. The areas tested stop 10 columns short of the picture's edge, where
    // scaling and compression may blur it.
    QCOMPARE(test::bright_pixels(frame, 1280, QRect(0, 0, 150, 720)), 0);
    QCOMPARE(test::bright_pixels(frame, 1280, QRect(1130, 0, 150, 720)), 0);
    // The middle area has 940 x 720 = 676800 pixels. Asking for over 100000 bright ones is enough
    // to rule out a black frame without depending on the exact test picture.
    QVERIFY(test::bright_pixels(frame, 1280, QRect(170, 0, 940, 720)) > 100000);
}

// A 4:2:0 H.264 picture has even sides: a first input of 321x241 failed in "pad", also when both
// inputs were of that size.
void TestMergePage::re_encoding_an_odd_sized_first_input_gives_the_even_size_below()
{
    const QString odd = folder(QStringLiteral("odd.mkv"));
    // FFV1 and FLAC in Matroska accept the odd size, which the 4:2:0 H.264 used for the other
    // clips would not.
    QVERIFY(test::make_clip(odd, 1, {"-c:v", "ffv1", "-c:a", "flac"}, true, "321x241"));
    // The same file twice: inputs that agree with each other must still be adjusted when the
    // encoder cannot take their size.
    const QStringList inputs{odd, odd};

    MergePage page;
    page.show();
    const QString out_dir = folder(QStringLiteral("odd out"));
    choose(page, inputs);
    page.output->path_edit->setText(out_dir);
    page.reencode->setChecked(true);
    QVERIFY(test::start_and_wait(page.runner, 120000));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    const QString output = QDir(out_dir).filePath(QStringLiteral("odd.mp4"));
    // Each side is rounded down to the next even number, so 321 becomes 320 and 241 becomes 240.
    QCOMPARE(test::probe_entry(output,
                               QStringLiteral("stream=codec_name,width,height,pix_fmt"),
                               QStringLiteral("v:0")),
             QStringLiteral("h264\n320\n240\nyuv420p"));
    QVERIFY(qAbs(test::probe_duration(output) - 2.0) <= 0.1);
}

// The rows mirror each other: in both, the first input has one kind of stream and the second has
// two.
void TestMergePage::re_encoding_when_the_first_input_lacks_sound_or_picture_data()
{
    QTest::addColumn<QString>("first");
    // The sound of the output is that of the first input that has one; the picture likewise.
    QTest::newRow("first without sound: silence, then the second's sound") << "no sound";
    QTest::newRow("first without picture: black, then the second's picture") << "no picture";
}

void TestMergePage::re_encoding_when_the_first_input_lacks_sound_or_picture()
{
    QFETCH(QString, first);
    const QString with_both = folder(QStringLiteral("with both.mkv"));
    // 48 kHz stereo sound and, with no size given, a 320x240 picture. Both differ from what the
    // lacking clips have, so the values of the output tell which input they came from.
    QVERIFY(test::make_clip(
        with_both, 1, test::H264_AAC_ARGS + QStringList{"-ar", "48000", "-ac", "2"}));
    QString lacking;
    if (first == QLatin1String("no sound")) {
        lacking = folder(QStringLiteral("no sound.mp4"));
        // One and a half seconds against one in the other clip, so a gap filled to the wrong
        // length shows in the totals below.
        QVERIFY(test::make_clip(lacking, 1.5, test::H264_ARGS, false, QStringLiteral("160x120")));
    } else {
        lacking = folder(QStringLiteral("no picture.m4a"));
        QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                                   {"-y",
                                    "-v",
                                    "error",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=220:sample_rate=22050:duration=1.5",
                                    "-c:a",
                                    "aac",
                                    lacking}),
                 0);
    }
    // About 1.5 + 1 = 2.5 seconds, the length that the file and each of its streams must reach.
    const double total = test::probe_duration(lacking) + test::probe_duration(with_both);

    MergePage page;
    page.show();
    const QString out_dir = folder(QStringLiteral("lacking ") + first);
    choose(page, {lacking, with_both});
    page.output->path_edit->setText(out_dir);
    page.reencode->setChecked(true);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 120000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    // The suffix comes from the chosen format and not from the input, so "no picture.m4a" gives
    // "no picture.mp4".
    const QString output =
        QDir(out_dir).filePath(QFileInfo(lacking).completeBaseName() + QStringLiteral(".mp4"));
    const double length = test::probe_duration(output);
    QVERIFY2(qAbs(length - total) <= 0.1,
             qPrintable(QStringLiteral("%1 %2").arg(length).arg(total)));
    // Both kinds of stream run through the whole output.
    const double picture = stream_duration(output, QStringLiteral("v:0"));
    const double sound = stream_duration(output, QStringLiteral("a:0"));
    QVERIFY2(qAbs(picture - total) <= 0.1, qPrintable(QString::number(picture)));
    QVERIFY2(qAbs(sound - total) <= 0.1, qPrintable(QString::number(sound)));
    // For each property the first input that has it decides. In the first row that is the 160x120
    // picture of the silent clip, in the second the 22.05 kHz mono of the sound file. The
    // remaining property comes from the second input.
    if (first == QLatin1String("no sound")) {
        // The first input's picture, the second's sound.
        QCOMPARE(
            test::probe_entry(output, QStringLiteral("stream=width,height"), QStringLiteral("v:0")),
            QStringLiteral("160\n120"));
        QCOMPARE(test::probe_entry(
                     output, QStringLiteral("stream=sample_rate,channels"), QStringLiteral("a:0")),
                 QStringLiteral("48000\n2"));
    } else {
        // The second input's picture, the first's sound.
        QCOMPARE(
            test::probe_entry(output, QStringLiteral("stream=width,height"), QStringLiteral("v:0")),
            QStringLiteral("320\n240"));
        QCOMPARE(test::probe_entry(
                     output, QStringLiteral("stream=sample_rate,channels"), QStringLiteral("a:0")),
                 QStringLiteral("22050\n1"));
        // Black while the sound file plays.
        QCOMPARE(test::bright_pixels(
                     frame_at(output, QStringLiteral("0.7")), 320, QRect(0, 0, 320, 240)),
                 0);
    }
}

void TestMergePage::re_encoding_takes_a_turned_clip_as_it_is_shown_data()
{
    QTest::addColumn<bool>("turned_first");
    QTest::addColumn<QString>("size");
    // ffmpeg turns the frames as it decodes them. A turned first clip gave a landscape output with
    // its picture shrunk between bars; a plain first clip of the same stored size took the two as
    // alike, and the concat filter refused the turned one.
    QTest::newRow("turned first: its size as shown") << true << "120\n160";
    // Shown as 120x160, the turned clip must be scaled by 0.75 to fit a height of 120. That gives
    // 90x120 inside the 160x120 picture, with bars at the sides.
    QTest::newRow("plain first: the turned clip fitted into it") << false << "160\n120";
}

void TestMergePage::re_encoding_takes_a_turned_clip_as_it_is_shown()
{
    QFETCH(bool, turned_first);
    QFETCH(QString, size);
    // Both clips are stored as 160x120 and only the display matrix differs, so comparing the
    // stored sizes would find them equal.
    const QStringList inputs =
        turned_first ? QStringList{_turned, _red} : QStringList{_red, _turned};

    MergePage page;
    page.show();
    const QString out_dir =
        folder(turned_first ? QStringLiteral("turned first") : QStringLiteral("turned second"));
    choose(page, inputs);
    page.output->path_edit->setText(out_dir);
    page.reencode->setChecked(true);
    QVERIFY(test::start_and_wait(page.runner, 120000));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(out_dir).filePath(QFileInfo(inputs.front()).completeBaseName() +
                                                  QStringLiteral(".mp4"));
    // With the turned clip first, the output must be 120 wide and 160 high, the size a viewer sees
    // and not the stored one.
    QCOMPARE(
        test::probe_entry(output, QStringLiteral("stream=width,height"), QStringLiteral("v:0")),
        size);
    // Stored as shown, with no turn left for a player to make.
    QCOMPARE(test::probe_entry(
                 output, QStringLiteral("stream_side_data=rotation"), QStringLiteral("v:0")),
             QString());
    QVERIFY(qAbs(test::probe_duration(output) - 2.0) <= 0.1);
    // Lime is bright all over, so a frame without bars counts 120 x 160 = 19200 bright pixels. The
    // other row begins with the plain red clip, for which this count would not hold.
    if (turned_first) {
        // The turned lime clip fills the picture, without bars.
        QCOMPARE(test::bright_pixels(
                     frame_at(output, QStringLiteral("0.5")), 120, QRect(0, 0, 120, 160)),
                 120 * 160);
    }
}

// Capital words such as RED, DIR or EXISTING stand for paths and situations that refusals() sets
// up. The status is the complete text of the label, so any change of wording must be made here
// too.
void TestMergePage::refusals_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("out_dir");
    QTest::addColumn<QString>("status");

    QTest::newRow("no files") << QStringList{} << "out"
                              << "❌  Please add at least 2 files.";
    QTest::newRow("one file") << QStringList{"RED"} << "out"
                              << "❌  Please add at least 2 files.";
    // Spaces alone count as no folder; otherwise a folder with a blank name would be created.
    QTest::newRow("blank folder") << QStringList{"RED", "LIME"} << "   "
                                  << "❌  No output folder specified.";
    // The system's text follows the message locale.
    QTest::newRow("folder below a regular file")
        << QStringList{"RED", "LIME"} << "RED/inside"
        << QStringLiteral("❌  Could not create output folder: ") +
               QString::fromLocal8Bit(std::make_error_code(std::errc::not_a_directory).message());
    QTest::newRow("the output exists") << QStringList{"RED", "LIME"} << "EXISTING"
                                       << "❌  'red.mp4' already exists in the output folder. "
                                          "Select another folder.";
    // With the same suffix the output would be the first input's own path, red.mp4 in the source
    // folder, so this case has its own message ahead of the one for an existing file.
    QTest::newRow("the first input's own folder, same format")
        << QStringList{"RED", "LIME"} << "SOURCE_DIR"
        << "❌  Output folder must be different from the source folder for this format.";
    // The list holds one path per line, so a line break inside a path would split it. The message
    // shows the break as a space to stay on one line itself.
    QTest::newRow("a line feed in a path")
        << QStringList{"RED", "DIR/line\nfeed.mp4"} << "out"
        << "❌  Cannot merge 'line feed.mp4' by stream copy: its path holds a line break. Rename "
           "it or choose Re-encode.";
    QTest::newRow("a carriage return in a path")
        << QStringList{"DIR/carriage\rreturn.mp4", "LIME"} << "out"
        << "❌  Cannot merge 'carriage return.mp4' by stream copy: its path holds a line break. "
           "Rename it or choose Re-encode.";
    // The concat demuxer would skip it and still end well, leaving it out of the output.
    QTest::newRow("an input that cannot be read")
        << QStringList{"RED", "DIR/broken.mp4", "LIME"} << "out"
        << "❌  Could not probe 'broken.mp4' (ffprobe not found or invalid file).";
    // A header of 1280x720 followed by frames of 1920x1080 was reported as a success.
    QTest::newRow("a stream copy of inputs that differ")
        << QStringList{"HD720", "HD1080"} << "out"
        << "❌  Cannot merge 'hd1080.mp4' by stream copy: its picture size is 1920x1080, not "
           "1280x720 as in 'hd720.mp4'. Choose Re-encode to merge files that differ.";
    // The output keeps the first file's display matrix: the turned clip would play sideways.
    QTest::newRow("a stream copy of a plain and a turned clip")
        << QStringList{"RED", "TURNED"} << "out"
        << "❌  Cannot merge 'lime turned.mp4' by stream copy: its rotation is 90°, not 0° as in "
           "'red.mp4'. Choose Re-encode to merge files that differ.";
    QTest::newRow("a list that cannot be written")
        << QStringList{"RED", "LIME"} << "NO_TMP"
        << "❌  Could not write the file list: No such file or directory";
}

void TestMergePage::refusals()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, out_dir);
    QFETCH(QString, status);

    // Has the name of a clip but holds plain text, so ffprobe finds no media in it. It is written
    // again for each row, though only one row uses it.
    const QString broken = folder(QStringLiteral("broken.mp4"));
    QFile text(broken);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a media file\n");
    text.close();
    // Turns the words of the table into real paths. The loop works on references because the
    // fetched list itself is passed to the page later.
    for (QString &input : inputs) {
        input.replace(QStringLiteral("RED"), _red);
        input.replace(QStringLiteral("LIME"), _lime);
        input.replace(QStringLiteral("TURNED"), _turned);
        input.replace(QStringLiteral("HD720"), _hd720);
        input.replace(QStringLiteral("HD1080"), _hd1080);
        input.replace(QStringLiteral("DIR"), _dir.path());
        // Only the names with a line break are still missing here. They become copies of a good
        // clip, so that the name alone can be the reason for the refusal.
        if (!QFile::exists(input))
            QVERIFY(QFile::copy(_lime, input));
    }
    QString existing;
    // Declared outside the branch so that the changed TMPDIR is still in force when the start
    // button is pressed.
    std::optional<test::EnvironmentGuard> no_tmp;
    if (out_dir == QLatin1String("EXISTING")) {
        out_dir = folder(QStringLiteral("existing"));
        QVERIFY(QDir().mkpath(out_dir));
        // The name the output would get, since red is the first input. Its content is compared at
        // the end to show that the earlier file was not touched.
        existing = QDir(out_dir).filePath(QStringLiteral("red.mp4"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier result");
    } else if (out_dir == QLatin1String("NO_TMP")) {
        out_dir = folder(QStringLiteral("out"));
        // This folder is never created, so opening the list file fails with the system's text for
        // a missing path. The folder that list_files() looks in stays as it was.
        no_tmp.emplace("TMPDIR", QFile::encodeName(folder(QStringLiteral("no such tmp"))));
    } else if (out_dir == QLatin1String("SOURCE_DIR")) {
        out_dir = _dir.path();
    } else if (out_dir == QLatin1String("out")) {
        out_dir = folder(QStringLiteral("refused"));
    } else {
        // Turns "RED/inside" into a folder below the regular file red.mp4, which the system cannot
        // create. The blank folder also comes through here and stays unchanged.
        out_dir.replace(QStringLiteral("RED"), _red);
    }

    MergePage page;
    page.show();
    if (!inputs.isEmpty())
        choose(page, inputs);
    page.output->path_edit->setText(out_dir);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Some refusals come at once, others only after the inputs have been probed, so the status is
    // waited for in either case.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(), status);
    // A refusal must come before a job exists and leave the page ready for another try, with the
    // start button visible and enabled.
    QVERIFY(!page.current_job());
    QVERIFY(page.runner->run_btn->isVisible());
    QVERIFY(page.runner->run_btn->isEnabled());
    QCOMPARE(list_files(), QStringList());
    // Listing a folder that does not exist gives an empty list as well, so this holds whether or
    // not the page had created the output folder before it refused.
    QCOMPARE(QDir(folder(QStringLiteral("refused"))).entryList(QDir::Files | QDir::NoDotAndDotDot),
             QStringList());
    // Set only in the row with an earlier output; the other rows have nothing to compare.
    if (!existing.isEmpty()) {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier result"));
    }
}

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so the moc output has to be included after it.
QTEST_MAIN(TestMergePage)
#include "test_merge_page.moc"

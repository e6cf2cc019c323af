/*
 * Drives the screenshots page through its own widgets and checks three results: the status line,
 * the argument list handed to ffmpeg and the files left on disk. initTestCase() makes two clips
 * that the cases share, and the cases then build fresh pages. A run usually goes through
 * prepare(), which loads a clip and waits for the probe, and run_to_end(), which clicks the run
 * button and waits for a final status. Refusal cases click without run_to_end(), because no job
 * may start there. Runs write into folders of their own below _dir, since the page refuses a
 * folder that already holds an image it would write.
 */
#include "app/engine/process/worker.h"
#include "app/pages/screenshots.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <system_error>
#include <vector>

using namespace reelsmith;

// Qt Test calls the private slots in the order of declaration, with initTestCase() first and
// cleanupTestCase() last. A slot that has a partner ending in _data runs once for each row of that
// partner, so its locals, the page included, are new for each row.
class TestScreenshotsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void frame_and_texts();
    void modes_show_their_field_only();
    void choosing_a_file_probes_and_suggests();
    void single_frame_at_a_timestamp_data();
    void single_frame_at_a_timestamp();
    void one_frame_every_second();
    void every_frame_of_a_short_clip();
    void every_frame_of_a_changing_rate_once();
    void a_second_multi_frame_run_is_refused_data();
    void a_second_multi_frame_run_is_refused();
    void a_series_checks_every_name_it_would_write_data();
    void a_series_checks_every_name_it_would_write();
    void a_series_of_unknown_length_checks_every_number();
    void a_folder_from_the_dialog_is_kept_exactly();
    void a_percent_sign_in_the_video_name_is_kept();
    void webp_series_are_one_image_per_frame();
    void refusals_data();
    void refusals();
    void failures_of_ffmpeg_data();
    void failures_of_ffmpeg();

private:
    // A page with the clip chosen and probed, the output folder, the mode and the format set.
    static void prepare(ScreenshotsPage &page,
                        const QString &clip,
                        const QString &folder,
                        const QString &mode,
                        const QString &format = QStringLiteral(".png"));
    // Needs a fresh page with a file and a folder set. It returns on success and on failure of
    // ffmpeg alike, so the caller has to compare the status text itself.
    static void run_to_end(ScreenshotsPage &page);
    static QStringList images_in(const QString &folder);
    // Only builds a path below _dir and creates nothing. Cases that need the folder beforehand
    // call mkpath() or pass a name ending in XXXXXX to QTemporaryDir; the others leave its
    // creation to the page.
    QString folder(const QString &name) const { return _dir.filePath(name); }

    // Holds the clips, the settings and the output folders, and is deleted with its contents when
    // the test object goes away.
    QTemporaryDir _dir;
    // The base name matters as much as the length: images are named after it, so the expected
    // names begin with "Holiday".
    QString _clip;  // 4 s
    QString _short; // 10 frames
};

namespace {

// "Holiday_0001.png" ... "Holiday_000{count}.png" with the given number of digits.
QStringList numbered(const QString &stem, int count, int digits, const QString &extension)
{
    // The result is in name order as well as number order because of the leading zeros, so it can
    // be compared directly with what images_in() returns.
    QStringList names;
    // Counting starts at 1, like the numbers of ffmpeg's image writer. With 6 digits, 10 becomes
    // "000010"; a number with more digits than asked for would be kept whole, not cut.
    for (int i = 1; i <= count; ++i)
        names << stem + u'_' + QString::number(i).rightJustified(digits, u'0') + extension;
    return names;
}

} // namespace

// The steps come in this order so that the warning guard and the private settings folder are in
// place before the first page is built.
void TestScreenshotsPage::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    // Keeps the test away from the settings of the user who runs it, such as a chosen ffmpeg
    // folder, which would change the programs used here.
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    // The real style sheet is applied because some checks depend on layout and visibility as the
    // application shows them.
    qApp->setStyleSheet(GLOBAL_STYLE);
    _clip = _dir.filePath(QStringLiteral("Holiday.mp4"));
    // Four seconds is a number the cases count on: one image a second gives 4 images, one every 2
    // s gives 2, and 00:00:09 lies past the end. The size comes back in the info line and in the
    // probed images.
    QVERIFY(test::make_clip(_clip, 4, test::H264_AAC_ARGS, true, QStringLiteral("160x120")));
    _short = _dir.filePath(QStringLiteral("Short.mp4"));
    // 0.4 s gives 10 frames, which is 25 frames a second. Few enough to extract them all quickly,
    // and the last image is then number 000010.
    QVERIFY(test::make_clip(_short, 0.4, test::H264_ARGS, false, QStringLiteral("64x48")));
}

void TestScreenshotsPage::cleanupTestCase()
{
    // Checked once at the end, so a warning raised in any of the cases fails here. Comparing with
    // an empty list, not testing a flag, makes the failure show the warning text.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

// A failed QVERIFY in here returns from this helper only, and the calling case goes on with its
// next line. When a case fails oddly, look for an earlier failure reported from this function.
void TestScreenshotsPage::prepare(ScreenshotsPage &page,
                                  const QString &clip,
                                  const QString &folder,
                                  const QString &mode,
                                  const QString &format)
{
    page.show();
    page.drop->set_file(clip);
    // The probe runs in the background. Starting a job before it ends would leave the page without
    // the duration that the name check of a series and the job itself use.
    QVERIFY(test::wait_for_probe(&page));
    // Set after the probe, because choosing a file puts a proposed folder into this field; the
    // other way round, the proposal and the wanted folder could get mixed up.
    page.output->path_edit->setText(folder);
    // The entries are found by their data, not by their visible text or position. An unknown value
    // makes findData() return -1, which clears the selection, so callers must pass "single",
    // "interval" or "all".
    page.mode->setCurrentIndex(page.mode->findData(mode));
    page.img_fmt->setCurrentIndex(page.img_fmt->findData(format));
}

void TestScreenshotsPage::run_to_end(ScreenshotsPage &page)
{
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // On a fresh page a refused start leaves no job, so this tells a refusal from a run at once
    // instead of after the long timeout. After an earlier run it proves nothing, since the old job
    // stays current.
    QVERIFY(page.current_job());
    // The macro keeps the event loop turning while it waits; without that, the signals of the
    // ffmpeg process would never reach the page.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
}

QStringList TestScreenshotsPage::images_in(const QString &folder)
{
    // Folders are left out and the names come sorted. A folder that does not exist gives an empty
    // list, the same as an empty folder.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Pins the texts, the defaults and the order of the form, all without choosing a file. A wording
// change in the page has to be made here too.
void TestScreenshotsPage::frame_and_texts()
{
    ScreenshotsPage page;
    // Joins the visible text and the stored value of each entry, for example "PNG (.png)=.png", so
    // one comparison covers wording, value, order and number of entries.
    const auto values = [](const QComboBox *combo) {
        QStringList rows;
        for (int i = 0; i < combo->count(); ++i)
            rows << combo->itemText(i) + u'=' + combo->itemData(i).toString();
        return rows;
    };
    QCOMPARE(values(page.mode),
             (QStringList{"Single frame at timestamp=single",
                          "Multiple frames (every N seconds)=interval",
                          "Extract all frames=all"}));
    QCOMPARE(values(page.img_fmt),
             (QStringList{
                 "PNG (.png)=.png", "JPEG (.jpg)=.jpg", "BMP (.bmp)=.bmp", "WebP (.webp)=.webp"}));
    QCOMPARE(page.timestamp->text(), QStringLiteral("00:00:01.000"));
    QCOMPARE(page.timestamp->placeholderText(), QStringLiteral("HH:MM:SS.mmm"));
    QCOMPARE(page.interval->minimum(), 1);
    QCOMPARE(page.interval->maximum(), 3600);
    QCOMPARE(page.interval->value(), 5);
    QCOMPARE(page.interval->suffix(), QStringLiteral(" sec"));
    QVERIFY(page.output->is_directory_mode());
    QVERIFY(page.info_label->text().isEmpty());
    QVERIFY(page.info_label->wordWrap());
    QCOMPARE(page.note_label->text(),
             QStringLiteral("The original video name is used automatically; frame numbers are "
                            "added for multi-frame extraction."));
    QVERIFY(page.note_label->wordWrap());
    const QHash<QString, QString> note_style =
        test::style_declarations(page.note_label->styleSheet());
    QCOMPARE(note_style.value(QStringLiteral("color")), TEXT_SECONDARY.toLower());
    QCOMPARE(note_style.value(QStringLiteral("font-size")), QStringLiteral("11px"));
    QCOMPARE(note_style.value(QStringLiteral("background")), QStringLiteral("transparent"));

    QString filter;
    page.drop->open_file_dialog = [&filter](const QString &, const QString &, const QString &f) {
        filter = f;
        return QString();
    };
    QTest::mouseClick(page.drop, Qt::LeftButton);
    QCOMPARE(filter,
             QStringLiteral("Video Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts *.wmv "
                            "*.mpg);;All Files (*)"));

    // The form sits in a scroll area that must be the first item of the page's layout. If another
    // widget came first, the cast would give null and the next check would stop the case before it
    // is used.
    auto *scroll = qobject_cast<QScrollArea *>(page.layout()->itemAt(0)->widget());
    QVERIFY(scroll);
    // Gives these widgets the names under which they appear in the outline, so that the expected
    // list below can refer to them.
    const QHash<const QWidget *, QString> names{
        {page.drop, QStringLiteral("drop")},
        {page.info_label, QStringLiteral("info_label")},
        {page.note_label, QStringLiteral("note_label")},
        {page.runner, QStringLiteral("runner")},
    };
    const QStringList expected{
        QStringLiteral("heading Screenshots / Frame Extraction"),
        QStringLiteral("subheading Extract frames from a video as image files."),
        QStringLiteral("space 8"),
        QStringLiteral("section INPUT"),
        QStringLiteral("drop"),
        QStringLiteral("info_label"),
        QStringLiteral("section EXTRACTION MODE"),
        QStringLiteral("row Mode"),
        QStringLiteral("row Timestamp"),
        QStringLiteral("row Interval"),
        QStringLiteral("section OUTPUT"),
        QStringLiteral("row Image Format"),
        QStringLiteral("row Output Folder"),
        QStringLiteral("note_label"),
        QStringLiteral("space 8"),
        QStringLiteral("runner"),
        QStringLiteral("stretch"),
    };
    // Comparing the whole outline at once also catches an extra row, a missing gap or two sections
    // that changed places, which checks of single widgets would miss.
    QCOMPARE(test::form_outline(scroll->widget()->layout(), names), expected);
}

void TestScreenshotsPage::modes_show_their_field_only()
{
    ScreenshotsPage page;
    page.show();
    // The row is reached as the direct parent of the field. If the page ever puts another widget
    // between the two, the cast gives null and the check below fails.
    const auto *timestamp_row = qobject_cast<const ParamRow *>(page.timestamp->parentWidget());
    const auto *interval_row = qobject_cast<const ParamRow *>(page.interval->parentWidget());
    QVERIFY(timestamp_row && interval_row);
    struct Expect
    {
        const char *mode;
        bool timestamp;
        bool interval;
    };
    // "single" comes a second time at the end to prove that the timestamp field returns after two
    // modes that hid it, not just that it is there at the start.
    for (const Expect &expect : {Expect{"single", true, false},
                                 Expect{"interval", false, true},
                                 Expect{"all", false, false},
                                 Expect{"single", true, false}}) {
        page.mode->setCurrentIndex(page.mode->findData(QString::fromLatin1(expect.mode)));
        QCOMPARE(page.timestamp->isVisible(), expect.timestamp);
        QCOMPARE(page.interval->isVisible(), expect.interval);
        // The captions stay, in their column.
        for (const ParamRow *row : {timestamp_row, interval_row}) {
            QVERIFY(row->isVisible());
            QVERIFY(row->label->isVisible());
            // Hiding a field only marks the layout as outdated until the event loop runs. Doing
            // the layout now makes x() below the position for the current mode and not for the one
            // before.
            row->layout()->activate();
            QCOMPARE(row->label->x(), 0);
        }
    }
}

void TestScreenshotsPage::choosing_a_file_probes_and_suggests()
{
    ScreenshotsPage page;
    page.drop->set_file(_clip);
    // Checked directly after set_file(), with no event loop in between: the page has to count as
    // probing from the moment a file is chosen.
    QVERIFY(page.is_probing_input());
    QVERIFY(test::wait_for_probe(&page));
    QCOMPARE(page.info_label->text(),
             QStringLiteral("Duration: 00:00:04.000  •  Resolution: 160x120  •  Codec: h264"));
    // The proposal is a folder beside the video. The clip lies directly in _dir, so "Reelsmith
    // Output" is expected there as well.
    QCOMPARE(page.output->output_path(), folder(QStringLiteral("Reelsmith Output")));

    // A format change proposes the folder again, only while the field is empty.
    page.output->path_edit->setText(QStringLiteral("/somewhere/else"));
    // The field holds a path at this point, so the change to .jpg must leave it alone. Further
    // down the field is cleared first, and the change to .bmp must fill it.
    page.img_fmt->setCurrentIndex(page.img_fmt->findData(QStringLiteral(".jpg")));
    QCOMPARE(page.output->output_path(), QStringLiteral("/somewhere/else"));
    page.output->path_edit->clear();
    page.img_fmt->setCurrentIndex(page.img_fmt->findData(QStringLiteral(".bmp")));
    QCOMPARE(page.output->output_path(), folder(QStringLiteral("Reelsmith Output")));

    QString filter;
    // In directory mode the browse button asks for a folder, where no file filter applies.
    // Switching the mode off brings up the save dialog, whose filter shows whether the last
    // format, .bmp, has reached the output widget.
    page.output->set_directory_mode(false);
    page.output->save_dialog = [&filter](const QString &, const QString &, const QString &f) {
        filter = f;
        return QString();
    };
    page.output->_browse();
    QCOMPARE(filter, QStringLiteral("Media Files (*.bmp);;All Files (*)"));

    // A file that cannot be probed: the line says so instead of describing the file before.
    const QString text_file = folder(QStringLiteral("notes.mp4"));
    QFile file(text_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a video\n");
    file.close();
    // Taken while the label still describes the clip, so that the last check can show that this
    // line is gone after the failed probe.
    const QString info = page.info_label->text();
    page.drop->set_file(text_file);
    QVERIFY(test::wait_for_probe(&page));
    // The details of the earlier clip must be dropped too. Otherwise its 4 s would be used for a
    // file that could not be read.
    QVERIFY(!page.media_info());
    QCOMPARE(page.info_label->text(), PROBE_FAILED_TEXT);
    QVERIFY(page.info_label->text() != info);
}

// Maps the text typed into the field to the value that must follow "-ss". Blanks around a time are
// removed, and a field left with nothing falls back to one second.
void TestScreenshotsPage::single_frame_at_a_timestamp_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("passed");
    QTest::newRow("typed time, blanks removed") << "  00:00:02.500 "
                                                << "00:00:02.500";
    QTest::newRow("empty field: one second in") << ""
                                                << "00:00:01.000";
    QTest::newRow("blank field: one second in") << "   "
                                                << "00:00:01.000";
}

void TestScreenshotsPage::single_frame_at_a_timestamp()
{
    QFETCH(QString, typed);
    QFETCH(QString, passed);
    // Qt replaces XXXXXX with random characters, so each row gets an empty folder. In a shared
    // one, Holiday.png of the first row would make the page refuse the second.
    QTemporaryDir out(folder(QStringLiteral("single-XXXXXX")));
    ScreenshotsPage page;
    prepare(page, _clip, out.path(), QStringLiteral("single"));
    page.timestamp->setText(typed);
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString image = QDir(out.path()).filePath(QStringLiteral("Holiday.png"));
    // The order counts: "-ss" in front of "-i" seeks in the input. "-update 1" makes the image
    // writer take the name literally and not as a number pattern, and "-abort_on empty_output"
    // turns a run that wrote no frame into a failure.
    QCOMPARE(test::ffmpeg_job_of(page)->args,
             (QStringList{"-ss",
                          passed,
                          "-i",
                          _clip,
                          "-frames:v",
                          "1",
                          "-update",
                          "1",
                          "-abort_on",
                          "empty_output",
                          image}));
    // The length comes from the probe of the clip, even though only one frame is taken.
    QCOMPARE(test::ffmpeg_job_of(page)->duration, 4.0);
    QCOMPARE(images_in(out.path()), QStringList{"Holiday.png"});
    QCOMPARE(test::probe_entry(image, QStringLiteral("stream=codec_name,width,height")),
             QStringLiteral("png\n160\n120"));
    // The picture of that moment (the test source counts frames on screen).
    QCOMPARE(test::differing_pixels(test::first_gray_frame({"-i", image}),
                                    test::first_gray_frame({"-ss", passed, "-i", _clip})),
             0);
}

void TestScreenshotsPage::one_frame_every_second()
{
    // This folder is not created here, so the run also shows that the page makes it, and the blank
    // in its name shows that the path reaches ffmpeg as one argument.
    const QString out = folder(QStringLiteral("every second"));
    ScreenshotsPage page;
    prepare(page, _clip, out, QStringLiteral("interval"));
    page.interval->setValue(1);
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    QCOMPARE(test::ffmpeg_job_of(page)->args,
             (QStringList{"-i",
                          _clip,
                          "-vf",
                          "fps=1.0",
                          QDir(out).filePath(QStringLiteral("Holiday_%04d.png"))}));
    // 4 s at one frame a second: Holiday_0001.png to Holiday_0004.png, and no fifth image from
    // rounding.
    QCOMPARE(images_in(out), numbered(QStringLiteral("Holiday"), 4, 4, QStringLiteral(".png")));
}

void TestScreenshotsPage::every_frame_of_a_short_clip()
{
    const QString out = folder(QStringLiteral("all frames"));
    ScreenshotsPage page;
    prepare(page, _short, out, QStringLiteral("all"), QStringLiteral(".jpg"));
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // "passthrough" hands each decoded frame on as it is, none repeated or dropped to reach a
    // steady rate. The number has 6 digits here and 4 in a timed series.
    QCOMPARE(test::ffmpeg_job_of(page)->args,
             (QStringList{"-i",
                          _short,
                          "-fps_mode",
                          "passthrough",
                          QDir(out).filePath(QStringLiteral("Short_%06d.jpg"))}));
    // The 10 frames of the clip, Short_000001.jpg to Short_000010.jpg.
    QCOMPARE(images_in(out), numbered(QStringLiteral("Short"), 10, 6, QStringLiteral(".jpg")));
}

// The image writer kept a constant rate: 2 s at 10 frames a second then 2 s at 30 gave 120 images
// of 80 frames, each of the first part written three times.
void TestScreenshotsPage::every_frame_of_a_changing_rate_once()
{
    const QString clip = _dir.filePath(QStringLiteral("Changing.mkv"));
    // Joins 2 s at 10 frames a second (20 frames) and 2 s at 30 (60 frames). The "vfr" mode
    // matters: with a constant rate, the encoder's input would be filled up with repeated frames
    // and the clip would no longer have a changing rate.
    QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                               {"-v",
                                "error",
                                "-y",
                                "-filter_complex",
                                "testsrc=size=64x48:rate=10:duration=2[slow];"
                                "testsrc=size=64x48:rate=30:duration=2[quick];"
                                "[slow][quick]concat",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-pix_fmt",
                                "yuv420p",
                                "-fps_mode",
                                "vfr",
                                clip}),
             0);
    QString frames;
    // Counts the frames by decoding them, not by trusting the header. This secures the premise of
    // the case: only a clip with exactly 20 + 60 = 80 frames can show whether the page repeats
    // any.
    QCOMPARE(test::run_program(QStringLiteral("ffprobe"),
                               {"-v",
                                "error",
                                "-count_frames",
                                "-select_streams",
                                "v:0",
                                "-show_entries",
                                "stream=nb_read_frames",
                                "-of",
                                "csv=p=0",
                                clip},
                               &frames),
             0);
    QCOMPARE(frames.trimmed(), QStringLiteral("80"));

    const QString out = folder(QStringLiteral("changing rate"));
    ScreenshotsPage page;
    prepare(page, clip, out, QStringLiteral("all"));
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    QCOMPARE(images_in(out), numbered(QStringLiteral("Changing"), 80, 6, QStringLiteral(".png")));
    // The first three images are three frames, not one frame repeated.
    const QByteArray first =
        test::read_file(QDir(out).filePath(QStringLiteral("Changing_000001.png")));
    // Needed before the comparison below: an empty result for the first image would differ from
    // the second image and let that check pass for the wrong reason.
    QVERIFY(!first.isEmpty());
    QVERIFY(first != test::read_file(QDir(out).filePath(QStringLiteral("Changing_000002.png"))));
}

// The first image has a different name in each mode, since the timed series pads to 4 digits and
// the full extraction to 6.
void TestScreenshotsPage::a_second_multi_frame_run_is_refused_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("first");
    QTest::newRow("every N seconds") << "interval"
                                     << "Holiday_0001.png";
    QTest::newRow("all frames") << "all"
                                << "Holiday_000001.png";
}

// "-y" is always given: a second run into the same folder used to overwrite the first one's images
// without a word, since only the un-numbered name was looked at.
void TestScreenshotsPage::a_second_multi_frame_run_is_refused()
{
    QFETCH(QString, mode);
    QFETCH(QString, first);
    QTemporaryDir out(folder(QStringLiteral("twice-XXXXXX")));
    ScreenshotsPage page;
    prepare(page, _clip, out.path(), mode);
    // In "interval" mode the first run gives 2 images of the 4 s clip. The "all" mode does not use
    // the value.
    page.interval->setValue(2);
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    const QStringList images = images_in(out.path());
    QVERIFY(images.contains(first));
    QHash<QString, QDateTime> written;
    // The names alone would not show an overwrite, since a second run writes the same ones. The
    // modification times would change.
    for (const QString &name : images)
        written.insert(name, QFileInfo(QDir(out.path()).filePath(name)).lastModified());
    const Job *first_job = page.current_job();

    // A shorter interval asks for 4 images instead of 2, so in "interval" mode a run that was
    // wrongly let through would also show in the list of names.
    page.interval->setValue(1);
    QVERIFY(test::press_start(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  '%1' already exists in the output folder. Select another folder.")
                 .arg(first));
    // A refused start keeps the finished job as the current one. The pointer is compared because a
    // check for null, as used on fresh pages, would fail here.
    QCOMPARE(page.current_job(), first_job);
    QCOMPARE(images_in(out.path()), images);
    for (const QString &name : images)
        QCOMPARE(QFileInfo(QDir(out.path()).filePath(name)).lastModified(), written.value(name));
}

// An interval of 0 leaves the spin box as it is, which suits the "all" rows. The expected names
// follow from the clips: 4 s for the timed series, 10 frames for the full extraction.
void TestScreenshotsPage::a_series_checks_every_name_it_would_write_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QStringList>("planted"); // "link:" a dangling link
    QTest::addColumn<QString>("taken");       // empty: the series runs

    // Only the first numbered name was looked at: after the user deleted Holiday_0001.png of a
    // series every second, a series every 2 s replaced Holiday_0002.png.
    QTest::newRow("the second image of an earlier series")
        << "interval" << 2 << QStringList{"Holiday_0002.png", "Holiday_0003.png"}
        << "Holiday_0002.png";
    // One image a second for 4 s ends at number 4, so this file is met only by a check that goes
    // through the whole series.
    QTest::newRow("the last image of the clip")
        << "interval" << 1 << QStringList{"Holiday_0004.png"} << "Holiday_0004.png";
    // ffmpeg's count is rounded; the check reaches past it.
    QTest::newRow("one more than the clip gives")
        << "interval" << 1 << QStringList{"Holiday_0005.png"} << "Holiday_0005.png";
    // A dangling link counts as missing for a plain existence test, because that follows the link.
    // Writing to it would create a file at the place it names.
    QTest::newRow("all frames: a dangling link at the last frame")
        << "all" << 0 << QStringList{"link:Short_000010.png"} << "Short_000010.png";
    QTest::newRow("an image far past the series is left alone")
        << "interval" << 1 << QStringList{"Holiday_0009.png"} << "";
    // A series never writes Holiday.png: a single frame taken earlier does not stop it.
    QTest::newRow("a single frame of the same name")
        << "interval" << 2 << QStringList{"Holiday.png"} << "";
    // The clip gives 10 images, so number 20 is out of reach and must not stop the run, just as
    // the name without a number must not.
    QTest::newRow("all frames next to a single frame")
        << "all" << 0 << QStringList{"Short.png", "Short_000020.png"} << "";
}

void TestScreenshotsPage::a_series_checks_every_name_it_would_write()
{
    QFETCH(QString, mode);
    QFETCH(int, interval);
    QFETCH(QStringList, planted);
    QFETCH(QString, taken);
    QTemporaryDir out(folder(QStringLiteral("series-XXXXXX")));
    QVERIFY(out.isValid());
    // Keeps the planted files at hand until the end of the case, where each one is asked whether
    // it is still as it was planted.
    std::vector<std::unique_ptr<test::PlantedFile>> files;
    for (const QString &name : planted) {
        if (name.startsWith(QLatin1String("link:"))) {
            // The link points into a folder that does not exist. mid(5) cuts off the five
            // characters of "link:" to get the file name.
            QVERIFY(QFile::link(folder(QStringLiteral("nowhere/victim.png")),
                                QDir(out.path()).filePath(name.mid(5))));
        } else {
            files.push_back(std::make_unique<test::PlantedFile>(QDir(out.path()).filePath(name)));
        }
    }
    // QDir::System is needed here, since Qt lists a dangling link only with that flag. The listing
    // after the refusal uses the same flags so that the two can be compared.
    const QStringList before =
        QDir(out.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);

    ScreenshotsPage page;
    prepare(page, mode == QLatin1String("all") ? _short : _clip, out.path(), mode);
    if (interval > 0)
        page.interval->setValue(interval);
    // Clicked directly and not through run_to_end(), which demands a job and would fail in the
    // rows where a refusal is expected.
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    if (!taken.isEmpty()) {
        QCOMPARE(
            page.runner->status_label->text(),
            QStringLiteral("❌  '%1' already exists in the output folder. Select another folder.")
                .arg(taken));
        QVERIFY(!page.current_job());
        QCOMPARE(QDir(out.path())
                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                 before);
    } else {
        QVERIFY(page.current_job());
        QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
        QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
        QVERIFY(!QFileInfo::exists(folder(QStringLiteral("nowhere/victim.png"))));
    }
    // Holds for both outcomes: a refused run must not touch the planted files, and a run that was
    // allowed must leave those outside its series alone.
    for (const auto &file : files)
        QVERIFY(file->untouched());
}

// Without a duration the number of images is unknown: any image of the series' pattern refuses
// it, anything else does not.
void TestScreenshotsPage::a_series_of_unknown_length_checks_every_number()
{
    const QString tools = folder(QStringLiteral("no-duration ffprobe"));
    QVERIFY(QDir().mkpath(tools));
    // The fake ffprobe answers with valid JSON that has neither a duration nor a stream, so the
    // page gets an answer but cannot work out how many images will come.
    QVERIFY(!test::write_fake_ffprobe(tools, R"({"format": {"format_name": "mov"}, "streams": []})")
                 .isEmpty());
    // Has to be in place before prepare(), which starts the probe; otherwise the real ffprobe
    // would report the 4 s.
    test::FfmpegDirGuard chosen(tools);
    QTemporaryDir out(folder(QStringLiteral("unknown-XXXXXX")));
    QVERIFY(out.isValid());
    // Neither of these two fits the pattern with 4 digits: one has no number, the other has only
    // two digits. Both stay in the folder for the refused run and for the one that is allowed.
    test::PlantedFile single(QDir(out.path()).filePath(QStringLiteral("Holiday.png")));
    test::PlantedFile other(QDir(out.path()).filePath(QStringLiteral("Holiday_01.png")));

    ScreenshotsPage page;
    prepare(page, _clip, out.path(), QStringLiteral("interval"));
    // Secures the premise. Accepts both ways in which the page may stand without a length: no
    // details at all, or a duration that is not positive.
    QVERIFY(!page.media_info() || page.media_info()->duration <= 0.0);
    page.interval->setValue(2);
    {
        // Number 300 is far beyond the 2 images this run would write. With a known length it would
        // be left alone, like Holiday_0009.png in the case above; without one it has to refuse the
        // run.
        test::PlantedFile late(QDir(out.path()).filePath(QStringLiteral("Holiday_0300.png")));
        QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
        QCOMPARE(page.runner->status_label->text(),
                 QStringLiteral("❌  'Holiday_0300.png' already exists in the output folder. "
                                "Select another folder."));
        QVERIFY(!page.current_job());
        QVERIFY(late.untouched());
    }
    // The file is still there after its helper object has gone out of scope, so it is removed by
    // hand. The same page must then start, which shows that the folder is looked at anew for each
    // click.
    QVERIFY(QFile::remove(QDir(out.path()).filePath(QStringLiteral("Holiday_0300.png"))));
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // Looks for one image instead of comparing the whole list, because the two planted files are
    // in the folder too.
    QVERIFY(images_in(out.path()).contains(QStringLiteral("Holiday_0002.png")));
    QVERIFY(single.untouched());
    QVERIFY(other.untouched());
}

// A folder chosen in the dialog as "Exports " was trimmed to "Exports", a different folder, which
// was created and written.
void TestScreenshotsPage::a_folder_from_the_dialog_is_kept_exactly()
{
    // The blank at the end is the point of the case: "Exports " and "Exports" are two different
    // folders.
    const QString chosen = folder(QStringLiteral("Exports "));
    ScreenshotsPage page;
    prepare(page, _clip, QString(), QStringLiteral("single"));
    // Empties the field so that the path compared below can only have come from the dialog.
    page.output->path_edit->clear();
    page.output->folder_dialog = [&chosen](const QString &, const QString &) { return chosen; };
    QTest::mouseClick(page.output->browse_btn, Qt::LeftButton);
    QCOMPARE(page.output->output_path(), chosen);
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The folder without the blank must not even exist, which shows that no part of the page used
    // the trimmed path.
    QVERIFY(!QFileInfo::exists(folder(QStringLiteral("Exports"))));
    QCOMPARE(test::probe_entry(QDir(chosen).filePath(QStringLiteral("Holiday.png")),
                               QStringLiteral("stream=width")),
             QStringLiteral("160"));
}

// The image writer reads "%d" in a name as a frame number: a video named take%d.mp4 wrote
// take1.png, over an unrelated file of that name, instead of take%d.png.
void TestScreenshotsPage::a_percent_sign_in_the_video_name_is_kept()
{
    const QString take = folder(QStringLiteral("take%d.mp4"));
    QVERIFY(QFile::copy(_clip, take));
    const QString single = folder(QStringLiteral("percent single"));
    QVERIFY(QDir().mkpath(single));
    // This is the name "take%d.png" turns into when "%d" is read as frame number 1, so a wrong run
    // would hit exactly this file.
    const QString unrelated = QDir(single).filePath(QStringLiteral("take1.png"));
    QFile file(unrelated);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("unrelated");
    file.close();
    {
        ScreenshotsPage page;
        prepare(page, take, single, QStringLiteral("single"));
        run_to_end(page);
        QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
        // Both files are there side by side. "%" sorts before "1", which gives the order of the
        // list.
        QCOMPARE(images_in(single), (QStringList{"take%d.png", "take1.png"}));
        QFile kept(unrelated);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("unrelated"));
    }

    // In a series every other "%" is doubled, so the numbers come where the page puts them.
    const QString clip = folder(QStringLiteral("take%d 100%.mp4"));
    QVERIFY(QFile::copy(_clip, clip));
    const QString series = folder(QStringLiteral("percent 50% series"));
    ScreenshotsPage page;
    prepare(page, clip, series, QStringLiteral("interval"));
    page.interval->setValue(2);
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The folder's percent sign is doubled as well, because the image writer reads the whole path
    // as the pattern. Only "%04d" stays single and takes the number.
    QCOMPARE(test::ffmpeg_job_of(page)->args.last(),
             folder(QStringLiteral("percent 50%% series/take%%d 100%%_%04d.png")));
    // On disk each doubled sign is a single one again. 4 s at one image every 2 s gives numbers
    // 0001 and 0002.
    QCOMPARE(images_in(series),
             numbered(QStringLiteral("take%d 100%"), 2, 4, QStringLiteral(".png")));
}

// ffmpeg's default encoder for .webp makes one animation of all frames, named after the first
// number; every other format gives one image per frame.
void TestScreenshotsPage::webp_series_are_one_image_per_frame()
{
    const QString out = folder(QStringLiteral("webp series"));
    ScreenshotsPage page;
    prepare(page, _clip, out, QStringLiteral("interval"), QStringLiteral(".webp"));
    page.interval->setValue(1);
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // Compared with the PNG series, only "-c:v libwebp" is added. It selects the encoder that
    // writes separate still images.
    QCOMPARE(test::ffmpeg_job_of(page)->args,
             (QStringList{"-i",
                          _clip,
                          "-vf",
                          "fps=1.0",
                          "-c:v",
                          "libwebp",
                          QDir(out).filePath(QStringLiteral("Holiday_%04d.webp"))}));
    const QStringList images = images_in(out);
    QCOMPARE(images, numbered(QStringLiteral("Holiday"), 4, 4, QStringLiteral(".webp")));
    // The right names are not enough: each file must also open as an image of the clip's full
    // width.
    for (const QString &name : images) {
        QCOMPARE(test::probe_entry(QDir(out).filePath(name), QStringLiteral("stream=width")),
                 QStringLiteral("160"));
    }
}

// The first row lacks both the input and the folder and expects the message about the input, which
// fixes the order of the two checks. CLIP and EXISTING are placeholders that refusals() turns into
// paths below _dir.
void TestScreenshotsPage::refusals_data()
{
    QTest::addColumn<bool>("with_input");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("status");

    QTest::newRow("no input, no folder") << false << ""
                                         << "❌  No input file selected.";
    QTest::newRow("blank folder") << true << "   "
                                  << "❌  No output folder specified.";
    // The system's text follows the message locale.
    QTest::newRow("folder below a regular file")
        << true << "CLIP/inside"
        << QStringLiteral("❌  Could not create output folder: ") +
               QString::fromLocal8Bit(std::make_error_code(std::errc::not_a_directory).message());
    QTest::newRow("the image exists") << true << "EXISTING"
                                      << "❌  'Holiday.png' already exists in the output folder. "
                                         "Select another folder.";
}

void TestScreenshotsPage::refusals()
{
    QFETCH(bool, with_input);
    QFETCH(QString, out);
    QFETCH(QString, status);

    QString existing;
    if (out == QLatin1String("EXISTING")) {
        out = folder(QStringLiteral("existing"));
        QVERIFY(QDir().mkpath(out));
        existing = QDir(out).filePath(QStringLiteral("Holiday.png"));
        // The file object ends with this block, which closes it, so the text is on disk before the
        // page looks at the folder.
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier image");
    }
    // "CLIP/inside" becomes a path below Holiday.mp4. A folder cannot be made inside a regular
    // file, and the system says "not a directory".
    out.replace(QStringLiteral("CLIP"), _clip);

    ScreenshotsPage page;
    page.show();
    if (with_input)
        page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    // Typed after the probe, since choosing the clip fills in a proposed folder that would
    // otherwise hide the blank or unusable one under test.
    page.output->path_edit->setText(out);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QCOMPARE(page.runner->status_label->text(), status);
    QVERIFY(!page.current_job());
    // After a refusal the run button must still be on show, so that the user can correct the entry
    // and start again.
    QVERIFY(page.runner->run_btn->isVisible());
    if (!existing.isEmpty()) {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier image"));
    }
}

// Both rows pass the page's own checks and fail in ffmpeg: one text is no time at all, the other
// is a valid time behind the end of the 4 s clip.
void TestScreenshotsPage::failures_of_ffmpeg_data()
{
    QTest::addColumn<QString>("timestamp");
    QTest::newRow("a timestamp ffmpeg cannot use") << "half past one";
    // ffmpeg writes nothing and used to end well, so the page said "Done!".
    QTest::newRow("a timestamp past the end") << "00:00:09";
}

void TestScreenshotsPage::failures_of_ffmpeg()
{
    QFETCH(QString, timestamp);
    QTemporaryDir out(folder(QStringLiteral("failing-XXXXXX")));
    ScreenshotsPage page;
    prepare(page, _clip, out.path(), QStringLiteral("single"));
    page.timestamp->setText(timestamp);
    run_to_end(page);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  ffmpeg exited with code 1"));
    // Index 1 is the value after "-ss". The typed text arrives unchanged, so judging the time is
    // left to ffmpeg.
    QCOMPARE(test::ffmpeg_job_of(page)->args.at(1), timestamp);
    // A failed run must not leave an empty or partial image, which would also make the page refuse
    // the next try in this folder.
    QCOMPARE(images_in(out.path()), QStringList());
}

// Creates the QApplication that the widgets need. The include below it is required because a class
// with Q_OBJECT is defined in this source file, so its generated code has to be compiled here.
QTEST_MAIN(TestScreenshotsPage)
#include "test_screenshots_page.moc"

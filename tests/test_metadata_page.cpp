/*
 * Drives MetadataPage as a user would, with real ffmpeg and ffprobe runs on small files made in a
 * temporary folder. Setting a file on the drop area starts two background reads, the probe and the
 * tag read; their results fill the info line, the table and the form fields, and a click on the
 * run button then builds an ffmpeg job from those fields. Tests therefore wait for both reads
 * before they edit a field, since a read that ends later would replace the typed text. The input
 * files are built once in initTestCase() and shared, so tests write their copies into folders of
 * their own.
 */
#include "app/engine/commands/metadata_command.h"
#include "app/engine/media/format_tags.h"
#include "app/engine/process/worker.h"
#include "app/pages/metadata.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace reelsmith;

class TestMetadataPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void frame_and_texts();
    void reading_fills_the_table_and_the_fields();
    void writes_a_tagged_copy_that_keeps_every_stream();
    void copies_beside_the_input_once();
    void a_tag_longer_than_a_line_edit_default_is_kept_whole();
    void validation_data();
    void validation();
    void an_input_without_extension_gives_an_output_without_one();
    void a_newer_file_supersedes_an_older_read();
    void start_pressed_during_the_tag_read_waits_for_it();

private:
    // Holds the inputs, the settings and the outputs, and is deleted together with the test
    // object. Tests share it, so a new test needs file and folder names that are not taken yet.
    QTemporaryDir _dir;
    QString _clip;   // one video, two audio and one subtitle stream, tagged
    QString _plain;  // a FLAC file without tags
    QString _broken; // text that ffprobe cannot read
};

namespace {

// Waits for both background reads, the probe first and then up to 30 seconds for the tags.
// qWaitFor keeps the event loop running, without which the results could not reach the page. It
// must also succeed on a page without a file, as validation() calls it that way.
bool wait_for_reads(const MetadataPage &page)
{
    return test::wait_for_probe(&page) &&
           QTest::qWaitFor([&page] { return !page.is_reading_tags(); }, 30000);
}

// Reads the table back as name and value pairs in row order, so it can be compared directly with
// what read_format_tags() returns. Both cells of a row must hold an item, because item() gives
// null for an unset cell.
TagMap table_rows(const QTableWidget *table)
{
    TagMap rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows.emplace_back(table->item(row, 0)->text(), table->item(row, 1)->text());
    return rows;
}

// Lists the field texts by position in METADATA_FIELDS, so index 0 is the title and index 11 the
// encoder.
QStringList field_texts(const MetadataPage &page)
{
    QStringList texts;
    for (const auto &[key, label] : METADATA_FIELDS)
        texts << page.edit(key)->text();
    return texts;
}

// Makes a small clip whose title tells it apart from others. Returns an empty string when the clip
// could not be made; callers check for that before they use the path.
QString tags_clip(const QString &folder, const QString &name, const QString &title)
{
    const QString path = QDir(folder).filePath(name);
    const bool made = test::make_clip(
        path,
        1,
        {"-c:v", "mpeg4", "-c:a", "libvorbis", "-shortest", "-metadata", "title=" + title},
        true,
        QStringLiteral("160x120"));
    return made ? path : QString();
}

} // namespace

// Qt Test runs this before the first test, and a failed check here keeps the other tests from
// running on half-built inputs.
void TestMetadataPage::initTestCase()
{
    // Installed before the first page exists, so that warnings from each of the tests are
    // collected for cleanupTestCase().
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);

    // The one cue ends at 0.8 seconds, inside the clip of one second.
    const QString subtitles = _dir.filePath(QStringLiteral("lines.srt"));
    QVERIFY(test::write_file(subtitles, "1\n00:00:00,000 --> 00:00:00,800\nHello\n"));
    // The blank in the name shows that the path reaches ffmpeg as a single argument.
    _clip = _dir.filePath(QStringLiteral("four streams.mkv"));
    // Four inputs give one stream each. The -map options are needed because ffmpeg by default
    // picks a single audio stream, which would leave out the second tone. -f lavfi is repeated
    // since an input option holds only for the next -i. The mixed case of title and ARTIST is
    // there for the field lookup tested later.
    QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                               {"-v",
                                "error",
                                "-y",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=160x120:rate=10:d=1",
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=f=440:d=1",
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=f=880:d=1",
                                "-i",
                                subtitles,
                                "-map",
                                "0",
                                "-map",
                                "1",
                                "-map",
                                "2",
                                "-map",
                                "3",
                                "-c:v",
                                "mpeg4",
                                "-c:a",
                                "libvorbis",
                                "-c:s",
                                "srt",
                                "-metadata",
                                "title=Orig",
                                "-metadata",
                                "ARTIST=Someone",
                                "-metadata",
                                "comment=from the test",
                                _clip}),
             0);
    // Checks the input itself, so that a stream lost in a later test can be blamed on the page's
    // own command.
    QCOMPARE(test::probe_entry(_clip, QStringLiteral("stream=codec_type")),
             QStringLiteral("video\naudio\naudio\nsubtitle"));

    _plain = _dir.filePath(QStringLiteral("plain.flac"));
    QVERIFY(test::make_untagged_flac(_plain));
    _broken = _dir.filePath(QStringLiteral("broken.mp4"));
    QVERIFY(test::write_file(_broken, "this is no media file\n"));
}

// Runs after the last test and expects that no warning was collected over the whole run.
void TestMetadataPage::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestMetadataPage::frame_and_texts()
{
    MetadataPage page;
    // qobject_cast gives null for another layout or widget type, so each step is verified before
    // the next one goes through it.
    auto *outer = qobject_cast<QVBoxLayout *>(page.layout());
    QVERIFY(outer);
    auto *scroll = qobject_cast<QScrollArea *>(outer->itemAt(0)->widget());
    QVERIFY(scroll);
    auto *form = qobject_cast<QVBoxLayout *>(scroll->widget()->layout());
    QVERIFY(form);
    QCOMPARE(form->contentsMargins(), QMargins(28, 24, 28, 24));
    QCOMPARE(form->spacing(), 16);

    // The expected form from top to bottom, one entry per item. The tag rows come from
    // METADATA_FIELDS, so a new field lengthens the list without a change here.
    QStringList expected{
        "heading Metadata Editor",
        "subheading View and edit metadata tags embedded in media files.",
        "space 8",
        "section INPUT",
        "drop",
        "info_label",
        "section CURRENT TAGS",
        "table",
        "section EDIT TAGS",
    };
    for (const auto &[key, label] : METADATA_FIELDS)
        expected << QStringLiteral("row ") + label;
    expected << "row Custom Tags"
             << "section OUTPUT"
             << "row Output Folder"
             << "space 8"
             << "runner"
             << "stretch";
    // Widgets that the outline can only name by their identity; the keys are the pointers of this
    // very page.
    const QHash<const QWidget *, QString> names{
        {page.drop, "drop"},
        {page.info_label, "info_label"},
        {page.table, "table"},
        {page.runner, "runner"},
    };
    QCOMPARE(test::form_outline(form, names), expected);

    // Each field sits in the row of its label and asks for it.
    for (const auto &[key, label] : METADATA_FIELDS) {
        // The key is printed on failure, as the loop would otherwise not tell which field has no
        // edit.
        QLineEdit *edit = page.edit(key);
        QVERIFY2(edit, qPrintable(key));
        QCOMPARE(qobject_cast<ParamRow *>(edit->parentWidget())->label->text(), label);
        QCOMPARE(edit->placeholderText(), QStringLiteral("Enter ") + label);
        QVERIFY(edit->text().isEmpty());
    }
    // The hint is built from the label, not the key: "Date / Year" and not "date".
    QCOMPARE(page.edit(QStringLiteral("date"))->placeholderText(),
             QStringLiteral("Enter Date / Year"));
    QCOMPARE(page.custom_tags->placeholderText(),
             QStringLiteral("key1=value1;key2=value2  (additional custom tags)"));
    QCOMPARE(qobject_cast<ParamRow *>(page.custom_tags->parentWidget())->label->text(),
             QStringLiteral("Custom Tags"));
    QVERIFY(page.output->is_directory_mode());

    QCOMPARE(page.table->columnCount(), 2);
    QCOMPARE(page.table->rowCount(), 0);
    QCOMPARE(page.table->horizontalHeaderItem(0)->text(), QStringLiteral("Tag"));
    QCOMPARE(page.table->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
    QCOMPARE(page.table->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QVERIFY(page.table->horizontalHeader()->stretchLastSection());
    QCOMPARE(page.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(page.table->minimumHeight(), 180);
    QCOMPARE(page.table->maximumHeight(), 300);

    QVERIFY(page.info_label->text().isEmpty());
    QVERIFY(page.info_label->wordWrap());
    const QHash<QString, QString> info_style =
        test::style_declarations(page.info_label->styleSheet());
    // The constant is put in lower case to match the form in which style_declarations() returns
    // the colour.
    QCOMPARE(info_style.value("color"), TEXT_SECONDARY.toLower());
    QCOMPARE(info_style.value("font-size"), QStringLiteral("12px"));

    QStringList filters;
    // Replaces the real dialog, which would block the test waiting for a user. The stub records
    // the filter and chooses no file. As the list is compared with exactly one entry, the click
    // must also open the dialog just once.
    page.drop->open_file_dialog =
        [&filters](const QString &, const QString &, const QString &filter) {
            filters << filter;
            return QString();
        };
    QTest::mouseClick(page.drop, Qt::LeftButton);
    QCOMPARE(filters,
             QStringList{"Media Files (*.mp4 *.mkv *.avi *.mov *.mp3 *.flac *.ogg *.m4a "
                         "*.wav);;All Files (*)"});
}

void TestMetadataPage::reading_fills_the_table_and_the_fields()
{
    MetadataPage page;
    // Typed before the file is set, to show further down that reading a file leaves the custom
    // tags alone.
    page.custom_tags->setText(QStringLiteral("mood=calm"));
    page.drop->set_file(_clip);
    // ffprobe runs off the GUI thread: the page is still reading when set_file returns.
    QVERIFY(page.is_reading_tags());
    QVERIFY(wait_for_reads(page));

    // The table lists the tags as ffprobe printed them, names as it spells them.
    const TagMap tags = read_format_tags(_clip);
    // Rows must match in order as well as content, since both sides are lists of pairs.
    QCOMPARE(table_rows(page.table), tags);
    QCOMPARE(tags.front(), (std::pair<QString, QString>{"title", "Orig"}));
    QCOMPARE(tag_value(tags, QStringLiteral("ARTIST")), QStringLiteral("Someone"));

    // title is taken as it is, ARTIST, COMMENT and ENCODER stand in for the lower-case keys.
    QStringList expected(METADATA_FIELDS.size());
    // Slots follow METADATA_FIELDS: 0 is title, 1 artist, 8 comment and 11 encoder. The other
    // eight stay empty because the clip has no such tags.
    expected[0] = QStringLiteral("Orig");
    expected[1] = QStringLiteral("Someone");
    expected[8] = QStringLiteral("from the test");
    // Taken from the file instead of spelled out, as the muxer writes its own library version
    // there. Only the "Lavf" at the start is the same for different ffmpeg builds.
    expected[11] = tag_value(tags, QStringLiteral("ENCODER"));
    QVERIFY(expected[11].startsWith(QStringLiteral("Lavf")));
    QCOMPARE(field_texts(page), expected);

    // Only the start is compared: the fraction depends on how the streams end in the container and
    // may differ between ffmpeg builds.
    QVERIFY2(page.info_label->text().startsWith(QStringLiteral("Duration: 00:00:01.")),
             qPrintable(page.info_label->text()));
    QVERIFY2(page.info_label->text().endsWith(
                 QStringLiteral("  •  Format: matroska,webm  •  Size: 0.0 MB")),
             qPrintable(page.info_label->text()));
    // With no folder chosen by hand, the page proposes a subfolder next to the input.
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));

    // A file without tags empties the table and clears every field; the custom tags stay.
    page.edit(QStringLiteral("genre"))->setText(QStringLiteral("typed by hand"));
    page.drop->set_file(_plain);
    QVERIFY(wait_for_reads(page));
    QCOMPARE(page.table->rowCount(), 0);
    // A QStringList built from a size holds that many empty strings, one for each field.
    QCOMPARE(field_texts(page), QStringList(METADATA_FIELDS.size()));
    QCOMPARE(page.custom_tags->text(), QStringLiteral("mood=calm"));
    QVERIFY2(page.info_label->text().contains(QStringLiteral("Format: flac")),
             qPrintable(page.info_label->text()));

    // A file ffprobe cannot read: the table empties, the info line says so.
    page.drop->set_file(_clip);
    QVERIFY(wait_for_reads(page));
    QVERIFY(page.table->rowCount() > 0);
    const QString info = page.info_label->text();
    page.drop->set_file(_broken);
    QVERIFY(wait_for_reads(page));
    QCOMPARE(page.table->rowCount(), 0);
    QCOMPARE(field_texts(page), QStringList(METADATA_FIELDS.size()));
    QCOMPARE(page.info_label->text(), PROBE_FAILED_TEXT);
    QVERIFY(page.info_label->text() != info);
    // No details of the clip read before may survive the failed probe.
    QVERIFY(!page.media_info().has_value());
}

// "-c copy" without a stream map kept one stream of each kind: the second audio track was lost.
void TestMetadataPage::writes_a_tagged_copy_that_keeps_every_stream()
{
    MetadataPage page;
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("tagged"));
    page.drop->set_file(_clip);
    // Typed after set_file() while the reads still run. The output path in the arguments below
    // shows that the end of the reads does not replace it.
    page.output->path_edit->setText(folder);
    QVERIFY(wait_for_reads(page));
    // Edits start only after wait_for_reads(), because finished reads overwrite the fields. The
    // blanks around the title must be trimmed away, while the quotes and the second "=" in the
    // album must arrive unchanged.
    page.edit(QStringLiteral("title"))->setText(QStringLiteral("  New Title  "));
    page.edit(QStringLiteral("album"))->setText(QStringLiteral("Album Ü \"quoted\" a=b"));
    // A blank field does not delete the tag: no comment option is passed, and the copy still has
    // "from the test" below.
    page.edit(QStringLiteral("comment"))->setText(QStringLiteral("   "));
    // "broken" has no "=" and is dropped, " year=1999 " loses its outer blanks.
    page.custom_tags->setText(QStringLiteral("mood=calm;broken; year=1999 "));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Polls until the runner shows a final status, a success or a failure; the next line tells
    // which of them it was.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder).filePath(QStringLiteral("four streams.mkv"));
    const FFmpegWorker *worker = test::ffmpeg_job_of(page);
    QVERIFY(worker);
    // The field still holds the text read from the source. Fields that were filled by the read and
    // not edited are passed on too, as artist and encoder show.
    const QString encoder = page.edit(QStringLiteral("encoder"))->text();
    QCOMPARE(worker->args,
             (QStringList{"-i",
                          _clip,
                          "-map",
                          "0",
                          "-c",
                          "copy",
                          "-map_metadata",
                          "0",
                          "-metadata",
                          "title=New Title",
                          "-metadata",
                          "artist=Someone",
                          "-metadata",
                          "album=Album Ü \"quoted\" a=b",
                          "-metadata",
                          "encoder=" + encoder,
                          "-metadata",
                          "mood=calm",
                          "-metadata",
                          "year=1999",
                          output}));
    QCOMPARE(worker->duration, 0.0);

    // The same four kinds in the same order as the source, so both audio tracks and the subtitles
    // are there.
    QCOMPARE(test::probe_entry(output, QStringLiteral("stream=codec_type")),
             QStringLiteral("video\naudio\naudio\nsubtitle"));
    const TagMap tags = read_format_tags(output);
    // Asked for with the form's lower-case keys, although Matroska files list names such as
    // ARTIST; tag_field_text() bridges the difference.
    QCOMPARE(tag_field_text(tags, QStringLiteral("title")), QStringLiteral("New Title"));
    QCOMPARE(tag_field_text(tags, QStringLiteral("artist")), QStringLiteral("Someone"));
    QCOMPARE(tag_field_text(tags, QStringLiteral("album")),
             QStringLiteral("Album Ü \"quoted\" a=b"));
    QCOMPARE(tag_field_text(tags, QStringLiteral("comment")), QStringLiteral("from the test"));
    QCOMPARE(tag_field_text(tags, QStringLiteral("mood")), QStringLiteral("calm"));
    QCOMPARE(tag_field_text(tags, QStringLiteral("year")), QStringLiteral("1999"));
    // The source is never changed.
    QCOMPARE(tag_value(read_format_tags(_clip), QStringLiteral("title")), QStringLiteral("Orig"));
}

void TestMetadataPage::copies_beside_the_input_once()
{
    const QString folder = _dir.filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(folder));
    const QString song = QDir(folder).filePath(QStringLiteral("Song.FLAC"));
    // A copy in a folder of its own, as the proposed output folder depends on where the input
    // lies. The upper-case extension is deliberate, see the output name below.
    QVERIFY(QFile::copy(_plain, song));

    MetadataPage page;
    page.show();
    page.drop->set_file(song);
    QVERIFY(wait_for_reads(page));
    QCOMPARE(page.output->output_path(), QDir(folder).filePath(QStringLiteral("Reelsmith Output")));
    page.edit(QStringLiteral("title"))->setText(QStringLiteral("First"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The base name keeps its case and the extension turns to lower case: Song.FLAC becomes
    // Song.flac.
    const QString copy = QDir(folder).filePath(QStringLiteral("Reelsmith Output/Song.flac"));
    QCOMPARE(test::ffmpeg_job_of(page)->args.last(), copy);
    QCOMPARE(tag_field_text(read_format_tags(copy), QStringLiteral("title")),
             QStringLiteral("First"));

    // A second run into the same folder is refused, and the copy stays as it was.
    const QFileInfo before(copy);
    // Kept to tell a refused start from a new job: the page must still point to this one
    // afterwards.
    const Job *first_job = page.current_job();
    page.edit(QStringLiteral("title"))->setText(QStringLiteral("Second"));
    QVERIFY(test::press_start(page.runner));
    // The message names the file that would be written, Song.flac, and not the input Song.FLAC.
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  'Song.flac' already exists in the output folder. Select another "
                            "folder."));
    QCOMPARE(page.current_job(), first_job);
    const QFileInfo after(copy);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
    // The title typed for the second run must not have reached the file.
    QCOMPARE(tag_field_text(read_format_tags(copy), QStringLiteral("title")),
             QStringLiteral("First"));
}

// A line edit holds 32767 characters by default: a longer description read from the file was cut
// to that length and written back cut, though only the title was edited.
void TestMetadataPage::a_tag_longer_than_a_line_edit_default_is_kept_whole()
{
    // Counts up as "0 1 2 ..." so that a cut or a lost piece at any place changes the text. The
    // loop ends once 40000 characters are reached, well over 32767, and END marks the tail.
    QString description;
    for (int i = 0; description.size() < 40000; ++i)
        description += QString::number(i) + u' ';
    description += QStringLiteral("END");
    QVERIFY(description.size() > 40000);
    const QString input = _dir.filePath(QStringLiteral("long description.mp4"));
    QVERIFY(test::make_clip(input,
                            1,
                            {"-c:v",
                             "mpeg4",
                             "-c:a",
                             "aac",
                             "-shortest",
                             "-metadata",
                             "title=Orig",
                             "-metadata",
                             "description=" + description},
                            true,
                            QStringLiteral("160x120")));
    // Makes sure that the container itself stored the text whole; otherwise a cut found below
    // could not be laid to the page.
    QCOMPARE(test::probe_entry(input, QStringLiteral("format_tags=description")), description);

    MetadataPage page;
    page.show();
    const QString folder = _dir.filePath(QStringLiteral("long tags"));
    page.drop->set_file(input);
    page.output->path_edit->setText(folder);
    QVERIFY(wait_for_reads(page));
    // The first place where a cut would show: the field must hold the complete text before
    // anything is written.
    QCOMPARE(page.edit(QStringLiteral("description"))->text(), description);
    // The description is not touched, yet it is passed to ffmpeg again from its field, so a
    // shortened field would shorten the tag in the copy.
    page.edit(QStringLiteral("title"))->setText(QStringLiteral("New Title"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder).filePath(QStringLiteral("long description.mp4"));
    QCOMPARE(test::probe_entry(output, QStringLiteral("format_tags=title")),
             QStringLiteral("New Title"));
    QCOMPARE(test::probe_entry(output, QStringLiteral("format_tags=description")), description);
}

// Each row is a start that the page must refuse, with the exact message it shows.
void TestMetadataPage::validation_data()
{
    QTest::addColumn<bool>("with_input");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("status");

    // Both are absent here, which fixes the order of the checks: the input is asked for first.
    QTest::newRow("no input, no folder") << false << ""
                                         << "❌  No input file selected.";
    // Blanks and tabs alone count as no folder.
    QTest::newRow("blank folder") << true << "  \t "
                                  << "❌  No output folder specified.";
    // SOURCE_DIR is a mark that validation() replaces with the real path of the temporary folder.
    // The clip lies directly in it and a copy keeps its name, so input and output would be one
    // file.
    QTest::newRow("the input's own folder: the copy would be the input")
        << true << "SOURCE_DIR"
        << "❌  Output folder must be different from the source folder for this format.";
}

void TestMetadataPage::validation()
{
    QFETCH(bool, with_input);
    QFETCH(QString, folder);
    QFETCH(QString, status);
    // Changes only the row that contains the mark; the other folders pass through as they are.
    folder.replace(QStringLiteral("SOURCE_DIR"), _dir.path());

    MetadataPage page;
    // The page has to be shown, or isVisible() at the end would be false for the button whatever
    // its state.
    page.show();
    if (with_input)
        page.drop->set_file(_clip);
    QVERIFY(wait_for_reads(page));
    // Comes after the reads, so that the text of the row is what the start finds, even for the
    // blank folders.
    page.output->path_edit->setText(folder);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Checked without waiting: a refusal is reported within the click itself.
    QCOMPARE(page.runner->status_label->text(), status);
    QVERIFY(!page.current_job());
    QVERIFY(page.runner->run_btn->isVisible());
}

void TestMetadataPage::an_input_without_extension_gives_an_output_without_one()
{
    const QString input = _dir.filePath(QStringLiteral("no extension"));
    // The content is still FLAC, only the name has no extension, so the tags can be read as usual.
    QVERIFY(QFile::copy(_plain, input));
    const QString folder = _dir.filePath(QStringLiteral("bare"));

    MetadataPage page;
    page.show();
    page.drop->set_file(input);
    page.output->path_edit->setText(folder);
    QVERIFY(wait_for_reads(page));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // The page accepts the start and creates a job; the failure comes later, from ffmpeg.
    QVERIFY(test::ffmpeg_job_of(page));
    // The name ends without a dot or a guessed extension.
    QCOMPARE(test::ffmpeg_job_of(page)->args.last(),
             QDir(folder).filePath(QStringLiteral("no extension")));
    // ffmpeg cannot tell a format from such a name and says so.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    // Only the failure mark is compared, because the text after it depends on ffmpeg's own
    // wording.
    QVERIFY2(page.runner->status_label->text().startsWith(QStringLiteral("❌  ")),
             qPrintable(page.runner->status_label->text()));
}

// A slow read of a first file must not overwrite what a second, quicker one showed.
void TestMetadataPage::a_newer_file_supersedes_an_older_read()
{
    const QString slow = tags_clip(_dir.path(), QStringLiteral("slow one.mkv"), "Slow");
    const QString quick = tags_clip(_dir.path(), QStringLiteral("quick one.mkv"), "Quick");
    QVERIFY(!slow.isEmpty() && !quick.isEmpty());
    const QString tools = _dir.filePath(QStringLiteral("slow-for-one"));
    // The wrapper sleeps 1.5 seconds when the path contains "slow one" and answers at once for
    // other files, so the first read ends after the second.
    QVERIFY(!test::wrap_ffprobe(tools,
                                QStringLiteral("case \"$last\" in *'slow one'*) /bin/sleep 1.5;; "
                                               "esac"))
                 .isEmpty());
    // Declared before the page and therefore destroyed after it, so the page finds the slowed
    // ffprobe for its whole life.
    const test::FfmpegDirGuard slow_for_one(tools);

    MetadataPage page;
    // Both files are set without a turn of the event loop in between, so no result of the first
    // can be delivered before the second is chosen.
    page.drop->set_file(slow);
    page.drop->set_file(quick);
    QVERIFY(wait_for_reads(page));
    QCOMPARE(page.edit(QStringLiteral("title"))->text(), QStringLiteral("Quick"));
    // Long enough for the first read to have answered, had it not been dropped.
    QTest::qWait(2000);
    QCOMPARE(page.edit(QStringLiteral("title"))->text(), QStringLiteral("Quick"));
    QCOMPARE(table_rows(page.table).front().second, QStringLiteral("Quick"));
    // The probe result must belong to the second file too, not only the tags.
    QCOMPARE(page.media_info()->filepath, quick);
}

// The fields of the previous file must not be written into the copy of a newly chosen one: a
// start pressed while its tags are read waits for them.
void TestMetadataPage::start_pressed_during_the_tag_read_waits_for_it()
{
    // Two different titles, so that the arguments show which file's tags went into the job.
    const QString first = tags_clip(_dir.path(), QStringLiteral("first.mkv"), "First file");
    const QString second = tags_clip(_dir.path(), QStringLiteral("second.mkv"), "Second file");
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QString tools = _dir.filePath(QStringLiteral("slow-tags"));
    // Only the tag read (no -show_streams) is slow, so the probe has long answered.
    QVERIFY(!test::wrap_ffprobe(tools,
                                QStringLiteral("case \" $* \" in *' -show_streams '*) ;; "
                                               "*) /bin/sleep 1;; esac"))
                 .isEmpty());
    // Set up after the clips are made and kept until the page is gone.
    const test::FfmpegDirGuard slow_tags(tools);

    MetadataPage page;
    page.show();
    page.output->path_edit->setText(_dir.filePath(QStringLiteral("waited")));
    page.drop->set_file(first);
    QVERIFY(wait_for_reads(page));
    // Puts the first file's title into the field: this is the old text that must not end up in the
    // second copy.
    QCOMPARE(page.edit(QStringLiteral("title"))->text(), QStringLiteral("First file"));

    page.drop->set_file(second);
    // Waits for the probe alone. wait_for_reads() would also sit out the tag read, and the moment
    // under test would be over.
    QVERIFY(test::wait_for_probe(&page));
    // Confirms that the tags are still being read; without this the click below could meet a page
    // that is already finished.
    QVERIFY(page.is_reading_tags());
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // The click is remembered but creates no job yet. The button is disabled meanwhile, so a
    // second click cannot ask for another start.
    QVERIFY(!page.current_job());
    QVERIFY(!page.runner->run_btn->isEnabled());

    // The job appears by itself once the tags are in, without another click.
    QTRY_VERIFY_WITH_TIMEOUT(page.current_job(), 10000);
    QVERIFY(test::ffmpeg_job_of(page)->args.contains(QStringLiteral("title=Second file")));
    QVERIFY(!test::ffmpeg_job_of(page)->args.contains(QStringLiteral("title=First file")));
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The button must come back after the run, or no further file could be started from this page.
    QVERIFY(page.runner->run_btn->isEnabled());
}

// Creates a QApplication, which widgets need; the command test does without one.
QTEST_MAIN(TestMetadataPage)
#include "test_metadata_page.moc"

/*
 * Drives the presets page the way a user does: a test builds a page, gives it inputs and an output
 * folder, selects a row of the tree and starts the runner. It then reads the status text, the
 * arguments of the finished job and, through ffprobe, the file that was written. initTestCase()
 * makes the clips once in a temporary directory that the tests share, while pages and output
 * folders are separate. The catalogue runs through the page twice, on an even-sized and on an
 * odd-sized clip. The last tests check that a refused start makes no job and leaves files as they
 * were.
 */
#include "app/engine/catalogues/presets.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/user_error.h"
#include "app/main_window.h"
#include "app/pages/convert.h"
#include "app/pages/presets.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <system_error>

using namespace reelsmith;

namespace {

// The status after a single file. A batch ends with another text, which batch_of_two() spells out.
const QString DONE = QStringLiteral("✅  Done!");
const QString NO_DETAILS = QStringLiteral("Select a preset to see its details.");

// What ffprobe calls the stream that an encoder of the catalogue makes.
QString codec_made_by(const QString &encoder)
{
    // An unknown encoder gives an empty string, and so does the empty name of a preset without
    // that option. every_preset_through_the_page() uses the latter to expect no audio stream. An
    // encoder that is new to the catalogue needs an entry here.
    static const QHash<QString, QString> names{
        {"libx264", "h264"},
        {"libx265", "hevc"},
        {"libvpx-vp9", "vp9"},
        {"prores_ks", "prores"},
        {"dnxhd", "dnxhd"},
        {"ffv1", "ffv1"},
        {"mpeg4", "mpeg4"},
        {"aac", "aac"},
        {"libmp3lame", "mp3"},
        {"flac", "flac"},
        {"pcm_s16le", "pcm_s16le"},
        {"pcm_s24le", "pcm_s24le"},
        {"ac3", "ac3"},
        {"libopus", "opus"},
    };
    return names.value(encoder);
}

// What ffprobe calls the container of an extension.
QString container_of(const QString &extension)
{
    // ffprobe reports the names of the demuxer that reads the file, not its extension. MP4 and MOV
    // therefore share one text, as do MKV and WebM.
    static const QHash<QString, QString> names{
        {".mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
        {".mov", "mov,mp4,m4a,3gp,3g2,mj2"},
        {".mkv", "matroska,webm"},
        {".webm", "matroska,webm"},
        {".avi", "avi"},
        {".gif", "gif"},
        {".mp3", "mp3"},
        {".aac", "aac"},
        {".flac", "flac"},
        {".wav", "wav"},
        {".ogg", "ogg"},
    };
    return names.value(extension);
}

// The value that follows option in args; empty when there is none.
QString option_value(const QStringList &args, const QString &option)
{
    // Finds the first argument equal to the option as a whole, so "-b" does not match "-b:v". The
    // second condition covers an option at the very end of the list: {"-c:a", "aac"} gives "aac"
    // for "-c:a", while {"-vn"} gives an empty string for "-vn".
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

} // namespace

// Qt Test calls initTestCase() before the other slots and cleanupTestCase() after them, so the
// paths below are set once and then only read. The files they point to live in _dir and go when
// the test object is destroyed.
class TestPresetsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void is_the_first_page_of_the_window();
    void form_layout();
    void tree_lists_the_categories_in_order();
    void category_rows_are_never_selected();
    void detail_text_data();
    void detail_text();
    void a_category_row_clears_the_choice_but_keeps_the_controls();
    void an_audio_preset_turns_burning_off_and_plans_its_extension();
    void burning_needs_a_video_preset();

    void every_preset_through_the_page_data();
    void every_preset_through_the_page();
    void every_preset_on_an_odd_sized_clip_data();
    void every_preset_on_an_odd_sized_clip();
    void audio_input_needs_an_audio_preset();
    void unprobeable_input_is_left_to_ffmpeg();
    void batch_of_two();
    void burnt_text_stays_inside_the_padded_picture();

    void refusals_data();
    void refusals();
    void an_existing_output_is_refused_and_left_alone();

private:
    QString path(const QString &name) const { return _dir.filePath(name); }
    // Builds a path only and does not create the folder. Giving each run a name of its own matters
    // because an existing output file makes the page refuse to start.
    QString out_folder(const QString &name) const { return path(QStringLiteral("out/") + name); }

    QTemporaryDir _dir;
    QString _movie;     // about 1 s, 256x144 (16:9) with sound, MKV
    QString _odd;       // two frames of 641x361 with sound
    QString _song;      // sound only, FLAC
    QString _black_srt; // 4:3 black picture with a SubRip track
    QString _two_subs;  // two SubRip tracks
    QString _broken;    // text named like media
    // A member because it spans the rows of one test: the first preset starts it and the last one
    // reads it.
    QElapsedTimer _presets_timer;
};

void TestPresetsPage::initTestCase()
{
    // Installed before anything else, so that warnings raised while the later tests build and
    // destroy pages are collected for cleanupTestCase().
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    // The settings go to a folder inside the temporary directory before any page is built, so the
    // tests do not depend on the settings of the person who runs them.
    test::use_settings_root(path(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);

    // DNxHR refuses pictures narrower than 256 pixels.
    _movie = path(QStringLiteral("movie.mkv"));
    QVERIFY(test::make_clip(_movie,
                            0.6,
                            {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                            true,
                            QStringLiteral("256x144")));
    // x264 refuses odd sizes in 4:2:0; FFV1 keeps them.
    _odd = path(QStringLiteral("odd.mkv"));
    // Both sides are odd, so a command that evened out only one of them would still fail with a
    // 4:2:0 encoder.
    QVERIFY(test::make_clip(_odd,
                            0.08,
                            {"-c:v", "ffv1", "-pix_fmt", "yuv420p", "-c:a", "flac", "-shortest"},
                            true,
                            QStringLiteral("641x361")));
    _song = path(QStringLiteral("song.flac"));
    // The sound is generated by ffmpeg's sine source, and the file has no video stream. The
    // audio-only tests and the "SONG" fixture rely on that.
    QVERIFY(test::run_program(
                QStringLiteral("ffmpeg"),
                {"-y", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5", _song}) == 0);
    // One SubRip file feeds both clips: black.mkv gets it once and "two subs.mkv" twice. The
    // refusal for a missing second track rests on this difference.
    const QString srt = path(QStringLiteral("subs.srt"));
    QVERIFY(test::write_subrip(srt));
    _black_srt = path(QStringLiteral("black.mkv"));
    QVERIFY(test::make_black_clip(_black_srt, 1.0, {srt}));
    _two_subs = path(QStringLiteral("two subs.mkv"));
    QVERIFY(test::make_black_clip(_two_subs, 0.5, {srt, srt}));
    _broken = path(QStringLiteral("broken.mp4"));
    // The name passes for a video, but the content does not, so neither ffprobe nor ffmpeg can
    // read it.
    QVERIFY(test::write_file(_broken, "this is not media\n"));
}

void TestPresetsPage::cleanupTestCase()
{
    // Compared with an empty list instead of a count, so that a failure prints the first differing
    // text.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestPresetsPage::is_the_first_page_of_the_window()
{
    QStringList keys;
    for (const PageDef &def : PAGE_DEFS)
        keys << def.key;
    // The checks on labels and window below use the same positions, so the order of PAGE_DEFS
    // decides what the user sees first.
    QCOMPARE(keys.mid(0, 3), (QStringList{"presets", "convert", "trim"}));
    QCOMPARE(PAGE_DEFS[0].label, QStringLiteral("Presets"));
    QCOMPARE(PAGE_DEFS[1].label, QStringLiteral("Convert"));

    MainWindow window;
    const auto *stack = window.findChild<QStackedWidget *>();
    QVERIFY(stack);
    // A new window has to open on the presets page without any navigation, and the page at index 1
    // of the stack must match the second definition.
    QVERIFY(qobject_cast<PresetsPage *>(stack->currentWidget()));
    QVERIFY(qobject_cast<ConvertPage *>(stack->widget(1)));
}

void TestPresetsPage::form_layout()
{
    PresetsPage page;
    // The form is reached through the parent of a widget known to be in it, so the test needs no
    // access to the layout itself. The cast fails if that layout is not vertical.
    auto *form = qobject_cast<QVBoxLayout *>(page.drop->parentWidget()->layout());
    QVERIFY(form);
    QCOMPARE(form->contentsMargins(), QMargins(28, 24, 28, 24));
    QCOMPARE(form->spacing(), 16);
    // Gives the page's widgets readable names for the outline below. Rows with a label of their
    // own appear there under that label instead.
    const QHash<const QWidget *, QString> names{
        {page.drop, QStringLiteral("drop")},
        {page.info_label, QStringLiteral("info_label")},
        {page.tree, QStringLiteral("tree")},
        {page.detail_label, QStringLiteral("detail_label")},
        {page.subtitles->burn_subtitles, QStringLiteral("burn_subtitles")},
        {page.runner, QStringLiteral("runner")},
    };
    // Compares the whole form as a list of lines from top to bottom, so a missing, additional or
    // moved item fails and shows its place.
    QCOMPARE(test::form_outline(form, names),
             (QStringList{"heading Encoding Presets",
                          "subheading Select a preset for one-click encoding. Presets are "
                          "optimized for specific devices, platforms, and use cases.",
                          "space 4",
                          "section INPUT",
                          "drop",
                          "info_label",
                          "section SELECT PRESET",
                          "tree",
                          "detail_label",
                          "section OUTPUT",
                          "row Output Folder",
                          "section SUBTITLES",
                          "burn_subtitles",
                          "row Subtitle Track",
                          "row Subtitle File",
                          "space 8",
                          "runner",
                          "stretch"}));
    QVERIFY(page.drop->accepts_multiple());
    QVERIFY(page.output->is_directory_mode());

    QCOMPARE(page.detail_label->text(), NO_DETAILS);
    QVERIFY(page.detail_label->wordWrap());
    // The style sheet is taken apart into single declarations, so their order and spacing do not
    // matter. The colours are compared in lower case.
    const QHash<QString, QString> detail =
        test::style_declarations(page.detail_label->styleSheet());
    QCOMPARE(detail.value("color"), TEXT_SECONDARY.toLower());
    QCOMPARE(detail.value("font-size"), QStringLiteral("12px"));
    QCOMPARE(detail.value("padding"), QStringLiteral("10px"));
    QCOMPARE(detail.value("background"), BG_ELEVATED.toLower());
    QCOMPARE(detail.value("border"), QStringLiteral("1px solid ") + BORDER.toLower());
    QCOMPARE(detail.value("border-radius"), RADIUS_SM);

    QCOMPARE(page.tree->columnCount(), 1);
    QVERIFY(page.tree->isHeaderHidden());
    QVERIFY(page.tree->rootIsDecorated());
    QVERIFY(page.tree->isAnimated());
    QCOMPARE(page.tree->minimumHeight(), 280);
    QCOMPARE(page.tree->styleSheet(), preset_tree_style());
    QVERIFY(
        preset_tree_style().contains(QStringLiteral("QTreeWidget::item:selected { background: ") +
                                     ACCENT + QStringLiteral("; color: #FFFFFF; }")));
}

void TestPresetsPage::tree_lists_the_categories_in_order()
{
    PresetsPage page;
    const QStringList counts{"  Mobile  (4)",
                             "  Social Media  (6)",
                             "  Web  (3)",
                             "  Professional  (3)",
                             "  Archival  (3)",
                             "  Streaming  (2)",
                             "  Low Bandwidth  (2)",
                             "  Legacy  (3)",
                             "  Audio  (7)",
                             "  Special  (3)"};
    QStringList top;
    QStringList names;
    // Walks the tree in the order shown and gathers the category labels in top and the preset
    // names in names. The conditions on the rows are checked on the way.
    for (int i = 0; i < page.tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = page.tree->topLevelItem(i);
        top << group->text(0);
        QVERIFY(group->isExpanded());
        // Without this flag a click cannot select the category row. The preset rows below must
        // have it, or nothing could be chosen.
        QVERIFY(!(group->flags() & Qt::ItemIsSelectable));
        QVERIFY(group->font(0).bold());
        // Category rows carry no data under this role, so nothing in them can be mistaken for a
        // preset.
        QVERIFY(!group->data(0, Qt::UserRole).isValid());
        for (int j = 0; j < group->childCount(); ++j) {
            names << group->child(j)->text(0);
            QVERIFY(group->child(j)->flags() & Qt::ItemIsSelectable);
        }
    }
    QCOMPARE(top, counts);
    // Grouped in the order of the categories, the rows are the catalogue in its own order.
    QStringList catalogue;
    for (const Preset &preset : PRESETS)
        catalogue << preset.name;
    QCOMPARE(names, catalogue);
}

void TestPresetsPage::category_rows_are_never_selected()
{
    PresetsPage page;
    // The tree needs to be laid out before its rows have positions to click on.
    page.show();
    QTreeWidgetItem *group = page.tree->topLevelItem(0);
    const QRect area = page.tree->visualItemRect(group);
    // visualItemRect() gives viewport coordinates, so the click has to go to the viewport and not
    // to the tree widget around it.
    QTest::mouseClick(page.tree->viewport(), Qt::LeftButton, {}, area.center());
    QVERIFY(page.tree->selectedItems().isEmpty());
    QCOMPARE(page.detail_label->text(), NO_DETAILS);

    // Not a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // The second click hits a preset row in the same way. It shows that the category row stayed
    // unselected because of what it is, not because the click missed the tree.
    QTreeWidgetItem *row = group->child(0);
    QTest::mouseClick(
        page.tree->viewport(), Qt::LeftButton, {}, page.tree->visualItemRect(row).center());
    QCOMPARE(page.tree->selectedItems(), QList<QTreeWidgetItem *>{row});
    QCOMPARE(page.selected_preset()->name, QStringLiteral("MP4 Full Android Compatible"));
}

void TestPresetsPage::detail_text_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // The text has three parts: the name, the description and a sample command. The command puts
    // the preset's arguments between the fixed words "input" and "output", the latter with the
    // preset's extension. The colours are written out, so a changed palette has to be changed here
    // as well.
    QTest::newRow("WhatsApp")
        << "MP4 WhatsApp"
        << "<b style='color:#6C5CE7'>MP4 WhatsApp</b><br><span style='color:#8892A8'>Compressed "
           "for "
           "WhatsApp sharing (16 MB limit). H.264 Baseline, 480p, low bitrate, AAC mono 64 "
           "kbps.</span><br><br><span style='color:#5A6478; font-family:Consolas,monospace; "
           "font-size:11px'>ffmpeg -i input -c:v libx264 -profile:v baseline -level 3.1 -pix_fmt "
           "yuv420p -b:v 600k -maxrate 600k -bufsize 1200k -s 854x480 -c:a aac -b:a 64k -ac 1 -ar "
           "44100 -movflags +faststart output.mp4</span>";
    // The graph appears without quotes, joined to its neighbours by single blanks like the other
    // arguments.
    QTest::newRow("GIF, whose graph is one argument")
        << "GIF Animated (480p)"
        << "<b style='color:#6C5CE7'>GIF Animated (480p)</b><br><span "
           "style='color:#8892A8'>Generate "
           "animated GIF at 480p, 10 fps. Uses palettegen for good quality.</span><br><br><span "
           "style='color:#5A6478; font-family:Consolas,monospace; font-size:11px'>ffmpeg -i input "
           "-vf "
           "fps=10,scale=854:-2:flags=lanczos,split[s0][s1];[s0]palettegen[p];[s1][p]paletteuse "
           "-loop 0 output.gif</span>";
    QTest::newRow("FLAC") << "FLAC Lossless"
                          << "<b style='color:#6C5CE7'>FLAC Lossless</b><br><span "
                             "style='color:#8892A8'>Lossless audio extraction as FLAC. No quality "
                             "loss.</span><br><br><span style='color:#5A6478; "
                             "font-family:Consolas,monospace; font-size:11px'>ffmpeg -i input -vn "
                             "-c:a flac output.flac</span>";
}

void TestPresetsPage::detail_text()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    PresetsPage page;
    QVERIFY(test::select_preset(page, name));
    QCOMPARE(page.detail_label->text(), text);
    // The format is set outright, so the label does not have to guess from the content whether the
    // text is markup.
    QCOMPARE(page.detail_label->textFormat(), Qt::RichText);
    QCOMPARE(page.selected_preset()->name, name);
}

void TestPresetsPage::a_category_row_clears_the_choice_but_keeps_the_controls()
{
    PresetsPage page;
    QVERIFY(test::select_preset(page, QStringLiteral("WAV Uncompressed (16-bit)")));
    QVERIFY(!page.subtitles->burn_subtitles->isEnabled());
    // Makes the category row current from code, which works although the row cannot be selected.
    // The page drops its preset and the details, but the burning box stays disabled as the WAV
    // preset left it.
    page.tree->setCurrentItem(page.tree->topLevelItem(0));
    QCOMPARE(page.detail_label->text(), NO_DETAILS);
    QVERIFY(!page.selected_preset());
    QVERIFY(!page.subtitles->burn_subtitles->isEnabled());
}

void TestPresetsPage::an_audio_preset_turns_burning_off_and_plans_its_extension()
{
    const QString folder = out_folder(QStringLiteral("audio preset"));
    PresetsPage page;
    QVERIFY(test::prepare_batch_page(page, {_movie}, folder));
    // Starts from a video preset with burning checked and an external file chosen, so that the
    // switch to an audio preset below has something to undo.
    QVERIFY(test::select_preset(page, QStringLiteral("MP4 Telegram")));
    page.subtitles->burn_subtitles->setChecked(true);
    QVERIFY(test::choose_subtitle_track(page.subtitles, QStringLiteral("External")));
    QVERIFY(test::select_preset(page, QStringLiteral("MP3 Podcast (128 kbps Mono)")));
    QVERIFY(!page.subtitles->burn_subtitles->isChecked());
    QVERIFY(!page.subtitles->burn_subtitles->isEnabled());
    // isHidden() asks whether the row itself was hidden. isVisible() would be false in any case
    // here, because the page is not shown.
    QVERIFY(page.subtitles->subtitle_file_row->isHidden());
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), DONE);
    const QString output = QDir(folder).filePath(QStringLiteral("movie.mp3"));
    // The full command of an audio preset: the first audio stream is mapped, with a "?" so that
    // ffmpeg itself accepts an input without one, and "-sn" drops subtitles. Then come the
    // preset's nine arguments, beginning with "-vn", and the output path comes last.
    QCOMPARE(qobject_cast<const FFmpegWorker *>(page.current_job())->args,
             (QStringList{"-i",
                          _movie,
                          "-map",
                          "0:a:0?",
                          "-sn",
                          "-vn",
                          "-c:a",
                          "libmp3lame",
                          "-b:a",
                          "128k",
                          "-ac",
                          "1",
                          "-ar",
                          "44100",
                          output}));
    QCOMPARE(test::probe_entry(output, QStringLiteral("stream=channels"), QStringLiteral("a:0")),
             QStringLiteral("1"));
}

// Before a preset is chosen the box can be checked (the output counts as ".mp4"), but the check
// of the choice needs a video preset. A start says "No preset selected." before it gets there.
void TestPresetsPage::burning_needs_a_video_preset()
{
    PresetsPage page;
    page.subtitles->burn_subtitles->setChecked(true);
    QVERIFY(page.subtitles->burn_subtitles->isChecked());
    QVERIFY(test::choose_subtitle_track(page.subtitles, QStringLiteral("External")));
    // Turns the exception into text, so that the cases below can be compared in one line each. An
    // empty string means that the selection was accepted.
    const auto refusal = [&page] {
        try {
            page.subtitles->_subtitle_selection(std::nullopt);
        } catch (const UserError &error) {
            return error.message();
        }
        return QString();
    };
    QCOMPARE(refusal(), QStringLiteral("Subtitle burn-in requires a video preset."));
    QVERIFY(test::select_preset(page, QStringLiteral("MP4 Telegram")));
    // With a video preset chosen the check gets one step further and complains about the empty
    // file field. The question of the preset therefore comes before that of the file, and clearing
    // the choice below brings the first message back.
    QCOMPARE(refusal(), QStringLiteral("Select an external subtitle file to burn."));
    page.tree->setCurrentItem(page.tree->topLevelItem(0));
    QCOMPARE(refusal(), QStringLiteral("Subtitle burn-in requires a video preset."));
}

void TestPresetsPage::every_preset_through_the_page_data()
{
    QTest::addColumn<int>("index");
    // The rows come from PRESETS itself, so a new preset is encoded without a change here. The
    // preset name serves as the tag, which also allows one preset to be run alone.
    for (std::size_t i = 0; i < PRESETS.size(); ++i)
        QTest::newRow(qPrintable(PRESETS[i].name)) << int(i);
}

// Each of the 36 presets runs with Debian's ffmpeg 5.1 on a tiny 16:9 clip: a failure is a fault
// of the catalogue or of the command around it.
void TestPresetsPage::every_preset_through_the_page()
{
    QFETCH(int, index);
    const Preset &preset = PRESETS[std::size_t(index)];
    if (index == 0)
        _presets_timer.start();
    // Many presets would write the same movie.mp4, so each one gets a numbered folder.
    const QString folder = out_folder(QStringLiteral("preset %1").arg(index));

    PresetsPage page;
    QVERIFY(test::prepare_batch_page(page, {_movie}, folder));
    QVERIFY(test::select_preset(page, preset.name));
    // The slow encoder settings of some presets need more patience than the default wait, hence
    // the limit of 120000 milliseconds, two minutes.
    QVERIFY(test::start_and_wait(page.runner, 120000));
    QCOMPARE(page.runner->status_label->text(), DONE);

    // One ffprobe call: codec name and kind of every stream in order, then the container.
    const QString output = QDir(folder).filePath(QStringLiteral("movie") + preset.extension);
    // Built in the order in which ffprobe prints: codec name and kind of each stream, then the
    // container. For "WebM VP9 (Web)" the lines are vp9, video, opus, audio and "matroska,webm".
    QStringList expected;
    if (!preset.ffmpeg_args.contains(QStringLiteral("-vn"))) {
        // The GIF preset names no video encoder and leaves the choice to ffmpeg, so the expected
        // name is given by hand.
        expected << (preset.extension == QLatin1String(".gif")
                         ? QStringLiteral("gif")
                         : codec_made_by(option_value(preset.ffmpeg_args, "-c:v")))
                 << QStringLiteral("video");
    }
    // The GIF preset has no "-c:a" either, so the lookup comes back empty and the clip's sound
    // must be missing from the output.
    if (const QString audio = codec_made_by(option_value(preset.ffmpeg_args, "-c:a"));
        !audio.isEmpty())
        expected << audio << QStringLiteral("audio");
    expected << container_of(preset.extension);
    QCOMPARE(test::probe_entry(output,
                               QStringLiteral("stream=codec_name,codec_type:format=format_name")),
             expected.join(u'\n'));

    // The vertical and square presets fit and pad the 16:9 picture into their frame with square
    // pixels; with "-s" alone the picture kept its 16:9 shape through the pixel aspect ratio.
    static const QHash<QString, QString> framed{
        {"MP4 Full Android Compatible", "720\n480\n1:1"},
        {"MP4 Instagram Reels / Stories", "1080\n1920\n1:1"},
        {"MP4 Instagram Feed", "1080\n1080\n1:1"},
        {"MP4 TikTok", "1080\n1920\n1:1"},
    };
    // Only the presets that fit and pad are looked up here. The sizes of the others are checked by
    // the test with the odd-sized clip.
    if (framed.contains(preset.name)) {
        QCOMPARE(test::probe_entry(output,
                                   QStringLiteral("stream=width,height,sample_aspect_ratio"),
                                   QStringLiteral("v:0")),
                 framed.value(preset.name));
    }
    if (index + 1 == int(PRESETS.size()))
        qInfo("all presets: %lld ms", _presets_timer.elapsed());

    // On an even-sized picture the preset's options run as the catalogue writes them.
    const FFmpegWorker *job = test::ffmpeg_job_of(page);
    QVERIFY(job);
    // The preset's options lie between "-sn" and the output path. In the 15 arguments of the
    // podcast preset "-sn" is at index 4, so the options start at 5 and 15 - 5 - 1 = 9 of them
    // remain. Without "-sn", indexOf() gives -1, the slice starts at 0 and the comparison fails.
    const qsizetype options_at = job->args.indexOf(QStringLiteral("-sn")) + 1;
    QCOMPARE(job->args.mid(options_at, job->args.size() - options_at - 1), preset.ffmpeg_args);
}

void TestPresetsPage::every_preset_on_an_odd_sized_clip_data()
{
    QTest::addColumn<int>("index");
    // The picture size of the output, "" for sound only.
    QTest::addColumn<QString>("size");

    // Presets that keep the input's size; all others set their own even size ("-s" or a
    // fit-and-pad chain) or make no picture.
    const QHash<QString, QString> kept{
        // 4:2:0: the even size below.
        {"MP4 YouTube Upload", "640x360"},
        {"MKV H.265 Archival", "640x360"},
        {"MKV H.264 Archival", "640x360"},
        // 4:2:2, 4:4:4 and FFV1's 4:2:0 hold odd sizes.
        {"MOV ProRes 422 (Editing)", "641x361"},
        {"MOV ProRes 4444 (VFX)", "641x361"},
        {"MKV DNxHR HQ (DaVinci Resolve)", "641x361"},
        {"MKV Lossless (FFV1)", "641x361"},
    };
    // These presets set their size inside the filter chain, where a search for "-s" does not find
    // it. For the GIF, 854 x 361 / 641 is about 480.96, and rounding to a multiple of two gives
    // 480.
    const QHash<QString, QString> framed{
        {"MP4 Full Android Compatible", "720x480"},
        {"MP4 Instagram Reels / Stories", "1080x1920"},
        {"MP4 Instagram Feed", "1080x1080"},
        {"MP4 TikTok", "1080x1920"},
        {"GIF Animated (480p)", "854x480"},
    };
    for (std::size_t i = 0; i < PRESETS.size(); ++i) {
        const Preset &preset = PRESETS[i];
        // Takes the size from "-s" first and lets the two tables override it. Audio presets are in
        // neither table and have no "-s", so theirs stays empty. A new video preset without "-s"
        // needs an entry in one of the tables, or the test expects it to make no picture.
        QString size = option_value(preset.ffmpeg_args, "-s");
        if (kept.contains(preset.name))
            size = kept.value(preset.name);
        else if (framed.contains(preset.name))
            size = framed.value(preset.name);
        QTest::newRow(qPrintable(preset.name)) << int(i) << size;
    }
}

// A 641x361 clip: MP4 YouTube Upload and the H.264 and H.265 archival presets failed with
// "ffmpeg exited with code 1" (x264 and x265: "width not divisible by 2"). Now every preset
// succeeds, and a 4:2:0 preset that keeps the size encodes 640x360.
void TestPresetsPage::every_preset_on_an_odd_sized_clip()
{
    QFETCH(int, index);
    QFETCH(QString, size);
    const Preset &preset = PRESETS[std::size_t(index)];
    const QString folder = out_folder(QStringLiteral("odd %1").arg(index));

    PresetsPage page;
    QVERIFY(test::prepare_batch_page(page, {_odd}, folder));
    QVERIFY(test::select_preset(page, preset.name));
    QVERIFY(test::start_and_wait(page.runner, 120000));
    QCOMPARE(page.runner->status_label->text(), DONE);

    const QString output = QDir(folder).filePath(QStringLiteral("odd") + preset.extension);
    // ffprobe prints width and height on separate lines, so "640x360" is compared as "640" and
    // "360" with a line break between them. For an audio preset there is no video stream to list,
    // and the empty text matches the empty size.
    QCOMPARE(test::probe_entry(output, QStringLiteral("stream=width,height"), QStringLiteral("v")),
             QString(size).replace(u'x', u'\n'));
}

void TestPresetsPage::audio_input_needs_an_audio_preset()
{
    const QString folder = out_folder(QStringLiteral("song"));
    PresetsPage page;
    // One page serves both runs. That also shows that a refusal leaves the page ready for another
    // start with the same input and folder.
    QVERIFY(test::prepare_batch_page(page, {_song}, folder));
    QVERIFY(test::select_preset(page, QStringLiteral("MP4 Web / HTML5")));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  song.flac does not contain a video stream for this preset."));
    // The missing video stream is found by probing before a worker is made, so there is no job to
    // look at.
    QVERIFY(!page.current_job());

    QVERIFY(test::select_preset(page, QStringLiteral("AAC High Quality (256 kbps)")));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), DONE);
    QCOMPARE(test::probe_entry(QDir(folder).filePath(QStringLiteral("song.aac")),
                               QStringLiteral("stream=codec_name")),
             QStringLiteral("aac"));
}

void TestPresetsPage::unprobeable_input_is_left_to_ffmpeg()
{
    PresetsPage page;
    QVERIFY(test::prepare_batch_page(page, {_broken}, out_folder(QStringLiteral("broken"))));
    QVERIFY(test::select_preset(page, QStringLiteral("MP4 Web / HTML5")));
    QVERIFY(test::start_and_wait(page.runner));
    // Only the start of the message is compared, because the exit code is ffmpeg's own and need
    // not be the same everywhere.
    QVERIFY2(
        page.runner->status_label->text().startsWith(QStringLiteral("❌  ffmpeg exited with code ")),
        qPrintable(page.runner->status_label->text()));
    const auto *job = qobject_cast<const FFmpegWorker *>(page.current_job());
    QVERIFY(job);
    // With nothing known about the streams, the command falls back to general maps: the first
    // video stream, which must exist, and any audio, which the "?" makes optional. A probed input
    // is mapped by its stream number instead, as batch_of_two() shows.
    QCOMPARE(job->args.mid(0, 6), (QStringList{"-i", _broken, "-map", "0:v:0", "-map", "0:a?"}));
    // Zero stands for an unknown length.
    QCOMPARE(job->duration, 0.0);
}

void TestPresetsPage::batch_of_two()
{
    const QString folder = out_folder(QStringLiteral("batch"));
    PresetsPage page;
    // The second input has a blank in its name, so the test also covers paths that would fall
    // apart if the command were split at blanks.
    QVERIFY(test::prepare_batch_page(page, {_movie, _two_subs}, folder));
    QVERIFY(test::select_preset(page, QStringLiteral("MP4 Surveillance / CCTV")));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("✅  Batch complete: 2 files processed!"));
    const auto *job = qobject_cast<const FFmpegWorker *>(page.current_job());
    QVERIFY(job && job->plan().is_batch());
    QCOMPARE(job->plan().tasks.size(), std::size_t(2));
    // The input path follows "-i" and is therefore at index 1, while the output path is the last
    // argument. This ties each task to its own file, in the order in which the files were given.
    QCOMPARE(job->plan().tasks[0].args.value(1), _movie);
    QCOMPARE(job->plan().tasks[1].args.value(1), _two_subs);
    QCOMPARE(job->plan().tasks[1].args.last(),
             QDir(folder).filePath(QStringLiteral("two subs.mp4")));
    // The probed main video stream of each input is mapped.
    QCOMPARE(job->plan().tasks[1].args.mid(2, 2), (QStringList{"-map", "0:0"}));
    // Probes the output of the second task, which shows that the batch went on after the first.
    // The rate of 10/1 comes from the preset's "-r 10".
    QCOMPARE(test::probe_entry(
                 job->plan().tasks[1].args.last(), QStringLiteral("stream=r_frame_rate"), "v:0"),
             QStringLiteral("10/1"));
}

// The subtitles are drawn before the preset scales and pads: a 4:3 picture fitted into 720x480
// keeps them inside the picture, off the black bars at its sides.
void TestPresetsPage::burnt_text_stays_inside_the_padded_picture()
{
    const QString folder = out_folder(QStringLiteral("burnt"));
    PresetsPage page;
    QVERIFY(test::prepare_batch_page(page, {_black_srt}, folder));
    QVERIFY(test::select_preset(page, QStringLiteral("MP4 Full Android Compatible")));
    page.subtitles->burn_subtitles->setChecked(true);
    QVERIFY(test::choose_subtitle_track(page.subtitles, QStringLiteral("Embedded 1")));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), DONE);
    const QStringList args = qobject_cast<const FFmpegWorker *>(page.current_job())->args;
    // This preset has a "-vf" of its own, and ffmpeg would use only the last of two. The subtitle
    // filter therefore has to stand at the front of the same chain, ahead of scaling and padding.
    QVERIFY(option_value(args, "-vf").startsWith(QStringLiteral("subtitles=filename='")));

    QString log;
    const QString output = QDir(folder).filePath(QStringLiteral("black.mp4"));
    // Half a second is the middle of the one-second clip. The frame comes back with one byte per
    // pixel, so a full picture has 720 x 480 = 345600 bytes.
    const QByteArray frame = test::first_gray_frame({"-ss", "0.5", "-i", output}, &log);
    QVERIFY2(frame.size() == 720 * 480, qPrintable(log));
    // 320x240 fitted into 720x480 is 640x480 with 40-pixel bars on both sides.
    const int inside = test::bright_pixels(frame, 720, QRect(40, 0, 640, 480));
    // The picture is black, so bright pixels can only come from the text. The bound merely asks
    // that there is some, because the exact number depends on the font.
    QVERIFY2(inside > 50, qPrintable(QString::number(inside)));
    // The bars cover the columns 0 to 39 and 680 to 719, since 40 + 640 = 680. Text drawn after
    // the padding could reach into them, so not one bright pixel is allowed.
    QCOMPARE(test::bright_pixels(frame, 720, QRect(0, 0, 40, 480)), 0);
    QCOMPARE(test::bright_pixels(frame, 720, QRect(680, 0, 40, 480)), 0);
}

void TestPresetsPage::refusals_data()
{
    // The words in capitals are placeholders. refusals() replaces them with real paths, which are
    // not known before the fixtures and the copies exist.
    QTest::addColumn<QStringList>("inputs"); // fixture names
    QTest::addColumn<QString>("preset");     // empty: none; CATEGORY: a category row after one
    QTest::addColumn<QString>("folder");     // FOLDER: a fresh one, SOURCE: the input's own
    QTest::addColumn<QString>("track");      // subtitle row to burn, empty: no burning
    QTest::addColumn<QString>("file");       // the "Subtitle File" text
    QTest::addColumn<QString>("message");

    const QString web = QStringLiteral("MP4 Web / HTML5");
    QTest::newRow("no input") << QStringList{} << web << "FOLDER"
                              << ""
                              << ""
                              << "No input file selected.";
    QTest::newRow("no preset") << QStringList{"MOVIE"} << ""
                               << "FOLDER"
                               << ""
                               << ""
                               << "No preset selected.";
    QTest::newRow("a category row after a preset") << QStringList{"MOVIE"} << "CATEGORY"
                                                   << "FOLDER"
                                                   << ""
                                                   << ""
                                                   << "No preset selected.";
    // Blanks and a tab count as no folder at all.
    QTest::newRow("blank folder") << QStringList{"MOVIE"} << web << " \t "
                                  << ""
                                  << ""
                                  << "No output folder specified.";
    // A folder cannot be made below a regular file. The reason is taken from the standard
    // library's own error text, so the expected message follows the platform's wording.
    QTest::newRow("folder below a regular file")
        << QStringList{"MOVIE"} << web << "MOVIE/inside"
        << ""
        << ""
        << QStringLiteral("Could not create output folder: ") +
               QString::fromLocal8Bit(std::make_error_code(std::errc::not_a_directory).message());
    // The input is copy.mp4 and the preset makes an .mp4 in the same folder, so the output path
    // would be the path of the source.
    QTest::newRow("the output would be the input")
        << QStringList{"MP4"} << web << "SOURCE"
        << ""
        << ""
        << "Output folder must be different from the source folder for this format.";
    // copy.mp4 and copy.mov differ only in their extension, which the preset replaces, so both
    // would be written to copy.mp4. The folder is new, so the clash lies between the two outputs
    // and not with an existing file.
    QTest::newRow("two inputs, one output name")
        << QStringList{"MP4", "MOV"} << web << "FOLDER"
        << ""
        << ""
        << "Multiple inputs would create 'copy.mp4'. Select a different output folder.";
    // The first input would do, but one unsuitable file refuses the whole batch before anything is
    // encoded.
    QTest::newRow("an input without video in a batch")
        << QStringList{"MOVIE", "SONG"} << web << "FOLDER"
        << ""
        << ""
        << "song.flac does not contain a video stream for this preset.";
    QTest::newRow("burning without a track")
        << QStringList{"MOVIE"} << web << "FOLDER"
        << "No subtitle"
        << ""
        << "Select a subtitle track or external subtitle file to burn.";
    QTest::newRow("external subtitle field empty") << QStringList{"MOVIE"} << web << "FOLDER"
                                                   << "External"
                                                   << ""
                                                   << "Select an external subtitle file to burn.";
    QTest::newRow("external subtitle file missing") << QStringList{"MOVIE"} << web << "FOLDER"
                                                    << "External"
                                                    << "/no/such.ass"
                                                    << "External subtitle file does not exist.";
    // SOURCE becomes the path of a folder that exists, so a plain test for existence would let it
    // through.
    QTest::newRow("external subtitle path is a folder") << QStringList{"MOVIE"} << web << "FOLDER"
                                                        << "External"
                                                        << "SOURCE"
                                                        << "External subtitle file does not exist.";
    // The input with two tracks comes first, so that the second track can be chosen. The other
    // input has one track, and the choice has to hold for each file of the batch.
    QTest::newRow("chosen track missing in the second input of a batch")
        << QStringList{"TWO_SUBS", "BLACK_SRT"} << web << "FOLDER"
        << "Embedded 2"
        << ""
        << "Subtitle track 2 was not found in the input file.";
}

void TestPresetsPage::refusals()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, preset);
    QFETCH(QString, folder);
    QFETCH(QString, track);
    QFETCH(QString, file);
    QFETCH(QString, message);

    const QString same_dir = path(QStringLiteral("same"));
    const QStringList copies = test::same_name_copies(same_dir, _movie);
    // Checked before the copies are used by index below: the first is the MP4 and the second the
    // MOV.
    QCOMPARE(copies.size(), 2);
    const QHash<QString, QString> fixtures{{"MOVIE", _movie},
                                           {"MP4", copies[0]},
                                           {"MOV", copies[1]},
                                           {"SONG", _song},
                                           {"TWO_SUBS", _two_subs},
                                           {"BLACK_SRT", _black_srt}};
    QStringList paths;
    for (const QString &name : inputs)
        paths << fixtures.value(name);
    // The row's tag names the output folder, so files left by one row cannot affect the next.
    const QString fresh = out_folder(QString::fromLatin1(QTest::currentDataTag()));
    // replace() works in place and on parts of the text, which turns "MOVIE/inside" into a path
    // below the movie file. It respects case, so words in small letters are left alone.
    folder.replace(QStringLiteral("FOLDER"), fresh)
        .replace(QStringLiteral("SOURCE"), same_dir)
        .replace(QStringLiteral("MOVIE"), _movie);
    file.replace(QStringLiteral("SOURCE"), same_dir);

    PresetsPage page;
    QVERIFY(test::prepare_batch_page(page, paths, folder));
    // Chooses a preset first and then moves to a category row, so the refusal shows that the
    // earlier choice was really dropped. An empty preset text skips both branches and leaves the
    // page as it opened.
    if (preset == QLatin1String("CATEGORY")) {
        QVERIFY(test::select_preset(page, QStringLiteral("MP4 Telegram")));
        page.tree->setCurrentItem(page.tree->topLevelItem(3));
    } else if (!preset.isEmpty()) {
        QVERIFY(test::select_preset(page, preset));
    }
    // An empty track leaves burning off. Setting the file text further down then has no influence
    // on the result.
    if (!track.isEmpty()) {
        page.subtitles->burn_subtitles->setChecked(true);
        QVERIFY(test::choose_subtitle_track(page.subtitles, track));
    }
    page.subtitles->subtitle_file->setText(file);
    // Choosing a preset proposes a folder for a blank field; the typed text goes in last.
    page.output->path_edit->setText(folder);
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  ") + message);
    // A refusal must come before a worker is made, and it must leave the button ready for another
    // try.
    QVERIFY(!page.current_job());
    QVERIFY(page.runner->run_btn->isEnabled());
    // entryList() is empty for a missing folder as well, so the check holds whether or not the
    // folder was created before the refusal.
    QCOMPARE(QDir(fresh).entryList(QDir::Files), QStringList());
}

void TestPresetsPage::an_existing_output_is_refused_and_left_alone()
{
    const QString folder = out_folder(QStringLiteral("existing"));
    // Put in place before the page starts, under the name that the WebM preset gives to movie.mkv.
    // It is compared again at the end, because a correct message alone would not show that the
    // file was spared.
    const test::PlantedFile existing(QDir(folder).filePath(QStringLiteral("movie.webm")));

    PresetsPage page;
    QVERIFY(test::prepare_batch_page(page, {_movie}, folder));
    QVERIFY(test::select_preset(page, QStringLiteral("WebM VP9 (Web)")));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  'movie.webm' already exists in the output folder. Select another "
                            "folder."));
    QVERIFY(!page.current_job());
    QVERIFY(existing.untouched());
}

// Widgets need a QApplication, which this main creates. The test of the catalogue alone gets by
// with the guiless one.
QTEST_MAIN(TestPresetsPage)
#include "test_presets_page.moc"

#include "app/engine/media/probe.h"
#include "app/engine/system/user_error.h"
#include "app/widgets/common.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace reelsmith;

Q_DECLARE_METATYPE(std::optional<reelsmith::SubtitleSelection>)

namespace {

const QString VIDEO_REFUSAL = QStringLiteral("Subtitle burn-in requires a video output format.");

// A probe result whose streams are given as ffprobe's JSON array.
std::optional<MediaInfo> info_with_streams(const QByteArray &streams)
{
    return parse_probe_output(
        QStringLiteral("/in/clip.mkv"),
        "{\"format\": {\"format_name\": \"matroska,webm\"}, \"streams\": " + streams + "}");
}

// A SubRip track tagged eng / Forced, then a PGS track without tags, after the video.
std::optional<MediaInfo> two_track_info()
{
    return info_with_streams(
        R"([{"index": 0, "codec_type": "video", "codec_name": "h264"},
            {"index": 1, "codec_type": "subtitle", "codec_name": "subrip",
             "tags": {"language": "eng", "title": "Forced"}},
            {"index": 2, "codec_type": "subtitle", "codec_name": "hdmv_pgs_subtitle"}])");
}

std::optional<MediaInfo> one_track_info(const char *codec)
{
    return info_with_streams(QByteArray(R"([{"index": 0, "codec_type": "video"},
                                            {"index": 1, "codec_type": "subtitle",
                                             "codec_name": ")") +
                             codec + "\"}]");
}

QStringList row_texts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// A page's side of the selector: a parent widget and an output extension it can change.
struct Host
{
    Host()
        : selector(std::make_unique<SubtitleTrackSelector>(
              [this] { return extension; }, VIDEO_REFUSAL, &widget))
    {
    }

    // Selects the row whose text starts with prefix.
    void choose(const QString &prefix)
    {
        for (int i = 0; i < selector->subtitle_track->count(); ++i) {
            if (selector->subtitle_track->itemText(i).startsWith(prefix)) {
                selector->subtitle_track->setCurrentIndex(i);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no row ") + prefix));
    }

    QWidget widget;
    QString extension = QStringLiteral(".mp4");
    std::unique_ptr<SubtitleTrackSelector> selector;
};

} // namespace

class TestSubtitleTrackSelector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void widgets_and_texts();
    void before_any_input_the_fixed_rows_offer_an_external_file();
    void track_rows_name_codec_language_title_and_kind_data();
    void track_rows_name_codec_language_title_and_kind();
    void audio_only_output_unchecks_and_disables();
    void refilling_the_list_updates_every_control();
    void browsing_replaces_the_path_only_when_a_file_is_chosen();

    void selection_data();
    void selection();
    void selection_checks_in_order();
    void embedded_track_is_checked_and_typed_per_input();
    void external_file_to_detect_only_when_the_checks_before_pass();
    void choice_is_a_copy_of_the_controls();

private:
    QTemporaryDir _dir;
    QString _srt;
};

void TestSubtitleTrackSelector::initTestCase()
{
    QVERIFY(_dir.isValid());
    _srt = _dir.filePath(QStringLiteral("subs.srt"));
    QFile file(_srt);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1\n00:00:00,000 --> 00:00:01,000\nHi\n");
}

void TestSubtitleTrackSelector::widgets_and_texts()
{
    Host host;
    const SubtitleTrackSelector &s = *host.selector;
    QCOMPARE(s.burn_subtitles->text(), QStringLiteral("Burn subtitles into the video image"));
    QVERIFY(!s.burn_subtitles->isChecked());
    QCOMPARE(s.subtitle_track_row->label->text(), QStringLiteral("Subtitle Track"));
    QCOMPARE(s.subtitle_file_row->label->text(), QStringLiteral("Subtitle File"));
    QCOMPARE(s.subtitle_file->placeholderText(),
             QStringLiteral("External subtitle file (.srt, .ass, .ssa, .vtt, .sup, .sub, .idx)"));
    QCOMPARE(s.subtitle_browse->text(), QStringLiteral("Browse..."));

    // The field takes the spare width beside its button, 8 px apart, without margins.
    auto *box = qobject_cast<QHBoxLayout *>(s.subtitle_file->parentWidget()->layout());
    QVERIFY(box);
    QCOMPARE(box->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(box->spacing(), 8);
    QCOMPARE(box->itemAt(0)->widget(), s.subtitle_file);
    QCOMPARE(box->stretch(0), 1);
    QCOMPARE(box->itemAt(1)->widget(), s.subtitle_browse);

    // The page places the three in this order.
    QVBoxLayout layout;
    s.add_to(&layout);
    QCOMPARE(layout.count(), 3);
    QCOMPARE(layout.itemAt(0)->widget(), s.burn_subtitles);
    QCOMPARE(layout.itemAt(1)->widget(), s.subtitle_track_row);
    QCOMPARE(layout.itemAt(2)->widget(), s.subtitle_file_row);

    // At construction: unchecked, the list disabled, the file row hidden.
    QVERIFY(s.burn_subtitles->isEnabled());
    QVERIFY(!s.subtitle_track->isEnabled());
    QVERIFY(s.subtitle_file_row->isHidden());
}

void TestSubtitleTrackSelector::before_any_input_the_fixed_rows_offer_an_external_file()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    QCOMPARE(row_texts(s.subtitle_track),
             (QStringList{"No subtitle track", "External subtitle file"}));
    QVERIFY(!s.subtitle_track->itemData(0).isValid());

    s.burn_subtitles->setChecked(true);
    QVERIFY(s.subtitle_track->isEnabled());
    QVERIFY(s.subtitle_file_row->isHidden());
    s.subtitle_track->setCurrentIndex(1);
    QVERIFY(!s.subtitle_file_row->isHidden());
    // Unchecking hides the row again.
    s.burn_subtitles->setChecked(false);
    QVERIFY(s.subtitle_file_row->isHidden());
    QVERIFY(!s.subtitle_track->isEnabled());
}

void TestSubtitleTrackSelector::track_rows_name_codec_language_title_and_kind_data()
{
    QTest::addColumn<QByteArray>("stream"); // one subtitle stream of ffprobe's JSON
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("codec"); // the row's codec

    QTest::newRow("subrip with language and title")
        << QByteArray(R"({"codec_type": "subtitle", "codec_name": "subrip",
                          "tags": {"language": "eng", "title": "Forced"}})")
        << "Embedded 1: subrip (eng) - Forced - text"
        << "subrip";
    QTest::newRow("PGS without tags")
        << QByteArray(R"({"codec_type": "subtitle", "codec_name": "hdmv_pgs_subtitle"})")
        << "Embedded 1: hdmv_pgs_subtitle (und) - image-based"
        << "hdmv_pgs_subtitle";
    QTest::newRow("upper-case tag names, codec lower-cased")
        << QByteArray(R"({"codec_type": "subtitle", "codec_name": "ASS",
                          "tags": {"LANGUAGE": "ger", "TITLE": "Signs"}})")
        << "Embedded 1: ass (ger) - Signs - text"
        << "ass";
    QTest::newRow("empty lower-case tags fall back to the upper-case ones")
        << QByteArray(R"({"codec_type": "subtitle", "codec_name": "webvtt",
                          "tags": {"language": "", "LANGUAGE": "fre", "title": "", "TITLE": "X"}})")
        << "Embedded 1: webvtt (fre) - X - text"
        << "webvtt";
    QTest::newRow("no codec name") << QByteArray(R"({"codec_type": "subtitle", "tags": {}})")
                                   << "Embedded 1: unknown (und) - image-based"
                                   << "unknown";
}

void TestSubtitleTrackSelector::track_rows_name_codec_language_title_and_kind()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, text);
    QFETCH(QString, codec);

    Host host;
    host.selector->_populate_subtitle_tracks(
        info_with_streams("[{\"codec_type\": \"video\"}, " + stream + "]"));
    const QComboBox *combo = host.selector->subtitle_track;
    QCOMPARE(row_texts(combo), (QStringList{"No subtitle track", text, "External subtitle file"}));
    const auto row = combo->itemData(1).value<SubtitleTrackRow>();
    QCOMPARE(row.type, QStringLiteral("embedded"));
    QCOMPARE(row.index, 0);
    QCOMPARE(row.codec, codec);
    QCOMPARE(combo->itemData(2).value<SubtitleTrackRow>().type, QStringLiteral("external"));
}

void TestSubtitleTrackSelector::audio_only_output_unchecks_and_disables()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    s.burn_subtitles->setChecked(true);
    s.subtitle_track->setCurrentIndex(1); // external
    QVERIFY(!s.subtitle_file_row->isHidden());

    host.extension = QStringLiteral(".MP3");
    s._on_subtitle_controls_change();
    QVERIFY(!s.burn_subtitles->isChecked());
    QVERIFY(!s.burn_subtitles->isEnabled());
    QVERIFY(!s.subtitle_track->isEnabled());
    QVERIFY(s.subtitle_file_row->isHidden());

    host.extension = QStringLiteral(".mkv");
    s._on_subtitle_controls_change();
    QVERIFY(s.burn_subtitles->isEnabled());
    QVERIFY(!s.burn_subtitles->isChecked());
    QVERIFY(!s.subtitle_track->isEnabled());
}

// The refill blocks the list's notifications; without a refresh afterwards the "Subtitle File"
// row of an external choice stayed on screen beside the refilled list's "No subtitle track".
void TestSubtitleTrackSelector::refilling_the_list_updates_every_control()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    s.burn_subtitles->setChecked(true);
    host.choose(QStringLiteral("External"));
    QVERIFY(!s.subtitle_file_row->isHidden());

    s._populate_subtitle_tracks(two_track_info());
    QCOMPARE(s.subtitle_track->currentIndex(), 0);
    QVERIFY(s.subtitle_file_row->isHidden());
    QVERIFY(s.subtitle_track->isEnabled());
    QCOMPARE(row_texts(s.subtitle_track),
             (QStringList{"No subtitle track",
                          "Embedded 1: subrip (eng) - Forced - text",
                          "Embedded 2: hdmv_pgs_subtitle (und) - image-based",
                          "External subtitle file"}));

    // A failed probe leaves the two fixed rows.
    s._populate_subtitle_tracks(std::nullopt);
    QCOMPARE(row_texts(s.subtitle_track),
             (QStringList{"No subtitle track", "External subtitle file"}));
}

void TestSubtitleTrackSelector::browsing_replaces_the_path_only_when_a_file_is_chosen()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    QStringList asked;
    QString answer = QStringLiteral("/subs/chosen.ass");
    s.open_dialog = [&](const QString &caption, const QString &dir, const QString &filter) {
        asked << caption << dir << filter;
        return answer;
    };
    s.subtitle_file->setText(QStringLiteral("typed.srt"));
    QTest::mouseClick(s.subtitle_browse, Qt::LeftButton);
    QCOMPARE(
        asked,
        (QStringList{"Select Subtitle File",
                     "",
                     "Subtitle Files (*.srt *.ass *.ssa *.vtt *.sup *.sub *.idx);;All Files (*)"}));
    QCOMPARE(s.subtitle_file->text(), QStringLiteral("/subs/chosen.ass"));

    answer.clear(); // cancelled
    QTest::mouseClick(s.subtitle_browse, Qt::LeftButton);
    QCOMPARE(s.subtitle_file->text(), QStringLiteral("/subs/chosen.ass"));
}

void TestSubtitleTrackSelector::selection_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<QString>("row");  // prefix of the row's text
    QTest::addColumn<QString>("file"); // the "Subtitle File" text; SRT stands for a real .srt
    QTest::addColumn<std::optional<SubtitleSelection>>("selection");
    QTest::addColumn<QString>("refusal");

    const std::optional<SubtitleSelection> none;
    QTest::newRow("unchecked: nothing to burn, whatever else") << ".mp4" << false << "External"
                                                               << "" << none << "";
    QTest::newRow("no track chosen")
        << ".mp4" << true << "No subtitle"
        << "" << none << "Select a subtitle track or external subtitle file to burn.";
    QTest::newRow("external, field empty")
        << ".mp4" << true << "External"
        << "" << none << "Select an external subtitle file to burn.";
    QTest::newRow("external, field blank")
        << ".mp4" << true << "External"
        << "   " << none << "Select an external subtitle file to burn.";
    QTest::newRow("external file missing")
        << ".mp4" << true << "External"
        << "/no/such.srt" << none << "External subtitle file does not exist.";
    QTest::newRow("external path names a folder")
        << ".mp4" << true << "External"
        << "DIR" << none << "External subtitle file does not exist.";
    QTest::newRow("external file, blanks around it")
        << ".mp4" << true << "External"
        << "  SRT  "
        << std::optional<SubtitleSelection>(
               {.subtitle_path = "SRT", .subtitle_stream_index = {}, .subtitle_codec = "subrip"})
        << "";
    QTest::newRow("embedded track 2 of the listed input")
        << ".mkv" << true << "Embedded 2"
        << ""
        << std::optional<SubtitleSelection>({.subtitle_path = "",
                                             .subtitle_stream_index = 1,
                                             .subtitle_codec = "hdmv_pgs_subtitle"})
        << "";
}

void TestSubtitleTrackSelector::selection()
{
    QFETCH(QString, extension);
    QFETCH(bool, burn);
    QFETCH(QString, row);
    QFETCH(QString, file);
    QFETCH(std::optional<SubtitleSelection>, selection);
    QFETCH(QString, refusal);

    file.replace(QStringLiteral("SRT"), _srt);
    file.replace(QStringLiteral("DIR"), _dir.path());
    if (selection)
        selection->subtitle_path.replace(QStringLiteral("SRT"), _srt);

    Host host;
    host.extension = extension;
    SubtitleTrackSelector &s = *host.selector;
    s._populate_subtitle_tracks(two_track_info());
    s.burn_subtitles->setChecked(burn);
    host.choose(row);
    s.subtitle_file->setText(file);
    try {
        // "subrip" stands for what detect_subtitle_codec said of the external file.
        QCOMPARE(s._subtitle_selection(std::nullopt, QStringLiteral("subrip")), selection);
        QVERIFY(refusal.isEmpty());
    } catch (const UserError &error) {
        QCOMPARE(error.message(), refusal);
    }
}

void TestSubtitleTrackSelector::selection_checks_in_order()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    s.burn_subtitles->setChecked(true);
    // The page's output changed to one without video and nobody told the controls yet: the
    // output is refused before the missing track.
    host.extension = QStringLiteral(".flac");
    try {
        s._subtitle_selection(std::nullopt);
        QFAIL("no refusal");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), VIDEO_REFUSAL);
    }
}

// In a batch the list comes from the first input, but every input must hold the chosen track,
// and its own codec decides between text and picture burning.
void TestSubtitleTrackSelector::embedded_track_is_checked_and_typed_per_input()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    s._populate_subtitle_tracks(two_track_info());
    s.burn_subtitles->setChecked(true);
    host.choose(QStringLiteral("Embedded 2"));
    try {
        s._subtitle_selection(one_track_info("subrip"));
        QFAIL("no refusal");
    } catch (const UserError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Subtitle track 2 was not found in the input file."));
    }

    host.choose(QStringLiteral("Embedded 1"));
    QCOMPARE(s._subtitle_selection(one_track_info("DVD_SUBTITLE"))->subtitle_codec,
             QStringLiteral("dvd_subtitle"));
    // An input that could not be probed is checked against the listed (first) input.
    QCOMPARE(s._subtitle_selection(std::nullopt)->subtitle_codec, QStringLiteral("subrip"));
    // Nothing listed and nothing probed: the track cannot be found.
    s._populate_subtitle_tracks(std::nullopt);
    const SubtitleChoice stale{.burn = true,
                               .video_output = true,
                               .row = SubtitleTrackRow{.type = "embedded", .index = 0}};
    try {
        stale.selection_for(std::nullopt, QString());
        QFAIL("no refusal");
    } catch (const UserError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Subtitle track 1 was not found in the input file."));
    }
}

void TestSubtitleTrackSelector::external_file_to_detect_only_when_the_checks_before_pass()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    s.subtitle_file->setText(QStringLiteral(" %1 ").arg(_srt));
    host.choose(QStringLiteral("External"));
    QCOMPARE(s._subtitle_choice().file_to_detect(), QString()); // unchecked
    s.burn_subtitles->setChecked(true);
    QCOMPARE(s._subtitle_choice().file_to_detect(), _srt);
    s.subtitle_file->setText(_dir.path());
    QCOMPARE(s._subtitle_choice().file_to_detect(), QString()); // a folder
    s.subtitle_file->setText(_srt);
    host.choose(QStringLiteral("No subtitle"));
    QCOMPARE(s._subtitle_choice().file_to_detect(), QString());
}

void TestSubtitleTrackSelector::choice_is_a_copy_of_the_controls()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    s._populate_subtitle_tracks(two_track_info());
    s.burn_subtitles->setChecked(true);
    host.choose(QStringLiteral("Embedded 1"));
    const SubtitleChoice choice = s._subtitle_choice();
    s.burn_subtitles->setChecked(false);
    s._populate_subtitle_tracks(std::nullopt);
    QCOMPARE(choice.selection_for(std::nullopt, QString())->subtitle_stream_index,
             std::optional<int>(0));
}

QTEST_MAIN(TestSubtitleTrackSelector)
#include "test_subtitle_track_selector.moc"

/*
 * Drives the controls a page uses to burn subtitles into its output: a check box, a track list and
 * a row for an external file. Host plays the page and hands the selector a callback that returns
 * its output extension. A new extension sends no signal, so the widgets follow it only after
 * _on_subtitle_controls_change(), while _subtitle_choice() reads it at the moment of the call. The
 * tests act on the real widgets and then compare either the widgets' state or the SubtitleChoice
 * taken from them.
 */
#include "app/engine/media/probe.h"
#include "app/engine/system/user_error.h"
#include "app/widgets/common.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace reelsmith;

// Lets a Qt Test data column carry an optional row. The macro has to stand at global scope and
// before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(std::optional<reelsmith::SubtitleTrackRow>)

namespace {

// Given to the selector at construction and expected back unchanged, both in the choice and as the
// message of the thrown UserError.
const QString VIDEO_REFUSAL = QStringLiteral("Subtitle burn-in requires a video output format.");

// Comparing the whole list at once checks the number of rows, their order and their wording
// together.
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
    // The callback keeps the address of this Host and reads extension anew at each call. The
    // QWidget member makes Host impossible to copy or move, so that address stays good.
    Host()
        : selector(std::make_unique<SubtitleTrackSelector>(
              [this] { return extension; }, VIDEO_REFUSAL, &widget))
    {
    }

    // Selects the row whose text starts with prefix.
    void choose(const QString &prefix)
    {
        // The first match wins: with the two-track list, "Embedded 2" selects index 2, whose text
        // goes on with the codec name.
        for (int i = 0; i < selector->subtitle_track->count(); ++i) {
            if (selector->subtitle_track->itemText(i).startsWith(prefix)) {
                selector->subtitle_track->setCurrentIndex(i);
                return;
            }
        }
        // QFAIL marks the running test as failed but returns from choose() alone, so the caller
        // goes on with the row selected before.
        QFAIL(qPrintable(QStringLiteral("no row ") + prefix));
    }

    // The order of these members matters. The selector is built last, when its parent and the
    // extension already exist, and is destroyed first, while both are still there.
    QWidget widget;
    QString extension = QStringLiteral(".mp4");
    std::unique_ptr<SubtitleTrackSelector> selector;
};

} // namespace

class TestSubtitleTrackSelector : public QObject
{
    Q_OBJECT

private slots:
    void widgets_and_texts();
    void before_any_input_the_fixed_rows_offer_an_external_file();
    void list_shows_the_offered_rows_with_their_data();
    void audio_only_output_unchecks_and_disables();
    void refilling_the_list_updates_every_control();
    void browsing_replaces_the_path_only_when_a_file_is_chosen();

    void choice_holds_the_controls_data();
    void choice_holds_the_controls();
    void choice_reads_the_output_at_start();
    void choice_is_a_copy_of_the_controls();
};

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
    // Stops the test here if the layout is of another kind, as the checks below dereference the
    // pointer.
    QVERIFY(box);
    QCOMPARE(box->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(box->spacing(), 8);
    QCOMPARE(box->itemAt(0)->widget(), s.subtitle_file);
    QCOMPARE(box->stretch(0), 1);
    QCOMPARE(box->itemAt(1)->widget(), s.subtitle_browse);

    // The page places the three in this order.
    QVBoxLayout layout;
    // This layout belongs to no widget, so adding to it does not give the three a new parent. It
    // is declared after host and therefore goes away before them.
    s.add_to(&layout);
    QCOMPARE(layout.count(), 3);
    QCOMPARE(layout.itemAt(0)->widget(), s.burn_subtitles);
    QCOMPARE(layout.itemAt(1)->widget(), s.subtitle_track_row);
    QCOMPARE(layout.itemAt(2)->widget(), s.subtitle_file_row);

    // At construction: unchecked, the list disabled, the file row hidden.
    QVERIFY(s.burn_subtitles->isEnabled());
    QVERIFY(!s.subtitle_track->isEnabled());
    // isHidden() tells whether the row itself was hidden. isVisible() would be false for every
    // control here, because the parent widget is never shown.
    QVERIFY(s.subtitle_file_row->isHidden());
}

void TestSubtitleTrackSelector::before_any_input_the_fixed_rows_offer_an_external_file()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    // Nothing has been filled in yet, so the two fixed rows come from the constructor.
    QCOMPARE(row_texts(s.subtitle_track),
             (QStringList{"No subtitle track", "External subtitle file"}));
    // The row for no track carries an invalid QVariant, which sets it apart from the rows that
    // hold a SubtitleTrackRow.
    QVERIFY(!s.subtitle_track->itemData(0).isValid());

    s.burn_subtitles->setChecked(true);
    QVERIFY(s.subtitle_track->isEnabled());
    // Checking the box is not enough to show the file row; the external row must be selected as
    // well.
    QVERIFY(s.subtitle_file_row->isHidden());
    // The external row is at index 1 only while no embedded tracks stand between the fixed rows;
    // with two tracks it moves to index 3.
    s.subtitle_track->setCurrentIndex(1);
    QVERIFY(!s.subtitle_file_row->isHidden());
    // Unchecking hides the row again.
    s.burn_subtitles->setChecked(false);
    QVERIFY(s.subtitle_file_row->isHidden());
    QVERIFY(!s.subtitle_track->isEnabled());
}

// The rows come from the engine's subtitle_track_options; the list shows their texts and keeps
// what each stands for as its item data.
void TestSubtitleTrackSelector::list_shows_the_offered_rows_with_their_data()
{
    Host host;
    host.selector->_populate_subtitle_tracks(test::two_subtitle_tracks_info());
    const QComboBox *combo = host.selector->subtitle_track;
    QCOMPARE(row_texts(combo),
             (QStringList{"No subtitle track",
                          "Embedded 1: subrip (eng) - Forced - text",
                          "Embedded 2: hdmv_pgs_subtitle (und) - image-based",
                          "External subtitle file"}));
    QVERIFY(!combo->itemData(0).isValid());
    // The visible number counts from 1 and the stored index from 0: "Embedded 1" holds index 0 and
    // "Embedded 2" holds index 1.
    const auto first = combo->itemData(1).value<SubtitleTrackRow>();
    // value() returns a default row when the data has another type, so these comparisons also show
    // that a real row was stored.
    QCOMPARE(first.type, QStringLiteral("embedded"));
    QCOMPARE(first.index, 0);
    QCOMPARE(first.codec, QStringLiteral("subrip"));
    const auto second = combo->itemData(2).value<SubtitleTrackRow>();
    QCOMPARE(second.index, 1);
    QCOMPARE(second.codec, QStringLiteral("hdmv_pgs_subtitle"));
    QCOMPARE(combo->itemData(3).value<SubtitleTrackRow>().type, QStringLiteral("external"));
}

void TestSubtitleTrackSelector::audio_only_output_unchecks_and_disables()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    s.burn_subtitles->setChecked(true);
    s.subtitle_track->setCurrentIndex(1); // external
    QVERIFY(!s.subtitle_file_row->isHidden());

    // The upper-case spelling shows that the extension is matched without regard to case.
    host.extension = QStringLiteral(".MP3");
    // Changing the string notifies nobody, so the controls have to be told to read it again.
    s._on_subtitle_controls_change();
    QVERIFY(!s.burn_subtitles->isChecked());
    QVERIFY(!s.burn_subtitles->isEnabled());
    QVERIFY(!s.subtitle_track->isEnabled());
    QVERIFY(s.subtitle_file_row->isHidden());

    host.extension = QStringLiteral(".mkv");
    s._on_subtitle_controls_change();
    QVERIFY(s.burn_subtitles->isEnabled());
    // Returning to a video format enables the box but does not restore the tick, so the list stays
    // disabled too.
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

    s._populate_subtitle_tracks(test::two_subtitle_tracks_info());
    // A refill starts again at the first row; the earlier external choice is not carried over.
    QCOMPARE(s.subtitle_track->currentIndex(), 0);
    QVERIFY(s.subtitle_file_row->isHidden());
    // The box is still checked, and with a video output that keeps the list usable.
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
    // Replaces the file dialog, which would otherwise wait for a user. The lambda refers to locals
    // of this test, so the button may be clicked only while they exist.
    s.open_dialog = [&](const QString &caption, const QString &dir, const QString &filter) {
        asked << caption << dir << filter;
        return answer;
    };
    s.subtitle_file->setText(QStringLiteral("typed.srt"));
    // mouseClick delivers its events before it returns, so the result can be checked on the next
    // line.
    QTest::mouseClick(s.subtitle_browse, Qt::LeftButton);
    // The start folder is empty although the field holds "typed.srt": what was typed is not passed
    // to the dialog.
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

void TestSubtitleTrackSelector::choice_holds_the_controls_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<QString>("row");  // prefix of the row's text
    QTest::addColumn<QString>("file"); // the "Subtitle File" text
    QTest::addColumn<std::optional<SubtitleTrackRow>>("chosen");
    QTest::addColumn<QString>("path"); // the choice's external path

    // Only the type is set, so comparing with this row also requires the index and codec of the
    // external row to have their default values.
    const std::optional<SubtitleTrackRow> external = SubtitleTrackRow{.type = "external"};
    // An unchecked box does not empty the choice: row and path are still recorded, and burn alone
    // says that they are not wanted.
    QTest::newRow("unchecked") << ".mp4" << false << "External"
                               << "/subs/a.srt" << external << "/subs/a.srt";
    QTest::newRow("no track chosen: no row") << ".mp4" << true << "No subtitle"
                                             << "" << std::optional<SubtitleTrackRow>() << "";
    // Three blanks are trimmed to an empty path, while the external row stays chosen.
    QTest::newRow("external, field blank") << ".mp4" << true << "External"
                                           << "   " << external << "";
    // Only the outer blanks are removed; the one inside "a b.srt" belongs to the file name.
    QTest::newRow("external file, blanks around it")
        << ".mp4" << true << "External"
        << "  /subs/a b.srt  " << external << "/subs/a b.srt";
    QTest::newRow("embedded track 2 of the listed input")
        << ".mkv" << true << "Embedded 2"
        << ""
        << std::optional<SubtitleTrackRow>(
               {.type = "embedded", .index = 1, .codec = "hdmv_pgs_subtitle"})
        << "";
}

void TestSubtitleTrackSelector::choice_holds_the_controls()
{
    QFETCH(QString, extension);
    QFETCH(bool, burn);
    QFETCH(QString, row);
    QFETCH(QString, file);
    QFETCH(std::optional<SubtitleTrackRow>, chosen);
    QFETCH(QString, path);

    Host host;
    host.extension = extension;
    SubtitleTrackSelector &s = *host.selector;
    // Filling comes first because it resets the list to row 0 and would undo the selection made
    // below.
    s._populate_subtitle_tracks(test::two_subtitle_tracks_info());
    s.burn_subtitles->setChecked(burn);
    host.choose(row);
    s.subtitle_file->setText(file);

    const SubtitleChoice choice = s._subtitle_choice();
    QCOMPARE(choice.burn, burn);
    QVERIFY(choice.video_output);
    QCOMPARE(choice.video_refusal, VIDEO_REFUSAL);
    QCOMPARE(choice.row, chosen);
    QCOMPARE(choice.external_path, path);
    // The probe result the list was filled from stands in for an input that was not probed.
    QVERIFY(choice.listed_info);
    QCOMPARE(choice.listed_info->subtitle_streams().size(), std::size_t(2));
}

void TestSubtitleTrackSelector::choice_reads_the_output_at_start()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    // The list still stands on "No subtitle track", so two refusals are possible here and the test
    // can tell which comes first.
    s.burn_subtitles->setChecked(true);
    // The page's output changed to one without video and nobody told the controls yet: the
    // output is refused before the missing track.
    host.extension = QStringLiteral(".flac");
    QVERIFY(!s._subtitle_choice().video_output);
    try {
        s._subtitle_selection(std::nullopt);
        // Reached only when nothing was thrown; without it a missing refusal would pass unnoticed.
        QFAIL("no refusal");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), VIDEO_REFUSAL);
    }

    // A page that says itself whether its output carries video overrides the extension.
    QWidget parent;
    bool carries = false;
    // The extension names a video format while the fourth argument says no, so a false
    // video_output can come only from that callback.
    SubtitleTrackSelector own([] { return QStringLiteral(".mp4"); },
                              VIDEO_REFUSAL,
                              &parent,
                              [&carries] { return carries; });
    // The box is enabled although carries is false, so this answer does not disable it at
    // construction; it shows in the choice.
    QVERIFY(own.burn_subtitles->isEnabled());
    QVERIFY(!own._subtitle_choice().video_output);
    // No control is refreshed after this change: the callback is asked again for each choice.
    carries = true;
    QVERIFY(own._subtitle_choice().video_output);
}

void TestSubtitleTrackSelector::choice_is_a_copy_of_the_controls()
{
    Host host;
    SubtitleTrackSelector &s = *host.selector;
    s._populate_subtitle_tracks(test::two_subtitle_tracks_info());
    s.burn_subtitles->setChecked(true);
    host.choose(QStringLiteral("Embedded 1"));
    const SubtitleChoice choice = s._subtitle_choice();
    // Clears both sources, the tick and the embedded rows, after the choice was taken; a choice
    // that still looked at the widgets would now find no track.
    s.burn_subtitles->setChecked(false);
    s._populate_subtitle_tracks(std::nullopt);
    // No probe result is passed in, so the stream number has to come from what the choice kept:
    // "Embedded 1" is stream 0.
    QCOMPARE(choice.selection_for(std::nullopt, QString())->subtitle_stream_index,
             std::optional<int>(0));
}

// Creates the QApplication that widgets need before any test runs.
QTEST_MAIN(TestSubtitleTrackSelector)
#include "test_subtitle_track_selector.moc"

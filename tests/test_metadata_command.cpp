/*
 * Checks how build_metadata_command() turns form fields and custom tag text into ffmpeg arguments.
 * Each data row holds typed fields, custom text and the tag options they should give;
 * argument_list() sets these between a fixed head and the output path and compares the whole list,
 * so order counts as much as content. No ffmpeg is started, the paths are plain strings. The field
 * table is pinned in a test of its own because the order of the options follows it.
 */
#include "app/engine/commands/metadata_command.h"

#include <QHash>
#include <QTest>

using namespace reelsmith;

using Fields = QHash<QString, QString>;
// Lets the hash travel through QFETCH as a test column. The alias is needed: the comma in
// QHash<QString, QString> would split the macro's argument.
Q_DECLARE_METATYPE(Fields)

class TestMetadataCommand : public QObject
{
    Q_OBJECT

private slots:
    void fields_in_form_order();
    void argument_list_data();
    void argument_list();
};

void TestMetadataCommand::fields_in_form_order()
{
    const std::vector<std::pair<QString, QString>> expected{
        {"title", "Title"},
        {"artist", "Artist"},
        {"album", "Album"},
        {"album_artist", "Album Artist"},
        {"date", "Date / Year"},
        {"track", "Track Number"},
        {"genre", "Genre"},
        {"composer", "Composer"},
        {"comment", "Comment"},
        {"description", "Description"},
        {"copyright", "Copyright"},
        {"encoder", "Encoder"},
    };
    // The whole vector is compared, so an added, dropped, renamed or moved entry fails. The page
    // test counts on positions here: 8 is comment, 11 is encoder.
    QCOMPARE(METADATA_FIELDS, expected);
}

void TestMetadataCommand::argument_list_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("custom");
    // The options between the copy head and the output.
    QTest::addColumn<QStringList>("tags");

    QTest::newRow("nothing typed: a plain copy of every stream") << Fields{} << "" << QStringList{};
    // A QHash has no order of its own, so the order expected here can come only from
    // METADATA_FIELDS.
    QTest::newRow("fields follow the form's order, not the typing order")
        << Fields{{"encoder", "me"}, {"title", "My Film"}, {"date", "2024"}, {"artist", "Ann"}}
        << ""
        << QStringList{"-metadata",
                       "title=My Film",
                       "-metadata",
                       "artist=Ann",
                       "-metadata",
                       "date=2024",
                       "-metadata",
                       "encoder=me"};
    // A blank field yields no option at all, so -map_metadata 0 carries the source's value over.
    QTest::newRow("fields trimmed; blank ones keep the source's tag")
        << Fields{{"title", "  Spaced  "}, {"album", "   "}, {"genre", "\t"}, {"track", " 3\t"}}
        << "   " << QStringList{"-metadata", "title=Spaced", "-metadata", "track=3"};
    // Keys match by exact case: "Title" does not count as title.
    QTest::newRow("keys outside the form are not fields")
        << Fields{{"mood", "calm"}, {"Title", "x"}} << "" << QStringList{};
    // "year=" stays although its value is empty: ffmpeg deletes a tag that is set to nothing,
    // which a blank form field cannot ask for.
    QTest::newRow("custom pieces in typed order, pieces without '=' dropped")
        << Fields{} << "genre=Jazz;mood=calm;broken;year="
        << QStringList{"-metadata", "genre=Jazz", "-metadata", "mood=calm", "-metadata", "year="};
    // Only the ends of a piece are trimmed; the blanks around "=" in "a = b" stay.
    QTest::newRow("custom pieces trimmed, empty pieces dropped")
        << Fields{} << " ; a = b ;;  c=d  ; "
        << QStringList{"-metadata", "a = b", "-metadata", "c=d"};
    QTest::newRow("a field and a custom piece of one key: both, the custom one last")
        << Fields{{"title", "Field"}} << "title=Custom"
        << QStringList{"-metadata", "title=Field", "-metadata", "title=Custom"};
    QTest::newRow("unicode kept") << Fields{{"artist", "Dvořák"}, {"title", "東京 🎬"}}
                                  << "ключ=значение"
                                  << QStringList{"-metadata",
                                                 "title=東京 🎬",
                                                 "-metadata",
                                                 "artist=Dvořák",
                                                 "-metadata",
                                                 "ключ=значение"};
    // Each tag is one argument: no quoting, no shell, nothing split at a blank or a second "=".
    QTest::newRow("quotes and '=' inside values")
        << Fields{{"comment", "He said \"a=b\" and 'c'"}, {"description", "x = y = z"}}
        << "note=1+1=2;quote=\"it's\""
        << QStringList{"-metadata",
                       "comment=He said \"a=b\" and 'c'",
                       "-metadata",
                       "description=x = y = z",
                       "-metadata",
                       "note=1+1=2",
                       "-metadata",
                       "quote=\"it's\""};
}

void TestMetadataCommand::argument_list()
{
    QFETCH(Fields, fields);
    QFETCH(QString, custom);
    QFETCH(QStringList, tags);

    // -map 0 takes all streams of the input and -c copy leaves them unencoded. The tag options
    // must stand before the output path, as ffmpeg applies options to the file that follows them.
    const QStringList expected =
        QStringList{"-i", "/in/clip.mkv", "-map", "0", "-c", "copy", "-map_metadata", "0"} + tags +
        QStringList{"/out/clip.mkv"};
    QCOMPARE(build_metadata_command({
                 .input_path = "/in/clip.mkv",
                 .output_path = "/out/clip.mkv",
                 .fields = fields,
                 .custom_tags = custom,
             }),
             expected);
}

QTEST_GUILESS_MAIN(TestMetadataCommand)
#include "test_metadata_command.moc"

/*
 * Checks how the format tags of a media file are read through ffprobe, from the raw JSON up to
 * whole runs of the program. The table-driven tests feed literal JSON to parse_format_tags and
 * literal tag lists to tag_field_text, so they start no process. The other tests call
 * read_format_tags on real clips, on unreadable paths, and with ffprobe replaced by a script
 * through FfmpegDirGuard. They share one temporary folder, which initTestCase checks first, and
 * keep apart in it by using different file and folder names.
 */
#include "app/engine/media/format_tags.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace reelsmith;

// Lets a test data column hold a TagMap, since addColumn and QFETCH work through Qt's meta-type
// system. It has to stand at global scope because the macro specializes a Qt template.
Q_DECLARE_METATYPE(reelsmith::TagMap)

class TestFormatTags : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test finds the rows of a test by the _data suffix, so parse and parse_data have to be
    // renamed together.
    void parse_data();
    void parse();
    void field_text_data();
    void field_text();
    void reads_tags_in_ffprobe_order();
    void a_file_without_tags_reads_empty();
    void a_file_ffprobe_cannot_read_reads_empty();
    void asks_ffprobe_for_the_format_only_and_ignores_its_exit_status();
    void a_cancelled_read_ends_ffprobe();

private:
    QTemporaryDir _dir;
};

void TestFormatTags::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
}

void TestFormatTags::cleanupTestCase()
{
    // A warning raised in any test fails here at the end, not in the test that caused it.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestFormatTags::parse_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<TagMap>("tags");

    // Sorted by name these would read ALPHA, ARTIST, ZEBRA, title, as QJsonObject would return
    // them.
    QTest::newRow("print order kept, not sorted")
        << QByteArray(R"({"format": {"tags": {"title": "T", "ARTIST": "A", "ZEBRA": "1", )"
                      R"("ALPHA": "2"}}})")
        << TagMap{{"title", "T"}, {"ARTIST", "A"}, {"ZEBRA", "1"}, {"ALPHA", "2"}};
    QTest::newRow("names keep their case")
        << QByteArray(R"({"format": {"tags": {"Title": "x", "title": "y"}}})")
        << TagMap{{"Title", "x"}, {"title", "y"}};
    QTest::newRow("unicode escapes and raw UTF-8")
        << QByteArray(R"({"format": {"tags": {"artist": "Dvo\u0159\u00e1k", "title": "東京"}}})")
        << TagMap{{"artist", "Dvořák"}, {"title", "東京"}};
    QTest::newRow("values that are not strings shown as JSON text")
        << QByteArray(R"({"format": {"tags": {"track": 3, "live": true, "gain": -1.5}}})")
        << TagMap{{"track", "3"}, {"live", "true"}, {"gain", "-1.5"}};
    QTest::newRow("no tags member")
        << QByteArray(R"({"format": {"format_name": "flac"}})") << TagMap{};
    QTest::newRow("no format member") << QByteArray(R"({"streams": []})") << TagMap{};
    QTest::newRow("tags not an object")
        << QByteArray(R"({"format": {"tags": ["title", "x"]}})") << TagMap{};
    QTest::newRow("format not an object") << QByteArray(R"({"format": "mp4"})") << TagMap{};
    QTest::newRow("empty object ffprobe prints for a file it cannot read")
        << QByteArray("{\n\n}\n") << TagMap{};
    QTest::newRow("not JSON") << QByteArray("Invalid data found when processing input") << TagMap{};
    QTest::newRow("nothing printed") << QByteArray() << TagMap{};
    // The literal is split after \xff because the b would otherwise be taken as one more hex
    // digit. The byte becomes U+FFFD, while its neighbours a and b and the later genre tag
    // survive.
    QTest::newRow("an invalid byte loses only itself")
        << QByteArray("{\"format\": {\"tags\": {\"title\": \"a\xff"
                      "b\", \"genre\": \"Jazz\"}}}")
        << TagMap{{"title", QStringLiteral("a\uFFFDb")}, {"genre", "Jazz"}};
}

void TestFormatTags::parse()
{
    QFETCH(QByteArray, output);
    QFETCH(TagMap, tags);
    QCOMPARE(parse_format_tags(output), tags);
}

void TestFormatTags::field_text_data()
{
    QTest::addColumn<TagMap>("tags");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("exact name") << TagMap{{"title", "a"}, {"TITLE", "b"}} << "title"
                                << "a";
    QTest::newRow("upper case when the exact name is missing") << TagMap{{"TITLE", "b"}} << "title"
                                                               << "b";
    // An empty value counts as missing: title gives "", so the lookup goes on to TITLE and returns
    // b.
    QTest::newRow("upper case when the exact name is empty")
        << TagMap{{"title", ""}, {"TITLE", "b"}} << "title"
        << "b";
    QTest::newRow("upper case of a key with an underscore")
        << TagMap{{"ALBUM_ARTIST", "Band"}} << "album_artist"
        << "Band";
    // Only the key as given and its upper-case form are tried, so this is no case-insensitive
    // search.
    QTest::newRow("other spellings do not count")
        << TagMap{{"Title", "x"}, {"tItLe", "y"}} << "title"
        << "";
    QTest::newRow("both empty") << TagMap{{"title", ""}, {"TITLE", ""}} << "title"
                                << "";
    QTest::newRow("no tags") << TagMap{} << "encoder"
                             << "";
}

void TestFormatTags::field_text()
{
    QFETCH(TagMap, tags);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(tag_field_text(tags, key), text);
}

void TestFormatTags::reads_tags_in_ffprobe_order()
{
    const QString clip = _dir.filePath(QStringLiteral("tagged.mkv"));
    QVERIFY(test::make_clip(clip,
                            1,
                            {"-c:v",
                             "mpeg4",
                             "-c:a",
                             "libvorbis",
                             "-shortest",
                             "-metadata",
                             "zebra=stripes",
                             "-metadata",
                             "title=Ünïcode title",
                             "-metadata",
                             "alpha=first letter"},
                            true,
                            QStringLiteral("160x120")));

    // What ffprobe itself prints, in its order.
    QString printed;
    QCOMPARE(test::run_program(QStringLiteral("ffprobe"),
                               {"-v", "quiet", "-print_format", "json", "-show_format", clip},
                               &printed),
             0);
    // Cuts the printed text from "tags" to the first closing brace, which holds only while no tag
    // value contains a brace of its own.
    const qsizetype start = printed.indexOf(QStringLiteral("\"tags\""));
    QVERIFY(start >= 0);
    const QString block = printed.mid(start, printed.indexOf(u'}', start) - start);
    QStringList printed_names;
    // Matches a quoted name only when a quoted value follows, so "tags" itself, followed by a
    // brace, is not taken for a tag.
    const QRegularExpression name(QStringLiteral("\"([^\"]+)\": \""));
    for (auto match = name.globalMatch(block); match.hasNext();)
        printed_names << match.next().captured(1);

    const TagMap tags = read_format_tags(clip);
    QStringList names;
    for (const auto &[tag, value] : tags)
        names << tag;
    QCOMPARE(names, printed_names);
    QStringList sorted = names;
    sorted.sort();
    QVERIFY2(names != sorted, qPrintable(names.join(u' '))); // the order means something here
    // Matroska keeps title in lower case and writes the other tags in upper case.
    QCOMPARE(tag_value(tags, QStringLiteral("title")), QStringLiteral("Ünïcode title"));
    QCOMPARE(tag_value(tags, QStringLiteral("ZEBRA")), QStringLiteral("stripes"));
    QCOMPARE(tag_field_text(tags, QStringLiteral("encoder")), tag_value(tags, "ENCODER"));
    // Keeps the comparison above from passing on two empty texts. Lavf is how libavformat signs
    // the files it writes.
    QVERIFY(tag_value(tags, QStringLiteral("ENCODER")).startsWith(QStringLiteral("Lavf")));
}

void TestFormatTags::a_file_without_tags_reads_empty()
{
    const QString clip = _dir.filePath(QStringLiteral("plain.flac"));
    QVERIFY(test::make_untagged_flac(clip));
    QCOMPARE(read_format_tags(clip), TagMap{});
}

void TestFormatTags::a_file_ffprobe_cannot_read_reads_empty()
{
    const QString broken = _dir.filePath(QStringLiteral("broken.mp4"));
    QVERIFY(test::write_file(broken, "this is no media file\n"));
    QCOMPARE(read_format_tags(broken), TagMap{});
    QCOMPARE(read_format_tags(_dir.filePath(QStringLiteral("missing.mkv"))), TagMap{});
}

void TestFormatTags::asks_ffprobe_for_the_format_only_and_ignores_its_exit_status()
{
    const QString tools = _dir.filePath(QStringLiteral("fake"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(!test::write_fake_ffprobe(tools, R"({"format": {"tags": {"title": "Kept"}}})", 1)
                 .isEmpty());
    // Declared outside the block so that the result outlives the guard, which covers only the
    // read.
    TagMap tags;
    {
        const test::FfmpegDirGuard fake(tools);
        tags = read_format_tags(QStringLiteral("/media/some file.mkv"));
    }

    QCOMPARE(tags, (TagMap{{"title", "Kept"}}));
    QFile arguments(QDir(tools).filePath(QStringLiteral("arguments.txt")));
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    // The whole list is compared, so an added option fails the test. The blank in the path shows
    // that it arrives as one argument.
    QCOMPARE(QString::fromUtf8(arguments.readAll()).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{
                 "-v", "quiet", "-print_format", "json", "-show_format", "/media/some file.mkv"}));
}

void TestFormatTags::a_cancelled_read_ends_ffprobe()
{
    // An ffprobe that hangs with the probed path in its command line.
    const QString tools = _dir.filePath(QStringLiteral("hanging"));
    // exec replaces the shell, so the sleeping Python is the very process that has to be ended.
    // Python ignores the extra "$last" argument, but it makes the process findable by path.
    QVERIFY(!test::wrap_ffprobe(
                 tools, QStringLiteral("exec python3 -c 'import time; time.sleep(60)' \"$last\""))
                 .isEmpty());
    const test::FfmpegDirGuard hanging(tools);
    const QString path = _dir.filePath(QStringLiteral("hanging-marker.mkv"));

    std::atomic<bool> cancelled{false};
    // Starts out filled, so that the final comparison with an empty map proves the read returned
    // and assigned its result.
    TagMap tags{{"stale", "x"}};
    std::unique_ptr<QThread> reader(
        QThread::create([&] { tags = read_format_tags(path, &cancelled); }));
    reader->start();
    // The outcome is only stored here and checked after the wait: a failing QVERIFY would return
    // at once and destroy a QThread that is still running, which Qt treats as fatal.
    const bool hung =
        QTest::qWaitFor([&] { return !test::processes_matching(path).isEmpty(); }, 10000);
    QElapsedTimer timer;
    timer.start();
    cancelled.store(true);
    // The thread writes tags without a lock, so the map may be read only once this wait has
    // succeeded.
    QVERIFY(reader->wait(20000));
    QVERIFY(hung);
    // Far below the 60 seconds the script sleeps, so a read that merely waited for ffprobe to
    // finish cannot pass.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(tags, TagMap{});
    QVERIFY(test::processes_matching(path).isEmpty());
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFormatTags)
#include "test_format_tags.moc"

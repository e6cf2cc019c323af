/*
 * Checks how ffprobe's JSON answer becomes a MediaInfo, and how values such as duration text,
 * codecs, the main video stream, frame rate and rotation are read from it. Pure conversions run on
 * hand-written JSON. Process handling runs against a scripted ffprobe placed on PATH, and the
 * remaining tests probe small media files that initTestCase makes with the real ffmpeg. Those
 * files and the scripts live in one shared temporary folder, and an empty path member tells a test
 * that its file was not made, so it skips itself.
 */
#include "app/engine/media/frame_rate.h"
#include "app/engine/media/probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <tuple>

using namespace reelsmith;

// Lets a Json travel inside a QVariant, which addColumn<Json> and QFETCH(Json, ...) rely on. The
// macro has to stand at global scope, hence the fully qualified type name.
Q_DECLARE_METATYPE(reelsmith::Json)

namespace {

// Fills in nothing but the streams, so tests of the derived values need neither a process nor a
// file. The literal must be a JSON list, and its order becomes the stream order.
MediaInfo record_with_streams(const char *streams_json)
{
    MediaInfo info;
    for (const Json &stream : Json::parse(streams_json))
        info.streams.push_back(stream);
    return info;
}

// Json has no QTest printer, and QCOMPARE on it trips over Qt's implicit conversions.
QString dumped(const Json &value)
{
    return QString::fromStdString(value.dump());
}

// The caller must make sure that four bytes exist from `at` on, since nothing is checked here. The
// bytes 00 00 01 20 give 0x120, which is 288.
quint32 read_be32(const QByteArray &data, qsizetype at)
{
    // Plain char may be signed, and a byte of 0x80 or more would then sign-extend and spoil the
    // upper bits of the result.
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData() + at);
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) |
           quint32(bytes[3]);
}

// The boxes directly inside data[begin, end) as (type, offset, size); empty when malformed.
QList<std::tuple<QByteArray, qsizetype, qsizetype>>
boxes_in(const QByteArray &data, qsizetype begin, qsizetype end)
{
    // An empty range also gives an empty list, so callers cannot tell it from a malformed one. For
    // a range of 40 bytes holding boxes of 24 and 16 bytes, the result has offsets 0 and 24.
    QList<std::tuple<QByteArray, qsizetype, qsizetype>> boxes;
    // Each box starts with a 4-byte size, which counts the header too, and a 4-byte type. The next
    // box begins where that size ends.
    for (qsizetype at = begin; at < end;) {
        if (end - at < 8)
            return {};
        const qsizetype size = read_be32(data, at);
        // A size below 8 cannot cover its own header, and a size of 0 would keep the loop in place
        // forever. MP4's special sizes 0 (to the end of the file) and 1 (a 64-bit size follows)
        // are refused here as well.
        if (size < 8 || at + size > end)
            return {};
        boxes.append({data.mid(at + 4, 4), at, size});
        at += size;
    }
    return boxes;
}

// ffmpeg writes an MP4's cover art (the "udta" box) after the video track, and ffprobe numbers
// streams in box order, so no muxer produces a file whose cover art comes first. Moving "udta"
// in front of the tracks inside "moov" gives one; with "moov" after the media data no chunk
// offset changes.
bool move_cover_art_first(const QString &source, const QString &target)
{
    // Returns false when the source cannot be opened, when it has no "moov" that can be
    // rearranged, or when writing the target fails. The source itself is only read.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    for (const auto &[type, offset, size] : boxes_in(data, 0, data.size())) {
        if (type != "moov")
            continue;
        // Skips the 8 header bytes of "moov" itself, so that the walk starts at its first child.
        const auto children = boxes_in(data, offset + 8, offset + size);
        QByteArray header;
        QByteArray cover;
        QByteArray rest;
        // Sorts the children into three groups. Those in `rest` keep their relative order, so the
        // tracks stay in sequence among themselves.
        for (const auto &[child_type, child_offset, child_size] : children) {
            const QByteArray box = data.mid(child_offset, child_size);
            if (child_type == "mvhd")
                header = box;
            else if (child_type == "udta")
                cover = box;
            else
                rest += box;
        }
        // Malformed children end up here too, because boxes_in then returns an empty list and both
        // parts stay empty.
        if (header.isEmpty() || cover.isEmpty())
            return false;
        // The old 8-byte header can be reused because the children are only reordered and their
        // total size stays the same. "mvhd" stays in front, and the cover art comes directly after
        // it, before the tracks.
        const QByteArray moov = data.mid(offset, 8) + header + cover + rest;
        return test::write_file(target, data.left(offset) + moov + data.mid(offset + size));
    }
    return false;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first. A slot
// whose name ends in _data supplies the rows for the slot of the same name without that ending, so
// the two have to be renamed together.
class TestProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Pure conversions and derived values.
    void duration_str_data();
    void duration_str();
    void safe_float_data();
    void safe_float();
    void safe_int_data();
    void safe_int();
    void stream_lists_keep_order_and_kind();
    void summaries_data();
    void summaries();
    void primary_video_stream_index_data();
    void primary_video_stream_index();
    void primary_video_stream_index_of_absent_record();

    // probe_file with a stand-in ffprobe.
    void runs_ffprobe_with_exact_arguments();
    void answer_shapes_data();
    void answer_shapes();
    void format_values_given_as_text();
    void no_ffprobe_found_data();
    void no_ffprobe_found();

    // probe_file with the real ffprobe on files made here.
    void probes_a_normal_clip();
    void probes_audio_with_cover_art();
    void skips_cover_art_that_comes_first();
    void file_without_duration();
    void files_ffprobe_cannot_read_data();
    void files_ffprobe_cannot_read();

    // The rate members of a stream record, as Merge and Screenshots read them.
    void frame_rates_data();
    void frame_rates();

    // The turn of a video stream, as Merge reads it.
    void rotations_data();
    void rotations();

private:
    // Gives the path of the script, or an empty string on failure. Callers have to check for that
    // themselves and then put the script's folder on PATH.
    QString fake_ffprobe(const QString &answer_body, int exit_code = 0);

    // Owns everything the tests write. The folder is deleted together with the test object, so the
    // paths below are valid only during the run.
    QTemporaryDir _dir;
    // This path and the three after it stay empty when ffmpeg or ffprobe is missing.
    QString _clip;
    QString _song;
    QString _cover_first;
    QString _raw_h264;
};

// Prepares the settings folder and the media files once for all tests. A failed check here stops
// the whole run, since Qt Test does not go on to the test functions after initTestCase fails.
void TestProbe::initTestCase()
{
    QVERIFY(_dir.isValid());
    // An empty settings folder: no chosen FFmpeg folder, so the search goes to PATH.
    QVERIFY(QDir().mkpath(_dir.filePath("appdata")));
    // Has to come before the first probe, or the search for ffprobe could depend on the settings
    // of the person running the tests.
    test::use_settings_root(_dir.filePath("appdata"));

    // Returns instead of calling QSKIP, because a skip in initTestCase would skip every test in
    // the class, including those that need no ffmpeg.
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
        QStandardPaths::findExecutable("ffprobe").isEmpty())
        return;

    // The length of two seconds is what probes_a_normal_clip compares the reported duration with.
    _clip = _dir.filePath("clip.mp4");
    QVERIFY(test::make_clip(_clip, 2.0));

    // One red frame of 64x48 serves as the picture for both the song and the film. Its size
    // differs from the film's 320x240, so a resolution shows which stream it came from.
    const QString cover = _dir.filePath("cover.png");
    QCOMPARE(test::run_program("ffmpeg",
                               {"-y",
                                "-hide_banner",
                                "-loglevel",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "color=c=red:s=64x48",
                                "-frames:v",
                                "1",
                                cover}),
             0);

    // The two -map options take the tone from the first input and the picture from the second. The
    // attached_pic disposition marks the picture as cover art, although ffprobe still lists it as
    // a video stream.
    _song = _dir.filePath("song.mp3");
    QCOMPARE(test::run_program("ffmpeg",
                               {"-y",
                                "-hide_banner",
                                "-loglevel",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=440:duration=1",
                                "-i",
                                cover,
                                "-map",
                                "0",
                                "-map",
                                "1",
                                "-c:a",
                                "libmp3lame",
                                "-c:v",
                                "mjpeg",
                                "-disposition:v",
                                "attached_pic",
                                _song}),
             0);

    // Here the picture is the second video stream, so the codecs are set per stream: mpeg4 for the
    // film and mjpeg for the cover. The differing names let skips_cover_art_that_comes_first prove
    // the order after the boxes are moved.
    const QString film = _dir.filePath("film.mp4");
    QCOMPARE(test::run_program("ffmpeg",
                               {"-y",
                                "-hide_banner",
                                "-loglevel",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=320x240:rate=25:duration=1",
                                "-i",
                                cover,
                                "-map",
                                "0",
                                "-map",
                                "1",
                                "-c:v:0",
                                "mpeg4",
                                "-c:v:1",
                                "mjpeg",
                                "-disposition:v:1",
                                "attached_pic",
                                film}),
             0);
    // Fails the setup if the film does not have the expected box layout, so the test that needs
    // this order cannot run on a file with the usual one.
    _cover_first = _dir.filePath("cover_first.mp4");
    QVERIFY(move_cover_art_first(film, _cover_first));

    // A bare H.264 stream has no container to state a length, which makes it the sample for a
    // missing duration.
    _raw_h264 = _dir.filePath("raw.h264");
    QVERIFY(test::make_clip(_raw_h264, 1.0, {"-c:v", "libx264"}, false));
}

// Writes a script that stands in for ffprobe, with the given answer and exit status. In a test
// without rows the data tag is null, which becomes an empty string, so the folder name then just
// ends in a dash.
QString TestProbe::fake_ffprobe(const QString &answer_body, int exit_code)
{
    // One folder per test function and data row, so no run sees another's arguments.
    const QString folder = _dir.filePath(
        QStringLiteral("fake-%1-%2")
            .arg(QString::fromLatin1(QTest::currentTestFunction()),
                 QString::fromLatin1(QTest::currentDataTag())));
    // QVERIFY returns without a value and so cannot be used in a function that returns a QString.
    // The empty string hands the failure to the caller, which checks it.
    if (!QDir().mkpath(folder))
        return QString();
    return test::write_fake_ffprobe(folder, answer_body.toUtf8(), exit_code);
}

void TestProbe::duration_str_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("expected");

    // 3725.5 seconds are one hour (3600), two minutes (120) and 5.5 seconds, each padded to at
    // least two digits.
    QTest::newRow("hour, minutes, fraction") << 3725.5 << "01:02:05.500";
    QTest::newRow("under a minute") << 59.5 << "00:00:59.500";
    QTest::newRow("quarter second") << 0.25 << "00:00:00.250";
    QTest::newRow("exact minute") << 60.0 << "00:01:00.000";
    QTest::newRow("exact hour") << 3600.0 << "01:00:00.000";
    // Two digits are a minimum and not a limit: 360000 / 3600 gives 100 hours, which are neither
    // cut nor turned into days.
    QTest::newRow("hours beyond two digits") << 360000.0 << "100:00:00.000";
    QTest::newRow("many hours") << 36000000.0 << "10000:00:00.000";
    // printf-style rounding: an exact binary tie rounds to even (QString::asprintf gives .063).
    QTest::newRow("binary tie rounds to even") << 0.0625 << "00:00:00.062";
    QTest::newRow("rounding up") << 1.2346 << "00:00:01.235";
    // The seconds are rounded on their own, as the format says.
    QTest::newRow("seconds round up to 60") << 59.9996 << "00:00:60.000";
    // A positive duration is printed even when it rounds to nothing at three decimals. The text
    // N/A is for zero, as in the next row, and for negative values.
    QTest::newRow("tiny") << 0.0001 << "00:00:00.000";
    QTest::newRow("zero") << 0.0 << "N/A";
    QTest::newRow("negative") << -5.0 << "N/A";
}

void TestProbe::duration_str()
{
    QFETCH(double, duration);
    QFETCH(QString, expected);
    MediaInfo info;
    info.duration = duration;
    QCOMPARE(info.duration_str(), expected);
}

// The rows from "N/A" down expect the fallback of -1.0 that safe_float passes in. No valid row has
// that value, so a conversion and a fallback cannot be mistaken for each other.
void TestProbe::safe_float_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("float") << Json(12.5) << 12.5;
    QTest::newRow("integer") << Json(7) << 7.0;
    QTest::newRow("negative integer") << Json(-7) << -7.0;
    QTest::newRow("text") << Json("12.5") << 12.5;
    QTest::newRow("text with blanks") << Json(" \t42 \n") << 42.0;
    QTest::newRow("text with sign") << Json("-3.25") << -3.25;
    QTest::newRow("text with plus") << Json("+2") << 2.0;
    QTest::newRow("exponent") << Json("1e3") << 1000.0;
    QTest::newRow("negative exponent") << Json("2.5E-1") << 0.25;
    QTest::newRow("leading point") << Json(".5") << 0.5;
    QTest::newRow("trailing point") << Json("5.") << 5.0;
    QTest::newRow("N/A") << Json("N/A") << -1.0;
    QTest::newRow("empty text") << Json("") << -1.0;
    QTest::newRow("blank text") << Json("  ") << -1.0;
    // Common number parsers accept "inf" and "nan", but such a value would spread through later
    // arithmetic. Both have to give the fallback, as does hexadecimal text, which C's strtod would
    // read as 16.
    QTest::newRow("inf text") << Json("inf") << -1.0;
    QTest::newRow("nan text") << Json("nan") << -1.0;
    QTest::newRow("hexadecimal") << Json("0x10") << -1.0;
    QTest::newRow("trailing garbage") << Json("12abc") << -1.0;
    QTest::newRow("bare exponent") << Json("1e") << -1.0;
    QTest::newRow("only a point") << Json(".") << -1.0;
    QTest::newRow("comma decimal") << Json("12,5") << -1.0;
    // A boolean is not treated as a number, so true must not turn into 1.0.
    QTest::newRow("true") << Json(true) << -1.0;
    QTest::newRow("null") << Json() << -1.0;
    QTest::newRow("object") << Json::object({{"a", 1}}) << -1.0;
    QTest::newRow("list") << Json::array({1}) << -1.0;
}

void TestProbe::safe_float()
{
    QFETCH(Json, value);
    QFETCH(double, expected);
    // QCOMPARE allows a tiny relative difference between doubles, so decimal text need not convert
    // to the very same bits.
    QCOMPARE(_safe_float(value, -1.0), expected);
}

void TestProbe::safe_int_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("integer") << Json(42) << qint64(42);
    // 2 to the power of 40 does not fit in 32 bits, so this row fails if the value passes through
    // an int on the way.
    QTest::newRow("64-bit integer") << Json(qint64(1) << 40) << (qint64(1) << 40);
    QTest::newRow("text") << Json("42") << qint64(42);
    QTest::newRow("text with blanks") << Json(" 42 ") << qint64(42);
    QTest::newRow("negative text") << Json("-3") << qint64(-3);
    QTest::newRow("text with plus") << Json("+7") << qint64(7);
    // A JSON float is cut, so 12.9 gives 12 and -12.9 gives -12, where rounding down would give
    // -13. Text is stricter: "12.5" and "1e3" below are refused rather than shortened.
    QTest::newRow("float cut toward zero") << Json(12.9) << qint64(12);
    QTest::newRow("negative float cut toward zero") << Json(-12.9) << qint64(-12);
    QTest::newRow("text with a decimal point") << Json("12.5") << qint64(-1);
    QTest::newRow("text with exponent") << Json("1e3") << qint64(-1);
    QTest::newRow("N/A") << Json("N/A") << qint64(-1);
    QTest::newRow("empty text") << Json("") << qint64(-1);
    QTest::newRow("sign only") << Json("-") << qint64(-1);
    // This is 2 to the power of 63, one more than the largest qint64.
    QTest::newRow("text beyond 64 bits") << Json("9223372036854775808") << qint64(-1);
    QTest::newRow("unsigned beyond 64-bit signed")
        << Json(std::numeric_limits<std::uint64_t>::max()) << qint64(-1);
    // Casting a double that is out of range to an integer is undefined behavior in C++, so such a
    // value has to be refused before any cast.
    QTest::newRow("float beyond 64 bits") << Json(1e300) << qint64(-1);
    QTest::newRow("true") << Json(true) << qint64(-1);
    QTest::newRow("false") << Json(false) << qint64(-1);
    QTest::newRow("null") << Json() << qint64(-1);
    QTest::newRow("object") << Json::object() << qint64(-1);
}

void TestProbe::safe_int()
{
    QFETCH(Json, value);
    QFETCH(qint64, expected);
    QCOMPARE(_safe_int(value, -1), expected);
}

void TestProbe::stream_lists_keep_order_and_kind()
{
    // The kinds are interleaved, so a list that is sorted or grouped differently would show.
    // Stream 3 has a kind without a list and stream 6 has no kind at all, and neither may appear
    // in the results.
    const MediaInfo info = record_with_streams(R"([
        {"index": 0, "codec_type": "audio", "codec_name": "aac"},
        {"index": 1, "codec_type": "video", "codec_name": "h264"},
        {"index": 2, "codec_type": "subtitle", "codec_name": "subrip"},
        {"index": 3, "codec_type": "data"},
        {"index": 4, "codec_type": "audio", "codec_name": "ac3"},
        {"index": 5, "codec_type": "subtitle", "codec_name": "ass"},
        {"index": 6}
    ])");
    // In this record each "index" equals the stream's position, so the numbers show which streams
    // were chosen and in what order.
    auto indexes = [](const std::vector<Json> &streams) {
        QList<int> found;
        for (const Json &stream : streams)
            found.append(stream.at("index").get<int>());
        return found;
    };
    QCOMPARE(indexes(info.video_streams()), QList<int>({1}));
    QCOMPARE(indexes(info.audio_streams()), QList<int>({0, 4}));
    QCOMPARE(indexes(info.subtitle_streams()), QList<int>({2, 5}));
    // Streams are kept whole.
    QCOMPARE(dumped(info.subtitle_streams().at(1)), dumped(info.streams.at(5)));
}

void TestProbe::summaries_data()
{
    QTest::addColumn<QString>("streams");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("video_codec");
    QTest::addColumn<QString>("audio_codec");

    QTest::newRow("no streams") << "[]"
                                << "N/A"
                                << "N/A"
                                << "N/A";
    QTest::newRow("video and audio")
        << R"([{"codec_type": "video", "codec_name": "h264", "width": 1920, "height": 1080},
               {"codec_type": "audio", "codec_name": "aac"}])"
        << "1920x1080"
        << "h264"
        << "aac";
    QTest::newRow("audio only") << R"([{"codec_type": "audio", "codec_name": "flac"}])"
                                << "N/A"
                                << "N/A"
                                << "flac";
    // Width and height must both be present and above zero. The first stream has width 0 and the
    // second lacks a height, so the third gives 320x240. The codec follows another rule and still
    // comes from the first stream, "a".
    QTest::newRow("resolution from the first sized video stream")
        << R"([{"codec_type": "video", "codec_name": "a", "width": 0, "height": 480},
               {"codec_type": "video", "codec_name": "b", "width": 640},
               {"codec_type": "video", "codec_name": "c", "width": 320, "height": 240}])"
        << "320x240"
        << "a"
        << "N/A";
    // A first stream without a codec name gives N/A, and the h264 and aac of the later streams are
    // not used in its place.
    QTest::newRow("codec of the first stream only")
        << R"([{"codec_type": "video", "width": 64, "height": 64},
               {"codec_type": "video", "codec_name": "h264"},
               {"codec_type": "audio"},
               {"codec_type": "audio", "codec_name": "aac"}])"
        << "64x64"
        << "N/A"
        << "N/A";
    // These summaries ignore the attached_pic mark, unlike get_primary_video_stream_index, which
    // prefers a stream without it.
    QTest::newRow("cover art counts like any video")
        << R"([{"codec_type": "audio", "codec_name": "mp3"},
               {"codec_type": "video", "codec_name": "mjpeg", "width": 500, "height": 500,
                "disposition": {"attached_pic": 1}}])"
        << "500x500"
        << "mjpeg"
        << "mp3";
}

void TestProbe::summaries()
{
    QFETCH(QString, streams);
    QFETCH(QString, resolution);
    QFETCH(QString, video_codec);
    QFETCH(QString, audio_codec);
    const MediaInfo info = record_with_streams(streams.toUtf8().constData());
    QCOMPARE(info.resolution(), resolution);
    QCOMPARE(info.video_codec(), video_codec);
    QCOMPARE(info.audio_codec(), audio_codec);
}

void TestProbe::primary_video_stream_index_data()
{
    QTest::addColumn<QString>("streams");
    QTest::addColumn<int>("expected"); // -1: no index

    QTest::newRow("no streams") << "[]" << -1;
    QTest::newRow("audio only") << R"([{"index": 0, "codec_type": "audio"}])" << -1;
    // The result is the stream's "index" value and not its place among the video streams, which
    // would be 0 here.
    QTest::newRow("index counts over all streams")
        << R"([{"index": 0, "codec_type": "audio"}, {"index": 1, "codec_type": "video"}])" << 1;
    QTest::newRow("cover art first, film second")
        << R"([{"index": 0, "codec_type": "video", "disposition": {"attached_pic": 1}},
               {"index": 1, "codec_type": "video", "disposition": {"attached_pic": 0}}])"
        << 1;
    // The mark counts when it is true or a nonzero number. In these rows stream 0 is passed over
    // if marked, giving 1, and otherwise returned as 0.
    QTest::newRow("attached_pic true") << R"([
        {"index": 0, "codec_type": "video", "disposition": {"attached_pic": true}},
        {"index": 1, "codec_type": "video"}])"
                                       << 1;
    QTest::newRow("attached_pic 2 is true") << R"([
        {"index": 0, "codec_type": "video", "disposition": {"attached_pic": 2}},
        {"index": 1, "codec_type": "video"}])"
                                            << 1;
    QTest::newRow("attached_pic false") << R"([
        {"index": 0, "codec_type": "video", "disposition": {"attached_pic": false}},
        {"index": 1, "codec_type": "video"}])"
                                        << 0;
    // Text does not count as a mark, even when it reads "1", so stream 0 passes for an ordinary
    // film.
    QTest::newRow("attached_pic as text is not true") << R"([
        {"index": 0, "codec_type": "video", "disposition": {"attached_pic": "1"}},
        {"index": 1, "codec_type": "video"}])" << 0;
    QTest::newRow("null disposition counts as empty") << R"([
        {"index": 3, "codec_type": "video", "disposition": null}])"
                                                      << 3;
    // The first pass looks for video without the mark. When it finds nothing usable, a second pass
    // accepts cover art, so a song with a picture still has a result.
    QTest::newRow("only cover art: second pass") << R"([{"index": 0, "codec_type": "audio"},
               {"index": 1, "codec_type": "video", "disposition": {"attached_pic": 1}}])"
                                                 << 1;
    QTest::newRow("stream without index skipped") << R"([
        {"codec_type": "video"},
        {"index": 2, "codec_type": "video"}])" << 2;
    // A stream whose index cannot be converted is passed over and the search goes on, just as if
    // the index were missing.
    QTest::newRow("index that does not convert skipped") << R"([
        {"index": "first", "codec_type": "video"},
        {"index": 2, "codec_type": "video"}])" << 2;
    QTest::newRow("index as text converts") << R"([{"index": " 4 ", "codec_type": "video"}])" << 4;
    // The film is found but has no index to return, so the first pass ends empty and the marked
    // picture supplies 3.
    QTest::newRow("film without index: cover art from the second pass") << R"([
        {"codec_type": "video"},
        {"index": 3, "codec_type": "video", "disposition": {"attached_pic": 1}}])"
                                                                        << 3;
    QTest::newRow("no video stream has an index") << R"([
        {"codec_type": "video"},
        {"codec_type": "video", "disposition": {"attached_pic": 1}}])"
                                                  << -1;
}

void TestProbe::primary_video_stream_index()
{
    QFETCH(QString, streams);
    QFETCH(int, expected);
    const std::optional<int> index =
        get_primary_video_stream_index(record_with_streams(streams.toUtf8().constData()));
    QCOMPARE(index.value_or(-1), expected);
    // The comparison above cannot tell an absent index from a present one of -1, so presence is
    // checked on its own.
    QCOMPARE(index.has_value(), expected >= 0);
}

// The function takes an optional record, so callers can hand it the result of probe_file without
// checking first.
void TestProbe::primary_video_stream_index_of_absent_record()
{
    QVERIFY(!get_primary_video_stream_index(std::nullopt));
}

void TestProbe::runs_ffprobe_with_exact_arguments()
{
    const QString script = fake_ffprobe(R"({"format": {"format_name": "fake"}, "streams": []})");
    QVERIFY(!script.isEmpty());
    // PATH names this one folder, so an ffprobe installed on the machine cannot be picked up
    // instead of the script.
    const test::EnvironmentGuard path("PATH", QFile::encodeName(QFileInfo(script).path()));

    // The apostrophe, the double blank and the "-v" would be changed or split if the command went
    // through a shell or were joined into one string. No such file is made, as the script answers
    // without needing it.
    const QString input = _dir.filePath("my clip's  -v.mp4");
    const std::optional<MediaInfo> info = probe_file(input);
    // Standard error is kept apart: its text would spoil the JSON otherwise.
    QVERIFY(info);
    QCOMPARE(info->filepath, input);
    QCOMPARE(info->format_name, QStringLiteral("fake"));

    // The script leaves the arguments it received next to itself, one on each line. A path split
    // at its blanks would therefore show up as extra lines.
    QFile arguments(QFileInfo(script).path() + "/arguments.txt");
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    const QStringList expected{
        "-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", input};
    QCOMPARE(QString::fromUtf8(arguments.readAll()), expected.join('\n') + '\n');
}

void TestProbe::answer_shapes_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<bool>("present");

    // Both "format" and "streams" may be missing. If present, they must have the right type, which
    // is why a null "format" further down is refused while an absent one is accepted.
    QTest::newRow("empty object") << "{}" << 0 << true;
    QTest::newRow("format and streams") << R"({"format": {}, "streams": [{}]})" << 0 << true;
    // The answer is well formed, so this row shows that a nonzero exit status alone is enough to
    // discard it.
    QTest::newRow("valid answer, exit status 1")
        << R"({"format": {}, "streams": []})" << 1 << false;
    QTest::newRow("no output") << "" << 0 << false;
    QTest::newRow("not JSON") << "Invalid data found when processing input" << 0 << false;
    QTest::newRow("cut-off JSON") << R"({"format": {"duration": "1.0")" << 0 << false;
    QTest::newRow("top level is a list") << "[]" << 0 << false;
    QTest::newRow("top level is a number") << "5" << 0 << false;
    QTest::newRow("format is not an object") << R"({"format": "mp4"})" << 0 << false;
    QTest::newRow("format is null") << R"({"format": null})" << 0 << false;
    QTest::newRow("streams is not a list") << R"({"streams": {}})" << 0 << false;
    // One bad entry makes the whole answer invalid; the good stream before it is not kept.
    QTest::newRow("a stream is not an object") << R"({"streams": [{}, 3]})" << 0 << false;
}

void TestProbe::answer_shapes()
{
    QFETCH(QString, answer);
    QFETCH(int, exit_code);
    QFETCH(bool, present);
    const QString script = fake_ffprobe(answer, exit_code);
    QVERIFY(!script.isEmpty());
    const test::EnvironmentGuard path("PATH", QFile::encodeName(QFileInfo(script).path()));
    QCOMPARE(probe_file(_dir.filePath("any.mp4")).has_value(), present);
}

void TestProbe::format_values_given_as_text()
{
    // Each value tests one rule of the text conversion. The duration "N/A" becomes 0.0, the size
    // "12.5" becomes 0 because whole-number text may not have a point, and the blanks around
    // 128000 are dropped.
    const QString script = fake_ffprobe(R"({"format": {
        "format_name": "matroska,webm", "format_long_name": "Matroska / WebM",
        "duration": "N/A", "size": "12.5", "bit_rate": " 128000 "},
        "streams": [{"index": 0, "codec_type": "video", "tags": {"title": "x"}}]})");
    QVERIFY(!script.isEmpty());
    const test::EnvironmentGuard path("PATH", QFile::encodeName(QFileInfo(script).path()));

    const std::optional<MediaInfo> info = probe_file(_dir.filePath("any.mkv"));
    QVERIFY(info);
    QCOMPARE(info->format_name, QStringLiteral("matroska,webm"));
    QCOMPARE(info->format_long_name, QStringLiteral("Matroska / WebM"));
    QCOMPARE(info->duration, 0.0);
    QCOMPARE(info->duration_str(), QStringLiteral("N/A"));
    QCOMPARE(info->size, qint64(0));
    QCOMPARE(info->bit_rate, qint64(128000));
    QCOMPARE(info->streams.size(), std::size_t(1));
    // Nested members must survive as well, since a stream is stored as it came and not reduced to
    // known fields.
    QCOMPARE(dumped(info->streams.front().at("tags").at("title")), dumped(Json("x")));
}

void TestProbe::no_ffprobe_found_data()
{
    QTest::addColumn<bool>("failing_candidate");
    QTest::newRow("empty PATH") << false;
    QTest::newRow("only a candidate that fails its version check") << true;
}

// Without a working ffprobe the result is absent and ffprobe is never run for the probe itself.
void TestProbe::no_ffprobe_found()
{
    QFETCH(bool, failing_candidate);
    const QString folder = _dir.filePath(QStringLiteral("broken-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString marker = folder + "/probed";
    // The script fails when asked for -version. For any other call it would create the marker file
    // and print {}, an answer that probe_file accepts. Using this candidate despite its failed
    // check would thus be noticed both by the record and by the marker.
    if (failing_candidate) {
        QVERIFY(!test::write_script(folder + "/ffprobe",
                                    QStringLiteral("if [ \"$1\" = -version ]; then exit 1; fi\n"
                                                   "echo probed > '%1'\necho '{}'\n")
                                        .arg(marker))
                     .isEmpty());
    }
    const test::EnvironmentGuard path("PATH", failing_candidate ? QFile::encodeName(folder) : "");

    // The time limit makes a search that waits on a missing or failing program count as a failure,
    // even if it does end with no result.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!probe_file(_dir.filePath("any.mp4")));
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(!QFileInfo::exists(marker));
}

void TestProbe::probes_a_normal_clip()
{
    if (_clip.isEmpty())
        QSKIP("ffmpeg and ffprobe are not installed");
    const std::optional<MediaInfo> info = probe_file(_clip);
    QVERIFY(info);
    QCOMPARE(info->filepath, _clip);
    QCOMPARE(info->format_name, QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"));
    QCOMPARE(info->format_long_name, QStringLiteral("QuickTime / MOV"));
    // Frame and audio packet lengths rarely add up to exactly two seconds, so a tenth of a second
    // either way is accepted. The text check below fixes only the leading part for the same
    // reason.
    QVERIFY2(qAbs(info->duration - 2.0) < 0.1, qPrintable(QString::number(info->duration)));
    QVERIFY(info->duration_str().startsWith(QLatin1String("00:00:0")));
    QCOMPARE(info->size, QFileInfo(_clip).size());
    QVERIFY(info->bit_rate > 0);
    QCOMPARE(info->streams.size(), std::size_t(2));
    QCOMPARE(info->video_streams().size(), std::size_t(1));
    QCOMPARE(info->audio_streams().size(), std::size_t(1));
    QCOMPARE(info->resolution(), QStringLiteral("320x240"));
    QCOMPARE(info->video_codec(), QStringLiteral("h264"));
    QCOMPARE(info->audio_codec(), QStringLiteral("aac"));
    // The expected index is read from the record, so the test does not depend on whether the muxer
    // puts video or audio first.
    QCOMPARE(get_primary_video_stream_index(info),
             std::optional<int>(info->video_streams().front().at("index").get<int>()));
}

void TestProbe::probes_audio_with_cover_art()
{
    if (_song.isEmpty())
        QSKIP("ffmpeg and ffprobe are not installed");
    const std::optional<MediaInfo> info = probe_file(_song);
    QVERIFY(info);
    QCOMPARE(info->format_name, QStringLiteral("mp3"));
    QCOMPARE(info->video_streams().size(), std::size_t(1));
    // Compared as JSON text, where the number 1 prints as 1 and a boolean would print as true, so
    // the type is checked along with the value.
    QCOMPARE(dumped(info->video_streams().front().at("disposition").at("attached_pic")),
             dumped(Json(1)));
    QCOMPARE(info->resolution(), QStringLiteral("64x48"));
    QCOMPARE(info->video_codec(), QStringLiteral("mjpeg"));
    QCOMPARE(info->audio_codec(), QStringLiteral("mp3"));
    // Only the picture is there, so the second pass returns it.
    QCOMPARE(get_primary_video_stream_index(info),
             std::optional<int>(info->video_streams().front().at("index").get<int>()));
}

void TestProbe::skips_cover_art_that_comes_first()
{
    if (_cover_first.isEmpty())
        QSKIP("ffmpeg and ffprobe are not installed");
    const std::optional<MediaInfo> info = probe_file(_cover_first);
    QVERIFY(info);
    const std::vector<Json> video = info->video_streams();
    QCOMPARE(video.size(), std::size_t(2));
    // These three checks confirm the sample itself: the picture really is the first video stream.
    // Without that, the index check after them would pass even if cover art were never skipped.
    QCOMPARE(dumped(video.at(0).at("disposition").at("attached_pic")), dumped(Json(1)));
    QCOMPARE(dumped(video.at(0).at("codec_name")), dumped(Json("mjpeg")));
    QCOMPARE(dumped(video.at(1).at("codec_name")), dumped(Json("mpeg4")));
    QCOMPARE(get_primary_video_stream_index(info),
             std::optional<int>(video.at(1).at("index").get<int>()));
    // The picture is the first sized video stream.
    QCOMPARE(info->resolution(), QStringLiteral("64x48"));
}

void TestProbe::file_without_duration()
{
    if (_raw_h264.isEmpty())
        QSKIP("ffmpeg and ffprobe are not installed");
    const std::optional<MediaInfo> info = probe_file(_raw_h264);
    QVERIFY(info);
    QCOMPARE(info->format_name, QStringLiteral("h264"));
    // An unknown duration is stored as 0.0, which duration_str then shows as N/A. The rest of the
    // record stays usable, as the resolution shows.
    QCOMPARE(info->duration, 0.0);
    QCOMPARE(info->duration_str(), QStringLiteral("N/A"));
    QCOMPARE(info->resolution(), QStringLiteral("320x240"));
}

void TestProbe::files_ffprobe_cannot_read_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << "notes.txt" << QByteArray("just some notes\nnothing else\n");
    // Empty content means that the file is not created at all.
    QTest::newRow("missing file") << "missing.mp4" << QByteArray();
}

void TestProbe::files_ffprobe_cannot_read()
{
    // The clip's path stands for the tools being installed. Without ffprobe the result would be
    // absent anyway, and the test would pass without having shown anything about unreadable files.
    if (_clip.isEmpty())
        QSKIP("ffmpeg and ffprobe are not installed");
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = _dir.filePath(name);
    if (!content.isEmpty())
        QVERIFY(test::write_file(path, content));
    QVERIFY(!probe_file(path));
}

void TestProbe::frame_rates_data()
{
    QTest::addColumn<QByteArray>("record");
    // An empty rate stands for no result. The third column is then not looked at, so its 0.0 is
    // just a filler.
    QTest::addColumn<QString>("rate");
    QTest::addColumn<double>("per_second");
    // The rate stays in its exact text form and is divided only on request; 30000/1001 is about
    // 29.97, which a rounded decimal would not hold exactly.
    QTest::newRow("NTSC") << QByteArray(R"({"r": "30000/1001"})") << "30000/1001"
                          << 30000.0 / 1001.0;
    QTest::newRow("whole") << QByteArray(R"({"r": "25/1"})") << "25/1" << 25.0;
    // A still picture, ffprobe's "no rate".
    QTest::newRow("0/0") << QByteArray(R"({"r": "0/0"})") << QString() << 0.0;
    // Refused before anything is divided, so a zero denominator never reaches frames_per_second. A
    // negative rate, a plain "25" and a JSON number are turned down as well.
    QTest::newRow("zero denominator") << QByteArray(R"({"r": "25/0"})") << QString() << 0.0;
    QTest::newRow("negative") << QByteArray(R"({"r": "-25/1"})") << QString() << 0.0;
    QTest::newRow("no ratio") << QByteArray(R"({"r": "25"})") << QString() << 0.0;
    QTest::newRow("a number") << QByteArray(R"({"r": 25})") << QString() << 0.0;
    QTest::newRow("missing") << QByteArray(R"({"other": "25/1"})") << QString() << 0.0;
}

void TestProbe::frame_rates()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, rate);
    QFETCH(double, per_second);
    // The member to read is passed by name, so the short key "r" is enough for these records.
    const std::optional<QString> found = stream_frame_rate(Json::parse(record.toStdString()), "r");
    QCOMPARE(found.value_or(QString()), rate);
    if (found)
        QCOMPARE(frames_per_second(*found), per_second);
}

void TestProbe::rotations_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("rotation");
    // The argument is pasted in as raw JSON. matrix("-90") therefore gives a number, while an
    // argument with its own quotes gives a string.
    const auto matrix = [](const char *rotation) {
        return QByteArray(R"({"side_data_list": [{"side_data_type": "Display Matrix", )"
                          R"("rotation": )") +
               rotation + "}]}";
    };
    QTest::newRow("no side data, no tag") << QByteArray(R"({"width": 320})") << 0;
    QTest::newRow("a quarter turn clockwise") << matrix("-90") << -90;
    QTest::newRow("a quarter turn counterclockwise") << matrix("90") << 90;
    QTest::newRow("a half turn") << matrix("180") << 180;
    // Results lie above -180 and go up to 180, so a half turn has one form: -180 + 360 = 180. By
    // the same rule 270 - 360 gives -90 and 450 - 360 gives 90.
    QTest::newRow("a half turn the other way") << matrix("-180") << 180;
    QTest::newRow("270 is a quarter turn clockwise") << matrix("270") << -90;
    QTest::newRow("past a full turn") << matrix("450") << 90;
    // The angle may come from matrix arithmetic and miss a whole degree slightly, so it is
    // rounded; cutting it would give 89.
    QTest::newRow("a fraction rounds") << matrix("89.9999") << 90;
    QTest::newRow("as text") << matrix(R"(" -90 ")") << -90;
    QTest::newRow("text that is no number") << matrix(R"("sideways")") << 0;
    // The search does not stop at the first side data entry. One without a rotation is passed over
    // and the next one is used.
    QTest::newRow("side data without a rotation")
        << QByteArray(R"({"side_data_list": [{"side_data_type": "Stereo 3D"}, )"
                      R"({"side_data_type": "Display Matrix", "rotation": -90}]})")
        << -90;
    // The tag counts clockwise, the matrix counterclockwise.
    QTest::newRow("the older tag") << QByteArray(R"({"tags": {"rotate": "90"}})") << -90;
    // 270 clockwise is -270 counterclockwise, and adding a full turn gives 90.
    QTest::newRow("the older tag at 270") << QByteArray(R"({"tags": {"rotate": "270"}})") << 90;
    // The two disagree on purpose: the tag alone would give -90, so 180 shows that the matrix was
    // used.
    QTest::newRow("the matrix before the tag")
        << QByteArray(R"({"side_data_list": [{"rotation": 180}], "tags": {"rotate": "90"}})")
        << 180;
}

void TestProbe::rotations()
{
    QFETCH(QByteArray, record);
    QFETCH(int, rotation);
    QCOMPARE(stream_rotation(Json::parse(record.toStdString())), rotation);
}

// Runs with a QCoreApplication, so no display is needed. The include below brings in moc's output,
// which a Q_OBJECT class defined in a .cpp file needs in order to link.
QTEST_GUILESS_MAIN(TestProbe)
#include "test_probe.moc"

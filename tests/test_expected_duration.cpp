/*
 * Checks expected_output_seconds(), which predicts from ffmpeg arguments and the lengths of the
 * inputs how long the output will last, or returns nothing when that cannot be told. One slot
 * fills a table of arguments, inputs and expected seconds, and the other runs the function once
 * per row. The rows follow the steps of the reckoning: the cut by -ss, -to and -t, the change of
 * speed by setpts and atempo, the kinds of stream the output holds, and the choice of the last
 * output when there are several. Where picture and sound differ in length, the longer one counts.
 */
#include "app/engine/commands/expected_duration.h"

#include <QTest>

using namespace reelsmith;

// Lets Qt Test store these types in table columns. The macro has to stand outside any namespace
// and before the first use of the type.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::vector<InputLength>)

namespace {

// Builds the list for a command with a single input. Passing false for video describes a sound
// file, for audio a silent picture; by default both are there.
std::vector<InputLength> one(double seconds, bool video = true, bool audio = true)
{
    return {{.seconds = seconds, .has_video = video, .has_audio = audio}};
}

// Cuts at blanks and knows no quoting, unlike a shell: quotes stay in the argument, and an
// argument with a blank in it has to be given as a QStringList instead.
QStringList split(const char *text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

class TestExpectedDuration : public QObject
{
    Q_OBJECT

private slots:
    void reads_the_output_length_data();
    void reads_the_output_length();
};

void TestExpectedDuration::reads_the_output_length_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::vector<InputLength>>("inputs");
    QTest::addColumn<std::optional<double>>("seconds");

    // The expected value for rows in which no length can be told, as opposed to a length of zero.
    const auto none = std::optional<double>();
    QTest::newRow("the input as it is")
        << split("-i in.mkv -c:v libx264 out.mp4") << one(60.0) << std::optional(60.0);
    // Both options stand before -i, so both are positions in the input: 50 - 20 = 30.
    QTest::newRow("a segment read on the input's clock")
        << split("-ss 00:00:20 -to 00:00:50 -i in.mp4 -c copy out.mp4") << one(60.0)
        << std::optional(30.0);
    // The end is held to the input's 60 s, which leaves 60 - 50 = 10 and not 40.
    QTest::newRow("an end past the input's end")
        << split("-ss 50 -to 90 -i in.mp4 out.mp4") << one(60.0) << std::optional(10.0);
    QTest::newRow("an end without a start")
        << split("-i in.mp4 -to 00:00:12.5 out.mp4") << one(60.0) << std::optional(12.5);
    // From 20 on there are 40 s left, so the 15 s asked for fit.
    QTest::newRow("a start and a duration")
        << split("-ss 20 -i in.mp4 -t 15 -c copy out.mp4") << one(60.0) << std::optional(15.0);
    // Only 10 s are left after the start, fewer than the 30 asked for; the smaller number counts.
    QTest::newRow("a duration past the end")
        << split("-ss 50 -i in.mp4 -t 30 out.mp4") << one(60.0) << std::optional(10.0);
    QTest::newRow("an output start")
        << split("-i in.mp4 -ss 10 out.mp4") << one(60.0) << std::optional(50.0);
    // Tempo divides the length: 60 / 2.0 = 30. The input has no picture that could last longer.
    QTest::newRow("tempo x2.0 on sound")
        << split("-i in.mp3 -vn -af atempo=2.0 out.mp3") << one(60.0, false) << std::optional(30.0);
    QTest::newRow("tempo x0.5 on sound")
        << split("-i in.mp3 -af atempo=0.5 out.mp3") << one(60.0, false) << std::optional(120.0);
    // Factors in one chain multiply: 60 / (2 * 2) = 15. The number given to volume is not a tempo.
    QTest::newRow("chained tempo") << split("-i in.wav -af volume=2,atempo=2.0,atempo=2.0 o.wav")
                                   << one(60.0, false) << std::optional(15.0);
    // The sound shrinks to 30 s while the picture keeps its 60, and the file lasts as long as the
    // longer of them.
    QTest::newRow("faster sound beside an unchanged picture")
        << split("-i in.mp4 -af atempo=2.0 out.mp4") << one(60.0) << std::optional(60.0);
    QTest::newRow("slower sound beside an unchanged picture")
        << split("-i in.mp4 -af atempo=0.5 out.mp4") << one(60.0) << std::optional(120.0);
    // setpts multiplies timestamps where atempo divides the length, so 0.5 and 2.0 both lead to 30
    // s.
    QTest::newRow("faster picture and sound")
        << split("-i in.mp4 -vf setpts=0.5*PTS -af atempo=2.0 out.mp4") << one(60.0)
        << std::optional(30.0);
    // Dividing by 0.5 doubles the timestamps: 10 s become 20.
    QTest::newRow("picture slowed by a divisor, no sound")
        << split("-i in.mp4 -an -filter:v setpts=PTS/0.5 out.mp4") << one(10.0)
        << std::optional(20.0);
    QTest::newRow("timestamps reset, not stretched")
        << split("-i in.mp4 -vf setpts=PTS-STARTPTS,asetpts=PTS-STARTPTS out.mp4") << one(10.0)
        << std::optional(10.0);
    // The picture's unchanged length was taken for outputs that hold none: a video with sound
    // made twice as fast into a sound file stopped at 50 %, then jumped to the end.
    QTest::newRow("a sound container holds no picture: wav")
        << split("-i in.mp4 -af atempo=2.0 out.wav") << one(60.0) << std::optional(30.0);
    // The ending is recognised in capitals too.
    QTest::newRow("a sound container holds no picture: MP3")
        << split("-i in.mp4 -af atempo=2.0 OUT.MP3") << one(60.0) << std::optional(30.0);
    QTest::newRow("a sound container holds no picture: opus")
        << split("-i in.mp4 -c:a libopus -af atempo=2.0 out.opus") << one(60.0)
        << std::optional(30.0);
    // The input's sound would still last 60 s and win over the picture's 30 if it were counted.
    QTest::newRow("a GIF holds no sound")
        << split("-i in.mp4 -vf setpts=0.5*PTS out.gif") << one(60.0) << std::optional(30.0);
    QTest::newRow("pictures hold no sound")
        << split("-i in.mp4 -vf fps=1,setpts=0.5*PTS shots/%04d.png") << one(60.0)
        << std::optional(30.0);
    // The map leaves the sound out, though the container could hold it; with it the answer would
    // be 60.
    QTest::newRow("a map of the picture alone")
        << split("-i in.mp4 -vf setpts=0.5*PTS -map 0:v out.mp4") << one(60.0)
        << std::optional(30.0);
    QTest::newRow("a map of the first sound stream alone")
        << split("-i in.mp4 -af atempo=2.0 -map 0:a:0 out.mkv") << one(60.0) << std::optional(30.0);
    // Both kinds are taken, so the unchanged sound of 60 s outlasts the picture of 30. The
    // question mark makes a map optional and does not alter its kind.
    QTest::newRow("maps of both kinds")
        << split("-i in.mp4 -vf setpts=0.5*PTS -map 0:v:0 -map 0:a? out.mkv") << one(60.0)
        << std::optional(60.0);
    QTest::newRow("a map of a whole input")
        << split("-i in.mp4 -vf setpts=0.5*PTS -map 0 out.mkv") << one(60.0) << std::optional(60.0);
    // Once there are maps, what they do not name is left out: the picture's 60 s do not count, and
    // the sound gives 60 / 2 = 30.
    QTest::newRow("a subtitle map takes neither picture nor sound")
        << split("-i in.mp4 -af atempo=2.0 -map 0:a? -map 0:s? out.mkv") << one(60.0)
        << std::optional(30.0);
    // A stream copy of Trim maps every picture, sound and subtitle stream, each kind optional.
    QTest::newRow("a copied cut's maps")
        << split("-ss 20 -i in.mkv -map 0:v? -map 0:a? -map 0:s? -t 15 -c copy out.mkv")
        << one(60.0) << std::optional(15.0);
    // The optional picture map finds nothing in a sound file, which leaves 60 - 20 = 40 s of
    // sound.
    QTest::newRow("a copied cut's maps, sound file")
        << split("-ss 20 -i in.m4a -map 0:v? -map 0:a? -map 0:s? -c copy out.m4a")
        << one(60.0, false) << std::optional(40.0);
    QTest::newRow("a copied cut's maps, picture without sound")
        << split("-i in.mp4 -map 0:v? -map 0:a? -map 0:s? -to 30 -c copy out.mp4")
        << one(60.0, true, false) << std::optional(30.0);
    // Every "-vf" was added to the picture's chain, though ffmpeg applies the last one alone: a
    // typed "-vf hflip" after a faster picture made a 4 s output planned for 2 s.
    QTest::newRow("a later picture chain replaces an earlier one")
        << split("-i in.mp4 -an -vf setpts=0.5*PTS -vf hflip out.mp4") << one(4.0)
        << std::optional(4.0);
    // Two spellings of one option: -filter:v replaces an earlier -vf, so 4 * 0.5 = 2.
    QTest::newRow("the last picture chain is the one applied")
        << split("-i in.mp4 -an -vf hflip -filter:v setpts=0.5*PTS out.mp4") << one(4.0)
        << std::optional(2.0);
    QTest::newRow("a later sound chain replaces an earlier one")
        << split("-i in.wav -af atempo=2.0 -filter:a volume=2 out.wav") << one(4.0, false)
        << std::optional(4.0);
    // Factors written otherwise than "K*PTS", "PTS*K" or "PTS/K" were taken for no change.
    QTest::newRow("setpts in quotes") << split("-i in.mp4 -vf setpts='2*PTS' out.mp4")
                                      << one(4.0, true, false) << std::optional(8.0);
    QTest::newRow("setpts with a fraction") << split("-i in.mp4 -vf setpts=1/2*PTS out.mp4")
                                            << one(4.0, true, false) << std::optional(2.0);
    // Written as a list because split() would cut the expression at its blanks.
    QTest::newRow("setpts with blanks")
        << QStringList{"-i", "in.mp4", "-vf", "setpts=0.5 * PTS", "out.mp4"}
        << one(4.0, true, false) << std::optional(2.0);
    // Subtracting STARTPTS shifts the timestamps without stretching them, so the factor 0.5 alone
    // is left: 4 * 0.5 = 2.
    QTest::newRow("setpts of the reset timestamps, times a factor")
        << split("-i in.mp4 -vf setpts=0.5*(PTS-STARTPTS) out.mp4") << one(4.0, true, false)
        << std::optional(2.0);
    QTest::newRow("setpts of the reset timestamps, divided")
        << split("-i in.mp4 -vf setpts=(PTS-STARTPTS)/2 out.mp4") << one(4.0, true, false)
        << std::optional(2.0);
    // Without the option's name, the quotes and the backslash this reads PTS/4*2, taken from left
    // to right as a factor of 0.5. The raw string hands the backslash over as it stands.
    QTest::newRow("setpts named, quoted and escaped")
        << split(R"(-i in.mp4 -vf hflip,setpts=expr='PTS/4'\*2 out.mp4)") << one(4.0, true, false)
        << std::optional(2.0);
    // The labels in brackets are not part of the filter's name or value, and the map names the
    // graph's output instead of an input stream.
    QTest::newRow("setpts between labels of a graph")
        << split("-i in.mp4 -filter_complex [0:v]setpts='(PTS-STARTPTS)/2'[v] -map [v] out.mp4")
        << one(4.0, true, false) << std::optional(2.0);
    // A tempo of one half makes the sound last twice as long: 4 / 0.5 = 8.
    QTest::newRow("atempo with a fraction")
        << split("-i in.wav -af atempo=1/2 out.wav") << one(4.0, false) << std::optional(8.0);
    QTest::newRow("atempo in quotes")
        << split("-i in.wav -af atempo='0.5' out.wav") << one(4.0, false) << std::optional(8.0);
    // The value is worked out before use: (1 + 3) / 2 = 2, and 4 / 2 = 2 s.
    QTest::newRow("atempo named, among other filters")
        << split("-i in.wav -af volume=2,atempo=tempo=(1+3)/2,aformat=s16 out.wav")
        << one(4.0, false) << std::optional(2.0);
    // What cannot be read as a factor still changes nothing.
    QTest::newRow("setpts by the frame number")
        << split("-i in.mp4 -vf setpts=N/FRAME_RATE/TB o.mp4") << one(4.0, true, false)
        << std::optional(4.0);
    QTest::newRow("setpts not linear") << split("-i in.mp4 -vf setpts=PTS*PTS out.mp4")
                                       << one(4.0, true, false) << std::optional(4.0);
    // A factor of -1 would give a length below zero, so the input's 4 s stand.
    QTest::newRow("setpts by a negative factor") << split("-i in.mp4 -vf setpts=-PTS out.mp4")
                                                 << one(4.0, true, false) << std::optional(4.0);
    // The filter's name has to match as a whole; read as setpts, this would give 8 s.
    QTest::newRow("asetpts is not setpts") << split("-i in.mp4 -vf asetpts=2*PTS out.mp4")
                                           << one(4.0, true, false) << std::optional(4.0);
    // A pasted expression nested without end is left unread, not followed down to a crash.
    QTest::newRow("setpts nested a million deep")
        << QStringList{"-i",
                       "in.mp4",
                       "-vf",
                       "setpts=" + QString(1000000, u'(') + "PTS" + QString(1000000, u')'),
                       "out.mp4"}
        << one(4.0, true, false) << std::optional(4.0);
    // An even number of signs cancels out, so 4 s is the answer whether the expression is read or
    // passed over. What the row checks, like the one above, is that the call returns at all.
    QTest::newRow("setpts signed a million times")
        << QStringList{"-i", "in.mp4", "-vf", "setpts=" + QString(1000000, u'-') + "PTS", "out.mp4"}
        << one(4.0, true, false) << std::optional(4.0);
    QTest::newRow("atempo by a name")
        << split("-i in.wav -af atempo=PTS out.wav") << one(4.0, false) << std::optional(4.0);
    // The limit holds for the finished output: tempo leaves 30 s, of which 5 are written.
    QTest::newRow("a typed limit with tempo")
        << split("-i in.mp3 -af atempo=2.0 -t 5 out.mp3") << one(60.0, false) << std::optional(5.0);
    // If -shortest were thought to take a value, it would swallow the -t, and the 4 would look
    // like an output file.
    QTest::newRow("options without a value do not hide a limit")
        << split("-i in.mp4 -sn -shortest -t 4 out.mp4") << one(60.0) << std::optional(4.0);
    // The options of every output were read as the last one's: a "-t 1" of the first output
    // planned 1 s for a second one of 3 s, and the bar claimed 100 % after a second.
    QTest::newRow("a -t on the first output only")
        << split("-i base.mp4 -t 1 a1.mp4 -y b3.mp4") << one(3.0) << std::optional(3.0);
    // The length is that of the last output, so the 7 s of the first one do not count.
    QTest::newRow("two outputs, each its own -t")
        << split("-i in.mp4 -t 7 a.mp4 -t 1 b.mp4") << one(60.0) << std::optional(1.0);
    QTest::newRow("a -t on the last output only")
        << split("-i in.mp4 -c copy a.mp4 -t 5 b.mp4") << one(60.0) << std::optional(5.0);
    QTest::newRow("an earlier output's start")
        << split("-i in.mp4 -ss 50 tail.mp4 whole.mp4") << one(60.0) << std::optional(60.0);
    QTest::newRow("-vn and a sound chain of an earlier output")
        << split("-i in.mp4 -vn -af atempo=2.0 fast.m4a out.mp4") << one(60.0)
        << std::optional(60.0);
    // The first output would last 120 s with its slowed sound. The second one drops the sound and
    // halves the picture: 60 * 0.5 = 30.
    QTest::newRow("-vn and -an per output")
        << split("-i in.mp4 -af atempo=0.5 -vn slow.m4a -vf setpts=0.5*PTS -an fast.mp4")
        << one(60.0) << std::optional(30.0);
    // The second output maps the sound alone, so its picture chain, which would give 120 s, has
    // nothing to work on: 60 / 2 = 30.
    QTest::newRow("-map per output")
        << split("-i in.mp4 -map 0:v a.mp4 -map 0:a -vf setpts=2*PTS -af atempo=2.0 b.mkv")
        << one(60.0) << std::optional(30.0);
    QTest::newRow("a picture chain of an earlier output")
        << split("-i in.mp4 -map 0:v -vf setpts=2*PTS slow.mp4 -map 0:a sound.m4a") << one(60.0)
        << std::optional(60.0);
    // The limit of one frame ends with thumb.png; applied to the second output it would leave no
    // length to tell.
    QTest::newRow("one picture of an earlier output")
        << split("-i in.mp4 -frames:v 1 thumb.png -an -c copy out.mp4") << one(60.0)
        << std::optional(60.0);
    // No further file name follows, so the trailing -t is counted to b.mp4.
    QTest::newRow("options after the last output are still its own")
        << split("-i in.mp4 a.mp4 b.mp4 -t 4") << one(60.0) << std::optional(4.0);
    // concat plays its inputs one after the other: 3.0 + 4.5 = 7.5. The blanks at the ends of the
    // string pieces keep the arguments apart.
    QTest::newRow("a concat graph sums its inputs")
        << split("-i a.mp4 -i b.mp4 -filter_complex "
                 "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[outv][outa] "
                 "-map [outv] -map [outa] out.mp4")
        << std::vector<InputLength>{{.seconds = 3.0}, {.seconds = 4.5}} << std::optional(7.5);
    // Without concat the inputs run at the same time, so the longer one decides and nothing is
    // added up.
    QTest::newRow("two inputs side by side last as long as the longest")
        << split("-i a.mp4 -i b.mp4 -map 0:v -map 1:a out.mp4")
        << std::vector<InputLength>{{.seconds = 3.0}, {.seconds = 4.5}} << std::optional(4.5);
    // An empty list stands for an input of unknown length; the limit by itself is enough for an
    // answer.
    QTest::newRow("a typed duration on an unknown input")
        << split("-f lavfi -i testsrc -t 2 out.mp4") << std::vector<InputLength>{}
        << std::optional(2.0);
    QTest::newRow("an unknown input without a limit")
        << split("-f lavfi -i testsrc out.mp4") << std::vector<InputLength>{} << none;
    // A single frame has no running time to predict, even though the input's length is known.
    QTest::newRow("one picture") << split("-ss 5 -i in.mp4 -frames:v 1 -an shot.png") << one(60.0)
                                 << none;
    // A value that is no time neither limits the output nor voids the answer.
    QTest::newRow("an unreadable time is passed over")
        << split("-i in.mp4 -t soon out.mp4") << one(60.0) << std::optional(60.0);
}

void TestExpectedDuration::reads_the_output_length()
{
    // The names and types have to be those of the columns above, or Qt Test stops the run.
    QFETCH(QStringList, args);
    QFETCH(std::vector<InputLength>, inputs);
    QFETCH(std::optional<double>, seconds);

    const std::optional<double> expected = expected_output_seconds(args, inputs);
    // Compared first, as a failed QCOMPARE leaves the function: below, a row that expects a number
    // is sure to have one to read.
    QCOMPARE(expected.has_value(), seconds.has_value());
    // A row that expects nothing is finished with the check above, as there is no value to
    // compare.
    if (seconds)
        QCOMPARE(*expected, *seconds);
}

// The event loop is not used here; the macro supplies main() and runs the table without needing a
// display.
QTEST_GUILESS_MAIN(TestExpectedDuration)
#include "test_expected_duration.moc"

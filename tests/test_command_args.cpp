/*
 * Checks how typed ffmpeg arguments are split into words and which of those words name an output.
 * One pair of slots compares the words that split_command_args returns, a second expects a
 * UserError for a quote left open, and a third hands the split words to output_name_places, which
 * returns positions in that list. The splitting resembles a shell's, but a backslash is an
 * ordinary character and a hash starts a comment even in the middle of an unquoted word.
 */
#include "app/engine/commands/command_args.h"
#include "app/engine/system/user_error.h"

#include <QTest>

using namespace reelsmith;

class TestCommandArgs : public QObject
{
    Q_OBJECT

private slots:
    void splits_words_data();
    void splits_words();
    void open_quote_is_refused_data();
    void open_quote_is_refused();
    void names_the_outputs_data();
    void names_the_outputs();
};

void TestCommandArgs::splits_words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("only whitespace") << " \t\r\n " << QStringList{};
    QTest::newRow("runs of every whitespace kind") << "  -c:v\tlibx264 \r\n-crf   23\n"
                                                   << QStringList{"-c:v", "libx264", "-crf", "23"};
    QTest::newRow("single quotes group: four words")
        << "-metadata title='My Movie' -map 0"
        << QStringList{"-metadata", "title=My Movie", "-map", "0"};
    QTest::newRow("double quotes group")
        << "-metadata \"comment=a  b\"" << QStringList{"-metadata", "comment=a  b"};
    QTest::newRow("other quote kind is ordinary inside a pair")
        << "\"it's\" 'say \"hi\"'" << QStringList{"it's", "say \"hi\""};
    // Only whitespace outside quotes ends a word: a, the quoted "b c" and d are joined to "ab cd".
    QTest::newRow("touching pieces form one word") << "a'b c'd" << QStringList{"ab cd"};
    QTest::newRow("mixed quote kinds touching") << "x\"1 2\"'3 4'y" << QStringList{"x1 23 4y"};
    QTest::newRow("empty quotes give an empty word")
        << "-metadata title='' ''" << QStringList{"-metadata", "title=", ""};
    QTest::newRow("empty double quotes alone") << "\"\"" << QStringList{""};
    QTest::newRow("windows path keeps its backslashes")
        << "-i C:\\Videos\\clip.mp4" << QStringList{"-i", "C:\\Videos\\clip.mp4"};
    // The backslash before the closing quote does not escape it, so the word ends there and keeps
    // its last backslash.
    QTest::newRow("backslash inside quotes stays")
        << "'C:\\My Videos\\' \"D:\\a\\\"" << QStringList{"C:\\My Videos\\", "D:\\a\\"};
    QTest::newRow("backslash escapes neither blank nor quote")
        << "a\\ b \\'c d'" << QStringList{"a\\", "b", "\\c d"};
    QTest::newRow("hash between quotes stays")
        << "-vf \"drawtext=text='#1'\" '#x'" << QStringList{"-vf", "drawtext=text='#1'", "#x"};
    QTest::newRow("trailing comment dropped: two words")
        << "-b:v 2M #note" << QStringList{"-b:v", "2M"};
    // The comment runs to the end of the line, so -an is dropped together with the colour. A value
    // with a hash has to be quoted, as in the drawtext row above.
    QTest::newRow("hash inside an unquoted word cuts it")
        << "fontcolor=#ff0000 -an" << QStringList{"fontcolor="};
    QTest::newRow("hash right after a quoted piece ends the word")
        << "'a b'#c d" << QStringList{"a b"};
    // A pair of quotes makes a word even with nothing between them, so the result is one empty
    // word and not an empty list.
    QTest::newRow("empty quoted word before a comment is kept") << "''#x" << QStringList{""};
    // The apostrophe in "don't" is skipped with the comment, which ends at the line feed; -sn on
    // the next line is read as usual.
    QTest::newRow("quote inside a comment does not open")
        << "-an # don't\n-sn" << QStringList{"-an", "-sn"};
    QTest::newRow("multi-line text with comments")
        << "# video\n-c:v libx264 # codec\n-crf 20\r\n# audio\n-c:a aac"
        << QStringList{"-c:v", "libx264", "-crf", "20", "-c:a", "aac"};
    QTest::newRow("comment without a line end after it") << "-y#" << QStringList{"-y"};
    QTest::newRow("quoted line feed stays in the word") << "'a\nb'" << QStringList{"a\nb"};
    QTest::newRow("non-ascii text")
        << "-metadata title='Grüße 日本'" << QStringList{"-metadata", "title=Grüße 日本"};
}

void TestCommandArgs::splits_words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(split_command_args(text), expected);
}

void TestCommandArgs::open_quote_is_refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("single quote never closed") << "-metadata title='My Movie -map 0";
    QTest::newRow("double quote never closed") << "-vf \"scale=1280:-2";
    QTest::newRow("backslash does not close a quote") << "'C:\\Videos\\";
    QTest::newRow("other kind does not close") << "\"abc'";
    QTest::newRow("hash inside an open quote is no comment") << "-a 'x # y\n";
}

void TestCommandArgs::open_quote_is_refused()
{
    QFETCH(QString, text);
    try {
        // The words serve only the failure message: reaching QFAIL means that nothing was thrown.
        const QStringList words = split_command_args(text);
        QFAIL(qPrintable(QStringLiteral("expected a refusal, got ") + words.join(u'|')));
    } catch (const UserError &error) {
        QCOMPARE(error.message(), QStringLiteral("No closing quotation"));
    }
}

void TestCommandArgs::names_the_outputs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("outputs");

    // Here -i, -c:v and -crf each take the word after them, which leaves out.mp4 as the one free
    // name.
    QTest::newRow("one output") << "-i in.mp4 -c:v libx264 -crf 23 out.mp4"
                                << QStringList{"out.mp4"};
    QTest::newRow("values are no outputs")
        << "-f lavfi -i testsrc -vf scale=320:-1 -metadata title=x o.mkv" << QStringList{"o.mkv"};
    // "-y" used to take the name after it as its value, so that name was not seen as an output.
    QTest::newRow("options without a value before a name")
        << "-i in.mp4 -t 1 a.mp4 -y b.mp4 -shortest -vn c.mp3"
        << QStringList{"a.mp4", "b.mp4", "c.mp3"};
    QTest::newRow("an unknown option before an option has no value")
        << "-i in.mp4 -foo -c copy out.mp4" << QStringList{"out.mp4"};
    // -1.5 begins with a dash like an option, yet it must be taken as the value of -itsoffset.
    QTest::newRow("a negative number is a value")
        << "-itsoffset -1.5 -i in.mp4 out.mp4" << QStringList{"out.mp4"};
    // -f takes null as its value, so the lone dash is left as a name, which ffmpeg reads as
    // standard output.
    QTest::newRow("standard output") << "-i in.mp4 -f null -" << QStringList{"-"};
    QTest::newRow("standard input is the value of -i") << "-i - out.mp4" << QStringList{"out.mp4"};
    QTest::newRow("an option at the end") << "-i in.mp4 out.mp4 -t" << QStringList{"out.mp4"};
    QTest::newRow("nothing") << "" << QStringList{};
}

void TestCommandArgs::names_the_outputs()
{
    QFETCH(QString, text);
    QFETCH(QStringList, outputs);
    // The positions index this same list, so they are turned back into names, which makes a
    // failure readable.
    const QStringList args = split_command_args(text);
    QStringList named;
    for (const qsizetype place : output_name_places(args))
        named << args.at(place);
    QCOMPARE(named, outputs);
}

QTEST_GUILESS_MAIN(TestCommandArgs)
#include "test_command_args.moc"

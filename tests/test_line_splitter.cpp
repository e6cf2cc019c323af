#include "app/engine/process/line_splitter.h"

#include <QByteArrayList>
#include <QList>
#include <QStringList>
#include <QTest>

using reelsmith::LineSplitter;

class TestLineSplitter : public QObject
{
    Q_OBJECT

private slots:
    void splits_reads_into_lines_data();
    void splits_reads_into_lines();
    void bounds_line_length_data();
    void bounds_line_length();
};

// Each row feeds its reads one after the other and states which lines every single read completes
// (so a line must come out with the read that brings its terminator, not later), then what
// finish() flushes at the end of the stream.
void TestLineSplitter::splits_reads_into_lines_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QList<QStringList>>("lines_per_read");
    QTest::addColumn<QStringList>("tail");

    QTest::newRow("line feeds in one read")
        << QByteArrayList{"one\ntwo\n"} << QList<QStringList>{{"one\n", "two\n"}} << QStringList{};
    QTest::newRow("\\r\\n in one read is one break")
        << QByteArrayList{"one\r\ntwo\r\n"} << QList<QStringList>{{"one\n", "two\n"}}
        << QStringList{};
    QTest::newRow("status lines ended by a lone \\r")
        << QByteArrayList{"frame=1 time=00:00:01.00\rframe=2 time=00:00:02.00\r"}
        << QList<QStringList>{{"frame=1 time=00:00:01.00\n", "frame=2 time=00:00:02.00\n"}}
        << QStringList{};
    // The "\r" must end its line at once (a status line is shown live), and the "\n" that opens
    // the next read must not add an empty line.
    QTest::newRow("\\r at the end of a read, \\n at the start of the next: one break")
        << QByteArrayList{"one\r", "\ntwo\n"} << QList<QStringList>{{"one\n"}, {"two\n"}}
        << QStringList{};
    QTest::newRow("\\r, an empty read, then \\n: still one break")
        << QByteArrayList{"one\r", "", "\n"} << QList<QStringList>{{"one\n"}, {}, {}}
        << QStringList{};
    QTest::newRow("a read-ending \\r joins only the \\n right after it")
        << QByteArrayList{"one\r", "two\r", "\n\n"}
        << QList<QStringList>{{"one\n"}, {"two\n"}, {"\n"}} << QStringList{};
    QTest::newRow("\\r\\r is two line ends")
        << QByteArrayList{"one\r\rtwo\n"} << QList<QStringList>{{"one\n", "\n", "two\n"}}
        << QStringList{};
    QTest::newRow("\\n\\r is two line ends")
        << QByteArrayList{"one\n\rtwo\n"} << QList<QStringList>{{"one\n", "\n", "two\n"}}
        << QStringList{};
    QTest::newRow("\\r\\n\\n is a line and an empty line")
        << QByteArrayList{"one\r\n\n"} << QList<QStringList>{{"one\n", "\n"}} << QStringList{};
    QTest::newRow("a line split across three reads")
        << QByteArrayList{"fra", "me=1 ti", "me=00:00:01.00\r"}
        << QList<QStringList>{{}, {}, {"frame=1 time=00:00:01.00\n"}} << QStringList{};
    QTest::newRow("two-byte UTF-8 character split across reads")
        << QByteArrayList{"caf\xc3", "\xa9 clip.mkv\n"}
        << QList<QStringList>{{}, {QStringLiteral(u"café clip.mkv\n")}} << QStringList{};
    QTest::newRow("three-byte UTF-8 character split across three reads")
        << QByteArrayList{"price \xe2", "\x82", "\xac\n"}
        << QList<QStringList>{{}, {}, {QStringLiteral(u"price €\n")}} << QStringList{};
    // Qt's stateful UTF-8 decoder swallows the byte after an unfinished sequence that ends a read;
    // had the line break been decoded that way, these two lines would have run together.
    QTest::newRow("broken character before a break that comes in the next read")
        << QByteArrayList{"bad \xc3", "\nnext\n"}
        << QList<QStringList>{{}, {QStringLiteral(u"bad \ufffd\n"), "next\n"}} << QStringList{};
    QTest::newRow("invalid byte becomes a replacement character")
        << QByteArrayList{"a\xff b\n"} << QList<QStringList>{{QStringLiteral(u"a\ufffd b\n")}}
        << QStringList{};
    QTest::newRow("unterminated tail is flushed by finish")
        << QByteArrayList{"one\nlast words"} << QList<QStringList>{{"one\n"}}
        << QStringList{"last words"};
    QTest::newRow("unfinished character at the end of the stream")
        << QByteArrayList{"end \xc3"} << QList<QStringList>{{}}
        << QStringList{QStringLiteral(u"end \ufffd")};
    QTest::newRow("stream ending in \\r leaves no tail")
        << QByteArrayList{"one\r"} << QList<QStringList>{{"one\n"}} << QStringList{};
    QTest::newRow("empty stream") << QByteArrayList{} << QList<QStringList>{} << QStringList{};
}

void TestLineSplitter::splits_reads_into_lines()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QList<QStringList>, lines_per_read);
    QFETCH(QStringList, tail);

    LineSplitter splitter;
    QList<QStringList> seen;
    for (const QByteArray &read : reads)
        seen.append(splitter.feed(read));
    QCOMPARE(seen, lines_per_read);
    QCOMPARE(splitter.finish(), tail);
    QCOMPARE(splitter.finish(), QStringList{});
}

// A child may write any amount without a break (ffmpeg prints a tag of 500,000 "x\v" as one line
// of a megabyte): the log view took tens of seconds for such a line, with the GUI thread blocked.
// Each row feeds its reads to a splitter with the given bound and states the lines per read and
// the tail, as above; the bound counts bytes, and what was cut is said behind the kept start.
void TestLineSplitter::bounds_line_length_data()
{
    QTest::addColumn<int>("bound");
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QList<QStringList>>("lines_per_read");
    QTest::addColumn<QStringList>("tail");

    const auto cut = [](qint64 bytes) { return LineSplitter::cut_marker(bytes); };
    QTest::newRow("a line as long as the bound is whole")
        << 8 << QByteArrayList{"12345678\n"} << QList<QStringList>{{"12345678\n"}} << QStringList{};
    QTest::newRow("one byte over the bound is cut and said")
        << 8 << QByteArrayList{"123456789\nnext\n"}
        << QList<QStringList>{{"12345678" + cut(1) + "\n", "next\n"}} << QStringList{};
    QTest::newRow("a long line over many reads: its start, then the count of the rest")
        << 4 << QByteArrayList{"ab", "cdef", "ghij", "kl\r"}
        << QList<QStringList>{{}, {}, {}, {"abcd" + cut(8) + "\n"}} << QStringList{};
    QTest::newRow("the next line after a cut one starts afresh")
        << 4 << QByteArrayList{"abcdefgh\r", "\n12", "3456\n"}
        << QList<QStringList>{{"abcd" + cut(4) + "\n"}, {}, {"1234" + cut(2) + "\n"}}
        << QStringList{};
    QTest::newRow("a UTF-8 character the bound falls into is cut whole")
        << 5 << QByteArrayList{"abcd\xe2\x82\xac!\n"}
        << QList<QStringList>{{"abcd" + cut(4) + "\n"}} << QStringList{};
    QTest::newRow("a UTF-8 character that ends at the bound stays")
        << 6 << QByteArrayList{"abc\xe2\x82\xac!\n"}
        << QList<QStringList>{{QStringLiteral(u"abc€") + cut(1) + "\n"}} << QStringList{};
    QTest::newRow("an unterminated long tail keeps its start and count")
        << 3 << QByteArrayList{"ok\nlast words"} << QList<QStringList>{{"ok\n"}}
        << QStringList{"las" + cut(7)};
    // ffmpeg's status line keeps its time= and the progress with it.
    const QByteArray status = "frame=  250 fps=25 q=28.0 size=    1024kB time=00:00:10.00 "
                              "bitrate= 838.9kbits/s speed=1.00x    ";
    QTest::newRow("the real bound: a status line and a 4,096-byte line are whole")
        << int(LineSplitter::MAX_LINE_BYTES)
        << QByteArrayList{status + "\r", QByteArray(4096, 'y') + "\n"}
        << QList<QStringList>{{QString::fromLatin1(status) + "\n"}, {QString(4096, u'y') + "\n"}}
        << QStringList{};
    QByteArray tag = "    comment         : ";
    for (int i = 0; i < 500000; ++i)
        tag += "x\v";
    QTest::newRow("the real bound: a megabyte tag line")
        << int(LineSplitter::MAX_LINE_BYTES)
        << QByteArrayList{tag.left(70000), tag.mid(70000) + "\n"}
        << QList<QStringList>{{},
                              {QString::fromLatin1(tag.left(LineSplitter::MAX_LINE_BYTES)) +
                               cut(tag.size() - LineSplitter::MAX_LINE_BYTES) + "\n"}}
        << QStringList{};
}

void TestLineSplitter::bounds_line_length()
{
    QFETCH(int, bound);
    QFETCH(QByteArrayList, reads);
    QFETCH(QList<QStringList>, lines_per_read);
    QFETCH(QStringList, tail);

    LineSplitter splitter(bound);
    QList<QStringList> seen;
    for (const QByteArray &read : reads)
        seen.append(splitter.feed(read));
    QCOMPARE(seen, lines_per_read);
    QCOMPARE(splitter.finish(), tail);
}

QTEST_GUILESS_MAIN(TestLineSplitter)

#include "test_line_splitter.moc"

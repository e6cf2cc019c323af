#include "app/ffmpeg_backend/line_splitter.h"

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

QTEST_GUILESS_MAIN(TestLineSplitter)

#include "test_line_splitter.moc"

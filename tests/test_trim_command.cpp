#include "app/ffmpeg_backend/trim_command.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace reelsmith;

class TestTrimCommand : public QObject
{
    Q_OBJECT

private slots:
    void argument_list_data();
    void argument_list();
    void start_and_end_cut_the_range_between_them();
};

void TestTrimCommand::argument_list_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QStringList>("expected");

    const QStringList copy{"-c", "copy"};
    struct Row
    {
        const char *name;
        QString start;
        QString end;
        QString duration;
        QStringList args; // without the copy pair and the output
    };
    const Row rows[] = {
        {"start end duration",
         "00:01:30",
         "00:05:00",
         "30",
         {"-ss", "00:01:30", "-to", "00:05:00", "-i", "IN"}},
        {"start end",
         "00:01:30",
         "00:05:00",
         "",
         {"-ss", "00:01:30", "-to", "00:05:00", "-i", "IN"}},
        {"start duration", "5", "", "30", {"-ss", "5", "-i", "IN", "-t", "30"}},
        {"start only", "5", "", "", {"-ss", "5", "-i", "IN"}},
        {"end duration", "", "00:05:00", "30", {"-i", "IN", "-to", "00:05:00"}},
        {"end only", "", "00:05:00", "", {"-i", "IN", "-to", "00:05:00"}},
        {"duration only", "", "", "30", {"-i", "IN", "-t", "30"}},
        {"nothing", "", "", "", {"-i", "IN"}},
    };
    for (const Row &row : rows) {
        QTest::addRow("%s, copy on", row.name) << row.start << row.end << row.duration << true
                                               << (row.args + copy + QStringList{"OUT"});
        QTest::addRow("%s, copy off", row.name)
            << row.start << row.end << row.duration << false << (row.args + QStringList{"OUT"});
    }
}

void TestTrimCommand::argument_list()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, duration);
    QFETCH(bool, copy);
    QFETCH(QStringList, expected);
    const QStringList args = build_trim_command({.input_path = "IN",
                                                 .output_path = "OUT",
                                                 .start_time = start,
                                                 .end_time = end,
                                                 .duration = duration,
                                                 .copy_codec = copy});
    QCOMPARE(args, expected);
}

// With "-ss" before "-i" ffmpeg restarts the output's timestamps at 0; an "-to" placed after the
// input then acted as a duration, so Start 00:00:01 and End 00:00:03 gave 3 s instead of 2 s.
void TestTrimCommand::start_and_end_cut_the_range_between_them()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("clip.mp4"));
    const QString output = dir.filePath(QStringLiteral("cut.mp4"));
    QVERIFY(test::make_clip(input, 6.0));

    const QStringList args = build_trim_command({.input_path = input,
                                                 .output_path = output,
                                                 .start_time = "00:00:01",
                                                 .end_time = "00:00:03",
                                                 .copy_codec = false});
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-hide_banner"} + args);
    QVERIFY(ffmpeg.waitForFinished(120000));
    QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0,
             ffmpeg.readAll().constData());

    const double length = test::probe_duration(output);
    QVERIFY2(qAbs(length - 2.0) <= 0.3, qPrintable(QString::number(length)));
}

QTEST_GUILESS_MAIN(TestTrimCommand)
#include "test_trim_command.moc"

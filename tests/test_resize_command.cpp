#include "app/ffmpeg_backend/resize_command.h"
#include "app/ffmpeg_backend/user_error.h"

#include <QTest>

using namespace reelsmith;

class TestResizeCommand : public QObject
{
    Q_OBJECT

private slots:
    void scale_filter_data();
    void scale_filter();
    void size_and_algorithm_data();
    void size_and_algorithm();
};

void TestResizeCommand::scale_filter_data()
{
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("filter");

    QTest::newRow("preset") << "1920x1080"
                            << "scale=1920:1080";
    QTest::newRow("typed") << "1280:720"
                           << "scale=1280:720";
    QTest::newRow("typed, derived width") << "-1:720"
                                          << "scale=-1:720";
    QTest::newRow("typed expressions") << "iw/2:ih/2"
                                       << "scale=iw/2:ih/2";
    QTest::newRow("blanks around the sides removed") << " 640 x 360 "
                                                     << "scale=640:360";
    QTest::newRow("three parts: passed unchanged") << "1280x:720"
                                                   << "scale=1280x:720";
    QTest::newRow("upper-case X: one part, unchanged") << "1920X1080"
                                                       << "scale=1920X1080";
}

void TestResizeCommand::scale_filter()
{
    QFETCH(QString, resolution);
    QFETCH(QString, filter);
    QCOMPARE(build_resize_command("IN", "OUT", resolution),
             (QStringList{"-i", "IN", "-filter_complex", "[0:v:0]" + filter, "OUT"}));
}

void TestResizeCommand::size_and_algorithm_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("algorithm");
    // The whole list, or the refusal's message.
    QTest::addColumn<QStringList>("expected");

    const auto args = [](const QString &filter) {
        return QStringList{"-i", "IN", "-filter_complex", "[0:v:0]" + filter, "OUT"};
    };
    const QStringList refused{"Select a resolution preset or enter custom width/height."};

    QTest::newRow("preset, default scaler") << ""
                                            << ""
                                            << "1280x720"
                                            << "" << args("scale=1280:720");
    QTest::newRow("preset with lanczos") << ""
                                         << ""
                                         << "1280x720"
                                         << "lanczos" << args("scale=1280:720:flags=lanczos");
    QTest::newRow("typed width and -1 win over the preset") << "1280"
                                                            << "-1"
                                                            << "1920x1080"
                                                            << "" << args("scale=1280:-1");
    QTest::newRow("typed -1 and height with neighbor")
        << "-1"
        << "120"
        << ""
        << "neighbor" << args("scale=-1:120:flags=neighbor");
    QTest::newRow("blanks around typed sides removed")
        << " 320 "
        << "\t240 "
        << ""
        << "bicubic" << args("scale=320:240:flags=bicubic");
    QTest::newRow("only a typed width: the preset wins") << "1280"
                                                         << ""
                                                         << "1920x1080"
                                                         << "" << args("scale=1920:1080");
    QTest::newRow("only a typed height, no preset") << ""
                                                    << "720"
                                                    << ""
                                                    << "" << refused;
    QTest::newRow("blank typed sides, no preset") << "  "
                                                  << " "
                                                  << ""
                                                  << "spline" << refused;
    QTest::newRow("typed text with an x: three parts, unchanged") << "1280x"
                                                                  << "720"
                                                                  << ""
                                                                  << "" << args("scale=1280x:720");
}

void TestResizeCommand::size_and_algorithm()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, preset);
    QFETCH(QString, algorithm);
    QFETCH(QStringList, expected);

    QStringList result;
    try {
        const QString size = resize_target_size(width, height, preset);
        result = apply_scale_algorithm(build_resize_command("IN", "OUT", size), algorithm);
    } catch (const UserError &error) {
        result = QStringList{error.message()};
    }
    QCOMPARE(result, expected);
}

QTEST_GUILESS_MAIN(TestResizeCommand)
#include "test_resize_command.moc"

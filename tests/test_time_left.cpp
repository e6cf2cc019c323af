#include "app/engine/process/time_left.h"

#include <QTest>

#include <cmath>
#include <functional>

using namespace reelsmith;

Q_DECLARE_METATYPE(std::optional<double>)

class TestTimeLeft : public QObject
{
    Q_OBJECT

private slots:
    void reads_the_pace_of_a_status_line_data();
    void reads_the_pace_of_a_status_line();
    void shows_the_pace_data();
    void shows_the_pace();
    void shows_the_time_left_data();
    void shows_the_time_left();
    void says_nothing_until_settled();
    void a_steady_pace_gives_the_exact_time_and_a_narrow_range();
    void an_unsteady_pace_widens_the_range();
    void the_pace_leaves_out_the_warm_up();
    void a_pace_that_keeps_slowing_widens_the_high_end();
    void time_spent_paused_does_not_count();
    void says_nothing_without_a_total_or_once_done();
    void counts_down_between_reports();
    void a_steady_pace_keeps_the_range_narrow_data();
    void a_steady_pace_keeps_the_range_narrow();
    void a_pace_that_varied_widens_the_range_to_hold_a_later_change();
    void a_pace_that_keeps_quickening_widens_the_low_end();
    void a_long_run_keeps_its_estimate();
};

namespace {

// Feeds estimator a report every 500 ms from 0 to until_ms (status lines come about twice a
// second) at the pace, media seconds per running second, that pace_at gives for each moment;
// returns the work done by then.
double
run_at(TimeLeftEstimator &estimator, qint64 until_ms, const std::function<double(qint64)> &pace_at)
{
    double done = 0.0;
    for (qint64 ms = 500; ms <= until_ms; ms += 500) {
        done += pace_at(ms) * 0.5;
        estimator.update(done, ms);
    }
    return done;
}

// The running time at which a job of total media seconds, done up to done at from_ms, ends at
// the pace pace_at gives.
double
end_ms(double total, double done, qint64 from_ms, const std::function<double(qint64)> &pace_at)
{
    qint64 ms = from_ms;
    while (done < total) {
        ms += 10;
        done += pace_at(ms) * 0.01;
    }
    return double(ms);
}

} // namespace

void TestTimeLeft::reads_the_pace_of_a_status_line_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<double>>("speed");
    QTest::addColumn<std::optional<double>>("fps");

    QTest::newRow("encode") << QStringLiteral("frame=  120 fps= 60 q=28.0 size=     256kB "
                                              "time=00:00:04.00 bitrate= 524.3kbits/s speed=2.01x")
                            << std::optional<double>(2.01) << std::optional<double>(60.0);
    QTest::newRow("padded speed") << QStringLiteral("size=N/A time=00:00:01.00 speed=   1x")
                                  << std::optional<double>(1.0) << std::optional<double>();
    QTest::newRow("fractional fps")
        << QStringLiteral("frame=3 fps=2.5 q=0.0 time=00:00:00.12 speed=N/A")
        << std::optional<double>() << std::optional<double>(2.5);
    QTest::newRow("not known yet") << QStringLiteral("frame=0 fps=0.0 time=N/A speed=N/A")
                                   << std::optional<double>() << std::optional<double>(0.0);
    // A stream copy of a long file, a thousand times and more as fast as it plays.
    QTest::newRow("speed with an exponent")
        << QStringLiteral("frame=868320 fps=28944 q=-1.0 size= 4194304kB time=08:02:24.00 "
                          "bitrate=1187.2kbits/s speed=1.94e+04x")
        << std::optional<double>(19400.0) << std::optional<double>(28944.0);
    QTest::newRow("a log line") << QStringLiteral("Stream #0:0: Video: h264, yuv420p, 25 fps")
                                << std::optional<double>() << std::optional<double>();
}

void TestTimeLeft::reads_the_pace_of_a_status_line()
{
    QFETCH(QString, line);
    QFETCH(std::optional<double>, speed);
    QFETCH(std::optional<double>, fps);

    const StatusPace pace = status_pace(line);
    QCOMPARE(pace.speed, speed);
    QCOMPARE(pace.fps, fps);
}

void TestTimeLeft::shows_the_pace_data()
{
    QTest::addColumn<std::optional<double>>("speed");
    QTest::addColumn<std::optional<double>>("fps");
    QTest::addColumn<QString>("text");

    QTest::newRow("both") << std::optional<double>(2.41) << std::optional<double>(59.6)
                          << QStringLiteral("2.4×  •  60 fps");
    QTest::newRow("sound only") << std::optional<double>(38.0) << std::optional<double>()
                                << QStringLiteral("38.0×");
    QTest::newRow("frames only") << std::optional<double>() << std::optional<double>(12.0)
                                 << QStringLiteral("12 fps");
    QTest::newRow("nothing") << std::optional<double>() << std::optional<double>() << QString();
}

void TestTimeLeft::shows_the_pace()
{
    QFETCH(std::optional<double>, speed);
    QFETCH(std::optional<double>, fps);
    QFETCH(QString, text);

    QCOMPARE(pace_text({.speed = speed, .fps = fps}), text);
}

void TestTimeLeft::shows_the_time_left_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("text");

    QTest::newRow("minutes") << 70.0 << 62.0 << 81.0
                             << QStringLiteral("about 1:10 left (1:02–1:21)");
    QTest::newRow("seconds") << 9.6 << 8.0 << 12.4 << QStringLiteral("about 0:10 left (0:08–0:12)");
    QTest::newRow("hours at the high end")
        << 3500.0 << 3300.0 << 3725.0 << QStringLiteral("about 0:58:20 left (0:55:00–1:02:05)");
}

void TestTimeLeft::shows_the_time_left()
{
    QFETCH(double, seconds);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, text);

    QCOMPARE(time_left_text({.seconds = seconds, .low = low, .high = high}), text);
}

void TestTimeLeft::says_nothing_until_settled()
{
    TimeLeftEstimator estimator(60.0, 1000);
    for (qint64 ms = 1500; ms < 1000 + TimeLeftEstimator::SETTLE_MS; ms += 500) {
        estimator.update(double(ms - 1000) / 1000.0 * 2.0, ms);
        QVERIFY(!estimator.time_left(ms));
    }
    estimator.update(6.0, 1000 + TimeLeftEstimator::SETTLE_MS);
    QVERIFY(estimator.time_left(1000 + TimeLeftEstimator::SETTLE_MS));
}

void TestTimeLeft::a_steady_pace_gives_the_exact_time_and_a_narrow_range()
{
    // Two media seconds per second on a 60 s job: after 10 s, 20 are done and 40 take 20 s more.
    TimeLeftEstimator estimator(60.0, 0);
    for (qint64 ms = 250; ms <= 10000; ms += 250)
        estimator.update(double(ms) / 500.0, ms);
    const auto left = estimator.time_left(10000);
    QVERIFY(left);
    QCOMPARE(qRound(left->seconds * 10), 200);
    QVERIFY(left->low < left->seconds && left->seconds < left->high);
    QVERIFY(left->low >= 17.0 && left->high <= 24.0);
}

void TestTimeLeft::an_unsteady_pace_widens_the_range()
{
    // Alternately 1× and 3× for a second each: 2× on average.
    TimeLeftEstimator estimator(100.0, 0);
    double done = 0.0;
    for (qint64 ms = 100; ms <= 10000; ms += 100) {
        done += (ms / 1000) % 2 == 0 ? 0.1 : 0.3;
        estimator.update(done, ms);
    }
    const auto left = estimator.time_left(10000);
    QVERIFY(left);
    const double remaining = 100.0 - done;
    QVERIFY(qAbs(left->seconds - remaining / 2.0) < remaining / 2.0 * 0.1);
    // Far wider than the steady pace's few per cent: the stretches went at 1.2× to 2.8×.
    QVERIFY(left->low <= remaining / 2.5);
    QVERIFY(left->high >= remaining / 1.5);
}

// The estimate followed the pace of the whole window from the start, the encoder's slow first
// seconds (filling its look-ahead) included: real encodes were foretold up to 45 % too long at a
// quarter of their running time.
void TestTimeLeft::the_pace_leaves_out_the_warm_up()
{
    // 1x for the warm-up, then 3x: after 4 s, 8 of 60 media seconds are done and 52 take 17.3 s.
    TimeLeftEstimator estimator(60.0, 0);
    for (qint64 ms = 250; ms <= 4000; ms += 250) {
        const double done = ms <= TimeLeftEstimator::WARM_UP_MS
                                ? double(ms) / 1000.0
                                : 2.0 + double(ms - TimeLeftEstimator::WARM_UP_MS) / 1000.0 * 3.0;
        estimator.update(done, ms);
    }
    const auto left = estimator.time_left(4000);
    QVERIFY(left);
    QVERIFY2(qAbs(left->seconds - 52.0 / 3.0) < 0.5, qPrintable(QString::number(left->seconds)));
    QVERIFY(left->low <= left->seconds && left->seconds <= left->high);
}

// A picture whose detail grows as it runs (a zoom into a fractal) slows the encode on and on: the
// range used to end at the pace of the last seconds, and the job took longer than its high end.
void TestTimeLeft::a_pace_that_keeps_slowing_widens_the_high_end()
{
    TimeLeftEstimator estimator(100.0, 0);
    double done = 0.0;
    for (qint64 ms = 100; ms <= 10000; ms += 100) {
        done += (2.0 - 0.1 * double(ms) / 1000.0) * 0.1; // from 2x down to 1x
        estimator.update(done, ms);
    }
    const auto left = estimator.time_left(10000);
    QVERIFY(left);
    const double remaining = 100.0 - done;
    // The window's pace (about 1.25x) sets the estimate; the pace it heads for reaches below 1x.
    QVERIFY(left->seconds < remaining / 1.1);
    QVERIFY(left->high >= remaining / 0.95);
}

void TestTimeLeft::time_spent_paused_does_not_count()
{
    TimeLeftEstimator estimator(60.0, 0);
    for (qint64 ms = 500; ms <= 5000; ms += 500)
        estimator.update(double(ms) / 1000.0, ms);
    estimator.pause(5000);
    QVERIFY(estimator.is_paused());
    // A report while paused (the last status line before the child stopped) changes nothing.
    estimator.update(5.0, 20000);
    estimator.resume(65000);
    QVERIFY(!estimator.is_paused());
    for (qint64 ms = 65500; ms <= 70000; ms += 500)
        estimator.update(5.0 + double(ms - 65000) / 1000.0, ms);
    const auto left = estimator.time_left(70000);
    QVERIFY(left);
    // 1× all along: 50 s of the 60 are left, the minute paused is no slowness.
    QCOMPARE(qRound(left->seconds), 50);
}

void TestTimeLeft::says_nothing_without_a_total_or_once_done()
{
    TimeLeftEstimator unknown(0.0, 0);
    for (qint64 ms = 500; ms <= 6000; ms += 500)
        unknown.update(double(ms) / 1000.0, ms);
    QVERIFY(!unknown.time_left(6000));

    TimeLeftEstimator finished(6.0, 0);
    for (qint64 ms = 500; ms <= 6000; ms += 500)
        finished.update(double(ms) / 1000.0, ms);
    QVERIFY(!finished.time_left(6000));
    // Less than before is not taken: the work done never goes back.
    finished.update(1.0, 6500);
    QVERIFY(!finished.time_left(6500));
}

void TestTimeLeft::counts_down_between_reports()
{
    TimeLeftEstimator estimator(60.0, 0);
    for (qint64 ms = 500; ms <= 10000; ms += 500)
        estimator.update(double(ms) / 1000.0, ms);
    const auto at_report = estimator.time_left(10000);
    const auto later = estimator.time_left(14000);
    QVERIFY(at_report && later);
    QCOMPARE(qRound(at_report->seconds - later->seconds), 4);
}

void TestTimeLeft::a_steady_pace_keeps_the_range_narrow_data()
{
    QTest::addColumn<double>("share");
    QTest::newRow("a quarter in") << 0.25;
    QTest::newRow("half-way") << 0.5;
    QTest::newRow("three quarters in") << 0.75;
}

// A steady pace, read from status lines whose time moves in whole frames and whose arrival
// wavers a little, keeps the range close around the estimate at any point of the run: the
// wavering of one report to the next is no change of pace.
void TestTimeLeft::a_steady_pace_keeps_the_range_narrow()
{
    QFETCH(double, share);
    // 2x on a job of 120 media seconds, 60 s of running time.
    TimeLeftEstimator estimator(120.0, 0);
    const auto until = qint64(60000 * share);
    int step = 0;
    for (qint64 ms = 500; ms <= until; ms += 500) {
        const qint64 arrival = ms + (++step % 3 - 1) * 60;
        const double frames = std::floor(double(arrival) / 1000.0 * 2.0 * 30.0);
        estimator.update(frames / 30.0, arrival);
    }
    const qint64 now = until + 60;
    const auto left = estimator.time_left(now);
    QVERIFY(left);
    const double actual = 60.0 * (1.0 - share) - 0.06;
    QVERIFY2(qAbs(left->seconds - actual) < actual * 0.05,
             qPrintable(QString::number(left->seconds)));
    QVERIFY2(left->low >= actual * 0.8 && left->low <= actual,
             qPrintable(QString::number(left->low)));
    QVERIFY2(left->high <= actual * 1.2 + 1.0 && left->high >= actual,
             qPrintable(QString::number(left->high)));
}

// Picture that turns from busy to plain and back every 10 s: a pace of 1x, then 3x, on and on.
// The range followed the pace of the last seconds only, as narrow as for a steady encode, and the
// job, slow again soon after, ran far past its high end.
void TestTimeLeft::a_pace_that_varied_widens_the_range_to_hold_a_later_change()
{
    const auto varied = [](qint64 ms) { return (ms - 1) / 10000 % 2 == 0 ? 1.0 : 3.0; };
    TimeLeftEstimator estimator(200.0, 0);
    // 40 s in, the last window went at 3x; the rest, slow and fast by turns, takes 60 s.
    const double done = run_at(estimator, 40000, varied);
    const auto left = estimator.time_left(40000);
    QVERIFY(left);
    const double actual = (end_ms(200.0, done, 40000, varied) - 40000.0) / 1000.0;
    QVERIFY2(left->low <= actual && actual <= left->high,
             qPrintable(QStringLiteral("%1–%2, %3").arg(left->low).arg(left->high).arg(actual)));

    // The same pace all along gives no such room.
    TimeLeftEstimator steady(200.0, 0);
    run_at(steady, 40000, [](qint64) { return 3.0; });
    const auto steady_left = steady.time_left(40000);
    QVERIFY(steady_left);
    QVERIFY(steady_left->high - steady_left->low < (left->high - left->low) / 3.0);
}

// Picture whose detail thins out as it runs (a game of life dying down) speeds the encode up on
// and on: the range reaches the faster pace it heads for, and the job ends within it.
void TestTimeLeft::a_pace_that_keeps_quickening_widens_the_low_end()
{
    const auto quickening = [](qint64 ms) { return 1.0 + double(ms) / 20000.0; };
    TimeLeftEstimator estimator(100.0, 0);
    const double done = run_at(estimator, 12000, quickening);
    const auto left = estimator.time_left(12000);
    QVERIFY(left);
    const double actual = (end_ms(100.0, done, 12000, quickening) - 12000.0) / 1000.0;
    QVERIFY2(left->seconds > actual, qPrintable(QString::number(left->seconds)));
    QVERIFY2(left->low <= actual && actual <= left->high,
             qPrintable(QStringLiteral("%1–%2, %3").arg(left->low).arg(left->high).arg(actual)));
}

// A run of hours keeps only a short history of its pace (its stretches joined as it grows):
// joining them must not change what it says of a steady pace.
void TestTimeLeft::a_long_run_keeps_its_estimate()
{
    TimeLeftEstimator estimator(4.0 * 3600.0, 0);
    run_at(estimator, 2 * 3600 * 1000, [](qint64) { return 1.0; });
    const auto left = estimator.time_left(2 * 3600 * 1000);
    QVERIFY(left);
    QCOMPARE(qRound(left->seconds), 2 * 3600);
    QVERIFY(left->low >= 2 * 3600 * 0.8);
    QVERIFY(left->high <= 2 * 3600 * 1.2);
}

QTEST_GUILESS_MAIN(TestTimeLeft)
#include "test_time_left.moc"

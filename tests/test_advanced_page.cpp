#include "app/ffmpeg_backend/job.h"
#include "app/ffmpeg_backend/user_error.h"
#include "app/ffmpeg_backend/worker.h"
#include "app/pages/advanced.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace reelsmith;

class TestAdvancedPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void command_args_data();
    void command_args();
    void refusals_data();
    void refusals();
    void examples_fill_the_editor();
    void previews_cut_at_80_characters();
    void bad_input_keeps_the_page_usable_data();
    void bad_input_keeps_the_page_usable();
    void runs_a_typed_command();
    void reports_ffmpeg_rejecting_the_command();
    void cancels_a_long_running_ffmpeg();

private:
    QTemporaryDir _settings;
};

namespace {

QPushButton *example_button(AdvancedPage &page, const QString &label)
{
    for (auto *button : page.findChildren<QPushButton *>()) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

bool finished(const ProcessRunner *runner)
{
    const QString status = runner->status_label->text();
    return status.startsWith(QStringLiteral("✅")) || status.startsWith(QStringLiteral("❌"));
}

} // namespace

void TestAdvancedPage::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_settings.isValid());
    // No chosen folder: ffmpeg comes from the search path.
    test::use_settings_root(_settings.path());
    qApp->setStyleSheet(GLOBAL_STYLE);
}

void TestAdvancedPage::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestAdvancedPage::command_args_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("speed up example") << EXAMPLES[3].second
                                      << QStringList{"-i", "input.mp4", "-vf", "setpts=0.5*PTS",
                                                     "-af", "atempo=2.0", "output.mp4"};
    QTest::newRow("upper-case ffmpeg.exe dropped")
        << "FFMPEG.EXE -i a.mp4 b.mkv" << QStringList{"-i", "a.mp4", "b.mkv"};
    QTest::newRow("path to the executable kept")
        << "C:\\tools\\ffmpeg.exe -i a.mp4 b.mkv"
        << QStringList{"C:\\tools\\ffmpeg.exe", "-i", "a.mp4", "b.mkv"};
    QTest::newRow("every -y removed, -Y kept")
        << "ffmpeg -y -i a.mp4 '-y' -Y b.mkv" << QStringList{"-i", "a.mp4", "-Y", "b.mkv"};
    QTest::newRow("ffmpeg alone") << "ffmpeg" << QStringList{};
    QTest::newRow("surrounding blanks and line breaks")
        << "  \n ffmpeg -i a.mp4\n  -c copy\tb.mkv \n" << QStringList{"-i", "a.mp4", "-c", "copy", "b.mkv"};
    QTest::newRow("unquoted colour cut at #")
        << "ffmpeg -vf drawbox=color=#ff0000 out.mp4" << QStringList{"-vf", "drawbox=color="};
    QTest::newRow("quoted colour kept")
        << "ffmpeg -vf \"drawbox=color=#ff0000\" out.mp4"
        << QStringList{"-vf", "drawbox=color=#ff0000", "out.mp4"};
    QTest::newRow("lone continuation character is a word")
        << "ffmpeg -i a.mp4 \\\n b.mkv" << QStringList{"-i", "a.mp4", "\\", "b.mkv"};
}

void TestAdvancedPage::command_args()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(advanced_command_args(text), expected);
}

void TestAdvancedPage::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "No command entered.";
    QTest::newRow("blanks only") << " \n\t " << "No command entered.";
    QTest::newRow("open quote") << "ffmpeg -i \"a.mp4 b.mkv"
                                << "Invalid command syntax: No closing quotation";
}

void TestAdvancedPage::refusals()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        advanced_command_args(text);
        QFAIL("no refusal");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestAdvancedPage::examples_fill_the_editor()
{
    AdvancedPage page;
    page.cmd_edit->setPlainText(QStringLiteral("something typed before"));
    QPushButton *button = example_button(page, QStringLiteral("Speed up 2x"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(page.cmd_edit->toPlainText(),
             QStringLiteral("ffmpeg -i input.mp4 -vf \"setpts=0.5*PTS\" -af \"atempo=2.0\" "
                            "output.mp4"));
    // Choosing an example starts nothing.
    QVERIFY(!page.current_job());

    QCOMPARE(EXAMPLES.size(), size_t(8));
    for (const auto &[label, command] : EXAMPLES) {
        QPushButton *each = example_button(page, label);
        QVERIFY2(each, qPrintable(label));
        QCOMPARE(each->property("example_cmd").toString(), command);
    }
}

void TestAdvancedPage::previews_cut_at_80_characters()
{
    AdvancedPage page;
    int cut = 0;
    for (const auto &[label, command] : EXAMPLES) {
        const QString preview = example_preview(command);
        if (command.size() > 80) {
            ++cut;
            QCOMPARE(preview, command.left(80) + QStringLiteral("..."));
        } else {
            QCOMPARE(preview, command);
        }
        bool shown = false;
        for (auto *label_widget : page.findChildren<QLabel *>())
            shown = shown || label_widget->text() == preview;
        QVERIFY2(shown, qPrintable(preview));
    }
    // Only the picture-in-picture command is longer than a preview.
    QCOMPARE(cut, 1);
    QVERIFY(example_preview(EXAMPLES[2].second).endsWith(QStringLiteral("...")));
}

void TestAdvancedPage::bad_input_keeps_the_page_usable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::newRow("empty editor") << "" << "❌  No command entered.";
    QTest::newRow("unclosed quote") << "ffmpeg -i 'a.mp4"
                                    << "❌  Invalid command syntax: No closing quotation";
}

void TestAdvancedPage::bad_input_keeps_the_page_usable()
{
    QFETCH(QString, text);
    QFETCH(QString, status);
    AdvancedPage page;
    page.show();
    page.cmd_edit->setPlainText(text);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QCOMPARE(page.runner->status_label->text(), status);
    QVERIFY(!page.current_job());
    QVERIFY(page.runner->run_btn->isVisible());
    QVERIFY(page.runner->run_btn->isEnabled());
    QVERIFY(!page.runner->cancel_btn->isVisible());
}

void TestAdvancedPage::runs_a_typed_command()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("clip from lavfi.mp4"));
    AdvancedPage page;
    page.show();
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -y -f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
                       "-c:v libx264 -pix_fmt yuv420p \"%1\"")
            .arg(output));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QVERIFY(page.current_job());
    QVERIFY(page.runner->cancel_btn->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(finished(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    QCOMPARE(page.runner->progress->value(), 100);
    QVERIFY(page.runner->log->toPlainText().startsWith(QStringLiteral("$ ")));
    QVERIFY(QFile::exists(output));
    QCOMPARE(test::probe_entry(output, QStringLiteral("stream=width,height"), QStringLiteral("v:0")),
             QStringLiteral("320\n240"));
    QVERIFY(qAbs(test::probe_duration(output) - 1.0) < 0.2);
}

void TestAdvancedPage::reports_ffmpeg_rejecting_the_command()
{
    QTemporaryDir dir;
    AdvancedPage page;
    page.show();
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -i \"%1\" \"%2\"")
            .arg(dir.filePath(QStringLiteral("missing.mp4")), dir.filePath(QStringLiteral("o.mp4"))));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  ffmpeg exited with code 1"));
    QVERIFY(page.runner->log->toPlainText().contains(QStringLiteral("missing.mp4")));

    // The page takes the next command.
    page.cmd_edit->setPlainText(QStringLiteral("ffmpeg -f lavfi -i testsrc=duration=0.2 -f null -"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
}

void TestAdvancedPage::cancels_a_long_running_ffmpeg()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("cancel-marker.nut"));
    AdvancedPage page;
    page.show();
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -re -f lavfi -i testsrc=size=320x240:rate=25 -t 600 -f nut \"%1\"")
            .arg(marker));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Wait until ffmpeg is running and writing status lines.
    QTRY_VERIFY_WITH_TIMEOUT(page.runner->log->toPlainText().contains(QStringLiteral("time=")), 30000);
    QVERIFY(!test::processes_matching(marker).isEmpty());

    QTest::mouseClick(page.runner->cancel_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished(page.runner), 5000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
    QVERIFY(page.current_job()->wait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(test::processes_matching(marker).isEmpty(), 5000);
    QVERIFY(page.runner->run_btn->isVisible());
}

QTEST_MAIN(TestAdvancedPage)
#include "test_advanced_page.moc"

/*
 * Tests the page that runs a typed ffmpeg command, from splitting the text to the finished output
 * file. Table-driven tests feed the free functions that turn text into arguments, spot a typed -y
 * or -n and pick the working folder; the remaining tests build a page, click its buttons and read
 * the status label, the log and the current job. Most of those runs use the real ffmpeg, which has
 * to be on the search path, while two rows use a shell script that records its arguments. The
 * tests share one settings root, set before the first of them, so a test that points it elsewhere
 * has to put it back.
 */
#include "app/engine/process/job.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/locate.h"
#include "app/engine/system/user_error.h"
#include "app/pages/advanced.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>

using namespace reelsmith;

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot without that ending, which then runs once per row.
class TestAdvancedPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void look();
    void command_args_data();
    void command_args();
    void refusals_data();
    void refusals();
    void overwrite_choice_data();
    void overwrite_choice();
    void working_folder_data();
    void working_folder();
    void examples_fill_the_editor();
    void previews_cut_at_80_characters();
    void bad_input_keeps_the_page_usable_data();
    void bad_input_keeps_the_page_usable();
    void start_hands_the_command_to_the_job_data();
    void start_hands_the_command_to_the_job();
    void runs_a_typed_command();
    void reports_ffmpeg_rejecting_the_command();
    void cancels_a_long_running_ffmpeg();
    void relative_output_lands_beside_the_input();
    void typed_overwrite_choice_data();
    void typed_overwrite_choice();
    void output_that_is_the_input_data();
    void output_that_is_the_input();

private:
    // A member, so that the folder lasts for the whole run: QTemporaryDir deletes it on
    // destruction, and the settings root is pointed at it again after the rows that use their own
    // settings.
    QTemporaryDir _settings;
};

namespace {

// Matches the whole button text and returns the first hit. The result is null when no button has
// that label, so callers check it before they click or read it.
QPushButton *example_button(AdvancedPage &page, const QString &label)
{
    for (auto *button : page.findChildren<QPushButton *>()) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

// A stand-in ffmpeg: answers -version like ffmpeg, otherwise writes each argument on a line of
// received and exits 0.
QString write_fake_ffmpeg(const QString &folder, const QString &received)
{
    // The version branch exits before the loop, so a version query leaves nothing in received.
    // Arguments are appended with >>, which means two runs would add up in one file. arg()
    // replaces only % followed by a digit, so the %s for printf survives. The path stands in
    // single quotes and must not contain one itself.
    return test::write_script(QDir(folder).filePath(QStringLiteral("ffmpeg")),
                              QStringLiteral("if [ \"$1\" = \"-version\" ]; then\n"
                                             "  echo \"ffmpeg version 9.9-test\"\n"
                                             "  exit 0\n"
                                             "fi\n"
                                             "for arg in \"$@\"; do\n"
                                             "  printf '%s\\n' \"$arg\" >> '%1'\n"
                                             "done\n"
                                             "exit 0\n")
                                  .arg(received));
}

// SkipEmptyParts drops the empty piece after the last line break: "-i\na.mp4\n" gives two entries,
// not three. An empty argument would vanish in the same way, so the expected lists must not hold
// one.
QStringList read_lines(const QString &path)
{
    return QString::fromUtf8(test::read_file(path)).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

void TestAdvancedPage::initTestCase()
{
    // Installed before the first page exists, because cleanupTestCase expects the list of warnings
    // to be empty over the whole run.
    test::install_destroyed_warning_guard();
    QVERIFY(_settings.isValid());
    // No chosen folder: ffmpeg comes from the search path.
    test::use_settings_root(_settings.path());
    qApp->setStyleSheet(GLOBAL_STYLE);
}

void TestAdvancedPage::cleanupTestCase()
{
    // Runs after the last test, so a warning listed here may come from any of the pages built
    // before it.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

// Compares the form with an outline in text, then the editor's style sheet with the theme
// constants, and last the real geometry of each example row.
void TestAdvancedPage::look()
{
    AdvancedPage page;
    page.resize(900, 700);
    page.show();
    // Positions and heights are final only after the window has been laid out, and the checks at
    // the end of this test read them.
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    auto *scroll = page.findChild<QScrollArea *>();
    QVERIFY(scroll);
    QVERIFY(scroll->widgetResizable());
    QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
    // The cast gives null for any other kind of layout, so the check after it also fixes the type.
    auto *form = qobject_cast<QVBoxLayout *>(scroll->widget()->layout());
    QVERIFY(form);
    QCOMPARE(form->contentsMargins(), QMargins(28, 24, 28, 24));
    QCOMPARE(form->spacing(), 16);

    // One entry for each item of the form, compared in order, so a widget that is added, removed
    // or moved shows up as a difference.
    QStringList expected{
        QStringLiteral("heading Advanced / Custom Command"),
        QStringLiteral("subheading Run any ffmpeg command directly. Type or paste the full command "
                       "below."),
        QStringLiteral("space 8"),
        QStringLiteral("section COMMAND"),
        QStringLiteral("QPlainTextEdit"),
        QStringLiteral("section QUICK EXAMPLES"),
    };
    // The rows are built from EXAMPLES, so the outline follows a changed label by itself; the
    // number of examples is fixed in examples_fill_the_editor.
    for (const auto &[label, command] : EXAMPLES)
        expected << QStringLiteral("row(button %1, QLabel)").arg(label);
    expected << QStringLiteral("space 8") << QStringLiteral("reelsmith::ProcessRunner")
             << QStringLiteral("stretch");
    QCOMPARE(test::form_outline(form), expected);
    // The stretch is the last item, so the item at count() - 2 is the runner above it.
    QVERIFY(form->itemAt(form->count() - 2)->widget() == page.runner);
    // Without a subheading this loop would pass unnoticed, but the outline above has already
    // required one.
    for (auto *label : page.findChildren<QLabel *>()) {
        if (label->property("class").toString() == QLatin1String("subheading"))
            QVERIFY(label->wordWrap());
    }

    QCOMPARE(page.cmd_edit->placeholderText(),
             QStringLiteral("Enter full ffmpeg command...\n"
                            "\n"
                            "Example: ffmpeg -i input.mp4 -c:v libx265 -crf 28 output.mp4\n"
                            "\n"
                            "The 'ffmpeg' prefix is optional \u2013 it will be auto-resolved."));
    QCOMPARE(page.cmd_edit->minimumHeight(), 120);
    QCOMPARE(page.cmd_edit->maximumHeight(), 200);

    // The editor's own rule, addressed to QPlainTextEdit, so it replaces the theme's one.
    const QRegularExpression rule(QStringLiteral("^\\s*QPlainTextEdit\\s*\\{([^}]*)\\}\\s*$"));
    // The pattern is anchored at both ends and its group cannot cross a closing brace, so it
    // accepts exactly one rule block. captured(1) is the text between the braces.
    const QRegularExpressionMatch match = rule.match(page.cmd_edit->styleSheet());
    QVERIFY2(match.hasMatch(), qPrintable(page.cmd_edit->styleSheet()));
    const QHash<QString, QString> editor = test::style_declarations(match.captured(1));
    // Either spelling of the property is accepted: the short form is the fallback when
    // background-color is absent.
    const QString background = editor.value(QStringLiteral("background-color"),
                                            editor.value(QStringLiteral("background")));
    QCOMPARE(background, BG_INPUT.toLower());
    QCOMPARE(editor.value(QStringLiteral("color")), TEXT_PRIMARY.toLower());
    QCOMPARE(editor.value(QStringLiteral("border")),
             QStringLiteral("1px solid ") + BORDER.toLower());
    QCOMPARE(editor.value(QStringLiteral("border-radius")), QStringLiteral("8px"));
    QCOMPARE(editor.value(QStringLiteral("padding")), QStringLiteral("12px"));
    QCOMPARE(editor.value(QStringLiteral("font-size")), QStringLiteral("13px"));
    // Quotes go first, then the list is cut at commas and trimmed, so "cascadia code", consolas,
    // monospace becomes three bare names. Their order matters, since a font list is tried from
    // left to right.
    QStringList families = editor.value(QStringLiteral("font-family")).remove(u'"').split(u',');
    for (QString &family : families)
        family = family.trimmed();
    QCOMPARE(families, (QStringList{"cascadia code", "consolas", "monospace"}));

    // Example buttons keep 32 px once the theme has polished them; previews are muted and wrap.
    for (const auto &[label, command] : EXAMPLES) {
        QPushButton *button = example_button(page, label);
        QVERIFY2(button, qPrintable(label));
        // Retries while events are processed, because the style and the layout may settle only
        // after the window is shown.
        QTRY_COMPARE(button->height(), 32);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(button->property("class").toString().isEmpty());

        QLabel *preview = nullptr;
        // The label is found by its text, so it must show exactly what example_preview returns for
        // this command.
        for (auto *candidate : page.findChildren<QLabel *>()) {
            if (candidate->text() == example_preview(command))
                preview = candidate;
        }
        QVERIFY2(preview, qPrintable(command));
        QVERIFY(preview->wordWrap());
        // Beside its button, taking the rest of the line.
        QVERIFY(preview->y() < button->y() + button->height());
        // x() and y() are relative to the parent widget, so these comparisons rely on button and
        // preview sharing one. The preview has to start at or beyond the button's right edge.
        QVERIFY(preview->x() >= button->x() + button->width());
        QVERIFY(preview->width() > button->width());
        const QHash<QString, QString> style = test::style_declarations(preview->styleSheet());
        QCOMPARE(style.value(QStringLiteral("color")), TEXT_MUTED.toLower());
        QCOMPARE(style.value(QStringLiteral("font-size")), QStringLiteral("11px"));
        QCOMPARE(style.value(QStringLiteral("background")), QStringLiteral("transparent"));
    }
}

// Column names and types must agree with the QFETCH lines of the test, which look them up by name
// at run time.
void TestAdvancedPage::command_args_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Picked by position, so reordering EXAMPLES breaks this row. The quotes around the two filter
    // values group the text and do not reach the arguments.
    QTest::newRow("speed up example") << EXAMPLES[3].second
                                      << QStringList{"-i", "input.mp4", "-vf", "setpts=0.5*PTS",
                                                     "-af", "atempo=2.0", "output.mp4"};
    // Only a bare program name in front is dropped, in any case; with a folder before it, as in
    // the next row, it stays and becomes the first argument.
    QTest::newRow("upper-case ffmpeg.exe dropped")
        << "FFMPEG.EXE -i a.mp4 b.mkv" << QStringList{"-i", "a.mp4", "b.mkv"};
    QTest::newRow("path to the executable kept")
        << "C:\\tools\\ffmpeg.exe -i a.mp4 b.mkv"
        << QStringList{"C:\\tools\\ffmpeg.exe", "-i", "a.mp4", "b.mkv"};
    // The typed -y stays where it stands; the job then adds none of its own.
    QTest::newRow("-y kept as typed, also quoted")
        << "ffmpeg -y -i a.mp4 '-y' -Y b.mkv"
        << QStringList{"-y", "-i", "a.mp4", "-y", "-Y", "b.mkv"};
    // A lone program name is valid and gives an empty list, whereas empty text is refused, as
    // refusals_data shows.
    QTest::newRow("ffmpeg alone") << "ffmpeg" << QStringList{};
    // Blanks before the name do not hide it, and tabs and line breaks separate words just as
    // spaces do.
    QTest::newRow("surrounding blanks and line breaks")
        << "  \n ffmpeg -i a.mp4\n  -c copy\tb.mkv \n" << QStringList{"-i", "a.mp4", "-c", "copy", "b.mkv"};
    // Outside quotes a # starts a comment even in the middle of a word, and the rest of the line
    // goes with it: the colour and out.mp4 are both lost. Quotes prevent this, as the next row
    // shows.
    QTest::newRow("unquoted colour cut at #")
        << "ffmpeg -vf drawbox=color=#ff0000 out.mp4" << QStringList{"-vf", "drawbox=color="};
    QTest::newRow("quoted colour kept")
        << "ffmpeg -vf \"drawbox=color=#ff0000\" out.mp4"
        << QStringList{"-vf", "drawbox=color=#ff0000", "out.mp4"};
    // A backslash before a line break does not join the lines as a shell would. It stays as an
    // argument of its own and the break separates the words.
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
    // Text made only of separators is treated like no text, so it gets the same message as the row
    // above.
    QTest::newRow("blanks only") << " \n\t " << "No command entered.";
    QTest::newRow("open quote") << "ffmpeg -i \"a.mp4 b.mkv"
                                << "Invalid command syntax: No closing quotation";
}

void TestAdvancedPage::refusals()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // QFAIL is reached only if the call returns, and it leaves the function at once. An exception
    // of another type is not caught here and fails the test as well.
    try {
        advanced_command_args(text);
        QFAIL("no refusal");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestAdvancedPage::overwrite_choice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("own_choice");

    QTest::newRow("nothing chosen") << "ffmpeg -i a.mp4 b.mkv" << false;
    QTest::newRow("-n") << "ffmpeg -n -i a.mp4 b.mkv" << true;
    QTest::newRow("-y after the input") << "ffmpeg -i a.mp4 -y b.mkv" << true;
    // The quotes are gone once the text is split, so a quoted option counts the same as a plain
    // one.
    QTest::newRow("quoted -n is still a word of its own") << "ffmpeg -i a.mp4 \"-n\" b.mkv" << true;
    QTest::newRow("upper case is another option") << "ffmpeg -i a.mp4 -Y -N b.mkv" << false;
    QTest::newRow("options that only start like it")
        << "ffmpeg -nostdin -i a.mp4 -y2 b.mkv" << false;
    // Only whole arguments count. The quoted filter is the single argument "drawtext=text= -n -y
    // ", so the letters inside it choose nothing.
    QTest::newRow("inside a filter text")
        << "ffmpeg -i a.mp4 -vf \"drawtext=text= -n -y \" b.mkv" << false;
}

void TestAdvancedPage::overwrite_choice()
{
    QFETCH(QString, text);
    QFETCH(bool, own_choice);
    // Splitting comes first, because the check works on finished arguments and not on the typed
    // text.
    QCOMPARE(makes_own_overwrite_choice(advanced_command_args(text)), own_choice);
}

void TestAdvancedPage::working_folder_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("folder"); // relative to the test's temporary folder; "~" is home

    QTest::newRow("folder of the input") << QStringList{"-i", "@/in/a.mp4", "out.gif"} << "in";
    // The relative input is passed over and the first absolute one decides, so the later "in"
    // folder is ignored.
    QTest::newRow("first absolute input after a relative one")
        << QStringList{"-i", "rel.mp4", "-i", "@/second/b.mp4", "-i", "@/in/a.mp4", "out.mp4"}
        << "second";
    // testsrc follows an -i but is not an absolute path, so the search goes on to the next input.
    QTest::newRow("lavfi source, then a file")
        << QStringList{"-f", "lavfi", "-i", "testsrc", "-i", "@/in/a.mp4", "o.mp4"} << "in";
    QTest::newRow("only relative inputs") << QStringList{"-i", "a.mp4", "out.gif"} << "~";
    // An output path never sets the folder, even when it is absolute and its folder exists.
    QTest::newRow("absolute output, no absolute input")
        << QStringList{"-f", "lavfi", "-i", "testsrc", "@/in/o.mp4"} << "~";
    QTest::newRow("absolute path not after -i")
        << QStringList{"-vf", "@/in/x.txt", "-i", "a.mp4", "o.mp4"} << "~";
    // The folder must exist, otherwise the home folder is used. The test creates "in" and "second"
    // but not "missing".
    QTest::newRow("input in a folder that does not exist")
        << QStringList{"-i", "@/missing/a.mp4", "o.mp4"} << "~";
    // There is no word after this -i, so the search must stop without reading past the end of the
    // list.
    QTest::newRow("-i as the last word") << QStringList{"o.mp4", "-i"} << "~";
}

void TestAdvancedPage::working_folder()
{
    QFETCH(QStringList, args);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("in")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("second")));
    // The temporary path is known only at run time, so the table writes it as @. QFETCH made args
    // a local copy, so changing it leaves the table alone.
    for (QString &arg : args)
        arg.replace(QStringLiteral("@"), dir.path());
    // This folder is never created: the fallback has to come back exactly as it was passed in,
    // without a check that it exists.
    const QString home = dir.filePath(QStringLiteral("home"));
    QCOMPARE(advanced_working_folder(args, home),
             folder == QLatin1String("~") ? home : dir.filePath(folder));
}

void TestAdvancedPage::examples_fill_the_editor()
{
    AdvancedPage page;
    // Text already in the editor shows that a click replaces the content and does not append to
    // it.
    page.cmd_edit->setPlainText(QStringLiteral("something typed before"));
    QPushButton *button = example_button(page, QStringLiteral("Speed up 2x"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(page.cmd_edit->toPlainText(),
             QStringLiteral("ffmpeg -i input.mp4 -vf \"setpts=0.5*PTS\" -af \"atempo=2.0\" "
                            "output.mp4"));
    // Choosing an example starts nothing.
    QVERIFY(!page.current_job());

    // Fixes the number of examples. The outline in look() is built from the same list, so it would
    // not notice a missing one.
    QCOMPARE(EXAMPLES.size(), size_t(8));
    for (const auto &[label, command] : EXAMPLES) {
        QPushButton *each = example_button(page, label);
        QVERIFY2(each, qPrintable(label));
        // The button carries its full command in this property, while the label beside it may show
        // a shortened one.
        QCOMPARE(each->property("example_cmd").toString(), command);
    }
}

void TestAdvancedPage::previews_cut_at_80_characters()
{
    AdvancedPage page;
    int cut = 0;
    for (const auto &[label, command] : EXAMPLES) {
        const QString preview = example_preview(command);
        // Exactly 80 characters still fit and stay whole. A command of 81 becomes its first 80
        // plus three dots, 83 in all.
        if (command.size() > 80) {
            ++cut;
            QCOMPARE(preview, command.left(80) + QStringLiteral("..."));
        } else {
            QCOMPARE(preview, command);
        }
        // The function alone is not enough: a label on the page must really show the same text.
        bool shown = false;
        for (auto *label_widget : page.findChildren<QLabel *>())
            shown = shown || label_widget->text() == preview;
        QVERIFY2(shown, qPrintable(preview));
    }
    // Only the picture-in-picture command is longer than a preview.
    QCOMPARE(cut, 1);
    QVERIFY(example_preview(EXAMPLES[2].second).endsWith(QStringLiteral("...")));
}

// The statuses repeat the messages from refusals_data behind a cross and two spaces, so the page
// passes on the text of the error.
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
    // isVisible() is false for a child of a hidden window, so the button checks below need the
    // page shown.
    page.show();
    page.cmd_edit->setPlainText(text);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Read right after the click without waiting: the refusal is reported inside the click, before
    // a job is made.
    QCOMPARE(page.runner->status_label->text(), status);
    QVERIFY(!page.current_job());
    QVERIFY(page.runner->run_btn->isVisible());
    QVERIFY(page.runner->run_btn->isEnabled());
    QVERIFY(!page.runner->cancel_btn->isVisible());
}

void TestAdvancedPage::start_hands_the_command_to_the_job_data()
{
    QTest::addColumn<bool>("fake");        // a stand-in ffmpeg chosen in the settings, else PATH's
    QTest::addColumn<QString>("example");  // the example button to click, or empty
    QTest::addColumn<QString>("text");     // typed when no example is clicked
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("prefix"); // what the job puts in front of args
    QTest::addColumn<QString>("status");

    // With no choice typed the job puts both options in front. A typed -n leaves only
    // -hide_banner, because ffmpeg does not accept -y and -n together.
    const QStringList both{QStringLiteral("-y"), QStringLiteral("-hide_banner")};
    const QStringList speed_up{
        "-i", "input.mp4", "-vf", "setpts=0.5*PTS", "-af", "atempo=2.0", "output.mp4"};
    QTest::newRow("speed up example, fake ffmpeg") << true << "Speed up 2x"
                                                   << "" << speed_up << both << "✅  Done!";
    // A typed -n used to meet the job's own -y, which ffmpeg refuses.
    QTest::newRow("typed -n, fake ffmpeg")
        << true << ""
        << "ffmpeg -n -i input.mp4 output.mp4" << QStringList{"-n", "-i", "input.mp4", "output.mp4"}
        << QStringList{QStringLiteral("-hide_banner")} << "✅  Done!";
    // The real ffmpeg with nothing to do fails; the page reports that code unchanged.
    const int code = test::run_program(QStringLiteral("ffmpeg"),
                                       {QStringLiteral("-y"), QStringLiteral("-hide_banner")});
    QTest::newRow("ffmpeg alone, real ffmpeg")
        << false << ""
        << "ffmpeg" << QStringList{} << both
        << QStringLiteral("❌  ffmpeg exited with code %1").arg(code);
}

// Follows one command through three places: the arguments stored in the job, the command line in
// the log and, with the script, the arguments a process really received.
void TestAdvancedPage::start_hands_the_command_to_the_job()
{
    QFETCH(bool, fake);
    QFETCH(QString, example);
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    QFETCH(QStringList, prefix);
    QFETCH(QString, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString received = dir.filePath(QStringLiteral("received.txt"));
    QString program;
    // The other tests take ffmpeg from the search path again, also when this one fails.
    const auto restore = qScopeGuard([this] { test::use_settings_root(_settings.path()); });
    if (fake) {
        program = write_fake_ffmpeg(dir.path(), received);
        QVERIFY(!program.isEmpty());
        // Must happen before the page is built and started, so that the run finds the chosen
        // folder. The returned path is where config.json goes, and it has to be created first.
        const QString settings = test::use_settings_root(dir.filePath(QStringLiteral("settings")));
        QVERIFY(QDir().mkpath(settings));
        QFile config(QDir(settings).filePath(QStringLiteral("config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        const QJsonObject chosen{{QStringLiteral("ffmpeg_dir"), dir.path()}};
        config.write(QJsonDocument(chosen).toJson());
        // Closing writes out the buffered text; until then a reader could find an empty or partial
        // file.
        config.close();
    } else {
        // The path found here is needed later, since the log line names the program in full.
        const std::optional<QString> found = find_ffmpeg();
        QVERIFY(found);
        program = *found;
    }

    AdvancedPage page;
    page.show();
    if (example.isEmpty()) {
        page.cmd_edit->setPlainText(text);
    } else {
        QPushButton *button = example_button(page, example);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // The job exists as soon as the click returns. The cast gives null both for no job and for a
    // job of another type.
    const auto *worker = qobject_cast<const FFmpegWorker *>(page.current_job());
    QVERIFY(worker);
    // The job keeps the arguments as typed. What it puts in front appears only in the log and in
    // the process.
    QCOMPARE(worker->args, args);
    QCOMPARE(worker->duration, 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(), status);

    const QStringList runner_args = prefix + args;
    const QStringList log = page.runner->log->toPlainText().split(u'\n');
    QVERIFY(log.size() >= 2);
    // Without an absolute input the command runs in the home folder, and the log says so first.
    QCOMPARE(log[0], QStringLiteral("Working folder: ") + QDir::homePath());
    // The log joins the arguments with single spaces and adds no quotes, so it is compared as
    // text. The exact split is checked through the received file below.
    QCOMPARE(log[1], QStringLiteral("$ ") + program + u' ' + runner_args.join(u' '));
    if (fake && example == QLatin1String("Speed up 2x")) {
        QCOMPARE(log[1],
                 QStringLiteral("$ %1 -y -hide_banner -i input.mp4 -vf setpts=0.5*PTS "
                                "-af atempo=2.0 output.mp4")
                     .arg(dir.filePath(QStringLiteral("ffmpeg"))));
    }
    if (fake) {
        // One argument per line proves that the boundaries survived, which the joined log line
        // cannot show.
        QCOMPARE(read_lines(received), runner_args);
        QCOMPARE(page.runner->progress->value(), 100);
    }
}

void TestAdvancedPage::runs_a_typed_command()
{
    QTemporaryDir dir;
    // The blanks in the name make the quotes in the command necessary; without them ffmpeg would
    // see three words.
    const QString output = dir.filePath(QStringLiteral("clip from lavfi.mp4"));
    AdvancedPage page;
    page.show();
    // lavfi generates the picture itself, so no input file is needed: one second at 25 frames is
    // quick to encode.
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -y -f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
                       "-c:v libx264 -pix_fmt yuv420p \"%1\"")
            .arg(output));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QVERIFY(page.current_job());
    QVERIFY(page.runner->cancel_btn->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    QCOMPARE(page.runner->progress->value(), 100);
    // value() returns an empty string for a missing line, so a short log fails the comparison
    // instead of reading out of range.
    const QStringList log = page.runner->log->toPlainText().split(u'\n');
    QCOMPARE(log.value(0), QStringLiteral("Working folder: ") + QDir::homePath());
    // The typed -y is the only one.
    QVERIFY2(log.value(1).startsWith(QStringLiteral("$ ")) &&
                 log.value(1).count(QStringLiteral(" -y ")) == 1,
             qPrintable(log.value(1)));
    QVERIFY(QFile::exists(output));
    // The probe prints one value per line, in the order width, height.
    QCOMPARE(test::probe_entry(output, QStringLiteral("stream=width,height"), QStringLiteral("v:0")),
             QStringLiteral("320\n240"));
    // The length is compared with a margin of 0.2 s, since a container need not report exactly one
    // second.
    QVERIFY(qAbs(test::probe_duration(output) - 1.0) < 0.2);
}

void TestAdvancedPage::reports_ffmpeg_rejecting_the_command()
{
    QTemporaryDir dir;
    AdvancedPage page;
    page.show();
    // The missing input is given as an absolute path in an existing folder, so the command does
    // start and the failure comes from ffmpeg itself, not from the page.
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -i \"%1\" \"%2\"")
            .arg(dir.filePath(QStringLiteral("missing.mp4")), dir.filePath(QStringLiteral("o.mp4"))));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  ffmpeg exited with code 1"));
    QVERIFY(page.runner->log->toPlainText().contains(QStringLiteral("missing.mp4")));

    // The page takes the next command.
    page.cmd_edit->setPlainText(QStringLiteral("ffmpeg -f lavfi -i testsrc=duration=0.2 -f null -"));
    // The null muxer throws the frames away, so this second run tests the page after a failure
    // without leaving a file.
    QVERIFY(test::press_start(page.runner));
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 30000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
}

void TestAdvancedPage::cancels_a_long_running_ffmpeg()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("cancel-marker.nut"));
    AdvancedPage page;
    page.show();
    // -re reads the source at its own frame rate, so 600 seconds of video take about ten minutes.
    // Without it the run could end before the cancel click. The marker path also serves to find
    // this process among others.
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -re -f lavfi -i testsrc=size=320x240:rate=25 -t 600 -f nut \"%1\"")
            .arg(marker));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Wait until ffmpeg is running and writing status lines.
    QTRY_VERIFY_WITH_TIMEOUT(page.runner->log->toPlainText().contains(QStringLiteral("time=")), 30000);
    // Proves that the search finds the running process; otherwise the empty result after
    // cancelling would mean nothing.
    QVERIFY(!test::processes_matching(marker).isEmpty());

    QTest::mouseClick(page.runner->cancel_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 5000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
    // The status can appear before the job has ended, so the test waits for the job itself before
    // the page is destroyed.
    QVERIFY(page.current_job()->wait(5000));
    // Retried for up to five seconds, because a stopped process may take a moment to leave the
    // process list.
    QTRY_VERIFY_WITH_TIMEOUT(test::processes_matching(marker).isEmpty(), 5000);
    QVERIFY(page.runner->run_btn->isVisible());
}

// A relative output name used to land in whatever folder the application was started from, and
// the log did not say where.
void TestAdvancedPage::relative_output_lands_beside_the_input()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The blank in the folder name checks that the quoted input path stays in one piece up to the
    // working folder.
    const QString folder = dir.filePath(QStringLiteral("my clips"));
    QVERIFY(QDir().mkpath(folder));
    const QString input = QDir(folder).filePath(QStringLiteral("in.mp4"));
    QVERIFY(test::make_clip(input, 1.0));
    // If both folders were the same, the output would land beside the input whatever the page did,
    // and the test would prove nothing.
    QVERIFY(QDir::currentPath() != folder);
    // A file left over here would make the same check after the run fail for the wrong reason.
    QVERIFY(!QFileInfo::exists(QStringLiteral("out.gif")));

    AdvancedPage page;
    page.show();
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -i \"%1\" -vf \"fps=5,scale=160:-1\" out.gif").arg(input));
    QVERIFY(test::start_and_wait(page.runner, 30000));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder).filePath(QStringLiteral("out.gif"));
    // scale=160:-1 keeps the proportions, so a 4:3 clip gives 160 by 120.
    QCOMPARE(test::probe_entry(
                 output, QStringLiteral("stream=codec_name,width,height"), QStringLiteral("v:0")),
             QStringLiteral("gif\n160\n120"));
    // The two other places a relative name could end up, the current folder and the home folder,
    // must both stay empty.
    QVERIFY(!QFileInfo::exists(QStringLiteral("out.gif")));
    QVERIFY(!QFileInfo::exists(QDir::home().filePath(QStringLiteral("out.gif"))));
    const QStringList log = page.runner->log->toPlainText().split(u'\n');
    QCOMPARE(log.value(0), QStringLiteral("Working folder: ") + folder);
    QVERIFY(log.value(1).startsWith(QStringLiteral("$ ")));
}

// With a free name -n changes nothing and the file is written. With a taken name it makes ffmpeg
// stop with code 1, while -y replaces the file.
void TestAdvancedPage::typed_overwrite_choice_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("taken"); // whether the output exists before the run
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("replaced");

    // The job's own -y used to make ffmpeg refuse every command with -n.
    QTest::newRow("-n, free name: written") << "-n" << false << "✅  Done!" << true;
    QTest::newRow("-n, taken name: ffmpeg keeps the file")
        << "-n" << true << "❌  ffmpeg exited with code 1" << false;
    QTest::newRow("-y, taken name: replaced") << "-y" << true << "✅  Done!" << true;
}

void TestAdvancedPage::typed_overwrite_choice()
{
    QFETCH(QString, option);
    QFETCH(bool, taken);
    QFETCH(QString, status);
    QFETCH(bool, replaced);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("out.mp4"));
    // Filled only when the row asks for an existing file. It is declared after dir, so it is
    // destroyed before the folder is removed.
    std::optional<test::PlantedFile> planted;
    if (taken)
        planted.emplace(output);

    AdvancedPage page;
    page.show();
    // Passing both values to one arg() call fills them in together, so a % inside the path is not
    // taken for another place marker.
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg %1 -f lavfi -i testsrc=size=320x240:rate=25:duration=0.5 "
                       "-c:v libx264 -pix_fmt yuv420p \"%2\"")
            .arg(option, output));
    QVERIFY(test::start_and_wait(page.runner, 30000));
    QCOMPARE(page.runner->status_label->text(), status);

    const QString log = page.runner->log->toPlainText();
    // The typed option comes straight after -hide_banner, as in " -hide_banner -n -f lavfi ". An
    // added -y would stand in front of -hide_banner, which the next check rules out.
    QVERIFY2(log.contains(QStringLiteral(" -hide_banner %1 -f lavfi ").arg(option)),
             qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral(" -y -hide_banner ")));
    if (replaced) {
        QCOMPARE(test::probe_entry(output,
                                   QStringLiteral("stream=codec_name,width,height"),
                                   QStringLiteral("v:0")),
                 QStringLiteral("h264\n320\n240"));
    } else {
        // planted has a value here, because the one row with replaced set to false also has taken
        // set to true.
        QVERIFY(planted->untouched());
        QVERIFY(log.contains(QStringLiteral("already exists")));
    }
}

void TestAdvancedPage::output_that_is_the_input_data()
{
    QTest::addColumn<QString>("output"); // "@" is the input's folder, "%" a link to it
    QTest::addColumn<bool>("refused");

    // ffmpeg only refuses an output spelt as its input; the job's "-y" had any other spelling
    // replace the source with its own re-encode, and the page said "Done!".
    QTest::newRow("the same path") << "@/in.mp4" << true;
    QTest::newRow("a relative name in the working folder") << "in.mp4" << true;
    QTest::newRow("./in.mp4") << "./in.mp4" << true;
    QTest::newRow("through a link to the input's folder") << "%/in.mp4" << true;
    // Both names are equal entries for one file, so resolving the paths would not show that they
    // belong together.
    QTest::newRow("a hard link to the input") << "hard.mp4" << true;
    QTest::newRow("a symbolic link to the input") << "alias.mp4" << true;
    // -shortest takes no value, so the word after it is an output and must not be skipped as the
    // option's argument.
    QTest::newRow("after an option without a value") << "-shortest in.mp4" << true;
    // Each output has to be compared, not just the first: first.mp4 is fine, ./in.mp4 is the
    // source.
    QTest::newRow("the second of two outputs") << "-t 0.5 first.mp4 ./in.mp4" << true;
    QTest::newRow("a different name is not refused") << "out.mp4" << false;
    // The path leads through the link to the input's folder but names no existing file, so there
    // is nothing that could be the input.
    QTest::newRow("a name where no file is yet is not refused") << "%/new.mp4" << false;
}

void TestAdvancedPage::output_that_is_the_input()
{
    QFETCH(QString, output);
    QFETCH(bool, refused);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("clips"));
    QVERIFY(QDir().mkpath(folder));
    const QString input = QDir(folder).filePath(QStringLiteral("in.mp4"));
    QVERIFY(test::make_clip(input, 1.0));
    const QString link = dir.filePath(QStringLiteral("link"));
    // QFile::link takes the target first and the name of the new link second.
    QVERIFY(QFile::link(folder, link));
    // This overload throws when the link cannot be made, so the test stops there instead of going
    // on without hard.mp4.
    std::filesystem::create_hard_link(
        input.toStdString(), QDir(folder).filePath(QStringLiteral("hard.mp4")).toStdString());
    QVERIFY(QFile::link(input, QDir(folder).filePath(QStringLiteral("alias.mp4"))));
    const QByteArray before = test::read_file(input);
    // Taken after the links are made, so hard.mp4 and alias.mp4 belong to the expected list.
    const QStringList files_before = QDir(folder).entryList(QDir::Files);

    // The result goes into the command without quotes, so that a row can hold several words. The
    // temporary path must therefore contain no blank.
    output.replace(u'@', folder).replace(u'%', link);
    AdvancedPage page;
    page.show();
    // A re-encode: a copy written over its source can leave the same bytes.
    page.cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -i \"%1\" -c:v libx264 -preset ultrafast -crf 40 %2")
            .arg(input, output));
    QVERIFY(test::start_and_wait(page.runner, 30000));

    // Checked for both kinds of row: the source keeps its bytes whether the command was refused or
    // run.
    QCOMPARE(test::read_file(input), before);
    if (refused) {
        // Takes the last word, because the message names the output as typed: "-t 0.5 first.mp4
        // ./in.mp4" gives "./in.mp4".
        const QString name = output.section(u' ', -1);
        QCOMPARE(page.runner->status_label->text(),
                 QStringLiteral("❌  The output '%1' is the input file itself. Choose another "
                                "output name.")
                     .arg(name));
        QVERIFY(!page.current_job());
        // An unchanged list shows that ffmpeg never started, since otherwise first.mp4 could have
        // appeared in the row with two outputs.
        QCOMPARE(QDir(folder).entryList(QDir::Files), files_before);
    } else {
        QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
        QVERIFY(page.current_job());
        // filePath() returns an absolute path unchanged and puts the folder before a relative one,
        // so it serves both "%/new.mp4" and "out.mp4".
        QVERIFY(qAbs(test::probe_duration(QDir(folder).filePath(output)) - 1.0) < 0.2);
    }
}

// Creates the QApplication that widgets need and runs the slots. The include after it is required
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestAdvancedPage)
#include "test_advanced_page.moc"

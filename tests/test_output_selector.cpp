/*
 * Checks an output path picker, a line edit with a browse button, in its file and folder modes,
 * along with two free functions that work out folder text. Widget tests build a new selector, set
 * its mode and text, act on it, then compare the field, the labels or output_path(). Browsing
 * tests first swap the selector's two dialog callables for lambdas, so a click returns a scripted
 * answer and opens no modal window. Rows come from the matching _data slots, and init() provides a
 * new temporary folder holding one real file for cases that depend on what exists on disk.
 */
#include "app/widgets/common/output_selector.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;

// Qt Test finds tests by their private slots: a slot named like another plus _data fills its
// table, while initTestCase() runs once at the start and init() before each test, once per row for
// table-driven ones. A slot renamed without its _data partner loses its rows.
class TestOutputSelector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void new_selector_is_in_file_mode();
    void output_path_is_trimmed();
    void folder_suggestion_rendering_data();
    void folder_suggestion_rendering();
    void parent_folder_rendering_data();
    void parent_folder_rendering();
    void set_directory_mode_data();
    void set_directory_mode();
    void set_directory_mode_twice_changes_nothing();
    void back_to_file_mode_keeps_text();
    void suggest_directory_data();
    void suggest_directory();
    void browse_folder_data();
    void browse_folder();
    void browse_file_data();
    void browse_file();
    void dialog_answers_are_kept_exactly_data();
    void dialog_answers_are_kept_exactly();

private:
    // Owns the folder on disk; destroying the object deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> _dir;
    // Lies inside _dir, so it names a real file only until the next init() replaces that folder.
    QString _existing_file;
};

// Test mode points the writable QStandardPaths locations at separate test folders, which keeps the
// user's own settings and data out of the run.
void TestOutputSelector::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestOutputSelector::init()
{
    // The new folder is created before the assignment destroys the old one, so files left by an
    // earlier row can't leak into the next.
    _dir = std::make_unique<QTemporaryDir>();
    // A failed QVERIFY returns from init(), and Qt Test then doesn't run the test body, so no test
    // goes on without its folder.
    QVERIFY(_dir->isValid());
    _existing_file = _dir->filePath(QStringLiteral("result.mp4"));
    QFile f(_existing_file);
    // Opening for writing is what creates the file; it stays empty and is closed when f goes out
    // of scope. The tests need it to exist, not to have content.
    QVERIFY(f.open(QIODevice::WriteOnly));
}

void TestOutputSelector::new_selector_is_in_file_mode()
{
    OutputSelector selector;
    QVERIFY(!selector.is_directory_mode());
    QCOMPARE(selector.path_edit->placeholderText(), QStringLiteral("Output file path..."));
    QCOMPARE(selector.browse_btn->text(), QStringLiteral("Browse..."));
    QVERIFY(selector.path_edit->text().isEmpty());
    // Both names must point to the same widget, so code using either one reads and changes the
    // same text.
    QCOMPARE(selector.line, selector.path_edit);
    QCOMPARE(selector.path_edit->parent(), &selector);
    QCOMPARE(selector.browse_btn->parent(), &selector);

    auto *layout = qobject_cast<QHBoxLayout *>(selector.layout());
    // Stops here if the layout is of another kind, since the cast then gives null and the checks
    // below would dereference it.
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 8);
    QCOMPARE(layout->indexOf(selector.path_edit), 0);
    QCOMPARE(layout->indexOf(selector.browse_btn), 1);
    // Stretch 1 on the edit lets it take the spare width when the row grows.
    QCOMPARE(layout->stretch(0), 1);
}

void TestOutputSelector::output_path_is_trimmed()
{
    OutputSelector selector;
    selector.path_edit->setText(QStringLiteral("  D:/out  "));
    QCOMPARE(selector.output_path(), QStringLiteral("D:/out"));
    // Reads the same value by name through Qt's property system; an unknown name would give an
    // invalid QVariant and so an empty string.
    QCOMPARE(selector.property("output_path").toString(), QStringLiteral("D:/out"));
    selector.path_edit->setText(QStringLiteral(" \t "));
    // QCOMPARE treats a null and an empty QString as equal, so either passes for a field of
    // blanks.
    QCOMPARE(selector.output_path(), QString());
}

// The platform is an explicit argument, so Windows and POSIX results are both checked on whichever
// system runs the tests. It travels as an int column and is cast back to Platform in the test.
void TestOutputSelector::folder_suggestion_rendering_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("subdirectory");
    QTest::addColumn<QString>("expected");
    const int posix = int(Platform::Posix);
    const int windows = int(Platform::Windows);
    const QString sub = QStringLiteral("Reelsmith Output");

    QTest::newRow("windows: forward slashes become backslashes")
        << windows << "C:/Videos/clip.mkv" << sub << "C:\\Videos\\Reelsmith Output";
    QTest::newRow("windows: backslash input")
        << windows << "C:\\Videos\\clip.mkv" << sub << "C:\\Videos\\Reelsmith Output";
    // At a root the separator is already there and must not be doubled: "C:/" plus the sub-folder
    // gives one backslash, not two.
    QTest::newRow("windows: file at the drive root")
        << windows << "C:/clip.mkv" << sub << "C:\\Reelsmith Output";
    // With an empty sub-folder the result is the parent itself, with no trailing separator, and
    // the doubled slash before the file name vanishes too.
    QTest::newRow("windows: no sub-folder") << windows << "C:/Videos//clip.mkv"
                                            << ""
                                            << "C:\\Videos";
    QTest::newRow("posix: beside the input")
        << posix << "/home/ann/clip.mkv" << sub << "/home/ann/Reelsmith Output";
    QTest::newRow("posix: doubled separators collapsed")
        << posix << "/home//ann/clip.mkv" << sub << "/home/ann/Reelsmith Output";
    QTest::newRow("posix: no sub-folder") << posix << "/home/ann/clip.mkv"
                                          << ""
                                          << "/home/ann";
    QTest::newRow("posix: file at the root") << posix << "/clip.mkv" << sub << "/Reelsmith Output";
    // A name without a folder part gets "." as its parent, so joining the sub-folder gives
    // "./Reelsmith Output" rather than a path at the root.
    QTest::newRow("posix: bare name is in the current folder")
        << posix << "clip.mkv" << sub << "./Reelsmith Output";
    QTest::newRow("windows: bare name is in the current folder")
        << windows << "clip.mkv" << sub << ".\\Reelsmith Output";
}

void TestOutputSelector::folder_suggestion_rendering()
{
    QFETCH(int, platform);
    QFETCH(QString, input);
    QFETCH(QString, subdirectory);
    QFETCH(QString, expected);
    QCOMPARE(output_folder_suggestion(input, subdirectory, Platform(platform)), expected);
}

void TestOutputSelector::parent_folder_rendering_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const int posix = int(Platform::Posix);
    const int windows = int(Platform::Windows);

    QTest::newRow("windows: file path") << windows << "C:/out/result.mp4"
                                        << "C:\\out";
    // Both kinds of slash count as separators on Windows: "C:\out/sub\result.mp4" loses its last
    // part and the rest comes out with backslashes only.
    QTest::newRow("windows: mixed separators") << windows << "C:\\out/sub\\result.mp4"
                                               << "C:\\out\\sub";
    QTest::newRow("posix: file path") << posix << "/srv/out/result.mp4"
                                      << "/srv/out";
    QTest::newRow("posix: bare name") << posix << "result.mp4"
                                      << ".";
}

void TestOutputSelector::parent_folder_rendering()
{
    QFETCH(int, platform);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(output_parent_folder(text, Platform(platform)), expected);
}

// Real paths can't be written into the rows: this slot runs once, before init() has made the
// folder for any of them. The markers are therefore filled in by the test itself, after init().
void TestOutputSelector::set_directory_mode_data()
{
    QTest::addColumn<QString>("text"); // "<file>" and "<dir>" stand for existing ones
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty field stays empty") << ""
                                             << "";
    // The trailing slash shows that text naming an existing folder isn't normalised, only
    // recognised.
    QTest::newRow("existing folder kept as written") << "<dir>/"
                                                     << "<dir>/";
    // Nothing exists at this path, so the disk can't tell file from folder; the last part is taken
    // for a file name and cut off.
    QTest::newRow("missing file path: its parent, taken from the text alone")
        << "/nowhere/out//result.mp4"
        << "/nowhere/out";
    QTest::newRow("blanks around a file path are dropped first") << "  /nowhere/out/result.mp4 "
                                                                 << "/nowhere/out";
    QTest::newRow("existing file: its folder") << "<file>"
                                               << "<dir>";
}

void TestOutputSelector::set_directory_mode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Takes its string by value because replace() edits in place, and captures this so that it
    // reads the paths of the current row.
    const auto fill = [this](QString s) {
        return s.replace(QLatin1String("<file>"), _existing_file)
            .replace(QLatin1String("<dir>"), _dir->path());
    };

    OutputSelector selector;
    selector.path_edit->setText(fill(text));
    // The text has to be in the field before this call, because the switch into folder mode is
    // what turns a file path into its folder.
    selector.set_directory_mode(true);

    QVERIFY(selector.is_directory_mode());
    QCOMPARE(selector.path_edit->text(), fill(expected));
    QCOMPARE(selector.path_edit->placeholderText(), QStringLiteral("Output folder..."));
    QCOMPARE(selector.browse_btn->text(), QStringLiteral("Select Folder..."));
}

void TestOutputSelector::set_directory_mode_twice_changes_nothing()
{
    OutputSelector selector;
    selector.set_directory_mode(true);
    selector.path_edit->setText(QStringLiteral("/nowhere/result.mp4"));
    // A marker text: a second call that applied the mode again would reset the label to "Select
    // Folder..." and cut the path to "/nowhere".
    selector.browse_btn->setText(QStringLiteral("changed"));

    selector.set_directory_mode(true);

    QCOMPARE(selector.path_edit->text(), QStringLiteral("/nowhere/result.mp4"));
    QCOMPARE(selector.browse_btn->text(), QStringLiteral("changed"));
}

// The switch is one-way for the text: going to folder mode may shorten a path, but coming back
// restores only the placeholder and button label and adds no file name.
void TestOutputSelector::back_to_file_mode_keeps_text()
{
    OutputSelector selector;
    selector.set_directory_mode(true);
    selector.path_edit->setText(QStringLiteral("/nowhere/folder"));
    selector.set_directory_mode(false);
    QVERIFY(!selector.is_directory_mode());
    QCOMPARE(selector.path_edit->text(), QStringLiteral("/nowhere/folder"));
    QCOMPARE(selector.path_edit->placeholderText(), QStringLiteral("Output file path..."));
    QCOMPARE(selector.browse_btn->text(), QStringLiteral("Browse..."));
}

void TestOutputSelector::suggest_directory_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("subdirectory");
    QTest::addColumn<QString>("expected");
    const QString sub = QStringLiteral("Reelsmith Output");
    const QString suggested = QStringLiteral("/home/ann/Reelsmith Output");

    QTest::newRow("empty field: beside the input")
        << ""
        << "/home/ann/clip.mkv" << false << sub << suggested;
    QTest::newRow("empty field, no sub-folder: the input's folder")
        << ""
        << "/home/ann/clip.mkv" << false << ""
        << "/home/ann";
    QTest::newRow("typed location is never overwritten")
        << "D:/renders"
        << "/home/ann/clip.mkv" << false << sub << "D:/renders";
    QTest::newRow("forced: replaced") << "D:/renders"
                                      << "/home/ann/clip.mkv" << true << sub << suggested;
    QTest::newRow("blanks only count as empty")
        << "   "
        << "/home/ann/clip.mkv" << false << sub << suggested;
    // The check for an empty input outranks force; otherwise a forced call without an input would
    // wipe out the typed location.
    QTest::newRow("empty input does nothing, even forced") << "D:/renders"
                                                           << "" << true << sub << "D:/renders";
}

void TestOutputSelector::suggest_directory()
{
    QFETCH(QString, text);
    QFETCH(QString, input);
    QFETCH(bool, force);
    QFETCH(QString, subdirectory);
    QFETCH(QString, expected);

    OutputSelector selector;
    selector.set_directory_mode(true);
    // Set after the mode switch, which would otherwise shorten a path that doesn't exist, such as
    // "D:/renders", before suggest_directory() saw it.
    selector.path_edit->setText(text);
    selector.suggest_directory(input, force, subdirectory);
    QCOMPARE(selector.path_edit->text(), expected);
}

void TestOutputSelector::browse_folder_data()
{
    QTest::addColumn<QString>("text");     // "<file>" and "<dir>" stand for existing ones
    QTest::addColumn<QString>("start");    // the folder the dialog must start in
    QTest::addColumn<QString>("chosen");   // what the dialog returns
    QTest::addColumn<QString>("expected"); // the field afterwards

    QTest::newRow("empty field starts nowhere") << ""
                                                << ""
                                                << "/srv/out"
                                                << "/srv/out";
    // The blanks around the folder are dropped before the dialog gets it as its start folder.
    QTest::newRow("folder text is the start folder") << " <dir> "
                                                     << "<dir>"
                                                     << "/srv/out"
                                                     << "/srv/out";
    QTest::newRow("existing file: starts in its folder") << "<file>"
                                                         << "<dir>"
                                                         << "/srv/out"
                                                         << "/srv/out";
    // Unlike the switch to folder mode, browsing doesn't fall back to the parent of a path that
    // doesn't exist.
    QTest::newRow("missing path handed over as it is") << "/nowhere/x"
                                                       << "/nowhere/x"
                                                       << "/srv/out"
                                                       << "/srv/out";
    // An empty string is how a dialog reports a cancel, so it must not be written to the field.
    QTest::newRow("cancelled: text left alone") << "<dir>"
                                                << "<dir>"
                                                << ""
                                                << "<dir>";
}

void TestOutputSelector::browse_folder()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    const auto fill = [this](QString s) {
        return s.replace(QLatin1String("<file>"), _existing_file)
            .replace(QLatin1String("<dir>"), _dir->path());
    };

    OutputSelector selector;
    selector.set_directory_mode(true);
    selector.path_edit->setText(fill(text));
    QStringList calls;
    selector.folder_dialog = [&](const QString &caption, const QString &dir) {
        calls.append(caption + u'|' + dir);
        return chosen;
    };
    // Records a call instead of failing at once; an entry from the wrong dialog makes the
    // comparison of calls below fail.
    selector.save_dialog = [&](const QString &, const QString &, const QString &) {
        calls.append(QStringLiteral("save"));
        return QString();
    };

    QTest::mouseClick(selector.browse_btn, Qt::LeftButton);

    // One comparison covers the caption, the start folder and the number of dialogs opened, since
    // an extra call would lengthen the list.
    QCOMPARE(calls, QStringList{"Select Output Folder|" + fill(start)});
    QCOMPARE(selector.path_edit->text(), fill(expected));
}

void TestOutputSelector::browse_file_data()
{
    QTest::addColumn<QString>("suffix"); // empty: the default
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");

    // The chosen "/srv/a" has no extension and must stay that way; the suffix shapes the filter
    // only.
    QTest::newRow("default suffix") << ""
                                    << "Media Files (*.mp4);;All Files (*)"
                                    << "/srv/a"
                                    << "/srv/a";
    // The suffix is given with its dot, and ".mkv" turns the first filter into "*.mkv".
    QTest::newRow("suffix changed later") << ".mkv"
                                          << "Media Files (*.mkv);;All Files (*)"
                                          << "/srv/a.mkv"
                                          << "/srv/a.mkv";
    QTest::newRow("cancelled: text left alone") << ""
                                                << "Media Files (*.mp4);;All Files (*)"
                                                << ""
                                                << "/old/out.mp4";
}

void TestOutputSelector::browse_file()
{
    QFETCH(QString, suffix);
    QFETCH(QString, filter);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);

    OutputSelector selector;
    // For an empty suffix the setter isn't called at all, so that row checks the selector's
    // built-in default.
    if (!suffix.isEmpty())
        selector.set_suffix(suffix);
    selector.path_edit->setText(QStringLiteral("/old/out.mp4"));
    QStringList calls;
    selector.save_dialog = [&](const QString &caption, const QString &dir, const QString &f) {
        // An empty start folder leaves two bars side by side, as in "Save Output||Media Files
        // (*.mp4);;All Files (*)".
        calls.append(QStringList{caption, dir, f}.join(u'|'));
        return chosen;
    };
    selector.folder_dialog = [&](const QString &, const QString &) {
        calls.append(QStringLiteral("folder"));
        return QString();
    };

    QTest::mouseClick(selector.browse_btn, Qt::LeftButton);

    // The save dialog never starts from the current text, and no extension is added.
    QCOMPARE(calls, QStringList{"Save Output||" + filter});
    QCOMPARE(selector.path_edit->text(), expected);
}

void TestOutputSelector::dialog_answers_are_kept_exactly_data()
{
    QTest::addColumn<bool>("folder_mode");
    QTest::addColumn<QStringList>("answers"); // one per dialog, "" for a cancel
    QTest::addColumn<QString>("typed");       // typed afterwards; "-" for nothing
    QTest::addColumn<QString>("expected");

    // A folder chosen as "Exports " was trimmed to "Exports", another folder, which was then
    // created and written.
    QTest::newRow("folder ending in a blank") << true << QStringList{"/srv/Exports "} << "-"
                                              << "/srv/Exports ";
    QTest::newRow("folder ending in a tab") << true << QStringList{"/srv/Exports\t"} << "-"
                                            << "/srv/Exports\t";
    QTest::newRow("file ending in a blank") << false << QStringList{"/srv/take.mp4 "} << "-"
                                            << "/srv/take.mp4 ";
    // The cancel must preserve more than the visible text: the answer has to keep its exact form,
    // or output_path() would now drop the final blank.
    QTest::newRow("a cancelled dialog keeps the earlier answer")
        << true << QStringList{"/srv/Exports ", ""} << "-"
        << "/srv/Exports ";
    QTest::newRow("a later answer replaces it")
        << true << QStringList{"/srv/Exports ", "/srv/Other"} << "-"
        << "/srv/Other";
    QTest::newRow("what is typed after an answer is trimmed")
        << true << QStringList{"/srv/Exports "} << "  /srv/Typed  "
        << "/srv/Typed";
    // The typed text ends in two blanks and the answer in one, so the strings differ and the
    // ordinary trimming applies again.
    QTest::newRow("the answer typed again by hand is trimmed")
        << true << QStringList{"/srv/Exports "} << "/srv/Exports  "
        << "/srv/Exports";
}

void TestOutputSelector::dialog_answers_are_kept_exactly()
{
    QFETCH(bool, folder_mode);
    QFETCH(QStringList, answers);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    OutputSelector selector;
    selector.set_directory_mode(folder_mode);
    QString answer;
    // Captured by reference, so the loop below can change what the next click returns without
    // replacing the lambdas.
    selector.folder_dialog = [&answer](const QString &, const QString &) { return answer; };
    selector.save_dialog = [&answer](const QString &, const QString &, const QString &) {
        return answer;
    };
    for (const QString &next : answers) {
        answer = next;
        QTest::mouseClick(selector.browse_btn, Qt::LeftButton);
    }
    // setText() emits textChanged but not textEdited, so these rows pass only if the selector
    // notices the new text without relying on textEdited.
    if (typed != QLatin1String("-"))
        selector.path_edit->setText(typed);
    // Compares output_path() rather than the field, because that is where surrounding blanks are
    // removed or, for a dialog answer, kept.
    QCOMPARE(selector.output_path(), expected);
}

QTEST_MAIN(TestOutputSelector)
#include "test_output_selector.moc"

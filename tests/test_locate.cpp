/*
 * Tests how ffmpeg and ffprobe are found: which paths are tried and in what order, which files may
 * be run, and whether a program names itself as the tool asked for. The path rules take platform,
 * environment and folders from a SearchContext, so Windows cases can be played through on a Posix
 * disk. The later tests write small shell scripts as fake tools, set PATH and the chosen folder,
 * and search for real. Scripts that log their runs show when a remembered verdict was used instead
 * of a new run. PATH, APPDATA, the settings and those verdicts are shared by the whole process, so
 * init and cleanup reset them around every test.
 */
#include "app/engine/system/locate.h"
#include "app/engine/system/settings.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

using namespace reelsmith;

namespace {

// Script bodies for the fake tools. A passing one prints the tool's name followed by the word
// version and ends with status 0.
const QString PASSING_FFMPEG =
    QStringLiteral("echo 'ffmpeg version 9.9-test Copyright (c) the testers'\n");
const QString PASSING_FFPROBE =
    QStringLiteral("echo 'ffprobe version 9.9-test Copyright (c) the testers'\n");
// The text is right and only the exit status is wrong, so nothing but the status can get it
// rejected.
const QString FAILING_FFMPEG = QStringLiteral("echo 'ffmpeg version 9.9-test'\nexit 1\n");

// Writes a file that exists but has no execute bit, creating its folders as needed. Under the
// Posix rules it must be refused; under the Windows rules it will do, as they go by the extension.
bool make_plain_file(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("not a program\n");
    file.close();
    // Set explicitly so that the mode is rw-r--r-- whatever the process's umask is.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// Returns the script's path, or an empty string if its folder cannot be made. Callers test for
// empty before they rely on the file.
QString make_script(const QString &path, const QString &body)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QString();
    return test::write_script(path, body);
}

// An optional path as text for QCOMPARE, so that a failure shows both sides.
QString shown(const std::optional<QString> &path)
{
    return path ? *path : QStringLiteral("<absent>");
}

// Counts the runs a fake tool has logged, one line for each. A log that does not exist yet counts
// as 0, meaning the tool was never started.
int line_count(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

} // namespace

// Qt Test calls init and cleanup around every test function, and for a test with a table around
// every row. Whatever must survive from row to row therefore belongs in _fixtures, not in
// _scratch.
class TestLocate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Candidate list
    void candidate_order_data();
    void candidate_order();
    void common_folders_only_on_windows();
    void host_context_reads_settings_and_own_folder();

    // Candidate test and version check
    void executable_candidate_data();
    void executable_candidate();
    void version_check_data();
    void version_check();
    void version_check_gives_up_on_a_hanging_tool();
    void real_tools_pass_only_as_themselves();

    // Search
    void chosen_folder_without_ffprobe_falls_through();
    void chosen_ffmpeg_file_is_tested_for_ffprobe_too();
    void failing_candidates_are_skipped();
    void settings_and_disk_are_read_at_every_search();
    void version_verdict_is_remembered_per_file_state();
    void cancelled_version_check_is_not_remembered();
    void flooding_candidate_is_stopped_and_remembered_data();
    void flooding_candidate_is_stopped_and_remembered();
    void valid_directory_data();
    void valid_directory();

private:
    std::unique_ptr<QTemporaryDir> _fixtures; // shared, read-only layouts for the tables
    std::unique_ptr<QTemporaryDir> _scratch;  // per test
    QString _root;
    // Both values are saved once, before any test changes the environment, and put back by
    // cleanup.
    QByteArray _original_path;
    QByteArray _original_appdata;

    QString fixture(const QString &relative) const { return QDir(_root).filePath(relative); }
    QString scratch(const QString &relative) const
    {
        return QDir(_scratch->path()).filePath(relative);
    }
    // Fills in the fixture folder, whose name is known only at run time. With a root of /tmp/x,
    // {T}/path1 becomes /tmp/x/path1 and {TU}\WIN becomes /TMP/X\WIN. The text is taken by value
    // because replace changes it in place.
    QString expand(QString text) const
    {
        return text.replace("{TU}", _root.toUpper()).replace("{T}", _root);
    }
    QStringList expand(const QStringList &texts) const
    {
        QStringList result;
        for (const QString &text : texts)
            result.append(expand(text));
        return result;
    }
};

// Builds the fixture tree once for all tables. A failed QVERIFY here stops the whole run, as the
// rows would otherwise fail for want of files.
void TestLocate::initTestCase()
{
    // Starts the collecting of warnings that cleanupTestCase reads at the end, so it has to come
    // before the first test.
    test::install_destroyed_warning_guard();
    _original_path = qgetenv("PATH");
    _original_appdata = qgetenv("APPDATA");

    _fixtures = std::make_unique<QTemporaryDir>();
    QVERIFY(_fixtures->isValid());
    _root = _fixtures->path();

    // Posix layouts. The candidate list only asks whether things exist, so a dummy script does.
    QVERIFY(QDir().mkpath(fixture("chosen")));
    // Its folder holds nothing else, as it serves the rows where the user chose a file and not a
    // folder.
    QVERIFY(!make_script(fixture("chosen_file/ffmpeg"), PASSING_FFMPEG).isEmpty());
    QVERIFY(!make_script(fixture("path1/ffmpeg"), PASSING_FFMPEG).isEmpty());
    QVERIFY(!make_script(fixture("path1/ffprobe"), PASSING_FFPROBE).isEmpty());
    // There is no ffprobe beside this one; path1 is the folder that has both tools.
    QVERIFY(!make_script(fixture("path2/ffmpeg"), PASSING_FFMPEG).isEmpty());
    // This file and the folder below have the right name but cannot be run, so a lookup on PATH
    // has to go past them.
    QVERIFY(make_plain_file(fixture("noexec/ffmpeg")));
    QVERIFY(QDir().mkpath(fixture("dirnamed/ffmpeg")));

    // Windows layouts: plain files, as the rules there look at the extension only.
    QVERIFY(QDir().mkpath(fixture("win/chosen")));
    // Serves as the current folder in most Windows rows. The current folder is searched there
    // before PATH, so it must contain no match.
    QVERIFY(QDir().mkpath(fixture("win/empty")));
    QVERIFY(make_plain_file(fixture("win/cwd/ffmpeg.exe")));
    QVERIFY(make_plain_file(fixture("win/bat/ffmpeg.bat")));
    QVERIFY(make_plain_file(fixture("win/exe/ffmpeg.exe")));
    QVERIFY(make_plain_file(fixture("win/inst/ffmpeg/bin/ffmpeg.exe")));
    QVERIFY(make_plain_file(fixture("win/upper/ffmpeg.BAT")));
    // Would be found only by adding .bat to a name that already ends in .exe.
    QVERIFY(make_plain_file(fixture("win/double/ffmpeg.exe.bat")));

    // Candidate test layout.
    QVERIFY(!make_script(fixture("cand/run"), PASSING_FFMPEG).isEmpty());
    QVERIFY(make_plain_file(fixture("cand/plain")));
    QVERIFY(QDir().mkpath(fixture("cand/folder")));
    // One link leads to a runnable script and the next to nothing, which shows that the test looks
    // at the target and not at the link.
    QVERIFY(QFile::link(fixture("cand/run"), fixture("cand/link")));
    QVERIFY(QFile::link(fixture("cand/missing"), fixture("cand/broken")));
    QVERIFY(make_plain_file(fixture("cand/ffmpeg.exe")));
    QVERIFY(make_plain_file(fixture("cand/FFMPEG.EXE")));
    QVERIFY(make_plain_file(fixture("cand/ffmpeg.bat")));
    QVERIFY(make_plain_file(fixture("cand/ffmpeg")));
    // A name that consists of the dot and the letters alone, and so has no extension.
    QVERIFY(make_plain_file(fixture("cand/.exe")));
    QVERIFY(make_plain_file(fixture("cand/ffmpeg.exe.txt")));
    QVERIFY(QDir().mkpath(fixture("cand/dir.exe")));
    // Here the folder has the extension and the file has none.
    QVERIFY(make_plain_file(fixture("cand/v1.exe/ffmpeg")));
}

// Runs after the last test, so a warning raised by any of them fails here.
void TestLocate::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestLocate::init()
{
    // Assigning a new folder also deletes one left over from before.
    _scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(_scratch->isValid());
    // A fresh settings folder means that no ffmpeg folder is chosen until the test chooses one.
    test::use_settings_root(scratch("appdata"));
    // Tests rewrite fake tools in place; each starts without verdicts of another test's files.
    _forget_version_verdicts();
}

void TestLocate::cleanup()
{
    qputenv("PATH", _original_path);
    qputenv("APPDATA", _original_appdata);
    // Comes last, when PATH no longer names folders inside it.
    _scratch.reset();
}

// Each row describes one machine and the full list of paths expected from it. Environment entries
// are NAME=value texts, and the placeholders in paths are expanded by candidate_order.
void TestLocate::candidate_order_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("platform");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("current_dir");
    QTest::addColumn<QString>("program_dir");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("expected");

    // The platform travels through the table as an int and is cast back by the test.
    const int posix = int(Platform::Posix);
    const int windows = int(Platform::Windows);
    const QString ffmpeg = "ffmpeg";
    const QString ffprobe = "ffprobe";
    // Nothing is created in this folder. The program folder's row is listed without asking whether
    // the tool is there; that is left to the later checks.
    const QString own = "/opt/reelsmith";
    const QString win_own = "D:\\Reelsmith";

    QTest::newRow("posix: only the program folder")
        << ffmpeg << posix << QStringList{"PATH={T}/missing"} << "{T}" << own << ""
        << QStringList{"/opt/reelsmith/ffmpeg"};
    // The chosen folder is empty, yet it gives two rows: only the folder has to exist, not the
    // tool in it.
    QTest::newRow("posix: chosen folder, its bin, PATH match, program folder")
        << ffmpeg << posix << QStringList{"PATH={T}/path1"} << "{T}" << own << "{T}/chosen"
        << QStringList{"{T}/chosen/ffmpeg",
                       "{T}/chosen/bin/ffmpeg",
                       "{T}/path1/ffmpeg",
                       "/opt/reelsmith/ffmpeg"};
    QTest::newRow("posix: ffprobe uses its own name")
        << ffprobe << posix << QStringList{"PATH={T}/path1"} << "{T}" << own << "{T}/chosen"
        << QStringList{"{T}/chosen/ffprobe",
                       "{T}/chosen/bin/ffprobe",
                       "{T}/path1/ffprobe",
                       "/opt/reelsmith/ffprobe"};
    // A chosen file is taken as it stands, so ffprobe's list starts with a file called ffmpeg. It
    // gets no bin row either. The version check is what turns it down later.
    QTest::newRow("posix: chosen file is the only chosen row, for either tool")
        << ffprobe << posix << QStringList{"PATH={T}/path1"} << "{T}" << own
        << "{T}/chosen_file/ffmpeg"
        << QStringList{"{T}/chosen_file/ffmpeg", "{T}/path1/ffprobe", "/opt/reelsmith/ffprobe"};
    QTest::newRow("posix: chosen folder that no longer exists adds nothing")
        << ffmpeg << posix << QStringList{"PATH={T}/path1"} << "{T}" << own << "{T}/gone"
        << QStringList{"{T}/path1/ffmpeg", "/opt/reelsmith/ffmpeg"};
    // The folder is looked for below {T}, but the paths keep the relative spelling the user gave.
    QTest::newRow("posix: relative chosen folder taken against the current folder")
        << ffmpeg << posix << QStringList{"PATH={T}/missing"} << "{T}" << own << "chosen"
        << QStringList{"chosen/ffmpeg", "chosen/bin/ffmpeg", "/opt/reelsmith/ffmpeg"};
    // The first three entries yield nothing usable, path2 matches, and path1 is no longer reached:
    // a lookup gives its first match only.
    QTest::newRow("posix: lookup skips missing, non-executable and folder matches")
        << ffmpeg << posix
        << QStringList{"PATH={T}/missing:{T}/noexec:{T}/dirnamed:{T}/path2:{T}/path1"} << "{T}"
        << own << "" << QStringList{"{T}/path2/ffmpeg", "/opt/reelsmith/ffmpeg"};
    QTest::newRow("posix: no executable on PATH")
        << ffmpeg << posix << QStringList{"PATH={T}/noexec:{T}/dirnamed"} << "{T}" << own << ""
        << QStringList{"/opt/reelsmith/ffmpeg"};
    // The colon at the front makes an empty first entry. It stands for path1, the current folder
    // here, and its match wins over path2.
    QTest::newRow("posix: empty PATH entry is the current folder, kept relative")
        << ffmpeg << posix << QStringList{"PATH=:{T}/path2"} << "{T}/path1" << own << ""
        << QStringList{"ffmpeg", "/opt/reelsmith/ffmpeg"};
    // The counterpart to the row above: a PATH without any text has no entries at all, so the
    // ffmpeg in the current folder is not found.
    QTest::newRow("posix: empty PATH finds nothing")
        << ffmpeg << posix << QStringList{"PATH="} << "{T}/path1" << own << ""
        << QStringList{"/opt/reelsmith/ffmpeg"};
    // The chosen folder and PATH give the same text, so three rows remain of four.
    QTest::newRow("posix: same file through the chosen folder and PATH tried once")
        << ffmpeg << posix << QStringList{"PATH={T}/path1"} << "{T}" << own << "{T}/path1"
        << QStringList{"{T}/path1/ffmpeg", "{T}/path1/bin/ffmpeg", "/opt/reelsmith/ffmpeg"};
    // PATH gives the bare name ffmpeg and the chosen folder the full path. They are one file once
    // the current folder is put in front, and the earlier row stays.
    QTest::newRow("posix: relative PATH match is a repeat of its absolute form")
        << ffmpeg << posix << QStringList{"PATH=:"} << "{T}/path1" << own << "{T}/path1"
        << QStringList{"{T}/path1/ffmpeg", "{T}/path1/bin/ffmpeg", "/opt/reelsmith/ffmpeg"};
    // Cleaned up, the PATH entry is {T}/path1, the same as the program folder. The program
    // folder's row is dropped and the untidy first spelling is kept as written, with no second
    // slash added after its own.
    QTest::newRow("posix: first of two spellings keeps its place and text")
        << ffmpeg << posix << QStringList{"PATH={T}/noexec/..//path1/"} << "{T}"
        << "{T}/path1"
        << "" << QStringList{"{T}/noexec/..//path1/ffmpeg"};
    // PATH1 does not exist, but its row must not be taken for a repeat of path1.
    QTest::newRow("posix: letter case tells paths apart")
        << ffmpeg << posix << QStringList{"PATH={T}/path1"} << "{T}"
        << "{T}/PATH1"
        << "" << QStringList{"{T}/path1/ffmpeg", "{T}/PATH1/ffmpeg"};

    // The names are in mixed case on purpose. QProcessEnvironment tells case apart on Posix hosts,
    // so the search itself has to ignore it under the Windows rules.
    const QStringList full_windows_environment{"LocalAppData=C:\\Users\\ann\\AppData\\Local",
                                               "ProgramFiles=C:\\Program Files",
                                               "PROGRAMFILES(x86)=C:\\Program Files (x86)",
                                               "userprofile=C:\\Users\\ann",
                                               "ProgramData=C:\\ProgramData",
                                               "Path=C:\\none;{T}/win/bat;{T}/win/exe",
                                               "PathExt=.com;.exe;.bat"};
    // PATH is searched twice. Looking for ffmpeg.exe finds win/exe, although win/bat stands before
    // it; looking for the bare name with each PATHEXT extension then stops at win/bat. After that
    // come the usual folders, each with its bin first, and the program folder last.
    QTest::newRow("windows: every source in order")
        << ffmpeg << windows << full_windows_environment << "{T}/win/empty" << win_own
        << "{T}\\win\\chosen"
        << QStringList{"{T}\\win\\chosen\\ffmpeg.exe",
                       "{T}\\win\\chosen\\bin\\ffmpeg.exe",
                       "{T}/win/exe\\ffmpeg.exe",
                       "{T}/win/bat\\ffmpeg.bat",
                       "C:\\Users\\ann\\AppData\\Local\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\Users\\ann\\AppData\\Local\\ffmpeg\\ffmpeg.exe",
                       "C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\Program Files\\ffmpeg\\ffmpeg.exe",
                       "C:\\Program Files (x86)\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\Program Files (x86)\\ffmpeg\\ffmpeg.exe",
                       "C:\\Users\\ann\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\Users\\ann\\ffmpeg\\ffmpeg.exe",
                       "C:\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\ffmpeg\\ffmpeg.exe",
                       "C:\\ProgramData\\chocolatey\\bin\\ffmpeg.exe",
                       "D:\\Reelsmith\\ffmpeg.exe"};
    // C:\ffmpeg is a fixed place and needs no variable, so it remains when the environment is
    // empty.
    QTest::newRow("windows: ffprobe with nothing set")
        << ffprobe << windows << QStringList{} << "{T}/win/empty" << win_own << ""
        << QStringList{"C:\\ffmpeg\\bin\\ffprobe.exe",
                       "C:\\ffmpeg\\ffprobe.exe",
                       "D:\\Reelsmith\\ffprobe.exe"};
    // An empty variable counts as an undefined one. Otherwise its rows would start at the root, as
    // in \ffmpeg\bin. Only the one with a value adds its pair.
    QTest::newRow("windows: undefined and empty variables leave their rows out")
        << ffmpeg << windows
        << QStringList{"LOCALAPPDATA=", "PROGRAMFILES(X86)=E:\\x86", "PROGRAMDATA="}
        << "{T}/win/empty" << win_own << ""
        << QStringList{"E:\\x86\\ffmpeg\\bin\\ffmpeg.exe",
                       "E:\\x86\\ffmpeg\\ffmpeg.exe",
                       "C:\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\ffmpeg\\ffmpeg.exe",
                       "D:\\Reelsmith\\ffmpeg.exe"};
    QTest::newRow("windows: chosen file is the only chosen row, for either tool")
        << ffprobe << windows << QStringList{} << "{T}/win/empty" << win_own
        << "{T}\\win\\exe\\ffmpeg.exe"
        << QStringList{"{T}\\win\\exe\\ffmpeg.exe",
                       "C:\\ffmpeg\\bin\\ffprobe.exe",
                       "C:\\ffmpeg\\ffprobe.exe",
                       "D:\\Reelsmith\\ffprobe.exe"};
    // The match in the current folder is written with a leading dot, and the ffmpeg.exe in win/exe
    // is not listed because the lookup has already ended.
    QTest::newRow("windows: current folder searched before PATH")
        << ffmpeg << windows << QStringList{"PATH={T}/win/exe", "PATHEXT=.com;.exe"}
        << "{T}/win/cwd" << win_own << ""
        << QStringList{".\\ffmpeg.exe",
                       "C:\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\ffmpeg\\ffmpeg.exe",
                       "D:\\Reelsmith\\ffmpeg.exe"};
    // The bare name's lookup lands on the same ffmpeg.exe as the first lookup.
    QTest::newRow("windows: bare name finding the same .exe tried once")
        << ffmpeg << windows << QStringList{"PATH={T}/win/exe", "PATHEXT=.com;.exe;.bat"}
        << "{T}/win/empty" << win_own << ""
        << QStringList{"{T}/win/exe\\ffmpeg.exe",
                       "C:\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\ffmpeg\\ffmpeg.exe",
                       "D:\\Reelsmith\\ffmpeg.exe"};
    // With no PATHEXT given, the built-in list must contain the batch extension for this file to
    // be found.
    QTest::newRow("windows: default PATHEXT when unset")
        << ffmpeg << windows << QStringList{"PATH={T}/win/upper"} << "{T}/win/empty" << win_own
        << ""
        << QStringList{"{T}/win/upper\\ffmpeg.BAT",
                       "C:\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\ffmpeg\\ffmpeg.exe",
                       "D:\\Reelsmith\\ffmpeg.exe"};
    // "ffmpeg.exe" already ends in a PATHEXT extension, so "ffmpeg.exe.bat" is not tried.
    QTest::newRow("windows: name with a known extension looked up as it is")
        << ffmpeg << windows << QStringList{"PATH={T}/win/double", "PATHEXT=.exe;.bat"}
        << "{T}/win/empty" << win_own << ""
        << QStringList{"C:\\ffmpeg\\bin\\ffmpeg.exe",
                       "C:\\ffmpeg\\ffmpeg.exe",
                       "D:\\Reelsmith\\ffmpeg.exe"};
    QTest::newRow("windows: repeats in other case and separators tried once, first text kept")
        << ffmpeg << windows
        << QStringList{"PATH={T}/win/inst/ffmpeg/bin",
                       "PATHEXT=.exe",
                       "LOCALAPPDATA={TU}\\WIN\\INST",
                       "PROGRAMFILES=c:\\"}
        << "{T}/win/empty"
        << "C:\\FFMPEG\\BIN"
        << ""
        << QStringList{"{T}/win/inst/ffmpeg/bin\\ffmpeg.exe",
                       "{TU}\\WIN\\INST\\ffmpeg\\ffmpeg.exe",
                       "c:\\ffmpeg\\bin\\ffmpeg.exe",
                       "c:\\ffmpeg\\ffmpeg.exe"};
}

void TestLocate::candidate_order()
{
    QFETCH(QString, tool);
    QFETCH(int, platform);
    QFETCH(QStringList, environment);
    QFETCH(QString, current_dir);
    QFETCH(QString, program_dir);
    QFETCH(QString, chosen);
    QFETCH(QStringList, expected);

    SearchContext context;
    context.platform = Platform(platform);
    // Starts empty, so no variable of the machine running the test gets into the list.
    context.environment = QProcessEnvironment();
    for (const QString &entry : environment) {
        // Splits at the first equals sign. An entry such as PATH= still inserts the variable with
        // an empty value, which is not the same as leaving it out.
        const qsizetype equals = entry.indexOf('=');
        context.environment.insert(entry.left(equals), expand(entry.mid(equals + 1)));
    }
    context.current_dir = expand(current_dir);
    context.program_dir = expand(program_dir);
    context.chosen_dir = expand(chosen);

    QCOMPARE(_candidate_paths(tool, context), expand(expected));
}

// Uses the same variables for both platforms, so the difference can come only from the platform.
// The Windows list is built from text alone: none of these folders has to exist, and parts are
// joined with backslashes even after a value with slashes.
void TestLocate::common_folders_only_on_windows()
{
    SearchContext context;
    context.environment = QProcessEnvironment();
    context.environment.insert("LOCALAPPDATA", "/home/ann/.local");
    context.environment.insert("PROGRAMDATA", "/srv/data");
    context.platform = Platform::Posix;
    QCOMPARE(_common_ffmpeg_paths(context), QStringList());
    context.platform = Platform::Windows;
    QCOMPARE(_common_ffmpeg_paths(context),
             (QStringList{"/home/ann/.local\\ffmpeg\\bin",
                          "/home/ann/.local\\ffmpeg",
                          "C:\\ffmpeg\\bin",
                          "C:\\ffmpeg",
                          "/srv/data\\chocolatey\\bin"}));
}

void TestLocate::host_context_reads_settings_and_own_folder()
{
    // The folder need not exist, as the context only passes the setting on. The blank checks that
    // it survives being stored.
    set_custom_ffmpeg_dir("/opt/chosen ffmpeg");
    const SearchContext context = host_search_context();
    QCOMPARE(context.platform, host_platform());
    QCOMPARE(context.chosen_dir, QString("/opt/chosen ffmpeg"));
    QCOMPARE(context.program_dir, QCoreApplication::applicationDirPath());
    QCOMPARE(context.current_dir, QDir::currentPath());

    // An empty program folder in a context stands for the running executable's folder.
    SearchContext bare;
    // program_dir is left unset here, and PATH leads nowhere, so the one row must come from the
    // fallback.
    bare.platform = Platform::Posix;
    bare.environment = QProcessEnvironment();
    bare.environment.insert("PATH", expand("{T}/missing"));
    QCOMPARE(_candidate_paths("ffmpeg", bare),
             QStringList{QCoreApplication::applicationDirPath() + "/ffmpeg"});
}

// Covers the check of a single path under both rule sets. Posix asks for a file with execute
// permission; Windows asks for a file whose extension is .exe.
void TestLocate::executable_candidate_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");

    const int posix = int(Platform::Posix);
    const int windows = int(Platform::Windows);
    QTest::newRow("posix: executable script") << posix << "{T}/cand/run" << true;
    QTest::newRow("posix: link to an executable") << posix << "{T}/cand/link" << true;
    QTest::newRow("posix: missing") << posix << "{T}/cand/missing" << false;
    QTest::newRow("posix: broken link") << posix << "{T}/cand/broken" << false;
    QTest::newRow("posix: folder") << posix << "{T}/cand/folder" << false;
    QTest::newRow("posix: no execute bit") << posix << "{T}/cand/plain" << false;
    // The Windows extension does not make up for the missing permission.
    QTest::newRow("posix: .exe without execute bit") << posix << "{T}/cand/ffmpeg.exe" << false;
    QTest::newRow("posix: empty path") << posix << "" << false;
    QTest::newRow("windows: .exe") << windows << "{T}/cand/ffmpeg.exe" << true;
    QTest::newRow("windows: .EXE in capitals") << windows << "{T}/cand/FFMPEG.EXE" << true;
    // The disk under the test knows only slashes, so the path has to be converted before the file
    // is looked up.
    QTest::newRow("windows: backslash separators") << windows << "{T}\\cand\\ffmpeg.exe" << true;
    // The candidate list may name a batch file, but this check refuses it.
    QTest::newRow("windows: batch file") << windows << "{T}/cand/ffmpeg.bat" << false;
    QTest::newRow("windows: no extension") << windows << "{T}/cand/ffmpeg" << false;
    QTest::newRow("windows: dot-file named .exe") << windows << "{T}/cand/.exe" << false;
    QTest::newRow("windows: .exe then another extension")
        << windows << "{T}/cand/ffmpeg.exe.txt" << false;
    QTest::newRow("windows: folder named like an .exe") << windows << "{T}/cand/dir.exe" << false;
    // The extension must be taken from the last part of the path, with backslashes counted as
    // separators.
    QTest::newRow("windows: extension of a parent folder does not count")
        << windows << "{T}\\cand\\v1.exe\\ffmpeg" << false;
    QTest::newRow("windows: missing") << windows << "{T}/cand/gone.exe" << false;
    QTest::newRow("windows: empty path") << windows << "" << false;
}

void TestLocate::executable_candidate()
{
    QFETCH(int, platform);
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(_is_executable_candidate(expand(path), Platform(platform)), expected);
}

// Each row is a script body, the tool it is offered as, and the verdict. To pass, the output must
// hold the tool's name and the word version as whole words with only white space between them, and
// the script must end normally with status 0.
void TestLocate::version_check_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("expected");

    QTest::newRow("ffmpeg naming itself") << PASSING_FFMPEG << "ffmpeg" << true;
    QTest::newRow("ffprobe naming itself") << PASSING_FFPROBE << "ffprobe" << true;
    QTest::newRow("any letter case") << "echo 'FFmpeg VERSION n7.0'\n"
                                     << "ffmpeg" << true;
    // The words may stand in a later line and in the middle of it.
    QTest::newRow("after a banner line")
        << "echo 'built by the testers'\necho 'this is ffmpeg version 1'\n"
        << "ffmpeg" << true;
    QTest::newRow("tabs and blanks between the words") << "printf 'ffmpeg \\t  version x\\n'\n"
                                                       << "ffmpeg" << true;
    QTest::newRow("line break between the words") << "printf 'ffmpeg\\nversion\\n'\n"
                                                  << "ffmpeg" << true;
    // Both output channels are searched, not just standard output.
    QTest::newRow("text on standard error only") << "echo 'ffmpeg version 9.9' >&2\n"
                                                 << "ffmpeg" << true;
    QTest::newRow("wrong tool name") << PASSING_FFPROBE << "ffmpeg" << false;
    QTest::newRow("ffmpeg output offered as ffprobe") << PASSING_FFMPEG << "ffprobe" << false;
    // This row and the next two guard the word borders: before the name, between the words and
    // after version.
    QTest::newRow("name inside a longer word") << "echo 'myffmpeg version 1'\n"
                                               << "ffmpeg" << false;
    QTest::newRow("name joined to version by a dash") << "echo 'ffmpeg-version 1'\n"
                                                      << "ffmpeg" << false;
    QTest::newRow("versions is not version") << "echo 'ffmpeg versions 1'\n"
                                             << "ffmpeg" << false;
    QTest::newRow("no output") << "exit 0\n"
                               << "ffmpeg" << false;
    QTest::newRow("right text, exit status 1") << FAILING_FFMPEG << "ffmpeg" << false;
    // The shell prints the right text and then kills itself, so a crash has to be told apart from
    // a normal end.
    QTest::newRow("right text, killed by a signal") << "echo 'ffmpeg version 9.9'\nkill -9 $$\n"
                                                    << "ffmpeg" << false;
    // Exits with status 3 unless it gets exactly one argument and that is -version, so a pass
    // proves how the tool was called.
    QTest::newRow("argument is -version")
        << "[ \"$#\" = 1 ] && [ \"$1\" = -version ] || exit 3\necho 'ffmpeg version 9.9'\n"
        << "ffmpeg" << true;
}

void TestLocate::version_check()
{
    QFETCH(QString, body);
    QFETCH(QString, tool);
    QFETCH(bool, expected);
    const QString script = make_script(scratch("tool"), body);
    QVERIFY(!script.isEmpty());
    QCOMPARE(_tool_reports_expected_version(script, tool), expected);
}

// A tool that prints the right line but never ends must be given up after the time limit of about
// 5 s, and its process must be gone afterwards.
void TestLocate::version_check_gives_up_on_a_hanging_tool()
{
    const QString pid_file = scratch("pid");
    // exec keeps the process id, so the pid file names the very child that is killed.
    const QString script = make_script(scratch("hang"),
                                       QString("echo 'ffmpeg version 9.9'\necho $$ > '%1'\n"
                                               "exec /bin/sleep 60\n")
                                           .arg(pid_file));
    QVERIFY(!script.isEmpty());

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!_tool_reports_expected_version(script, "ffmpeg"));
    const qint64 elapsed = timer.elapsed();
    // The lower bound shows that the tool was given its time, the upper one that killing it did
    // not add a long wait.
    QVERIFY2(elapsed >= 4900 && elapsed < 7000, qPrintable(QString::number(elapsed)));

    QFile file(pid_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString pid = QString::fromLatin1(file.readAll()).trimmed();
    QVERIFY(!pid.isEmpty());
    // A child that was killed but not waited for would still have its entry under /proc, so the
    // missing entry proves both steps.
    QVERIFY2(!QFileInfo::exists("/proc/" + pid), "the hanging child was killed and reaped");

    // A program that cannot be started fails without waiting.
    QVERIFY(make_plain_file(scratch("noshebang")));
    // Now it may be executed, but its content is neither a binary nor a script with an interpreter
    // line, so the start itself fails.
    QVERIFY(QFile::setPermissions(scratch("noshebang"),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    timer.restart();
    QVERIFY(!_tool_reports_expected_version(scratch("noshebang"), "ffmpeg"));
    QVERIFY(timer.elapsed() < 2000);
}

// Runs the check against the installed programs, whose real output the fake scripts only imitate,
// and is skipped where either one is missing.
void TestLocate::real_tools_pass_only_as_themselves()
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        QSKIP("ffmpeg and ffprobe are not installed");

    QVERIFY(_tool_reports_expected_version(ffmpeg, "ffmpeg"));
    QVERIFY(_tool_reports_expected_version(ffprobe, "ffprobe"));
    QVERIFY(!_tool_reports_expected_version(ffprobe, "ffmpeg"));
    QVERIFY(!_tool_reports_expected_version(ffmpeg, "ffprobe"));

    // An installation folder whose executables lie in bin.
    const QString bin = QFileInfo(ffmpeg).path();
    // For /usr/bin/ffmpeg this is /usr, and asking about /usr must lead back to /usr/bin.
    const QString install = QFileInfo(bin).path();
    QCOMPARE(shown(valid_ffmpeg_directory(install)), install + "/bin");
}

// The two tools are searched for independently: ffmpeg comes from the chosen folder while ffprobe,
// which is absent there, comes from PATH. A chosen folder is not dropped as a whole.
void TestLocate::chosen_folder_without_ffprobe_falls_through()
{
    const QString chosen = scratch("chosen");
    const QString on_path = scratch("path");
    QVERIFY(!make_script(chosen + "/ffmpeg", PASSING_FFMPEG).isEmpty());
    QVERIFY(!make_script(on_path + "/ffmpeg", PASSING_FFMPEG).isEmpty());
    QVERIFY(!make_script(on_path + "/ffprobe", PASSING_FFPROBE).isEmpty());
    qputenv("PATH", QFile::encodeName(on_path));
    set_custom_ffmpeg_dir(chosen);

    QCOMPARE(shown(find_ffmpeg()), chosen + "/ffmpeg");
    QCOMPARE(shown(find_ffprobe()), on_path + "/ffprobe");
}

void TestLocate::chosen_ffmpeg_file_is_tested_for_ffprobe_too()
{
    const QString chosen = scratch("chosen/ffmpeg");
    const QString runs = scratch("runs");
    const QString on_path = scratch("path");
    // Logs a line at each start, before printing, so the test can tell how often it was run.
    QVERIFY(
        !make_script(chosen, QString("echo run >> '%1'\n").arg(runs) + PASSING_FFMPEG).isEmpty());
    QVERIFY(!make_script(on_path + "/ffprobe", PASSING_FFPROBE).isEmpty());
    qputenv("PATH", QFile::encodeName(on_path));
    set_custom_ffmpeg_dir(chosen);

    QCOMPARE(shown(find_ffmpeg()), chosen);
    QCOMPARE(line_count(runs), 1);
    // The chosen file is the first ffprobe candidate too: it runs, names ffmpeg and is passed over.
    QCOMPARE(shown(find_ffprobe()), on_path + "/ffprobe");
    // The verdict given for ffmpeg does not answer the question about ffprobe, hence a second run.
    QCOMPARE(line_count(runs), 2);
}

// Lines up one candidate for each reason to be refused: a bad exit status, the wrong name in the
// output and a missing execute bit. Only the last folder on PATH has a working tool.
void TestLocate::failing_candidates_are_skipped()
{
    const QString chosen = scratch("chosen");
    const QString wrong_name = scratch("wrong");
    const QString good = scratch("good");
    QVERIFY(!make_script(chosen + "/ffmpeg", FAILING_FFMPEG).isEmpty());
    QVERIFY(!make_script(chosen + "/bin/ffmpeg", PASSING_FFPROBE).isEmpty());
    QVERIFY(make_plain_file(scratch("noexec/ffmpeg")));
    QVERIFY(!make_script(good + "/ffmpeg", PASSING_FFMPEG).isEmpty());
    set_custom_ffmpeg_dir(chosen);

    qputenv("PATH", QFile::encodeName(scratch("noexec") + ":" + good));
    QCOMPARE(shown(find_ffmpeg()), good + "/ffmpeg");

    // Without the good folder nothing is left. This also needs the test program's own folder, the
    // last candidate, to contain neither tool.
    qputenv("PATH", QFile::encodeName(scratch("noexec")));
    QCOMPARE(shown(find_ffmpeg()), QString("<absent>"));
    QCOMPARE(shown(find_ffprobe()), QString("<absent>"));
}

// Changes the setting and the disk between searches in one process. Each search has to see the new
// state, so a found path must not be kept from one search to the next.
void TestLocate::settings_and_disk_are_read_at_every_search()
{
    const QString first = scratch("first");
    const QString second = scratch("second");
    const QString on_path = scratch("path");
    QVERIFY(!make_script(first + "/ffmpeg", PASSING_FFMPEG).isEmpty());
    // Lies in bin only, so the second choice also goes through the chosen folder's second row.
    QVERIFY(!make_script(second + "/bin/ffmpeg", PASSING_FFMPEG).isEmpty());
    QVERIFY(!make_script(on_path + "/ffmpeg", PASSING_FFMPEG).isEmpty());
    qputenv("PATH", QFile::encodeName(on_path));

    QCOMPARE(shown(find_ffmpeg()), on_path + "/ffmpeg");
    set_custom_ffmpeg_dir(first);
    QCOMPARE(shown(find_ffmpeg()), first + "/ffmpeg");
    set_custom_ffmpeg_dir(second);
    QCOMPARE(shown(find_ffmpeg()), second + "/bin/ffmpeg");

    // The chosen folder disappears: the search goes on with the search path.
    QVERIFY(QDir(second).removeRecursively());
    QCOMPARE(shown(find_ffmpeg()), on_path + "/ffmpeg");

    // A settings file that turns unreadable counts as no choice.
    set_custom_ffmpeg_dir(first);
    QFile config(_config_file());
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The JSON text breaks off inside a string, so it cannot be parsed. The search must then
    // behave as if no folder had been chosen.
    config.write("{\"ffmpeg_dir\": \"");
    config.close();
    QCOMPARE(shown(find_ffmpeg()), on_path + "/ffmpeg");
}

// A verdict holds for one tool and one state of the file. The test alters the file in three ways
// and reads from the run log whether each change led to a new check; the count goes 1, 2, 3, 4, 5.
void TestLocate::version_verdict_is_remembered_per_file_state()
{
    const QString runs = scratch("runs");
    const QString folder = scratch("tools");
    // Placed before the version line and the exit, so that failing runs are counted as well.
    const QString counting = QString("echo run >> '%1'\n").arg(runs);
    const QString ffmpeg = make_script(folder + "/ffmpeg", counting + PASSING_FFMPEG);
    QVERIFY(!ffmpeg.isEmpty());
    qputenv("PATH", QFile::encodeName(folder));
    // A chosen file is the first candidate for either tool.
    set_custom_ffmpeg_dir(ffmpeg);

    // An unchanged file is checked once, however often it is searched for.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(shown(find_ffmpeg()), ffmpeg);
    QCOMPARE(line_count(runs), 1);
    // The verdict belongs to the tool it was asked for.
    QCOMPARE(shown(find_ffprobe()), QString("<absent>"));
    QCOMPARE(line_count(runs), 2);
    QCOMPARE(shown(find_ffprobe()), QString("<absent>"));
    // Still 2: the refusal for ffprobe was remembered and the file was not started again.
    QCOMPARE(line_count(runs), 2);

    // Rewritten in place with a new modification time: checked again, and now it fails.
    QVERIFY(!make_script(ffmpeg, counting + FAILING_FFMPEG).isEmpty());
    QCOMPARE(shown(find_ffmpeg()), QString("<absent>"));
    QCOMPARE(line_count(runs), 3);
    // A failing verdict is remembered too.
    QCOMPARE(shown(find_ffmpeg()), QString("<absent>"));
    QCOMPARE(line_count(runs), 3);

    // Replaced by another file moved over it (another inode): checked again.
    const QString fresh = make_script(scratch("fresh/ffmpeg"), counting + PASSING_FFMPEG);
    QVERIFY(!fresh.isEmpty());
    // The old file has to go first, because QFile::rename does not overwrite an existing one.
    QVERIFY(QFile::remove(ffmpeg));
    QVERIFY(QFile::rename(fresh, ffmpeg));
    QCOMPARE(shown(find_ffmpeg()), ffmpeg);
    QCOMPARE(line_count(runs), 4);

    // Only its modification time changes: checked again.
    QFile file(ffmpeg);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Set an hour back, so an older time must count as a change just like a newer one.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                             QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(shown(find_ffmpeg()), ffmpeg);
    QCOMPARE(line_count(runs), 5);
    QCOMPARE(shown(find_ffmpeg()), ffmpeg);
    // The changed file has its own verdict by now, so this search adds no run.
    QCOMPARE(line_count(runs), 5);
}

// A check broken off by the caller says nothing about the program, so its false result must not be
// stored; otherwise a good tool would stay refused after one cancelled search.
void TestLocate::cancelled_version_check_is_not_remembered()
{
    const QString runs = scratch("runs");
    // Prints the right line before it sleeps, so the text alone would pass and only the unfinished
    // run makes the verdict false.
    const QString script = make_script(
        scratch("slow"),
        QString("echo run >> '%1'\necho 'ffmpeg version 9.9'\nexec /bin/sleep 30\n").arg(runs));
    QVERIFY(!script.isEmpty());

    for (int round = 1; round <= 2; ++round) {
        // A new flag for every round, since one left set would stop the second check at once.
        CancelFlag cancel{false};
        QElapsedTimer timer;
        timer.start();
        // The flag is set from another thread because the check blocks this one.
        std::thread stopper([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancel.store(true);
        });
        const bool verdict = _tool_reports_expected_version(script, "ffmpeg", &cancel);
        // Must come before the first QVERIFY: a failing check returns from the function, and
        // destroying a thread that has not been joined ends the program.
        stopper.join();
        QVERIFY(!verdict);
        // Stopped soon after the request, not at the 5 s limit.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        // Not remembered: the next search runs the program again.
        QTRY_COMPARE(line_count(runs), round);
    }
}

void TestLocate::flooding_candidate_is_stopped_and_remembered_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("passing");

    QTest::newRow("ffmpeg") << "ffmpeg" << PASSING_FFMPEG;
    QTest::newRow("ffprobe") << "ffprobe" << PASSING_FFPROBE;
}

// A candidate that writes its version line without end was run to the 5 s limit with all it wrote
// kept (gigabytes), and, as a run that timed out, again at every later search.
void TestLocate::flooding_candidate_is_stopped_and_remembered()
{
    QFETCH(QString, tool);
    QFETCH(QString, passing);
    const QString runs = scratch("runs");
    const QString chosen = scratch("chosen");
    const QString on_path = scratch("path");
    // Looked up before the search path is narrowed to the passing tool's folder.
    const QString yes = QStandardPaths::findExecutable("yes");
    QVERIFY(!yes.isEmpty());
    // The script logs its run and then becomes the yes program, which repeats the right version
    // line for ever. It calls yes by its full path because PATH is about to be narrowed.
    QVERIFY(
        !make_script(chosen + "/" + tool,
                     QString("echo run >> '%1'\nexec '%2' '%3 version 9'\n").arg(runs, yes, tool))
             .isEmpty());
    QVERIFY(!make_script(on_path + "/" + tool, passing).isEmpty());
    qputenv("PATH", QFile::encodeName(on_path));
    set_custom_ffmpeg_dir(chosen);
    // A call through a pointer cannot use default arguments, which is why nullptr is passed for
    // the cancel flag below.
    const auto search = tool == "ffmpeg" ? &find_ffmpeg : &find_ffprobe;

    for (int round = 1; round <= 2; ++round) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(shown(search(nullptr)), on_path + "/" + tool);
        // Well below the 5 s limit, so the program was stopped for the amount it wrote and not for
        // the time it took.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        // The verdict is remembered: the second search does not run it again.
        QCOMPARE(line_count(runs), 1);
    }
}

// The first two columns are script bodies for ffmpeg in the folder and in its bin, where an empty
// one means no file. The other two are keywords that valid_directory turns into paths; an empty
// expectation means no valid folder.
void TestLocate::valid_directory_data()
{
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bin");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    QTest::newRow("install folder with ffmpeg in bin") << "" << PASSING_FFMPEG << "folder"
                                                       << "bin";
    // Asked about bin directly, the answer is that folder itself, as the tool lies right in it.
    QTest::newRow("bin folder itself") << "" << PASSING_FFMPEG << "bin"
                                       << "bin";
    // The folder asked about is tried before its bin.
    QTest::newRow("ffmpeg beside and in bin: the folder wins")
        << PASSING_FFMPEG << PASSING_FFMPEG << "folder"
        << "folder";
    // A broken tool in the folder does not end the test of that folder; bin still gets its turn.
    QTest::newRow("failing ffmpeg beside, working one in bin")
        << FAILING_FFMPEG << PASSING_FFMPEG << "folder"
        << "bin";
    QTest::newRow("ffprobe is not required") << PASSING_FFMPEG << ""
                                             << "folder"
                                             << "folder";
    QTest::newRow("an ffmpeg that names itself ffprobe")
        << PASSING_FFPROBE << PASSING_FFPROBE << "folder"
        << "";
    QTest::newRow("no ffmpeg at all") << ""
                                      << ""
                                      << "folder"
                                      << "";
    QTest::newRow("folder does not exist") << ""
                                           << ""
                                           << "missing"
                                           << "";
}

void TestLocate::valid_directory()
{
    QFETCH(QString, top);
    QFETCH(QString, bin);
    QFETCH(QString, query);
    QFETCH(QString, expected);

    const QString folder = scratch("install");
    // Always created, so the rows without a tool in bin meet an empty folder and not a missing
    // one.
    QVERIFY(QDir().mkpath(folder + "/bin"));
    if (!top.isEmpty())
        QVERIFY(!make_script(folder + "/ffmpeg", top).isEmpty());
    if (!bin.isEmpty())
        QVERIFY(!make_script(folder + "/bin/ffmpeg", bin).isEmpty());
    // ffprobe alone never makes a folder valid.
    QVERIFY(!make_script(folder + "/ffprobe", PASSING_FFPROBE).isEmpty());

    // For the missing keyword a path is used that was never created, although the install folder
    // exists.
    const QString asked = query == "bin"       ? folder + "/bin"
                          : query == "missing" ? scratch("gone")
                                               : folder;
    const QString wanted = expected == "folder" ? folder
                           : expected == "bin"  ? folder + "/bin"
                                                : QString("<absent>");
    QCOMPARE(shown(valid_ffmpeg_directory(asked)), wanted);
}

// The console variant is enough, as nothing here needs a display. It still creates the
// QCoreApplication that applicationDirPath depends on.
QTEST_GUILESS_MAIN(TestLocate)
#include "test_locate.moc"

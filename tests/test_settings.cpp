/*
 * Checks how the settings are found, read and rewritten as JSON in config.json. The cases put
 * exact bytes at the settings path, call the settings functions and compare the returned value and
 * often the file itself. init() gives each case, and each row of a data-driven case, an empty
 * temporary root, and cleanup() puts the environment back. The common thread is that reading
 * leaves the file unchanged and yields defaults for bad content, while a write that fails throws
 * and keeps what was there.
 */
#include "app/engine/system/settings.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

using namespace reelsmith;

namespace {

// The loaded settings as compact JSON text, so that QCOMPARE can show them.
QString loaded_text()
{
    return QString::fromStdString(_load_config().dump());
}

} // namespace

// Qt Test calls init() and cleanup() around each case and each data row, so no settings file
// carries over from one to the next.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Where the settings live
    void settings_folder_is_inside_appdata_and_created_when_reading();
    void settings_folder_falls_back_to_home_without_appdata();

    // Reading
    void unreadable_content_gives_empty_settings_data();
    void unreadable_content_gives_empty_settings();
    void non_string_folder_counts_as_no_choice_data();
    void non_string_folder_counts_as_no_choice();
    void unusable_settings_folder_gives_empty_settings();

    // Writing
    void written_form_data();
    void written_form();
    void non_ascii_folder_is_escaped_and_reads_back();
    void rewrite_replaces_the_file_through_a_link();
    void full_disk_leaves_the_old_file_whole();
    void write_failure_is_passed_on_data();
    void write_failure_is_passed_on();
    void a_file_that_cannot_be_read_is_never_replaced_data();
    void a_file_that_cannot_be_read_is_never_replaced();

    void jobs_at_once_is_read_within_one_and_the_cores_data();
    void jobs_at_once_is_read_within_one_and_the_cores();
    void jobs_at_once_is_written_within_one_and_the_cores_data();
    void jobs_at_once_is_written_within_one_and_the_cores();

private:
    QByteArray _original_appdata;
    QByteArray _original_home;
    // Kept apart from the value because qgetenv() returns an empty array both for an unset
    // variable and for an empty one. Without it, cleanup() could not tell which to restore.
    bool _had_appdata = false;
    // Held by pointer so that init() can make a new folder for each run and cleanup() can delete
    // it without waiting for the end of the test object.
    std::unique_ptr<QTemporaryDir> _root;
    // Where the settings are expected. It does not exist after init(); either write_config() or
    // the code under test creates it.
    QString _settings_folder;

    QString config_path() const { return QDir(_settings_folder).filePath("config.json"); }
    // Writes the bytes as given, valid JSON or not, and makes the folder first. A failed check
    // returns from this helper only, not from the calling case.
    void write_config(const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(_settings_folder));
        QVERIFY(test::write_file(config_path(), bytes));
    }
};

void TestSettings::initTestCase()
{
    _had_appdata = qEnvironmentVariableIsSet("APPDATA");
    _original_appdata = qgetenv("APPDATA");
    _original_home = qgetenv("HOME");
}

void TestSettings::init()
{
    _root = std::make_unique<QTemporaryDir>();
    QVERIFY(_root->isValid());
    _settings_folder = test::use_settings_root(_root->path());
}

void TestSettings::cleanup()
{
    // An APPDATA that was not set before has to be removed again, because setting it to an empty
    // text is not the same state.
    if (_had_appdata)
        qputenv("APPDATA", _original_appdata);
    else
        qunsetenv("APPDATA");
    qputenv("HOME", _original_home);
    _root.reset();
}

void TestSettings::settings_folder_is_inside_appdata_and_created_when_reading()
{
    // Secures the premise: the folder found after the read below was made by that read and not by
    // init().
    QVERIFY(!QFileInfo::exists(_settings_folder));
    QCOMPARE(get_custom_ffmpeg_dir(), QString());
    QVERIFY(QFileInfo(_settings_folder).isDir());
    QCOMPARE(_config_dir(), _settings_folder);
    QCOMPARE(_config_file(), config_path());
    // Reading creates the folder, never the file.
    QVERIFY(!QFileInfo::exists(config_path()));
}

void TestSettings::settings_folder_falls_back_to_home_without_appdata()
{
    // The folder is created here because HOME is expected to exist; only "Reelsmith" inside it is
    // left for the code under test to make.
    const QString home = QDir(_root->path()).filePath("home");
    QVERIFY(QDir().mkpath(home));
    qunsetenv("APPDATA");
    qputenv("HOME", QFile::encodeName(home));

    const QString expected_folder = QDir(home).filePath("Reelsmith");
    QCOMPARE(_config_dir(), expected_folder);
    set_custom_ffmpeg_dir("/opt/ffmpeg");
    // Compares exact bytes: two blanks of indentation, and no line break after the closing brace.
    QCOMPARE(test::read_file(QDir(expected_folder).filePath("config.json")),
             QByteArray("{\n  \"ffmpeg_dir\": \"/opt/ffmpeg\"\n}"));
    QCOMPARE(get_custom_ffmpeg_dir(), QString("/opt/ffmpeg"));
}

void TestSettings::unreadable_content_gives_empty_settings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("invalid JSON") << QByteArray("{\"ffmpeg_dir\": ");
    QTest::newRow("JSON list") << QByteArray("[\"ffmpeg_dir\", \"/opt/ffmpeg\"]");
    QTest::newRow("JSON string") << QByteArray("\"/opt/ffmpeg\"");
    QTest::newRow("empty file") << QByteArray();
    // The object in front is complete and holds a folder, yet the whole file counts as unreadable.
    // Taking the part that parses is not allowed.
    QTest::newRow("trailing text after the object")
        << QByteArray("{\"ffmpeg_dir\": \"/opt/ffmpeg\"} x");
    // One mark at the start is skipped, as a row of written_form_data() shows. A second one is
    // content, and it makes the JSON invalid.
    QTest::newRow("byte-order mark twice")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF{\"ffmpeg_dir\": \"/opt/ffmpeg\"}");
    // Rewriting a file nested tens of thousands deep overflowed the stack; settings never nest.
    QTest::newRow("nested deeper than 100")
        << QByteArray(101, '[').prepend("{\"ffmpeg_dir\": \"/opt/ffmpeg\", \"x\": ") +
               QByteArray(101, ']') + QByteArray("}");
    // 10000 lists inside one another in just 20000 bytes, so a limit on the file's size would not
    // catch it; the depth has to be checked.
    QTest::newRow("20 KB nested 20000 deep") << QByteArray(10000, '[') + QByteArray(10000, ']');
    // The byte FF does not occur in valid UTF-8.
    QTest::newRow("invalid UTF-8 in a string")
        << QByteArray("{\"ffmpeg_dir\": \"/opt/ff\xFFmpeg\"}");
    // C3 opens a two-byte character, but a quote follows. The broken text belongs to another key,
    // and still ffmpeg_dir is not used: the file is read as a whole or not at all.
    QTest::newRow("invalid UTF-8 in another key's value")
        << QByteArray("{\"ffmpeg_dir\": \"/opt/ffmpeg\", \"x\": \"\xC3\"}");
}

void TestSettings::unreadable_content_gives_empty_settings()
{
    QFETCH(QByteArray, content);
    write_config(content);

    QCOMPARE(loaded_text(), QString("{}"));
    QCOMPARE(get_custom_ffmpeg_dir(), QString());
    // Reading must not repair or replace the file, so the user can still rescue a setting from it
    // by hand.
    QCOMPARE(test::read_file(config_path()), content);
}

// All of these are valid JSON objects, unlike the rows above. What is missing is a text under
// exactly the key "ffmpeg_dir"; the name is matched with its case.
void TestSettings::non_string_folder_counts_as_no_choice_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("number") << QByteArray("{\"ffmpeg_dir\": 12}");
    QTest::newRow("null") << QByteArray("{\"ffmpeg_dir\": null}");
    QTest::newRow("list") << QByteArray("{\"ffmpeg_dir\": [\"/opt/ffmpeg\"]}");
    QTest::newRow("object") << QByteArray("{\"ffmpeg_dir\": {\"path\": \"/opt/ffmpeg\"}}");
    QTest::newRow("key in other case") << QByteArray("{\"FFMPEG_DIR\": \"/opt/ffmpeg\"}");
}

void TestSettings::non_string_folder_counts_as_no_choice()
{
    QFETCH(QByteArray, content);
    write_config(content);
    QCOMPARE(get_custom_ffmpeg_dir(), QString());
    QCOMPARE(test::read_file(config_path()), content);
}

void TestSettings::unusable_settings_folder_gives_empty_settings()
{
    // The settings folder's path is taken by a regular file, so the folder cannot be created.
    QVERIFY(test::write_file(_settings_folder, "{\"ffmpeg_dir\": \"/opt/ffmpeg\"}"));
    // Reading must not throw even though the settings folder cannot be made; it acts as if nothing
    // had been chosen.
    QCOMPARE(get_custom_ffmpeg_dir(), QString());
    QCOMPARE(loaded_text(), QString("{}"));
    QVERIFY(QFileInfo(_settings_folder).isFile());

    // config.json is a folder: nothing to read.
    QVERIFY(QFile::remove(_settings_folder));
    // mkpath() creates config.json itself as a folder, together with the settings folder above it.
    QVERIFY(QDir().mkpath(config_path()));
    QCOMPARE(get_custom_ffmpeg_dir(), QString());
}

// An empty "after" does not mean an empty file: it tells written_form() to count the keys instead
// of comparing the text.
void TestSettings::written_form_data()
{
    QTest::addColumn<bool>("file_exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no file yet") << false << QByteArray() << "/opt/ffmpeg"
                                 << QByteArray("{\n  \"ffmpeg_dir\": \"/opt/ffmpeg\"\n}");
    // Shows the form of nested values as well: the list [1, 2] comes back with one element to a
    // line, and "ffmpeg_dir" stays between its two neighbours.
    QTest::newRow("folder replaced in its place, other keys kept in order")
        << true << QByteArray("{\"theme\": \"dark\", \"ffmpeg_dir\": \"/old\", \"z\": [1, 2]}")
        << "/new"
        << QByteArray("{\n  \"theme\": \"dark\",\n  \"ffmpeg_dir\": \"/new\",\n  \"z\": [\n    1,\n"
                      "    2\n  ]\n}");
    QTest::newRow("new key last, read order kept (not sorted)")
        << true << QByteArray("{\"b\": 1, \"a\": {\"y\": true, \"x\": null}}") << "/opt/ffmpeg"
        << QByteArray("{\n  \"b\": 1,\n  \"a\": {\n    \"y\": true,\n    \"x\": null\n  },\n"
                      "  \"ffmpeg_dir\": \"/opt/ffmpeg\"\n}");
    // C++ and JSON both escape the backslash. The folder is C:\ffmpeg\bin, and each of its
    // backslashes is stored as two in the file.
    QTest::newRow("backslashes doubled")
        << false << QByteArray() << "C:\\ffmpeg\\bin"
        << QByteArray("{\n  \"ffmpeg_dir\": \"C:\\\\ffmpeg\\\\bin\"\n}");
    // An empty choice is stored as an empty text and not by removing the key. It reads back the
    // same as no choice.
    QTest::newRow("empty folder is still written")
        << false << QByteArray() << "" << QByteArray("{\n  \"ffmpeg_dir\": \"\"\n}");
    // A longer old file must not leave its tail behind the shorter new text.
    QTest::newRow("longer old content truncated")
        << true << QByteArray("{\"ffmpeg_dir\": \"/a/very/long/folder/name/that/is/longer\"}")
        << "/b" << QByteArray("{\n  \"ffmpeg_dir\": \"/b\"\n}");
    QTest::newRow("invalid JSON rewritten as an object")
        << true << QByteArray("{not json") << "/opt/ffmpeg"
        << QByteArray("{\n  \"ffmpeg_dir\": \"/opt/ffmpeg\"\n}");
    QTest::newRow("JSON list rewritten as an object")
        << true << QByteArray("[1, 2, 3]") << "/opt/ffmpeg"
        << QByteArray("{\n  \"ffmpeg_dir\": \"/opt/ffmpeg\"\n}");
    // Older Windows Notepad starts its files with one; it used to make the next choice drop
    // every other key.
    QTest::newRow("byte-order mark skipped, keys kept, no mark written")
        << true << QByteArray("\xEF\xBB\xBF{\"theme\": \"dark\", \"ffmpeg_dir\": \"/old\"}")
        << "/opt/ffmpeg"
        << QByteArray("{\n  \"theme\": \"dark\",\n  \"ffmpeg_dir\": \"/opt/ffmpeg\"\n}");
    // The object plus 99 lists makes 100 levels, the deepest that is still read. The row with 101
    // lists inside an object, 102 levels, has to read as empty. Two keys are expected afterwards:
    // "x" and "ffmpeg_dir".
    QTest::newRow("nested 100 deep is still read and kept")
        << true << QByteArray(99, '[').prepend("{\"x\": ") + QByteArray(99, ']') + QByteArray("}")
        << "/opt/ffmpeg" << QByteArray();
    // 200 brackets are twice the limit, but they are text. A depth count that ignored quotes would
    // reject the file, and the key "x" would be lost.
    QTest::newRow("a bracket inside a string does not nest")
        << true << QByteArray("{\"x\": \"") + QByteArray(200, '[') + QByteArray("\"}") << "/f"
        << QByteArray("{\n  \"x\": \"") + QByteArray(200, '[') +
               QByteArray("\",\n  \"ffmpeg_dir\": \"/f\"\n}");
    QTest::newRow("too deep: rewritten as an object with the folder only")
        << true << QByteArray(10000, '[') + QByteArray(10000, ']') << "/opt/ffmpeg"
        << QByteArray("{\n  \"ffmpeg_dir\": \"/opt/ffmpeg\"\n}");
}

void TestSettings::written_form()
{
    QFETCH(bool, file_exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, folder);
    QFETCH(QByteArray, after);

    // Without this call not even the settings folder exists, so the rows with no file also show
    // that writing creates it.
    if (file_exists)
        write_config(before);
    set_custom_ffmpeg_dir(folder);
    // An empty expectation: the text is too long to write out, check that it reads back whole.
    if (after.isEmpty())
        QCOMPARE(_load_config().size(), std::size_t(2));
    else
        QCOMPARE(test::read_file(config_path()), after);
    QCOMPARE(get_custom_ffmpeg_dir(), folder);
}

void TestSettings::non_ascii_folder_is_escaped_and_reads_back()
{
    // Covers three lengths in UTF-8: a letter of two bytes, two characters of three bytes and an
    // emoji of four bytes.
    const QString folder =
        QString::fromUtf8("/home/j\xC3\xBCrgen/\xE5\xBD\xB1\xE7\x89\x87 \xF0\x9F\x8E\xAC");
    set_custom_ffmpeg_dir(folder);

    const QByteArray bytes = test::read_file(config_path());
    QCOMPARE(
        bytes,
        QByteArray("{\n  \"ffmpeg_dir\": \"/home/j\\u00fcrgen/\\u5f71\\u7247 \\ud83c\\udfac\"\n}"));
    // The cast matters: where char is signed, a byte from 0x80 up is negative and would pass the
    // comparison unnoticed.
    for (const char byte : bytes)
        QVERIFY2(static_cast<unsigned char>(byte) < 0x80, "the file is plain ASCII");
    QCOMPARE(get_custom_ffmpeg_dir(), folder);

    // A hand-edited file may hold the letters unescaped.
    write_config(folder.toUtf8().prepend("{\"ffmpeg_dir\": \"").append("\"}"));
    QCOMPARE(get_custom_ffmpeg_dir(), folder);
}

void TestSettings::write_failure_is_passed_on_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("settings folder path is a file") << "folder";
    QTest::newRow("config.json is a folder") << "file";
}

void TestSettings::write_failure_is_passed_on()
{
    QFETCH(QString, blocker);
    // Puts the obstacle in the way: either a regular file where the settings folder belongs, or a
    // folder where config.json belongs.
    if (blocker == "folder")
        QVERIFY(test::write_file(_settings_folder, "x"));
    else
        QVERIFY(QDir().mkpath(config_path()));

    try {
        set_custom_ffmpeg_dir("/opt/ffmpeg");
        QFAIL("set_custom_ffmpeg_dir did not throw");
    } catch (const std::runtime_error &error) {
        const QString message = QString::fromUtf8(error.what());
        // The message has to name the path that is in the way, which differs between the two rows,
        // so that the user knows what to remove.
        QVERIFY2(message.contains(blocker == "folder" ? _settings_folder : config_path()),
                 qPrintable(message));
    }
}

void TestSettings::a_file_that_cannot_be_read_is_never_replaced_data()
{
    // Root reads a file of mode 0200 all the same; these entries cannot be read by anyone.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << "folder"
                              << "Not a regular file";
    // Opening a FIFO for reading blocked until someone wrote into it.
    QTest::newRow("a FIFO") << "fifo"
                            << "Not a regular file";
}

// A settings file that was there but could not be read was replaced by one holding only
// ffmpeg_dir, and every other key was lost.
void TestSettings::a_file_that_cannot_be_read_is_never_replaced()
{
    QFETCH(QString, entry);
    QFETCH(QString, reason);
    QVERIFY(QDir().mkpath(_settings_folder));
    // The FIFO gets mode 0600, so its owner may read it. The refusal can then only come from the
    // kind of entry and not from missing permission.
    if (entry == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(config_path()));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(config_path()).constData(), 0600), 0);

    // Must return at once. Nothing ever writes into the FIFO, so a plain open for reading would
    // hang the test here.
    QCOMPARE(get_custom_ffmpeg_dir(), QString());
    try {
        set_custom_ffmpeg_dir("/opt/ffmpeg");
        QFAIL("set_custom_ffmpeg_dir did not throw");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Cannot read the settings file %1 (%2); it was left as it is.")
                     .arg(config_path(), reason));
    }
    // Neither a folder nor a FIFO is a regular file, so isFile() would turn true only if the entry
    // had been replaced.
    const QFileInfo after(config_path());
    QCOMPARE(after.isDir(), entry == QLatin1String("folder"));
    QCOMPARE(after.isFile(), false);
    // Looks for leftovers: a refused write must not leave a temporary file next to the entry.
    // QDir::System is needed to list the FIFO.
    QCOMPARE(QDir(_settings_folder)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"config.json"});
}

// The file is replaced by a new one; a link to it must go on pointing at the place it named.
void TestSettings::rewrite_replaces_the_file_through_a_link()
{
    // The real file lies outside the settings folder, so replacing the link and replacing its
    // target can be told apart.
    const QString real = QDir(_root->path()).filePath("dotfiles/reelsmith.json");
    QVERIFY(QDir().mkpath(QFileInfo(real).path()));
    QVERIFY(test::write_file(real, "{\"theme\": \"dark\"}"));
    QVERIFY(QDir().mkpath(_settings_folder));
    QVERIFY(QFile::link(real, config_path()));

    set_custom_ffmpeg_dir("/opt/ffmpeg");

    QVERIFY(QFileInfo(config_path()).isSymLink());
    QCOMPARE(QFileInfo(config_path()).symLinkTarget(), real);
    // The new text arrived at the link's target, and "theme" survived, so the old content was read
    // through the link too.
    QCOMPARE(test::read_file(real),
             QByteArray("{\n  \"theme\": \"dark\",\n  \"ffmpeg_dir\": \"/opt/ffmpeg\"\n}"));
    QCOMPARE(QDir(_settings_folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"config.json"});
}

// Rewriting in place truncated the file first: a full disk then lost the chosen folder and every
// other key.
void TestSettings::full_disk_leaves_the_old_file_whole()
{
    const QString mount_point = QDir(_root->path()).filePath("small");
    QVERIFY(QDir().mkpath(mount_point));
    // A file system of 64 KiB can be filled in a moment. Mounting needs rights that a test run may
    // lack, and the case is then skipped, not failed.
    if (!test::mount_small_tmpfs(mount_point, 64 * 1024))
        QSKIP("this machine does not let the test mount a small file system");
    // Runs on each way out of this function, a failed check included. It has to come before
    // cleanup(), which deletes _root with the mount point inside it.
    const auto unmount = qScopeGuard([&] { test::unmount(mount_point); });
    // Moves the settings onto the small file system. _settings_folder must follow, because
    // config_path() and write_config() are built on it.
    test::use_settings_root(mount_point);
    _settings_folder = QDir(mount_point).filePath("Reelsmith");

    const QByteArray before("{\"theme\": \"dark\", \"ffmpeg_dir\": \"/old\"}");
    // Has to be written before the disk is filled, as there would be no room for it afterwards.
    write_config(before);
    // Fill the file system to the last byte.
    {
        QFile filler(QDir(mount_point).filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // QFile buffers what it writes, so write() alone may succeed on a full disk. flush() sends
        // each block to the file system, and the first one that does not fit ends the loop.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.write("x");
    }

    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             set_custom_ffmpeg_dir(QString(8000, QLatin1Char('f'))));
    QCOMPARE(test::read_file(config_path()), before);
    QCOMPARE(get_custom_ffmpeg_dir(), QString("/old"));
    // The new text of more than 8000 bytes had no room. No half-written temporary file may stay
    // behind, not even a hidden one.
    QCOMPARE(QDir(_settings_folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"config.json"});
}

// A stored count outside 1..cores (or not a whole number) never gives a batch no file or more
// children than cores; reading changes nothing in the file.
void TestSettings::jobs_at_once_is_read_within_one_and_the_cores_data()
{
    // The limit depends on the machine, so the expected values are computed from it. std::max
    // keeps the range 1 to cores from being empty.
    const int cores = std::max(1, QThread::idealThreadCount());
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("expected");
    QTest::newRow("unset") << QByteArray("{\"preset\": \"x\"}") << 1;
    QTest::newRow("one") << QByteArray("{\"jobs_at_once\": 1}") << 1;
    // On a machine with one core, a stored 2 has to come back as 1.
    QTest::newRow("two") << QByteArray("{\"jobs_at_once\": 2}") << std::min(2, cores);
    QTest::newRow("the cores") << QStringLiteral("{\"jobs_at_once\": %1}").arg(cores).toUtf8()
                               << cores;
    QTest::newRow("more than the cores") << QByteArray("{\"jobs_at_once\": 100000}") << cores;
    // This is 2^64 - 1. Forced into a signed 64-bit number it would become -1 and end up as 1; it
    // has to count as very large and give the cores.
    QTest::newRow("beyond a 64-bit signed number")
        << QByteArray("{\"jobs_at_once\": 18446744073709551615}") << cores;
    QTest::newRow("zero") << QByteArray("{\"jobs_at_once\": 0}") << 1;
    QTest::newRow("negative") << QByteArray("{\"jobs_at_once\": -3}") << 1;
    // Not rounded to 2 or 3: a number that is not whole counts as unset and gives 1.
    QTest::newRow("fraction") << QByteArray("{\"jobs_at_once\": 2.5}") << 1;
    QTest::newRow("text") << QByteArray("{\"jobs_at_once\": \"2\"}") << 1;
    QTest::newRow("null") << QByteArray("{\"jobs_at_once\": null}") << 1;
}

void TestSettings::jobs_at_once_is_read_within_one_and_the_cores()
{
    QFETCH(QByteArray, content);
    QFETCH(int, expected);
    write_config(content);
    QCOMPARE(get_jobs_at_once(), expected);
    // A value out of range is limited only in the result. The file keeps its 100000 or -3.
    QCOMPARE(test::read_file(config_path()), content);
}

void TestSettings::jobs_at_once_is_written_within_one_and_the_cores_data()
{
    const int cores = std::max(1, QThread::idealThreadCount());
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("stored");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("the cores") << cores << cores;
    // Here the limit applies on the way into the file: with 8 cores, 13 is stored as 8.
    QTest::newRow("more than the cores") << cores + 5 << cores;
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -1 << 1;
}

void TestSettings::jobs_at_once_is_written_within_one_and_the_cores()
{
    QFETCH(int, count);
    QFETCH(int, stored);
    // Another key is put in first, so that the comparison at the end can show that it stays and
    // that the new key goes behind it.
    write_config("{\"ffmpeg_dir\": \"/opt/ffmpeg\"}");
    set_jobs_at_once(count);
    QCOMPARE(get_jobs_at_once(), stored);
    // Other keys are kept, in their order.
    QCOMPARE(loaded_text(),
             QStringLiteral("{\"ffmpeg_dir\":\"/opt/ffmpeg\",\"jobs_at_once\":%1}").arg(stored));
}

// Runs with a QCoreApplication and without a display, since no widget is used here.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"

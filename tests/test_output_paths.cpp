/*
 * Checks how an output path is planned from an input path, a folder and a suffix, and which names
 * are refused with what text. Most tests come in pairs: a _data slot fills a table, and the slot
 * of the same name without _data runs once per row. Rows about naming use made-up folders and
 * compare text only; tests about taken names build real entries in a temporary folder of their
 * own, so the tests share no state. The planner reports a refusal by throwing UserError, and small
 * helpers turn that into a string that can be compared. Batches are imitated by a set of
 * normalised paths that the test fills itself, as a caller has to do between two planning calls.
 */
#include "app/engine/commands/output_paths.h"
#include "app/engine/system/user_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace reelsmith;

// addColumn and QFETCH handle values by their meta type, so the Platform column of the tables
// depends on this. It has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(reelsmith::Platform)

namespace {

// The refusal text of a planning call, or "" when it returned a path.
QString refusal_of(const QString &input,
                   const QString &folder,
                   const QString &suffix,
                   const QSet<QString> *reserved = nullptr,
                   Platform platform = host_platform())
{
    // The planned path is dropped, since only the refusal matters here. Just UserError is caught,
    // which includes the TakenNameError for a taken name; any other exception leaves the helper
    // and is not mistaken for a refusal.
    try {
        build_folder_output_path(input, folder, suffix, reserved, platform);
    } catch (const UserError &error) {
        return error.message();
    }
    return QString();
}

// Creates an empty file, or empties one that exists; the file closes when the function returns.
// Parent folders are not created, so a caller has to make them first or gets false.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The kinds of directory entry that can occupy a name. The test table carries them as int, because
// only Platform is declared as a meta type here.
enum class Entry { File, Folder, DanglingLink, LinkToFile, LinkToFolder, Socket, Fifo };

// Makes a directory entry of that kind at path; links point into ../elsewhere, which exists.
bool make_entry(Entry kind, const QString &path)
{
    // bind and mkfifo take the name as bytes in the file system's encoding, not as a QString.
    const QByteArray native = QFile::encodeName(path);
    // A relative link target is resolved from the folder that holds the link. For a link at
    // out/clip.mp4 it therefore means the folder elsewhere next to out, whatever the current
    // folder is.
    const QString target = QStringLiteral("../elsewhere/");
    switch (kind) {
    case Entry::File:
        return touch(path);
    case Entry::Folder:
        return QDir().mkpath(path);
    case Entry::DanglingLink:
        // Nothing creates victim.mp4, and a symbolic link may point to a missing target, so the
        // link itself exists while following it finds nothing.
        return QFile::link(target + "victim.mp4", path);
    case Entry::LinkToFile:
        // The target is created through the link's own folder, because touch would resolve
        // "../elsewhere/file.mp4" from the current folder of the process instead.
        return touch(QFileInfo(path).dir().filePath(target + "file.mp4")) &&
               QFile::link(target + "file.mp4", path);
    case Entry::LinkToFolder:
        return QFile::link(target, path);
    case Entry::Socket: {
        // The braces fill the address with zeros. Together with the length check, which leaves at
        // least one byte of sun_path unused, this terminates the path although memcpy copies no
        // terminator. A temporary folder with a very long path makes the function return false,
        // and the test fails there.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(native.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // It is bind that creates the directory entry; socket alone makes only a descriptor. If no
        // descriptor was obtained, bind is skipped.
        const bool bound =
            socket_fd >= 0 &&
            ::bind(socket_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        // Closing the descriptor leaves the entry on disk, so the name stays taken after this
        // function returns. The temporary folder removes it later.
        if (socket_fd >= 0)
            ::close(socket_fd);
        return bound;
    }
    case Entry::Fifo:
        // Only the entry is made. Nobody opens the fifo, which could block until the other end is
        // opened too.
        return ::mkfifo(native.constData(), 0600) == 0;
    }
    // Reached only for a number that is no Entry, which the int column would allow; the caller's
    // QVERIFY then stops the test.
    return false;
}

// The refusal for an output that would be the input itself. Several tests compare against the
// exact text, so a change of wording in the planner has to be repeated here.
const QString SAME_FOLDER =
    QStringLiteral("Output folder must be different from the source folder for this format.");

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs a slot with its table
// by the suffix _data, so both have to be renamed together. The platform is passed as an argument
// in many tables, which lets the Windows rules be tested on a POSIX host.
class TestOutputPaths : public QObject
{
    Q_OBJECT

private slots:
    void extension_data();
    void extension();
    void same_path_data();
    void same_path();

    void planned_path_data();
    void planned_path();
    void relative_folder_is_made_absolute();
    void output_equal_to_input_is_refused_data();
    void output_equal_to_input_is_refused();
    void reserved_name_is_refused_data();
    void reserved_name_is_refused();
    void existing_entry_is_refused_data();
    void existing_entry_is_refused();
    void clash_with_input_is_reported_before_existence();
    void planning_changes_nothing();
    void name_too_long_for_a_file_is_refused_data();
    void name_too_long_for_a_file_is_refused();
    void refusals_name_the_file_on_one_line();

    void numbered_name_data();
    void numbered_name();
    void keeping_both_plans_the_next_free_name_data();
    void keeping_both_plans_the_next_free_name();
    void keeping_both_keeps_the_other_refusals();
    void only_a_taken_name_is_refused_as_taken();
};

// The extension is the lowered text from the last dot of the last path component. A dot that opens
// that component belongs to the name, so "/home/u/.profile" has no extension. The exception is an
// argument that itself starts with a dot: it is taken whole as a suffix, so ".tar.GZ" gives
// ".tar.gz" while "C:/a/b.tar.GZ" gives ".gz".
void TestOutputPaths::extension_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const Platform posix = Platform::Posix;
    const Platform windows = Platform::Windows;
    QTest::newRow("empty") << posix << ""
                           << "";
    QTest::newRow("suffix is lowered") << posix << ".MKV"
                                       << ".mkv";
    QTest::newRow("text starting with a dot is the suffix") << posix << ".tar.GZ"
                                                            << ".tar.gz";
    QTest::newRow("last dot of the name") << posix << "C:/a/b.tar.GZ"
                                          << ".gz";
    QTest::newRow("hidden file has none") << posix << "/home/u/.profile"
                                          << "";
    QTest::newRow("plain name has none") << posix << "clip"
                                         << "";
    QTest::newRow("dot in a folder only") << posix << "/a.b/clip"
                                          << "";
    QTest::newRow("hidden file with extension") << posix << "/home/u/.config.JSON"
                                                << ".json";
    // A final dot counts as an extension of one character, not as none.
    QTest::newRow("trailing dot") << posix << "/a/clip."
                                  << ".";
    // On POSIX "a.b\clip" is a single name whose last dot comes after the "a", so the extension
    // runs over the backslash to the end. The Windows row below splits at the backslash and finds
    // no dot in "clip".
    QTest::newRow("posix: backslash is part of the name") << posix << "a.b\\clip"
                                                          << ".b\\clip";
    QTest::newRow("windows: backslash separates") << windows << "C:\\a.b\\clip"
                                                  << "";
    QTest::newRow("windows: extension after backslash") << windows << "C:\\Videos\\Clip.MP4"
                                                        << ".mp4";
}

void TestOutputPaths::extension()
{
    QFETCH(Platform, platform);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(_extension(path, platform), expected);
}

// Paths are compared by their normalised text, and none of the files has to exist. The case of
// letters matters for POSIX and is folded for Windows.
void TestOutputPaths::same_path_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("same");

    const Platform posix = Platform::Posix;
    const Platform windows = Platform::Windows;
    QTest::newRow("posix: identical") << posix << "/a/b.mp4"
                                      << "/a/b.mp4" << true;
    // "." is dropped, "x/.." cancels out and "//" becomes one separator, which leaves /a/b.mp4.
    QTest::newRow("posix: dots and doubled separators") << posix << "/a/./x/..//b.mp4"
                                                        << "/a/b.mp4" << true;
    QTest::newRow("posix: case differs") << posix << "/a/B.mp4"
                                         << "/a/b.mp4" << false;
    // A name without a folder is completed with the current folder of the process, so the expected
    // side is computed at run time.
    QTest::newRow("posix: relative against the current folder")
        << posix << "b.mp4" << QDir::current().filePath("b.mp4") << true;
    QTest::newRow("windows: case and separators fold") << windows << "C:/Videos/Clip.MP4"
                                                       << "c:\\videos\\clip.mp4" << true;
    QTest::newRow("windows: different names") << windows << "C:\\a\\x.mp4"
                                              << "C:\\a\\y.mp4" << false;
}

void TestOutputPaths::same_path()
{
    QFETCH(Platform, platform);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(bool, same);
    QCOMPARE(_same_path(left, right, platform), same);
}

// Paths under folders that do not exist, so nothing is found on disk.
void TestOutputPaths::planned_path_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");

    const Platform posix = Platform::Posix;
    const Platform windows = Platform::Windows;
    const QString in = QStringLiteral("/nonexistent-reelsmith/in/");
    const QString out = QStringLiteral("/nonexistent-reelsmith/out");
    // An empty suffix means the input's own extension, kept as written: ".MKV" stays ".MKV". An
    // extension that comes from the suffix is lowered, as the next row shows.
    QTest::newRow("empty suffix keeps the input's extension and case")
        << posix << in + "Movie.MKV" << out << "" << out + "/Movie.MKV";
    QTest::newRow("suffix extension is lowered")
        << posix << in + "Movie.MKV" << out << ".MP4" << out + "/Movie.mp4";
    // The suffix goes through the same extension rule as a path, so of "preset.WebM" only ".webm"
    // is used and "preset" is ignored.
    QTest::newRow("suffix given as a file name")
        << posix << in + "Movie.mkv" << out << "preset.WebM" << out + "/Movie.webm";
    QTest::newRow("only the last extension is replaced")
        << posix << in + "show.s01.mkv" << out << ".mp4" << out + "/show.s01.mp4";
    QTest::newRow("input without extension, empty suffix")
        << posix << in + "clip" << out << "" << out + "/clip";
    // The leading dot of ".clip" starts no extension, so nothing is cut off and ".mp4" is appended
    // to the whole name.
    QTest::newRow("hidden-style input name is all stem")
        << posix << in + ".clip" << out << ".mp4" << out + "/.clip.mp4";
    QTest::newRow("folder is tidied, case kept") << posix << in + "a.mp4"
                                                 << "/nonexistent-reelsmith//Out/./x/../"
                                                 << ".mkv"
                                                 << "/nonexistent-reelsmith/Out/a.mkv";
    // The source folder is allowed as the output folder as long as the resulting name differs from
    // the input's.
    QTest::newRow("same folder, other extension")
        << posix << in + "clip.mkv" << in << ".mp4" << in + "clip.mp4";
    // ffmpeg reads the format from the text after the last dot and knows none for ".mp4 ".
    QTest::newRow("blanks after the input's extension dropped, the leading one kept")
        << posix << in + " padded.mp4 " << out << "" << out + "/ padded.mp4";
    QTest::newRow("blanks after an extension given as the input's own")
        << posix << in + " padded.MP4 \t " << out << ".MP4 \t " << out + "/ padded.mp4";
    // Only blanks after the extension go. The one between "b" and ".mkv" is part of the stem "a b
    // " and shows up again before ".mp4".
    QTest::newRow("blanks inside the stem stay")
        << posix << in + "a b .mkv  " << out << ".mp4" << out + "/a b .mp4";
    // The input's name ends in a blank and the planned name does not. They are two different
    // files, so the same-folder refusal must not fire.
    QTest::newRow("without the blanks it is no longer the input itself")
        << posix << in + "clip.mp4 " << in << "" << in + "clip.mp4";
    // Slashes become backslashes and the one at the end of the folder disappears. Letters in the
    // folder and the stem keep their case, since folding is only for comparing and not for the
    // path handed back.
    QTest::newRow("windows: separators and case") << windows << "C:\\Videos\\Clip.MKV"
                                                  << "D:/Out Folder/"
                                                  << ".MP4"
                                                  << "D:\\Out Folder\\Clip.mp4";
    QTest::newRow("windows: input extension kept as written") << windows << "C:\\Videos\\Clip.MKV"
                                                              << "D:\\out"
                                                              << ""
                                                              << "D:\\out\\Clip.MKV";
}

void TestOutputPaths::planned_path()
{
    QFETCH(Platform, platform);
    QFETCH(QString, input);
    QFETCH(QString, folder);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    // The null pointer stands for a plan outside a batch: there are no reserved names to check.
    QCOMPARE(build_folder_output_path(input, folder, suffix, nullptr, platform), expected);
}

void TestOutputPaths::relative_folder_is_made_absolute()
{
    // The folder is completed from the current folder of the process, so the planned path still
    // means the same place if that folder changes later.
    const QString expected = QDir::cleanPath(QDir::current().filePath("nonexistent-out/a.mp4"));
    QCOMPARE(build_folder_output_path("/x/a.mkv", "nonexistent-out", ".mp4"), expected);
}

void TestOutputPaths::output_equal_to_input_is_refused_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("suffix");

    const Platform posix = Platform::Posix;
    const Platform windows = Platform::Windows;
    QTest::newRow("own folder, own extension") << posix << "/nonexistent-reelsmith/clip.mp4"
                                               << "/nonexistent-reelsmith"
                                               << "";
    // Neither the folder nor "sub" exists, so the clash has to be found by tidying the text:
    // "sub/.." cancels out and leaves the input's own folder.
    QTest::newRow("own folder written differently") << posix << "/nonexistent-reelsmith/clip.mp4"
                                                    << "/nonexistent-reelsmith/sub/../"
                                                    << ".mp4";
    // The plan gives clip.mp4 in c:\videos, which differs from the input only in the case of the
    // folder. On Windows that is the same file.
    QTest::newRow("windows: own folder in other case") << windows << "C:\\Videos\\clip.mp4"
                                                       << "c:/videos"
                                                       << ".MP4";
}

void TestOutputPaths::output_equal_to_input_is_refused()
{
    QFETCH(Platform, platform);
    QFETCH(QString, input);
    QFETCH(QString, folder);
    QFETCH(QString, suffix);
    QCOMPARE(refusal_of(input, folder, suffix, nullptr, platform), SAME_FOLDER);
}

// Two inputs of one batch with the same name: the caller reserves the first output's normalised
// form, and the second is refused.
void TestOutputPaths::reserved_name_is_refused_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("refusal");

    // The name filled in is the one the second input would create. In the Windows row the first
    // plan is Clip.mp4 and the second clip.mp4, and the refusal has to say clip.mp4.
    const QString clash =
        QStringLiteral("Multiple inputs would create '%1'. Select a different output folder.");
    QTest::newRow("same stem, different extension")
        << Platform::Posix << "/a/clip.mp4"
        << "/b/clip.mov"
        << "/nonexistent-reelsmith/out" << clash.arg("clip.mp4");
    // With the suffix ".mp4" the plans are Clip.mp4 and clip.mp4, two different files on POSIX.
    // The empty refusal means that the second plan succeeds.
    QTest::newRow("posix: names differing in case do not clash")
        << Platform::Posix << "/a/Clip.MP4"
        << "/b/clip.mp4"
        << "/nonexistent-reelsmith/out" << QString();
    QTest::newRow("windows: names differing in case clash")
        << Platform::Windows << "C:\\a\\Clip.MP4"
        << "C:\\b\\clip.mp4"
        << "Z:\\nonexistent\\out" << clash.arg("clip.mp4");
}

void TestOutputPaths::reserved_name_is_refused()
{
    QFETCH(Platform, platform);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, folder);
    QFETCH(QString, refusal);

    QSet<QString> reserved;
    const QString planned = build_folder_output_path(first, folder, ".mp4", &reserved, platform);
    // The set must hold normalised paths made for the same platform as the later lookup. With the
    // plain path, "Clip.mp4" and "clip.mp4" would not meet in the Windows row.
    reserved.insert(normalised_path(planned, platform));
    QCOMPARE(refusal_of(second, folder, ".mp4", &reserved, platform), refusal);
    // The function only reads the set.
    QCOMPARE(reserved.size(), 1);
}

// Any directory entry takes a name. A dangling link "clip.mp4 -> ../elsewhere/victim.mp4" counted
// as free, and ffmpeg wrote the file at the link's target, outside the chosen folder.
void TestOutputPaths::existing_entry_is_refused_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("a file") << int(Entry::File);
    QTest::newRow("a folder") << int(Entry::Folder);
    QTest::newRow("a dangling link") << int(Entry::DanglingLink);
    QTest::newRow("a link to a file") << int(Entry::LinkToFile);
    QTest::newRow("a link to a folder") << int(Entry::LinkToFolder);
    QTest::newRow("a socket") << int(Entry::Socket);
    QTest::newRow("a fifo") << int(Entry::Fifo);
}

void TestOutputPaths::existing_entry_is_refused()
{
    QFETCH(int, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    // Both folders have to exist before make_entry runs, because creating a file, a link, a socket
    // or a fifo does not create its parent folder.
    QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
    const QString taken = out + "/clip.mp4";
    QVERIFY(make_entry(Entry(kind), taken));

    // The input clip.mkv is never created: planning works on its name and does not ask for the
    // file.
    QCOMPARE(
        refusal_of(dir.filePath("clip.mkv"), out, ".mp4"),
        QStringLiteral("'clip.mp4' already exists in the output folder. Select another folder."));
    // Another extension is free.
    QCOMPARE(build_folder_output_path(dir.filePath("clip.mkv"), out, ".webm"), out + "/clip.webm");
    // Planning must not write through the dangling link either, so its target is still missing.
    QVERIFY(!QFileInfo::exists(dir.filePath("elsewhere/victim.mp4")));
}

// The input itself exists, yet the clash with the input is the reason given.
void TestOutputPaths::clash_with_input_is_reported_before_existence()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath("clip.mp4");
    QVERIFY(touch(input));
    // With its own path reserved, the first plan meets three reasons for a refusal at once: it
    // equals the input, it is reserved and it exists. The expected order is input first, then
    // reserved, then existing.
    QSet<QString> reserved{normalised_path(input)};
    QCOMPARE(refusal_of(input, dir.path(), ".mp4", &reserved), SAME_FOLDER);

    // A reserved name that also exists is reported as reserved.
    const QString other = dir.filePath("sub/clip.mkv");
    // From sub/clip.mkv the plan is again clip.mp4 in the outer folder. This time it is not the
    // input, which leaves the reserved name and the existing file to compete.
    QCOMPARE(refusal_of(other, dir.path(), ".mp4", &reserved),
             QStringLiteral(
                 "Multiple inputs would create 'clip.mp4'. Select a different output folder."));
}

// Planning into a folder that does not exist succeeds and leaves the disk alone, so the folder
// still has to be made before anything is written. Two levels are missing here, and checking the
// upper one covers both.
void TestOutputPaths::planning_changes_nothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("not yet/made");
    QCOMPARE(build_folder_output_path("/x/clip.mkv", folder, ".mp4"), folder + "/clip.mp4");
    QVERIFY(!QFileInfo::exists(dir.filePath("not yet")));
}

void TestOutputPaths::name_too_long_for_a_file_is_refused_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("refusal"); // "" when the name fits

    // With ".mp4" added this gives 251 + 4 = 255, the longest name that is accepted; one more "x"
    // makes 256.
    const QString fits = QString(251, u'x');
    // 84 three-byte characters: 252 bytes of UTF-8, 84 UTF-16 code units.
    const QString wide = QString(84, QChar(0x9577));
    // Builds the expected refusal. The name is the complete output name with its new extension,
    // and the length is counted on that name, not on the stem.
    const auto too_long = [](const QString &name, int length, const char *unit) {
        return QStringLiteral("'%1' is too long for a file name (%2 %3, at most 255). Rename the "
                              "input file.")
            .arg(name, QString::number(length), QLatin1String(unit));
    };
    QTest::newRow("255 bytes fit") << Platform::Posix << fits << "";
    QTest::newRow("256 bytes do not")
        << Platform::Posix << fits + u'x' << too_long(fits + "x.mp4", 256, "bytes");
    // 252 bytes and 4 for ".mp4" make 256, one too many, although the name has just 88 characters.
    // The same stem fits in the Windows row below, where those 88 are what counts.
    QTest::newRow("bytes of UTF-8 count")
        << Platform::Posix << wide << too_long(wide + ".mp4", 256, "bytes");
    QTest::newRow("windows counts characters") << Platform::Windows << wide << "";
    QTest::newRow("windows: 256 characters do not")
        << Platform::Windows << fits + u'x' << too_long(fits + "x.mp4", 256, "characters");
}

// ffmpeg cannot write a name longer than the file system allows, and its image writer reports it
// as no more than an "Input/output error".
void TestOutputPaths::name_too_long_for_a_file_is_refused()
{
    QFETCH(Platform, platform);
    QFETCH(QString, stem);
    QFETCH(QString, refusal);
    const QString folder =
        platform == Platform::Windows ? QStringLiteral("C:\\out") : QStringLiteral("/out");
    const QString input =
        platform == Platform::Windows ? QStringLiteral("C:\\in\\") : QStringLiteral("/in/");
    QCOMPARE(refusal_of(input + stem + ".mkv", folder, ".mp4", nullptr, platform), refusal);
}

// A name with a line break made a refusal of two lines in the job panel's status.
void TestOutputPaths::refusals_name_the_file_on_one_line()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The input lies in a subfolder and is not created. The entry that takes the name is the .mp4
    // made on the next line, whose real name contains both line breaks.
    const QString input = dir.filePath("in/line\nbreak\r.mkv");
    QVERIFY(touch(dir.filePath("line\nbreak\r.mp4")));
    QCOMPARE(refusal_of(input, dir.path(), ".mp4"),
             QStringLiteral(
                 "'line break .mp4' already exists in the output folder. Select another folder."));
    // The reserved path keeps the real characters. Blanks replace them only in the text of the
    // refusal, never in the paths that are compared.
    QSet<QString> reserved{normalised_path(dir.filePath("line\nbreak\r.webm"))};
    QCOMPARE(
        refusal_of(input, dir.path(), ".webm", &reserved),
        QStringLiteral("Multiple inputs would create 'line break .webm'. Select a different output "
                       "folder."));
    // Each break character becomes one blank, so "\r\n" leaves two between "c" and "d".
    QCOMPARE(one_line_file_name("/a/b\nc\r\nd.mp4", Platform::Posix), QStringLiteral("b c  d.mp4"));
}

// The number goes before the last extension, where an extension is what the table of extension()
// calls one: a.tar.gz becomes "a.tar (3).gz", and a name without an extension gets the number at
// its end.
void TestOutputPaths::numbered_name_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");

    QTest::newRow("before the extension") << "/out/clip.mp4" << 2 << "/out/clip (2).mp4";
    QTest::newRow("only the last extension") << "/out/a.tar.gz" << 3 << "/out/a.tar (3).gz";
    QTest::newRow("no extension") << "/out/clip" << 2 << "/out/clip (2)";
    QTest::newRow("leading dot belongs to the name") << "/out/.profile" << 2 << "/out/.profile (2)";
    QTest::newRow("a dot in the folder is no extension") << "/out.d/clip" << 4 << "/out.d/clip (4)";
    QTest::newRow("two digits") << "/out/clip.png" << 12 << "/out/clip (12).png";
}

void TestOutputPaths::numbered_name()
{
    QFETCH(QString, path);
    QFETCH(int, n);
    QFETCH(QString, expected);
    // The qualifier is needed: inside the class the plain name finds this test slot, which hides
    // the function under test.
    QCOMPARE(reelsmith::numbered_name(path, n, Platform::Posix), expected);
}

// The plain name is used if it is free; otherwise the lowest free number from 2 upwards is taken.
// An entry of "taken" that ends in "/" is created as a folder.
void TestOutputPaths::keeping_both_plans_the_next_free_name_data()
{
    QTest::addColumn<QStringList>("taken");    // names in the output folder
    QTest::addColumn<QStringList>("reserved"); // names a batch handed out before
    QTest::addColumn<QString>("expected");

    QTest::newRow("a free name stays") << QStringList{} << QStringList{} << "clip.mp4";
    QTest::newRow("a taken name gives (2)")
        << QStringList{"clip.mp4"} << QStringList{} << "clip (2).mp4";
    QTest::newRow("(2) taken as well gives (3)")
        << QStringList{"clip.mp4", "clip (2).mp4"} << QStringList{} << "clip (3).mp4";
    // The search does not continue after the highest number in use: with (3) taken and (2) free,
    // the result is (2).
    QTest::newRow("a gap is filled")
        << QStringList{"clip.mp4", "clip (3).mp4"} << QStringList{} << "clip (2).mp4";
    QTest::newRow("(2) alone does not matter while the name is free")
        << QStringList{"clip (2).mp4"} << QStringList{} << "clip.mp4";
    QTest::newRow("a folder takes a name too")
        << QStringList{"clip.mp4", "clip (2).mp4/"} << QStringList{} << "clip (3).mp4";
    QTest::newRow("another extension is another name")
        << QStringList{"clip.mkv"} << QStringList{} << "clip.mp4";
    // "clip (2).mp4" is not on disk here, only promised to another file of the batch. A numbered
    // candidate has to pass both checks, so the search goes on to (3).
    QTest::newRow("a free name that a batch handed out is skipped")
        << QStringList{"clip.mp4"} << QStringList{"clip (2).mp4"} << "clip (3).mp4";
}

void TestOutputPaths::keeping_both_plans_the_next_free_name()
{
    QFETCH(QStringList, taken);
    QFETCH(QStringList, reserved);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    for (const QString &name : taken) {
        if (name.endsWith(u'/'))
            QVERIFY(QDir().mkpath(out + "/" + name));
        else
            QVERIFY(touch(out + "/" + name));
    }
    QSet<QString> handed_out;
    for (const QString &name : reserved)
        handed_out.insert(normalised_path(out + "/" + name));

    // The input sits in another folder and does not exist, so neither a clash with the input nor
    // anything it does on disk can affect the result.
    const QString planned =
        build_free_folder_output_path(dir.filePath("in/clip.mkv"), out, ".mp4", &handed_out);
    QCOMPARE(planned, out + "/" + expected);
    // Planning creates nothing.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), taken.size());
}

void TestOutputPaths::keeping_both_keeps_the_other_refusals()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath("clip.mp4");
    QVERIFY(touch(input));
    // The counterpart of refusal_of for the planner that looks for a free name. An empty string
    // means that a path was planned.
    const auto refusal =
        [](const QString &in, const QString &folder, const QSet<QString> *reserved = nullptr) {
            try {
                build_free_folder_output_path(in, folder, ".mp4", reserved);
            } catch (const UserError &error) {
                return error.message();
            }
            return QString();
        };

    // The input itself is taken, but the output would be the input: no other name for that.
    QCOMPARE(refusal(input, dir.path()), SAME_FOLDER);
    // Two inputs of a batch that would create one name are refused although the name is free.
    const QSet<QString> reserved{normalised_path(dir.filePath("out/clip.mp4"))};
    // A number is offered only for a name that is taken on disk. Here the folder "out" does not
    // even exist, so the reserved name alone causes the refusal.
    QCOMPARE(refusal(dir.filePath("b/clip.mov"), dir.filePath("out"), &reserved),
             QStringLiteral(
                 "Multiple inputs would create 'clip.mp4'. Select a different output folder."));
    // A taken name of 255 bytes has no numbered form that fits into a file name.
    const QString long_stem(251, u'x');
    QVERIFY(touch(dir.filePath(long_stem + ".mp4")));
    // The plain name fits with 251 + 4 bytes but is taken. The next candidate adds the four bytes
    // of " (2)" and reaches 259, so the refusal shows the numbered name and not the one on disk.
    QCOMPARE(refusal(dir.filePath("in/" + long_stem + ".mov"), dir.path()),
             QStringLiteral("'%1 (2).mp4' is too long for a file name (259 bytes, at most 255). "
                            "Rename the input file.")
                 .arg(long_stem));
}

// Only the refusal of a taken name is a TakenNameError, which the job panel offers "Keep both"
// for; the others must not offer it.
void TestOutputPaths::only_a_taken_name_is_refused_as_taken()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(touch(dir.filePath("clip.mp4")));
    // The handler for TakenNameError has to come first, because the one for UserError would catch
    // it as well. The result is false for another refusal and also for no refusal; the texts of
    // the refusals are compared in the tests above.
    const auto is_taken_refusal = [](const std::function<void()> &plan) {
        try {
            plan();
        } catch (const TakenNameError &) {
            return true;
        } catch (const UserError &) {
            return false;
        }
        return false;
    };
    QVERIFY(is_taken_refusal(
        [&] { build_folder_output_path(dir.filePath("in/clip.mkv"), dir.path(), ".mp4"); }));
    // clip.mp4 exists here too, but it is the input itself, and that reason comes first.
    QVERIFY(!is_taken_refusal(
        [&] { build_folder_output_path(dir.filePath("clip.mp4"), dir.path(), ".mp4"); }));
    const QSet<QString> reserved{normalised_path(dir.filePath("out/clip.mp4"))};
    // The name is reserved by a batch and free on disk, so this is a clash between inputs and not
    // a taken name.
    QVERIFY(!is_taken_refusal([&] {
        build_folder_output_path(dir.filePath("clip.mov"), dir.filePath("out"), ".mp4", &reserved);
    }));
    // 260 characters and ".mp4" make 264 bytes, which is over the limit of 255.
    QVERIFY(!is_taken_refusal([&] {
        build_folder_output_path(dir.filePath(QString(260, u'x') + ".mov"), dir.path(), ".mp4");
    }));
}

// The path functions need no widgets, so a core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestOutputPaths)
#include "test_output_paths.moc"

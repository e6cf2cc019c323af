/*
 * Checks the path helpers that take the platform as an argument, so the Windows and the POSIX
 * rules are both tested on whichever system runs the tests. Qt Test calls each _data function
 * first to fill a table, then runs the slot of the matching name once for each row. The paths are
 * made-up text, and the tests create no files.
 */
#include "app/engine/system/platform.h"

#include <QTest>

using namespace reelsmith;

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void absolute_clean_path_data();
    void absolute_clean_path();
    void native_path_data();
    void native_path();
    void file_name_and_parent_data();
    void file_name_and_parent();
};

void TestPlatform::absolute_clean_path_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<QString>("expected");

    // The enum passes through the table as an int and is cast back with Platform(platform) in the
    // test.
    const int posix = int(Platform::Posix);
    const int windows = int(Platform::Windows);
    QTest::newRow("posix: relative") << posix << "a/b.mp4" << "/home/ann" << "/home/ann/a/b.mp4";
    // The doubled slash collapses, "." drops out and ".." takes "z" with it, which leaves /x/y/c.
    QTest::newRow("posix: dots and doubles") << posix << "/x//y/./z/../c" << "/" << "/x/y/c";
    // At the root ".." has nothing to remove, so it is dropped.
    QTest::newRow("posix: above root") << posix << "/../a" << "/" << "/a";
    QTest::newRow("posix: case kept") << posix << "/A/B" << "/" << "/A/B";
    // The path names its own drive, so the working folder on D: plays no part. Both kinds of slash
    // separate: "Videos" is cancelled by ".." and the capitals of "MP4" stay.
    QTest::newRow("windows: drive absolute") << windows << "C:/Videos/../out\\clip.MP4" << "D:\\w"
                                             << "C:\\out\\clip.MP4";
    QTest::newRow("windows: relative") << windows << "clip.mp4" << "D:\\work" << "D:\\work\\clip.mp4";
    // One leading backslash names no drive: D: comes from the working folder, but its \work does
    // not.
    QTest::newRow("windows: rooted") << windows << "\\tmp\\a" << "D:\\work" << "D:\\tmp\\a";
    QTest::newRow("windows: unc") << windows << "\\\\srv\\share\\a\\..\\b" << "C:\\"
                                  << "\\\\srv\\share\\b";
}

void TestPlatform::absolute_clean_path()
{
    QFETCH(int, platform);
    QFETCH(QString, path);
    QFETCH(QString, cwd);
    QFETCH(QString, expected);
    // Qualified because the slot has the same name and would hide the function.
    QCOMPARE(reelsmith::absolute_clean_path(path, Platform(platform), cwd), expected);
}

void TestPlatform::native_path_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const int posix = int(Platform::Posix);
    const int windows = int(Platform::Windows);
    QTest::newRow("posix: doubled and trailing") << posix << "/home//ann/" << "/home/ann";
    // Trailing slashes go, except where the slash is the whole path.
    QTest::newRow("posix: root") << posix << "/" << "/";
    QTest::newRow("windows: slashes") << windows << "C:/Videos//Reelsmith Output/"
                                      << "C:\\Videos\\Reelsmith Output";
    // The separator stays, because "C:" alone means the current folder of that drive.
    QTest::newRow("windows: drive root") << windows << "C:/" << "C:\\";
}

void TestPlatform::native_path()
{
    QFETCH(int, platform);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(reelsmith::native_path(path, Platform(platform)), expected);
}

void TestPlatform::file_name_and_parent_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    const int posix = int(Platform::Posix);
    const int windows = int(Platform::Windows);
    QTest::newRow("posix: nested") << posix << "/a/b/clip.mp4" << "clip.mp4" << "/a/b";
    QTest::newRow("posix: bare name") << posix << "clip.mp4" << "clip.mp4" << ".";
    QTest::newRow("posix: at root") << posix << "/clip.mp4" << "clip.mp4" << "/";
    QTest::newRow("posix: backslash is a letter") << posix << "a\\b.mp4" << "a\\b.mp4" << ".";
    QTest::newRow("windows: backslashes") << windows << "C:\\a\\b.mp4" << "b.mp4" << "C:\\a";
    // The cut is at the last separator of either kind, and the parent keeps its mixed slashes as
    // written.
    QTest::newRow("windows: mixed") << windows << "C:/a\\b/c.mkv" << "c.mkv" << "C:/a\\b";
    QTest::newRow("windows: drive root") << windows << "C:\\c.mkv" << "c.mkv" << "C:\\";
}

void TestPlatform::file_name_and_parent()
{
    QFETCH(int, platform);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QCOMPARE(file_name_of(path, Platform(platform)), name);
    QCOMPARE(parent_of(path, Platform(platform)), parent);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"

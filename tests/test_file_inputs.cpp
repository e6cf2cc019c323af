/*
 * Exercises the file choosing widgets by sending them synthetic clicks, drag enters, leaves and
 * drops, then compares their paths, label texts, style sheets and signals with exact expected
 * values. The tests work on a temporary folder that is made anew for each test run, so a drop can
 * be judged against files that really exist. Dialogs are replaced through the widgets' callable
 * members, which keeps a click from blocking. The reorder tests follow a change in both directions
 * between the drop zone and the list attached to it, and the last test measures the file line
 * inside a complete main window.
 */
#include "app/main_window.h"
#include "app/pages/tool_page.h"
#include "app/styles.h"
#include "app/widgets/common/file_drop_zone.h"
#include "app/widgets/common/file_order_list.h"
#include "app/widgets/common/multi_file_drop_zone.h"
#include "support/gui_support.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

using namespace reelsmith;

namespace {

// The look of a selection's file line and of the multi zone's names line once files are chosen.
QString accent_line_style()
{
    // Style sheets are compared as whole strings, so the order of the properties and the blanks
    // between them matter here. The unreadable mark test derives its expected look from this text
    // by swapping ACCENT for WARN.
    return QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: transparent;")
        .arg(ACCENT);
}

// The drag events built from this data keep a bare pointer to it and don't take ownership, so the
// caller has to hold the returned object until the last event that uses it has been sent.
std::unique_ptr<QMimeData> url_data(const QList<QUrl> &urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Sets plain text and no URL list, even when the text happens to be a path. That is the difference
// the drag enter tests rely on.
std::unique_ptr<QMimeData> text_data(const QString &text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// Sends a drag enter as the window system would; returns whether the widget accepted it.
bool send_drag_enter(QWidget *widget, const QMimeData *data)
{
    // The answer is read from the event's accepted flag after sendEvent returns, since the
    // widget's handler runs inside that call.
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// Qt passes a leave on to the widget that accepted the last enter, so an accepted send_drag_enter
// has to come first.
void send_drag_leave(QWidget *widget)
{
    QDragLeaveEvent event;
    QApplication::sendEvent(widget, &event);
}

// A drag that enters and is released over the widget. Qt delivers a drop only to a widget that
// accepted the drag's enter event, as in a real drag.
void send_drop(QWidget *widget, const QMimeData *data)
{
    // A failing QVERIFY returns from this helper alone: the drop is not sent and the failure is
    // recorded, but the calling test carries on with its next line. The macro's bare return is
    // also why the helper returns void.
    QVERIFY(send_drag_enter(widget, data));
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A file name of length characters, words and blanks (where a line can break) ending in ".mp4".
QString long_name(int length)
{
    // This piece has 42 characters, trailing blank included. For a length of 120 it is appended
    // three times (126 characters), then cut to 116 to leave room for the extension.
    const QString words = QStringLiteral("A very long file name that goes on and on ");
    QString name;
    while (name.size() < length)
        name += words;
    // length has to be at least 4, the size of ".mp4", or there is nothing left to cut to.
    name.truncate(length - 4);
    // Keeps a blank from standing right before the extension. With length 120 the cut falls just
    // after "goes ", so that blank becomes "x" and the name ends in "goesx.mp4"; with 20 and 250
    // the cut ends on a letter and nothing is replaced.
    if (name.endsWith(u' '))
        name[name.size() - 1] = u'x';
    return name + QStringLiteral(".mp4");
}

// Records the signals of a FileDropZone as text, in order, with the headline seen at each one.
struct ZoneRecorder
{
    // The connections capture this recorder but last as long as the zone, so no signal may be
    // emitted once the recorder is gone. The tests declare it after the zone and change nothing
    // after their checks.
    explicit ZoneRecorder(FileDropZone *zone)
    {
        // Runs directly inside the emit, so the text read here is what a receiver of the signal
        // would see. A headline set after the signal would show up as the old one.
        QObject::connect(zone, &FileDropZone::file_dropped, zone, [this, zone](const QString &p) {
            events.append(QStringLiteral("file_dropped ") + p);
            headlines.append(zone->headline_label->text());
        });
        // The list becomes a single entry with its paths joined by "|", so one comparison covers
        // the paths, their order and the place of this signal after file_dropped.
        QObject::connect(
            zone, &FileDropZone::files_dropped, zone, [this](const QStringList &paths) {
                events.append(QStringLiteral("files_dropped ") + paths.join(QLatin1Char('|')));
            });
    }
    QStringList events;
    // Filled on file_dropped only: one selection adds two entries to events but one here.
    QStringList headlines;
};

} // namespace

// Qt Test calls initTestCase once and init before each test function, and again before each row of
// a function that has a matching _data slot. No test can therefore see files or widgets left by an
// earlier one.
class TestFileInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // FileDropZone
    void zone_initial_look();
    void selection_line_data();
    void selection_line();
    void set_file_updates_labels_then_signals();
    void set_files_data();
    void set_files();
    void set_files_empty_changes_nothing();
    void unreadable_mark_data();
    void unreadable_mark();
    void unreadable_mark_without_selection_changes_nothing();
    void click_opens_dialog_of_mode_data();
    void click_opens_dialog_of_mode();
    void cancelled_dialog_changes_nothing_data();
    void cancelled_dialog_changes_nothing();
    void drag_with_urls_shows_solid_accent_border();
    void drag_with_text_only_is_refused();
    void drop_data();
    void drop();
    void drop_without_files_keeps_previous_selection();
    void long_names_wrap_at_the_zone_width_data();
    void long_names_wrap_at_the_zone_width();

    // MultiFileDropZone
    void multi_initial_look();
    void multi_selection_line_data();
    void multi_selection_line();
    void multi_click_appends_to_list();
    void multi_cancelled_dialog_changes_nothing();
    void multi_drag_enter();
    void multi_drop_appends_to_list();
    void multi_drop_without_files_keeps_list();

    // FileOrderList
    void order_list_shows_the_zone_files();
    void order_list_edits_data();
    void order_list_edits();

private:
    // Only builds the path and creates nothing, so a name such as "gone.mp4" gives a path to a
    // file that doesn't exist.
    QString file(const QString &name) const { return _dir->filePath(name); }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(file(name)); }

    // Owns the folder of the current test. Assigning a new one in init deletes the previous folder
    // with its contents.
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestFileInputs::initTestCase()
{
    // Sends QStandardPaths to separate test locations, so that code asking it for a settings or
    // data folder doesn't touch the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestFileInputs::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    // One byte is enough, as the drop tests depend on the files existing and not on their content.
    // Each QFile closes at the end of its turn in the loop, so the byte is on disk before a test
    // starts.
    for (const char *name : {"a.mp4", "b.mkv", "c.mov", "d.avi", "e.webm"}) {
        QFile f(file(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The folder has a valid local URL but is no file, which makes it the entry that drops have to
    // skip.
    QVERIFY(QDir(_dir->path()).mkdir(QStringLiteral("folder")));
    // The link points at a.mp4 by its full path and is dropped under its own name, to show that a
    // link to a file is taken as a file.
    QVERIFY(QFile::link(file(QStringLiteral("a.mp4")), file(QStringLiteral("link.mp4"))));
}

void TestFileInputs::zone_initial_look()
{
    // Both modes must look alike before a selection; the flag makes its difference on a click or a
    // drop.
    for (const bool multiple : {false, true}) {
        FileDropZone zone(multiple);
        QCOMPARE(zone.objectName(), QStringLiteral("dropZone"));
        QCOMPARE(zone.styleSheet(), DROP_ZONE_STYLE);
        QVERIFY(zone.acceptDrops());
        QCOMPARE(zone.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(zone.minimumHeight(), 140);
        QCOMPARE(zone.layout()->spacing(), 8);
        QCOMPARE(zone.layout()->alignment(), Qt::AlignCenter);

        QCOMPARE(zone.icon_label->text(), QStringLiteral("\U0001F4C2"));
        QCOMPARE(zone.icon_label->styleSheet(),
                 QStringLiteral("font-size: 36px; background: transparent;"));
        // The headline is the same in multiple mode.
        QCOMPARE(zone.headline_label->text(), QStringLiteral("Drag & drop a file here"));
        QCOMPARE(zone.headline_label->styleSheet(),
                 QStringLiteral("color: %1; font-size: 14px; font-weight: 600; background: "
                                "transparent;")
                     .arg(TEXT_SECONDARY));
        QCOMPARE(zone.hint_label->text(), QStringLiteral("or click to browse"));
        QCOMPARE(
            zone.hint_label->styleSheet(),
            QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(TEXT_MUTED));
        QVERIFY(zone.file_label->text().isEmpty());
        // The zone is not shown in this test, so isVisible would be false for all its labels.
        // isHidden tells whether this label itself was hidden.
        QVERIFY(zone.file_label->isHidden());
        QVERIFY(zone.file_label->wordWrap());
        QCOMPARE(zone.file_label->styleSheet(), accent_line_style());
        for (QLabel *label :
             {zone.icon_label, zone.headline_label, zone.hint_label, zone.file_label})
            QCOMPARE(label->alignment(), Qt::AlignCenter);

        QVERIFY(zone.filepath().isEmpty());
        QVERIFY(zone.filepaths().isEmpty());
        QCOMPARE(zone.property("filepath").toString(), QString());
    }
}

void TestFileInputs::selection_line_data()
{
    // The platform travels as an int and is cast back in the test, so the enum needs no metatype
    // of its own.
    QTest::addColumn<int>("platform");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("expected");
    const int posix = int(Platform::Posix);
    const int windows = int(Platform::Windows);
    // Two blanks follow the mark, and the comparison is exact, so both count.
    const QString check = QStringLiteral("\u2705  ");

    QTest::newRow("one path") << posix << QStringList{"/v/clip.mp4"} << check + "clip.mp4";
    // At most two names are listed, and the rest is the count less two: three paths give "+ 1
    // more", four give "+ 2 more". With exactly two paths nothing is left over and the suffix is
    // dropped. A single path shows its name without a count.
    QTest::newRow("two paths: no overflow")
        << posix << QStringList{"/v/a.mp4", "/w/b.mkv"} << check + "2 files: a.mp4, b.mkv";
    QTest::newRow("three paths: 1 more") << posix << QStringList{"/v/a.mp4", "/v/b.mkv", "/v/c.mov"}
                                         << check + "3 files: a.mp4, b.mkv + 1 more";
    QTest::newRow("four paths: 2 more")
        << posix << QStringList{"/v/a.mp4", "/v/b.mkv", "/v/c.mov", "/v/d.avi"}
        << check + "4 files: a.mp4, b.mkv + 2 more";
    // Passing the platform as an argument lets these rows run on any system. Here a backslash path
    // and a slash path both lose their folders.
    QTest::newRow("windows: both separators cut")
        << windows << QStringList{"C:\\v\\a.mp4", "C:/w/b.mkv"} << check + "2 files: a.mp4, b.mkv";
    QTest::newRow("posix: a backslash is part of the name")
        << posix << QStringList{"/v/x\\a.mp4"} << check + "x\\a.mp4";
}

void TestFileInputs::selection_line()
{
    QFETCH(int, platform);
    QFETCH(QStringList, paths);
    QFETCH(QString, expected);
    // The qualification is needed: inside this class the plain name selection_line means the test
    // slot, which hides the free function.
    QCOMPARE(reelsmith::selection_line(paths, Platform(platform)), expected);
}

void TestFileInputs::set_file_updates_labels_then_signals()
{
    FileDropZone zone;
    ZoneRecorder recorder(&zone);
    const QString path = file(QStringLiteral("a.mp4"));

    zone.set_file(path);

    // A single file is announced twice, first as a path and then as a list of one, so receivers of
    // either signal learn of it.
    QCOMPARE(recorder.events, (QStringList{"file_dropped " + path, "files_dropped " + path}));
    // The labels were already updated when the first signal went out.
    QCOMPARE(recorder.headlines, QStringList{"File selected"});
    QCOMPARE(zone.headline_label->text(), QStringLiteral("File selected"));
    QCOMPARE(zone.hint_label->text(), QStringLiteral("Click or drop to change"));
    QCOMPARE(zone.file_label->text(), QStringLiteral("\u2705  a.mp4"));
    QVERIFY(!zone.file_label->isHidden());
    QCOMPARE(zone.filepath(), path);
    QCOMPARE(zone.filepaths(), QStringList{path});

    // A later selection replaces the first one whole; set_file does not check the path.
    zone.set_file(QStringLiteral("/nowhere/z.mkv"));
    // The path doesn't exist and is still taken: checking for existing files belongs to the drop,
    // not to this setter.
    QCOMPARE(zone.filepath(), QStringLiteral("/nowhere/z.mkv"));
    QCOMPARE(zone.filepaths(), QStringList{"/nowhere/z.mkv"});
    QCOMPARE(zone.file_label->text(), QStringLiteral("\u2705  z.mkv"));
}

void TestFileInputs::set_files_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("line");

    // The same single file reads "1 file selected" here but "File selected" through set_file, so
    // the wording depends on which setter was called and not on the number of files.
    QTest::newRow("one path: counted, not 'File selected'")
        << QStringList{"/v/a.mp4"} << "1 file selected"
        << "\u2705  a.mp4";
    QTest::newRow("two paths") << QStringList{"/v/a.mp4", "/v/b.mkv"} << "2 files selected"
                               << "\u2705  2 files: a.mp4, b.mkv";
    QTest::newRow("four paths") << QStringList{"/v/a.mp4", "/v/b.mkv", "/v/c.mov", "/v/d.avi"}
                                << "4 files selected"
                                << "\u2705  4 files: a.mp4, b.mkv + 2 more";
}

void TestFileInputs::set_files()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, headline);
    QFETCH(QString, line);

    FileDropZone zone(true);
    ZoneRecorder recorder(&zone);
    zone.set_files(paths);

    // file_dropped carries just the first path even when several were chosen; the full list comes
    // with files_dropped.
    QCOMPARE(recorder.events,
             (QStringList{"file_dropped " + paths.first(),
                          "files_dropped " + paths.join(QLatin1Char('|'))}));
    QCOMPARE(recorder.headlines, QStringList{headline});
    QCOMPARE(zone.headline_label->text(), headline);
    QCOMPARE(zone.hint_label->text(), QStringLiteral("Click or drop to change"));
    QCOMPARE(zone.file_label->text(), line);
    QVERIFY(!zone.file_label->isHidden());
    QCOMPARE(zone.filepath(), paths.first());
    QCOMPARE(zone.filepaths(), paths);
    // Read by name through the meta-object as well, so the property has to stay declared and agree
    // with the getter.
    QCOMPARE(zone.property("filepaths").toStringList(), paths);
}

void TestFileInputs::set_files_empty_changes_nothing()
{
    FileDropZone zone(true);
    zone.set_files({"/v/a.mp4", "/v/b.mkv"});
    // Connected after the first selection, so whatever it records can only come from the empty
    // call below.
    ZoneRecorder recorder(&zone);

    zone.set_files({});

    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(zone.filepaths(), (QStringList{"/v/a.mp4", "/v/b.mkv"}));
    QCOMPARE(zone.headline_label->text(), QStringLiteral("2 files selected"));
}

void TestFileInputs::unreadable_mark_data()
{
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QStringList>("paths");
    // The text without its mark. The test puts the warning sign or the check mark and two blanks
    // in front, which proves that the rest of the line is the same in both states.
    QTest::addColumn<QString>("line");
    QTest::newRow("single mode") << false << QStringList{"/v/a.mp4"} << "a.mp4";
    QTest::newRow("multiple mode, one file") << true << QStringList{"/v/a.mp4"} << "a.mp4";
    QTest::newRow("multiple mode, three files")
        << true << QStringList{"/v/a.mp4", "/v/b.mkv", "/v/c.mov"}
        << "3 files: a.mp4, b.mkv + 1 more";
}

void TestFileInputs::unreadable_mark()
{
    QFETCH(bool, multiple);
    QFETCH(QStringList, paths);
    QFETCH(QString, line);
    // Selects the way the mode under test does. It runs twice, since the second selection of the
    // same paths has to clear the mark.
    const auto select = [&](FileDropZone &zone) {
        if (multiple)
            zone.set_files(paths);
        else
            zone.set_file(paths.first());
    };

    FileDropZone zone(multiple);
    select(zone);
    // Taken from the zone because the two setters word it differently; the point is that marking
    // leaves it as it was.
    const QString headline = zone.headline_label->text();
    ZoneRecorder recorder(&zone);
    zone.mark_unreadable();
    QVERIFY(zone.is_marked_unreadable());
    QCOMPARE(zone.file_label->text(), QStringLiteral("\u26A0  ") + line);
    // Colour is the only difference allowed: size, weight and background have to match the normal
    // line exactly.
    QCOMPARE(zone.file_label->styleSheet(), QString(accent_line_style()).replace(ACCENT, WARN));
    // The mark changes the look only: the selection, its texts and the signals stay.
    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(zone.filepaths(), paths);
    QCOMPARE(zone.headline_label->text(), headline);
    QCOMPARE(zone.styleSheet(), DROP_ZONE_STYLE);

    // The next selection, even of the same files, has the normal look again.
    select(zone);
    QVERIFY(!zone.is_marked_unreadable());
    QCOMPARE(zone.file_label->text(), QStringLiteral("\u2705  ") + line);
    QCOMPARE(zone.file_label->styleSheet(), accent_line_style());
}

void TestFileInputs::unreadable_mark_without_selection_changes_nothing()
{
    FileDropZone zone;
    // Without a file line to mark, the call has to leave no trace. A flag set here would make
    // is_marked_unreadable true for a zone that holds no file.
    zone.mark_unreadable();
    QVERIFY(!zone.is_marked_unreadable());
    QVERIFY(zone.file_label->text().isEmpty());
    QVERIFY(zone.file_label->isHidden());
    QCOMPARE(zone.file_label->styleSheet(), accent_line_style());
}

void TestFileInputs::click_opens_dialog_of_mode_data()
{
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("headline");

    QTest::newRow("single mode, left button") << false << int(Qt::LeftButton) << "Select File"
                                              << QStringList{"/v/a.mp4"} << "File selected";
    // The right button opens the dialog just as the left one does.
    QTest::newRow("single mode, right button") << false << int(Qt::RightButton) << "Select File"
                                               << QStringList{"/v/a.mp4"} << "File selected";
    // The names are given out of alphabetical order on purpose: the zone has to keep the order the
    // dialog returned.
    QTest::newRow("multiple mode, two files")
        << true << int(Qt::LeftButton) << "Select Files" << QStringList{"/v/b.mkv", "/v/a.mp4"}
        << "2 files selected";
    QTest::newRow("multiple mode, one file") << true << int(Qt::LeftButton) << "Select Files"
                                             << QStringList{"/v/a.mp4"} << "1 file selected";
}

void TestFileInputs::click_opens_dialog_of_mode()
{
    QFETCH(bool, multiple);
    QFETCH(int, button);
    QFETCH(QString, caption);
    QFETCH(QStringList, chosen);
    QFETCH(QString, headline);

    const QString filter = QStringLiteral("Video (*.mp4 *.mkv);;All Files (*)");
    FileDropZone zone(multiple, filter);
    QStringList calls;
    // Both dialog members are replaced, so a call to the wrong one is recorded and fails the test
    // in place of opening a real dialog that would wait for a user.
    zone.open_file_dialog = [&](const QString &c, const QString &dir, const QString &f) {
        calls.append(QStringList{"one", c, dir, f}.join(QLatin1Char('|')));
        return chosen.first();
    };
    zone.open_files_dialog = [&](const QString &c, const QString &dir, const QString &f) {
        calls.append(QStringList{"many", c, dir, f}.join(QLatin1Char('|')));
        return chosen;
    };
    ZoneRecorder recorder(&zone);

    QTest::mouseClick(&zone, Qt::MouseButton(button));

    const QString kind = multiple ? QStringLiteral("many") : QStringLiteral("one");
    // For single mode this gives "one|Select File||Video (*.mp4 *.mkv);;All Files (*)". The empty
    // third part is the start folder, which the zone leaves blank.
    const QString expected_call = QStringList{kind, caption, QString(), filter}.join(u'|');
    // Comparing the whole list also proves that one click opens one dialog.
    QCOMPARE(calls, QStringList{expected_call});
    QCOMPARE(zone.filepaths(), chosen);
    QCOMPARE(zone.headline_label->text(), headline);
    // One file_dropped and one files_dropped for the whole choice, not a pair for each file.
    QCOMPARE(recorder.events.size(), 2);
}

void TestFileInputs::cancelled_dialog_changes_nothing_data()
{
    QTest::addColumn<bool>("multiple");
    QTest::newRow("single mode") << false;
    QTest::newRow("multiple mode") << true;
}

void TestFileInputs::cancelled_dialog_changes_nothing()
{
    QFETCH(bool, multiple);
    FileDropZone zone(multiple);
    // set_file is used in multiple mode too, which is why both rows expect the headline "File
    // selected" at the end.
    zone.set_file(QStringLiteral("/v/a.mp4"));
    // A cancelled dialog answers with an empty string in single mode and an empty list in multiple
    // mode. Both have to leave the earlier selection alone.
    zone.open_file_dialog = [](const QString &, const QString &, const QString &) {
        return QString();
    };
    zone.open_files_dialog = [](const QString &, const QString &, const QString &) {
        return QStringList();
    };
    ZoneRecorder recorder(&zone);

    QTest::mouseClick(&zone, Qt::LeftButton);

    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(zone.filepath(), QStringLiteral("/v/a.mp4"));
    QCOMPARE(zone.headline_label->text(), QStringLiteral("File selected"));
}

void TestFileInputs::drag_with_urls_shows_solid_accent_border()
{
    // The drag-over look is the normal sheet with a solid accent border in place of the dashed one.
    QVERIFY(DROP_ZONE_STYLE.contains(QLatin1String("dashed")));
    const QString over = drag_over_style();
    QVERIFY(!over.contains(QLatin1String("dashed")));
    QVERIFY(!over.contains(BORDER));
    QVERIFY(over.contains(QStringLiteral("2px solid ") + ACCENT));
    // replace edits the string in place, so it works on a copy and the shared style stays as it is
    // for the other tests.
    QString expected = DROP_ZONE_STYLE;
    // The checks above look for single words; this one makes sure that nothing but the border's
    // style and colour differs from the normal sheet.
    QCOMPARE(
        over,
        expected.replace(QLatin1String("dashed"), QLatin1String("solid")).replace(BORDER, ACCENT));

    FileDropZone zone;
    // URLs of any kind switch the look, even ones a drop would ignore.
    const auto web = url_data({QUrl(QStringLiteral("https://example.org/clip.mp4"))});
    // Whether a URL is a usable local file is decided at the drop, so the enter accepts a web
    // address as well.
    QVERIFY(send_drag_enter(&zone, web.get()));
    QCOMPARE(zone.styleSheet(), over);
    send_drag_leave(&zone);
    QCOMPARE(zone.styleSheet(), DROP_ZONE_STYLE);

    // A drop restores the normal look, also when it brings nothing usable.
    const auto folder = url_data({url(QStringLiteral("folder"))});
    QVERIFY(send_drag_enter(&zone, folder.get()));
    QCOMPARE(zone.styleSheet(), over);
    // send_drop sends an enter of its own, so the zone gets two enters before this drop. The
    // normal sheet has to come back even so, which a zone that saved its current sheet on each
    // enter would get wrong.
    send_drop(&zone, folder.get());
    QCOMPARE(zone.styleSheet(), DROP_ZONE_STYLE);
    QVERIFY(zone.filepath().isEmpty());
}

void TestFileInputs::drag_with_text_only_is_refused()
{
    FileDropZone zone;
    // The text is the path of a file that exists, which shows that a path alone isn't enough: the
    // data must hold URLs.
    const auto text = text_data(file(QStringLiteral("a.mp4")));
    QVERIFY(!send_drag_enter(&zone, text.get()));
    QCOMPARE(zone.styleSheet(), DROP_ZONE_STYLE);
    QVERIFY(zone.styleSheet().contains(QLatin1String("dashed")));
}

void TestFileInputs::drop_data()
{
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QStringList>("dropped");  // names in the temporary folder, or full URLs
    QTest::addColumn<QStringList>("selected"); // names; empty: nothing selected, nothing emitted
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("line");

    // Single mode looks at the first URL only and doesn't search on, so a.mp4 is ignored when a
    // folder comes before it.
    QTest::newRow("single: folder first, then a file: nothing")
        << false << QStringList{"folder", "a.mp4"} << QStringList{} << ""
        << "";
    QTest::newRow("single: two files: only the first")
        << false << QStringList{"b.mkv", "a.mp4"} << QStringList{"b.mkv"} << "File selected"
        << "\u2705  b.mkv";
    QTest::newRow("single: vanished file: nothing")
        << false << QStringList{"gone.mp4"} << QStringList{} << ""
        << "";
    QTest::newRow("single: web link first: nothing")
        << false << QStringList{"https://example.org/a.mp4", "a.mp4"} << QStringList{} << ""
        << "";
    QTest::newRow("single: a link to a file counts")
        << false << QStringList{"link.mp4"} << QStringList{"link.mp4"} << "File selected"
        << "\u2705  link.mp4";
    // Multiple mode tests each URL by itself: the folder in the middle falls out, the four files
    // keep their order, and the count in the texts is that of the files kept, not of the five
    // entries dropped.
    QTest::newRow("multiple: four files and one folder")
        << true << QStringList{"a.mp4", "b.mkv", "folder", "c.mov", "d.avi"}
        << QStringList{"a.mp4", "b.mkv", "c.mov", "d.avi"} << "4 files selected"
        << "\u2705  4 files: a.mp4, b.mkv + 2 more";
    QTest::newRow("multiple: web link and vanished file skipped")
        << true << QStringList{"https://example.org/a.mp4", "gone.mp4", "e.webm"}
        << QStringList{"e.webm"} << "1 file selected"
        << "\u2705  e.webm";
    QTest::newRow("multiple: folder only: nothing")
        << true << QStringList{"folder"} << QStringList{} << ""
        << "";
}

void TestFileInputs::drop()
{
    QFETCH(bool, multiple);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, selected);
    QFETCH(QString, headline);
    QFETCH(QString, line);

    QList<QUrl> urls;
    // "://" tells a complete address from a bare name; bare names become local file URLs in the
    // temporary folder.
    for (const QString &name : dropped)
        urls.append(name.contains(QLatin1String("://")) ? QUrl(name) : url(name));
    QStringList expected;
    for (const QString &name : selected)
        expected.append(file(name));

    FileDropZone zone(multiple);
    ZoneRecorder recorder(&zone);
    const auto data = url_data(urls);
    send_drop(&zone, data.get());

    QCOMPARE(zone.styleSheet(), DROP_ZONE_STYLE);
    QCOMPARE(zone.filepaths(), expected);
    // Rows that select nothing leave their headline and line columns empty and unused; the zone
    // has to look as it did at the start.
    if (expected.isEmpty()) {
        QVERIFY(recorder.events.isEmpty());
        QCOMPARE(zone.headline_label->text(), QStringLiteral("Drag & drop a file here"));
        QVERIFY(zone.file_label->isHidden());
        // Leaving here also keeps first() below from being called on an empty list, which Qt
        // doesn't allow.
        return;
    }
    QCOMPARE(recorder.events,
             (QStringList{"file_dropped " + expected.first(),
                          "files_dropped " + expected.join(QLatin1Char('|'))}));
    QCOMPARE(zone.filepath(), expected.first());
    QCOMPARE(zone.headline_label->text(), headline);
    QCOMPARE(zone.file_label->text(), line);
}

void TestFileInputs::drop_without_files_keeps_previous_selection()
{
    FileDropZone zone(true);
    zone.set_files({file(QStringLiteral("a.mp4")), file(QStringLiteral("b.mkv"))});
    ZoneRecorder recorder(&zone);

    // Both entries are local URLs, so the enter is accepted and the zone finds out at the drop
    // that neither is an existing file.
    const auto data = url_data({url(QStringLiteral("folder")), url(QStringLiteral("gone.mp4"))});
    send_drop(&zone, data.get());

    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(zone.filepaths().size(), 2);
    QCOMPARE(zone.headline_label->text(), QStringLiteral("2 files selected"));
}

void TestFileInputs::multi_initial_look()
{
    MultiFileDropZone zone;
    QCOMPARE(zone.objectName(), QStringLiteral("dropZone"));
    QCOMPARE(zone.styleSheet(), DROP_ZONE_STYLE);
    QVERIFY(zone.acceptDrops());
    QCOMPARE(zone.cursor().shape(), Qt::PointingHandCursor);
    // Lower than the 140 of FileDropZone, with a different icon and headline; the frame style is
    // the same.
    QCOMPARE(zone.minimumHeight(), 120);
    QCOMPARE(zone.layout()->spacing(), 8);
    QCOMPARE(zone.layout()->alignment(), Qt::AlignCenter);
    QCOMPARE(zone.icon_label->text(), QStringLiteral("\U0001F4C1"));
    QCOMPARE(zone.icon_label->styleSheet(),
             QStringLiteral("font-size: 36px; background: transparent;"));
    QCOMPARE(zone.headline_label->text(), QStringLiteral("Drag & drop multiple files here"));
    QCOMPARE(zone.headline_label->styleSheet(),
             QStringLiteral("color: %1; font-size: 14px; font-weight: 600; background: "
                            "transparent;")
                 .arg(TEXT_SECONDARY));
    // One label serves as the hint at first and as the list of names later, so its style changes
    // from muted to accent with the first files.
    QCOMPARE(zone.names_label->text(), QStringLiteral("or click to browse"));
    QCOMPARE(
        zone.names_label->styleSheet(),
        QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(TEXT_MUTED));
    QVERIFY(zone.files().isEmpty());
    QVERIFY(zone.property("files").toStringList().isEmpty());
    QVERIFY(zone.property("filepaths").toStringList().isEmpty());
}

void TestFileInputs::multi_selection_line_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("expected");
    const int posix = int(Platform::Posix);

    QTest::newRow("none") << posix << QStringList{} << "";
    QTest::newRow("one") << posix << QStringList{"/v/a.mp4"} << "a.mp4";
    // Up to three names are listed here, against two in selection_line, and there is neither a
    // mark nor a count, as the headline gives the number. Five paths therefore leave 5 - 3 = 2
    // more.
    QTest::newRow("three: all listed, no overflow")
        << posix << QStringList{"/v/a.mp4", "/v/b.mkv", "/v/c.mov"} << "a.mp4, b.mkv, c.mov";
    QTest::newRow("five: three names and 2 more")
        << posix << QStringList{"/v/a.mp4", "/v/b.mkv", "/v/c.mov", "/v/d.avi", "/v/e.webm"}
        << "a.mp4, b.mkv, c.mov + 2 more";
    // "D:b.mkv" has a drive but no slash, so on Windows the colon has to end the folder part as
    // well.
    QTest::newRow("windows: backslash paths")
        << int(Platform::Windows) << QStringList{"C:\\v\\a.mp4", "D:b.mkv"} << "a.mp4, b.mkv";
}

void TestFileInputs::multi_selection_line()
{
    QFETCH(int, platform);
    QFETCH(QStringList, paths);
    QFETCH(QString, expected);
    // Qualified because the test slot of the same name hides the free function here.
    QCOMPARE(reelsmith::multi_selection_line(paths, Platform(platform)), expected);
}

void TestFileInputs::multi_click_appends_to_list()
{
    const QString filter = QStringLiteral("Media (*.mp4)");
    MultiFileDropZone zone(filter);
    QStringList calls;
    // The lambda below captures this by reference, so assigning a new list later changes what the
    // second dialog returns.
    QStringList chosen{"/v/c.mov", "/v/a.mp4", "/v/b.mkv"};
    zone.open_files_dialog = [&](const QString &c, const QString &dir, const QString &f) {
        calls.append(QStringList{c, dir, f}.join(QLatin1Char('|')));
        return chosen;
    };
    QSignalSpy changed(&zone, &MultiFileDropZone::files_changed);

    QTest::mouseClick(&zone, Qt::RightButton);

    // The two bars in a row enclose an empty start folder.
    QCOMPARE(calls, QStringList{"Select Files||" + filter});
    QCOMPARE(zone.files(), chosen);
    QCOMPARE(zone.filepaths(), chosen);
    QCOMPARE(changed.size(), 1);
    // The signal carries the complete list and not just the added files. After the first choice
    // the two are equal; the second choice below tells them apart.
    QCOMPARE(changed.at(0).at(0).toStringList(), chosen);
    QCOMPARE(zone.headline_label->text(), QStringLiteral("3 files selected"));
    QCOMPARE(zone.names_label->text(), QStringLiteral("c.mov, a.mp4, b.mkv"));
    QCOMPARE(zone.names_label->styleSheet(), accent_line_style());

    // A second choice goes to the end of the list.
    chosen = QStringList{"/v/d.avi"};
    QTest::mouseClick(&zone, Qt::LeftButton);
    const QStringList all{"/v/c.mov", "/v/a.mp4", "/v/b.mkv", "/v/d.avi"};
    QCOMPARE(zone.files(), all);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).toStringList(), all);
    QCOMPARE(zone.headline_label->text(), QStringLiteral("4 files selected"));
    // The names stay those of the first three files, so a file added at the end shows up in the
    // count only: 4 - 3 = 1 more.
    QCOMPARE(zone.names_label->text(), QStringLiteral("c.mov, a.mp4, b.mkv + 1 more"));
}

void TestFileInputs::multi_cancelled_dialog_changes_nothing()
{
    MultiFileDropZone zone;
    zone.open_files_dialog = [](const QString &, const QString &, const QString &) {
        return QStringList();
    };
    // The spy counts from here on, and an empty answer must not lead to a signal with an unchanged
    // list.
    QSignalSpy changed(&zone, &MultiFileDropZone::files_changed);
    QTest::mouseClick(&zone, Qt::LeftButton);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(zone.headline_label->text(), QStringLiteral("Drag & drop multiple files here"));
    QCOMPARE(zone.names_label->text(), QStringLiteral("or click to browse"));
}

void TestFileInputs::multi_drag_enter()
{
    MultiFileDropZone zone;
    const auto urls = url_data({url(QStringLiteral("a.mp4"))});
    QVERIFY(send_drag_enter(&zone, urls.get()));
    // This zone keeps its look while a drag is over it.
    QCOMPARE(zone.styleSheet(), DROP_ZONE_STYLE);
    const auto text = text_data(QStringLiteral("a.mp4"));
    // The zone has just accepted a drag with URLs and got no leave; the refusal has to come from
    // this event's own data.
    QVERIFY(!send_drag_enter(&zone, text.get()));
}

void TestFileInputs::multi_drop_appends_to_list()
{
    MultiFileDropZone zone;
    QSignalSpy changed(&zone, &MultiFileDropZone::files_changed);
    // The order is neither alphabetical nor that of creation, so the result shows that the drop
    // order is kept while the folder is left out.
    const auto data = url_data({url(QStringLiteral("e.webm")),
                                url(QStringLiteral("folder")),
                                url(QStringLiteral("a.mp4")),
                                url(QStringLiteral("b.mkv")),
                                url(QStringLiteral("c.mov")),
                                url(QStringLiteral("d.avi"))});
    send_drop(&zone, data.get());

    const QStringList expected{
        file("e.webm"), file("a.mp4"), file("b.mkv"), file("c.mov"), file("d.avi")};
    QCOMPARE(zone.files(), expected);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toStringList(), expected);
    QCOMPARE(zone.headline_label->text(), QStringLiteral("5 files selected"));
    QCOMPARE(zone.names_label->text(), QStringLiteral("e.webm, a.mp4, b.mkv + 2 more"));

    // A second drop goes to the end; a file already listed may come again (merged twice).
    const auto more = url_data({url(QStringLiteral("link.mp4")), url(QStringLiteral("a.mp4"))});
    send_drop(&zone, more.get());
    // Duplicates are kept, as is the link under its own path, so 5 + 2 = 7 files are listed and 7
    // - 3 = 4 lie beyond the three names shown.
    const QStringList all = expected + QStringList{file("link.mp4"), file("a.mp4")};
    QCOMPARE(zone.files(), all);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).toStringList(), all);
    QCOMPARE(zone.headline_label->text(), QStringLiteral("7 files selected"));
    QCOMPARE(zone.names_label->text(), QStringLiteral("e.webm, a.mp4, b.mkv + 4 more"));
}

void TestFileInputs::multi_drop_without_files_keeps_list()
{
    MultiFileDropZone zone;
    const auto valid = url_data({url(QStringLiteral("a.mp4")), url(QStringLiteral("b.mkv"))});
    send_drop(&zone, valid.get());
    QCOMPARE(zone.files().size(), 2);
    // Created after the valid drop, so that drop's signal isn't counted.
    QSignalSpy changed(&zone, &MultiFileDropZone::files_changed);

    const auto folders = url_data({url(QStringLiteral("folder"))});
    send_drop(&zone, folders.get());

    // Nothing to append: the list and its texts stay, and nothing is announced.
    QCOMPARE(zone.files(), (QStringList{file("a.mp4"), file("b.mkv")}));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(zone.headline_label->text(), QStringLiteral("2 files selected"));
    QCOMPARE(zone.names_label->text(), QStringLiteral("a.mp4, b.mkv"));
}

namespace {

// Reads the rows from top to bottom, so comparing the result checks the order as well as the
// names.
QStringList shown_names(const QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

} // namespace

void TestFileInputs::order_list_shows_the_zone_files()
{
    // Zone and list are children of this window, which deletes them. It is shown because isVisible
    // is true only when the parents are visible too.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *zone = new MultiFileDropZone(QStringLiteral("All Files (*)"), &window);
    auto *order = new FileOrderList(zone, &window);
    column->addWidget(zone);
    column->addWidget(order);
    window.show();
    // Nothing to order yet.
    QVERIFY(!order->isVisible());

    const auto first = url_data({url(QStringLiteral("c.mov")), url(QStringLiteral("a.mp4"))});
    send_drop(zone, first.get());
    QVERIFY(order->isVisible());
    QCOMPARE(shown_names(order->list), (QStringList{"c.mov", "a.mp4"}));
    // The row shows the bare name and its tool tip the full path, which tells apart files of the
    // same name from different folders.
    QCOMPARE(order->list->item(1)->toolTip(), file("a.mp4"));
    // Reordering happens by dragging entries within the list (its own moves only).
    QCOMPARE(order->list->dragDropMode(), QAbstractItemView::InternalMove);
    // No entry chosen yet: the buttons have nothing to act on.
    QVERIFY(!order->up_btn->isEnabled());
    QVERIFY(!order->down_btn->isEnabled());
    QVERIFY(!order->remove_btn->isEnabled());
    QCOMPARE(order->up_btn->text(), QStringLiteral("Move Up"));
    QCOMPARE(order->down_btn->text(), QStringLiteral("Move Down"));
    QCOMPARE(order->remove_btn->text(), QStringLiteral("Remove"));

    // A dialog choice is appended, below what was there.
    zone->open_files_dialog = [this](const QString &, const QString &, const QString &) {
        return QStringList{file("e.webm")};
    };
    // The click goes to the zone and not to the list, so the new row proves that the list follows
    // the zone's changes.
    QTest::mouseClick(zone, Qt::LeftButton);
    QCOMPARE(shown_names(order->list), (QStringList{"c.mov", "a.mp4", "e.webm"}));
}

void TestFileInputs::order_list_edits_data()
{
    // Steps: "select N" makes row N current, "up", "down" and "remove" click the buttons,
    // "drag A B" moves row A before row B through the list's model, as a drop within it does;
    // "copy A B" puts a copy of row A before row B, then removes row A, as a drop that the view
    // carries out by copying does.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("order");
    // Row that is current after the last step, or -1 for none. The states of the three buttons are
    // derived from it.
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("names");
    QTest::addColumn<int>("announced"); // files_changed signals, each with the whole list

    QTest::newRow("down from the top")
        << QStringList{"select 0", "down"} << QStringList{"b.mkv", "a.mp4", "c.mov", "d.avi"} << 1
        << "4 files selected"
        << "b.mkv, a.mp4, c.mov + 1 more" << 1;
    // Traced: a b c d with row 3 current, then a b d c with row 2, then a d b c with row 1. The
    // current row moves along with the entry; otherwise the second click would move c.
    QTest::newRow("up twice, the entry follows")
        << QStringList{"select 3", "up", "up"} << QStringList{"a.mp4", "d.avi", "b.mkv", "c.mov"}
        << 1 << "4 files selected"
        << "a.mp4, d.avi, b.mkv + 1 more" << 2;
    // The target is the row to insert before, counted before the move, so 4 means past the last of
    // the four rows.
    QTest::newRow("drag the first below the last")
        << QStringList{"drag 0 4"} << QStringList{"b.mkv", "c.mov", "d.avi", "a.mp4"} << -1
        << "4 files selected"
        << "b.mkv, c.mov, d.avi + 1 more" << 1;
    QTest::newRow("drag the last to the top")
        << QStringList{"drag 3 0"} << QStringList{"d.avi", "a.mp4", "b.mkv", "c.mov"} << -1
        << "4 files selected"
        << "d.avi, a.mp4, b.mkv + 1 more" << 1;
    // c.mov slides up into row 1, so the current row keeps its number.
    QTest::newRow("remove one: the next becomes current")
        << QStringList{"select 1", "remove"} << QStringList{"a.mp4", "c.mov", "d.avi"} << 1
        << "3 files selected"
        << "a.mp4, c.mov, d.avi" << 1;
    QTest::newRow("remove the last: the one above becomes current")
        << QStringList{"select 3", "remove"} << QStringList{"a.mp4", "b.mkv", "c.mov"} << 2
        << "3 files selected"
        << "a.mp4, b.mkv, c.mov" << 1;
    // After each removal another row becomes current, so four clicks in a row empty the list
    // without selecting again. The fourth is announced too, with an empty list.
    QTest::newRow("remove all: 0 files selected")
        << QStringList{"select 0", "remove", "remove", "remove", "remove"} << QStringList{} << -1
        << "0 files selected"
        << "" << 4;
    // Up is disabled on row 0 and down on row 3, so neither click has an effect. Selecting a row
    // isn't announced either.
    QTest::newRow("up at the top and down at the bottom do nothing")
        << QStringList{"select 0", "up", "select 3", "down"}
        << QStringList{"a.mp4", "b.mkv", "c.mov", "d.avi"} << 3 << "4 files selected"
        << "a.mp4, b.mkv, c.mov + 1 more" << 0;
    // In between the list has five rows, a b c d a. Just one signal is expected for the pair of
    // changes.
    QTest::newRow("drag as a copy of the first below the last")
        << QStringList{"copy 0 4"} << QStringList{"b.mkv", "c.mov", "d.avi", "a.mp4"} << -1
        << "4 files selected"
        << "b.mkv, c.mov, d.avi + 1 more" << 1;
    // Traced: the drag gives c a b d, moving b down gives c a d b, and removing the top row leaves
    // a d b with row 0 current. Each of the three changes is announced once.
    QTest::newRow("drag, then buttons")
        << QStringList{"drag 2 0", "select 2", "down", "select 0", "remove"}
        << QStringList{"a.mp4", "d.avi", "b.mkv"} << 0 << "3 files selected"
        << "a.mp4, d.avi, b.mkv" << 3;
}

void TestFileInputs::order_list_edits()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, order);
    QFETCH(int, current);
    QFETCH(QString, headline);
    QFETCH(QString, names);
    QFETCH(int, announced);

    MultiFileDropZone zone;
    FileOrderList list(&zone);
    const auto data = url_data({url(QStringLiteral("a.mp4")),
                                url(QStringLiteral("b.mkv")),
                                url(QStringLiteral("c.mov")),
                                url(QStringLiteral("d.avi"))});
    send_drop(&zone, data.get());
    // Created after the four files were dropped, so only the steps below are counted.
    QSignalSpy changed(&zone, &MultiFileDropZone::files_changed);

    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        if (words.first() == QLatin1String("select")) {
            list.list->setCurrentRow(words.at(1).toInt());
        } else if (words.first() == QLatin1String("drag")) {
            // With no current row before the move, there is none to follow it, which is why rows
            // that only drag expect -1.
            list.list->clearSelection();
            list.list->setCurrentRow(-1);
            // moveRow returns false for a move that changes nothing, such as a row before itself
            // or before its next neighbour, so steps of that kind would fail here.
            QVERIFY(list.list->model()->moveRow(
                QModelIndex(), words.at(1).toInt(), QModelIndex(), words.at(2).toInt()));
        } else if (words.first() == QLatin1String("copy")) {
            const int from = words.at(1).toInt();
            const int before = words.at(2).toInt();
            // The clone carries the item's data, including what the list may store beside the
            // text. insertItem hands ownership to the list.
            auto *copy = list.list->item(from)->clone();
            list.list->insertItem(before, copy);
            // A copy inserted at or above the source pushes the source down by one. "copy 0 4"
            // inserts below it and removes row 0; "copy 3 0" would have to remove row 4.
            QVERIFY(list.list->model()->removeRow(before <= from ? from + 1 : from));
        } else {
            QPushButton *button = words.first() == QLatin1String("up")     ? list.up_btn
                                  : words.first() == QLatin1String("down") ? list.down_btn
                                                                           : list.remove_btn;
            // A disabled button takes no click.
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }

    QStringList paths;
    for (const QString &name : order)
        paths << file(name);
    // The zone holds the list's order, and each change was announced with the whole list.
    QCOMPARE(zone.files(), paths);
    QCOMPARE(shown_names(list.list), order);
    QCOMPARE(list.list->currentRow(), current);
    QCOMPARE(changed.size(), announced);
    // Rows without an announcement have no last signal to read.
    if (announced > 0)
        QCOMPARE(changed.last().at(0).toStringList(), paths);
    QCOMPARE(zone.headline_label->text(), headline);
    QCOMPARE(zone.names_label->text(), names);
    QCOMPARE(zone.names_label->styleSheet(), accent_line_style());
    // The list hides itself when no file is left.
    QCOMPARE(list.isHidden(), paths.isEmpty());
    // With -1 all three conditions are false. With four files, up works on rows 1 to 3, down on
    // rows 0 to 2 and remove on any of them.
    QCOMPARE(list.up_btn->isEnabled(), current > 0);
    QCOMPARE(list.down_btn->isEnabled(), current >= 0 && current < paths.size() - 1);
    QCOMPARE(list.remove_btn->isEnabled(), current >= 0);
}

void TestFileInputs::long_names_wrap_at_the_zone_width_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("length"); // of each file name
    QTest::addColumn<int>("files");

    // From a name that is short to one of 250 characters, just under the 255 that common file
    // systems allow for a name.
    for (const int length : {20, 120, 250}) {
        QTest::addRow("trim: one name of %d", length) << "trim" << length << 1;
        QTest::addRow("presets: two names of %d", length) << "presets" << length << 2;
    }
}

// The file line of a long name used to wrap into a column about 270 px wide in the middle of a
// zone about 1000 px wide, and the frame clipped its lines at the top and the bottom: the end of
// the name never showed. It wraps at the frame's inner width, and the frame grows to show it all.
void TestFileInputs::long_names_wrap_at_the_zone_width()
{
    QFETCH(QString, key);
    QFETCH(int, length);
    QFETCH(int, files);
    // The window's settings (and its queue) in this test's folder.
    const test::EnvironmentGuard settings("APPDATA", QFile::encodeName(file("appdata")));
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        QString name = long_name(length);
        // long_name returns the same text for the same length, so the first letter is what keeps
        // the two paths apart: A for the first file, B for the second.
        name[0] = QChar(u'A' + i);
        paths.append(file(name));
        QVERIFY(test::write_file(paths.last(), "not media"));
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window._nav_to(key);
    auto *page = qobject_cast<ToolPage *>(test::page_of(window, key));
    QVERIFY(page);
    auto *zone = page->findChild<FileDropZone *>();
    QVERIFY(zone);
    // One path goes through set_file and two through set_files, so the line holds either one long
    // name or a count with both names.
    if (files == 1)
        zone->set_file(paths.first());
    else
        zone->set_files(paths);
    QVERIFY(test::wait_for_probe(page));

    QLabel *line = zone->file_label;
    // The width the layout can give the line: the frame's contents less the layout's own margins.
    // It is worked out anew on each call, as the window is resized below.
    const auto inner = [zone] {
        return zone->contentsRect().marginsRemoved(zone->layout()->contentsMargins()).width();
    };
    // Text for a failed check, with the geometry at the moment of the failure; the last figure is
    // the height the wrapped text would need at the line's present width.
    const auto describe = [&] {
        return QStringLiteral("zone %1x%2, inner width %3, line %4,%5 %6x%7 (needs height %8)")
            .arg(zone->width())
            .arg(zone->height())
            .arg(inner())
            .arg(line->x())
            .arg(line->y())
            .arg(line->width())
            .arg(line->height())
            .arg(line->heightForWidth(line->width()));
    };
    // Holds when the line lies inside the frame, is as wide as the inner width to within 2 pixels,
    // is tall enough for its wrapped text and starts below the hint. Checking the width alone
    // would let clipped lines pass, and checking the height alone would let a narrow column pass.
    const auto shown_whole = [&] {
        return zone->rect().contains(line->geometry()) && qAbs(line->width() - inner()) <= 2 &&
               line->height() >= line->heightForWidth(line->width()) &&
               line->y() > zone->hint_label->geometry().bottom();
    };
    // Qt lays widgets out from posted events, so the geometry may still be the old one right after
    // a change. QTRY repeats the check while events are handled, until it holds or times out.
    QTRY_VERIFY2(shown_whole(), qPrintable(describe()));
    // The line follows the frame's width as the window is made narrower and wider again.
    const QSize size = window.size();
    window.resize(window.minimumSize());
    // The limit of 900 makes sure that the resize has reached the zone. Without it, the check
    // could pass at once on the layout from before the resize.
    QTRY_VERIFY2(zone->width() < 900 && shown_whole(), qPrintable(describe()));
    window.resize(size);
    QTRY_VERIFY2(zone->width() > 900 && shown_whole(), qPrintable(describe()));
    QVERIFY(line->isVisible());
    // The label's text has to end in the complete name of the last file, so a name that was
    // shortened to make it fit would fail even if the geometry is right.
    QVERIFY2(line->text().endsWith(QFileInfo(paths.last()).fileName()), qPrintable(line->text()));
}

// Supplies main with a QApplication, which widgets need. The moc file is included below it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFileInputs)
#include "test_file_inputs.moc"

// What the application remembers between runs (the folders of its dialogs, each page's output
// folder, the chosen preset) and the job records of reelsmith.log, driven through the real window
// and its pages; a "restart" is a second MainWindow on the same settings file.
#include "app/engine/catalogues/presets.h"
#include "app/engine/system/settings.h"
#include "app/log_file.h"
#include "app/main_window.h"
#include "app/pages/advanced.h"
#include "app/pages/job_log.h"
#include "app/pages/presets.h"
#include "app/pages/tool_page.h"
#include "app/pages/trim.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace reelsmith;

// Runs real main windows against a settings folder of their own and checks what a later window,
// the settings file or the log then holds. Qt Test calls init() before each test and each data
// row, so a row starts with empty settings; only the clip encoded once by initTestCase() is
// shared. Dialogs are replaced by lambdas set on the widgets, which note the folder they were
// asked to open in and return a fixed answer. A window usually lives in a block of its own, so
// that it is destroyed before the next one reads the settings.
class TestRememberedChoices : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these four by name: the first and last run once around the whole class, the
    // middle two around each test and each data row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the slot of the same name without the suffix and
    // is not run as a test itself, so the two names must change together.
    void input_dialog_opens_where_the_last_choice_was_data();
    void input_dialog_opens_where_the_last_choice_was();
    void a_removed_folder_opens_its_nearest_parent();
    void subtitle_dialog_remembers_its_folder();
    void chosen_output_folder_survives_a_restart_data();
    void chosen_output_folder_survives_a_restart();
    void a_chosen_folder_ending_in_a_blank_survives_a_restart_exactly();
    void typed_output_folder_is_kept_and_an_emptied_one_forgotten();
    void a_proposed_output_folder_is_not_remembered();
    void a_remembered_folder_that_is_gone_gives_way_to_the_proposal();
    void chosen_preset_survives_a_restart();
    void other_settings_keep_their_place();
    void unreadable_settings_are_left_alone_and_logged_once();
    void dialog_lists_filter_names_without_their_patterns();

    void jobs_are_recorded_in_the_log_data();
    void jobs_are_recorded_in_the_log();
    void a_batch_is_one_record_with_every_command();
    void a_job_record_keeps_to_its_lines_data();
    void a_job_record_keeps_to_its_lines();
    void a_remembered_preset_and_folder_run_a_job();

private:
    // Held by pointer so that init() can put a new folder in its place for each row; destroying
    // the object deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> _tmp;
    // The folder in which the tests expect config.json. Tests that write this file by hand create
    // the folder first.
    QString _settings;
    // Lives as long as the test object, unlike _tmp. Its path also decides the proposed output
    // folder, which is expected beside the clip.
    QTemporaryDir _media;
    QString _clip;
};

namespace {

// Puts a stand-in for the input dialog of the page's drop zone: it records the folder it was
// opened in and answers with answer. False when the page has no drop zone.
bool fake_input_dialog(QWidget *page, const QString &answer, QStringList *opened_in)
{
    // Looks for the zones in the same order as input_zone_of(), so the zone that gets the fake is
    // the zone that is clicked.
    if (auto *zone = page->findChild<FileDropZone *>()) {
        // Captures by value because the lambda is called after this function has returned: answer
        // is copied, but opened_in is only a pointer, so the caller's list must outlive the
        // clicks.
        zone->open_file_dialog = [=](const QString &, const QString &dir, const QString &) {
            opened_in->append(dir);
            return answer;
        };
        // A FileDropZone has a hook for one file and one for several. Both are replaced, so a
        // click is answered whichever of them the page uses. An empty answer gives a list holding
        // one empty string, not an empty list.
        zone->open_files_dialog = [=](const QString &, const QString &dir, const QString &) {
            opened_in->append(dir);
            return QStringList{answer};
        };
        return true;
    }
    if (auto *zone = page->findChild<MultiFileDropZone *>()) {
        zone->open_files_dialog = [=](const QString &, const QString &dir, const QString &) {
            opened_in->append(dir);
            return QStringList{answer};
        };
        return true;
    }
    // Callers check this before clicking: without a fake, the click could open a real modal dialog
    // and block the test.
    return false;
}

QWidget *input_zone_of(QWidget *page)
{
    if (auto *zone = page->findChild<FileDropZone *>())
        return zone;
    return page->findChild<MultiFileDropZone *>();
}

// Keys of the pages that have an input zone. The same key, with ".input" added, names the
// remembered dialog folder, and by itself it names the output folder. The advanced page is not in
// the list.
QStringList pages_with_input()
{
    return {"presets",
            "convert",
            "trim",
            "audio",
            "filters",
            "merge",
            "resize",
            "screenshots",
            "metadata"};
}

} // namespace

void TestRememberedChoices::initTestCase()
{
    test::install_destroyed_warning_guard();
    // Tests destroy and rebuild windows many times, so the closing of the last one must not ask
    // the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    qApp->setStyleSheet(GLOBAL_STYLE);
    QVERIFY(_media.isValid());
    _clip = _media.filePath(QStringLiteral("clip.mp4"));
    // The clip needs both streams: video for the page jobs and audio for the .mp3 preset, whose
    // output is probed for an audio codec.
    QVERIFY(test::make_clip(_clip, 1, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
}

// The settings root must be switched before a test builds its first window or calls a settings
// function. It is a subfolder, so config.json stays apart from the folders the tests create.
void TestRememberedChoices::init()
{
    _tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(_tmp->isValid());
    _settings = test::use_settings_root(_tmp->filePath(QStringLiteral("appdata")));
}

// The windows are locals of the test functions and are gone by now, so none still uses the folder
// that is deleted here.
void TestRememberedChoices::cleanup()
{
    _tmp.reset();
}

void TestRememberedChoices::cleanupTestCase()
{
    // The warnings are gathered over the whole run, which is why they are compared once after the
    // last test.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestRememberedChoices::input_dialog_opens_where_the_last_choice_was_data()
{
    QTest::addColumn<QString>("key");
    for (const QString &key : pages_with_input())
        QTest::newRow(qPrintable(key)) << key;
}

// Every input dialog used to open in the working folder at each click, in every run.
void TestRememberedChoices::input_dialog_opens_where_the_last_choice_was()
{
    QFETCH(QString, key);
    const QString folder = _tmp->filePath(QStringLiteral("videos"));
    QVERIFY(QDir().mkpath(folder));
    const QString chosen = folder + QStringLiteral("/take.mp4");
    // The page takes the answer of the dialog as its input, so the chosen file is a copy of the
    // real clip.
    QVERIFY(QFile::copy(_clip, chosen));

    QStringList opened_in;
    {
        // The end of the block destroys this window, so the next one can know the folder only from
        // the settings.
        MainWindow window;
        QWidget *page = test::page_of(window, key);
        QVERIFY(fake_input_dialog(page, chosen, &opened_in));
        QTest::mouseClick(input_zone_of(page), Qt::LeftButton);
    }
    {
        MainWindow window;
        QWidget *page = test::page_of(window, key);
        QVERIFY(fake_input_dialog(page, chosen, &opened_in));
        QTest::mouseClick(input_zone_of(page), Qt::LeftButton);
        // Another page's dialog has its own folder.
        QWidget *other = test::page_of(window, key == "trim" ? "audio" : "trim");
        // The empty answer stands for a cancelled dialog. The other page is audio when trim is
        // under test and trim otherwise, so it is never the page that has just stored a folder.
        QVERIFY(fake_input_dialog(other, QString(), &opened_in));
        QTest::mouseClick(input_zone_of(other), Qt::LeftButton);
    }
    // Three clicks in order: the first run knows no folder, the second opens in "videos", and the
    // other page still has none of its own.
    QCOMPARE(opened_in, (QStringList{QString(), folder, QString()}));
    // What is stored is the folder of the chosen file: ".../videos/take.mp4" leaves ".../videos".
    QCOMPARE(get_last_folder(key + ".input"), folder);
}

void TestRememberedChoices::a_removed_folder_opens_its_nearest_parent()
{
    const QString folder = _tmp->filePath(QStringLiteral("shoot/day1"));
    QVERIFY(QDir().mkpath(folder));
    set_last_folder("trim.input", folder);
    // Removes only "day1". Its parent "shoot" stays and is therefore the nearest folder that can
    // still be opened.
    QVERIFY(QDir(folder).removeRecursively());

    MainWindow window;
    QStringList opened_in;
    QVERIFY(fake_input_dialog(test::page_of(window, "trim"), QString(), &opened_in));
    QTest::mouseClick(input_zone_of(test::page_of(window, "trim")), Qt::LeftButton);
    QCOMPARE(opened_in, QStringList{_tmp->filePath(QStringLiteral("shoot"))});
}

void TestRememberedChoices::subtitle_dialog_remembers_its_folder()
{
    const QString subs = _tmp->filePath(QStringLiteral("subs"));
    QVERIFY(QDir().mkpath(subs));
    const QString tools = _tmp->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    QStringList opened_in;
    // Both runs do the same: one click on the subtitle dialog, then one on the ffmpeg folder
    // dialog. Both dialogs append to the same list, so its order shows which of them remembered
    // something.
    for (int run = 0; run < 2; ++run) {
        MainWindow window;
        auto *convert = qobject_cast<BatchToolPage *>(test::page_of(window, "convert"));
        QVERIFY(convert);
        convert->subtitles->open_dialog =
            [&](const QString &, const QString &dir, const QString &) {
                opened_in.append(dir);
                return subs + QStringLiteral("/film.srt");
            };
        QTest::mouseClick(convert->subtitles->subtitle_browse, Qt::LeftButton);
        // film.srt is never created; the field shows the path as the dialog gave it.
        QCOMPARE(convert->subtitles->subtitle_file->text(), subs + QStringLiteral("/film.srt"));

        window.choose_directory = [&](QWidget *, const QString &, const QString &dir) {
            opened_in.append(dir);
            return tools;
        };
        // No ffmpeg in it: a refused folder is not remembered.
        window.show_warning = [](QWidget *, const QString &, const QString &) {};
        // Lets a check that is already under way end before the click. The wait after the click
        // lets the verdict on the chosen folder settle before the list is judged and the window
        // destroyed.
        QTRY_VERIFY(!window.checking_ffmpeg());
        QTest::mouseClick(window.ffmpeg_button(), Qt::LeftButton);
        QTRY_VERIFY(!window.checking_ffmpeg());
    }
    // Entries 1 and 3 are the subtitle dialog, empty at first and then "subs"; entries 2 and 4 are
    // the ffmpeg dialog, empty both times because "tools" was refused.
    QCOMPARE(opened_in, (QStringList{QString(), QString(), subs, QString()}));
    // The Presets page's subtitle dialog is another dialog.
    QCOMPARE(get_last_folder("presets.subtitles"), QString());
}

void TestRememberedChoices::chosen_output_folder_survives_a_restart_data()
{
    QTest::addColumn<QString>("key");
    for (const QString &key : pages_with_input())
        QTest::newRow(qPrintable(key)) << key;
}

void TestRememberedChoices::chosen_output_folder_survives_a_restart()
{
    QFETCH(QString, key);
    const QString renders = _tmp->filePath(QStringLiteral("renders"));
    QVERIFY(QDir().mkpath(renders));
    QStringList opened_in;
    {
        MainWindow window;
        auto *output = test::page_of(window, key)->findChild<OutputSelector *>();
        QVERIFY(output);
        // Replaces the folder dialog behind the browse button. The references stay valid because
        // the list and the folder name are declared outside the window's block.
        output->folder_dialog = [&](const QString &, const QString &dir) {
            opened_in.append(dir);
            return renders;
        };
        QTest::mouseClick(output->browse_btn, Qt::LeftButton);
        QCOMPARE(output->output_path(), renders);
    }
    MainWindow window;
    QWidget *page = test::page_of(window, key);
    auto *output = page->findChild<OutputSelector *>();
    // Checked before any input is given, so the path can only have come from the settings.
    QCOMPARE(output->output_path(), renders);
    // A new input proposes nothing over the remembered folder, as over a chosen one.
    test::drop_files(input_zone_of(page), {_clip});
    // The wait makes sure that the comparison below comes after the point where a proposal would
    // have been made. Pages that are not a ToolPage give a null cast and skip it.
    if (auto *tool = qobject_cast<ToolPage *>(page))
        QVERIFY(test::wait_for_probe(tool));
    QCOMPARE(output->output_path(), renders);
    // Other pages keep their own.
    QCOMPARE(test::page_of(window, key == "trim" ? "audio" : "trim")
                 ->findChild<OutputSelector *>()
                 ->output_path(),
             QString());
    // The dialog was opened once, in the first run, and had no folder to start from.
    QCOMPARE(opened_in, QStringList{QString()});
}

// "Exports " and "Exports" are two folders: the one the dialog gave is the one written after a
// restart too.
void TestRememberedChoices::a_chosen_folder_ending_in_a_blank_survives_a_restart_exactly()
{
    // The trailing blank is the point of the test: trimming the path anywhere between dialog,
    // settings and job would lead to a different folder.
    const QString exports = _tmp->filePath(QStringLiteral("Exports "));
    QVERIFY(QDir().mkpath(exports));
    {
        MainWindow window;
        auto *output = test::page_of(window, "trim")->findChild<OutputSelector *>();
        output->folder_dialog = [&](const QString &, const QString &) { return exports; };
        QTest::mouseClick(output->browse_btn, Qt::LeftButton);
        QCOMPARE(output->output_path(), exports);
    }
    MainWindow window;
    auto *page = qobject_cast<ToolPage *>(test::page_of(window, "trim"));
    QCOMPARE(page->output->output_path(), exports);
    test::drop_files(page->drop, {_clip});
    QVERIFY(test::wait_for_probe(page));
    QVERIFY(test::start_and_wait(page->runner));
    QCOMPARE(page->runner->status_label->text(), QStringLiteral("✅  Done!"));
    // Comparing the text of the field is not enough, so a job is run: clip.mp4 must land in
    // "Exports ", and the check after it makes sure that no "Exports" was created beside it.
    QVERIFY(QFileInfo::exists(QDir(exports).filePath(QFileInfo(_clip).fileName())));
    QVERIFY(!QFileInfo::exists(_tmp->filePath(QStringLiteral("Exports"))));
}

void TestRememberedChoices::typed_output_folder_is_kept_and_an_emptied_one_forgotten()
{
    const QString typed = _tmp->filePath(QStringLiteral("typed out"));
    {
        MainWindow window;
        // Focus changes reach a widget only in an active window, and only on a page that is
        // showing. The window is therefore shown, activated and switched to the trim page before
        // anything is typed.
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window._nav_to("trim");
        auto *output = test::page_of(window, "trim")->findChild<OutputSelector *>();
        output->path_edit->setFocus();
        QTest::keyClicks(output->path_edit, typed);
        // Tab takes the focus out of the field and so ends the edit; the typed text must be stored
        // without a start or a dialog.
        QTest::keyClick(output->path_edit, Qt::Key_Tab);
    }
    // The path is stored although no such folder exists yet. The window is already gone, so this
    // reads what it left in the settings.
    QCOMPARE(get_output_folder("trim"), typed);
    // Typed but never created: shown again once it exists (a start creates it).
    QVERIFY(QDir().mkpath(typed));
    {
        MainWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window._nav_to("trim");
        auto *output = test::page_of(window, "trim")->findChild<OutputSelector *>();
        QCOMPARE(output->output_path(), typed);
        output->path_edit->setFocus();
        output->path_edit->selectAll();
        // Empties the field, and the Tab after it ends the edit as above. An empty path must
        // remove the stored one, so the third window starts with an empty field.
        QTest::keyClick(output->path_edit, Qt::Key_Delete);
        QTest::keyClick(output->path_edit, Qt::Key_Tab);
    }
    QCOMPARE(get_output_folder("trim"), QString());
    MainWindow window;
    QCOMPARE(test::page_of(window, "trim")->findChild<OutputSelector *>()->output_path(),
             QString());
}

void TestRememberedChoices::a_proposed_output_folder_is_not_remembered()
{
    // The proposal is a folder beside the input clip, written with the separators of the platform.
    const QString expected =
        QDir::toNativeSeparators(_media.filePath(QStringLiteral("Reelsmith Output")));
    // The second round is the real check: its field must be empty before the drop, which would
    // fail if the proposal of the first round had been stored.
    for (int run = 0; run < 2; ++run) {
        MainWindow window;
        auto *trim = qobject_cast<TrimPage *>(test::page_of(window, "trim"));
        QCOMPARE(trim->output->output_path(), QString());
        test::drop_files(trim->drop, {_clip});
        QVERIFY(test::wait_for_probe(trim));
        QCOMPARE(trim->output->output_path(), expected);
    }
    QCOMPARE(get_output_folder("trim"), QString());
}

void TestRememberedChoices::a_remembered_folder_that_is_gone_gives_way_to_the_proposal()
{
    // Stored directly and never created, like a folder on a drive that is no longer attached.
    set_output_folder("trim", _tmp->filePath(QStringLiteral("unplugged/drive")));
    MainWindow window;
    auto *trim = qobject_cast<TrimPage *>(test::page_of(window, "trim"));
    // The missing folder is not shown. The field must be empty here, because a path in it would
    // keep the proposal from being made after the drop.
    QCOMPARE(trim->output->output_path(), QString());
    test::drop_files(trim->drop, {_clip});
    QVERIFY(test::wait_for_probe(trim));
    QCOMPARE(trim->output->output_path(),
             QDir::toNativeSeparators(_media.filePath(QStringLiteral("Reelsmith Output"))));
}

void TestRememberedChoices::chosen_preset_survives_a_restart()
{
    // Any entry would do, as only its name is used; the list must have at least eight.
    const QString name = PRESETS.at(7).name;
    {
        MainWindow window;
        auto *presets = qobject_cast<PresetsPage *>(test::page_of(window, "presets"));
        // With fresh settings nothing is selected, so a selection in the second window must come
        // from the stored name.
        QVERIFY(!presets->selected_preset());
        QVERIFY(test::select_preset(*presets, name));
    }
    QCOMPARE(get_chosen_preset(), name);
    MainWindow window;
    auto *presets = qobject_cast<PresetsPage *>(test::page_of(window, "presets"));
    QVERIFY(presets->selected_preset());
    QCOMPARE(presets->selected_preset()->name, name);
    // A restored choice has to reach the tree and the detail text too, not only the value the page
    // returns.
    QCOMPARE(presets->tree->currentItem()->text(0), name);
    QVERIFY(presets->detail_label->text().contains(name));
}

void TestRememberedChoices::other_settings_keep_their_place()
{
    const QString config = _settings + QStringLiteral("/config.json");
    QVERIFY(QDir().mkpath(_settings));
    // Compact text with its keys out of alphabetical order, so that a writer that sorts or drops
    // foreign keys is noticed.
    QVERIFY(test::write_file(config, "{\"zeta\": 1, \"ffmpeg_dir\": \"/opt/ff\", \"alpha\": [1]}"));
    set_chosen_preset(QStringLiteral("Größe"));
    set_last_folder("trim.input", "/v");
    set_output_folder("trim", "/o");
    set_last_folder("audio.input", "/a");
    QCOMPARE(test::read_file(config),
             QByteArray("{\n"
                        "  \"zeta\": 1,\n"
                        "  \"ffmpeg_dir\": \"/opt/ff\",\n"
                        "  \"alpha\": [\n    1\n  ],\n"
                        "  \"preset\": \"Gr\\u00f6\\u00dfe\",\n"
                        "  \"last_folders\": {\n"
                        "    \"trim.input\": \"/v\",\n"
                        "    \"audio.input\": \"/a\"\n"
                        "  },\n"
                        "  \"output_folders\": {\n"
                        "    \"trim\": \"/o\"\n"
                        "  }\n"
                        "}"));
    QCOMPARE(get_custom_ffmpeg_dir(), QStringLiteral("/opt/ff"));
    QCOMPARE(get_chosen_preset(), QStringLiteral("Größe"));

    // Storing what is there already writes nothing; forgetting removes only that entry.
    const QDateTime written = QFileInfo(config).lastModified();
    // The file is read-only during two calls that have nothing to change: "/v" is already stored
    // for trim, and audio has no output folder to forget. The unchanged modification time shows
    // that neither wrote; write access is given back for the next call.
    QVERIFY(QFile::setPermissions(config, QFile::ReadOwner | QFile::ReadGroup));
    set_last_folder("trim.input", "/v");
    set_output_folder("audio", QString());
    QVERIFY(QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(QFileInfo(config).lastModified(), written);
    set_output_folder("trim", QString());
    // Forgetting the last entry leaves an empty object rather than removing the key, and the
    // dialog folders stay untouched.
    QVERIFY(test::read_file(config).contains("\"output_folders\": {}"));
    QCOMPARE(get_last_folder("audio.input"), QStringLiteral("/a"));
}

// A settings file that cannot be read may hold keys of its own; a dialog never replaces it, and
// the user is not interrupted: the failure is logged once.
void TestRememberedChoices::unreadable_settings_are_left_alone_and_logged_once()
{
    const QString config = _settings + QStringLiteral("/config.json");
    QVERIFY(QDir().mkpath(config)); // a folder where the file should be
    // Called before the window is built, so that its warnings go to the file whose path is
    // returned here.
    const QString log = _setup_logging();

    const QString chosen = _tmp->filePath(QStringLiteral("take.mp4"));
    QVERIFY(QFile::copy(_clip, chosen));
    {
        MainWindow window;
        bool warned = false;
        window.show_warning = [&](QWidget *, const QString &, const QString &) { warned = true; };
        QWidget *trim = test::page_of(window, "trim");
        QStringList opened_in;
        QVERIFY(fake_input_dialog(trim, chosen, &opened_in));
        QTest::mouseClick(input_zone_of(trim), Qt::LeftButton);
        // The second click makes the same failure happen again in the same window; the log must
        // still hold only one warning.
        QTest::mouseClick(input_zone_of(trim), Qt::LeftButton);
        QCOMPARE(qobject_cast<TrimPage *>(trim)->drop->filepath(), chosen);
        // The choice itself still works and loads the file, but the second dialog opens without a
        // folder because nothing could be stored.
        QCOMPARE(opened_in, (QStringList{QString(), QString()}));
        QVERIFY(!warned);
        QVERIFY(test::wait_for_probe(qobject_cast<ToolPage *>(trim)));
    }
    QVERIFY(QFileInfo(config).isDir());
    // Picks the warning lines out of the whole log in a lambda called on the spot, so other
    // records do not disturb the count.
    const QList<QByteArray> warnings = [&] {
        QList<QByteArray> lines;
        for (const QByteArray &line : test::read_file(log).split('\n')) {
            if (line.contains("[WARNING]"))
                lines.append(line);
        }
        return lines;
    }();
    QCOMPARE(warnings.size(), 1);
    // Only the start of the reason is compared; the text has to name the dialog by its settings
    // key.
    QVERIFY2(warnings.first().contains("Could not remember the folder of the dialog trim.input: "
                                       "Cannot read the settings file"),
             warnings.first().constData());
}

// The dialogs' type box could only show the long pattern lists cut off; it lists the filters by
// name while the patterns still narrow what is listed.
void TestRememberedChoices::dialog_lists_filter_names_without_their_patterns()
{
    const QString folder = _tmp->filePath(QStringLiteral("clips"));
    QVERIFY(QDir().mkpath(folder));
    set_last_folder("metadata.input", folder);
    MainWindow window;
    QWidget *page = test::page_of(window, "metadata");
    QStringList types;
    QString directory;
    bool hides_details = false;
    // Set before the click because the click does not return while the modal dialog is open. The
    // timer fires inside the dialog's own event loop, reads what is needed and rejects the dialog,
    // which lets the click return.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        hides_details = dialog->testOption(QFileDialog::HideNameFilterDetails);
        directory = dialog->directory().absolutePath();
        // The box is looked up by its object name inside the dialog. If there is none, types stays
        // empty and the size check below fails.
        if (auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            types = test::combo_items(combo);
        dialog->reject();
    });
    QTest::mouseClick(input_zone_of(page), Qt::LeftButton);
    // These values are judged only after the dialog has closed. They start as false and empty, so
    // a dialog that never appeared fails here too.
    QVERIFY(hides_details);
    QCOMPARE(directory, folder);
    QCOMPARE(types.size(), 2);
    QVERIFY2(types.first().startsWith(QStringLiteral("Media Files=")), qPrintable(types.join(';')));
    QVERIFY(!types.first().contains(QStringLiteral("*.mp4")));
}

void TestRememberedChoices::jobs_are_recorded_in_the_log_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("succeeds");
    // One job that ends well and one that fails, since the two differ in level and wording; they
    // also come from different kinds of pages.
    QTest::newRow("trim succeeds") << "trim" << true;
    QTest::newRow("advanced fails") << "advanced" << false;
}

// The log held nothing of the jobs: what ran, how it ended and what it wrote were lost with the
// window.
void TestRememberedChoices::jobs_are_recorded_in_the_log()
{
    QFETCH(QString, key);
    QFETCH(bool, succeeds);
    const QString log = _setup_logging();
    const QString out = _tmp->filePath(QStringLiteral("out"));
    MainWindow window;
    auto *page = qobject_cast<ToolPage *>(test::page_of(window, key));
    ProcessRunner *runner = test::runner_of(*page);
    QString expected_output;
    QString expected_command;
    if (key == "trim") {
        QVERIFY(test::choose_inputs(*page, {_clip}, out));
        QVERIFY(test::wait_for_probe(page));
        expected_output = out + QStringLiteral("/clip.mp4");
        // Only the start of the command is compared; the arguments after the input are left open.
        expected_command = QStringLiteral("command: ffmpeg -y -hide_banner -i ") + _clip;
    } else {
        auto *advanced = qobject_cast<AdvancedPage *>(page);
        // The input does not exist, so ffmpeg fails. The text is typed without -y and
        // -hide_banner, but the recorded command has them right after "ffmpeg". The blank in "no
        // such.mp4" puts that argument in quotes.
        advanced->cmd_edit->setPlainText(
            QStringLiteral("ffmpeg -i \"%1/no such.mp4\" \"%1/never.mp4\"").arg(out));
        expected_output = out + QStringLiteral("/never.mp4");
        expected_command =
            QStringLiteral("command: ffmpeg -y -hide_banner -i \"%1/no such.mp4\"").arg(out);
    }
    QVERIFY(test::start_and_wait(runner));
    QCOMPARE(runner->status_label->text().startsWith(QStringLiteral("✅")), succeeds);
    if (succeeds)
        QVERIFY(test::probe_duration(expected_output) > 0.5);

    const QString text = QString::fromLocal8Bit(test::read_file(log));
    // Stops before the elapsed time, which differs from run to run.
    const QString head = succeeds
                             ? QStringLiteral("[INFO] Job on the trim page succeeded after ")
                             : QStringLiteral("[ERROR] Job on the advanced page failed after ");
    const qsizetype at = text.indexOf(head);
    QVERIFY2(at >= 0, qPrintable(text));
    // Everything from the record's first line on: the outcome, then the output, then the command,
    // hence at least three lines.
    const QStringList lines = text.mid(at).split('\n');
    QVERIFY(lines.size() >= 3);
    // mid(3) drops the mark and the two blanks after it: "✅  Done!" becomes "Done!", so the line
    // must end in " s: Done!".
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(" s: ") + runner->status_label->text().mid(3)),
             qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("output: ") + expected_output);
    QVERIFY2(lines.at(2).startsWith(expected_command), qPrintable(lines.at(2)));
    // Only the record: none of ffmpeg's own lines.
    QVERIFY(!text.contains(QStringLiteral("Stream mapping")));
    // The check above is for a line ffmpeg prints while it converts, this one for its message
    // about a missing input, so each outcome has a line that would give a copied output away.
    QVERIFY(!text.contains(QStringLiteral("No such file or directory")));
}

void TestRememberedChoices::a_batch_is_one_record_with_every_command()
{
    const QString log = _setup_logging();
    const QString second = _tmp->filePath(QStringLiteral("second.mp4"));
    QVERIFY(QFile::copy(_clip, second));
    const QString out = _tmp->filePath(QStringLiteral("batch"));
    MainWindow window;
    auto *convert = qobject_cast<BatchToolPage *>(test::page_of(window, "convert"));
    // The inputs lie in different folders but have different names, so their outputs do not
    // collide in the shared folder.
    QVERIFY(test::prepare_batch_page(*convert, {_clip, second}, out));
    QVERIFY(test::start_and_wait(convert->runner));
    QVERIFY(convert->runner->status_label->text().startsWith(QStringLiteral("✅")));
    const QString text = QString::fromLocal8Bit(test::read_file(log));
    QCOMPARE(text.count(QStringLiteral("Job on the convert page succeeded")), 1);
    // The record's lines are the outcome, both outputs in the order of the inputs, then one
    // command for each input in the same order.
    const QStringList lines =
        text.mid(text.indexOf(QStringLiteral("Job on the convert"))).split('\n');
    QCOMPARE(lines.at(1), QStringLiteral("output: ") + out + QStringLiteral("/clip.mp4"));
    QCOMPARE(lines.at(2), QStringLiteral("output: ") + out + QStringLiteral("/second.mp4"));
    QVERIFY(lines.at(3).contains(_clip));
    QVERIFY(lines.at(4).contains(second));
}

void TestRememberedChoices::a_job_record_keeps_to_its_lines_data()
{
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("expected");

    // A line break followed by text shaped exactly like the start of a real record. forged_text is
    // the same text with the break written as a backslash and an n, which is how it must appear in
    // the log.
    const QString forged = QStringLiteral(
        "\n2026-01-01 00:00:00,000 [INFO] Job on the trim page succeeded after 1.0 s: Done!");
    const QString forged_text = QStringLiteral(
        "\\n2026-01-01 00:00:00,000 [INFO] Job on the trim page succeeded after 1.0 s: Done!");
    const QString head = QStringLiteral("Job on the convert page failed after 1.0 s: ");
    // The raw name and its logged form. A name with a control character is put in quotes and
    // escaped, on the output line and in the command alike.
    const QString out = QStringLiteral("/out/in") + forged + QStringLiteral(".mp4");
    const QString out_text = QStringLiteral("\"/out/in") + forged_text + QStringLiteral(".mp4\"");
    QTest::newRow("line break in an output")
        << QStringList{out} << QStringList{"-i", "/media/in.mov", out} << "boom"
        << QStringList{head + "boom",
                       "output: " + out_text,
                       "command: ffmpeg -i /media/in.mov " + out_text};
    // Here only the input has the break, so the output line stays plain while the argument is
    // quoted.
    QTest::newRow("line break in an argument")
        << QStringList{"/out/in.mp4"}
        << QStringList{"-i", "/media/in" + forged + ".mov", "/out/in.mp4"} << "boom"
        << QStringList{head + "boom",
                       "output: /out/in.mp4",
                       "command: ffmpeg -i \"/media/in" + forged_text + ".mov\" /out/in.mp4"};
    // Carriage return and tab have short escapes; escape and delete are written as \x1b and \x7f.
    // In the input literals the character after such a code must not be a hex digit, or the
    // compiler would read it as part of the code.
    QTest::newRow("carriage return, tab, escape and delete in an output")
        << QStringList{"/out/a\r\tb\x1b[31m\x7f.mp4"}
        << QStringList{"-i", "/media/in.mov", "/out/a\r\tb\x1b[31m\x7f.mp4"} << "boom"
        << QStringList{head + "boom",
                       R"(output: "/out/a\r\tb\x1b[31m\x7f.mp4")",
                       R"(command: ffmpeg -i /media/in.mov "/out/a\r\tb\x1b[31m\x7f.mp4")"};
    // An output without control characters is written as it is, so its path can be copied from the
    // log. The command follows its own rule: a backslash puts the argument in quotes and is
    // doubled.
    QTest::newRow("backslashes of a plain output kept")
        << QStringList{R"(C:\new\clip.mp4)"}
        << QStringList{"-i", R"(C:\in.mov)", R"(C:\new\clip.mp4)"} << "boom"
        << QStringList{head + "boom",
                       R"(output: C:\new\clip.mp4)",
                       R"(command: ffmpeg -i "C:\\in.mov" "C:\\new\\clip.mp4")"};
    // Inside quotes a backslash of the path is doubled, so the \n of the line break cannot be
    // mistaken for a folder separator followed by an n.
    QTest::newRow("backslash beside a line break doubled")
        << QStringList{"C:\\new\nclip.mp4"} << QStringList{"-i", "/media/in.mov"} << "boom"
        << QStringList{
               head + "boom", R"(output: "C:\\new\nclip.mp4")", "command: ffmpeg -i /media/in.mov"};
    // The name itself begins and ends with a quote and contains a backslash and an n, not a line
    // break. Left plain it would read like an escaped name, so it gets quotes of its own.
    QTest::newRow("output starting with a quote quoted")
        << QStringList{R"("a\nb")"} << QStringList{"-i", "/media/in.mov"} << "boom"
        << QStringList{head + "boom", R"(output: "\"a\\nb\"")", "command: ffmpeg -i /media/in.mov"};
    // The message is escaped like the names but gets no quotes around it.
    QTest::newRow("line break in the final message")
        << QStringList{"/out/in.mp4"} << QStringList{"-i", "/media/in.mov", "/out/in.mp4"}
        << "ffmpeg finished, but the output file is missing: in" + forged
        << QStringList{head + "ffmpeg finished, but the output file is missing: in" + forged_text,
                       "output: /out/in.mp4",
                       "command: ffmpeg -i /media/in.mov /out/in.mp4"};
}

// A file name with a line break forged records in the log: the lines after it carried a date and a
// level of their own.
void TestRememberedChoices::a_job_record_keeps_to_its_lines()
{
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, command);
    QFETCH(QString, message);
    QFETCH(QStringList, expected);

    const QString log = _setup_logging();
    // Builds the record directly, without a window or a job, so that the names need not exist on
    // disk. 1000 ms must appear as "1.0 s".
    const JobLogEntry entry{.page = QStringLiteral("convert"),
                            .commands = {command},
                            .outputs = outputs,
                            .outcome = JobLogEntry::Outcome::Failed,
                            .message = message,
                            .elapsed_ms = 1000};
    write_log_record(job_log_level(entry.outcome), job_log_message(entry));

    const QString text = QString::fromLocal8Bit(test::read_file(log));
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    // The final line break is cut off first; otherwise the split would add an empty last line and
    // the comparison would fail.
    QStringList lines = text.chopped(1).split(QLatin1Char('\n'));
    const QRegularExpression record_start(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \[[A-Z]+\] )"));
    // Exactly one line may begin with a date, a time and a level. A break written raw from the
    // forged text would make it two.
    QCOMPARE(lines.filter(record_start).size(), 1);
    const QRegularExpressionMatch start = record_start.match(lines.first());
    QVERIFY2(start.hasMatch(), qPrintable(text));
    QVERIFY(start.captured().endsWith(QStringLiteral(" [ERROR] ")));
    // Removes the date and level, which expected leaves out. The comparison then covers the whole
    // file, so an extra line fails as well.
    lines.first().remove(0, start.capturedLength());
    QCOMPARE(lines, expected);
}

// End to end: a preset and an output folder chosen in one run are what the next run's start uses.
void TestRememberedChoices::a_remembered_preset_and_folder_run_a_job()
{
    const QString renders = _tmp->filePath(QStringLiteral("renders"));
    QVERIFY(QDir().mkpath(renders));
    // Picks the first preset with this extension rather than a fixed index, so the name and codec
    // of the output are known whatever the order of the list.
    const auto audio = std::find_if(PRESETS.begin(), PRESETS.end(), [](const Preset &preset) {
        return preset.extension == QLatin1String(".mp3");
    });
    QVERIFY(audio != PRESETS.end());
    {
        MainWindow window;
        auto *presets = qobject_cast<PresetsPage *>(test::page_of(window, "presets"));
        QVERIFY(test::select_preset(*presets, audio->name));
        presets->output->folder_dialog = [&](const QString &, const QString &) { return renders; };
        QTest::mouseClick(presets->output->browse_btn, Qt::LeftButton);
    }
    // Nothing is chosen in this window, neither preset nor folder; the clip is all it is given
    // before the start.
    MainWindow window;
    auto *presets = qobject_cast<PresetsPage *>(test::page_of(window, "presets"));
    test::drop_files(presets->drop, {_clip});
    QVERIFY(test::wait_for_probe(presets));
    QVERIFY(test::start_and_wait(presets->runner));
    QVERIFY2(presets->runner->status_label->text().startsWith(QStringLiteral("✅")),
             qPrintable(presets->runner->status_label->text()));
    // Each part of the path has its own source: the folder from the stored choice, the name from
    // the clip, the extension from the stored preset. The codec is then read from the file itself.
    const QString made = renders + QStringLiteral("/clip.mp3");
    QCOMPARE(test::probe_entry(made, "stream=codec_name", "a:0"), QStringLiteral("mp3"));
}

// Supplies main() with an application object for the widgets. The .moc file has to be included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRememberedChoices)
#include "test_remembered_choices.moc"

#include "app/engine/commands/output_paths.h"
#include "app/engine/process/job.h"
#include "app/pages/audio.h"
#include "app/pages/convert.h"
#include "app/pages/filters.h"
#include "app/pages/merge.h"
#include "app/pages/metadata.h"
#include "app/pages/presets.h"
#include "app/pages/resize.h"
#include "app/pages/screenshots.h"
#include "app/pages/trim.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "app/widgets/common/subtitle_track_selector.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace reelsmith;

// Every page that takes files, run end to end on inputs whose names hold characters that command
// lines, filter graphs, list files and image-name patterns treat specially. Each run either
// writes exactly the expected files into the chosen output folder or is refused with a clear
// message; no other file anywhere is written or changed.
class TestHostileNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void runs_inside_the_output_folder_data();
    void runs_inside_the_output_folder();

private:
    QTemporaryDir _dir;
    QString _clip;
    QString _working_folder;
    int _row = 0;
};

namespace {

// The page runs of the matrix.
enum class Run {
    Presets,
    Convert,
    BurnSubtitles,
    Trim,
    Audio,
    Filters,
    Stabilize,
    MergeCopy,
    MergeReencode,
    Resize,
    ScreenshotSingle,
    ScreenshotInterval,
    ScreenshotAll,
    Metadata,
};

struct HostileName
{
    const char *label = "";
    QString stem;
    QString extension; // of the input, as written
};

QString bytes_of(int count, const QString &unit)
{
    QString text;
    while (text.toUtf8().size() + unit.toUtf8().size() <= count)
        text += unit;
    return text;
}

QList<HostileName> hostile_names()
{
    // 250 bytes in all: three-byte CJK characters, then ASCII up to the length, then ".mp4".
    const QString cjk = bytes_of(60, QStringLiteral("長"));
    const QString long_stem = cjk + QString(246 - cjk.toUtf8().size(), u'x');
    return {
        {"apostrophe", QStringLiteral("it's a take"), QStringLiteral(".mp4")},
        {"double quote", QStringLiteral("say \"cheese\""), QStringLiteral(".mp4")},
        {"colon", QStringLiteral("file:12:30"), QStringLiteral(".mp4")},
        {"percent", QStringLiteral("100% take%d"), QStringLiteral(".mp4")},
        {"%04d", QStringLiteral("take%04d"), QStringLiteral(".mp4")},
        {"brackets", QStringLiteral("[draft] take [1]"), QStringLiteral(".mp4")},
        {"comma semicolon", QStringLiteral("a,b;c"), QStringLiteral(".mp4")},
        {"leading dash", QStringLiteral("-y take"), QStringLiteral(".mp4")},
        {"blanks at both ends", QStringLiteral(" take"), QStringLiteral(".mp4 ")},
        {"backslash", QStringLiteral("back\\slash\\"), QStringLiteral(".mp4")},
        {"cjk emoji accents", QStringLiteral("東京 🎬 Cafe\u0301 ñ"), QStringLiteral(".mp4")},
        {"250 bytes", long_stem, QStringLiteral(".mp4")},
        {"line break", QStringLiteral("line\nbreak"), QStringLiteral(".mp4")},
    };
}

struct PageRun
{
    const char *label;
    Run run;
    // The files the run writes into the output folder for an input of that stem and extension.
    std::function<QStringList(const QString &stem, const QString &extension)> outputs;
};

QList<PageRun> page_runs()
{
    const auto with = [](const QString &extension) {
        return [extension](const QString &stem, const QString &) {
            return QStringList{stem + extension};
        };
    };
    // The input's extension, without the blanks that would follow it: ffmpeg knows no format for
    // ".mp4 ", and the page said "Unable to find a suitable output format".
    const auto own_extension = [](const QString &stem, const QString &extension) {
        QString kept = extension;
        while (kept.endsWith(u' '))
            kept.chop(1);
        return QStringList{stem + kept};
    };
    return {
        {"presets FFV1", Run::Presets, with(QStringLiteral(".mkv"))},
        {"convert", Run::Convert, with(QStringLiteral(".mp4"))},
        {"convert burning subtitles", Run::BurnSubtitles, with(QStringLiteral(".mp4"))},
        {"trim", Run::Trim, own_extension},
        {"audio", Run::Audio, with(QStringLiteral(".mp3"))},
        {"filters", Run::Filters, with(QStringLiteral(".mp4"))},
        {"filters stabilize", Run::Stabilize, with(QStringLiteral(".mp4"))},
        {"merge copy", Run::MergeCopy, with(QStringLiteral(".mp4"))},
        {"merge re-encode", Run::MergeReencode, with(QStringLiteral(".mp4"))},
        {"resize", Run::Resize, with(QStringLiteral(".mp4"))},
        {"screenshot single", Run::ScreenshotSingle, with(QStringLiteral(".png"))},
        {"screenshot interval", Run::ScreenshotInterval, with(QStringLiteral("_0001.png"))},
        {"screenshot all frames", Run::ScreenshotAll, with(QStringLiteral("_000001.png"))},
        {"metadata", Run::Metadata, own_extension},
    };
}

const PageRun &page_run(Run run)
{
    static const QList<PageRun> runs = page_runs();
    for (const PageRun &candidate : runs) {
        if (candidate.run == run)
            return candidate;
    }
    qFatal("no page run");
}

// A page set up for one run.
struct DrivenPage
{
    std::unique_ptr<ToolPage> page;
    // Sets what can only be chosen once the input is probed; false when that failed.
    std::function<bool(const QString &input)> after_drop = [](const QString &) { return true; };
};

// The page of a run with its options chosen; false in ok when an option could not be set.
DrivenPage page_for(Run run, bool *ok)
{
    *ok = true;
    switch (run) {
    case Run::Presets: {
        auto page = std::make_unique<PresetsPage>();
        *ok = test::select_preset(*page, QStringLiteral("MKV Lossless (FFV1)"));
        return {std::move(page)};
    }
    case Run::Convert:
        return {std::make_unique<ConvertPage>()};
    case Run::BurnSubtitles: {
        DrivenPage driven{std::make_unique<ConvertPage>()};
        auto *page = static_cast<ConvertPage *>(driven.page.get());
        // An external subtitle file named like the input, whose path goes into the filter text.
        driven.after_drop = [page](const QString &input) {
            if (!test::wait_for_probe(page))
                return false;
            page->subtitles->burn_subtitles->setChecked(true);
            page->subtitles->subtitle_file->setText(_with_extension(input, QStringLiteral(".srt")));
            return test::choose_subtitle_track(page->subtitles, QStringLiteral("External"));
        };
        return driven;
    }
    case Run::Trim: {
        auto page = std::make_unique<TrimPage>();
        page->duration_input->setText(QStringLiteral("0.4"));
        return {std::move(page)};
    }
    case Run::Audio:
        return {std::make_unique<AudioPage>()};
    case Run::Filters:
    case Run::Stabilize: {
        auto page = std::make_unique<FiltersPage>();
        *ok = test::tick_filter(*page,
                                run == Run::Filters ? QStringLiteral("Mirror Horizontal")
                                                    : QStringLiteral("Stabilize (vidstabdetect)"));
        return {std::move(page)};
    }
    case Run::MergeCopy:
    case Run::MergeReencode: {
        auto page = std::make_unique<MergePage>();
        page->reencode->setChecked(run == Run::MergeReencode);
        return {std::move(page)};
    }
    case Run::Resize: {
        auto page = std::make_unique<ResizePage>();
        page->custom_w->setText(QStringLiteral("80"));
        page->custom_h->setText(QStringLiteral("-2"));
        return {std::move(page)};
    }
    case Run::ScreenshotSingle: {
        auto page = std::make_unique<ScreenshotsPage>();
        page->timestamp->setText(QStringLiteral("00:00:00.200"));
        return {std::move(page)};
    }
    case Run::ScreenshotInterval:
    case Run::ScreenshotAll: {
        auto page = std::make_unique<ScreenshotsPage>();
        *ok = test::select_value(page->mode,
                                 run == Run::ScreenshotInterval ? QStringLiteral("interval")
                                                                : QStringLiteral("all"));
        page->interval->setValue(1);
        return {std::move(page)};
    }
    case Run::Metadata: {
        auto page = std::make_unique<MetadataPage>();
        page->custom_tags->setText(QStringLiteral("comment=hostile"));
        return {std::move(page)};
    }
    }
    *ok = false;
    return {};
}

// Every file and folder below root: relative path, then size and SHA-1 for a file.
QMap<QString, QString> checksum_listing(const QString &root)
{
    QMap<QString, QString> listing;
    const QDir base(root);
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(path);
        if (info.isDir() && !info.isSymLink()) {
            listing.insert(relative + u'/', QString());
            continue;
        }
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        listing.insert(relative,
                       QString::number(info.size()) + u' ' +
                           QString::fromLatin1(hash.result().toHex()));
    }
    return listing;
}

// The listing's entries, one line each, a line break in a name shown as "\n".
QStringList entries(const QMap<QString, QString> &listing)
{
    QStringList lines;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        lines << QString(it.key()).replace(u'\n', QStringLiteral("\\n")) + u' ' + it.value();
    return lines;
}

// What the image writer would make of name as a pattern for frame 1 ("%04d" as 0001, "%d" as 1,
// "%%" as "%"); name itself when it holds no pattern it could expand.
QString expanded_for_frame_one(const QString &name)
{
    QString result;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) != u'%' || i + 1 >= name.size()) {
            result += name.at(i);
            continue;
        }
        if (name.at(i + 1) == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int width = 0;
        while (j < name.size() && name.at(j).isDigit())
            width = width * 10 + name.at(j++).digitValue();
        if (j < name.size() && name.at(j) == u'd') {
            result += QStringLiteral("1").rightJustified(width, u'0');
            i = j;
        } else {
            result += name.at(i);
        }
    }
    return result;
}

bool plant(const QString &path)
{
    return QFileInfo::exists(path) ||
           test::write_file(path, QByteArrayLiteral("decoy: must stay as it is\n"));
}

} // namespace

void TestHostileNames::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    // Half a second at 160x120 with a key frame every five frames, and a tone.
    _clip = _dir.filePath(QStringLiteral("fixture.mp4"));
    QVERIFY(test::make_clip(_clip,
                            0.5,
                            {"-c:v",
                             "libx264",
                             "-preset",
                             "ultrafast",
                             "-g",
                             "5",
                             "-pix_fmt",
                             "yuv420p",
                             "-c:a",
                             "aac",
                             "-shortest"},
                            true,
                            QStringLiteral("160x120")));

    // The process works in a folder of decoys: what vidstabdetect writes by default, and files
    // named like outputs, where a path that lost its folder would land.
    _working_folder = _dir.filePath(QStringLiteral("working"));
    QVERIFY(QDir().mkpath(_working_folder));
    QVERIFY(plant(QDir(_working_folder).filePath(QStringLiteral("transforms.trf"))));
    for (const HostileName &name : hostile_names()) {
        for (const PageRun &run : page_runs()) {
            for (const QString &output : run.outputs(name.stem, name.extension)) {
                for (const QString &decoy : {output, expanded_for_frame_one(output)}) {
                    if (decoy.toUtf8().size() <= 255)
                        QVERIFY(plant(QDir(_working_folder).filePath(decoy)));
                }
            }
        }
    }
    QVERIFY(QDir::setCurrent(_working_folder));
}

void TestHostileNames::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestHostileNames::runs_inside_the_output_folder_data()
{
    QTest::addColumn<int>("run");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("folder");      // the output folder's name
    QTest::addColumn<QString>("taken");       // a file already in the output folder, or ""
    QTest::addColumn<QStringList>("outputs"); // new files in the output folder; none when refused
    QTest::addColumn<QString>("status");      // the job panel's final status
    QTest::addColumn<QString>("reason");      // what the log must say when ffmpeg failed

    const QString done = QStringLiteral("✅  Done!");
    const QString out = QStringLiteral("out");
    for (const PageRun &run : page_runs()) {
        if (run.run == Run::ScreenshotAll) // a dozen images a run: only where it differs
            continue;
        for (const HostileName &name : hostile_names()) {
            QStringList outputs = run.outputs(name.stem, name.extension);
            QString status = done;
            QString reason;
            const bool line_break = name.stem.contains(u'\n');
            if (run.run == Run::MergeCopy && line_break) {
                outputs.clear();
                status = QStringLiteral("❌  Cannot merge 'line break.mp4' by stream copy: its "
                                        "path holds a line break. Rename it or choose Re-encode.");
            }
            QTest::addRow("%s × %s", run.label, name.label)
                << int(run.run) << name.stem << name.extension << out << QString() << outputs
                << status << reason;
        }
    }

    // Faults the matrix found, each pinned down by one more row. (Its own row "screenshot
    // interval × %04d" read the name as the number pattern and wrote take0001.png over the file of
    // that name.)
    const QString pattern = QStringLiteral("take%04d");
    // Read as the number pattern, a "%04d" in the folder's name wrote the series into the folder
    // out0001 beside the chosen one.
    QTest::newRow("screenshot interval × %04d in the output folder's name")
        << int(Run::ScreenshotInterval) << QStringLiteral("Holiday") << QStringLiteral(".mp4")
        << QStringLiteral("out%04d") << QString() << QStringList{QStringLiteral("Holiday_0001.png")}
        << done << QString();
    // With a "%0" in the name no first image was looked for, so an earlier series was overwritten.
    QTest::newRow("screenshot interval × %04d, first image already there")
        << int(Run::ScreenshotInterval) << pattern << QStringLiteral(".mp4") << out
        << pattern + QStringLiteral("_0001.png") << QStringList()
        << QStringLiteral("❌  'take%04d_0001.png' already exists in the output folder. Select "
                          "another folder.")
        << QString();
    // ffmpeg failed on the numbered name with no more than "Input/output error".
    HostileName longest;
    for (const HostileName &name : hostile_names()) {
        if (name.stem.size() > longest.stem.size())
            longest = name;
    }
    QTest::newRow("screenshot all frames × 250 bytes")
        << int(Run::ScreenshotAll) << longest.stem << longest.extension << out << QString()
        << QStringList()
        << QStringLiteral("❌  '%1_000001.png' is too long for a file name (257 bytes, at most "
                          "255). Rename the input file.")
               .arg(longest.stem)
        << QString();
    // vidstabdetect wrote its transforms over a file of that name beside the output; they go to a
    // new file of the temporary folder now, and the one beside the output stays as it was.
    QTest::newRow("filters stabilize × transforms-like file beside the output")
        << int(Run::Stabilize) << QStringLiteral("it's a take") << QStringLiteral(".mp4") << out
        << QStringLiteral("it's a take.trf") << QStringList{QStringLiteral("it's a take.mp4")}
        << done << QString();
}

void TestHostileNames::runs_inside_the_output_folder()
{
    QFETCH(int, run);
    QFETCH(QString, stem);
    QFETCH(QString, extension);
    QFETCH(QString, folder);
    QFETCH(QString, taken);
    QFETCH(QStringList, outputs);
    QFETCH(QString, status);
    QFETCH(QString, reason);

    // Each row in folders of its own: the input, the output folder, the temporary folder (where
    // stream-copy merges write their list of files).
    const QDir root(_dir.filePath(QStringLiteral("row %1").arg(++_row)));
    const QString in = root.filePath(QStringLiteral("in"));
    const QString out = root.filePath(folder);
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(in) && QDir().mkpath(out) && QDir().mkpath(tmp));
    test::EnvironmentGuard temporary("TMPDIR", QFile::encodeName(tmp));

    const QString input = QDir(in).filePath(stem + extension);
    QVERIFY(QFile::copy(_clip, input));
    if (run == int(Run::BurnSubtitles))
        QVERIFY(test::write_subrip(_with_extension(input, QStringLiteral(".srt"))));
    QStringList inputs{input};
    const bool merge = run == int(Run::MergeCopy) || run == int(Run::MergeReencode);
    if (merge) {
        inputs << QDir(in).filePath(stem + QStringLiteral(" 2") + extension);
        QVERIFY(QFile::copy(_clip, inputs.last()));
    }

    // Decoys: the outputs beside the input and in the temporary folder, and what a name read as
    // an image pattern would become, in the folder where that would land.
    const QStringList planned =
        page_run(Run(run)).outputs(stem, extension) + QStringList{stem + QStringLiteral(".png")};
    const QString expanded_out = root.filePath(expanded_for_frame_one(folder));
    const auto plant_in = [&input](const QString &where, const QString &name) {
        const QString path = QDir(where).filePath(name);
        if (path == input || name.toUtf8().size() > 255)
            return true;
        return QDir().mkpath(where) && plant(path);
    };
    for (const QString &name : planned) {
        const QString expanded = expanded_for_frame_one(name);
        QVERIFY(plant_in(in, name) && plant_in(tmp, name));
        if (expanded != name)
            QVERIFY(plant_in(in, expanded) && plant_in(out, expanded));
        if (expanded_out != out)
            QVERIFY(plant_in(expanded_out, name) && plant_in(expanded_out, expanded));
    }
    QVERIFY(plant(QDir(out).filePath(QStringLiteral("transforms.trf"))));
    if (!taken.isEmpty())
        QVERIFY(plant(QDir(out).filePath(taken)));

    const QMap<QString, QString> before = checksum_listing(root.path());
    const QMap<QString, QString> working_before = checksum_listing(_working_folder);

    bool ok = false;
    DrivenPage driven = page_for(Run(run), &ok);
    QVERIFY(ok);
    QVERIFY(test::choose_inputs(*driven.page, merge ? inputs : QStringList{input}, out));
    QVERIFY(driven.after_drop(input));
    ProcessRunner *runner = test::runner_of(*driven.page);
    QVERIFY(test::start_and_wait(runner));
    if (Job *job = driven.page->current_job())
        QVERIFY(job->wait(30000));

    const QString log = runner->log->toPlainText();
    QVERIFY2(runner->status_label->text() == status,
             qPrintable(runner->status_label->text() + u'\n' + log.right(1500)));
    if (!reason.isEmpty())
        QVERIFY2(log.contains(reason), qPrintable(log.right(1500)));

    // Nothing was changed or removed, and only the outputs were added, inside the output folder.
    QCOMPARE(entries(checksum_listing(_working_folder)), entries(working_before));
    QMap<QString, QString> after = checksum_listing(root.path());
    QStringList added;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            added << it.key();
    }
    for (const QString &name : added)
        after.remove(name);
    QCOMPARE(entries(after), entries(before));
    QStringList expected;
    for (const QString &name : outputs)
        expected << folder + u'/' + name;
    expected.sort();
    added.sort();
    QCOMPARE(added, expected);

    // Each output is what the page makes.
    for (const QString &name : outputs) {
        const QString path = QDir(out).filePath(name);
        // ffprobe, too, reads an image's name as a pattern unless told not to: it probed the
        // decoy take0001.png for take%04d.png.
        QStringList probe{QStringLiteral("-v"), QStringLiteral("error")};
        if (name.endsWith(QLatin1String(".png")))
            probe << QStringLiteral("-pattern_type") << QStringLiteral("none");
        probe << QStringLiteral("-show_entries")
              << QStringLiteral("stream=codec_type,width:format=duration") << QStringLiteral("-of")
              << QStringLiteral("default=noprint_wrappers=1") << path;
        QString facts;
        QCOMPARE(test::run_program(QStringLiteral("ffprobe"), probe, &facts), 0);
        const QStringList lines = facts.split(u'\n', Qt::SkipEmptyParts);
        const bool audio_only = run == int(Run::Audio);
        QVERIFY2(lines.contains(QStringLiteral("codec_type=video")) != audio_only,
                 qPrintable(facts));
        if (!audio_only) {
            const QString width =
                run == int(Run::Resize) ? QStringLiteral("80") : QStringLiteral("160");
            QVERIFY2(lines.contains(QStringLiteral("width=") + width), qPrintable(facts));
        }
        if (merge)
            QVERIFY2(lines.last().mid(9).toDouble() > 0.8, qPrintable(facts));
    }
}

QTEST_MAIN(TestHostileNames)
#include "test_hostile_names.moc"

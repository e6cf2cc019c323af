// Builds the main window under the offscreen platform, with the application's look, and saves a
// picture of it.
//
//     render_window OUTPUT.png [PAGE_KEY] [--assets DIR] [--placeholder-pages]
//
// --placeholder-pages fills the sidebar with all eleven rows, each with an empty page, to look at
// the navigation before every page class exists.
// The window reads its images from assets/ beside this executable; when that folder is missing,
// the files of DIR (default: the assets/ folder beside the program in the build folder) are copied
// there first.

#include "app/main_window.h"
#include "app/pages/page.h"
#include "app/startup.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTextStream>

namespace reelsmith {

namespace {

void provide_assets(const QString &source)
{
    const QDir target(QCoreApplication::applicationDirPath() + QStringLiteral("/assets"));
    if (target.exists())
        return;
    const QDir from(source);
    if (!from.exists())
        return;
    QDir().mkpath(target.path());
    for (const QString &name : from.entryList(QDir::Files))
        QFile::copy(from.filePath(name), target.filePath(name));
}

std::vector<PageDef> placeholder_pages()
{
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("presets"), QStringLiteral("Presets")},
        {QStringLiteral("convert"), QStringLiteral("Convert")},
        {QStringLiteral("trim"), QStringLiteral("Trim / Cut")},
        {QStringLiteral("audio"), QStringLiteral("Audio")},
        {QStringLiteral("filters"), QStringLiteral("Filters")},
        {QStringLiteral("merge"), QStringLiteral("Merge")},
        {QStringLiteral("resize"), QStringLiteral("Resize")},
        {QStringLiteral("screenshots"), QStringLiteral("Screenshots")},
        {QStringLiteral("metadata"), QStringLiteral("Metadata")},
        {QStringLiteral("advanced"), QStringLiteral("Advanced")},
        {QStringLiteral("about"), QStringLiteral("About")},
    };
    std::vector<PageDef> table;
    for (const auto &[key, label] : rows)
        table.push_back({key, label, [] { return new Page; }});
    return table;
}

} // namespace

} // namespace reelsmith

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    reelsmith::apply_application_look(app);

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QString assets = QCoreApplication::applicationDirPath() + QStringLiteral("/../assets");
    const qsizetype option = args.indexOf(QStringLiteral("--assets"));
    if (option >= 0 && option + 1 < args.size()) {
        assets = args.at(option + 1);
        args.remove(option, 2);
    }
    const bool placeholders = args.removeAll(QStringLiteral("--placeholder-pages")) > 0;
    if (args.isEmpty() || args.size() > 2) {
        QTextStream(stderr)
            << "usage: render_window OUTPUT.png [PAGE_KEY] [--assets DIR] [--placeholder-pages]\n";
        return 2;
    }
    reelsmith::provide_assets(assets);

    reelsmith::MainWindow window(placeholders ? reelsmith::placeholder_pages()
                                              : reelsmith::PAGE_DEFS);
    if (args.size() == 2)
        window._nav_to(args.at(1));
    window.show();
    // The picture shows what the search for ffmpeg found, not "Checking FFmpeg…".
    QDeadlineTimer settle(10000);
    while (window.checking_ffmpeg() && !settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    const QPixmap picture = window.grab();
    if (!picture.save(args.at(0))) {
        QTextStream(stderr) << "cannot write " << args.at(0) << "\n";
        return 1;
    }
    return 0;
}

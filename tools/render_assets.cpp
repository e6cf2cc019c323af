// Renders the vector artwork in assets/ to the image files the program loads:
// logo.svg -> logo.png (720 x 200) and icon.svg -> icon.ico (256 x 256).
//
//     render_assets ASSETS_DIR
//
// With --icons it renders the application icon for a desktop's icon theme instead:
// OUT_DIR/N x N/apps/NAME.png for the usual sizes N.
//
//     render_assets --icons ICON.svg OUT_DIR NAME

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace reelsmith {

namespace {

// Draws the SVG over the whole of a transparent image and encodes that as format, whatever the
// ending of target. On failure it prints the reason to stderr and returns false, so callers only
// combine the results.
bool render(const QString &source,
            const QString &target,
            const QSize &size,
            const QByteArray &format)
{
    QTextStream err(stderr);
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        err << "cannot read " << source << "\n";
        return false;
    }
    // A new QImage holds uninitialised pixels, so without the fill the areas the artwork leaves
    // open would show garbage.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read for writing.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The rectangle is the full image, so artwork of other proportions is stretched to fit,
        // not letterboxed.
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
    }
    QImageWriter writer(target, format);
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
        err << "cannot write " << target << ": " << writer.errorString() << "\n";
        return false;
    }
    return true;
}

} // namespace

} // namespace reelsmith

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first. Offscreen needs no display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    // The program name counts as the first argument: five means --icons and its three values.
    if (args.size() == 5 && args.at(1) == QLatin1String("--icons")) {
        bool ok = true;
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            // %2 stands twice and one arg fills both: OUT_DIR "out" and size 16 give
            // out/16x16/apps.
            const QDir folder(QStringLiteral("%1/%2x%2/apps").arg(args.at(3)).arg(size));
            // ok stands last so that one failed size doesn't short-circuit the sizes after it.
            ok = QDir().mkpath(folder.path()) &&
                 reelsmith::render(args.at(2),
                                   folder.filePath(args.at(4) + QStringLiteral(".png")),
                                   QSize(size, size),
                                   "png") &&
                 ok;
        }
        return ok ? 0 : 1;
    }
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: render_assets ASSETS_DIR\n"
                               "       render_assets --icons ICON.svg OUT_DIR NAME\n";
        return 2;
    }
    const QDir assets(args.at(1));
    const bool logo = reelsmith::render(assets.filePath(QStringLiteral("logo.svg")),
                                        assets.filePath(QStringLiteral("logo.png")),
                                        QSize(720, 200),
                                        "png");
    // Rendered even when the logo failed, so one run reports both problems.
    const bool icon = reelsmith::render(assets.filePath(QStringLiteral("icon.svg")),
                                        assets.filePath(QStringLiteral("icon.ico")),
                                        QSize(256, 256),
                                        "ico");
    return logo && icon ? 0 : 1;
}

// Renders the vector artwork in assets/ to the image files the program loads:
// logo.svg -> logo.png (720 x 200) and icon.svg -> icon.ico (256 x 256).
//
//     render_assets ASSETS_DIR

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
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: render_assets ASSETS_DIR\n";
        return 2;
    }
    const QDir assets(args.at(1));
    const bool logo = reelsmith::render(assets.filePath(QStringLiteral("logo.svg")),
                                        assets.filePath(QStringLiteral("logo.png")),
                                        QSize(720, 200),
                                        "png");
    const bool icon = reelsmith::render(assets.filePath(QStringLiteral("icon.svg")),
                                        assets.filePath(QStringLiteral("icon.ico")),
                                        QSize(256, 256),
                                        "ico");
    return logo && icon ? 0 : 1;
}

#include "ui/art.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>

namespace qex::art {

namespace {

// The pictures are PNGs of our own, read by Qt's own PNG reader. Left to detect the format,
// a reader first loads every image plugin installed and asks each whether it wants the file:
// more work than decoding all the window's pictures, and all before the first frame.
QPixmap readPng(const QString &file)
{
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImageReader(&reader);
}

} // namespace

QPixmap picture(const QString &name)
{
    const QString file = QStringLiteral(":/art/%1.png").arg(name);
    // The highest ratio of all screens, so a window moved to the sharper one stays sharp.
    const qreal screenRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Qt's own lookup, the one QIcon uses: "name@2x.png" for any ratio above 1, so 1.5 too,
    // which then scales down from 2x rather than up from 1x. It honours
    // QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING.
    qreal pictureRatio = 1.0;
    QPixmap pixmap = readPng(qt_findAtNxFile(file, screenRatio, &pictureRatio));
    if (pixmap.isNull())
        return readPng(file);
    // Reading a "@2x" name sets the ratio already; said once more, it does not hang on a file name.
    pixmap.setDevicePixelRatio(pictureRatio);
    return pixmap;
}

QIcon applicationIcon()
{
    QIcon icon;
    // Qt 6.4 reads every file here, sizes given or not.
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/art/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace qex::art

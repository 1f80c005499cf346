#include "bitimage/BmpExport.h"

#include "app/AtomicFile.h"
#include "bitimage/Canvas.h"

#include <QBuffer>

QImage BitImageAreaPicture(const Canvas& canvas, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // 96 dots per inch whatever the screen says, so that the program and the command-line tool
    // (which has no screen) write the same file.
    picture.setDotsPerMeterX(BmpDotsPerMeter);
    picture.setDotsPerMeterY(BmpDotsPerMeter);
    picture.fill(Qt::white); // where the canvas does not reach: paper, as the saved dots are
    const QImage& source = canvas.image();
    // The part of the area the canvas covers, copied scan line by scan line.
    const QRect covered = QRect(QPoint(0, 0), QSize(width, height)) & source.rect().translated(canvas.CanvasOrigin);
    for (int y = covered.top(); y <= covered.bottom(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(source.constScanLine(y - canvas.CanvasOrigin.y()));
        QRgb* to = reinterpret_cast<QRgb*>(picture.scanLine(y));
        std::copy_n(from + covered.left() - canvas.CanvasOrigin.x(), covered.width(), to + covered.left());
    }
    return picture;
}

bool WriteBmpFile(const QString& path, const QImage& picture, QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP")) {
        if (error)
            *error = QStringLiteral("The picture could not be encoded as BMP.");
        return false;
    }
    return WriteFileAtomically(path, bytes, error);
}

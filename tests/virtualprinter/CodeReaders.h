#pragma once

// Decoders that know nothing of the printer, reading codes from its receipts: zxing-cpp in the
// test itself (for tests that link it) and zbarimg as a separate program.

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace CodeReaders {

// The picture on white with a quiet zone of `margin` dots around it, as a reader sees it on paper.
inline QImage withMargin(const QImage& picture, int margin = 40)
{
    QImage out(picture.width() + 2 * margin, picture.height() + 2 * margin, QImage::Format_Grayscale8);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(margin, margin, picture);
    return out;
}

struct Read
{
    QString format; // empty: nothing read
    QByteArray bytes;
    QString text;
};

// The first code of the formats zxing-cpp finds. MaxiCode is read only from a picture holding the
// code alone (pure).
inline Read zxing(const QImage& picture, ZXing::BarcodeFormats formats, bool pure = false)
{
    const QImage grey = withMargin(picture);
    ZXing::DecodeHints hints;
    hints.setFormats(formats).setTryHarder(true).setIsPure(pure);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return {};
    const ZXing::ByteArray& raw = result.bytes();
    return {QString::fromLatin1(ZXing::ToString(result.format())),
            QByteArray(reinterpret_cast<const char*>(raw.data()), qsizetype(raw.size())),
            QString::fromStdString(result.text())};
}

// What zbarimg reads: "TYPE:data" lines, sorted.
inline QStringList zbar(const QImage& picture, const QString& folder)
{
    const QString path = folder + QStringLiteral("/codes.png");
    if (!withMargin(picture).save(path))
        return {QStringLiteral("cannot save %1").arg(path)};
    QProcess reader;
    reader.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), path});
    if (!reader.waitForFinished(20000))
        return {QStringLiteral("zbarimg did not run: %1").arg(reader.errorString())};
    QStringList found = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    found.sort();
    return found;
}

} // namespace CodeReaders

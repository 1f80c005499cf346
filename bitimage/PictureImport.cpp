#include "bitimage/PictureImport.h"

#include "bitimage/BitImage.h"
#include "bitimage/Canvas.h"
#include "bitimage/PictureEnd.h"
#include "bitimage/PictureRows.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <limits>

QSize BitImageSizeForPicture(QSize picture)
{
    auto fit = [](int size, int maximum) {
        if (size % 8 != 0)
            size = size / 8 * 8 + 8;
        return std::clamp(size, BitImageLimits::MinSize, maximum);
    };
    return {fit(picture.width(), BitImageLimits::MaxWidth), fit(picture.height(), BitImageLimits::MaxHeight)};
}

QString OversizeNote(QSize picture)
{
    if (picture.isEmpty() ||
        (picture.width() <= BitImageLimits::MaxWidth && picture.height() <= BitImageLimits::MaxHeight))
        return {};
    const QSize frame = BitImageSizeForPicture(picture);
    // The widest fit whose height still stays within the limit.
    const qint64 byHeight = qint64(picture.width()) * BitImageLimits::MaxHeight / picture.height();
    const int fit = int(std::clamp<qint64>(std::min<qint64>(byHeight, PictureFit::MaxWidth), PictureFit::MinWidth,
                                           PictureFit::MaxWidth));
    return QStringLiteral("The picture is %1 x %2 dots, larger than the largest bit image (%3 x %4): the frame "
                          "holds %5 x %6 of it. Set > Picture Dots, fit to %7 dots, holds it whole.")
        .arg(picture.width())
        .arg(picture.height())
        .arg(BitImageLimits::MaxWidth)
        .arg(BitImageLimits::MaxHeight)
        .arg(std::min(frame.width(), picture.width()))
        .arg(std::min(frame.height(), picture.height()))
        .arg(fit);
}

BitImage PictureBitImage(const QImage& picture, QSize size, DotChoice choice)
{
    // The canvas under the frame, and no more of it: a frame within the bit image limits lies
    // wholly on the program's canvas, so every dot of it is the back colour or the picture painted
    // over it, as Open paints it. Made and filled once.
    // An opaque picture that fills the frame is all the frame shows: no copy of it is needed.
    if (picture.format() == QImage::Format_RGB32 && picture.size() == size)
        return DotsOfPicture(picture, QPoint(0, 0), size, choice);
    QImage area(size, QImage::Format_RGB32);
    area.fill(qRgb(255, 255, 255)); // the back colour of a new canvas
    {
        QPainter painter(&area);
        painter.drawImage(0, 0, picture);
    }
    return DotsOfPicture(area, QPoint(0, 0), size, choice);
}

PictureLoadResult LoadPicture(const QString& path, int fitWidth)
{
    // The bytes are read once, so the file judged complete is the file decoded, even while it is
    // still being copied in.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PictureLoadResult::failed(file.errorString());
    const int limitMb = QImageReader::allocationLimit();
    const qint64 limitBytes = limitMb > 0 ? qint64(limitMb) * 1024 * 1024 : std::numeric_limits<qint64>::max();
    if (PictureRows::isPng(file.peek(8))) {
        // Read as it streams in: the file judged complete (up to its end chunk) is the file decoded.
        const PictureRowsResult rows = PictureRows::readPng(file, fitWidth, limitBytes);
        PictureLoadResult result = PictureLoadResult::failed(rows.error);
        result.picture = rows.picture;
        if (rows.tooLarge || rows.notJudged)
            result.tooLarge = rows.size;
        return result;
    }
    if (const QByteArray head = file.peek(14 + 40); fitWidth != PictureFit::Natural && PictureRows::isRowBmp(head)) {
        // A BMP too large to decode whole is fitted from the rows of its file.
        const qint64 width = qint32(qFromLittleEndian<quint32>(head.constData() + 18));
        const qint64 height = std::abs(qint64(qint32(qFromLittleEndian<quint32>(head.constData() + 22))));
        if (width * height * 4 > limitBytes) {
            const PictureRowsResult rows = PictureRows::readBmp(file, fitWidth);
            PictureLoadResult result = PictureLoadResult::failed(rows.error);
            result.picture = rows.picture;
            if (rows.notJudged)
                result.tooLarge = rows.size;
            return result;
        }
    }
    if (limitMb > 0 && file.size() > qint64(limitMb) * 1024 * 1024)
        return PictureLoadResult::failed(QStringLiteral("the picture file is too large"));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return PictureLoadResult::failed(file.errorString());
    file.close();
    switch (PictureEnd::judge(bytes)) {
    case PictureEnd::Judgement::CutShort:
        return PictureLoadResult::failed(QStringLiteral("the picture file is cut short"));
    case PictureEnd::Judgement::Impossible:
        return PictureLoadResult::failed(QStringLiteral("the picture's header gives sizes no picture file can have"));
    case PictureEnd::Judgement::Whole:
    case PictureEnd::Judgement::NotJudged:
        break;
    }

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize own = reader.size();
    const QSize natural = fitWidth != PictureFit::Natural ? own : QSize();
    const QSize decode = DecodeSizeForFit(natural, reader.format(), fitWidth);
    if (decode.isValid())
        reader.setScaledSize(decode);
    const QSize held = decode.isValid() ? decode : own;
    if (held.isValid() && qint64(held.width()) * held.height() * 4 > limitBytes) {
        PictureLoadResult refused = PictureLoadResult::failed(QStringLiteral("the picture is too large to hold whole"));
        refused.tooLarge = own;
        return refused;
    }
    PictureLoadResult result;
    result.picture = reader.read();
    if (result.picture.isNull())
        result.error = reader.errorString();
    else if (result.picture.width() <= 0 || result.picture.height() <= 0)
        result = PictureLoadResult::failed(QStringLiteral("The picture has no size."));
    else if (fitWidth != PictureFit::Natural) {
        // The fit follows the picture's own proportions, whatever size the decoder delivered.
        const QSize size = PictureFit::fittedSize(natural.isValid() ? natural : result.picture.size(), fitWidth);
        result.picture = FitPicture(result.picture, size);
        if (result.picture.isNull())
            result.error = QStringLiteral("The picture cannot be scaled.");
    }
    return result;
}

QString PictureFileFilter()
{
    struct Entry
    {
        const char* name;
        QStringList extensions;
    };
    const Entry entries[] = {
        {"BMP File", {QStringLiteral("bmp")}},    {"JPEG File ", {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {"GIF File", {QStringLiteral("gif")}},    {"Icon File", {QStringLiteral("ico")}},
        {"Cursor File", {QStringLiteral("cur")}}, {"PNG File", {QStringLiteral("png")}},
    };
    // The first filter, which the chooser starts on, shows every picture the program opens.
    QStringList filters{QString()};
    QStringList all;
    auto add = [&](const QString& name, const QStringList& extensions) {
        QStringList patterns;
        for (const QString& extension : extensions)
            patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
        filters << QStringLiteral("%1 (%2)").arg(name, patterns.join(u' '));
        all << patterns;
    };
    QSet<QString> listed;
    for (const Entry& entry : entries) {
        add(QLatin1String(entry.name), entry.extensions);
        for (const QString& extension : entry.extensions)
            listed.insert(extension);
    }
    listed.insert(QStringLiteral("jfif")); // a JPEG by another name
    // After them, every other format the image plugins read (WebP, TIFF, ...): one entry per kind.
    const QMap<QString, QString> names{
        {QStringLiteral("webp"), QStringLiteral("WebP File")},
        {QStringLiteral("tif"), QStringLiteral("TIFF File")},
        {QStringLiteral("tiff"), QStringLiteral("TIFF File")},
        {QStringLiteral("svg"), QStringLiteral("SVG File")},
        {QStringLiteral("tga"), QStringLiteral("TGA File")},
        {QStringLiteral("icns"), QStringLiteral("Apple Icon File")},
    };
    QStringList mimeTypes;
    for (const QByteArray& mime : QImageReader::supportedMimeTypes())
        mimeTypes << QString::fromLatin1(mime);
    mimeTypes.sort();
    for (const QString& mime : mimeTypes) {
        QStringList extensions;
        for (const QByteArray& format : QImageReader::imageFormatsForMimeType(mime.toLatin1())) {
            const QString extension = QString::fromLatin1(format).toLower();
            if (!listed.contains(extension) && !extensions.contains(extension))
                extensions << extension;
        }
        if (extensions.isEmpty())
            continue;
        extensions.sort();
        for (const QString& extension : extensions)
            listed.insert(extension);
        const QString name = names.value(extensions.constFirst(), extensions.constFirst().toUpper() + " File");
        add(name, extensions);
    }
    filters.first() = QStringLiteral("All Pictures (%1)").arg(all.join(u' '));
    return filters.join(QStringLiteral(";;"));
}

// convert, info and export-bmp: the bit image file work of File > Open, Save as and the BMP export.
#include "cli/Cli.h"

#include "app/Clock.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/BitImageName.h"
#include "bitimage/BmpExport.h"
#include "bitimage/Canvas.h"
#include "bitimage/PictureDots.h"
#include "bitimage/PictureImport.h"
#include "cli/PictureInput.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <bit>

namespace Cli {

int ConvertCommand(const Command& command, const QStringList& arguments)
{
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, {}, QStringLiteral("NAME"));
    const PictureOptions pictureOptions;
    QCommandLineParser parser;
    int exit = Usage;
    const std::optional<QString> picture = ParseOneArgument(command, parser, QList{output} + pictureOptions.all(),
                                                            arguments, QStringLiteral("one picture"), &exit);
    if (!picture)
        return exit;

    const QString& picturePath = *picture;
    QString error;
    QString name;
    if (parser.isSet(output)) {
        const std::optional<QString> given = BitImageNameArgument(parser.value(output), QStringLiteral("-o"), &error);
        if (!given)
            return UsageError(command, error);
        name = *given;
    } else {
        name = BitImageName::fromPicture(picturePath).toUpper();
        if (name.isEmpty())
            return UsageError(command,
                              QStringLiteral("the picture's name holds nothing a bit image name may hold; give "
                                             "one with -o NAME"));
    }
    const std::optional<PictureRule> rule = ReadPictureRule(parser, pictureOptions, &error);
    if (!rule)
        return UsageError(command, error);

    const std::optional<BitImage> bitImage = PictureToBitImage(picturePath, *rule, &error);
    if (!bitImage)
        return Fail(command, error);
    const QString path = WorkFolderFiles::resolve(QDir::currentPath(), name + QStringLiteral(".DAT"));
    if (!WriteBitImageFile(path, *bitImage, SystemClock().today(), &error))
        return Fail(command, QStringLiteral("%1 cannot be written: %2").arg(path, error));
    Out(QFileInfo(path).fileName());
    return Done;
}

int InfoCommand(const Command& command, const QStringList& arguments)
{
    QCommandLineParser parser;
    int exit = Usage;
    const std::optional<QString> file =
        ParseOneArgument(command, parser, {}, arguments, QStringLiteral("one bit image file"), &exit);
    if (!file)
        return exit;

    const QString& path = *file;
    const BitImageReadResult read = ReadBitImageFile(path);
    Out(QStringLiteral("file: %1").arg(path));
    if (!read.ok()) {
        const QString reason =
            read.line > 0 ? QStringLiteral("%1 (line %2)").arg(read.message).arg(read.line) : read.message;
        Out(QStringLiteral("accepted: no"));
        Out(QStringLiteral("reason: %1").arg(reason));
        return Fail(command, QStringLiteral("%1 is not accepted as a bit image file: %2").arg(path, reason));
    }
    const BitImage& dots = read.data.dots;
    qint64 black = 0;
    for (const char byte : dots.columns)
        black += std::popcount(uchar(byte));
    Out(QStringLiteral("accepted: yes"));
    Out(QStringLiteral("size: %1 x %2 dots").arg(dots.width).arg(dots.height));
    Out(QStringLiteral("black dots: %1 of %2").arg(black).arg(qint64(dots.width) * dots.height));
    Out(QStringLiteral("NV data: %1 bytes").arg(dots.columns.size()));
    return Done;
}

int ExportBmpCommand(const Command& command, const QStringList& arguments)
{
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, {}, QStringLiteral("OUT.BMP"));
    QCommandLineParser parser;
    int exit = Usage;
    const std::optional<QString> file =
        ParseOneArgument(command, parser, {output}, arguments, QStringLiteral("one bit image file"), &exit);
    if (!file)
        return exit;

    const QString& path = *file;
    QString error;
    const BitImageReadResult read = ReadBitImageFile(path);
    if (!read.ok())
        return Fail(command, QStringLiteral("%1 is not accepted as a bit image file: %2").arg(path, read.message));
    QString target = parser.value(output);
    if (target.isEmpty())
        target = WorkFolderFiles::resolve(QDir::currentPath(),
                                          QFileInfo(path).completeBaseName().toUpper() + QStringLiteral(".BMP"));

    // The canvas as a loaded file leaves it: the black dots drawn on a cleared canvas.
    Canvas canvas;
    canvas.drawDots(read.data.dots);
    canvas.alignOriginToOffset();
    const QImage picture = BitImageAreaPicture(canvas, read.data.dots.width, read.data.dots.height);
    if (!WriteBmpFile(target, picture, &error))
        return Fail(command, QStringLiteral("%1 cannot be written: %2").arg(target, error));
    Out(target);
    return Done;
}

} // namespace Cli

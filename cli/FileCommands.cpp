// convert, info and export-bmp: the bit image file work of File > Open, Save as and the BMP export.
#include "cli/Cli.h"

#include "app/Clock.h"
#include "app/Settings.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/BitImageName.h"
#include "bitimage/BmpExport.h"
#include "bitimage/Canvas.h"
#include "bitimage/PictureDots.h"
#include "bitimage/PictureImport.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <bit>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace Cli {

namespace {

// "WxH" with multiples of 8 within the bit image limits.
std::optional<QSize> parseSize(const QString& text, QString* error)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const QRegularExpressionMatch m = form.match(text);
    const int width = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int height = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (!m.hasMatch() || !BitImageLimits::validWidth(width) || !BitImageLimits::validHeight(height)) {
        *error = QStringLiteral("--size \"%1\": give WxH in dots, each a multiple of 8, width %2 to %3, height %2 "
                                "to %4")
                     .arg(text)
                     .arg(BitImageLimits::MinSize)
                     .arg(BitImageLimits::MaxWidth)
                     .arg(BitImageLimits::MaxHeight);
        return std::nullopt;
    }
    return QSize(width, height);
}

// A name given with -o, with or without its ".DAT".
QString givenName(QString text)
{
    if (text.endsWith(QStringLiteral(".DAT"), Qt::CaseInsensitive))
        text.chop(4);
    return text;
}

// Keeps what image decoders write straight to stderr (libpng's "libpng error: ...") off the
// terminal while it lives: the tool says itself, in one line, why a picture cannot be read.
class QuietStderr final
{
public:
    QuietStderr()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

bool isReadableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace

int ConvertCommand(const Command& command, const QStringList& arguments)
{
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, {}, QStringLiteral("NAME"));
    const QCommandLineOption size(QStringLiteral("size"), {}, QStringLiteral("WxH"));
    const QCommandLineOption noAutoSize(QStringLiteral("no-auto-size"));
    const QCommandLineOption dotsOption(QStringLiteral("dots"), {}, QStringLiteral("METHOD"));
    const QCommandLineOption fitOption(QStringLiteral("fit"), {}, QStringLiteral("WIDTH"));
    QCommandLineParser parser;
    int exit = Usage;
    const std::optional<QString> picture =
        ParseOneArgument(command, parser, {output, size, noAutoSize, dotsOption, fitOption}, arguments,
                         QStringLiteral("one picture"), &exit);
    if (!picture)
        return exit;
    if (parser.isSet(size) && parser.isSet(noAutoSize))
        return UsageError(command, QStringLiteral("--size and --no-auto-size exclude each other"));

    const QString& picturePath = *picture;
    QString error;
    QString name;
    if (parser.isSet(output)) {
        name = givenName(parser.value(output));
        if (!BitImageName::isValid(name))
            return UsageError(command, QStringLiteral("-o \"%1\": a bit image name is 1 to %2 letters A to Z, digits, "
                                                      "_ and -")
                                           .arg(parser.value(output))
                                           .arg(BitImageName::MaxLength));
    } else {
        name = BitImageName::fromPicture(picturePath);
        if (name.isEmpty())
            return UsageError(command,
                              QStringLiteral("the picture's name holds nothing a bit image name may hold; give "
                                             "one with -o NAME"));
    }
    name = name.toUpper();

    std::optional<QSize> fixedSize;
    if (parser.isSet(size)) {
        fixedSize = parseSize(parser.value(size), &error);
        if (!fixedSize)
            return UsageError(command, error);
    } else if (parser.isSet(noAutoSize)) {
        const SettingsRecord defaults;
        fixedSize = QSize(defaults.BIWidth, defaults.BIHeight);
    }

    DotChoice dots;
    if (parser.isSet(dotsOption)) {
        const std::optional<DotChoice> chosen = DotChoiceFromName(parser.value(dotsOption), &error);
        if (!chosen)
            return UsageError(command, error);
        dots = *chosen;
    }
    int fit = PictureFit::Natural;
    if (parser.isSet(fitOption)) {
        const std::optional<int> width = PictureFit::fromName(parser.value(fitOption), &error);
        if (!width)
            return UsageError(command, error);
        fit = *width;
    }

    if (!isReadableFile(picturePath))
        return Fail(command, QStringLiteral("%1: there is no such file").arg(picturePath));
    PictureLoadResult loaded;
    {
        const QuietStderr quiet;
        loaded = LoadPicture(picturePath, fit);
    }
    if (!loaded.ok())
        return Fail(command, QStringLiteral("%1 is not a picture that can be opened (BMP, JPEG, GIF, icon, cursor or "
                                            "PNG): %2")
                                 .arg(picturePath, loaded.error));

    const QSize bitImageSize = fixedSize ? *fixedSize : BitImageSizeForPicture(loaded.picture.size());
    const BitImage bitImage = PictureBitImage(loaded.picture, bitImageSize, dots);
    const QString path = WorkFolderFiles::resolve(QDir::currentPath(), name + QStringLiteral(".DAT"));
    if (!WriteBitImageFile(path, bitImage, SystemClock().today(), &error))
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

#include "cli/PictureInput.h"

#include "app/Clock.h"
#include "app/Settings.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/BitImageName.h"
#include "bitimage/PictureImport.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

// Keeps the image plugins' own messages (libjpeg's "Corrupt JPEG data ...", the GIF and icon
// readers' warnings) off the terminal while it lives: the tool says itself, in one line, why a
// picture cannot be read. Only Qt's messages of those kinds are held back; anything else written to
// stderr meanwhile gets through.
class QuietImagePlugins final
{
public:
    QuietImagePlugins() { previous_ = qInstallMessageHandler(&QuietImagePlugins::handle); }
    ~QuietImagePlugins() { qInstallMessageHandler(previous_); }
    QuietImagePlugins(const QuietImagePlugins&) = delete;
    QuietImagePlugins& operator=(const QuietImagePlugins&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        const QLatin1StringView category(context.category ? context.category : "default");
        const bool plugin =
            category == QLatin1StringView("default") || category.startsWith(QLatin1StringView("qt.gui.imageio"));
        if (plugin && (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg))
            return;
        if (previous_)
            previous_(type, context, message);
        else
            qt_message_output(type, context, message);
    }

    static inline QtMessageHandler previous_ = nullptr;
};

} // namespace

std::optional<PictureRule> ReadPictureRule(const QCommandLineParser& parser, const PictureOptions& options,
                                           QString* error)
{
    if (parser.isSet(options.size) && parser.isSet(options.noAutoSize)) {
        *error = QStringLiteral("--size and --no-auto-size exclude each other");
        return std::nullopt;
    }
    PictureRule rule;
    if (parser.isSet(options.size)) {
        rule.fixedSize = parseSize(parser.value(options.size), error);
        if (!rule.fixedSize)
            return std::nullopt;
    } else if (parser.isSet(options.noAutoSize)) {
        const SettingsRecord defaults;
        rule.fixedSize = QSize(defaults.BIWidth, defaults.BIHeight);
    }
    if (parser.isSet(options.dots)) {
        const std::optional<DotChoice> chosen = DotChoiceFromName(parser.value(options.dots), error);
        if (!chosen)
            return std::nullopt;
        rule.dots = *chosen;
    }
    if (parser.isSet(options.fit)) {
        const std::optional<int> width = PictureFit::fromName(parser.value(options.fit), error);
        if (!width)
            return std::nullopt;
        rule.fit = *width;
    }
    return rule;
}

bool IsPictureFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    return head.startsWith("BM") || head.startsWith("\x89PNG\r\n\x1a\n") || head.startsWith("\xFF\xD8\xFF") ||
           head.startsWith("GIF87a") || head.startsWith("GIF89a") || head.startsWith(QByteArrayView("\0\0\1\0", 4)) ||
           head.startsWith(QByteArrayView("\0\0\2\0", 4));
}

std::optional<BitImage> PictureToBitImage(const QString& path, const PictureRule& rule, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        *error = QStringLiteral("%1: there is no such file").arg(path);
        return std::nullopt;
    }
    PictureLoadResult loaded;
    {
        const QuietImagePlugins quiet;
        loaded = LoadPicture(path, rule.fit);
    }
    if (!loaded.tooLarge.isEmpty()) {
        const QString size =
            QStringLiteral("%1 is %2 x %3 dots").arg(path).arg(loaded.tooLarge.width()).arg(loaded.tooLarge.height());
        *error = rule.fit == PictureFit::Natural
                     ? QStringLiteral("%1; use --fit to scale it to the paper").arg(size)
                     : QStringLiteral("%1, too large to read in this form (%2); save it as a PNG or JPEG")
                           .arg(size, loaded.error);
        return std::nullopt;
    }
    if (!loaded.ok()) {
        *error = QStringLiteral("%1 is not a picture that can be opened (BMP, JPEG, GIF, icon, cursor or PNG): %2")
                     .arg(path, loaded.error);
        return std::nullopt;
    }
    const QSize size = rule.fixedSize ? *rule.fixedSize : BitImageSizeForPicture(loaded.picture.size());
    return PictureBitImage(loaded.picture, size, rule.dots);
}

std::optional<QString> BitImageNameArgument(const QString& text, const QString& option, QString* error)
{
    QString name = text;
    if (name.endsWith(QStringLiteral(".DAT"), Qt::CaseInsensitive))
        name.chop(4);
    if (!BitImageName::isValid(name)) {
        *error = QStringLiteral("%1 \"%2\": a bit image name is 1 to %3 letters A to Z, digits, _ and -")
                     .arg(option, text)
                     .arg(BitImageName::MaxLength);
        return std::nullopt;
    }
    return name.toUpper();
}

bool SendPictures::readOptions(const QCommandLineParser& parser, const Options& options, const QStringList& files,
                               QString* error)
{
    const std::optional<PictureRule> rule = ReadPictureRule(parser, options, error);
    if (!rule)
        return false;
    rule_ = *rule;
    files_ = files;
    int pictures = 0;
    for (const QString& file : files) {
        picture_.push_back(IsPictureFile(file));
        pictures += picture_.back() ? 1 : 0;
    }
    made_.resize(size_t(files.size()));
    const QList<QCommandLineOption> pictureOnly = options.all();
    if (pictures == 0) {
        for (const QCommandLineOption& option : pictureOnly) {
            if (parser.isSet(option)) {
                *error = QStringLiteral("--%1 is for pictures, and none is given").arg(option.names().constFirst());
                return false;
            }
        }
        return true;
    }
    if (parser.isSet(options.keep)) {
        const QStringList names = parser.value(options.keep).split(u',');
        if (names.size() != pictures) {
            *error = QStringLiteral("--keep gives %1 name(s) for %2 picture(s)").arg(names.size()).arg(pictures);
            return false;
        }
        for (const QString& text : names) {
            const std::optional<QString> name = BitImageNameArgument(text, QStringLiteral("--keep"), error);
            if (!name)
                return false;
            if (keep_.contains(*name)) {
                *error = QStringLiteral("--keep: \"%1\" is given twice").arg(*name);
                return false;
            }
            keep_ << *name;
        }
    }
    return true;
}

bool SendPictures::make(QString* error)
{
    for (qsizetype i = 0; i < files_.size(); ++i) {
        if (!picture_[size_t(i)])
            continue;
        made_[size_t(i)] = PictureToBitImage(files_[i], rule_, error);
        if (!made_[size_t(i)])
            return false;
    }
    return true;
}

bool SendPictures::keep(QString* error) const
{
    qsizetype next = 0;
    for (const std::optional<BitImage>& dots : made_) {
        if (!dots || next >= keep_.size())
            continue;
        const QString path = WorkFolderFiles::resolve(QDir::currentPath(), keep_[next++] + QStringLiteral(".DAT"));
        QString why;
        if (!WriteBitImageFile(path, *dots, SystemClock().today(), &why)) {
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, why);
            return false;
        }
    }
    return true;
}

} // namespace Cli

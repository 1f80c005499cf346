#pragma once

#include "bitimage/BitImage.h"
#include "bitimage/PictureDots.h"

#include <QCommandLineOption>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

class QCommandLineParser;

// A picture made into its bit image in memory, as convert makes it: the same options, the same
// size rule, the same dots. convert writes the result; nv-send and download send it, so that one
// command takes a user from a picture to the printer.
namespace Cli {

// --size, --no-auto-size, --dots and --fit.
struct PictureOptions
{
    QCommandLineOption size{QStringLiteral("size"), {}, QStringLiteral("WxH")};
    QCommandLineOption noAutoSize{QStringLiteral("no-auto-size")};
    QCommandLineOption dots{QStringLiteral("dots"), {}, QStringLiteral("METHOD")};
    QCommandLineOption fit{QStringLiteral("fit"), {}, QStringLiteral("WIDTH")};

    QList<QCommandLineOption> all() const { return {size, noAutoSize, dots, fit}; }
};

// What the options ask of every picture.
struct PictureRule
{
    std::optional<QSize> fixedSize; // --size or --no-auto-size; else the size follows the picture
    DotChoice dots;
    int fit = PictureFit::Natural;
};

// Nothing, with a usage message in error, when the options are wrong.
std::optional<PictureRule> ReadPictureRule(const QCommandLineParser& parser, const PictureOptions& options,
                                           QString* error);

// Whether the file starts as a picture the tool opens (BMP, JPEG, GIF, icon, cursor, PNG) rather
// than a bit image file, which is text.
bool IsPictureFile(const QString& path);

// The bit image of the picture at path; nothing, with the failure line's text in error ("... is not
// a picture that can be opened ...", "... is 8000 x 8000 dots; use --fit ..."). Whatever the image
// decoders would print about a broken file is kept off the terminal: the error says it.
std::optional<BitImage> PictureToBitImage(const QString& path, const PictureRule& rule, QString* error);

// A bit image name given on the command line, with or without ".DAT", in upper case; nothing, with
// a usage message naming option, when it is not a valid name.
std::optional<QString> BitImageNameArgument(const QString& text, const QString& option, QString* error);

// The pictures among the files of a send (nv-send, download), each made into its bit image in
// memory; bit image files among them are left to the send. --keep names the .DAT files to keep of
// the pictures, one name each in order; nothing is written to the work folder without it.
class SendPictures final
{
public:
    struct Options : PictureOptions
    {
        QCommandLineOption keep{QStringLiteral("keep"), {}, QStringLiteral("NAME,...")};

        QList<QCommandLineOption> all() const { return PictureOptions::all() << keep; }
    };

    // Reads the options and finds the pictures among files; false with a usage message.
    bool readOptions(const QCommandLineParser& parser, const Options& options, const QStringList& files,
                     QString* error);
    // Makes every picture into its bit image; false with the failure line's text.
    bool make(QString* error);
    // Writes the kept bit image files into the work folder; false with the failure line's text.
    bool keep(QString* error) const;

    // For file i of the files given: its bit image when it is a picture, else nothing.
    const std::optional<BitImage>& bitImage(qsizetype i) const { return made_[size_t(i)]; }

private:
    PictureRule rule_;
    QStringList files_;
    std::vector<bool> picture_;
    std::vector<std::optional<BitImage>> made_;
    QStringList keep_; // a name per picture, or none
};

} // namespace Cli

#pragma once

#include "bitimage/BitImage.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// How the dots of a picture are judged black or white, and how a picture is fitted to the paper
// before that. Save, Show Dots and the command-line convert all call these, so the dots the
// operator sees are the dots that are written and printed.
//
// Every method works over a picture and a frame: dot (x, y) of the frame is picture pixel
// (x, y) + topLeft. Dots the picture does not reach are white: no ink where there is no picture,
// whatever the method and wherever the picture was dragged. The threshold and the dithers judge the luminance 0.299 R +
// 0.587 G + 0.114 B on 0..255; a transparent pixel counts as white. Pure black and pure white pictures come out the
// same under every method.

enum class DotMethod {
    Rule,           // IsBlackDot of the whole colour value, the program's own rule
    Threshold,      // black below a luminance level
    FloydSteinberg, // error diffusion to four neighbours
    Atkinson,       // error diffusion of three quarters of the error to six neighbours
    Ordered,        // an 8 x 8 Bayer matrix
};

struct DotChoice
{
    static constexpr int DefaultLevel = 128;
    static constexpr int MinLevel = 1;
    static constexpr int MaxLevel = 255;

    DotMethod method = DotMethod::Rule;
    int level = DefaultLevel; // Threshold only

    bool operator==(const DotChoice&) const = default;
};

// The settings file's PictureDots value: Rule, Threshold:N, FloydSteinberg, Atkinson or Ordered,
// in any letter case. Nothing for anything else, a level outside 1 to 255 included.
std::optional<DotChoice> DotChoiceFromSetting(QByteArrayView text);
QByteArray DotChoiceSetting(DotChoice choice);

// The command line's --dots value: rule, threshold:N, floyd-steinberg, atkinson or ordered.
// On failure, error says what is wrong in one line.
std::optional<DotChoice> DotChoiceFromName(const QString& text, QString* error);

// The fit of a picture: 0 keeps its natural size, else the width in dots it is scaled to.
namespace PictureFit {
inline constexpr int Natural = 0;
inline constexpr int MinWidth = 24;
inline constexpr int MaxWidth = 832;
inline constexpr int MaxHeight = 2000;
inline constexpr int Paper58 = 384;
inline constexpr int Paper80 = 576;

inline bool valid(int width)
{
    return width == Natural || (width >= MinWidth && width <= MaxWidth);
}

// The size a picture of size takes when fitted to width: the height follows the aspect ratio,
// rounded to the nearest dot; a height over 2000 is brought to 2000 and the width follows it.
// Never below one dot on either side.
QSize fittedSize(QSize picture, int width);

// The command line's --fit value: a width 24 to 832, paper58 (384) or paper80 (576).
std::optional<int> fromName(const QString& text, QString* error);
} // namespace PictureFit

// Luminance on 0..255000, exact in integers: 299 R + 587 G + 114 B.
inline int Luminance1000(QRgb rgb)
{
    return 299 * qRed(rgb) + 587 * qGreen(rgb) + 114 * qBlue(rgb);
}

BitImage DotsByRule(const QImage& picture, QPoint topLeft, QSize frame);
BitImage DotsByThreshold(const QImage& picture, QPoint topLeft, QSize frame, int level);
BitImage DotsByFloydSteinberg(const QImage& picture, QPoint topLeft, QSize frame);
BitImage DotsByAtkinson(const QImage& picture, QPoint topLeft, QSize frame);
BitImage DotsByOrdered(const QImage& picture, QPoint topLeft, QSize frame);

// The method of choice.
BitImage DotsOfPicture(const QImage& picture, QPoint topLeft, QSize frame, DotChoice choice);

// Smooth scaling to size: each new pixel the average of the area it covers, taken in linear
// light, transparent parts laid over white first. The result is opaque (Format_RGB32).
QImage FitPicture(const QImage& picture, QSize size);

// FitPicture's averaging fed a row at a time, top to bottom, so that a picture read in rows never
// needs to be held whole: memory follows the smaller size. Rows are ARGB32, not premultiplied;
// transparent parts are laid over white. Only for shrinking (to no larger than from on each
// side); otherwise the result is null.
class PictureShrinker final
{
public:
    PictureShrinker(QSize from, QSize to);

    // The next row of from.width() pixels; rows past the last are ignored.
    void addRow(const QRgb* row);
    int rowsAdded() const { return row_; }
    // Opaque (Format_RGB32), of size to.
    QImage result() const;

    // Which source cells feed one destination cell, and by how much (the weights add up to 1).
    struct Span
    {
        int first = 0;
        std::vector<float> weights;
    };

private:
    struct Target
    {
        int row = 0;
        float weight = 0;
    };

    QSize from_;
    QSize to_;
    int row_ = 0;
    std::vector<Span> columns_;
    // The destination rows source row y feeds: rowTargets_[rowTargetStart_[y] .. rowTargetStart_[y + 1]).
    std::vector<size_t> rowTargetStart_;
    std::vector<Target> rowTargets_;
    std::vector<float> sums_;
    std::vector<float> line_;
    std::vector<float> reduced_;
};

// A black and white picture of dots (black dots black), for showing them.
QImage DotsPicture(const BitImage& dots);

class Canvas;

// The dots the frame shows of the canvas (frame position p shows canvas pixel p - CanvasOffset),
// judged by choice: what Save writes and Show Dots shows.
BitImage CanvasDots(const Canvas& canvas, QSize frame, DotChoice choice);

// How much of a picture's ink its dots keep. Over the part of the frame the picture covers, the
// non-white pixels (luminance below 245 of 255) are the picture's ink. Of them, lost counts the dark
// ones (below half luminance) that became white dots, added the light ones (192 and over) that
// became black. The threshold and the colour rule are judged dot by dot; a dither is judged by
// 8 x 8 blocks, whose black share should follow their darkness. Shares of the ink, 0 to 1.
struct InkChange
{
    qint64 ink = 0;
    qint64 lost = 0;
    qint64 added = 0;

    double lostShare() const { return ink ? double(lost) / double(ink) : 0.0; }
    double addedShare() const { return ink ? double(added) / double(ink) : 0.0; }
    // A share the operator would see on paper: 5 % of the ink, and at least 16 pixels of it.
    static constexpr double Noticeable = 0.05;
    bool noticeable() const
    {
        return (lostShare() >= Noticeable && lost >= 16) || (addedShare() >= Noticeable && added >= 16);
    }
};
InkChange InkChangeOf(const QImage& picture, QPoint topLeft, QSize frame, const BitImage& dots, DotChoice choice);

// The status line's warning for a noticeable change, naming the method and the share, and where to
// look; empty when nothing noticeable changed.
QString InkWarning(const InkChange& change, DotChoice choice);

// The method's name as the program's texts give it ("Colour rule", "Threshold 128", ...).
QString DotMethodName(DotChoice choice);

// The size to ask a picture reader for when the picture is to be fitted to width: for JPEG,
// whose decoder scales by eighths at little cost, the smallest such scale that keeps at least
// twice the fitted size, so the averaging that follows still has detail to work with. An invalid
// size (decode at natural size) for every other case.
QSize DecodeSizeForFit(QSize picture, const QByteArray& format, int width);

#include "bitimage/PictureDots.h"

#include "bitimage/Canvas.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Luminance of a white dot on the 0..255000 scale; a dithered dot is black below half of it.
constexpr int White1000 = 255000;
constexpr int Half1000 = White1000 / 2;

QRgb overWhite(QRgb p)
{
    const int a = qAlpha(p);
    if (a == 255)
        return p;
    auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)));
}

// Runs visitRow(y, line, first, last) over the rows of the frame that the picture covers: line
// holds the pixels of frame columns first to last (line[x] for frame column x), laid over white.
// Pictures in other formats are converted a band at a time, so a large picture is never held
// twice. Returns the covered part of the frame.
template <typename VisitRow>
QRect forCoveredRows(const QImage& picture, QPoint topLeft, QSize frame, VisitRow&& visitRow)
{
    const QRect covered = QRect(QPoint(0, 0), frame) & picture.rect().translated(-topLeft);
    if (covered.isEmpty())
        return covered;
    const bool opaque = picture.format() == QImage::Format_RGB32;
    std::vector<QRgb> mixed;
    constexpr int Band = 64;
    for (int top = covered.top(); top <= covered.bottom(); top += Band) {
        const int bottom = std::min(covered.bottom(), top + Band - 1);
        QImage converted;
        const QImage* source = &picture;
        QPoint shift = topLeft;
        if (!opaque && picture.format() != QImage::Format_ARGB32) {
            converted =
                picture.copy(QRect(covered.left() + topLeft.x(), top + topLeft.y(), covered.width(), bottom - top + 1))
                    .convertToFormat(QImage::Format_ARGB32);
            source = &converted;
            shift = QPoint(-covered.left(), -top);
        }
        for (int y = top; y <= bottom; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(source->constScanLine(y + shift.y())) + shift.x();
            if (opaque) {
                visitRow(y, line, covered.left(), covered.right());
                continue;
            }
            mixed.resize(size_t(covered.width()));
            for (int x = covered.left(); x <= covered.right(); ++x)
                mixed[size_t(x - covered.left())] = overWhite(line[x]);
            visitRow(y, mixed.data() - covered.left(), covered.left(), covered.right());
        }
    }
    return covered;
}

// The same, one dot at a time: visit(x, y, rgb). The colour's alpha byte is not meaningful.
template <typename Visit> QRect forCovered(const QImage& picture, QPoint topLeft, QSize frame, Visit&& visit)
{
    return forCoveredRows(picture, topLeft, frame, [&](int y, const QRgb* line, int first, int last) {
        for (int x = first; x <= last; ++x)
            visit(x, y, line[x]);
    });
}

// Black dots as bytes 1, row by row, into the bit image's dot columns.
BitImage pack(const std::vector<std::uint8_t>& black, QSize frame)
{
    BitImage dots(frame.width(), frame.height());
    const int width = frame.width();
    const int bytesPerColumn = dots.bytesPerColumn();
    uchar* columns = reinterpret_cast<uchar*>(dots.columns.data());
    for (int k = 0; k < bytesPerColumn; ++k) {
        const std::uint8_t* rows[8];
        for (int j = 0; j < 8; ++j)
            rows[j] = black.data() + size_t(8 * k + j) * size_t(width);
        for (int x = 0; x < width; ++x) {
            uchar byte = 0;
            for (int j = 0; j < 8; ++j)
                byte |= uchar(rows[j][x] << (7 - j));
            columns[qsizetype(x) * bytesPerColumn + k] = byte;
        }
    }
    return dots;
}

bool usableFrame(QSize frame)
{
    return frame.width() > 0 && frame.height() > 0 && frame.height() % 8 == 0;
}

// Builds a bit image a row at a time, top to bottom: eight rows of dots gather in one byte per
// column, which then goes to its place in the dot columns.
class DotRows
{
public:
    explicit DotRows(QSize frame) : dots_(frame.width(), frame.height()), gathered_(size_t(frame.width()), 0) {}

    // black[x] is 1 for a black dot of column x, 0 for a white one.
    void addRow(const std::uint8_t* black)
    {
        const int width = dots_.width;
        for (int x = 0; x < width; ++x)
            gathered_[size_t(x)] = std::uint8_t((gathered_[size_t(x)] << 1) | black[x]);
        finishRow();
    }

    void addWhiteRow()
    {
        for (std::uint8_t& byte : gathered_)
            byte = std::uint8_t(byte << 1);
        finishRow();
    }

    int rowsAdded() const { return row_; }
    BitImage result() { return std::move(dots_); }

private:
    void finishRow()
    {
        if ((row_ & 7) == 7) {
            const int bytesPerColumn = dots_.bytesPerColumn();
            char* column = dots_.columns.data() + row_ / 8;
            for (const std::uint8_t byte : gathered_) {
                *column = char(byte);
                column += bytesPerColumn;
            }
        }
        ++row_;
    }

    BitImage dots_;
    std::vector<std::uint8_t> gathered_;
    int row_ = 0;
};

// Error diffusion along the rows from left to right, over the part of the frame the picture
// covers: the dots outside it are white and take and give no error, so a share that would land
// there is lost. Each dot is black below half luminance.
//
// The errors still to come for the next two rows wait in rows of their own, with two spare
// columns on each side that are never read, so that no share needs a bounds check.
// diffuseRow(value, below, belowNext, black, count) judges one row: value[0 .. count - 1] holds
// each dot's luminance with the errors that reached it from the rows above, below and belowNext
// take the shares for the next two rows, black[x] is set to 1 for a black dot, 0 for a white one.
template <typename DiffuseRow>
BitImage diffuse(const QImage& picture, QPoint topLeft, QSize frame, DiffuseRow&& diffuseRow)
{
    if (!usableFrame(frame))
        return BitImage();
    DotRows rows(frame);
    std::vector<std::uint8_t> black(size_t(frame.width()), 0);
    std::vector<int> value;
    std::array<std::vector<int>, 3> pending; // this row, the next, the one after
    forCoveredRows(picture, topLeft, frame, [&](int y, const QRgb* line, int first, int last) {
        const int count = last - first + 1;
        if (value.empty()) {
            value.resize(size_t(count));
            for (std::vector<int>& p : pending)
                p.assign(size_t(count) + 4, 0);
        }
        while (rows.rowsAdded() < y)
            rows.addWhiteRow();
        const int* errors = pending[0].data() + 2;
        for (int i = 0; i < count; ++i)
            value[size_t(i)] = Luminance1000(line[first + i]) + errors[i];
        diffuseRow(value.data(), pending[1].data() + 2, pending[2].data() + 2, black.data() + first, count);
        rows.addRow(black.data());
        std::fill(pending[0].begin(), pending[0].end(), 0);
        std::rotate(pending.begin(), pending.begin() + 1, pending.end());
    });
    while (rows.rowsAdded() < frame.height())
        rows.addWhiteRow();
    return rows.result();
}

constexpr int Bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// sRGB and linear light, for averaging.
struct LightTables
{
    std::array<float, 256> toLinear{};
    std::array<uchar, 4097> toSrgb{};

    LightTables()
    {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            toLinear[size_t(i)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        for (int i = 0; i <= 4096; ++i) {
            const double l = i / 4096.0;
            const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            toSrgb[size_t(i)] = uchar(std::clamp(int(std::lround(c * 255)), 0, 255));
        }
    }

    uchar srgb(float linear) const { return toSrgb[size_t(std::clamp(int(linear * 4096.0f + 0.5f), 0, 4096))]; }
};

const LightTables& lightTables()
{
    static const LightTables tables;
    return tables;
}

using Span = PictureShrinker::Span;

std::vector<Span> areaSpans(int from, int to)
{
    std::vector<Span> spans;
    spans.resize(size_t(to));
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double begin = i * scale;
        const double end = (i + 1) * scale;
        Span& span = spans[size_t(i)];
        span.first = int(std::floor(begin));
        for (int s = span.first; s < end && s < from; ++s) {
            const double overlap = std::min(end, double(s + 1)) - std::max(begin, double(s));
            span.weights.push_back(float(overlap / scale));
        }
    }
    return spans;
}

} // namespace

std::optional<DotChoice> DotChoiceFromSetting(QByteArrayView text)
{
    const QByteArray value = text.toByteArray().trimmed().toUpper();
    if (value == "RULE")
        return DotChoice{};
    if (value == "FLOYDSTEINBERG")
        return DotChoice{DotMethod::FloydSteinberg, DotChoice::DefaultLevel};
    if (value == "ATKINSON")
        return DotChoice{DotMethod::Atkinson, DotChoice::DefaultLevel};
    if (value == "ORDERED")
        return DotChoice{DotMethod::Ordered, DotChoice::DefaultLevel};
    if (value.startsWith("THRESHOLD:")) {
        const QByteArray number = value.mid(10);
        bool ok = false;
        const int level = number.toInt(&ok);
        if (ok && number.size() <= 3 && level >= DotChoice::MinLevel && level <= DotChoice::MaxLevel)
            return DotChoice{DotMethod::Threshold, level};
    }
    return std::nullopt;
}

QByteArray DotChoiceSetting(DotChoice choice)
{
    switch (choice.method) {
    case DotMethod::Rule:
        break;
    case DotMethod::Threshold:
        return "Threshold:" + QByteArray::number(choice.level);
    case DotMethod::FloydSteinberg:
        return "FloydSteinberg";
    case DotMethod::Atkinson:
        return "Atkinson";
    case DotMethod::Ordered:
        return "Ordered";
    }
    return "Rule";
}

std::optional<DotChoice> DotChoiceFromName(const QString& text, QString* error)
{
    const QString name = text.toLower();
    if (name == QStringLiteral("rule"))
        return DotChoice{};
    if (name == QStringLiteral("floyd-steinberg"))
        return DotChoice{DotMethod::FloydSteinberg, DotChoice::DefaultLevel};
    if (name == QStringLiteral("atkinson"))
        return DotChoice{DotMethod::Atkinson, DotChoice::DefaultLevel};
    if (name == QStringLiteral("ordered"))
        return DotChoice{DotMethod::Ordered, DotChoice::DefaultLevel};
    static const QRegularExpression threshold(QStringLiteral("^threshold(?::(\\d{1,9}))?$"));
    const QRegularExpressionMatch m = threshold.match(name);
    if (m.hasMatch()) {
        const int level = m.captured(1).isEmpty() ? DotChoice::DefaultLevel : m.captured(1).toInt();
        if (level >= DotChoice::MinLevel && level <= DotChoice::MaxLevel)
            return DotChoice{DotMethod::Threshold, level};
        *error = QStringLiteral("--dots \"%1\": the threshold level is %2 to %3")
                     .arg(text)
                     .arg(DotChoice::MinLevel)
                     .arg(DotChoice::MaxLevel);
        return std::nullopt;
    }
    *error = QStringLiteral("--dots \"%1\": give rule, threshold:N (N 1 to 255), floyd-steinberg, atkinson or "
                            "ordered")
                 .arg(text);
    return std::nullopt;
}

QSize PictureFit::fittedSize(QSize picture, int width)
{
    if (picture.isEmpty() || width <= 0)
        return picture;
    const double scale = double(width) / picture.width();
    int height = std::max(1, int(std::lround(picture.height() * scale)));
    if (height > MaxHeight) {
        height = MaxHeight;
        width = std::max(1, int(std::lround(picture.width() * double(MaxHeight) / picture.height())));
    }
    return {width, height};
}

std::optional<int> PictureFit::fromName(const QString& text, QString* error)
{
    const QString name = text.toLower();
    if (name == QStringLiteral("paper58"))
        return Paper58;
    if (name == QStringLiteral("paper80"))
        return Paper80;
    static const QRegularExpression number(QStringLiteral("^\\d{1,9}$"));
    if (number.match(name).hasMatch()) {
        const int width = name.toInt();
        if (width >= MinWidth && width <= MaxWidth)
            return width;
    }
    *error = QStringLiteral("--fit \"%1\": give a width in dots, %2 to %3, or paper58 (%4) or paper80 (%5)")
                 .arg(text)
                 .arg(MinWidth)
                 .arg(MaxWidth)
                 .arg(Paper58)
                 .arg(Paper80);
    return std::nullopt;
}

BitImage DotsByRule(const QImage& picture, QPoint topLeft, QSize frame)
{
    if (!usableFrame(frame))
        return BitImage();
    std::vector<std::uint8_t> black(size_t(frame.width()) * size_t(frame.height()), 0);
    const size_t width = size_t(frame.width());
    forCovered(picture, topLeft, frame, [&](int x, int y, QRgb rgb) {
        black[size_t(y) * width + size_t(x)] = std::uint8_t(Canvas::IsBlackDot(Canvas::colorValue(rgb)));
    });
    return pack(black, frame);
}

BitImage DotsByThreshold(const QImage& picture, QPoint topLeft, QSize frame, int level)
{
    if (!usableFrame(frame))
        return BitImage();
    level = std::clamp(level, DotChoice::MinLevel, DotChoice::MaxLevel);
    const int limit = level * 1000;
    std::vector<std::uint8_t> black(size_t(frame.width()) * size_t(frame.height()), 0);
    const size_t width = size_t(frame.width());
    forCovered(picture, topLeft, frame, [&](int x, int y, QRgb rgb) {
        black[size_t(y) * width + size_t(x)] = std::uint8_t(Luminance1000(rgb) < limit);
    });
    return pack(black, frame);
}

BitImage DotsByFloydSteinberg(const QImage& picture, QPoint topLeft, QSize frame)
{
    // 7/16 to the right, 3/16 below left, 5/16 below and what is left below right; each share
    // cut toward zero.
    return diffuse(picture, topLeft, frame,
                   [](const int* value, int* __restrict below, int*, std::uint8_t* __restrict black, int count) {
                       // The share for the next dot; what the column below the dot before has
                       // gathered so far (from that dot and the one before it), and the share the
                       // dot before hands below right. Each column below is written once, when
                       // its last share is known.
                       int right = 0;
                       int gathered = 0;
                       int belowRightOfLast = 0;
                       for (int x = 0; x < count; ++x) {
                           const int v = value[x] + right;
                           const bool isBlack = v < Half1000;
                           black[x] = std::uint8_t(isBlack);
                           const int error = v - (isBlack ? 0 : White1000);
                           right = error * 7 / 16;
                           const int belowLeft = error * 3 / 16;
                           const int belowHere = error * 5 / 16;
                           below[x - 1] += gathered + belowLeft;
                           gathered = belowRightOfLast + belowHere;
                           belowRightOfLast = error - right - belowLeft - belowHere;
                       }
                       below[count - 1] += gathered;
                   });
}

BitImage DotsByAtkinson(const QImage& picture, QPoint topLeft, QSize frame)
{
    // An eighth to each of six neighbours; the last quarter is dropped, which keeps highlights
    // and shadows clean.
    return diffuse(picture, topLeft, frame,
                   [](const int* value, int* __restrict below, int* __restrict belowNext,
                      std::uint8_t* __restrict black, int count) {
                       // The shares of the two dots before: they reach this dot and, with this
                       // one's, the column below the dot before, which is written once, when its
                       // last share is known.
                       int shareBefore = 0;
                       int shareTwoBefore = 0;
                       for (int x = 0; x < count; ++x) {
                           const int v = value[x] + shareTwoBefore + shareBefore;
                           const bool isBlack = v < Half1000;
                           black[x] = std::uint8_t(isBlack);
                           const int share = (v - (isBlack ? 0 : White1000)) * 2 / 16;
                           below[x - 1] += shareTwoBefore + shareBefore + share;
                           belowNext[x] += share;
                           shareTwoBefore = shareBefore;
                           shareBefore = share;
                       }
                       below[count - 1] += shareTwoBefore + shareBefore;
                   });
}

BitImage DotsByOrdered(const QImage& picture, QPoint topLeft, QSize frame)
{
    if (!usableFrame(frame))
        return BitImage();
    std::vector<std::uint8_t> black(size_t(frame.width()) * size_t(frame.height()), 0);
    const size_t width = size_t(frame.width());
    // Black when the luminance is below (2 b + 1) / 128 of white, b the matrix entry at the dot.
    forCovered(picture, topLeft, frame, [&](int x, int y, QRgb rgb) {
        const int b = Bayer8[y & 7][x & 7];
        black[size_t(y) * width + size_t(x)] = std::uint8_t(Luminance1000(rgb) * 128 < (2 * b + 1) * White1000);
    });
    return pack(black, frame);
}

BitImage DotsOfPicture(const QImage& picture, QPoint topLeft, QSize frame, DotChoice choice)
{
    switch (choice.method) {
    case DotMethod::Rule:
        break;
    case DotMethod::Threshold:
        return DotsByThreshold(picture, topLeft, frame, choice.level);
    case DotMethod::FloydSteinberg:
        return DotsByFloydSteinberg(picture, topLeft, frame);
    case DotMethod::Atkinson:
        return DotsByAtkinson(picture, topLeft, frame);
    case DotMethod::Ordered:
        return DotsByOrdered(picture, topLeft, frame);
    }
    return DotsByRule(picture, topLeft, frame);
}

PictureShrinker::PictureShrinker(QSize from, QSize to) : from_(from), to_(to)
{
    if (from.isEmpty() || to.isEmpty() || to.width() > from.width() || to.height() > from.height())
        return;
    columns_ = areaSpans(from.width(), to.width());
    const std::vector<Span> rows = areaSpans(from.height(), to.height());
    rowTargetStart_.assign(size_t(from.height()) + 1, 0);
    for (const Span& span : rows) {
        for (size_t i = 0; i < span.weights.size(); ++i)
            ++rowTargetStart_[size_t(span.first) + i + 1];
    }
    for (size_t i = 1; i < rowTargetStart_.size(); ++i)
        rowTargetStart_[i] += rowTargetStart_[i - 1];
    rowTargets_.resize(rowTargetStart_.back());
    std::vector<size_t> next(rowTargetStart_.begin(), rowTargetStart_.end() - 1);
    for (int dy = 0; dy < to.height(); ++dy) {
        const Span& span = rows[size_t(dy)];
        for (size_t i = 0; i < span.weights.size(); ++i)
            rowTargets_[next[size_t(span.first) + i]++] = {dy, span.weights[i]};
    }
    sums_.assign(size_t(to.width()) * size_t(to.height()) * 3, 0.0f);
    line_.resize(size_t(from.width()) * 3);
    reduced_.resize(size_t(to.width()) * 3);
}

void PictureShrinker::addRow(const QRgb* in)
{
    if (sums_.empty() || row_ >= from_.height())
        return;
    const LightTables& light = lightTables();
    for (int x = 0; x < from_.width(); ++x) {
        const QRgb p = overWhite(in[x]);
        float* l = line_.data() + size_t(x) * 3;
        l[0] = light.toLinear[size_t(qRed(p))];
        l[1] = light.toLinear[size_t(qGreen(p))];
        l[2] = light.toLinear[size_t(qBlue(p))];
    }
    const int w = to_.width();
    for (int dx = 0; dx < w; ++dx) {
        const Span& span = columns_[size_t(dx)];
        float r = 0, g = 0, b = 0;
        const float* s = line_.data() + size_t(span.first) * 3;
        for (const float weight : span.weights) {
            r += weight * s[0];
            g += weight * s[1];
            b += weight * s[2];
            s += 3;
        }
        float* out = reduced_.data() + size_t(dx) * 3;
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }
    for (size_t t = rowTargetStart_[size_t(row_)]; t < rowTargetStart_[size_t(row_) + 1]; ++t) {
        const auto [dy, weight] = rowTargets_[t];
        float* out = sums_.data() + size_t(dy) * size_t(w) * 3;
        for (size_t i = 0; i < size_t(w) * 3; ++i)
            out[i] += weight * reduced_[i];
    }
    ++row_;
}

QImage PictureShrinker::result() const
{
    if (sums_.empty())
        return QImage();
    const LightTables& light = lightTables();
    QImage fitted(to_, QImage::Format_RGB32);
    for (int y = 0; y < to_.height(); ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(fitted.scanLine(y));
        const float* in = sums_.data() + size_t(y) * size_t(to_.width()) * 3;
        for (int x = 0; x < to_.width(); ++x, in += 3)
            out[x] = qRgb(light.srgb(in[0]), light.srgb(in[1]), light.srgb(in[2]));
    }
    return fitted;
}

QImage FitPicture(const QImage& picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return QImage();
    if (size.width() > picture.width() || size.height() > picture.height()) {
        // Growing: smooth interpolation between the pixels, over white.
        QImage opaque(picture.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        {
            QPainter painter(&opaque);
            painter.drawImage(0, 0, picture);
        }
        return opaque.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    PictureShrinker shrinker(picture.size(), size);
    forCoveredRows(picture, QPoint(0, 0), picture.size(),
                   [&](int, const QRgb* in, int first, int) { shrinker.addRow(in + first); });
    return shrinker.result();
}

QImage DotsPicture(const BitImage& dots)
{
    QImage picture(dots.width, dots.height, QImage::Format_RGB32);
    const int bytesPerColumn = dots.bytesPerColumn();
    const uchar* columns = reinterpret_cast<const uchar*>(dots.columns.constData());
    // Eight scan lines at a time, one byte of each column for all eight.
    for (int k = 0; k < bytesPerColumn; ++k) {
        QRgb* lines[8];
        for (int j = 0; j < 8; ++j)
            lines[j] = reinterpret_cast<QRgb*>(picture.scanLine(8 * k + j));
        for (int x = 0; x < dots.width; ++x) {
            const uchar byte = columns[qsizetype(x) * bytesPerColumn + k];
            for (int j = 0; j < 8; ++j)
                lines[j][x] = ((byte >> (7 - j)) & 1) ? 0xff000000u : 0xffffffffu;
        }
    }
    return picture;
}

BitImage CanvasDots(const Canvas& canvas, QSize frame, DotChoice choice)
{
    return DotsOfPicture(canvas.image(), -canvas.CanvasOffset, frame, choice);
}

InkChange InkChangeOf(const QImage& picture, QPoint topLeft, QSize frame, const BitImage& dots, DotChoice choice)
{
    InkChange change;
    if (dots.width != frame.width() || dots.height != frame.height())
        return change;
    constexpr int Paper = 245000;
    constexpr int Light = 192000;
    const bool perDot = choice.method == DotMethod::Rule || choice.method == DotMethod::Threshold;
    if (perDot) {
        forCovered(picture, topLeft, frame, [&](int x, int y, QRgb rgb) {
            const int l = Luminance1000(rgb);
            if (l >= Paper)
                return;
            ++change.ink;
            const bool black = dots.dot(x, y);
            if (!black && l < Half1000)
                ++change.lost;
            else if (black && l >= Light)
                ++change.added;
        });
        return change;
    }
    // Blocks of 8 x 8: their darkness (in dots' worth) against the black dots in them.
    const int columns = (frame.width() + 7) / 8;
    const int rows = (frame.height() + 7) / 8;
    struct Block
    {
        qint64 luminance = 0;
        int pixels = 0;
        int ink = 0;
        int black = 0;
    };
    std::vector<Block> blocks(size_t(columns) * size_t(rows));
    forCovered(picture, topLeft, frame, [&](int x, int y, QRgb rgb) {
        Block& b = blocks[size_t(y / 8) * size_t(columns) + size_t(x / 8)];
        const int l = Luminance1000(rgb);
        b.luminance += l;
        ++b.pixels;
        b.ink += l < Paper;
        b.black += dots.dot(x, y);
    });
    for (const Block& b : blocks) {
        if (b.pixels == 0 || b.ink == 0)
            continue;
        change.ink += b.ink;
        const double mean = double(b.luminance) / b.pixels;
        const double darkness = 1.0 - mean / White1000; // the black share the block should have
        const double black = double(b.black) / b.pixels;
        if (mean < Half1000 && black < darkness / 2)
            change.lost += b.ink;
        else if (mean >= Light && black > darkness + 0.5)
            change.added += b.ink;
    }
    return change;
}

QString DotMethodName(DotChoice choice)
{
    switch (choice.method) {
    case DotMethod::Rule:
        break;
    case DotMethod::Threshold:
        return QStringLiteral("Threshold %1").arg(choice.level);
    case DotMethod::FloydSteinberg:
        return QStringLiteral("Floyd-Steinberg");
    case DotMethod::Atkinson:
        return QStringLiteral("Atkinson");
    case DotMethod::Ordered:
        return QStringLiteral("Ordered");
    }
    return QStringLiteral("Colour rule");
}

QString InkWarning(const InkChange& change, DotChoice choice)
{
    if (!change.noticeable())
        return {};
    const bool lost = change.lostShare() >= InkChange::Noticeable && change.lost >= 16;
    const double share = lost ? change.lostShare() : change.addedShare();
    const int percent = std::max(1, int(std::lround(share * 100)));
    return QStringLiteral("%1 turns %2 % of the picture's %3: see Set > Picture Dots, View > Show Dots.")
        .arg(DotMethodName(choice))
        .arg(percent)
        .arg(lost ? QStringLiteral("ink white") : QStringLiteral("light colours black"));
}

QSize DecodeSizeForFit(QSize picture, const QByteArray& format, int width)
{
    if (picture.isEmpty() || width <= 0 || format.toLower() != "jpeg")
        return {};
    const QSize fitted = PictureFit::fittedSize(picture, width);
    for (const int d : {8, 4, 2}) {
        const QSize decoded((picture.width() + d - 1) / d, (picture.height() + d - 1) / d);
        if (decoded.width() >= 2 * fitted.width() && decoded.height() >= 2 * fitted.height())
            return decoded;
    }
    return {};
}

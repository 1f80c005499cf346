#pragma once

#include <QByteArray>

// A bit image as the printer takes it: dot columns from left to right, each column height / 8
// bytes from top to bottom, bit 7 the topmost dot, a set bit a black dot.
struct BitImage
{
    int width = 0;  // dots, a multiple of 8
    int height = 0; // dots, a multiple of 8
    QByteArray columns;

    BitImage() = default;
    BitImage(int w, int h)
        : width(w), height(h), columns(QByteArray(qsizetype(w) * (h / 8), '\0'))
    {
    }

    int bytesPerColumn() const { return height / 8; }

    bool dot(int x, int y) const
    {
        return (uchar(columns[qsizetype(x) * bytesPerColumn() + y / 8]) >> (7 - y % 8)) & 1;
    }

    void setDot(int x, int y, bool black)
    {
        char& byte = columns[qsizetype(x) * bytesPerColumn() + y / 8];
        const uchar bit = uchar(0x80 >> (y % 8));
        byte = char(black ? (uchar(byte) | bit) : (uchar(byte) & ~bit));
    }

    bool operator==(const BitImage&) const = default;
};

// The size rules every bit image keeps.
namespace BitImageLimits {
inline constexpr int MinSize = 24;
inline constexpr int MaxWidth = 832;
inline constexpr int MaxHeight = 2000;

inline bool validWidth(int w)
{
    return w % 8 == 0 && w >= MinSize && w <= MaxWidth;
}
inline bool validHeight(int h)
{
    return h % 8 == 0 && h >= MinSize && h <= MaxHeight;
}
} // namespace BitImageLimits

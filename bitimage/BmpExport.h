#pragma once

#include <QImage>
#include <QString>

class Canvas;

// The resolution written into the BMP header: 96 dots per inch.
inline constexpr int BmpDotsPerMeter = 3780;

// The bit image area as the canvas shows it, width x height pixels, in the canvas's own colours.
// Where the canvas does not reach, the pixel is black, as a save would judge that dot.
// Reads at drawing coordinates: the caller aligns the canvas origin with its offset first.
QImage BitImageAreaPicture(const Canvas& canvas, int width, int height);

// Writes a 24-bit BMP file, whole or not at all.
bool WriteBmpFile(const QString& path, const QImage& picture, QString* error = nullptr);

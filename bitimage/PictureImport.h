#pragma once

#include "bitimage/BitImage.h"
#include "bitimage/PictureDots.h"

#include <QImage>
#include <QSize>
#include <QString>

// The bit image size for a picture: each side raised to a multiple of 8, then kept within 24 to
// 832 wide and 24 to 2000 high. Larger pictures are cropped on the right and at the bottom.
QSize BitImageSizeForPicture(QSize picture);

// For a picture larger than the largest bit image (832 x 2000 dots): its size, how much of it the
// frame takes, and the fit (Set > Picture Dots) that would hold it whole. Empty for one that fits.
QString OversizeNote(QSize picture);

struct PictureLoadResult
{
    QImage picture; // null when the file could not be read as a picture
    QString error;
    // The picture's size when it is refused for being too large to hold whole (without a fit, or
    // in a form that cannot be read a row at a time); empty otherwise.
    QSize tooLarge;

    bool ok() const { return !picture.isNull(); }
    static PictureLoadResult failed(QString why)
    {
        PictureLoadResult result;
        result.error = std::move(why);
        return result;
    }
};

// The bit image that File > Open and then Save as make of a picture left where Open put it: the
// picture on a cleared canvas with its top-left on the frame's top-left dot, and each of the size
// dots of the frame judged black or white by choice. Dots the picture does not cover are white.
BitImage PictureBitImage(const QImage& picture, QSize size, DotChoice choice = {});

// Reads BMP, JPEG, GIF, icon, cursor and PNG files at their natural size, by content rather than
// by name. Pictures too large to decode within the image reader's memory limit are refused with
// their size (tooLarge), and so are files that end before their picture does ("the picture file is
// cut short").
// With a fit width (PictureFit), the picture comes back scaled to it, smoothly and once, and is
// never held at its full size for that: a JPEG is decoded at a reduced scale, a PNG is read a row at
// a time into the averaging (PictureRows), at any size.
PictureLoadResult LoadPicture(const QString& path, int fitWidth = PictureFit::Natural);

// The filter of the open-file chooser: display name and patterns per format, in Qt's form. Both
// letter cases are listed because file names on Linux are matched with case. The program's own
// entries come first; after them one for each other kind of picture the image plugins read.
QString PictureFileFilter();

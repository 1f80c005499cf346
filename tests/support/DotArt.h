#pragma once

#include "bitimage/BitImage.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <initializer_list>

// Dots as text for tests of printed pictures: one string per row, '#' black, '.' white and '?' for
// anything else, so a failing comparison shows the picture itself.

// Rows from..to (inclusive) show the pattern, padded with white to the width; rows not named are
// white.
struct Rows
{
    int from;
    int to;
    QByteArray pattern;
};

inline QStringList expectedArt(int width, int height, std::initializer_list<Rows> rows)
{
    QStringList out(height, QString(width, QLatin1Char('.')));
    for (const Rows& r : rows) {
        for (int y = r.from; y <= r.to; ++y)
            out[y] = QString::fromLatin1(r.pattern).leftJustified(width, QLatin1Char('.'));
    }
    return out;
}

inline QStringList art(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QStringList rows;
    for (int y = 0; y < rgb.height(); ++y) {
        QString row;
        for (int x = 0; x < rgb.width(); ++x)
            row += rgb.pixel(x, y) == qRgb(0, 0, 0)         ? QLatin1Char('#')
                   : rgb.pixel(x, y) == qRgb(255, 255, 255) ? QLatin1Char('.')
                                                            : QLatin1Char('?');
        rows.append(row);
    }
    return rows;
}

// Empty when equal; else the first row that differs, both ways.
inline QString artDifference(const QStringList& actual, const QStringList& expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 rows instead of %2").arg(actual.size()).arg(expected.size());
    for (qsizetype y = 0; y < actual.size(); ++y) {
        if (actual[y].size() != expected[y].size())
            return QStringLiteral("row %1 is %2 dots wide instead of %3")
                .arg(y)
                .arg(actual[y].size())
                .arg(expected[y].size());
        if (actual[y] != expected[y])
            return QStringLiteral("row %1:\n  got      %2\n  expected %3").arg(y).arg(actual[y], expected[y]);
    }
    return {};
}

// A download in the graphics set as it prints on 576-dot paper: two line feeds of 30 dots above the
// image, its dots at the left, eight line feeds below.
inline QStringList graphicsDownloadArt(const BitImage& dots)
{
    QStringList expected(60, QString(576, u'.'));
    for (int y = 0; y < dots.height; ++y) {
        QString row;
        for (int x = 0; x < 576; ++x)
            row += x < dots.width && dots.dot(x, y) ? u'#' : u'.';
        expected.append(row);
    }
    return expected + QStringList(240, QString(576, u'.'));
}

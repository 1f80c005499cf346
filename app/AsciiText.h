#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The files of this program are ASCII text: blanks are spaces only, and upper-casing leaves
// bytes above 0x7F as they are.
namespace AsciiText {

inline QByteArrayView trimBlanks(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    return text.sliced(begin, end - begin);
}

inline QByteArray upper(QByteArrayView text)
{
    QByteArray out = text.toByteArray();
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

} // namespace AsciiText

#include "bitimage/BitImageFile.h"

#include "app/AsciiText.h"
#include "app/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr qsizetype HeaderLength = 14;

// Splits bytes into lines at CR LF, CR or LF. A final ending does not start another line.
class LineSplitter
{
public:
    explicit LineSplitter(QByteArrayView bytes) : bytes_(bytes) {}

    bool next(QByteArrayView& line)
    {
        const qsizetype size = bytes_.size();
        if (pos_ >= size)
            return false;
        const char* data = bytes_.data();
        qsizetype end = pos_;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        line = bytes_.sliced(pos_, end - pos_);
        if (end < size)
            end += (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? 2 : 1;
        pos_ = end;
        return true;
    }

    qsizetype position() const { return pos_; }

private:
    QByteArrayView bytes_;
    qsizetype pos_ = 0;
};

// Hex digit values by byte; -1 for anything else.
constexpr std::array<qint8, 256> HexValues = [] {
    std::array<qint8, 256> values{};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 10; ++i)
        values['0' + i] = qint8(i);
    for (int i = 0; i < 6; ++i) {
        values['A' + i] = qint8(10 + i);
        values['a' + i] = qint8(10 + i);
    }
    return values;
}();

// A hex pair as the reader has always taken it: blanks skipped, digits up to the first other
// character, 0 when there is none.
int pairValue(char first, char second)
{
    int value = 0;
    for (const char c : {first, second}) {
        if (c == ' ')
            continue;
        const int digit = HexValues[uchar(c)];
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

bool isHeader(QByteArrayView line)
{
    // Padded with blanks to 14: shorter than that never matches, as neither name ends in a blank.
    const QByteArrayView trimmed = AsciiText::trimBlanks(line);
    if (trimmed.size() < HeaderLength)
        return false;
    const QByteArray name = AsciiText::upper(trimmed.first(HeaderLength));
    return name == "QUELLOMANDRITE" || name == "COMPLETIONTEST";
}

BitImageReadResult failure(BitImageFileError error, int line, const QString& message)
{
    BitImageReadResult result;
    result.error = error;
    result.line = line;
    result.message = message;
    return result;
}

bool validSize(const BitImage& dots)
{
    return BitImageLimits::validWidth(dots.width) && BitImageLimits::validHeight(dots.height) &&
           dots.columns.size() == qsizetype(dots.width) * dots.bytesPerColumn();
}

void appendHex(char* out, const uchar* bytes, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        *out++ = HexDigits[bytes[i] >> 4];
        *out++ = HexDigits[bytes[i] & 0x0f];
    }
}

} // namespace

BitImageReadResult ParseBitImageFile(QByteArrayView bytes, const BitImageReadProgress& progress)
{
    LineSplitter lines(bytes);
    QByteArrayView line;

    if (!lines.next(line) || !isHeader(line))
        return failure(BitImageFileError::Header, 1,
                       QStringLiteral("This is not a bit image file: its first line is not a Quellomandrite header."));

    if (!lines.next(line))
        return failure(BitImageFileError::SizeLine, 2, QStringLiteral("The file ends before the size line (line 2)."));
    if (line.size() != 4) {
        return failure(BitImageFileError::SizeLine, 2,
                       QStringLiteral("The size line (line 2) has %1 characters instead of 4.").arg(line.size()));
    }
    const int width = 8 * pairValue(line[0], line[1]);
    const int height = 8 * pairValue(line[2], line[3]);
    if (width < BitImageLimits::MinSize || width > BitImageLimits::MaxWidth || height < BitImageLimits::MinSize ||
        height > BitImageLimits::MaxHeight) {
        return failure(BitImageFileError::SizeLine, 2,
                       QStringLiteral("The size line (line 2) gives %1 x %2 dots; a bit image is %3 to %4 dots wide "
                                      "and %3 to %5 high.")
                           .arg(width)
                           .arg(height)
                           .arg(BitImageLimits::MinSize)
                           .arg(BitImageLimits::MaxWidth)
                           .arg(BitImageLimits::MaxHeight));
    }

    BitImageReadResult result;
    BitImage& dots = result.data.dots;
    dots = BitImage(width, height);
    const int bytesPerColumn = dots.bytesPerColumn();
    const qsizetype lineLength = qsizetype(bytesPerColumn) * 2;
    result.data.columnHex.reserve(width);
    uchar* out = reinterpret_cast<uchar*>(dots.columns.data());

    // Up to MaxColumnLines lines are read whatever the width says: more than the width fails
    // below, and lines after the last possible column are never looked at.
    int count = 0;
    while (count < BitImageFileLimits::MaxColumnLines && lines.next(line)) {
        ++count;
        if (line.size() != lineLength) {
            return failure(BitImageFileError::ColumnLength, count + 2,
                           QStringLiteral("Line %1 has %2 characters; a column line of this image has %3.")
                               .arg(count + 2)
                               .arg(line.size())
                               .arg(lineLength));
        }
        if (count <= width) {
            const char* text = line.data();
            for (int k = 0; k < bytesPerColumn; ++k)
                *out++ = uchar(pairValue(text[2 * k], text[2 * k + 1]));
            result.data.columnHex.append(QString::fromLatin1(line));
        }
        if (progress)
            progress(lines.position());
    }
    if (count != width) {
        return failure(BitImageFileError::ColumnCount, 0,
                       QStringLiteral("The file has %1 column lines; this image needs %2.").arg(count).arg(width));
    }
    return result;
}

BitImageReadResult ReadBitImageFile(const QString& path, const BitImageReadProgress& progress)
{
    using namespace BitImageFileLimits;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return failure(BitImageFileError::CannotOpen, 0, QStringLiteral("The file %1 cannot be found.").arg(path));
    const qint64 size = info.size();
    if (size < MinBytes || size > MaxBytes) {
        return failure(BitImageFileError::Size, 0,
                       QStringLiteral("The file has %1 bytes; a bit image file has %2 to %3.")
                           .arg(size)
                           .arg(MinBytes)
                           .arg(MaxBytes));
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(BitImageFileError::CannotOpen, 0,
                       QStringLiteral("The file %1 cannot be opened: %2").arg(path, file.errorString()));
    }
    // One byte more than allowed tells a file that grew since its size was looked at.
    const QByteArray bytes = file.read(MaxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return failure(BitImageFileError::CannotOpen, 0,
                       QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString()));
    }
    if (bytes.size() < MinBytes || bytes.size() > MaxBytes) {
        return failure(BitImageFileError::Size, 0, QStringLiteral("The file has changed its size while being read."));
    }
    return ParseBitImageFile(bytes, progress);
}

QStringList BitImageColumnHex(const BitImage& dots)
{
    QStringList columns;
    if (!validSize(dots))
        return columns;
    const int bytesPerColumn = dots.bytesPerColumn();
    const uchar* in = reinterpret_cast<const uchar*>(dots.columns.constData());
    char text[BitImageLimits::MaxHeight / 4];
    columns.reserve(dots.width);
    for (int x = 0; x < dots.width; ++x) {
        appendHex(text, in + qsizetype(x) * bytesPerColumn, bytesPerColumn);
        columns.append(QString::fromLatin1(text, bytesPerColumn * 2));
    }
    return columns;
}

QByteArray BitImageFileText(const BitImage& dots, const QDate& today)
{
    if (!validSize(dots))
        return {};
    const QByteArray header = "Quellomandrite    " + today.toString(QStringLiteral("MM-dd-yyyy")).toLatin1() + "\r\n";
    const int bytesPerColumn = dots.bytesPerColumn();
    const qsizetype columnLine = qsizetype(bytesPerColumn) * 2 + 2;

    QByteArray text(header.size() + 6 + dots.width * columnLine, Qt::Uninitialized);
    char* out = text.data();
    out = std::copy(header.cbegin(), header.cend(), out);
    const uchar size[2] = {uchar(dots.width / 8), uchar(dots.height / 8)};
    appendHex(out, size, 2);
    out += 4;
    *out++ = '\r';
    *out++ = '\n';
    const uchar* in = reinterpret_cast<const uchar*>(dots.columns.constData());
    for (int x = 0; x < dots.width; ++x) {
        appendHex(out, in + qsizetype(x) * bytesPerColumn, bytesPerColumn);
        out += columnLine - 2;
        *out++ = '\r';
        *out++ = '\n';
    }
    return text;
}

bool WriteBitImageFile(const QString& path, const BitImage& dots, const QDate& today, QString* error,
                       QStringList* columnHex)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (!validSize(dots)) {
        return fail(QStringLiteral("A bit image of %1 x %2 dots cannot be saved.").arg(dots.width).arg(dots.height));
    }

    QString reason;
    if (!WriteFileAtomically(path, BitImageFileText(dots, today), &reason))
        return fail(QStringLiteral("%1 cannot be written: %2").arg(path, reason));
    if (columnHex)
        *columnHex = BitImageColumnHex(dots);
    return true;
}

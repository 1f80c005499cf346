#include "printer/ops/PrinterCommands.h"

#include "bitimage/BitImage.h"
#include "printer/link/HexText.h"

#include <algorithm>

namespace PrinterCommands {

QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value & 0xff, 2, 16, QLatin1Char('0')).toUpper();
}

QString nvBatchHeader(int count)
{
    return QStringLiteral("1C71") + hexByte(count);
}

QString nvRecordHeader(int width, int height)
{
    return hexByte(width / 8) + QStringLiteral("00") + hexByte(height / 8) + QStringLiteral("00");
}

int nvImageBytes(int width, int height)
{
    return (width / 8) * (height / 8) * 8;
}

QString nvFillerRecord()
{
    return QStringLiteral("010001000000000000000000");
}

QString printRange(int count)
{
    return QStringLiteral("01") + QStringLiteral("%1").arg(count, 2, 10, QLatin1Char('0'));
}

QString nvPrint(int first, int last, int printSizeMode)
{
    QString text = QStringLiteral("0A");
    for (int i = first; i <= last; ++i) {
        text += TextToHex(QStringLiteral("NV BitImage = %1").arg(i));
        text += QStringLiteral("0A1C70") + hexByte(i) + hexByte(printSizeMode) + QStringLiteral("0A0A");
    }
    return text + QStringLiteral("0A0A0A0A0A0A0A0A0A0A0A1B69");
}

QString nvClearNotice()
{
    return TextToHex(u"NV BitImage area is cleared.") + QStringLiteral("0A0A0A0A0A0A0A0A0A");
}

QString nvClearCommand(const QByteArray& key)
{
    return QStringLiteral("1B5A") + HexText::fromBytes(key);
}

bool downloadFits(int width, int height, const DownloadLimit& limit)
{
    const int x = width / 8;
    const int y = height / 8;
    return x <= limit.widthUnits && y <= limit.heightUnits && x * y <= limit.units;
}

QString downloadTooLarge(int width, int height, const DownloadLimit& limit)
{
    const int x = width / 8;
    const int y = height / 8;
    return QStringLiteral("a download bit image of %1 x %2 dots is %3 x %4 = %5 units of 8 x 8 dots; GS * takes at "
                          "most %6 units across, %7 down (%8 dots) and %9 in all, and a printer ignores a larger one")
        .arg(width)
        .arg(height)
        .arg(x)
        .arg(y)
        .arg(x * y)
        .arg(limit.widthUnits)
        .arg(limit.heightUnits)
        .arg(limit.heightUnits * 8)
        .arg(limit.units);
}

QString downloadHeader(int width, int height)
{
    return QStringLiteral("1D2A") + hexByte(width / 8) + hexByte(height / 8);
}

QString downloadTrailer(int printSizeMode)
{
    return QStringLiteral("0A0A1D2F") + hexByte(printSizeMode) + QStringLiteral("0A0A0A0A0A0A0A0A");
}

// ---- The graphics set ---------------------------------------------------------------------------

namespace {

void appendLittle16(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// GS ( L pL pH and the body; the body is m fn and what follows.
QByteArray gsParenL(QByteArrayView body)
{
    QByteArray out("\x1d\x28\x4c");
    appendLittle16(out, int(body.size()));
    out.append(body);
    return out;
}

bool keyCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

bool validGraphicsKey(QStringView key)
{
    return key.size() == 2 && keyCharacter(key[0]) && keyCharacter(key[1]);
}

QString graphicsKey(int index)
{
    return QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

namespace {

// Transposes an 8 x 8 bit matrix held in 64 bits: bit j of byte i trades places with bit i of
// byte j.
quint64 transpose8(quint64 x)
{
    quint64 t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x ^= t ^ (t << 28);
    return x;
}

// Writes the rows of image to out, which holds width / 8 * height bytes, all 0.
void writeRasterRows(const BitImage& image, uchar* out)
{
    const int rowBytes = image.width / 8;
    const int perColumn = image.bytesPerColumn();
    const auto* columns = reinterpret_cast<const uchar*>(image.columns.constData());
    // Eight columns make one row byte; each of their column bytes gives eight rows. Column k of
    // the eight goes into byte 7 - k, so that after the transpose byte 7 - r is row r with the
    // leftmost column in bit 7.
    for (int bx = 0; bx < rowBytes; ++bx) {
        const uchar* group = columns + qsizetype(bx) * 8 * perColumn;
        for (int j = 0; j < perColumn; ++j) {
            quint64 block = 0;
            for (int k = 0; k < 8; ++k)
                block |= quint64(group[qsizetype(k) * perColumn + j]) << (8 * (7 - k));
            if (block == 0)
                continue;
            block = transpose8(block);
            uchar* row = out + qsizetype(j) * 8 * rowBytes + bx;
            for (int r = 0; r < 8; ++r)
                row[qsizetype(r) * rowBytes] = uchar(block >> (8 * (7 - r)));
        }
    }
}

} // namespace

QByteArray rasterRows(const BitImage& image)
{
    QByteArray rows(qsizetype(image.width / 8) * image.height, '\0');
    writeRasterRows(image, reinterpret_cast<uchar*>(rows.data()));
    return rows;
}

qsizetype nvGraphicsDefineHeaderSize(int widthDots, int heightDots)
{
    const qint64 body = 11 + qint64((widthDots + 7) / 8) * heightDots;
    return body > GraphicsShortBodyMax ? 3 + 4 + 11 : 3 + 2 + 11;
}

namespace {

// GS ( L pL pH (or GS 8 L p1 p2 p3 p4) and the 11 body bytes of function 67 before rowsSize bytes
// of rows.
QByteArray defineHeader(QByteArrayView key, int widthDots, int heightDots, qsizetype rowsSize)
{
    QByteArray body("\x30\x43\x30", 3);
    body.append(key.first(std::min<qsizetype>(2, key.size())));
    body.append('\x01');
    appendLittle16(body, widthDots);
    appendLittle16(body, heightDots);
    body.append('\x31');
    const qint64 size = body.size() + rowsSize;
    QByteArray out;
    if (size <= GraphicsShortBodyMax) {
        out = QByteArray("\x1d\x28\x4c");
        appendLittle16(out, int(size));
    } else {
        out = QByteArray("\x1d\x38\x4c");
        for (int i = 0; i < 4; ++i)
            out.append(char((quint64(size) >> (8 * i)) & 0xff));
    }
    return out + body;
}

} // namespace

QByteArray nvGraphicsDefine(QByteArrayView key, int widthDots, int heightDots, QByteArrayView rows)
{
    return defineHeader(key, widthDots, heightDots, rows.size()) + rows.toByteArray();
}

QByteArray nvGraphicsDefine(QByteArrayView key, const BitImage& image)
{
    // The rows go straight into the command: a tall image's definition is built in one buffer.
    const qsizetype rowsSize = qsizetype(image.width / 8) * image.height;
    QByteArray out = defineHeader(key, image.width, image.height, rowsSize);
    const qsizetype headerSize = out.size();
    out.resize(headerSize + rowsSize, '\0');
    writeRasterRows(image, reinterpret_cast<uchar*>(out.data()) + headerSize);
    return out;
}

QByteArray nvGraphicsPrint(QByteArrayView key, int printSizeMode)
{
    QByteArray body("\x30\x45", 2);
    body.append(key.first(std::min<qsizetype>(2, key.size())));
    body.append(char((printSizeMode & 1) ? 2 : 1));
    body.append(char((printSizeMode & 2) ? 2 : 1));
    return gsParenL(body);
}

QByteArray nvGraphicsPrintList(const QStringList& keys, int printSizeMode)
{
    QByteArray out("\x0a");
    for (const QString& key : keys) {
        out += "NV Graphics = " + key.toLatin1() + "\x0a";
        out += nvGraphicsPrint(key.toLatin1(), printSizeMode);
        out += "\x0a\x0a";
    }
    return out + QByteArray(11, '\x0a') + "\x1b\x69";
}

QByteArray nvGraphicsDeleteAll()
{
    return gsParenL("\x30\x41\x43\x4c\x52");
}

QByteArray nvGraphicsDelete(QByteArrayView key)
{
    return gsParenL(QByteArray("\x30\x42") + key.first(std::min<qsizetype>(2, key.size())).toByteArray());
}

QByteArray nvGraphicsCapacityQuestion()
{
    return gsParenL("\x30\x30");
}

QByteArray nvGraphicsRemainingQuestion()
{
    return gsParenL("\x30\x33");
}

QByteArray nvGraphicsKeyListQuestion()
{
    return gsParenL("\x30\x40\x4b\x43");
}

QByteArray acknowledge()
{
    return QByteArray("\x06");
}

QByteArray negativeAcknowledge()
{
    return QByteArray("\x15");
}

QByteArray cancel()
{
    return QByteArray("\x18");
}

QByteArray rasterImage(const BitImage& image, int printSizeMode)
{
    const QByteArray rows = rasterRows(image);
    const int rowBytes = image.width / 8;
    QByteArray out;
    out.reserve(rows.size() + 8 * (image.height / RasterBandRows + 1));
    for (int top = 0; top < image.height; top += RasterBandRows) {
        const int bandRows = std::min(RasterBandRows, image.height - top);
        out.append("\x1d\x76\x30", 3);
        out.append(char(printSizeMode & 3));
        appendLittle16(out, rowBytes);
        appendLittle16(out, bandRows);
        out.append(rows.constData() + qsizetype(top) * rowBytes, qsizetype(bandRows) * rowBytes);
    }
    return out;
}

QByteArray rasterTrailer()
{
    return QByteArray(8, '\x0a');
}

QByteArray realTimeStatusQuestion(int n)
{
    return QByteArray("\x10\x04") + char(n);
}

QByteArray paperSensorQuestion()
{
    return QByteArray("\x1d\x72\x01", 3);
}

} // namespace PrinterCommands

#include "printer/ops/PrinterCommands.h"

#include "printer/link/HexText.h"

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

QString downloadHeader(int width, int height)
{
    return QStringLiteral("1D2A") + hexByte(width / 8) + hexByte(height / 8);
}

QString downloadTrailer(int printSizeMode)
{
    return QStringLiteral("0A0A1D2F") + hexByte(printSizeMode) + QStringLiteral("0A0A0A0A0A0A0A0A");
}

} // namespace PrinterCommands

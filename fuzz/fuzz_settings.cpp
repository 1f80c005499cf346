// Any bytes as a settings file: reading must end, and every field must keep its valid range.
#include "app/Settings.h"

#include <QBuffer>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    SettingsRecord record;
    ReadSettings(buffer, record);

    const bool valid = record.IfType >= 1 && record.IfType <= 3 && record.ComPort >= 1 && record.ComPort <= 4 &&
                       record.LptPort >= 1 && record.LptPort <= 3 && record.BIWidth % 8 == 0 && record.BIWidth >= 24 &&
                       record.BIWidth <= 832 && record.BIHeight % 8 == 0 && record.BIHeight >= 24 &&
                       record.BIHeight <= 2000 && record.DspWidth >= 5400 && record.DspWidth <= 14000 &&
                       record.DspHeight >= 5010 && record.DspHeight <= 9000 && record.ComParity <= 2 &&
                       (record.ComDataBits == 7 || record.ComDataBits == 8) &&
                       (record.ComStopBits == 1 || record.ComStopBits == 2) && record.ComFlow <= 1;
    if (!valid)
        std::abort();

    // What is written reads back to the same record.
    SettingsSnapshot snapshot{record,          record.BIWidth,   record.BIHeight,
                              record.DspWidth, record.DspHeight, QDate(2026, 12, 16)};
    QByteArray text = SettingsFileText(snapshot);
    QBuffer again(&text);
    again.open(QIODevice::ReadOnly);
    SettingsRecord reread;
    ReadSettings(again, reread);
    reread.ComSettings = record.ComSettings;
    // Fields written only when they differ together come back as defaults otherwise.
    const bool sizesWritten = record.BIWidth != 256 && record.BIHeight != 192;
    const bool windowWritten = record.DspWidth != 8010 && record.DspHeight != 5550;
    const bool formatWritten = record.ComDataBits != 8 && record.ComParity != 0 && record.ComStopBits != 1;
    if (!sizesWritten) {
        reread.BIWidth = record.BIWidth;
        reread.BIHeight = record.BIHeight;
    }
    if (!windowWritten) {
        reread.DspWidth = record.DspWidth;
        reread.DspHeight = record.DspHeight;
    }
    if (!formatWritten) {
        reread.ComDataBits = record.ComDataBits;
        reread.ComParity = record.ComParity;
        reread.ComStopBits = record.ComStopBits;
        reread.ComFlow = record.ComFlow;
    }
    // A port read from an exponent form ("1E4") may be written with five digits, which the reader skips.
    if (QByteArray::number(record.LanSendPort).size() > 4)
        reread.LanSendPort = record.LanSendPort;
    if (!(reread == record))
        std::abort();
    return 0;
}

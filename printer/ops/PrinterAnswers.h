#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// What a printer sends back, read by pure functions: each takes one whole answer as the channel
// read it and gives the value, or nothing with the reason in words. An answer cut short, one with
// stray bytes or a number with letters in it is refused, never half read.
namespace PrinterAnswers {

// The most bytes each answer may take, so that a printer that keeps sending cannot hold the reader.
inline constexpr int CapacityMost = 2 + 10 + 1;
inline constexpr int KeyBlockMost = 3 + 80 + 1;
// Keys in one block of the key code list.
inline constexpr int KeysPerBlock = 40;

// The identifiers of the capacity answers: 37 30 total (function 48), 37 31 remaining (51).
inline constexpr char TotalCapacity = 0x30;
inline constexpr char RemainingCapacity = 0x31;

// 37 id, decimal digits, 00: the number of bytes.
std::optional<qint64> capacity(QByteArrayView answer, char identifier, QString* error);

struct KeyBlock
{
    QStringList keys;
    bool more = false; // 41: another block follows once the host answers ACK
};
// 37 72 40|41, key code pairs, 00.
std::optional<KeyBlock> keyBlock(QByteArrayView answer, QString* error);

// DLE EOT n answer: one byte whose fixed bits (bit 1 and 4 on, bit 0 and 7 off) mark it as status.
std::optional<quint8> realTimeStatus(QByteArrayView answer, QString* error);
// GS r 1 answer: one byte with bit 4 and bit 7 off.
std::optional<quint8> paperSensor(QByteArrayView answer, QString* error);

// The state in words, from the DLE EOT answers.
inline bool offLine(quint8 printer)
{
    return printer & 0x08;
}
inline bool coverOpen(quint8 offLineCause)
{
    return offLineCause & 0x04;
}
inline bool stoppedForPaper(quint8 offLineCause)
{
    return offLineCause & 0x20;
}
inline bool errorOccurred(quint8 offLineCause)
{
    return offLineCause & 0x40;
}
inline bool paperNearEnd(quint8 paperRoll)
{
    return paperRoll & 0x0c;
}
inline bool paperOut(quint8 paperRoll)
{
    return paperRoll & 0x60;
}
// GS r 1: near end in bits 0 and 1, out in bits 2 and 3.
inline bool sensorNearEnd(quint8 sensor)
{
    return sensor & 0x03;
}
inline bool sensorOut(quint8 sensor)
{
    return sensor & 0x0c;
}

// "241,664": thousands grouped with commas, as the status box shows them.
QString groupedNumber(qint64 value);

} // namespace PrinterAnswers

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Printer commands travel through the program as hex text: two hexadecimal digits per byte, the
// more significant first, in either case.
namespace HexText {

// Appends the bytes of hex text to out. Characters are taken in pairs from the first on; a last
// character without a partner is dropped. A pair holding a character that is not a hexadecimal
// digit gives the value of the digits before it (0 when there are none).
void appendBytes(QStringView hex, QByteArray& out);
void appendBytes(QByteArrayView hex, QByteArray& out);
QByteArray toBytes(QStringView hex);

// Upper-case hex text of bytes.
QString fromBytes(QByteArrayView bytes);

} // namespace HexText

// Hex text of a printable text, one byte per character in the single-byte code page (Latin-1):
// of a character code above 255 only the last two hex digits count. "NV" gives "4E56".
QString TextToHex(QStringView text);

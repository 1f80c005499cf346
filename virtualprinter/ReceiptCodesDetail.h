#pragma once

// What the code files of the receipt share: Zint's symbol kept by a unique_ptr, the modules it
// encodes, and the words the report shows of data and of Zint's refusals.

#include "virtualprinter/DotImage.h"

#include <zint.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace ReceiptCodes::Detail {

struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

inline bool moduleSet(const zint_symbol& symbol, int row, int column)
{
    return (symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// Zint's matrix of modules, each module x module dots (rows rowHeight dots tall when given).
DotImage modules(const zint_symbol& symbol, int module, int rowHeight = 0);

// Encodes data with the symbology and options already set; false with Zint's reason otherwise.
bool encode(zint_symbol& symbol, QByteArrayView data, QString& reason);

bool allDigits(QByteArrayView data);
// The check digit of EAN, UPC and GS1 numbers: weights 3 and 1 from the rightmost digit leftwards.
char checkDigit(QByteArrayView digits);
// Data as the report shows it: printable ASCII, the rest as '?', at most 40 characters.
QString shown(QByteArrayView data);
QString bytes(qsizetype n); // "1 byte", "12 bytes"
QString zintReason(const zint_symbol& symbol);

// What Zint encodes for a barcode of GS k, and the text printed with it.
struct Prepared
{
    int symbology = 0;
    int inputMode = DATA_MODE;
    QByteArray data;
    QByteArray hri; // empty: Zint's own
    QString problem;
};

// GS k 74 to 78: GS1-128 and the GS1 DataBar kinds.
Prepared prepareGs1(int kind, QByteArrayView data);

} // namespace ReceiptCodes::Detail

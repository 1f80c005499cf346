#pragma once

#include "virtualprinter/DotImage.h"
#include "virtualprinter/ReceiptGlyphs.h"

#include <QByteArrayView>
#include <QString>

// Barcodes (GS k) and QR codes (GS ( k) as a receipt printer prints them, encoded by Zint. Before
// encoding, the data is checked as a printer checks it (characters each symbology allows, lengths,
// check digits): a printer prints nothing for data it refuses, and so does this, with the reason.
// Each call returns the picture, not yet placed on the paper, and a line of words for the report.
namespace ReceiptCodes {

enum class Hri { None, Above, Below, Both }; // where GS H puts the human-readable text

struct BarcodeSettings
{
    int moduleWidth = 3; // GS w, 2 to 6 dots
    int height = 162;    // GS h, 1 to 255 dots
    Hri hri = Hri::None;
    ReceiptGlyphs::Font hriFont = ReceiptGlyphs::Font::A; // GS f
};

struct QrSettings
{
    int model = 2;      // 1 or 2; model 1 is printed as model 2, which every reader reads
    int moduleSize = 3; // 1 to 16 dots
    char level = 'L';   // L, M, Q or H
};

struct Printed
{
    bool ok = false;
    QString what;    // for the report: "CODE128, 12 characters, 260 x 162 dots"
    QString problem; // why nothing is printed, when not ok
    DotImage image;
};

// The symbology of GS k m: 0 to 6 (data ended by NUL) and 65 to 73 (data after a count byte).
// Empty for any other m.
QString symbologyName(int m);
bool nulTerminated(int m); // 0 to 6

// The barcode of GS k m with its data, at most maxWidth dots wide.
Printed barcode(int m, QByteArrayView data, const BarcodeSettings& settings, int maxWidth);

// The QR code of the stored data, at most maxWidth dots wide.
Printed qrCode(QByteArrayView data, const QrSettings& settings, int maxWidth);

} // namespace ReceiptCodes

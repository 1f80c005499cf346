#pragma once

#include "virtualprinter/DotImage.h"
#include "virtualprinter/ReceiptGlyphs.h"

#include <QByteArrayView>
#include <QString>

// Barcodes (GS k) and the two-dimensional codes of GS ( k as a receipt printer prints them,
// encoded by Zint. Before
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

struct Pdf417Settings
{
    int columns = 0;     // codewords across the data, 1 to 30; 0: as the data needs
    int rows = 0;        // 3 to 90; 0: as the data needs
    int moduleWidth = 3; // 2 to 8 dots
    int rowHeight = 3;   // 2 to 8 module widths
    bool byRatio = true; // error correction in tenths of the data's codewords, else by level
    int level = 1;       // by ratio: 1 to 40 tenths; by level: 0 to 8
    bool truncated = false;
};

struct MaxiCodeSettings
{
    int mode = 2; // 2 to 6
};

struct DataMatrixSettings
{
    bool rectangle = false;
    int rows = 0;       // 0: as the data needs
    int columns = 0;    // 0: as the data needs
    int moduleSize = 3; // 2 to 16 dots
};

struct AztecSettings
{
    bool compact = false;
    int layers = 0;        // compact 1 to 4, full range 4 to 32; 0: as the data needs
    int moduleSize = 3;    // 2 to 16 dots
    int errorPercent = 23; // 5 to 95
};

struct Printed
{
    bool ok = false;
    QString what;    // for the report: "CODE128, 12 characters, 260 x 162 dots"
    QString problem; // why nothing is printed, when not ok
    DotImage image;
};

// The symbology of GS k m: 0 to 6 (data ended by NUL) and 65 to 78 (data after a count byte).
// Empty for any other m.
QString symbologyName(int m);
bool nulTerminated(int m); // 0 to 6

// The barcode of GS k m with its data, at most maxWidth dots wide.
Printed barcode(int m, QByteArrayView data, const BarcodeSettings& settings, int maxWidth);

// The QR code of the stored data, at most maxWidth dots wide.
Printed qrCode(QByteArrayView data, const QrSettings& settings, int maxWidth);

// The other codes of GS ( k, of the data stored for each, at most maxWidth dots wide. MaxiCode
// has its one size, about an inch across, whatever the printer's resolution.
Printed pdf417(QByteArrayView data, const Pdf417Settings& settings, int maxWidth);
Printed maxiCode(QByteArrayView data, const MaxiCodeSettings& settings, int maxWidth, int dotsPerInch);
Printed dataMatrix(QByteArrayView data, const DataMatrixSettings& settings, int maxWidth);
Printed aztec(QByteArrayView data, const AztecSettings& settings, int maxWidth);

// Whether DataMatrix comes in rows x columns (either 0: as the data needs), square or rectangular.
bool dataMatrixSize(bool rectangle, int rows, int columns);

} // namespace ReceiptCodes

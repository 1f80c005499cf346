// PDF417, MaxiCode, DataMatrix and Aztec code of GS ( k, encoded by Zint from the data stored
// for each and drawn module by module in printer dots.
#include "virtualprinter/ReceiptCodes.h"
#include "virtualprinter/ReceiptCodesDetail.h"

#include <cmath>
#include <cstring>

namespace ReceiptCodes {

namespace {

using namespace Detail;

Symbol newSymbol(int symbology)
{
    Symbol symbol(ZBarcode_Create());
    if (symbol) {
        symbol->symbology = symbology;
        symbol->input_mode = DATA_MODE;
    }
    return symbol;
}

Printed refusal(const QString& problem)
{
    Printed out;
    out.problem = problem;
    return out;
}

Printed tooWide(const QString& name, int width, int maxWidth)
{
    return refusal(QStringLiteral("the %1 is %2 dots wide, the print area %3").arg(name).arg(width).arg(maxWidth));
}

// PDF417 columns from the width of Zint's symbol: 17 modules a codeword, with the start and stop
// patterns and the row indicators around them (truncated: the start and the left indicator).
int pdfColumns(const zint_symbol& symbol, bool truncated)
{
    return (symbol.width - (truncated ? 35 : 69)) / 17;
}

// The error correction level the ratio asks for: the fewest check codewords (2 to the level + 1)
// at least the data's codewords times tenths / 10, and no fewer than level 1 has.
int levelForRatio(int dataCodewords, int tenths)
{
    const int wanted = (dataCodewords * tenths + 5) / 10;
    int level = 1;
    while (level < 8 && (2 << level) < wanted)
        ++level;
    return level;
}

bool encodePdf(zint_symbol& symbol, QByteArrayView data, const Pdf417Settings& settings, int columns, int level,
               QString& reason)
{
    symbol.option_1 = level;
    symbol.option_2 = columns;
    symbol.option_3 = settings.rows;
    return encode(symbol, data, reason);
}

QString automaticOr(int n)
{
    return n == 0 ? QStringLiteral("as many") : QString::number(n);
}

} // namespace

Printed pdf417(QByteArrayView data, const Pdf417Settings& settings, int maxWidth)
{
    if (data.isEmpty())
        return refusal(QStringLiteral("no PDF417 data is stored"));
    const int symbology = settings.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417;
    const int module = settings.moduleWidth;
    int columns = settings.columns;
    if (columns == 0) {
        // As many columns as the data wants, but no more than the print area holds.
        const int most = (maxWidth / module - (settings.truncated ? 35 : 69)) / 17;
        if (most < 1)
            return tooWide(QStringLiteral("PDF417 code"), (17 + (settings.truncated ? 35 : 69)) * module, maxWidth);
        Symbol probe = newSymbol(symbology);
        QString reason;
        if (!probe)
            return refusal(QStringLiteral("out of memory"));
        if (encodePdf(*probe, data, settings, 0, 0, reason) && probe->width * module > maxWidth)
            columns = std::min(most, 30);
    }
    int level = settings.level;
    if (settings.byRatio) {
        // The data's codewords, counted from a symbol of the same shape with level 0's two check
        // codewords (padding to fill the last row counts too).
        Symbol probe = newSymbol(symbology);
        QString reason;
        if (!probe)
            return refusal(QStringLiteral("out of memory"));
        if (!encodePdf(*probe, data, settings, columns, 0, reason))
            return refusal(QStringLiteral("%1 do not make a PDF417 code: %2").arg(bytes(data.size()), reason));
        level = levelForRatio(probe->rows * pdfColumns(*probe, settings.truncated) - 2, settings.level);
    }
    Symbol symbol = newSymbol(symbology);
    QString reason;
    if (!symbol)
        return refusal(QStringLiteral("out of memory"));
    if (!encodePdf(*symbol, data, settings, columns, level, reason))
        return refusal(QStringLiteral("%1 do not make a PDF417 code at error correction level %2: %3")
                           .arg(bytes(data.size()))
                           .arg(level)
                           .arg(reason));
    // Zint adds rows rather than refuse data too long for the shape asked for; a printer refuses.
    if ((settings.rows > 0 && symbol->rows != settings.rows) ||
        (settings.columns > 0 && pdfColumns(*symbol, settings.truncated) != settings.columns))
        return refusal(QStringLiteral("%1 do not fit a PDF417 code of %2 columns x %3 rows at error correction "
                                      "level %4")
                           .arg(bytes(data.size()))
                           .arg(automaticOr(settings.columns), automaticOr(settings.rows))
                           .arg(level));
    const int width = symbol->width * module;
    if (width > maxWidth)
        return tooWide(QStringLiteral("PDF417 code"), width, maxWidth);
    Printed out;
    out.image = modules(*symbol, module, module * settings.rowHeight);
    out.ok = true;
    out.what = QStringLiteral("PDF417%1, %2 columns x %3 rows, error correction level %4, %5, %6 x %7 dots")
                   .arg(settings.truncated ? QStringLiteral(" truncated") : QString())
                   .arg(pdfColumns(*symbol, settings.truncated))
                   .arg(symbol->rows)
                   .arg(level)
                   .arg(bytes(data.size()))
                   .arg(out.image.width())
                   .arg(out.image.height());
    return out;
}

Printed maxiCode(QByteArrayView data, const MaxiCodeSettings& settings, int maxWidth, int dotsPerInch)
{
    if (data.isEmpty())
        return refusal(QStringLiteral("no MaxiCode data is stored"));
    Symbol symbol = newSymbol(BARCODE_MAXICODE);
    if (!symbol)
        return refusal(QStringLiteral("out of memory"));
    symbol->option_1 = settings.mode;
    QByteArray secondary = data.toByteArray();
    if (settings.mode == 2 || settings.mode == 3) {
        // The carrier's message: postal code, country and class of service, each ended by GS,
        // after an optional "[)>" RS "01" GS yy header, which stays in the secondary message.
        static const QByteArray Header = QByteArrayLiteral("[)>\x1e"
                                                           "01\x1d");
        QByteArray header;
        QByteArrayView rest = data;
        if (rest.startsWith(Header) && rest.size() >= Header.size() + 2) {
            header = rest.first(Header.size() + 2).toByteArray();
            rest = rest.sliced(header.size());
        }
        const QList<QByteArray> fields = rest.toByteArray().split('\x1d');
        if (fields.size() < 3)
            return refusal(QStringLiteral("MaxiCode mode %1 needs a postal code, a country code and a class of "
                                          "service, each followed by GS")
                               .arg(settings.mode));
        const QByteArray& postal = fields[0];
        const bool numeric = allDigits(postal);
        if (settings.mode == 2 && (!numeric || postal.size() > 9))
            return refusal(
                QStringLiteral("MaxiCode mode 2 takes a postal code of 1 to 9 digits, not \"%1\"").arg(shown(postal)));
        if (settings.mode == 3 && (postal.isEmpty() || postal.size() > 6))
            return refusal(QStringLiteral("MaxiCode mode 3 takes a postal code of 1 to 6 characters, not \"%1\"")
                               .arg(shown(postal)));
        if (fields[1].size() != 3 || !allDigits(fields[1]) || fields[2].size() != 3 || !allDigits(fields[2]))
            return refusal(QStringLiteral("MaxiCode: the country code and the class of service are 3 digits each"));
        const QByteArray primary = postal + fields[1] + fields[2];
        std::memcpy(symbol->primary, primary.constData(), size_t(primary.size()));
        symbol->primary[primary.size()] = 0;
        secondary = header;
        const qsizetype after = postal.size() + fields[1].size() + fields[2].size() + 3;
        if (after <= rest.size())
            secondary += rest.sliced(after).toByteArray();
    }
    QString reason;
    if (!encode(*symbol, secondary, reason))
        return refusal(QStringLiteral("%1 do not make a MaxiCode in mode %2: %3")
                           .arg(bytes(data.size()))
                           .arg(settings.mode)
                           .arg(reason));
    // Zint draws the hexagons and the rings; its picture is scaled to the code's size in print,
    // 1.11 inch across.
    symbol->scale = 1.0f;
    if (ZBarcode_Buffer(symbol.get(), 0) >= ZINT_ERROR || symbol->bitmap_width <= 0)
        return refusal(QStringLiteral("MaxiCode: %1").arg(zintReason(*symbol)));
    const double factor = 1.11 * dotsPerInch / symbol->bitmap_width;
    const int width = int(std::lround(symbol->bitmap_width * factor));
    const int height = int(std::lround(symbol->bitmap_height * factor));
    if (width > maxWidth)
        return tooWide(QStringLiteral("MaxiCode"), width, maxWidth);
    Printed out;
    out.image = DotImage(width, height);
    const unsigned char* bitmap = reinterpret_cast<const unsigned char*>(symbol->bitmap);
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(symbol->bitmap_height - 1, int(y / factor));
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(symbol->bitmap_width - 1, int(x / factor));
            if (bitmap[(size_t(sy) * size_t(symbol->bitmap_width) + size_t(sx)) * 3] < 128)
                out.image.set(x, y);
        }
    }
    out.ok = true;
    out.what = QStringLiteral("MaxiCode mode %1, %2, %3 x %4 dots")
                   .arg(settings.mode)
                   .arg(bytes(data.size()))
                   .arg(width)
                   .arg(height);
    return out;
}

namespace {

struct MatrixSize
{
    int rows;
    int columns;
};

// Zint's DataMatrix sizes by number: 1 to 24 square, 25 to 30 rectangular.
constexpr MatrixSize DataMatrixSizes[] = {
    {10, 10},   {12, 12},   {14, 14},   {16, 16},   {18, 18}, {20, 20}, {22, 22}, {24, 24}, {26, 26}, {32, 32},
    {36, 36},   {40, 40},   {44, 44},   {48, 48},   {52, 52}, {64, 64}, {72, 72}, {80, 80}, {88, 88}, {96, 96},
    {104, 104}, {120, 120}, {132, 132}, {144, 144}, {8, 18},  {8, 32},  {12, 26}, {12, 36}, {16, 36}, {16, 48}};

bool squareSize(const MatrixSize& s)
{
    return s.rows == s.columns;
}

} // namespace

bool dataMatrixSize(bool rectangle, int rows, int columns)
{
    if (!rectangle && rows == 0 && columns == 0)
        return true;
    for (const MatrixSize& s : DataMatrixSizes) {
        if (squareSize(s) == rectangle)
            continue;
        if (s.rows == rows && (s.columns == columns || (rectangle && columns == 0)))
            return true;
    }
    return false;
}

Printed dataMatrix(QByteArrayView data, const DataMatrixSettings& settings, int maxWidth)
{
    if (data.isEmpty())
        return refusal(QStringLiteral("no DataMatrix data is stored"));
    // The sizes to try, smallest first: one when both are given, those of the rows when only
    // they are, or Zint's choice among the squares.
    std::vector<int> sizes;
    for (int i = 0; i < int(std::size(DataMatrixSizes)); ++i) {
        const MatrixSize& s = DataMatrixSizes[i];
        if (squareSize(s) != settings.rectangle && s.rows == settings.rows &&
            (s.columns == settings.columns || settings.columns == 0))
            sizes.push_back(i + 1);
    }
    if (sizes.empty())
        sizes.push_back(0);
    QString reason;
    Symbol symbol;
    for (int size : sizes) {
        symbol = newSymbol(BARCODE_DATAMATRIX);
        if (!symbol)
            return refusal(QStringLiteral("out of memory"));
        symbol->option_2 = size;
        symbol->option_3 = DM_SQUARE;
        if (encode(*symbol, data, reason)) {
            reason.clear();
            break;
        }
    }
    if (!reason.isEmpty()) {
        const QString shape = settings.rows == 0 ? QString()
                              : settings.columns == 0
                                  ? QStringLiteral(" of %1 rows").arg(settings.rows)
                                  : QStringLiteral(" of %1 x %2").arg(settings.rows).arg(settings.columns);
        return refusal(QStringLiteral("%1 do not make a DataMatrix%2: %3").arg(bytes(data.size()), shape, reason));
    }
    const int width = symbol->width * settings.moduleSize;
    if (width > maxWidth)
        return tooWide(QStringLiteral("DataMatrix"), width, maxWidth);
    Printed out;
    out.image = modules(*symbol, settings.moduleSize);
    out.ok = true;
    out.what =
        QStringLiteral("DataMatrix, %1 x %2 modules, %3").arg(symbol->rows).arg(symbol->width).arg(bytes(data.size()));
    return out;
}

namespace {

// Zint's Aztec error correction: 1 to 4 for at least 10, 23, 36 and 50 percent.
int aztecLevel(int percent)
{
    if (percent <= 10)
        return 1;
    if (percent <= 23)
        return 2;
    if (percent <= 36)
        return 3;
    return 4;
}

} // namespace

Printed aztec(QByteArrayView data, const AztecSettings& settings, int maxWidth)
{
    if (data.isEmpty())
        return refusal(QStringLiteral("no Aztec code data is stored"));
    const QString kind = settings.compact ? QStringLiteral("compact") : QStringLiteral("full-range");
    QString reason;
    Symbol symbol = newSymbol(BARCODE_AZTEC);
    if (!symbol)
        return refusal(QStringLiteral("out of memory"));
    symbol->option_1 = aztecLevel(settings.errorPercent);
    if (settings.layers > 0) {
        // Zint numbers the compact sizes 1 to 4 and the full-range ones from 5 (1 layer) on.
        symbol->option_2 = settings.compact ? settings.layers : settings.layers + 4;
        if (!encode(*symbol, data, reason))
            return refusal(QStringLiteral("%1 do not fit a %2 Aztec code of %3 layers: %4")
                               .arg(bytes(data.size()), kind)
                               .arg(settings.layers)
                               .arg(reason));
    } else {
        // The size the data needs at the error correction asked for, then the first size of the
        // kind asked for at least as large (a full-range code holds more than a compact one of
        // the same layers).
        if (!encode(*symbol, data, reason))
            return refusal(QStringLiteral("%1 do not make an Aztec code: %2").arg(bytes(data.size()), reason));
        const int needed = symbol->width;
        const int first = settings.compact ? 1 : 8;
        const int last = settings.compact ? 4 : 36;
        bool found = false;
        for (int size = first; size <= last && !found; ++size) {
            symbol = newSymbol(BARCODE_AZTEC);
            if (!symbol)
                return refusal(QStringLiteral("out of memory"));
            symbol->option_2 = size;
            found = encode(*symbol, data, reason) && symbol->width >= needed;
        }
        if (!found)
            return refusal(QStringLiteral("%1 do not fit a %2 Aztec code at %3% error correction")
                               .arg(bytes(data.size()), kind)
                               .arg(settings.errorPercent));
    }
    const int width = symbol->width * settings.moduleSize;
    if (width > maxWidth)
        return tooWide(QStringLiteral("Aztec code"), width, maxWidth);
    Printed out;
    out.image = modules(*symbol, settings.moduleSize);
    out.ok = true;
    out.what =
        QStringLiteral("Aztec code, %1, %2 x %2 modules, %3").arg(kind).arg(symbol->width).arg(bytes(data.size()));
    return out;
}

} // namespace ReceiptCodes

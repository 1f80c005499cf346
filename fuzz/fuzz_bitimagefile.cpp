// Any bytes as a bit image file: reading must end, an accepted file must hold a valid image whose
// column texts match its size, and writing its dots must read back to the same dots.
#include "bitimage/BitImageFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qint64 lastProgress = 0;
    const BitImageReadResult result = ParseBitImageFile(bytes, [&lastProgress, size](qint64 characters) {
        if (characters <= lastProgress || characters > qint64(size))
            std::abort();
        lastProgress = characters;
    });
    if (!result.ok()) {
        if (result.message.isEmpty())
            std::abort();
        return 0;
    }

    const BitImage& dots = result.data.dots;
    const QStringList& columnHex = result.data.columnHex;
    if (!BitImageLimits::validWidth(dots.width) || !BitImageLimits::validHeight(dots.height) ||
        dots.columns.size() != qsizetype(dots.width) * dots.bytesPerColumn() || columnHex.size() != dots.width)
        std::abort();
    for (const QString& column : columnHex) {
        if (column.size() != dots.height / 4)
            std::abort();
    }

    const QByteArray text = BitImageFileText(dots, QDate(2026, 12, 16));
    const BitImageReadResult again = ParseBitImageFile(text);
    if (!again.ok() || !(again.data.dots == dots) || again.data.columnHex != BitImageColumnHex(dots))
        std::abort();
    return 0;
}

// Any bytes as a printer stream: the virtual printer must read them to the end with a report, keep
// its receipts within the paper and its bounds, and print the same whether the stream comes in one
// piece or in many. The first byte picks the paper width and the size of the pieces.
//
// Built twice: without QM_FUZZ_DRAW the printer draws no receipts (it still measures and counts
// them), so parsing and state get many runs a second; with it, every receipt is drawn and compared.
//
// A third run puts before the stream a command of the ESC (, FS (, GS ( or GS 8 families that no
// printer defines, its parameters taken from the stream: read by its length, it prints nothing, so
// the receipts come out the same.
#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinter.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Outcome
{
    QString report;
    QList<Receipt> receipts;
    QByteArray answers;
};

Outcome run(QByteArrayView stream, const VirtualPrinterOptions& options, qsizetype piece)
{
    const QDateTime fixed(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
    NvStore nv([fixed] { return fixed; });
    // Two images are there already, so that FS p prints without an FS q first.
    BitImage first(8, 8);
    first.columns.fill('\x5A');
    BitImage second(24, 16);
    second.columns.fill('\xC3');
    nv.replace({first, second});
    // And one NV graphics image, so that function 69 prints without a definition first.
    nv.defineGraphic("01", NvGraphic{16, 8, QByteArray(16, '\x3C')});

    VirtualPrinter printer(nv, options);
    QByteArray answers;
    printer.setAnswerSink([&answers](const QByteArray& answer) { answers += answer; });
    for (qsizetype at = 0; at < stream.size(); at += piece)
        printer.feed(stream.sliced(at, std::min(piece, stream.size() - at)));
    printer.finish();
    printer.feed("\n\x1bi"); // ignored after the end

    const VirtualPrinterReport& report = printer.report();
    if (report.bytes != stream.size() || report.events.size() > VirtualPrinterReport::MaxEvents)
        std::abort();
    qint64 unknown = 0;
    for (const PrinterEvent& event : report.events) {
        if (event.text.isEmpty() || event.offset < 0 || event.offset + event.length > stream.size())
            std::abort();
        if (event.kind == PrinterEvent::Kind::NotUnderstood)
            unknown += event.length;
    }
    if (unknown > report.unknownBytes || (report.eventsLeftOut == 0 && unknown != report.unknownBytes))
        std::abort();

    Outcome outcome{report.text(), printer.takeReceipts(), answers};
    if (outcome.receipts.size() != report.receipts || report.receipts > options.maxReceipts ||
        (report.receiptsNotDrawn > 0 && report.receipts != options.maxReceipts))
        std::abort();
    for (const Receipt& receipt : outcome.receipts) {
        if (receipt.image.width() != options.paperWidth || receipt.image.height() < 1 ||
            receipt.image.height() > VirtualPrinter::MaxReceiptHeight)
            std::abort();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    VirtualPrinterOptions options;
#ifndef QM_FUZZ_DRAW
    options.maxReceipts = 0;
#endif
    const int widths[] = {576, 100, 12};
    options.paperWidth = widths[data[0] % 3];
    const qsizetype piece = 1 + data[0] / 3 % 17;

    const Outcome whole = run(stream, options, std::max<qsizetype>(1, stream.size()));
    const Outcome pieces = run(stream, options, piece);
    if (whole.report != pieces.report || whole.receipts.size() != pieces.receipts.size() ||
        whole.answers != pieces.answers)
        std::abort();
    for (qsizetype i = 0; i < whole.receipts.size(); ++i) {
        // The bytes, as QImage's own comparison goes pixel by pixel on 1-bit images.
        const QImage& a = whole.receipts[i].image;
        const QImage& b = pieces.receipts[i].image;
        if (a.size() != b.size() || a.format() != b.format() || whole.receipts[i].cut != pieces.receipts[i].cut ||
            std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) != 0)
            std::abort();
    }

    // GS ( Z, ESC ( Z, FS ( Z or GS 8 Z with up to 255 bytes of parameters (the stream's first).
    static const char* const Families[] = {"\x1d(Z", "\x1b(Z", "\x1c(Z", "\x1d\x38Z"};
    const int family = data[0] % 4;
    const qsizetype parameters = std::min<qsizetype>(stream.size(), data[0]);
    QByteArray unknown(Families[family], 3);
    unknown += char(parameters);
    unknown += QByteArray(family == 3 ? 3 : 1, '\0');
    unknown += stream.first(parameters).toByteArray();
    const Outcome prefixed = run(unknown + stream.toByteArray(), options, piece);
    if (prefixed.receipts.size() != whole.receipts.size())
        std::abort();
    for (qsizetype i = 0; i < whole.receipts.size(); ++i) {
        const QImage& a = whole.receipts[i].image;
        const QImage& b = prefixed.receipts[i].image;
        if (a.size() != b.size() || a.format() != b.format() ||
            std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) != 0)
            std::abort();
    }
    return 0;
}

// The virtual printer on the largest NV batch the program sends (just under 255000 bytes of image
// data) followed by the NV print of its images: in memory, and as `render` does it, from a file to
// receipt pictures and the kept NV memory.
#include "TestWorkFolder.h"

#include "tools/NvStore.h"
#include "tools/VirtualPrinter.h"
#include "tools/VirtualPrinterOutput.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// 832 x 2000, 576 x 640 and 48 x 152 dots: 208000 + 46080 + 912 = 254992 bytes of random dots.
QByteArray largestBatch()
{
    const int sizes[][2] = {{104, 250}, {72, 80}, {6, 19}};
    QRandomGenerator random(2026);
    QByteArray out("\x1C\x71\x03", 3);
    for (const auto& size : sizes) {
        out += char(size[0]);
        out += '\0';
        out += char(size[1]);
        out += '\0';
        const qsizetype bytes = qsizetype(size[0]) * size[1] * 8;
        QByteArray data(bytes, '\0');
        for (char& byte : data)
            byte = char(random.bounded(256));
        out += data;
    }
    return out;
}

// The NV print of images 1 to 3 as the program sends it after a batch.
QByteArray nvPrint()
{
    QByteArray out("\n");
    for (int i = 1; i <= 3; ++i) {
        out += "NV BitImage = " + QByteArray::number(i) + "\n";
        out += QByteArray("\x1C\x70", 2) + char(i) + '\0' + "\n\n";
    }
    return out + QByteArray(11, '\n') + "\x1B\x69";
}

} // namespace

static void BM_RenderLargestNvBatchAndPrintInMemory(benchmark::State& state)
{
    const QByteArray batch = largestBatch();
    const QByteArray print = nvPrint();
    for (auto _ : state) {
        NvStore nv;
        VirtualPrinter printer(nv);
        printer.feed(batch);
        printer.feed(print);
        printer.finish();
        const QList<Receipt> receipts = printer.takeReceipts();
        if (receipts.size() != 1 || printer.report().nvWrites != 1) {
            state.SkipWithError("unexpected result");
            break;
        }
        benchmark::DoNotOptimize(receipts[0].image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * (batch.size() + print.size()));
}
BENCHMARK(BM_RenderLargestNvBatchAndPrintInMemory)->Unit(benchmark::kMillisecond);

static void BM_RenderLargestNvBatchAndPrintFile(benchmark::State& state)
{
    TestWorkFolder folder;
    const QString stream = folder.filePath(QStringLiteral("Output.Bin"));
    folder.write(QStringLiteral("Output.Bin"), largestBatch() + nvPrint());
    const QString out = folder.filePath(QStringLiteral("out"));
    for (auto _ : state) {
        const RenderResult result = RenderStreamFile(stream, out);
        if (!result.ok || result.receipts.size() != 1) {
            state.SkipWithError("render failed");
            break;
        }
        state.PauseTiming();
        QFile::remove(result.receipts[0]);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderLargestNvBatchAndPrintFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

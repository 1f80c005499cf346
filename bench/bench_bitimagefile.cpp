// Loading and saving the largest bit image: file to canvas, and canvas to file.
#include "TestWorkFolder.h"

#include "bitimage/BitImageFile.h"
#include "bitimage/Canvas.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

BitImage randomLargest()
{
    BitImage dots(BitImageLimits::MaxWidth, BitImageLimits::MaxHeight);
    QRandomGenerator random(2026);
    for (char& byte : dots.columns)
        byte = char(random.bounded(256));
    return dots;
}

const QDate Today(2026, 12, 16);

} // namespace

static void BM_Load832x2000ToCanvas(benchmark::State& state)
{
    TestWorkFolder folder;
    const QString path = folder.filePath(QStringLiteral("largest.txt"));
    if (!WriteBitImageFile(path, randomLargest(), Today)) {
        state.SkipWithError("cannot write the file");
        return;
    }
    Canvas canvas;
    canvas.alignOriginToOffset();
    for (auto _ : state) {
        const BitImageReadResult result = ReadBitImageFile(path);
        if (!result.ok()) {
            state.SkipWithError("read failed");
            break;
        }
        canvas.clear();
        canvas.drawDots(result.data.dots);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(BM_Load832x2000ToCanvas)->Unit(benchmark::kMillisecond);

static void BM_Save832x2000FromCanvas(benchmark::State& state)
{
    TestWorkFolder folder;
    const QString path = folder.filePath(QStringLiteral("largest.txt"));
    Canvas canvas;
    canvas.alignOriginToOffset();
    canvas.drawDots(randomLargest());
    for (auto _ : state) {
        const BitImage dots = canvas.readDots(BitImageLimits::MaxWidth, BitImageLimits::MaxHeight);
        QStringList columnHex;
        if (!WriteBitImageFile(path, dots, Today, nullptr, &columnHex)) {
            state.SkipWithError("write failed");
            break;
        }
        benchmark::DoNotOptimize(columnHex.constData());
    }
}
BENCHMARK(BM_Save832x2000FromCanvas)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

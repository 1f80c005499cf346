// Building the graphics set's NV definitions (GS ( L / GS 8 L function 67) from bit images: twenty
// 832 x 96 images, as a full registration list of receipt headers, and the largest image.
#include "bitimage/BitImage.h"
#include "printer/link/HexText.h"
#include "printer/ops/PrinterCommands.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

BitImage randomImage(int width, int height, quint32 seed)
{
    BitImage dots(width, height);
    QRandomGenerator random(seed);
    for (char& byte : dots.columns)
        byte = char(random.bounded(256));
    return dots;
}

} // namespace

static void BM_DefineTwenty832x96(benchmark::State& state)
{
    QList<BitImage> images;
    for (int i = 0; i < 20; ++i)
        images.append(randomImage(832, 96, quint32(2026 + i)));
    for (auto _ : state) {
        for (int i = 0; i < images.size(); ++i) {
            const QByteArray definition =
                PrinterCommands::nvGraphicsDefine(PrinterCommands::graphicsKey(i).toLatin1(), images[i]);
            benchmark::DoNotOptimize(definition.constData());
        }
    }
}
BENCHMARK(BM_DefineTwenty832x96)->Unit(benchmark::kMillisecond);

static void BM_DefineOne832x2000(benchmark::State& state)
{
    const BitImage image = randomImage(832, 2000, 2026);
    for (auto _ : state) {
        const QByteArray definition = PrinterCommands::nvGraphicsDefine("01", image);
        benchmark::DoNotOptimize(definition.constData());
    }
}
BENCHMARK(BM_DefineOne832x2000)->Unit(benchmark::kMillisecond);

// The definition as the channel takes it, hex text and all.
static void BM_DefineOne832x2000AsHexText(benchmark::State& state)
{
    const BitImage image = randomImage(832, 2000, 2026);
    for (auto _ : state) {
        const QString hex = HexText::fromBytes(PrinterCommands::nvGraphicsDefine("01", image));
        benchmark::DoNotOptimize(hex.constData());
    }
}
BENCHMARK(BM_DefineOne832x2000AsHexText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

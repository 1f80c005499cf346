// The edits on the largest bit image: flips, reduction and expansion on 832 x 2000, quarter turns
// on 832 x 832 (the largest that turns).
#include "BenchMain.h"
#include "bitimage/Canvas.h"
#include "edit/EditPixels.h"
#include "edit/Rescale.h"

#include <QGuiApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// A canvas showing random black and white dots over width x height, origin aligned.
Canvas randomCanvas(int width, int height)
{
    Canvas canvas;
    canvas.alignOriginToOffset();
    BitImage dots(width, height);
    QRandomGenerator random(2026);
    for (char& byte : dots.columns)
        byte = char(random.bounded(256));
    canvas.drawDots(dots);
    return canvas;
}

// Puts the prepared pixels back while the clock is stopped, for the edits that change the size.
void restorePixels(benchmark::State& state, Canvas& canvas, const QImage& prepared)
{
    state.PauseTiming();
    std::memcpy(canvas.pixels().bits(), prepared.constBits(), size_t(prepared.sizeInBytes()));
    state.ResumeTiming();
}

} // namespace

static void BM_Reverse(benchmark::State& state)
{
    Canvas canvas = randomCanvas(832, 2000);
    for (auto _ : state) {
        EditPixels::Reverse(canvas);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(BM_Reverse)->Unit(benchmark::kMillisecond);

static void BM_HorizontalTurn832x2000(benchmark::State& state)
{
    Canvas canvas = randomCanvas(832, 2000);
    for (auto _ : state) {
        EditPixels::TurnHorizontal(canvas, 832, 2000);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(BM_HorizontalTurn832x2000)->Unit(benchmark::kMillisecond);

static void BM_VerticalTurn832x2000(benchmark::State& state)
{
    Canvas canvas = randomCanvas(832, 2000);
    for (auto _ : state) {
        EditPixels::TurnVertical(canvas, 832, 2000);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(BM_VerticalTurn832x2000)->Unit(benchmark::kMillisecond);

static void BM_180Turn832x2000(benchmark::State& state)
{
    Canvas canvas = randomCanvas(832, 2000);
    for (auto _ : state) {
        EditPixels::Turn180(canvas, 832, 2000);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(BM_180Turn832x2000)->Unit(benchmark::kMillisecond);

// Both passes of a quarter turn with the two clears between them, as the command runs them.
static void BM_QuarterTurn832x832(benchmark::State& state)
{
    const auto turn = state.range(0) == 90 ? EditPixels::QuarterTurn::Ninety : EditPixels::QuarterTurn::TwoSeventy;
    Canvas canvas = randomCanvas(832, 832);
    for (auto _ : state) {
        const BitImage before = EditPixels::ReadDotColumns(canvas, 832, 832);
        canvas.clear();
        canvas.clear();
        EditPixels::DrawQuarterTurn(canvas, before, turn);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(BM_QuarterTurn832x832)->Arg(90)->Arg(270)->Unit(benchmark::kMillisecond);

// Argument: the list index in both directions (1: 87.5 %, 4: 50.0 %).
static void BM_Reduction832x2000(benchmark::State& state)
{
    const int index = int(state.range(0));
    Canvas canvas = randomCanvas(832, 2000);
    const QImage prepared = canvas.image().copy();
    for (auto _ : state) {
        restorePixels(state, canvas, prepared);
        benchmark::DoNotOptimize(Rescale::Reduce(canvas, {832, 2000}, {index, index, true}, EditPixels::White));
    }
}
BENCHMARK(BM_Reduction832x2000)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Argument: the list index in both directions (1: 112.5 %, 4: 200 %, 7: 400 %).
static void BM_Expansion832x2000(benchmark::State& state)
{
    const int index = int(state.range(0));
    Canvas canvas = randomCanvas(832, 2000);
    const QImage prepared = canvas.image().copy();
    for (auto _ : state) {
        restorePixels(state, canvas, prepared);
        benchmark::DoNotOptimize(Rescale::Expand(canvas, {832, 2000}, {index, index, true}));
    }
}
BENCHMARK(BM_Expansion832x2000)->Arg(1)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QGuiApplication>(argc, argv);
}

// Hex text to bytes and out through the channel: the program's own share of a transfer, which
// must stay far below what the printer's line and the pacing take.
#include "BenchMain.h"
#include "LoopbackPrinter.h"
#include "RecordingObserver.h"
#include "TestWorkFolder.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "printer/link/HexText.h"
#include "printer/link/OutputChannel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// A whole NV batch: 255000 bytes as hex texts of 2000 digits.
QStringList batch()
{
    QStringList texts;
    QByteArray block(1000, '\0');
    for (int start = 0; start < 255000; start += 1000) {
        for (int i = 0; i < 1000; ++i)
            block[i] = char((start + i) * 31);
        texts.append(QString::fromLatin1(block.toHex().toUpper()));
    }
    return texts;
}

qint64 hexLength(const QStringList& texts)
{
    qint64 n = 0;
    for (const QString& t : texts)
        n += t.size();
    return n;
}

void sendThrough(benchmark::State& state, AppState& app, OutputChannel& channel)
{
    const QStringList texts = batch();
    channel.OpenChannel();
    if (app.SendError) {
        state.SkipWithError("the channel did not open");
        return;
    }
    for (auto _ : state) {
        for (const QString& text : texts)
            channel.SendHex(text);
        if (app.SendError) {
            state.SkipWithError(qPrintable(channel.failure()));
            break;
        }
    }
    channel.CloseChannel();
    state.SetBytesProcessed(state.iterations() * hexLength(texts));
}

} // namespace

static void BM_HexTextToBytes(benchmark::State& state)
{
    const QStringList texts = batch();
    for (auto _ : state) {
        QByteArray out;
        out.reserve(255000);
        for (const QString& text : texts)
            HexText::appendBytes(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * hexLength(texts));
}
BENCHMARK(BM_HexTextToBytes)->Unit(benchmark::kMillisecond);

static void BM_SendBatchToOutputFile(benchmark::State& state)
{
    TestWorkFolder folder;
    AppState app;
    app.WorkFolder = folder.path();
    app.AppSettings.OutputToFile = true;
    SystemClock clock;
    RecordingObserver observer;
    OutputChannel channel(app, clock, observer);
    sendThrough(state, app, channel);
}
BENCHMARK(BM_SendBatchToOutputFile)->Unit(benchmark::kMillisecond)->UseRealTime();

struct CountingClock final : public Clock
{
    SystemClock real;
    int polls = 0;
    std::chrono::milliseconds now() const override { return real.now(); }
    void sleepFor(std::chrono::milliseconds d) override { real.sleepFor(d); }
    QDate today() const override { return real.today(); }
    void pollFor(std::chrono::milliseconds d) override
    {
        ++polls;
        real.pollFor(d);
    }
};

static void BM_SendBatchOverTcp(benchmark::State& state)
{
    LoopbackPrinter printer;
    AppState app;
    app.AppSettings.IfType = 3;
    app.AppSettings.LanIp = {127, 0, 0, 1};
    app.AppSettings.LanSendPort = printer.port();
    CountingClock clock;
    RecordingObserver observer;
    OutputChannel channel(app, clock, observer);
    sendThrough(state, app, channel);
    state.counters["polls"] = clock.polls;
}
BENCHMARK(BM_SendBatchOverTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}

// The send history beside a fleet's send: the rows of a run of 1000 (and 10000) destinations
// written one transaction each, as each send ends, into a fresh SQLite file in WAL mode (synchronous
// NORMAL), and the look-ups an nv-send makes before
// it sends with --skip-unchanged and the NV guard (two per destination) in a history that already
// holds 30 nights of a 1000-shop chain. Both are to be set against the paced send itself
// (BM_PacedNvSendToPrinters/1000 in bench_cli, seconds): the history adds milliseconds.
#include "BenchMain.h"
#include "TestWorkFolder.h"

#include "printer/ops/SendHistory.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

SendHistory::Row fleetRow(int shop, const QDateTime& started)
{
    SendHistory::Row r;
    r.started = started;
    r.ended = started.addMSecs(15200);
    r.destination = QStringLiteral("tcp:10.%1.%2.20:9100").arg(shop / 250).arg(shop % 250);
    r.name = QStringLiteral("Shop %1, Main St.").arg(shop + 1);
    r.operation = QStringLiteral("nv-send");
    r.commands = QStringLiteral("bit-image");
    r.images = {{QStringLiteral("1"), QString(64, u'a')}, {QStringLiteral("2"), QString(64, u'b')}};
    r.bytes = 24611;
    r.seconds = 15.2;
    r.status = QStringLiteral("ok");
    r.reason = QStringLiteral("2 images in one FS q, 24575 bytes sent; NV print of images 1 to 2 sent");
    r.nvWrite = true;
    return r;
}

} // namespace

static void BM_RecordFleetRows(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QDateTime night = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        state.PauseTiming();
        TestWorkFolder folder;
        state.ResumeTiming();
        SendHistory::Store store(folder.filePath(QStringLiteral("history.sqlite")));
        if (!store.open()) {
            state.SkipWithError("the history does not open");
            break;
        }
        for (int i = 0; i < count; ++i)
            store.add(fleetRow(i, night));
        if (!store.flush()) {
            state.SkipWithError("the rows were not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecordFleetRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_GuardAndUnchangedLookups(benchmark::State& state)
{
    constexpr int Shops = 1000;
    constexpr int Nights = 30;
    TestWorkFolder folder;
    SendHistory::Store store(folder.filePath(QStringLiteral("history.sqlite")));
    if (!store.open()) {
        state.SkipWithError("the history does not open");
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int night = Nights; night >= 1; --night) {
        for (int i = 0; i < Shops; ++i)
            store.add(fleetRow(i, now.addDays(-night)));
    }
    store.flush();
    const QDateTime today = SendHistory::StartOfToday();
    for (auto _ : state) {
        int unchanged = 0;
        for (int i = 0; i < Shops; ++i) {
            const QString to = QStringLiteral("tcp:10.%1.%2.20:9100").arg(i / 250).arg(i % 250);
            unchanged += store.lastNvChange(to) ? 1 : 0;
            benchmark::DoNotOptimize(store.nvWritesSince(to, today));
        }
        if (unchanged != Shops)
            state.SkipWithError("a shop's last write was not found");
    }
    state.SetItemsProcessed(state.iterations() * Shops);
}
BENCHMARK(BM_GuardAndUnchangedLookups)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}

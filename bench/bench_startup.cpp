// Start-up: from creating the main window to its first shown frame, settings file included.
#include "BenchMain.h"
#include "MainFixture.h"

#include "app/Main.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

static void BM_StartupToShownWindow(benchmark::State& state)
{
    TestWorkFolder folder;
    folder.write(QStringLiteral("Quellomandrite.Ini"),
                 "Quellomandrite    12-16-2026\r\nInterface=L\r\nBIWidth=832\r\nBIHeight=2000\r\nDspWidth=9000\r\n"
                 "DspHeight=7000\r\n");
    for (auto _ : state) {
        FakeClock clock;
        MessageBoxFacade messages;
        FileDialogFacade dialogs;
        messages.setScripted(true);
        Services services{folder.path(), clock, messages, dialogs};
        AppState appState;
        Main window(appState, services);
        window.startUp();
        window.ui().TmrStart->stop();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            state.SkipWithError("window not exposed");
        benchmark::DoNotOptimize(window.isVisible());
        window.hide();
    }
}
BENCHMARK(BM_StartupToShownWindow)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}

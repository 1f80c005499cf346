// The command-line tool's convert of the largest picture: as a script runs it (a process, start-up
// included), and the work inside it (decode, place, judge every dot, write the file).
#include "BenchMain.h"
#include "TestWorkFolder.h"

#include "app/Clock.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/PictureImport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

// An 832 x 2000 PNG of rings and a gradient: every dot has to be judged, and many are black.
bool writeLargestPicture(const QString& path)
{
    QImage picture(832, 2000, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 832, 2000);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::darkBlue);
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(Qt::black, 12));
    for (int i = 1; i < 40; ++i)
        painter.drawEllipse(QPoint(416, 1000), 20 * i, 48 * i);
    painter.end();
    return picture.save(path, "PNG");
}

} // namespace

static void BM_ConvertToolProcess832x2000(benchmark::State& state)
{
    TestWorkFolder folder;
    const QString picture = folder.filePath(QStringLiteral("largest.png"));
    if (!writeLargestPicture(picture)) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    for (auto _ : state) {
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.start(QStringLiteral(QM_TOOL),
                   {QStringLiteral("convert"), picture, QStringLiteral("-o"), QStringLiteral("LARGEST")});
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    }
}
BENCHMARK(BM_ConvertToolProcess832x2000)->Unit(benchmark::kMillisecond);

static void BM_ConvertInProcess832x2000(benchmark::State& state)
{
    TestWorkFolder folder;
    const QString picture = folder.filePath(QStringLiteral("largest.png"));
    if (!writeLargestPicture(picture)) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    const QString out = folder.filePath(QStringLiteral("LARGEST.DAT"));
    SystemClock clock;
    for (auto _ : state) {
        const PictureLoadResult loaded = LoadPicture(picture);
        const BitImage dots = PictureBitImage(loaded.picture, BitImageSizeForPicture(loaded.picture.size()));
        if (!loaded.ok() || !WriteBitImageFile(out, dots, clock.today())) {
            state.SkipWithError("convert failed");
            break;
        }
    }
}
BENCHMARK(BM_ConvertInProcess832x2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}

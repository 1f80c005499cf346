// Opening a photograph: decode a 4000 x 3000 JPEG, fit the size and paint it onto the canvas.
#include "BenchMain.h"
#include "TestWorkFolder.h"

#include "bitimage/Canvas.h"
#include "bitimage/PictureImport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

static void BM_Open4000x3000Jpeg(benchmark::State& state)
{
    TestWorkFolder folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QImage photo(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(photo.rect(), gradient);
        painter.setPen(QPen(Qt::black, 40));
        for (int i = 0; i < 30; ++i)
            painter.drawEllipse(QPoint(2000, 1500), 60 * i, 45 * i);
        painter.end();
        if (!photo.save(path, "JPEG", 90)) {
            state.SkipWithError("cannot write the photo");
            return;
        }
    }
    Canvas canvas;
    for (auto _ : state) {
        const PictureLoadResult loaded = LoadPicture(path);
        if (!loaded.ok()) {
            state.SkipWithError("cannot read the photo");
            break;
        }
        benchmark::DoNotOptimize(BitImageSizeForPicture(loaded.picture.size()));
        canvas.clear();
        canvas.paintPicture(loaded.picture);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(BM_Open4000x3000Jpeg)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QGuiApplication>(argc, argv);
}

// Picture dots: each method over the largest bit image, the Show Dots redraw of a drag step on
// it, and the fit of a 4000 x 3000 JPEG photograph to 80 mm paper, decode included.
#include "BenchMain.h"
#include "TestWorkFolder.h"

#include "app/AppState.h"
#include "bitimage/Canvas.h"
#include "bitimage/CanvasView.h"
#include "bitimage/PictureDots.h"
#include "bitimage/PictureImport.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// A photograph-like picture: a colour gradient with rings over it.
QImage photo(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(0.5, QColor(200, 120, 60));
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(Qt::black, width / 100.0));
    for (int i = 0; i < 30; ++i)
        painter.drawEllipse(QPointF(width / 2.0, height / 2.0), width / 60.0 * i, height / 60.0 * i);
    return picture;
}

const DotChoice Methods[] = {
    {DotMethod::Rule, 128},     {DotMethod::Threshold, 128}, {DotMethod::FloydSteinberg, 128},
    {DotMethod::Atkinson, 128}, {DotMethod::Ordered, 128},
};

} // namespace

// Arguments: the DotMethod.
static void BM_Method832x2000(benchmark::State& state)
{
    const QImage picture = photo(832, 2000);
    const DotChoice choice = Methods[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(DotsOfPicture(picture, QPoint(0, 0), QSize(832, 2000), choice).columns.constData());
}
BENCHMARK(BM_Method832x2000)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// One frame of a drag with Show Dots on: the canvas moves by a dot, the dots of the 832 x 2000
// frame are judged anew and painted. Arguments: the DotMethod.
static void BM_ShowDotsDragStep(benchmark::State& state)
{
    AppState s;
    s.ImgWidth = 832;
    s.ImgHeight = 2000;
    s.AppSettings.PictureDots = Methods[state.range(0)];
    s.PicGRArea.placePicture(photo(900, 2100));
    FrameView frame;
    frame.setImageSize(832, 2000);
    DotsView dots(s, &frame);
    dots.show();
    frame.show();
    int step = 0;
    for (auto _ : state) {
        s.PicGRArea.CanvasOffset = Canvas::StartPosition + QPoint(step % 40, step % 30);
        ++step;
        dots.refresh();
        dots.repaint();
    }
}
BENCHMARK(BM_ShowDotsDragStep)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

static void BM_Fit4000x3000JpegTo576(benchmark::State& state)
{
    TestWorkFolder folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    if (!photo(4000, 3000).save(path, "JPEG", 90)) {
        state.SkipWithError("cannot write the photo");
        return;
    }
    for (auto _ : state) {
        const PictureLoadResult loaded = LoadPicture(path, PictureFit::Paper80);
        if (!loaded.ok() || loaded.picture.size() != QSize(576, 432)) {
            state.SkipWithError("cannot fit the photo");
            break;
        }
        benchmark::DoNotOptimize(loaded.picture.constBits());
    }
}
BENCHMARK(BM_Fit4000x3000JpegTo576)->Unit(benchmark::kMillisecond);

// What every command that draws on the canvas pays first: the canvas made and cleared.
static void BM_CanvasAllocation(benchmark::State& state)
{
    for (auto _ : state) {
        Canvas canvas;
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(BM_CanvasAllocation)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}

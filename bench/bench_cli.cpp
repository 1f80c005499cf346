// The command-line tool as scripts run it: the convert of the largest picture (a process, start-up
// included, and the work inside it), a paced NV send of the sample logo to 1, 100 and 1000 loopback
// printers at once (wall time and the tool's peak memory), the same in the graphics set with
// --confirm to as many virtual printers, which answer every question (paced and --fast), and
// --fast into a file of the largest bit image.
#include "BenchMain.h"
#include "PrinterProcesses.h"
#include "TestWorkFolder.h"

#include "app/Clock.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/PictureImport.h"
#include "virtualprinter/VirtualPrinterServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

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

// Printers that take every byte at once and remember how many each connection brought: on a
// thread of their own, so that the tool, not the sink, is what is measured.
class SinkPrinters final
{
public:
    explicit SinkPrinters(int count)
    {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        root_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &root_,
            [this, count] {
                for (int i = 0; i < count; ++i) {
                    auto* server = new QTcpServer(&root_);
                    server->setMaxPendingConnections(1000);
                    server->setListenBacklogSize(1000);
                    if (!server->listen(QHostAddress::LocalHost, 0))
                        break;
                    ports_.append(server->serverPort());
                    QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                        while (QTcpSocket* socket = server->nextPendingConnection()) {
                            auto* count = new qint64(0);
                            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                             [socket, count] { *count += socket->readAll().size(); });
                            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, count] {
                                *count += socket->readAll().size();
                                QMutexLocker lock(&mutex_);
                                connections_.append(*count);
                                delete count;
                                socket->deleteLater();
                            });
                        }
                    });
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~SinkPrinters()
    {
        QMetaObject::invokeMethod(
            &root_, [this] { qDeleteAll(root_.children()); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    QList<quint16> ports() const { return ports_; }
    QList<qint64> connections() const
    {
        QMutexLocker lock(&mutex_);
        return connections_;
    }

private:
    struct Root final : QObject
    {
    };
    QThread thread_;
    Root root_;
    QList<quint16> ports_;
    mutable QMutex mutex_;
    QList<qint64> connections_;
};

// Virtual printers, each on a port of its own, all on one thread apart from the tool's. They draw
// no receipts: what is measured is the tool talking to printers that answer.
class VirtualPrinters final
{
public:
    VirtualPrinters(int count, const QString& folder)
    {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        root_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &root_,
            [this, count, folder] {
                VirtualPrinterOptions options;
                options.maxReceipts = 0;
                for (int i = 0; i < count; ++i) {
                    auto* server = new VirtualPrinterServer(options, {}, &root_);
                    if (!server->start(QStringLiteral("%1/printer-%2").arg(folder).arg(i), QHostAddress::LocalHost, 0))
                        break;
                    ports_.append(server->port());
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~VirtualPrinters()
    {
        QMetaObject::invokeMethod(
            &root_, [this] { qDeleteAll(root_.children()); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QList<quint16> ports() const { return ports_; }

private:
    struct Root final : QObject
    {
    };
    QThread thread_;
    Root root_;
    QList<quint16> ports_;
};

// A 576 x 200 shop logo: a frame, a mark of bold strokes and a grey band, as a shop draws one.
bool writeLogo(const QString& path)
{
    QImage picture(576, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawRoundedRect(QRect(8, 8, 560, 184), 24, 24);
    // A mark of rings and bars in place of lettering: the tool runs without a font database.
    painter.setPen(QPen(Qt::black, 10));
    for (int i = 0; i < 5; ++i) {
        painter.drawEllipse(QPoint(90 + 100 * i, 70), 36, 48);
        painter.drawLine(130 + 100 * i, 24, 130 + 100 * i, 118);
    }
    painter.fillRect(QRect(40, 140, 496, 30), QColor(140, 140, 140));
    painter.end();
    return picture.save(path, "PNG");
}

// Runs the tool in folder and waits for it; its exit code and the most memory it held (kB), and
// the CPU it took (user and system, seconds) when cpuSeconds is given.
bool runTool(const QString& folder, const QStringList& arguments, int* exitCode, long* peakKb,
             double* cpuSeconds = nullptr)
{
    std::vector<QByteArray> owned{QByteArray(QM_TOOL)};
    for (const QString& a : arguments)
        owned.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(folder).constData());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return false;
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    *peakKb = usage.ru_maxrss;
    if (cpuSeconds) {
        *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return true;
}

// Runs the tool state's iterations, each a whole process; the time of an iteration is its CPU
// (user and system), and wall_ms the wall time, so that a median is the median of the CPU.
void measureProcesses(benchmark::State& state, const QString& folder, const QStringList& arguments)
{
    double wallTotal = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        int exit = -1;
        long peakKb = 0;
        double cpu = 0;
        if (!runTool(folder, arguments, &exit, &peakKb, &cpu) || exit != 0) {
            state.SkipWithError("the tool failed");
            break;
        }
        wallTotal += double(wall.nsecsElapsed()) / 1e6;
        state.SetIterationTime(cpu);
        state.counters["peak_MB"] = double(peakKb) / 1024.0;
    }
    if (state.iterations() > 0)
        state.counters["wall_ms"] = wallTotal / double(state.iterations());
}

} // namespace

// Puts the sample logo into the work folder.
static void copyLogo(TestWorkFolder& folder)
{
    QFile::copy(QStringLiteral(QM_SAMPLES "/BAKERY.DAT"), folder.filePath(QStringLiteral("BAKERY.DAT")));
}

// A paced NV send of the sample logo with its NV print, as a chain sends it to its shops, to
// state.range(0) loopback printers listed in a file, with a report. ratio_to_1: the wall time
// against the send to one printer.
static void BM_PacedNvSendToPrinters(benchmark::State& state)
{
    static double oneSeconds = 0;
    const int printers = int(state.range(0));
    TestWorkFolder folder;
    copyLogo(folder);
    // Every run records its rows in the send history, as a chain's nightly run does: in the
    // benchmark's folder, not in the home of whoever runs it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    for (auto _ : state) {
        SinkPrinters sinks(printers);
        QString list;
        for (const quint16 port : sinks.ports())
            list += QStringLiteral("Shop %1\ttcp:127.0.0.1:%1\n").arg(port);
        if (sinks.ports().size() != printers) {
            state.SkipWithError("cannot listen on enough ports");
            break;
        }
        folder.write(QStringLiteral("shops.txt"), list.toUtf8());
        QElapsedTimer wall;
        wall.start();
        int exit = -1;
        long peakKb = 0;
        if (!runTool(folder.path(), {"nv-send", "BAKERY.DAT", "--to-list", "shops.txt", "--report", "run.csv"}, &exit,
                     &peakKb) ||
            exit != 0) {
            state.SkipWithError("the send failed");
            break;
        }
        const double seconds = double(wall.elapsed()) / 1000.0;
        state.SetIterationTime(seconds);
        if (printers == 1)
            oneSeconds = seconds;
        state.counters["peak_MB"] = double(peakKb) / 1024.0;
        state.counters["wall_s"] = seconds;
        if (oneSeconds > 0)
            state.counters["ratio_to_1"] = seconds / oneSeconds;
        QThread::msleep(200);
        if (sinks.connections().size() != 2 * printers) {
            state.SkipWithError("a printer missed a connection");
            break;
        }
    }
}
BENCHMARK(BM_PacedNvSendToPrinters)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// --fast into a file: no fixed wait left, so this is the tool's own work on the largest image.
static void BM_FastNvSendToFile832x2000(benchmark::State& state)
{
    TestWorkFolder folder;
    BitImage dots(832, 2000);
    for (int x = 0; x < 832; ++x) {
        for (int y = 0; y < 2000; ++y)
            dots.setDot(x, y, (x / 8 + y / 8) % 2 == 0);
    }
    SystemClock clock;
    if (!WriteBitImageFile(folder.filePath(QStringLiteral("LARGEST.DAT")), dots, clock.today())) {
        state.SkipWithError("cannot write the bit image");
        return;
    }
    for (auto _ : state) {
        int exit = -1;
        long peakKb = 0;
        if (!runTool(folder.path(), {"nv-send", "LARGEST.DAT", "--to", "file:out.bin", "--fast"}, &exit, &peakKb) ||
            exit != 0) {
            state.SkipWithError("the send failed");
            break;
        }
        state.counters["peak_MB"] = double(peakKb) / 1024.0;
    }
}
BENCHMARK(BM_FastNvSendToFile832x2000)->Unit(benchmark::kMillisecond);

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

// One step from a PNG to the printer's bytes: the whole process, its CPU as the time and its wall
// time as wall_ms. 0: an 832 x 2000 photograph, Floyd-Steinberg; 1: a 576 x 200 logo, the rule.
static void BM_OneStepNvSendPicture(benchmark::State& state)
{
    TestWorkFolder folder;
    const bool photo = state.range(0) == 0;
    const QString picture = folder.filePath(photo ? QStringLiteral("photo.png") : QStringLiteral("logo.png"));
    if (!(photo ? writeLargestPicture(picture) : writeLogo(picture))) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    QStringList arguments{"nv-send", picture, "--fast", "--to", "file:out.bin"};
    if (photo)
        arguments << "--dots"
                  << "floyd-steinberg";
    measureProcesses(state, folder.path(), arguments);
}
BENCHMARK(BM_OneStepNvSendPicture)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The short commands on a small PNG (the logo): convert, and info of what convert wrote. CPU as
// the time, wall_ms beside it.
static void BM_ConvertProcessSmallPng(benchmark::State& state)
{
    TestWorkFolder folder;
    if (!writeLogo(folder.filePath(QStringLiteral("logo.png")))) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    measureProcesses(state, folder.path(), {"convert", "logo.png"});
}
BENCHMARK(BM_ConvertProcessSmallPng)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_InfoProcessSmallPng(benchmark::State& state)
{
    TestWorkFolder folder;
    int exit = -1;
    long peakKb = 0;
    if (!writeLogo(folder.filePath(QStringLiteral("logo.png"))) ||
        !runTool(folder.path(), {"convert", "logo.png"}, &exit, &peakKb) || exit != 0) {
        state.SkipWithError("cannot make the bit image");
        return;
    }
    measureProcesses(state, folder.path(), {"info", "LOGO.DAT"});
}
BENCHMARK(BM_InfoProcessSmallPng)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}

// Virtual printers with a folder of their own, listed in the work folder's shops.txt.
struct ShopFleet
{
    ShopFleet(int printers, TestWorkFolder& work) : fleet(printers, folder.path())
    {
        QString list;
        for (const quint16 port : fleet.ports())
            list += QStringLiteral("Shop %1\ttcp:127.0.0.1:%1\n").arg(port);
        work.write(QStringLiteral("shops.txt"), list.toUtf8());
    }
    // False, with the benchmark skipped, when the system could not start them all.
    bool started(int printers, benchmark::State& state) const
    {
        if (fleet.ports().size() == printers)
            return true;
        state.SkipWithError("cannot start enough virtual printers");
        return false;
    }

    TestWorkFolder folder;
    VirtualPrinters fleet;
};

// An NV send with --confirm of the sample logo to state.range(0) virtual printers, paced
// (state.range(1) 0) or --fast (1), in the graphics set (state.range(2) 1) or the bit image set
// (0, the figure --fast in the graphics set is held against). ratio_to_1: the wall time against one
// printer in the same mode and set.
static void BM_GraphicsFleet(benchmark::State& state)
{
    static double oneSeconds[2][2] = {{0, 0}, {0, 0}};
    const int printers = int(state.range(0));
    const bool fast = state.range(1) != 0;
    const bool graphics = state.range(2) != 0;
    TestWorkFolder folder;
    copyLogo(folder);
    for (auto _ : state) {
        const ShopFleet shops(printers, folder);
        if (!shops.started(printers, state))
            break;
        QStringList arguments{"nv-send",   "BAKERY.DAT", "--commands", graphics ? "graphics" : "bit-image",
                              "--confirm", "--to-list",  "shops.txt",  "--report",
                              "run.csv"};
        if (fast)
            arguments << "--fast";
        QElapsedTimer wall;
        wall.start();
        int exit = -1;
        long peakKb = 0;
        if (!runTool(folder.path(), arguments, &exit, &peakKb) || exit != 0) {
            state.SkipWithError("the send failed");
            break;
        }
        const double seconds = double(wall.elapsed()) / 1000.0;
        state.SetIterationTime(seconds);
        if (printers == 1)
            oneSeconds[fast][graphics] = seconds;
        state.counters["peak_MB"] = double(peakKb) / 1024.0;
        state.counters["wall_s"] = seconds;
        if (oneSeconds[fast][graphics] > 0)
            state.counters["ratio_to_1"] = seconds / oneSeconds[fast][graphics];
    }
}
BENCHMARK(BM_GraphicsFleet)
    ->ArgNames({"printers", "fast", "graphics"})
    ->Args({1, 0, 1})
    ->Args({100, 0, 1})
    ->Args({1000, 0, 1})
    ->Args({1, 1, 1})
    ->Args({100, 1, 1})
    ->Args({1000, 1, 1})
    ->Args({1, 1, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The check behind --skip-unchanged in the graphics set: every printer of state.range(0) virtual
// printers that took the logo before is asked for its key list, and none is sent to again. The
// questions are prepared once and asked of every printer side by side on the tool's event loop.
static void BM_UnchangedCheckFleet(benchmark::State& state)
{
    const int printers = int(state.range(0));
    TestWorkFolder folder;
    copyLogo(folder);
    for (auto _ : state) {
        const ShopFleet shops(printers, folder);
        if (!shops.started(printers, state))
            break;
        const QStringList send{"nv-send",   "BAKERY.DAT", "--commands", "graphics",  "--to-list",
                               "shops.txt", "--fast",     "--no-print", "--history", "history.sqlite"};
        int exit = -1;
        long peakKb = 0;
        if (!runTool(folder.path(), send, &exit, &peakKb) || exit != 0) {
            state.SkipWithError("the first send failed");
            break;
        }
        QElapsedTimer wall;
        wall.start();
        if (!runTool(folder.path(), QStringList(send) << "--skip-unchanged", &exit, &peakKb) || exit != 0) {
            state.SkipWithError("the check failed");
            break;
        }
        const double seconds = double(wall.elapsed()) / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["peak_MB"] = double(peakKb) / 1024.0;
        state.counters["wall_s"] = seconds;
        QFile::remove(folder.filePath(QStringLiteral("history.sqlite")));
    }
}
BENCHMARK(BM_UnchangedCheckFleet)
    ->ArgNames({"printers"})
    ->Args({1})
    ->Args({100})
    ->Args({1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// How many destinations the fleet benchmarks send to: 1 and 1000, and 10,000 when QM_BENCH_LONG is
// set (scripts/bench.sh --long), in both command sets.
static void FleetSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"printers", "graphics"});
    std::vector<int> sizes{1, 1000};
    if (qEnvironmentVariableIsSet("QM_BENCH_LONG"))
        sizes.push_back(10000);
    for (const int graphics : {0, 1}) {
        for (const int printers : sizes)
            b->Args({printers, graphics});
    }
}

// A --fast --confirm NV send of the sample logo with its NV print to state.range(0) virtual printers
// in processes of their own (the tool's `printer` command, 250 ports each), in the graphics
// set (state.range(1) 1) or the bit image set (0): the tool's wall time and peak memory, and the
// printers' peak memory, all processes together (printers_peak_MB) and the largest one
// (printer_process_peak_MB). Every destination must end ok.
static void BM_FastConfirmedFleetOfPrinterProcesses(benchmark::State& state)
{
    const int printers = int(state.range(0));
    const bool graphics = state.range(1) != 0;
    TestWorkFolder folder;
    copyLogo(folder);
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    for (auto _ : state) {
        TestWorkFolder printerFolder;
        // 250 ports a process: each virtual printer process writes the NV memory of its printers one
        // after another, with the disk's own sync for each, so that the printers of one process
        // answer only after the writes of the others before them. The tool's 1000 runs at a time
        // then spread over four processes, as they would over a thousand real printers.
        PrinterProcesses fleet(printers, printerFolder.path(), {"--max-receipts", "0"}, 250);
        if (fleet.ports().size() != printers) {
            state.SkipWithError("cannot start enough virtual printers below the ephemeral ports");
            break;
        }
        QString list;
        for (const quint16 port : fleet.ports())
            list += QStringLiteral("Shop %1\ttcp:127.0.0.1:%1\n").arg(port);
        folder.write(QStringLiteral("shops.txt"), list.toUtf8());
        QFile::remove(folder.filePath(QStringLiteral("run.csv")));
        QElapsedTimer wall;
        wall.start();
        int exit = -1;
        long peakKb = 0;
        const bool ran = runTool(folder.path(),
                                 {"nv-send", "BAKERY.DAT", "--commands", graphics ? "graphics" : "bit-image",
                                  "--confirm", "--fast", "--to-list", "shops.txt", "--report", "run.csv"},
                                 &exit, &peakKb);
        const double seconds = double(wall.elapsed()) / 1000.0;
        const PrinterProcesses::Memory printerMemory = fleet.memory();
        const QList<QByteArray> rows = folder.read(QStringLiteral("run.csv")).split('\n');
        int ok = 0;
        QByteArray firstFailure;
        for (const QByteArray& row : rows) {
            if (row.contains(",ok,"))
                ++ok;
            else if (firstFailure.isEmpty() && row.contains(",failed,"))
                firstFailure = row;
        }
        if (!ran || exit != 0 || ok != printers) {
            const std::string why = QStringLiteral("%1 of %2 ended ok (exit %3): %4")
                                        .arg(ok)
                                        .arg(printers)
                                        .arg(exit)
                                        .arg(QString::fromUtf8(firstFailure))
                                        .toStdString();
            state.SkipWithError(why.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["wall_s"] = seconds;
        state.counters["peak_MB"] = double(peakKb) / 1024.0;
        state.counters["printers_peak_MB"] = double(printerMemory.peakKb) / 1024.0;
        state.counters["printer_process_peak_MB"] = double(printerMemory.largestPeakKb) / 1024.0;
        state.counters["printer_processes"] = fleet.processCount();
    }
}
BENCHMARK(BM_FastConfirmedFleetOfPrinterProcesses)
    ->Apply(FleetSizes)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

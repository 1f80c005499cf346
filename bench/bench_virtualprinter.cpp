// The virtual printer on the largest NV batch the program sends (just under 255000 bytes of image
// data) followed by the NV print of its images: in memory, and as `render` does it, from a file to
// receipt pictures and the kept NV memory.
#include "PrinterProcesses.h"
#include "TestWorkFolder.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinter.h"
#include "virtualprinter/VirtualPrinterOutput.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// 832 x 2000, 576 x 640 and 48 x 152 dots: 208000 + 46080 + 912 = 254992 bytes of random dots.
QByteArray largestBatch()
{
    const int sizes[][2] = {{104, 250}, {72, 80}, {6, 19}};
    QRandomGenerator random(2026);
    QByteArray out("\x1C\x71\x03", 3);
    for (const auto& size : sizes) {
        out += char(size[0]);
        out += '\0';
        out += char(size[1]);
        out += '\0';
        const qsizetype bytes = qsizetype(size[0]) * size[1] * 8;
        QByteArray data(bytes, '\0');
        for (char& byte : data)
            byte = char(random.bounded(256));
        out += data;
    }
    return out;
}

// The NV print of images 1 to 3 as the program sends it after a batch.
QByteArray nvPrint()
{
    QByteArray out("\n");
    for (int i = 1; i <= 3; ++i) {
        out += "NV BitImage = " + QByteArray::number(i) + "\n";
        out += QByteArray("\x1C\x70", 2) + char(i) + '\0' + "\n\n";
    }
    return out + QByteArray(11, '\n') + "\x1B\x69";
}

} // namespace

static void BM_RenderLargestNvBatchAndPrintInMemory(benchmark::State& state)
{
    const QByteArray batch = largestBatch();
    const QByteArray print = nvPrint();
    for (auto _ : state) {
        NvStore nv;
        VirtualPrinter printer(nv);
        printer.feed(batch);
        printer.feed(print);
        printer.finish();
        const QList<Receipt> receipts = printer.takeReceipts();
        if (receipts.size() != 1 || printer.report().nvWrites != 1) {
            state.SkipWithError("unexpected result");
            break;
        }
        benchmark::DoNotOptimize(receipts[0].image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * (batch.size() + print.size()));
}
BENCHMARK(BM_RenderLargestNvBatchAndPrintInMemory)->Unit(benchmark::kMillisecond);

static void BM_RenderLargestNvBatchAndPrintFile(benchmark::State& state)
{
    TestWorkFolder folder;
    const QString stream = folder.filePath(QStringLiteral("Output.Bin"));
    folder.write(QStringLiteral("Output.Bin"), largestBatch() + nvPrint());
    const QString out = folder.filePath(QStringLiteral("out"));
    for (auto _ : state) {
        const RenderResult result = RenderStreamFile(stream, out);
        if (!result.ok || result.receipts.size() != 1) {
            state.SkipWithError("render failed");
            break;
        }
        state.PauseTiming();
        QFile::remove(result.receipts[0]);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderLargestNvBatchAndPrintFile)->Unit(benchmark::kMillisecond);

// A long receipt as point-of-sale software sends it: 1000 item lines with bold, size and alignment
// changes among them, tab stops, a QR code and a cut.
static QByteArray thousandLineReceipt()
{
    QByteArray out("\x1b@\x1b"
                   "D\x18\x28\x00",
                   7);
    for (int i = 0; i < 1000; ++i) {
        if (i % 50 == 0)
            out += QByteArray("\x1b"
                              "a\x01\x1b"
                              "E\x01\x1d!\x11",
                              9) +
                   "SECTION " + QByteArray::number(i / 50) + "\n" +
                   QByteArray("\x1d!\x00\x1b"
                              "E\x00\x1b"
                              "a\x00",
                              9);
        out += "Item " + QByteArray::number(i) + " description\t1 x 2.50\t2.50\n";
    }
    const QByteArray data = "https://corner-bakery.example/r/1042?lines=1000";
    out += QByteArray("\x1d(k\x03\x00\x31\x43\x06", 8);
    out += QByteArray("\x1d(k", 3) + char(data.size() + 3) + QByteArray("\x00\x31\x50\x30", 4) + data;
    out += QByteArray("\x1d(k\x03\x00\x31\x51\x30", 8);
    out += QByteArray("\x1b"
                      "d\x03\x1dVB\x00",
                      7);
    return out;
}

// Prints the stream on a fresh printer for every iteration; one receipt, every byte understood.
static void printWholeReceipts(benchmark::State& state, const QByteArray& stream, const char* failure)
{
    for (auto _ : state) {
        NvStore nv;
        VirtualPrinter printer(nv);
        printer.feed(stream);
        printer.finish();
        const QList<Receipt> receipts = printer.takeReceipts();
        if (receipts.size() != 1 || printer.report().unknownBytes != 0 || printer.report().refused != 0) {
            state.SkipWithError(failure);
            break;
        }
        benchmark::DoNotOptimize(receipts[0].image.constBits());
    }
}

static void BM_RenderThousandLineReceiptWithQrCode(benchmark::State& state)
{
    const QByteArray stream = thousandLineReceipt();
    printWholeReceipts(state, stream, "the receipt did not print whole");
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_RenderThousandLineReceiptWithQrCode)->Unit(benchmark::kMillisecond)->Repetitions(10);

// The foot of a receipt with one of each code besides QR: PDF417, MaxiCode, DataMatrix and Aztec
// code of a ticket's text, a GS1 DataBar and a GS1-128 barcode.
static QByteArray receiptCodes()
{
    const QByteArray ticket = "TICKET 1042 CORNER BAKERY 12.80 PAID BY CARD 2026-12-17";
    const auto code = [](int cn, int fn, const QByteArray& rest) {
        const int length = int(rest.size()) + 2;
        return QByteArray("\x1d(k", 3) + char(length & 0xFF) + char(length >> 8) + char(cn) + char(fn) + rest;
    };
    QByteArray out("\x1b@", 2);
    for (int cn : {48, 53, 54})
        out += code(cn, 80, "0" + ticket) + code(cn, 81, "0");
    out += code(50, 65, "4") + code(50, 80, "0" + ticket) + code(50, 81, "0");
    const auto barcode = [](int m, const QByteArray& data) {
        return QByteArray("\x1dk", 2) + char(m) + char(data.size()) + data;
    };
    out += barcode(75, "0950123456789") + barcode(74, "(01)9501234567890*{1(3102)000400");
    out += QByteArray("\x1b"
                      "d\x03\x1dVB\x00",
                      7);
    return out;
}

static void BM_RenderReceiptCodes(benchmark::State& state)
{
    printWholeReceipts(state, receiptCodes(), "the codes did not print");
}
BENCHMARK(BM_RenderReceiptCodes)->Unit(benchmark::kMillisecond);

namespace {

// One shop's connection: a 576 x 200 logo stored as NV bit image 1, a receipt that prints it under
// a few lines of text, the question of the printer's transmission status, and the cut.
QByteArray shopConnection()
{
    QRandomGenerator random(7);
    QByteArray out("\x1C\x71\x01\x48\x00\x19\x00", 7);
    QByteArray data(72 * 25 * 8, '\0');
    for (char& byte : data)
        byte = char(random.bounded(256));
    out += data;
    out += "Corner Bakery\nNV BitImage = 1\n";
    out += QByteArray("\x1C\x70\x01\x00", 4);
    for (int i = 0; i < 8; ++i)
        out += "Bread roll            0.50\n";
    out += QByteArray("\x1D\x72\x01", 3);
    return out + QByteArray(6, '\n') + "\x1B\x69";
}

// Serves one connection from start to end: the bytes, the answer read, then closed by the sender.
bool serveOne(quint16 port, const QByteArray& bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return false;
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(10000))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(10000))
            return false;
    }
    socket.disconnectFromHost();
    return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(10000);
}

// Waits until the printer's report tells of `count` ended connections.
bool waitForReports(const QString& log, int count)
{
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly) && file.readAll().count("\nport ") >= count)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

// The virtual printer as a process (`printer --listen`) that serves one shop connection after
// another, each an NV write, a receipt drawn and an answer: its resident memory once 100 and 1000
// connections have been served, and 10,000 with QM_BENCH_LONG (scripts/bench.sh --long). What a
// connection leaves behind shows as growth past the first hundred.
static void BM_PrinterMemoryAfterConnections(benchmark::State& state)
{
    const QByteArray bytes = shopConnection();
    for (auto _ : state) {
        TestWorkFolder folder;
        PrinterProcesses printer(1, folder.path(), {}, 1);
        if (printer.ports().size() != 1) {
            state.SkipWithError("the printer does not listen");
            break;
        }
        const QString log = folder.filePath(QStringLiteral("log-0.txt"));
        const quint16 port = printer.ports().front();
        QElapsedTimer wall;
        wall.start();
        int served = 0;
        std::vector<int> marks{100, 1000};
        if (qEnvironmentVariableIsSet("QM_BENCH_LONG"))
            marks.push_back(10000);
        for (const int mark : marks) {
            for (; served < mark; ++served) {
                if (!serveOne(port, bytes)) {
                    state.SkipWithError("a connection was not served");
                    return;
                }
            }
            if (!waitForReports(log, mark)) {
                state.SkipWithError("the printer did not report every connection");
                return;
            }
            state.counters[QStringLiteral("rss_after_%1_MB").arg(mark).toStdString()] =
                double(printer.memory().nowKb) / 1024.0;
        }
        state.counters["peak_MB"] = double(printer.memory().peakKb) / 1024.0;
        state.counters["ms_per_connection"] = double(wall.elapsed()) / served;
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
        if (!printer.stop())
            state.SkipWithError("the printer did not end cleanly");
    }
}
BENCHMARK(BM_PrinterMemoryAfterConnections)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

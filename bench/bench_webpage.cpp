// The virtual printer's web page under a fleet: the tool runs 200 printers (a --listen range) with
// the page, 1000 receipts are printed on them (5 per printer), then the time to the first byte of
// the page, the printer list, one printer with its receipts and one receipt picture is measured,
// each on a connection of its own, with the printer process's memory beside it.
#include "BenchMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int Printers = 200;
constexpr int ReceiptsPerPrinter = 5;

// kB of a line of /proc/PID/status ("VmRSS", "VmHWM").
double statusMb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field)) + 1).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Ports first .. first + count - 1 all free now.
quint16 freePorts(int count)
{
    for (quint16 first = 20000; first < 60000; first += quint16(count)) {
        std::vector<std::unique_ptr<QTcpServer>> held;
        bool all = true;
        for (int i = 0; i < count && all; ++i) {
            held.push_back(std::make_unique<QTcpServer>());
            all = held.back()->listen(QHostAddress::LocalHost, quint16(first + i));
        }
        if (all)
            return first;
    }
    return 0;
}

class Fleet final
{
public:
    bool start(QString* error)
    {
        first_ = freePorts(Printers);
        if (first_ == 0) {
            *error = QStringLiteral("no %1 free ports in a row").arg(Printers);
            return false;
        }
        process_.start(QStringLiteral(QM_TOOL),
                       {QStringLiteral("printer"), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:%1-%2").arg(first_).arg(first_ + Printers - 1),
                        QStringLiteral("--out"), folder_.path(), QStringLiteral("--web"),
                        QStringLiteral("127.0.0.1:0")});
        QRegularExpression web(QStringLiteral("^web page at http://127.0.0.1:(\\d+)/"),
                               QRegularExpression::MultilineOption);
        while (process_.waitForReadyRead(10000)) {
            output_ += process_.readAllStandardOutput();
            if (output_.contains("listening on"))
                break;
        }
        const QRegularExpressionMatch match = web.match(QString::fromUtf8(output_));
        if (!match.hasMatch()) {
            *error = QStringLiteral("the printers did not start: ") + QString::fromUtf8(output_) +
                     QString::fromUtf8(process_.readAllStandardError());
            return false;
        }
        webPort_ = quint16(match.captured(1).toUInt());
        startMb_ = statusMb(process_.processId(), "VmRSS:");

        // 5 receipts on one connection to each printer, all printers at once.
        std::vector<std::unique_ptr<QTcpSocket>> senders;
        QByteArray stream;
        for (int r = 1; r <= ReceiptsPerPrinter; ++r)
            stream += "Receipt " + QByteArray::number(r) + "\nBread 1 x 3.80\nMilk 2 x 1.20\n\x1B\x69";
        for (int p = 0; p < Printers; ++p) {
            senders.push_back(std::make_unique<QTcpSocket>());
            senders.back()->connectToHost(QHostAddress::LocalHost, quint16(first_ + p));
            if (!senders.back()->waitForConnected(5000)) {
                *error = QStringLiteral("printer %1 takes no connection").arg(first_ + p);
                return false;
            }
            senders.back()->write(stream);
            senders.back()->waitForBytesWritten(5000);
        }
        for (auto& sender : senders)
            sender->disconnectFromHost();
        while (output_.count("\nreceipt ") < Printers * ReceiptsPerPrinter && process_.waitForReadyRead(20000))
            output_ += process_.readAllStandardOutput();
        if (output_.count("\nreceipt ") < Printers * ReceiptsPerPrinter) {
            *error = QStringLiteral("not every receipt was printed");
            return false;
        }
        loadedMb_ = statusMb(process_.processId(), "VmRSS:");
        return true;
    }

    ~Fleet()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }

    quint16 firstPrinter() const { return first_; }
    quint16 webPort() const { return webPort_; }
    double startMb() const { return startMb_; }
    double loadedMb() const { return loadedMb_; }
    double rssMb() { return statusMb(process_.processId(), "VmRSS:"); }
    double peakMb() { return statusMb(process_.processId(), "VmHWM:"); }

private:
    QTemporaryDir folder_;
    QProcess process_;
    QByteArray output_;
    quint16 first_ = 0;
    quint16 webPort_ = 0;
    double startMb_ = 0;
    double loadedMb_ = 0;
};

Fleet* fleet()
{
    static std::unique_ptr<Fleet> started;
    static QString error;
    if (!started && error.isEmpty()) {
        auto candidate = std::make_unique<Fleet>();
        if (candidate->start(&error))
            started = std::move(candidate);
    }
    return started.get();
}

// Seconds to the first byte of the answer, and its size once whole.
bool fetch(quint16 port, const QByteArray& path, double* firstByte, qint64* size)
{
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    if (!socket.waitForReadyRead(10000))
        return false;
    *firstByte = double(clock.nsecsElapsed()) / 1e9;
    QByteArray wire = socket.readAll();
    qsizetype end = -1;
    qint64 length = -1;
    while (true) {
        end = wire.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QRegularExpression field(QStringLiteral("Content-Length: (\\d+)"));
            length = field.match(QString::fromLatin1(wire.left(end))).captured(1).toLongLong();
            if (wire.size() - end - 4 >= length)
                break;
        }
        if (!socket.waitForReadyRead(10000))
            return false;
        wire += socket.readAll();
    }
    *size = length;
    return wire.startsWith("HTTP/1.1 200");
}

void BM_WebFirstByte(benchmark::State& state, const char* what)
{
    Fleet* f = fleet();
    if (!f) {
        state.SkipWithError("the fleet of printers did not start");
        return;
    }
    QByteArray path = what;
    path.replace("PORT", QByteArray::number(f->firstPrinter()));
    double total = 0;
    qint64 size = 0;
    for (auto _ : state) {
        double firstByte = 0;
        if (!fetch(f->webPort(), path, &firstByte, &size)) {
            state.SkipWithError("the page did not answer");
            return;
        }
        state.SetIterationTime(firstByte);
        total += firstByte;
    }
    state.counters["ttfb_ms"] = total * 1000.0 / double(state.iterations());
    state.counters["bytes"] = double(size);
    state.counters["rss_start_MB"] = f->startMb();
    state.counters["rss_1000_receipts_MB"] = f->loadedMb();
    state.counters["rss_MB"] = f->rssMb();
    state.counters["peak_MB"] = f->peakMb();
}

BENCHMARK_CAPTURE(BM_WebFirstByte, page, "/")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_WebFirstByte, printer_list, "/api/printers")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(BM_WebFirstByte, one_printer, "/api/printers/PORT")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(BM_WebFirstByte, receipt_picture, "/printers/PORT/receipts/receipt-0005.png")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}

// The virtual printer's web page against what a hostile or careless local client sends, and
// printing while the page is read. The tool runs one printer with its page; it is fed 500 receipts
// of 999 commands it refuses (ESC t 127), the case that made the page huge, then 500 more (the
// process's memory after each). Then:
// - BM_PrintingLatency: the time a printer takes to print a short receipt and answer the DLE EOT 1
//   after it, on an open connection, with 0 or 4 clients reading its largest API answer over and
//   over meanwhile (each receipt changes that answer, so it is made again);
// - BM_HostileRequest: a request of 512 MB of body, 256 MB of header lines or a 1 MB URL, with the
//   answer's status and the printer process's memory before and after.
#include "BenchMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

double rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A whole answer: its status and size; 0 when none came.
int fetch(quint16 port, const QByteArray& path, qint64* size = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    QByteArray wire;
    while (socket.waitForReadyRead(10000))
        wire += socket.readAll();
    wire += socket.readAll();
    if (size)
        *size = wire.size();
    return wire.mid(9, 3).toInt();
}

class Printer final
{
public:
    bool start(QString* error)
    {
        printerPort_ = freePort();
        // Its reports go to a file: a pipe nobody reads would stop the printer.
        const QString out = folder_.filePath(QStringLiteral("said.txt"));
        process_.setStandardOutputFile(out);
        process_.start(QStringLiteral(QM_TOOL),
                       {QStringLiteral("printer"), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:%1").arg(printerPort_), QStringLiteral("--out"), folder_.path(),
                        QStringLiteral("--web"), QStringLiteral("127.0.0.1:0")});
        QByteArray said;
        for (int i = 0; i < 200 && !said.contains("listening on"); ++i) {
            QThread::msleep(50);
            QFile file(out);
            if (file.open(QIODevice::ReadOnly))
                said = file.readAll();
        }
        const QRegularExpressionMatch web =
            QRegularExpression(QStringLiteral("web page at http://127.0.0.1:(\\d+)/")).match(QString::fromUtf8(said));
        if (!web.hasMatch()) {
            *error = QStringLiteral("the printer did not start: ") + QString::fromUtf8(said);
            return false;
        }
        webPort_ = quint16(web.captured(1).toUInt());
        startMb_ = rssMb(process_.processId());

        if (!feed(500, error))
            return false;
        fedMb_ = rssMb(process_.processId());
        fetch(webPort_, "/api/printers/" + QByteArray::number(printerPort_), &largestPage_);
        // As many again: what is kept is bounded, so the process stays as it is.
        if (!feed(1000, error))
            return false;
        fedTwiceMb_ = rssMb(process_.processId());
        return true;
    }

    bool feed(int upTo, QString* error)
    {
        QByteArray stream;
        for (int i = 0; i < 999; ++i)
            stream += QByteArray("\x1B\x74\x7F", 3); // ESC t 127: no such code page
        stream += "Hello\n\x1B\x69";
        for (int done = upTo - 500; done < upTo; done += 50) {
            std::vector<std::unique_ptr<QTcpSocket>> batch;
            for (int i = 0; i < 50; ++i) {
                batch.push_back(std::make_unique<QTcpSocket>());
                batch.back()->connectToHost(QHostAddress::LocalHost, printerPort_);
                if (!batch.back()->waitForConnected(5000)) {
                    *error = QStringLiteral("the printer takes no connection");
                    return false;
                }
                batch.back()->write(stream);
            }
            for (auto& socket : batch) {
                socket->waitForBytesWritten(5000);
                socket->disconnectFromHost();
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    socket->waitForDisconnected(5000);
            }
        }
        // Until the page lists them all.
        for (int i = 0; i < 600 && !pageHasAll(upTo); ++i)
            QThread::msleep(50);
        return true;
    }

    ~Printer()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }

    quint16 printerPort() const { return printerPort_; }
    quint16 webPort() const { return webPort_; }
    double startMb() const { return startMb_; }
    double fedMb() const { return fedMb_; }
    double fedTwiceMb() const { return fedTwiceMb_; }
    qint64 largestPage() const { return largestPage_; }
    double rss() const { return rssMb(process_.processId()); }

private:
    bool pageHasAll(int count)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, webPort_);
        if (!socket.waitForConnected(5000))
            return false;
        socket.write("GET /api/printers HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(webPort_) + "\r\n\r\n");
        QByteArray wire;
        while (socket.waitForReadyRead(5000))
            wire += socket.readAll();
        return wire.contains("\"printed\":" + QByteArray::number(count));
    }

    QTemporaryDir folder_;
    QProcess process_;
    quint16 printerPort_ = 0;
    quint16 webPort_ = 0;
    double startMb_ = 0;
    double fedMb_ = 0;
    double fedTwiceMb_ = 0;
    qint64 largestPage_ = 0;
};

Printer* printer()
{
    static std::unique_ptr<Printer> started;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto candidate = std::make_unique<Printer>();
        QString error;
        if (candidate->start(&error))
            started = std::move(candidate);
        else
            fprintf(stderr, "%s\n", qPrintable(error));
    }
    return started.get();
}

void BM_PrintingLatency(benchmark::State& state)
{
    Printer* p = printer();
    if (!p) {
        state.SkipWithError("the printer did not start");
        return;
    }
    const int readers = int(state.range(0));
    std::atomic<bool> stop{false};
    std::atomic<qint64> pages{0};
    std::vector<std::unique_ptr<QThread>> threads;
    const QByteArray largest = "/api/printers/" + QByteArray::number(p->printerPort());
    for (int i = 0; i < readers; ++i) {
        threads.emplace_back(QThread::create([&] {
            while (!stop)
                if (fetch(p->webPort(), largest) == 200)
                    ++pages;
        }));
        threads.back()->start();
    }
    QTcpSocket printerLine;
    printerLine.connectToHost(QHostAddress::LocalHost, p->printerPort());
    if (!printerLine.waitForConnected(5000)) {
        state.SkipWithError("the printer takes no connection");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // A receipt printed, cut and written, then DLE EOT 1: the status answer comes after it.
        printerLine.write(QByteArray("Receipt\nBread 1 x 3.80\n\x1B\x69\x10\x04\x01", 28));
        printerLine.waitForBytesWritten(5000);
        while (printerLine.bytesAvailable() < 1 && printerLine.waitForReadyRead(10000)) {
        }
        printerLine.readAll();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    stop = true;
    for (auto& thread : threads)
        thread->wait();
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1000;
    state.counters["max_ms"] = times.empty() ? 0 : times.back() * 1000;
    state.counters["pages_read"] = double(pages);
    state.counters["largest_page_bytes"] = double(p->largestPage());
    state.counters["rss_start_MB"] = p->startMb();
    state.counters["rss_500_receipts_MB"] = p->fedMb();
    state.counters["rss_1000_receipts_MB"] = p->fedTwiceMb();
    state.counters["rss_MB"] = p->rss();
}
BENCHMARK(BM_PrintingLatency)
    ->Arg(0)
    ->Arg(4)
    ->ArgName("readers")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Sends head, then piece up to `bytes`, then tail, for as long as the page reads; its status, and
// in *taken what the connection took before the page closed it.
int hostile(quint16 port, const QByteArray& head, const QByteArray& piece, qint64 bytes, const QByteArray& tail,
            qint64* taken)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write(head);
    QByteArray wire;
    *taken = 0;
    for (qint64 sent = 0; sent < bytes && socket.state() == QAbstractSocket::ConnectedState; sent += piece.size()) {
        socket.write(piece);
        socket.waitForBytesWritten(1000);
        wire += socket.readAll();
        *taken = sent;
    }
    socket.write(tail);
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        wire += socket.readAll();
    wire += socket.readAll();
    return wire.mid(9, 3).toInt();
}

void BM_HostileRequest(benchmark::State& state, const char* kind)
{
    Printer* p = printer();
    if (!p) {
        state.SkipWithError("the printer did not start");
        return;
    }
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(p->webPort()) + "\r\n";
    QByteArray head, piece, tail;
    qint64 bytes = 0;
    if (qstrcmp(kind, "body_512MB") == 0) {
        head = "POST / HTTP/1.1\r\n" + host + "Content-Length: 536870912\r\n\r\n";
        piece = QByteArray(65536, 'b');
        bytes = qint64(512) << 20;
    } else if (qstrcmp(kind, "headers_256MB") == 0) {
        head = "GET / HTTP/1.1\r\n" + host;
        piece = "X-Filler: " + QByteArray(65524, 'h') + "\r\n";
        bytes = qint64(256) << 20;
        tail = "\r\n";
    } else {
        head = "GET /";
        piece = QByteArray(65536, 'u');
        bytes = qint64(1) << 20;
        tail = " HTTP/1.1\r\n" + host + "\r\n";
    }
    const double before = p->rss();
    int status = 0;
    qint64 taken = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        status = hostile(p->webPort(), head, piece, bytes, tail, &taken);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["status"] = status;
    state.counters["client_wrote_MB"] = double(taken) / (1 << 20);
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_MB"] = p->rss();
}
BENCHMARK_CAPTURE(BM_HostileRequest, body_512MB, "body_512MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_HostileRequest, headers_256MB, "headers_256MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_HostileRequest, url_1MB, "url_1MB")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}

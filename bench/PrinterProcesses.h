#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <memory>
#include <vector>

// The tool's virtual printers as a shop runs them (`printer --listen 127.0.0.1:FIRST-LAST`), in
// processes of at most `perProcess` ports each, on loopback ports below the system's ephemeral range,
// so that no connection of the tool (or of anything else on the machine) takes one of their ports.
// A range with a port in use is passed over for the next. Each process writes its report to
// DIR/log-N.txt. QM_TOOL is the tool's path.
class PrinterProcesses final
{
public:
    PrinterProcesses(int count, const QString& folder, const QStringList& more, int perProcess = 1000)
    {
        const int ephemeral = firstEphemeralPort();
        int from = 10000;
        while (count > 0 && from < ephemeral) {
            const int size = std::min({count, perProcess, ephemeral - from});
            auto process = std::make_unique<QProcess>();
            const QString log = QDir(folder).filePath(QStringLiteral("log-%1.txt").arg(processes_.size()));
            process->setStandardOutputFile(log);
            process->setStandardErrorFile(log + QStringLiteral(".err"));
            process->start(QStringLiteral(QM_TOOL),
                           QStringList{"printer", "--listen",
                                       QStringLiteral("127.0.0.1:%1-%2").arg(from).arg(from + size - 1), "--out",
                                       QDir(folder).filePath(QStringLiteral("printers"))} +
                               more);
            if (listens(*process, log)) {
                for (int port = from; port < from + size; ++port)
                    ports_.append(quint16(port));
                processes_.push_back(std::move(process));
                count -= size;
            } else {
                process->kill();
                process->waitForFinished(5000);
            }
            from += size;
        }
    }
    ~PrinterProcesses() { stop(); }
    PrinterProcesses(const PrinterProcesses&) = delete;
    PrinterProcesses& operator=(const PrinterProcesses&) = delete;

    QList<quint16> ports() const { return ports_; }
    int processCount() const { return int(processes_.size()); }

    // Resident memory of every process together and of the largest, now and at its peak (kB).
    struct Memory
    {
        long nowKb = 0;
        long peakKb = 0;
        long largestPeakKb = 0;
    };
    Memory memory() const
    {
        Memory m;
        for (const auto& process : processes_) {
            const long now = statusKb(process->processId(), "VmRSS:");
            const long peak = statusKb(process->processId(), "VmHWM:");
            m.nowKb += now;
            m.peakKb += peak;
            m.largestPeakKb = std::max(m.largestPeakKb, peak);
        }
        return m;
    }

    // Ends them as `make run` does (SIGTERM); true when every one ended cleanly.
    bool stop()
    {
        bool clean = true;
        for (const auto& process : processes_) {
            if (process->state() != QProcess::NotRunning)
                ::kill(pid_t(process->processId()), SIGTERM);
        }
        for (const auto& process : processes_) {
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(60000)) {
                process->kill();
                process->waitForFinished(5000);
                clean = false;
            }
            clean = clean && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        }
        processes_.clear();
        return clean;
    }

    // The resident memory line of /proc/PID/status, kB; 0 when it cannot be read.
    static long statusKb(qint64 pid, const char* field)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toLong();
        }
        return 0;
    }

private:
    static int firstEphemeralPort()
    {
        QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        int first = 0;
        if (range.open(QIODevice::ReadOnly))
            first = range.readAll().simplified().split(' ').front().toInt();
        return first > 1024 ? first : 32768;
    }

    // Waits for the process's first line; true when it is listening.
    static bool listens(QProcess& process, const QString& log)
    {
        QDeadlineTimer deadline(60000);
        QFile said(log);
        while (!deadline.hasExpired()) {
            if (said.open(QIODevice::ReadOnly)) {
                const QByteArray text = said.readAll();
                said.close();
                if (text.contains('\n'))
                    return text.startsWith("listening on ");
            }
            if (process.state() == QProcess::NotRunning || process.waitForFinished(20))
                return false;
        }
        return false;
    }

    std::vector<std::unique_ptr<QProcess>> processes_;
    QList<quint16> ports_;
};

#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Starts the tool's virtual printers on `count` loopback ports in a row (`printer --listen`, then
// `more`) and waits until they listen. The range is drawn below the kernel's ephemeral ports
// (32768 up), where the connections of tests running beside this one would take a port out of it
// now and then; a range with a port in use is tried again elsewhere. Returns the first port and
// leaves what the printer said first in `said`; 0 when no try listened, `said` then holding what
// the last try printed on both of its outputs.
inline int startPrinterRange(QProcess& printer, int count, const QStringList& more, QByteArray& said)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int from = 20000 + int(QRandomGenerator::global()->bounded(12768 - count));
        printer.start(
            QStringLiteral(QM_TOOL),
            QStringList{"printer", "--listen", QStringLiteral("127.0.0.1:%1-%2").arg(from).arg(from + count - 1)} +
                more);
        QDeadlineTimer deadline(20000);
        said.clear();
        while (!deadline.hasExpired() && !said.contains('\n') && printer.state() != QProcess::NotRunning) {
            printer.waitForReadyRead(100);
            said += printer.readAllStandardOutput();
        }
        if (said.startsWith("listening on 127.0.0.1:"))
            return from;
        printer.kill();
        printer.waitForFinished(5000);
        said += printer.readAllStandardOutput() + printer.readAllStandardError();
    }
    return 0;
}

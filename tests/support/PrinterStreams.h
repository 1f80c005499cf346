#pragma once

#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <initializer_list>

// Printer streams written in tests, and a virtual printer that reads one whole.

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// A bar of dots as DotArt draws it: `white` white, then `black` black.
inline QByteArray bar(int white, int black)
{
    return QByteArray(white, '.') + QByteArray(black, '#');
}

inline const QByteArray Esc("\x1b", 1);
inline const QByteArray Gs("\x1d", 1);
inline const QByteArray Fs("\x1c", 1);

struct StreamRun
{
    VirtualPrinterReport report;
    QList<Receipt> receipts;
};

// Feeds the whole stream to a fresh printer with empty NV memory and ends it.
inline StreamRun printStream(QByteArrayView stream, const VirtualPrinterOptions& options)
{
    NvStore nv;
    VirtualPrinter printer(nv, options);
    printer.feed(stream);
    printer.finish();
    return {printer.report(), printer.takeReceipts()};
}

inline StreamRun printStream(QByteArrayView stream, int paperWidth)
{
    VirtualPrinterOptions options;
    options.paperWidth = paperWidth;
    return printStream(stream, options);
}

// Whether any line of the report holds the words.
inline bool reportSays(const VirtualPrinterReport& report, const QString& words)
{
    for (const PrinterEvent& e : report.events) {
        if (e.text.contains(words))
            return true;
    }
    return false;
}

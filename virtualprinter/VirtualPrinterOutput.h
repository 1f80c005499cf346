#pragma once

#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinter.h"

#include <QString>
#include <QStringList>

// The virtual printer's output folder: receipt pictures, and the NV memory in a folder of its own.
class ReceiptFolder final
{
public:
    explicit ReceiptFolder(QString folder);

    // Makes the folder. Numbering goes on after the receipts already there, so nothing is replaced.
    bool open(QString* error = nullptr);
    QString path() const { return folder_; }

    // Writes "receipt-0001.png", "receipt-0002.png", ... ("receipt-0003-unfinished.png" for paper
    // that was never cut), each whole or not at all. The path written, or empty with error.
    QString write(const Receipt& receipt, QString* error = nullptr);

    // Where the NV memory of a printer with this output folder lives.
    static QString nvFolder(const QString& outFolder);

private:
    QString folder_;
    qint64 next_ = 1;
};

struct RenderResult
{
    bool ok = false; // the stream was read to its end and every receipt written
    QString error;   // why not, for people; empty when ok
    VirtualPrinterReport report;
    QStringList receipts; // files written, in order
    QStringList notes;    // things about the output folder worth telling (a damaged NV file moved aside)
};

// The virtual printer on a file of printer bytes, such as Output.Bin: receipts and NV memory in
// outFolder, as a printer that keeps its NV memory there would leave them. Reads the file in pieces,
// so its size does not matter.
RenderResult RenderStreamFile(const QString& streamPath, const QString& outFolder,
                              const VirtualPrinterOptions& options = {}, NvStore::Now now = {});

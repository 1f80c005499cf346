#include "printer/ops/Transfers.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageFile.h"
#include "printer/link/OutputChannel.h"
#include "printer/ops/PrinterCommands.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The pacing of an NV batch. The printer writes its flash memory while these pass; the network
// interface of a printer buffers more, so its waits are shorter.
constexpr int AfterBatchHeaderMs = 2000;
constexpr int AroundRecordHeaderMs = 1000;
constexpr int AroundRecordHeaderLanMs = 300;
constexpr int LanLinesPerPause = 20;
constexpr int LanLinePauseMs = 300;
constexpr int LanAfterEntryMs = 500;
constexpr int SettleMs = 1000;
constexpr int AfterBatchMs = 3000;
constexpr int BeforeDialogClosesMs = 2000;
constexpr int AfterOutputFileDeletedMs = 2000;

} // namespace

bool PrinterLink::lan() const
{
    return state.AppSettings.IfType != 1 && state.AppSettings.IfType != 2;
}

bool PrinterLink::portNeedsSettling() const
{
    return !lan() && !state.AppSettings.OutputToFile;
}

void TransferProgress::statusText(const QString&)
{
    yield();
}

void TransferProgress::yield()
{
    QCoreApplication::processEvents();
}

void TransferProgress::fileStarted(int, int, const QString&) {}
void TransferProgress::setMaximum(int) {}
void TransferProgress::setValue(int) {}
void TransferProgress::waitingInit() {}

QString NvFilePath(const QString& folder, const QString& name)
{
    return WorkFolderFiles::resolve(folder, name + QStringLiteral(".Dat"));
}

NvFileProblem CheckNvFiles(const QString& folder, const QStringList& names)
{
    for (const QString& name : names) {
        const BitImageReadResult read = ReadBitImageFile(NvFilePath(folder, name));
        if (!read.ok())
            return {name, read.message};
    }
    return {};
}

void PrepareOutputFile(PrinterLink& link)
{
    // A file that may not be written stays as it is; opening the channel says why it fails.
    const QFileInfo file(link.channel.outputFilePath());
    if (file.exists() && !file.isWritable())
        return;
    if (QFile::remove(link.channel.outputFilePath()))
        WaitMs(link.clock, AfterOutputFileDeletedMs);
}

NvBatchResult RunNvBatch(PrinterLink& link, const QStringList& names, TransferProgress& progress)
{
    AppState& s = link.state;
    const bool lan = link.lan();
    const int recordWait = lan ? AroundRecordHeaderLanMs : AroundRecordHeaderMs;
    const int count = int(names.size());
    NvBatchResult result;
    int batchBytes = 0;
    int maximum = 0;

    s.SendError = false;
    s.DialogResult.clear();
    progress.setValue(0);

    link.channel.SendHex(PrinterCommands::nvBatchHeader(count));
    WaitMs(link.clock, AfterBatchHeaderMs);

    for (int i = 0; i < count && !s.SendError && !s.StopRequest; ++i) {
        progress.setValue(0);
        const QString name = names[i].trimmed();
        progress.fileStarted(i, count, name);

        // Read again now: the file may have changed since the check. One that no longer reads
        // ends the batch as a failure, since its record would be missing from the printer's count.
        const BitImageReadResult file = ReadBitImageFile(NvFilePath(s.WorkFolder, name));
        if (!file.ok()) {
            s.SendError = true;
            break;
        }
        const int width = file.data.dots.width;
        const int height = file.data.dots.height;
        maximum = width + 16;
        progress.setMaximum(maximum);
        const int size = PrinterCommands::nvImageBytes(width, height);

        if (batchBytes + size < PrinterCommands::NvBatchLimit) {
            batchBytes += size;
            WaitMs(link.clock, recordWait);
            link.channel.SendHex(PrinterCommands::nvRecordHeader(width, height));
            WaitMs(link.clock, recordWait);
            int line = 0;
            // Exactly the image's columns: lines after them would run past the record.
            for (const QString& column : file.data.columnHex) {
                if (s.SendError || s.StopRequest)
                    break;
                progress.setValue(line);
                link.channel.SendHex(column);
                ++line;
                progress.yield();
                if (lan && line % LanLinesPerPause == 0)
                    WaitMs(link.clock, LanLinePauseMs);
            }
        } else {
            link.channel.SendHex(PrinterCommands::nvFillerRecord());
            result.fillerSent = true;
            batchBytes = PrinterCommands::NvBatchLimit;
        }
        if (lan)
            WaitMs(link.clock, LanAfterEntryMs);
    }

    if (!s.StopRequest && !s.SendError) {
        progress.setValue(maximum);
        if (link.portNeedsSettling()) {
            progress.waitingInit();
            progress.statusText(QStringLiteral("Waiting the printer initialize."));
            WaitMs(link.clock, SettleMs);
        }
        progress.setValue(0);
        if (result.fillerSent)
            progress.statusText(QStringLiteral("Output data is too big."));
        WaitMs(link.clock, AfterBatchMs);
    } else if (s.StopRequest) {
        progress.statusText(QStringLiteral("Print was stoped."));
        s.DialogResult = QStringLiteral("P");
        s.SendError = true;
        result.stopped = true;
    }
    WaitMs(link.clock, BeforeDialogClosesMs);
    return result;
}

bool RunNvPrint(PrinterLink& link, int first, int last, int printSizeMode)
{
    const QString text = PrinterCommands::nvPrint(first, last, printSizeMode);
    link.channel.OpenChannel();
    if (!link.state.SendError)
        link.channel.SendHex(text);
    QCoreApplication::processEvents();
    link.channel.CloseChannel();
    return !link.state.SendError;
}

bool RunNvClear(PrinterLink& link, const QByteArray& key)
{
    constexpr int BeforeClearMs = 500;
    link.channel.OpenChannel();
    if (!link.state.SendError)
        link.channel.SendHex(PrinterCommands::nvClearNotice());
    WaitMs(link.clock, BeforeClearMs);
    if (!link.state.SendError)
        link.channel.SendHex(PrinterCommands::nvClearCommand(key));
    QCoreApplication::processEvents();
    link.channel.CloseChannel();
    return !link.state.SendError;
}

void RunDownload(PrinterLink& link, const QStringList& columnHex, int width, int height, int printSizeMode,
                 TransferProgress& progress)
{
    constexpr int AroundDownloadMs = 500;
    AppState& s = link.state;
    // The column table must hold the whole image: a short column would shift every dot after it.
    const qsizetype columnLength = height / 4;
    const bool whole =
        columnHex.size() >= width && std::all_of(columnHex.begin(), columnHex.begin() + width,
                                                 [&](const QString& c) { return c.size() == columnLength; });
    if (!whole)
        s.SendError = true;
    WaitMs(link.clock, AroundDownloadMs);
    link.channel.SendHex(PrinterCommands::downloadHeader(width, height));
    if (!s.SendError) {
        progress.setValue(0);
        progress.setMaximum(width);
        for (int i = 0; i < width && !s.SendError; ++i) {
            progress.setValue(i);
            link.channel.SendHex(i < columnHex.size() ? columnHex[i] : QString());
        }
        if (!s.SendError) {
            progress.setValue(width);
            link.channel.SendHex(PrinterCommands::downloadTrailer(printSizeMode));
        }
    }
    link.channel.CloseChannel();
    WaitMs(link.clock, AroundDownloadMs);
}

#pragma once

#include <QString>
#include <QStringList>

class Clock;
class OutputChannel;
struct AppState;

// What a printer operation works with: the program's state (settings, SendError, StopRequest,
// DialogResult), the channel to the printer and the clock its waits are measured on.
struct PrinterLink
{
    AppState& state;
    OutputChannel& channel;
    Clock& clock;

    bool lan() const;
    // Serial or parallel, and not into the output file: the printer needs time to settle.
    bool portNeedsSettling() const;
};

// How a transfer shows its progress. The defaults show nothing and yield to the event loop.
class TransferProgress
{
public:
    virtual ~TransferProgress() = default;
    // Shows a status text and yields once.
    virtual void statusText(const QString& text);
    virtual void yield();
    // The NV batch moves to file index (0-based) of count.
    virtual void fileStarted(int index, int count, const QString& name);
    virtual void setMaximum(int maximum);
    virtual void setValue(int value);
    // The batch is complete and the port's printer is given time to initialise.
    virtual void waitingInit();
};

// A listed bit image file that the batch cannot send as it stands.
struct NvFileProblem
{
    QString name;    // the list entry
    QString message; // why, for the operator
    bool ok() const { return name.isEmpty(); }
};

// Checks every listed file with the bit image reader's rules before anything is sent, so that
// the printer never gets an FS q whose header announces more records than follow.
NvFileProblem CheckNvFiles(const QString& folder, const QStringList& names);

// The file of a list entry in the folder: the entry and ".Dat", matched without regard to case.
QString NvFilePath(const QString& folder, const QString& name);

// Deletes the output file before a transfer into it and gives the file system time; nothing to
// wait for when there was no file. A file that may not be written is left alone.
void PrepareOutputFile(PrinterLink& link);

struct NvBatchResult
{
    bool fillerSent = false;
    bool stopped = false;
};

// Writes the listed images into the printer's NV memory with one FS q on the open channel,
// paced as the printer needs. Ends with SendError set after a failure (a file that can no longer
// be read, the port or connection failing) or a stop, and with DialogResult "P" after a stop.
NvBatchResult RunNvBatch(PrinterLink& link, const QStringList& names, TransferProgress& progress);

// Opens a channel, prints NV images first to last with their caption lines, feeds and cuts.
// False (SendError set) when any of it failed.
bool RunNvPrint(PrinterLink& link, int first, int last, int printSizeMode);

// Prints the notice line and clears the printer's NV bit image area with key.
bool RunNvClear(PrinterLink& link, const QByteArray& key);

// Sends an image as download bit image on the open channel and prints it, then closes the
// channel. columnHex holds width column texts.
void RunDownload(PrinterLink& link, const QStringList& columnHex, int width, int height, int printSizeMode,
                 TransferProgress& progress);

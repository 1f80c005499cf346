#pragma once

#include "app/Settings.h"
#include "printer/link/AnswerReader.h"
#include "printer/ops/SendPlan.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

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

// The command set a transfer speaks, from the settings: which bytes each step sends, and whether
// the printer is asked to confirm the steps where the channel can carry its answers. The steps
// themselves (check, question, progress, Stop, pacing, texts) are the same in both sets.
class CommandSet final
{
public:
    explicit CommandSet(PrinterCommandSet kind) : kind_(kind) {}
    static CommandSet of(const SettingsRecord& settings) { return CommandSet(settings.PrinterCommands); }

    bool graphics() const { return kind_ == PrinterCommandSet::Graphics; }
    // The graphics set asks for the remaining capacity after each definition and for the key list
    // at the end; the bit image set has nothing to ask.
    bool asksPrinter() const { return graphics(); }
    // "Bit Image (FS q, GS *)" or "Graphics (GS ( L, GS v 0)".
    QString name() const;

    // The keys images 1 to count are stored under when none are chosen: "01" to "20".
    static QStringList defaultKeys(int first, int last);

private:
    PrinterCommandSet kind_;
};

struct NvBatchResult
{
    bool fillerSent = false;
    // Bytes of the questions asked before the batch (the printer's state), not part of it.
    qint64 askedBytes = 0;
    bool stopped = false;
    // After a stop in an answer wait: what was awaited ("the printer to confirm the batch").
    QString stoppedWhileWaitingFor;
    // Why the printer's answers made the batch fail (no answer, a garbled one, a key missing).
    QString failure;
};

// Writes the listed images into the printer's NV memory on the open channel, paced as the printer
// needs: with one FS q in the bit image set; in the graphics set each under its key (keys, or
// "01".. when empty), asking the printer where it can answer after each image for its remaining
// capacity and at the end for its key list, which must hold every key defined; where it can answer,
// each key is deleted (function 66) before its definition, so that a definition the printer
// refuses cannot pass for the old image under the same key. Ends with SendError
// set after a failure (a file that can no longer be read, the port or connection failing, the
// printer not confirming) or a stop, and with DialogResult "P" after a stop.
NvBatchResult RunNvBatch(PrinterLink& link, const QStringList& names, TransferProgress& progress,
                         const QStringList& keys = {});

// Opens a channel, prints NV images first to last with their caption lines, feeds and cuts.
// False (SendError set) when any of it failed.
bool RunNvPrint(PrinterLink& link, int first, int last, int printSizeMode);
// The graphics set's NV print of the images under keys.
bool RunNvPrintKeys(PrinterLink& link, const QStringList& keys, int printSizeMode);

// Prints the notice line and clears the printer's NV area: ESC Z with key in the bit image set,
// function 65 in the graphics set.
bool RunNvClear(PrinterLink& link, const QByteArray& key);

// What the printer said of itself before an operation wrote to it.
struct PrinterReadiness
{
    bool asked = false; // the channel carries answers and AskPrinterState is on
    bool known = false; // it answered, or its automatic status told
    bool ready = true;
    // What keeps it from printing: "cover open, paper end"; empty when nothing does, or off line
    // for no reason it gives.
    QString causes;

    // Judged from its answers to DLE EOT 1, 2 and 4 when it gave them, else from its automatic status.
    static PrinterReadiness of(const std::optional<std::array<quint8, 3>>& realTime,
                               const std::optional<AutoStatus>& automatic);
    // "the printer is off line: paper end; load paper and send again".
    QString refusal() const;
    // The same in whole sentences, naming the printer ("the printer at 10.0.0.5 port 9100").
    QString plainRefusal(const QString& printer) const;
};

// Said after a result when the printer did not answer the question before writing.
inline constexpr auto StateNotKnownText = "the printer did not say whether it was ready (no status answer)";

// Before an operation writes on the open channel: where the channel carries answers and
// AskPrinterState is on, asks DLE EOT 1, 2 and 4 (a printer answers them even while off line or
// holding the data; about a second each), and reads the automatic status the printer sent. A
// printer off line, out of paper or with its cover open is not written to: SendError is set and the
// channel's failure says so in the printer's own words. A printer that does not answer is written
// to as before, and the channel notes that its state was not known.
PrinterReadiness CheckPrinterReady(PrinterLink& link);

// With ConfirmByPrinter set and a channel that can answer: asks GS r 1 and waits for its answer,
// which the printer gives once it has worked through everything before it. True when confirmed
// or nothing is to be asked; false with SendError set otherwise.
bool ConfirmOnPrinter(PrinterLink& link);

// The printer's answers on the open channel. Nothing with SendError set and why filled in when the
// printer did not answer or its answer did not read.
std::optional<qint64> AskNvGraphicsCapacity(PrinterLink& link, bool remaining, QString* why);
// Every block of the key code list, each answered with ACK.
std::optional<QStringList> AskNvGraphicsKeys(PrinterLink& link, QString* why);

// What File > Assist > Printer Status and the tool's status show.
struct PrinterStatusReport
{
    bool canAnswer = true; // false: the interface carries no answers (file, device)
    bool answered = false;
    QString failure;
    QList<QPair<QString, QString>> lines; // name, value in words
    // The graphics set: the keys the printer listed, when it did.
    std::optional<QStringList> nvGraphicsKeys;

    // "name: value" lines.
    QString text() const;
};
// What a printer answered to the status questions, however they were asked.
struct PrinterStatusAnswers
{
    std::array<quint8, 3> realTime{}; // DLE EOT 1, 2 and 4
    // The graphics set: the NV graphics capacities and the keys the printer listed.
    std::optional<qint64> total;
    std::optional<qint64> free;
    std::optional<QStringList> keys;
    // The graphics set's questions were left out: an off-line printer cannot answer them.
    bool graphicsNotAsked = false;
    // The printer's automatic status, as it last sent it.
    std::optional<AutoStatus> autoStatus;
};
// The report of a printer that answered every status question.
PrinterStatusReport StatusReportOf(const PrinterStatusAnswers& answers);

// Opens a channel, asks DLE EOT 1, 2 and 4 and, in the graphics set, the NV graphics capacities
// and key list, closes it.
PrinterStatusReport RunPrinterStatus(PrinterLink& link);

// Sends an image as download bit image on the open channel and prints it, then closes the
// channel. columnHex holds width column texts.
void RunDownload(PrinterLink& link, const QStringList& columnHex, int width, int height, int printSizeMode,
                 TransferProgress& progress);

// What RunNvBatch will send on the open channel and the waits of its pacing, for the images listed
// (a file that does not read counts nothing); the answers the printer is asked for are not timed.
SendPlan PlanNvBatch(const PrinterLink& link, const QStringList& names, const QStringList& keys = {});
// The same for RunDownload of an image of width columns.
SendPlan PlanDownload(const PrinterLink& link, int width, int height, int printSizeMode);

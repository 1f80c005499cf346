#include "printer/ops/Transfers.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "app/Interface.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageFile.h"
#include "printer/link/HexText.h"
#include "printer/link/OutputChannel.h"
#include "printer/ops/PrinterAnswers.h"
#include "printer/ops/PrinterCommands.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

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
// Rows of a graphics definition sent in one piece: the progress bar and Stop are served between.
constexpr int GraphicsRowsPerPiece = 8;

QString hexOf(QByteArrayView bytes)
{
    return HexText::fromBytes(bytes);
}

// The failure of an answer: the channel's reason when it has one, else the parser's.
QString answerFailure(PrinterLink& link, const QString& parsed)
{
    return parsed.isEmpty() ? link.channel.failure() : parsed;
}

} // namespace

QString CommandSet::name() const
{
    return CommandSetName(kind_);
}

QStringList CommandSet::defaultKeys(int first, int last)
{
    QStringList keys;
    for (int i = first; i <= last; ++i)
        keys.append(PrinterCommands::graphicsKey(i - 1));
    return keys;
}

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

NvBatchResult RunNvBatch(PrinterLink& link, const QStringList& names, TransferProgress& progress,
                         const QStringList& keys)
{
    AppState& s = link.state;
    const CommandSet set = CommandSet::of(s.AppSettings);
    // Where the printer answers, its answers pace the batch; elsewhere the fixed waits do.
    const bool ask = set.asksPrinter() && link.channel.canAnswer();
    const bool lan = link.lan();
    const int recordWait = lan ? AroundRecordHeaderLanMs : AroundRecordHeaderMs;
    const int count = int(names.size());
    NvBatchResult result;
    int batchBytes = 0;
    int maximum = 0;
    QStringList defined;
    QString waitingFor; // the answer awaited, if any

    s.SendError = false;
    s.DialogResult.clear();
    progress.setValue(0);

    const qint64 beforeQuestions = link.channel.bytesSent();
    const bool ready = CheckPrinterReady(link).ready;
    result.askedBytes = link.channel.bytesSent() - beforeQuestions;
    if (!ready) {
        result.failure = link.channel.failure();
        WaitMs(link.clock, BeforeDialogClosesMs);
        return result;
    }

    if (!set.graphics()) {
        link.channel.SendHex(PrinterCommands::nvBatchHeader(count));
        WaitMs(link.clock, AfterBatchHeaderMs);
    }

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

        if (set.graphics()) {
            const QString key = i < keys.size() ? keys[i] : PrinterCommands::graphicsKey(i);
            const QByteArray definition = PrinterCommands::nvGraphicsDefine(key.toLatin1(), file.data.dots);
            const qsizetype headerSize = PrinterCommands::nvGraphicsDefineHeaderSize(width, height);
            const qsizetype pieceBytes = qsizetype(width / 8) * GraphicsRowsPerPiece;
            const int pieces = int((definition.size() - headerSize + pieceBytes - 1) / pieceBytes);
            maximum = pieces + 2;
            progress.setMaximum(maximum);
            if (!ask)
                WaitMs(link.clock, recordWait);
            // A printer that holds the key already and has no room for the new image would keep the
            // old one under it, and the key list could not tell. Deleted first, a refused
            // definition leaves the key missing from the list, and the batch fails naming it.
            if (ask)
                link.channel.SendHex(hexOf(PrinterCommands::nvGraphicsDelete(key.toLatin1())));
            link.channel.SendHex(hexOf(QByteArrayView(definition).first(headerSize)));
            if (!ask)
                WaitMs(link.clock, recordWait);
            for (int piece = 0; piece < pieces; ++piece) {
                if (s.SendError || s.StopRequest)
                    break;
                progress.setValue(piece);
                const qsizetype at = headerSize + piece * pieceBytes;
                link.channel.SendHex(
                    hexOf(QByteArrayView(definition).sliced(at, std::min(pieceBytes, definition.size() - at))));
                progress.yield();
                if (lan && !ask && (piece + 1) % LanLinesPerPause == 0)
                    WaitMs(link.clock, LanLinePauseMs);
            }
            if (ask && !s.SendError && !s.StopRequest) {
                // The answer comes once the printer has written the image into its NV memory.
                QString why;
                waitingFor = QStringLiteral("the printer to confirm the image under key %1").arg(key);
                if (!AskNvGraphicsCapacity(link, true, &why)) {
                    result.failure = QStringLiteral("no confirmation of the image under key %1: %2").arg(key, why);
                    s.SendError = true;
                }
            }
            if (!s.SendError && !s.StopRequest) {
                defined.append(key);
                waitingFor.clear();
            }
        } else {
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
        }
        if (lan && !ask)
            WaitMs(link.clock, LanAfterEntryMs);
    }

    if (ask && !s.SendError && !s.StopRequest) {
        // The printer lists what it holds: every key just defined must be there.
        QString why;
        waitingFor = QStringLiteral("the printer's key code list");
        if (const std::optional<QStringList> held = AskNvGraphicsKeys(link, &why)) {
            QStringList missing;
            for (const QString& key : defined) {
                if (!held->contains(key) && !missing.contains(key))
                    missing.append(key);
            }
            if (!missing.isEmpty()) {
                result.failure =
                    QStringLiteral("the printer does not hold the image%1 under key%1 %2")
                        .arg(missing.size() == 1 ? QString() : QStringLiteral("s"), missing.join(QStringLiteral(", ")));
                s.SendError = true;
            }
        } else {
            result.failure = QStringLiteral("no key code list from the printer: %1").arg(why);
            s.SendError = true;
        }
    } else if (!set.asksPrinter() && !s.SendError && !s.StopRequest) {
        waitingFor = QStringLiteral("the printer to confirm the batch");
        if (!ConfirmOnPrinter(link))
            result.failure = QStringLiteral("the printer did not confirm the batch: %1").arg(link.channel.failure());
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
        result.stoppedWhileWaitingFor = waitingFor;
    }
    WaitMs(link.clock, BeforeDialogClosesMs);
    return result;
}

bool RunNvPrint(PrinterLink& link, int first, int last, int printSizeMode)
{
    if (CommandSet::of(link.state.AppSettings).graphics())
        return RunNvPrintKeys(link, CommandSet::defaultKeys(first, last), printSizeMode);
    const QString text = PrinterCommands::nvPrint(first, last, printSizeMode);
    link.channel.OpenChannel();
    CheckPrinterReady(link);
    if (!link.state.SendError)
        link.channel.SendHex(text);
    ConfirmOnPrinter(link);
    QCoreApplication::processEvents();
    link.channel.CloseChannel();
    return !link.state.SendError;
}

bool RunNvPrintKeys(PrinterLink& link, const QStringList& keys, int printSizeMode)
{
    const QString text = hexOf(PrinterCommands::nvGraphicsPrintList(keys, printSizeMode));
    link.channel.OpenChannel();
    CheckPrinterReady(link);
    if (!link.state.SendError)
        link.channel.SendHex(text);
    ConfirmOnPrinter(link);
    QCoreApplication::processEvents();
    link.channel.CloseChannel();
    return !link.state.SendError;
}

bool RunNvClear(PrinterLink& link, const QByteArray& key)
{
    constexpr int BeforeClearMs = 500;
    const bool graphics = CommandSet::of(link.state.AppSettings).graphics();
    link.channel.OpenChannel();
    CheckPrinterReady(link);
    if (!link.state.SendError)
        link.channel.SendHex(PrinterCommands::nvClearNotice());
    WaitMs(link.clock, BeforeClearMs);
    if (!link.state.SendError)
        link.channel.SendHex(graphics ? hexOf(PrinterCommands::nvGraphicsDeleteAll())
                                      : PrinterCommands::nvClearCommand(key));
    ConfirmOnPrinter(link);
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
    CheckPrinterReady(link);
    if (CommandSet::of(s.AppSettings).graphics()) {
        // GS v 0 prints as it goes: the bands take the place of GS * and GS /.
        if (!s.SendError) {
            BitImage image(width, height);
            image.columns.clear();
            for (int i = 0; i < width; ++i)
                HexText::appendBytes(columnHex[i], image.columns);
            const QByteArray bands = PrinterCommands::rasterImage(image, printSizeMode);
            const qsizetype bandBytes = 8 + qsizetype(width / 8) * PrinterCommands::RasterBandRows;
            const int count = int((bands.size() + bandBytes - 1) / bandBytes);
            progress.setValue(0);
            progress.setMaximum(count);
            link.channel.SendHex(QStringLiteral("0A0A"));
            for (int i = 0; i < count && !s.SendError; ++i) {
                progress.setValue(i);
                const qsizetype at = i * bandBytes;
                link.channel.SendHex(hexOf(QByteArrayView(bands).sliced(at, std::min(bandBytes, bands.size() - at))));
            }
            if (!s.SendError) {
                progress.setValue(count);
                link.channel.SendHex(hexOf(PrinterCommands::rasterTrailer()));
            }
        }
    } else {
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
    }
    ConfirmOnPrinter(link);
    link.channel.CloseChannel();
    WaitMs(link.clock, AroundDownloadMs);
}

PrinterReadiness PrinterReadiness::of(const std::optional<std::array<quint8, 3>>& realTime,
                                      const std::optional<AutoStatus>& automatic)
{
    using namespace PrinterAnswers;
    PrinterReadiness readiness;
    QStringList causes;
    bool offLineNow = false;
    if (realTime) {
        const auto& status = *realTime;
        readiness.known = true;
        offLineNow = offLine(status[0]);
        if (coverOpen(status[1]))
            causes.append(QStringLiteral("cover open"));
        if (paperOut(status[2]) || stoppedForPaper(status[1]))
            causes.append(QStringLiteral("paper end"));
        if (errorOccurred(status[1]))
            causes.append(QStringLiteral("an error occurred"));
    } else if (automatic) {
        // Its automatic status is the last word it gave of itself.
        readiness.known = true;
        offLineNow = automatic->offLine();
        if (automatic->coverOpen())
            causes.append(QStringLiteral("cover open"));
        if (automatic->paperEnd())
            causes.append(QStringLiteral("paper end"));
        if (automatic->error())
            causes.append(QStringLiteral("an error occurred"));
    }
    readiness.causes = causes.join(QStringLiteral(", "));
    readiness.ready = !offLineNow && causes.isEmpty();
    return readiness;
}

namespace {

QString notReadyState(const PrinterReadiness& r)
{
    return r.causes.isEmpty() ? QStringLiteral("off line") : QStringLiteral("off line: %1").arg(r.causes);
}

QString notReadyRemedy(const PrinterReadiness& r)
{
    QStringList todo;
    if (r.causes.contains(QStringLiteral("cover open")))
        todo.append(QStringLiteral("close the cover"));
    if (r.causes.contains(QStringLiteral("paper end")))
        todo.append(QStringLiteral("load paper"));
    if (r.causes.contains(QStringLiteral("an error occurred")))
        todo.append(QStringLiteral("clear the error (switch the printer off and on)"));
    if (todo.isEmpty())
        todo.append(QStringLiteral("put it on line"));
    return todo.join(QStringLiteral(", "));
}

} // namespace

QString PrinterReadiness::refusal() const
{
    return QStringLiteral("the printer is %1; %2 and send again").arg(notReadyState(*this), notReadyRemedy(*this));
}

QString PrinterReadiness::plainRefusal(const QString& printer) const
{
    QString text = QStringLiteral("%1 is %2. Nothing was sent to it: %3, then send again.")
                       .arg(printer, notReadyState(*this), notReadyRemedy(*this));
    text[0] = text[0].toUpper();
    return text;
}

PrinterReadiness CheckPrinterReady(PrinterLink& link)
{
    constexpr auto AnswerWait = std::chrono::milliseconds(1000);
    AppState& s = link.state;
    if (!s.AppSettings.AskPrinterState || s.SendError || s.StopRequest || !link.channel.canAnswer())
        return {};
    std::array<quint8, 3> status{};
    const int questions[] = {1, 2, 4};
    bool answered = true;
    for (int i = 0; i < 3 && answered; ++i) {
        const std::optional<QByteArray> answer =
            link.channel.AskBriefly(hexOf(PrinterCommands::realTimeStatusQuestion(questions[i])), AnswerWait);
        const std::optional<quint8> byte = answer ? PrinterAnswers::realTimeStatus(*answer, nullptr) : std::nullopt;
        answered = byte.has_value();
        if (byte)
            status[size_t(i)] = *byte;
    }
    if (s.SendError || s.StopRequest)
        return {};
    PrinterReadiness readiness =
        PrinterReadiness::of(answered ? std::optional(status) : std::nullopt, link.channel.answers().autoStatus());
    readiness.asked = true;
    if (!readiness.known)
        link.channel.stateNotKnown();
    else if (!readiness.ready)
        link.channel.Refuse(readiness.refusal(), readiness.plainRefusal(link.channel.printerName()));
    return readiness;
}

bool ConfirmOnPrinter(PrinterLink& link)
{
    AppState& s = link.state;
    if (!s.AppSettings.ConfirmByPrinter || s.SendError || s.StopRequest || !link.channel.canAnswer())
        return !s.SendError;
    const std::optional<QByteArray> answer =
        link.channel.Ask(hexOf(PrinterCommands::paperSensorQuestion()), AnswerEnd::transmitStatus());
    return answer && PrinterAnswers::paperSensor(*answer, nullptr);
}

std::optional<qint64> AskNvGraphicsCapacity(PrinterLink& link, bool remaining, QString* why)
{
    const QByteArray question =
        remaining ? PrinterCommands::nvGraphicsRemainingQuestion() : PrinterCommands::nvGraphicsCapacityQuestion();
    const std::optional<QByteArray> answer =
        link.channel.Ask(hexOf(question), AnswerEnd::at('\0', PrinterAnswers::CapacityMost));
    QString parsed;
    std::optional<qint64> value;
    if (answer) {
        value = PrinterAnswers::capacity(
            *answer, remaining ? PrinterAnswers::RemainingCapacity : PrinterAnswers::TotalCapacity, &parsed);
    }
    if (!value) {
        link.state.SendError = true;
        if (why)
            *why = answerFailure(link, parsed);
    }
    return value;
}

std::optional<QStringList> AskNvGraphicsKeys(PrinterLink& link, QString* why)
{
    // A printer lists at most 40 keys a block; far more blocks than keys can exist mean a printer
    // that never ends its list.
    constexpr int MostBlocks = 64;
    const AnswerEnd end = AnswerEnd::at('\0', PrinterAnswers::KeyBlockMost);
    // The replies go out while the printer holds the data: it waits for them amid its answer.
    constexpr auto PastXoff = OutputChannel::Flow::PastXoff;
    QStringList keys;
    bool askedAgain = false;
    std::optional<QByteArray> answer = link.channel.Ask(hexOf(PrinterCommands::nvGraphicsKeyListQuestion()), end);
    for (int block = 0; answer; ++block) {
        QString parsed;
        const std::optional<PrinterAnswers::KeyBlock> read = PrinterAnswers::keyBlock(*answer, &parsed);
        if (!read && !askedAgain) {
            // A block that does not read is asked for once more (NAK) before the list is given up.
            askedAgain = true;
            answer = link.channel.Ask(hexOf(PrinterCommands::negativeAcknowledge()), end, PastXoff);
            continue;
        }
        if (!read || block >= MostBlocks) {
            // CAN ends the list on the printer's side too, so that it waits for no reply.
            link.channel.SendHex(hexOf(PrinterCommands::cancel()), PastXoff);
            link.state.SendError = true;
            if (why)
                *why = read ? QStringLiteral("the key code list does not end") : parsed;
            return std::nullopt;
        }
        askedAgain = false;
        keys += read->keys;
        // Every block is answered with ACK; after the last one that ends the list.
        if (!read->more) {
            link.channel.SendHex(hexOf(PrinterCommands::acknowledge()), PastXoff);
            return keys;
        }
        answer = link.channel.Ask(hexOf(PrinterCommands::acknowledge()), end, PastXoff);
    }
    link.state.SendError = true;
    if (why)
        *why = link.channel.failure();
    return std::nullopt;
}

QString PrinterStatusReport::text() const
{
    QString out;
    for (const auto& [name, value] : lines)
        out += QStringLiteral("%1: %2\n").arg(name, value);
    return out;
}

PrinterStatusReport StatusReportOf(const PrinterStatusAnswers& answers)
{
    using namespace PrinterAnswers;
    const auto& status = answers.realTime;
    PrinterStatusReport report;
    report.answered = true;
    report.lines.append(
        {QStringLiteral("printer"), offLine(status[0]) ? QStringLiteral("off line") : QStringLiteral("on line")});
    report.lines.append(
        {QStringLiteral("cover"), coverOpen(status[1]) ? QStringLiteral("open") : QStringLiteral("closed")});
    const bool out = paperOut(status[2]) || stoppedForPaper(status[1]);
    report.lines.append({QStringLiteral("paper"), out                       ? QStringLiteral("out")
                                                  : paperNearEnd(status[2]) ? QStringLiteral("near end")
                                                                            : QStringLiteral("present")});
    report.lines.append({QStringLiteral("error"),
                         errorOccurred(status[1]) ? QStringLiteral("an error occurred") : QStringLiteral("none")});
    if (answers.keys && answers.total && answers.free) {
        const QStringList& keys = *answers.keys;
        report.nvGraphicsKeys = keys;
        QString images = keys.size() == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(keys.size());
        if (!keys.isEmpty())
            images += QStringLiteral(" (%1)").arg(keys.join(QStringLiteral(", ")));
        report.lines.append({QStringLiteral("NV graphics"),
                             QStringLiteral("%1, %2 of %3 bytes free")
                                 .arg(images, groupedNumber(*answers.free), groupedNumber(*answers.total))});
    }
    if (answers.graphicsNotAsked)
        report.lines.append({QStringLiteral("NV graphics"), QStringLiteral("not asked, the printer is off line")});
    if (answers.autoStatus)
        report.lines.append({QStringLiteral("automatic status"), answers.autoStatus->words()});
    return report;
}

PrinterStatusReport RunPrinterStatus(PrinterLink& link)
{
    AppState& s = link.state;
    PrinterStatusReport report;
    link.channel.OpenChannel();
    if (!s.SendError && !link.channel.canAnswer()) {
        report.canAnswer = false;
        report.failure = QStringLiteral("the printer's answers cannot come back over this interface");
        link.channel.CloseChannel();
        return report;
    }
    PrinterStatusAnswers answers;
    const int questions[] = {1, 2, 4};
    for (int i = 0; i < 3 && !s.SendError; ++i) {
        const std::optional<QByteArray> answer =
            link.channel.Ask(hexOf(PrinterCommands::realTimeStatusQuestion(questions[i])), AnswerEnd::realTimeStatus(),
                             OutputChannel::Flow::PastXoff);
        QString parsed;
        const std::optional<quint8> byte = answer ? PrinterAnswers::realTimeStatus(*answer, &parsed) : std::nullopt;
        if (!byte) {
            s.SendError = true;
            report.failure = answerFailure(link, parsed);
            break;
        }
        answers.realTime[size_t(i)] = *byte;
    }
    // An off-line printer answers real-time questions only; the rest would wait out the timing.
    answers.graphicsNotAsked =
        !s.SendError && CommandSet::of(s.AppSettings).graphics() && PrinterAnswers::offLine(answers.realTime[0]);
    if (!s.SendError && CommandSet::of(s.AppSettings).graphics() && !answers.graphicsNotAsked) {
        QString why;
        answers.total = AskNvGraphicsCapacity(link, false, &why);
        answers.free = answers.total ? AskNvGraphicsCapacity(link, true, &why) : std::nullopt;
        answers.keys = answers.free ? AskNvGraphicsKeys(link, &why) : std::nullopt;
        if (!answers.keys)
            report.failure = why;
    }
    answers.autoStatus = link.channel.answers().autoStatus();
    // Every question failed so far sets SendError: a report is made only of whole answers.
    if (!s.SendError)
        report = StatusReportOf(answers);
    if (s.SendError && report.failure.isEmpty())
        report.failure = link.channel.failure();
    report.answered = !s.SendError;
    QCoreApplication::processEvents();
    link.channel.CloseChannel();
    return report;
}

namespace {

// Builds a plan in the order the transfer sends, from the same builders and the same waits.
class PlanWriter final
{
public:
    explicit PlanWriter(const SettingsRecord& settings) { plan_.msPerByte = SendPlan::serialMsPerByte(settings); }
    void wait(int ms) { plan_.waitMs += ms; }
    void send(qsizetype bytes) { plan_.bytes += bytes; }
    void sendHex(const QString& hex) { plan_.bytes += hex.size() / 2; }
    void fileStarts() { plan_.fileStarts.append(plan_.bytes); }
    SendPlan take() { return std::move(plan_); }

private:
    SendPlan plan_;
};

// ConfirmOnPrinter's question, where it will be asked.
void planConfirm(const PrinterLink& link, PlanWriter& plan)
{
    if (link.state.AppSettings.ConfirmByPrinter && link.channel.canAnswer())
        plan.send(PrinterCommands::paperSensorQuestion().size());
}

} // namespace

SendPlan PlanNvBatch(const PrinterLink& link, const QStringList& names, const QStringList& keys)
{
    const AppState& s = link.state;
    const CommandSet set = CommandSet::of(s.AppSettings);
    const bool ask = set.asksPrinter() && link.channel.canAnswer();
    const bool lan = link.lan();
    const int recordWait = lan ? AroundRecordHeaderLanMs : AroundRecordHeaderMs;
    const int count = int(names.size());
    PlanWriter plan(s.AppSettings);
    int batchBytes = 0;

    if (!set.graphics()) {
        plan.sendHex(PrinterCommands::nvBatchHeader(count));
        plan.wait(AfterBatchHeaderMs);
    }
    for (int i = 0; i < count; ++i) {
        plan.fileStarts();
        const BitImageReadResult file = ReadBitImageFile(NvFilePath(s.WorkFolder, names[i].trimmed()));
        if (!file.ok())
            continue;
        const int width = file.data.dots.width;
        const int height = file.data.dots.height;
        if (set.graphics()) {
            const QString key = i < keys.size() ? keys[i] : PrinterCommands::graphicsKey(i);
            const qsizetype definition = PrinterCommands::nvGraphicsDefine(key.toLatin1(), file.data.dots).size();
            const qsizetype headerSize = PrinterCommands::nvGraphicsDefineHeaderSize(width, height);
            const qsizetype pieceBytes = qsizetype(width / 8) * GraphicsRowsPerPiece;
            const int pieces = int((definition - headerSize + pieceBytes - 1) / pieceBytes);
            if (ask)
                plan.send(PrinterCommands::nvGraphicsDelete(key.toLatin1()).size());
            else
                plan.wait(2 * recordWait);
            plan.send(definition);
            if (lan && !ask)
                plan.wait(pieces / LanLinesPerPause * LanLinePauseMs);
            if (ask)
                plan.send(PrinterCommands::nvGraphicsRemainingQuestion().size());
        } else {
            const int size = PrinterCommands::nvImageBytes(width, height);
            if (batchBytes + size < PrinterCommands::NvBatchLimit) {
                batchBytes += size;
                plan.wait(2 * recordWait);
                plan.sendHex(PrinterCommands::nvRecordHeader(width, height));
                for (const QString& column : file.data.columnHex)
                    plan.sendHex(column);
                if (lan)
                    plan.wait(int(file.data.columnHex.size()) / LanLinesPerPause * LanLinePauseMs);
            } else {
                plan.sendHex(PrinterCommands::nvFillerRecord());
                batchBytes = PrinterCommands::NvBatchLimit;
            }
        }
        if (lan && !ask)
            plan.wait(LanAfterEntryMs);
    }
    if (ask)
        plan.send(PrinterCommands::nvGraphicsKeyListQuestion().size());
    else if (!set.asksPrinter())
        planConfirm(link, plan);
    if (link.portNeedsSettling())
        plan.wait(SettleMs);
    plan.wait(AfterBatchMs);
    plan.wait(BeforeDialogClosesMs);
    return plan.take();
}

SendPlan PlanDownload(const PrinterLink& link, int width, int height, int printSizeMode)
{
    constexpr int AroundDownloadMs = 500;
    PlanWriter plan(link.state.AppSettings);
    plan.wait(AroundDownloadMs);
    const qsizetype columns = qsizetype(width) * (height / 8);
    if (CommandSet::of(link.state.AppSettings).graphics()) {
        BitImage image(width, height);
        plan.send(2 + PrinterCommands::rasterImage(image, printSizeMode).size() +
                  PrinterCommands::rasterTrailer().size());
    } else {
        plan.sendHex(PrinterCommands::downloadHeader(width, height));
        plan.send(columns);
        plan.sendHex(PrinterCommands::downloadTrailer(printSizeMode));
    }
    planConfirm(link, plan);
    plan.wait(AroundDownloadMs);
    return plan.take();
}

#include "cli/SendJob.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "bitimage/BitImage.h"
#include "bitimage/BitImageFile.h"
#include "printer/link/OutputChannel.h"
#include "printer/ops/PrinterCommands.h"
#include "printer/ops/Transfers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The clock of --fast: the fixed waits of the pacing pass at once, while time goes on, so that
// anything that waits for a deadline still waits for real.
class FastClock final : public Clock
{
public:
    std::chrono::milliseconds now() const override { return real_.now() + skipped_; }
    void sleepFor(std::chrono::milliseconds duration) override { skipped_ += duration; }
    QDate today() const override { return real_.today(); }
    void pollFor(std::chrono::milliseconds duration) override { real_.sleepFor(duration); }

private:
    SystemClock real_;
    std::chrono::milliseconds skipped_{0};
};

// A clock whose waits pass at once; time does not move.
class NoWaitClock final : public Clock
{
public:
    std::chrono::milliseconds now() const override { return real_.now(); }
    void sleepFor(std::chrono::milliseconds) override {}
    QDate today() const override { return real_.today(); }
    void pollFor(std::chrono::milliseconds) override {}

private:
    SystemClock real_;
};

// The progress dialog of the program starts the batch this long after it opens.
constexpr int BatchStartMs = 500;
// After the channel of the batch is closed.
constexpr int AfterBatchClosedMs = 200;

QString plural(qint64 n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// After a stop: what the destination has, in its own words: got is what a printer took or a file
// holds ("an FS q cut short").
QString stoppedAfter(qint64 taken, bool file, const QString& got)
{
    if (taken == 0)
        return file ? QStringLiteral("stopped after 0 bytes; nothing was written to the file")
                    : QStringLiteral("stopped after 0 bytes; the printer took nothing");
    return QStringLiteral("stopped after %1; %2 %3")
        .arg(plural(taken, "byte", "bytes"),
             file ? QStringLiteral("the file holds") : QStringLiteral("the printer took"), got);
}

// The bytes of each part of a job as a destination that takes everything gets them, made by the
// same builders as the send: a stop taken in after the last of them cut nothing short.
qint64 hexBytes(const QString& hex)
{
    return hex.size() / 2;
}

// The NV batch as a destination that answers nothing gets it: the FS q with its records, or the
// definitions of the graphics set.
qint64 nvBatchBytes(const SendTask& task)
{
    const bool graphics = task.commands == PrinterCommandSet::Graphics;
    qint64 total = graphics ? 0 : hexBytes(PrinterCommands::nvBatchHeader(int(task.names.size())));
    for (const QString& name : task.names) {
        const BitImageReadResult read = ReadBitImageFile(NvFilePath(task.folder, name));
        const int width = read.data.dots.width;
        const int height = read.data.dots.height;
        total += graphics ? PrinterCommands::nvGraphicsDefineHeaderSize(width, height) + qint64(width / 8) * height
                          : hexBytes(PrinterCommands::nvRecordHeader(width, height)) +
                                PrinterCommands::nvImageBytes(width, height);
    }
    return total;
}

// The NV print of an nv-send (images 1 to the count, or the keys) or of nv-print.
qint64 nvPrintBytes(const SendTask& task)
{
    const bool afterBatch = task.kind == SendTask::Kind::NvSend;
    const int first = afterBatch ? 1 : task.first;
    const int last = afterBatch ? int(task.names.size()) : task.last;
    if (task.commands != PrinterCommandSet::Graphics)
        return hexBytes(PrinterCommands::nvPrint(first, last, task.mode));
    const QStringList keys = afterBatch && !task.keys.isEmpty() ? task.keys : CommandSet::defaultKeys(first, last);
    return PrinterCommands::nvGraphicsPrintList(keys, task.mode).size();
}

qint64 nvClearBytes(const SendTask& task)
{
    return hexBytes(PrinterCommands::nvClearNotice()) + (task.commands == PrinterCommandSet::Graphics
                                                             ? PrinterCommands::nvGraphicsDeleteAll().size()
                                                             : hexBytes(PrinterCommands::nvClearCommand(task.key)));
}

// GS * with the columns and GS /; in the graphics set two line feeds, the GS v 0 bands and the
// feeds after them.
qint64 downloadBytes(const SendTask& task)
{
    if (task.commands == PrinterCommandSet::Graphics)
        return 2 + PrinterCommands::rasterImage(BitImage(task.width, task.height), task.mode).size() +
               PrinterCommands::rasterTrailer().size();
    return hexBytes(PrinterCommands::downloadHeader(task.width, task.height)) + qint64(task.width) * (task.height / 8) +
           hexBytes(PrinterCommands::downloadTrailer(task.mode));
}

} // namespace

QString SendOutcome::statusWord() const
{
    switch (status) {
    case Status::Ok:
        return QStringLiteral("ok");
    case Status::Stopped:
        return QStringLiteral("stopped");
    case Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

// The job's share of the program's progress bar and dialog; its yields take in a stop request.
class SendJob::Progress final : public TransferProgress
{
public:
    Progress(AppState& state, SendJob& job) : state_(state), job_(job) {}

    void yield() override
    {
        QCoreApplication::processEvents();
        if (job_.stop_)
            state_.StopRequest = true;
    }
    void fileStarted(int index, int count, const QString&) override
    {
        index_ = index;
        count_ = std::max(count, 1);
        value_ = 0;
        show();
        yield();
    }
    void setMaximum(int maximum) override
    {
        maximum_ = std::max(maximum, 1);
        show();
    }
    void setValue(int value) override
    {
        value_ = std::clamp(value, 0, maximum_);
        show();
    }
    void done() { job_.progress_ = 1000; }

private:
    void show()
    {
        const double part = (index_ + double(value_) / maximum_) / count_;
        job_.progress_ = std::clamp(int(part * 1000), 0, 1000);
    }

    AppState& state_;
    SendJob& job_;
    int index_ = 0;
    int count_ = 1;
    int value_ = 0;
    int maximum_ = 1;
};

// What the channel tells the program, kept for the result line.
class SendJob::Observer final : public ChannelObserver
{
public:
    Observer(Progress& progress, const std::atomic<bool>& stop) : progress_(progress), stop_(stop) {}

    void statusText(const QString&) override { progress_.yield(); }
    void lanError(const QString& text, const QString&) override
    {
        if (!lanErrors.contains(text))
            lanErrors.append(text);
    }
    void setupProblem(const QString& text) override { setup = text; }
    // A stop asked for while the channel waits for the printer ends the wait at once.
    bool stopRequested() override { return stop_; }

    QStringList lanErrors;
    QString setup;

private:
    Progress& progress_;
    const std::atomic<bool>& stop_;
};

// The pacing clock of a recorded job: each fixed wait goes into the recording at the point of the
// connection where it falls.
class SendJob::RecordingClock final : public Clock
{
public:
    explicit RecordingClock(SendRecorder& recorder) : recorder_(recorder) {}

    std::chrono::milliseconds now() const override { return real_.now() + waited_; }
    void sleepFor(std::chrono::milliseconds duration) override
    {
        const bool open = channel && channel->isOpen();
        recorder_.wait(int(duration.count()), open, open ? channel->bytesSent() : 0);
        waited_ += duration;
    }
    QDate today() const override { return real_.today(); }
    void pollFor(std::chrono::milliseconds) override {}

    const OutputChannel* channel = nullptr;

private:
    SendRecorder& recorder_;
    SystemClock real_;
    std::chrono::milliseconds waited_{0};
};

// The pacing clock of a job the tool can stop: a fixed wait ends as soon as a stop is asked for.
// Nothing is sent after a stop, so nothing needs the wait, and the tool ends within a moment
// whatever the destination. The stop itself is taken in at the job's next yield, as the program
// takes in its Stop button.
class SendJob::StopClock final : public Clock
{
public:
    StopClock(Clock& inner, const std::atomic<bool>& stop) : inner_(inner), stop_(stop) {}

    // The part of a wait that a stop cut off counts as passed, so that a wait measured on now()
    // (WaitMs) ends too.
    std::chrono::milliseconds now() const override { return inner_.now() + skipped_; }
    void sleepFor(std::chrono::milliseconds duration) override
    {
        const auto start = inner_.now();
        if (!inner_.sleepWatching(duration, std::chrono::milliseconds(20), [this] { return !stop_.load(); }))
            skipped_ += std::max(duration - (inner_.now() - start), std::chrono::milliseconds::zero());
    }
    QDate today() const override { return inner_.today(); }
    void pollFor(std::chrono::milliseconds duration) override { inner_.pollFor(duration); }

private:
    Clock& inner_;
    const std::atomic<bool>& stop_;
    std::chrono::milliseconds skipped_{0};
};

std::optional<PreparedSend> SendJob::prepare(const SendTask& task, QString* error)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        *error = QStringLiteral("no temporary folder: %1").arg(folder.errorString());
        return std::nullopt;
    }
    const QStringList keys = task.kind == SendTask::Kind::NvSend && task.keys.isEmpty()
                                 ? CommandSet::defaultKeys(1, int(task.names.size()))
                                 : task.keys;
    SendRecorder recorder(folder.path(), keys);
    Destination network;
    network.kind = Destination::Kind::Tcp;
    SendJob job(network, task);
    job.recorder_ = &recorder;
    const SendOutcome outcome = job.send();
    recorder.collect();
    if (outcome.status != SendOutcome::Status::Ok) {
        *error = outcome.detail;
        return std::nullopt;
    }
    PreparedSend prepared = recorder.take();
    prepared.okDetail = outcome.detail;
    prepared.fast = task.fast;
    prepared.timing = task.timing;
    for (PreparedSend::Session& session : prepared.sessions)
        session.stoppedText = QStringLiteral("stopped after %1");
    const bool graphics = task.commands == PrinterCommandSet::Graphics;
    if (task.kind == SendTask::Kind::NvSend && !prepared.sessions.empty()) {
        const qint64 batchBytes = prepared.sessions.front().bytes.size();
        prepared.sessions.front().stoppedText =
            graphics ? QStringLiteral("stopped after %1; the printer took a definition cut short")
                     : QStringLiteral("stopped after %1; the printer took an FS q cut short");
        prepared.sessions.front().wholeStoppedText =
            graphics ? QStringLiteral("stopped after %1; the printer took every definition, whole")
                     : QStringLiteral("stopped after %1; the printer took the whole FS q, the NV print was not sent");
        const QString sent =
            graphics ? QStringLiteral("%1 as NV graphics under %2, %3")
                           .arg(plural(task.names.size(), "image", "images"),
                                QStringLiteral("key%1 %2")
                                    .arg(keys.size() == 1 ? QString() : QStringLiteral("s"),
                                         keys.join(QStringLiteral(", "))),
                                plural(batchBytes, "byte", "bytes"))
                     : QStringLiteral("%1 in one FS q, %2")
                           .arg(plural(task.names.size(), "image", "images"), plural(batchBytes, "byte", "bytes"));
        // The answers of the batch fail it with the words of a single send.
        for (PreparedSend::Question& question : prepared.sessions.front().questions) {
            switch (question.kind) {
            case PreparedSend::Question::Kind::Capacity:
                question.failurePrefix =
                    QStringLiteral("no confirmation of the image under key %1: ").arg(question.key);
                question.stoppedText =
                    QStringLiteral("stopped after %1 while waiting for the printer to confirm the "
                                   "image under key %2; the printer took every definition sent, whole")
                        .arg(QStringLiteral("%1"), question.key);
                break;
            case PreparedSend::Question::Kind::KeyList:
                question.failurePrefix = QStringLiteral("no key code list from the printer: ");
                question.stoppedText = QStringLiteral("stopped after %1 while waiting for the printer's key code list; "
                                                      "the printer took every definition sent, whole");
                break;
            case PreparedSend::Question::Kind::Confirm:
                question.failurePrefix = QStringLiteral("the printer did not confirm the batch: ");
                question.stoppedText = QStringLiteral("stopped after %1 while waiting for the printer to confirm the "
                                                      "batch; the printer took the whole FS q");
                break;
            case PreparedSend::Question::Kind::RealTimeStatus:
            case PreparedSend::Question::Kind::TotalCapacity:
            case PreparedSend::Question::Kind::Ready:
                break;
            }
        }
        for (size_t i = 1; i < prepared.sessions.size(); ++i) {
            prepared.sessions[i].failurePrefix = sent + QStringLiteral(" sent, but the NV print failed: ");
            prepared.sessions[i].stoppedText = sent + QStringLiteral(" sent; stopped in the NV print after %1");
        }
    }
    if (task.kind == SendTask::Kind::Status) {
        prepared.status = true;
        for (PreparedSend::Session& session : prepared.sessions) {
            for (PreparedSend::Question& question : session.questions) {
                question.failurePrefix = QStringLiteral("the printer did not answer: ");
                question.stoppedText = QStringLiteral("stopped after %1 while waiting for the printer's answer");
            }
        }
    }
    return prepared;
}

SendJob::SendJob(Destination destination, const SendTask& task) : destination_(std::move(destination)), task_(task) {}

SendOutcome SendJob::run()
{
    QElapsedTimer timer;
    timer.start();
    SendOutcome outcome = send();
    outcome.bytes = bytes_;
    outcome.seconds = double(timer.elapsed()) / 1000.0;
    outcome.ended = QDateTime::currentDateTimeUtc();
    succeeded_ = outcome.status == SendOutcome::Status::Ok;
    finished_ = true;
    return outcome;
}

SendOutcome SendJob::refuse(const QString& why)
{
    finished_ = true;
    SendOutcome outcome{SendOutcome::Status::Failed, why};
    outcome.ended = QDateTime::currentDateTimeUtc();
    return outcome;
}

SendOutcome SendJob::send()
{
    using Status = SendOutcome::Status;
    if (stop_)
        return {Status::Stopped, QStringLiteral("stopped before anything was sent")};

    quint32 ipv4 = 0;
    if (destination_.kind == Destination::Kind::Tcp && !recorder_) {
        QHostAddress address;
        if (address.setAddress(destination_.host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
            ipv4 = address.toIPv4Address();
        } else {
            const QHostInfo info = QHostInfo::fromName(destination_.host);
            QString error;
            const std::optional<QHostAddress> v4 = FirstIPv4(info, destination_.host, &error);
            if (!v4)
                return {Status::Failed, error};
            ipv4 = v4->toIPv4Address();
        }
    }

    auto state = std::make_unique<AppState>();
    state->WorkFolder = task_.folder;
    state->PrintSizeMode = quint8(task_.mode);
    SystemClock wallClock;
    FastClock fastClock;
    NoWaitClock noWait;
    std::optional<RecordingClock> recording;
    if (recorder_)
        recording.emplace(*recorder_);
    // --fast leaves out every fixed wait. A file has nothing else to wait for; a network printer
    // keeps the channel's own waits here (the tool sends to those through PacedSends, which leaves
    // them out itself), and ports get no --fast.
    StopClock stoppableWall(wallClock, stop_);
    StopClock stoppableFast(fastClock, stop_);
    Clock& pacing = recording    ? static_cast<Clock&>(*recording)
                    : task_.fast ? static_cast<Clock&>(stoppableFast)
                                 : stoppableWall;
    Progress progress(*state, *this);
    Observer observer(progress, stop_);
    Clock& channelClock = recording                                                    ? static_cast<Clock&>(noWait)
                          : task_.fast && destination_.kind == Destination::Kind::File ? static_cast<Clock&>(fastClock)
                                                                                       : wallClock;
    OutputChannel channel(*state, channelClock, observer);
    if (recording) {
        // Recorded as a network printer gets it: its pacing and its NV print, into a file.
        state->AppSettings.IfType = 3;
        state->AppSettings.OutputToFile = true;
        channel.setOutputFilePath(recorder_->file());
        channel.recordAnswers(recorder_);
        recording->channel = &channel;
    } else {
        destination_.applyTo(*state, channel, ipv4);
    }
    state->AppSettings.BusyTiming = task_.timing;
    state->AppSettings.PrinterCommands = task_.commands;
    state->AppSettings.ConfirmByPrinter = task_.confirm;
    state->AppSettings.AskPrinterState = task_.askState;
    const bool graphics = task_.commands == PrinterCommandSet::Graphics;
    PrinterLink link{*state, channel, pacing};
    AppState& s = *state;
    const bool toFile = !recording && s.AppSettings.OutputToFile;

    auto why = [&](const QString& otherwise) {
        QString text = channel.failure();
        if (!observer.setup.isEmpty() && destination_.kind == Destination::Kind::Serial) {
            text = QStringLiteral("%1 cannot report the DSR line, so there is no telling whether the printer is "
                                  "ready; if it is connected and switched on, give the flow control none "
                                  "(serial:%1,,,,,none) to send without waiting for DSR")
                       .arg(destination_.path);
        }
        if (text.isEmpty())
            text = otherwise;
        if (!observer.lanErrors.isEmpty())
            text += QStringLiteral(" (%1)").arg(observer.lanErrors.join(QStringLiteral("; ")));
        return text;
    };

    SendOutcome outcome;
    // Whether a printer asked before writing left its state untold, at any opening.
    bool stateUnknown = false;
    auto noteState = [&] { stateUnknown = stateUnknown || channel.stateUnknown(); };
    switch (task_.kind) {
    case SendTask::Kind::NvSend: {
        const int count = int(task_.names.size());
        if (toFile)
            PrepareOutputFile(link);
        channel.OpenChannel();
        qint64 batchBytes = 0;
        bool stopped = false;
        QString stopWhile;
        bool printed = false;
        bool printLeftOut = false; // a stop came between the batch and its NV print
        qint64 printTaken = -1;    // a stop came in the NV print, which took this much
        QString printFailure;
        QString answerFailure;
        if (!s.SendError) {
            progress.statusText(QStringLiteral("Send the NV BitImage Data"));
            s.StopRequest = false;
            s.DialogResult.clear();
            WaitMs(pacing, BatchStartMs);
            progress.yield();
            const NvBatchResult batch = RunNvBatch(link, task_.names, progress, task_.keys);
            stopped = batch.stopped;
            stopWhile = batch.stoppedWhileWaitingFor;
            answerFailure = batch.failure;
            batchBytes = channel.bytesSent() - batch.askedBytes;
            channel.CloseChannel();
            noteState();
            bytes_ = channel.bytesTaken();
            WaitMs(pacing, AfterBatchClosedMs);
            if (!s.SendError) {
                s.DialogResult = PrinterCommands::printRange(count);
                if (!toFile && task_.print && stop_) {
                    printLeftOut = true;
                } else if (!toFile && task_.print) {
                    s.DialogResult.clear();
                    printed = graphics && !task_.keys.isEmpty() ? RunNvPrintKeys(link, task_.keys, s.PrintSizeMode)
                                                                : RunNvPrint(link, 1, count, s.PrintSizeMode);
                    const qint64 taken = channel.bytesTaken();
                    bytes_ += taken;
                    noteState();
                    if (s.StopRequest && taken < nvPrintBytes(task_))
                        printTaken = taken;
                    else if (!printed && !s.StopRequest)
                        printFailure = why(QStringLiteral("the NV print could not be sent"));
                }
            }
            if (s.DialogResult == u"P")
                s.SendError = false;
        }
        const QString failed =
            !answerFailure.isEmpty() ? answerFailure
            : s.SendError && !s.StopRequest && printFailure.isEmpty()
                ? why(graphics ? QStringLiteral("a bit image file could no longer be read")
                               : QStringLiteral(
                                     "a bit image file could no longer be read; the printer got an FS q cut short"))
                : QString();
        channel.CloseChannel();
        const QStringList keys = task_.keys.isEmpty() ? CommandSet::defaultKeys(1, count) : task_.keys;
        const QString sent =
            graphics ? QStringLiteral("%1 as NV graphics under %2, %3")
                           .arg(plural(count, "image", "images"),
                                QStringLiteral("key%1 %2")
                                    .arg(count == 1 ? QString() : QStringLiteral("s"), keys.join(QStringLiteral(", "))),
                                plural(batchBytes, "byte", "bytes"))
                     : QStringLiteral("%1 in one FS q, %2")
                           .arg(plural(count, "image", "images"), plural(batchBytes, "byte", "bytes"));
        const QString wholeBatch =
            graphics ? QStringLiteral("every definition sent, whole") : QStringLiteral("the whole FS q");
        // What the destination took decides what it holds: a whole FS q or definition is stored
        // even when the stop came while its confirmation was awaited, and a file that holds the
        // whole batch has all a file gets.
        const bool whole = stopped && (graphics && !stopWhile.isEmpty() ? true : bytes_ >= nvBatchBytes(task_));
        if (stopped && whole && stopWhile.isEmpty() && (toFile || !task_.print)) {
            outcome = {Status::Ok, sent + (toFile ? QStringLiteral(" written") : QStringLiteral(" sent; no NV print"))};
        } else if (stopped && whole && !stopWhile.isEmpty()) {
            outcome = {Status::Stopped, QStringLiteral("stopped after %1 while waiting for %2; the printer took %3")
                                            .arg(plural(bytes_, "byte", "bytes"), stopWhile, wholeBatch)};
        } else if ((stopped && whole) || printLeftOut) {
            outcome = {Status::Stopped,
                       QStringLiteral("stopped after %1; the printer took %2, the NV print was not sent")
                           .arg(plural(bytes_, "byte", "bytes"), wholeBatch)};
        } else if (stopped) {
            outcome = {Status::Stopped, stoppedAfter(bytes_, toFile,
                                                     graphics ? QStringLiteral("a definition cut short")
                                                              : QStringLiteral("an FS q cut short"))};
        } else if (printTaken >= 0) {
            outcome = {Status::Stopped, QStringLiteral("%1 sent; stopped in the NV print after %2")
                                            .arg(sent, plural(printTaken, "byte", "bytes"))};
        } else if (!failed.isEmpty()) {
            outcome = {Status::Failed, failed};
        } else if (!printFailure.isEmpty()) {
            outcome = {Status::Failed, QStringLiteral("%1 sent, but the NV print failed: %2").arg(sent, printFailure)};
        } else if (toFile) {
            outcome = {Status::Ok, sent + QStringLiteral(" written")};
        } else if (!task_.print) {
            outcome = {Status::Ok, sent + QStringLiteral(" sent; no NV print")};
        } else {
            const bool answers =
                destination_.kind == Destination::Kind::Tcp || destination_.kind == Destination::Kind::Serial;
            outcome = {Status::Ok,
                       graphics ? QStringLiteral("%1 sent%2; NV print sent")
                                      .arg(sent, answers ? QStringLiteral(" and confirmed by the printer") : QString())
                                : QStringLiteral("%1 sent; NV print of images 1 to %2 sent").arg(sent).arg(count)};
        }
        break;
    }
    case SendTask::Kind::Download: {
        if (toFile)
            PrepareOutputFile(link);
        channel.OpenChannel();
        if (!s.SendError) {
            progress.statusText(QStringLiteral("Send the DownLoad BitImage data"));
            RunDownload(link, task_.columnHex, task_.width, task_.height, s.PrintSizeMode, progress);
        }
        const qint64 bytes = channel.bytesSent();
        noteState();
        channel.CloseChannel();
        bytes_ = channel.bytesTaken();
        // A stop taken in once the destination had every byte, the print included, changed nothing.
        const bool stopped = s.StopRequest && bytes_ < downloadBytes(task_);
        const QString failed = s.SendError && !s.StopRequest
                                   ? why(toFile ? QStringLiteral("the download could not be written to the file")
                                                : QStringLiteral("the download could not be sent to the printer"))
                                   : QString();
        if (stopped)
            outcome = {Status::Stopped,
                       stoppedAfter(bytes_, toFile, QStringLiteral("part of the download, not its print"))};
        else if (!failed.isEmpty())
            outcome = {Status::Failed, failed};
        else
            outcome = {Status::Ok, QStringLiteral("download image of %1 x %2 dots and its print %3, %4")
                                       .arg(task_.width)
                                       .arg(task_.height)
                                       .arg(toFile ? QStringLiteral("written") : QStringLiteral("sent"),
                                            plural(bytes, "byte", "bytes"))};
        break;
    }
    case SendTask::Kind::NvPrint: {
        const bool sent = RunNvPrint(link, task_.first, task_.last, s.PrintSizeMode);
        bytes_ = channel.bytesTaken();
        noteState();
        // A stop taken in once the destination had every byte changed nothing.
        const bool stopped = s.StopRequest && bytes_ < nvPrintBytes(task_);
        if (stopped)
            outcome = {Status::Stopped, stoppedAfter(bytes_, toFile, QStringLiteral("part of the NV print"))};
        else if (sent || s.StopRequest)
            outcome = {Status::Ok, QStringLiteral("NV print of images %1 to %2 %3")
                                       .arg(task_.first)
                                       .arg(task_.last)
                                       .arg(toFile ? QStringLiteral("written") : QStringLiteral("sent"))};
        else
            outcome = {Status::Failed, why(toFile ? QStringLiteral("the NV print could not be written to the file")
                                                  : QStringLiteral("the NV print could not be sent to the printer"))};
        break;
    }
    case SendTask::Kind::Status: {
        const PrinterStatusReport report = RunPrinterStatus(link);
        if (!report.canAnswer)
            outcome = {Status::Failed,
                       QStringLiteral("the printer's answers cannot come back over %1 destinations")
                           .arg(destination_.kind == Destination::Kind::File ? QStringLiteral("file")
                                                                             : QStringLiteral("device"))};
        else if (!report.answered && s.StopRequest)
            outcome = {Status::Stopped, report.failure};
        else if (!report.answered)
            outcome = {Status::Failed, QStringLiteral("the printer did not answer: %1").arg(report.failure)};
        else
            outcome = {Status::Ok, report.text()};
        outcome.nvGraphicsKeys = report.nvGraphicsKeys;
        break;
    }
    case SendTask::Kind::NvClear: {
        const bool sent = RunNvClear(link, task_.key);
        bytes_ = channel.bytesTaken();
        noteState();
        const bool stopped = s.StopRequest && bytes_ < nvClearBytes(task_);
        if (stopped)
            outcome = {Status::Stopped, stoppedAfter(bytes_, toFile, QStringLiteral("part of the NV clear"))};
        else if (sent || s.StopRequest)
            outcome = {Status::Ok, QStringLiteral("NV bit image area clear %1")
                                       .arg(toFile ? QStringLiteral("written") : QStringLiteral("sent"))};
        else
            outcome = {Status::Failed, why(toFile ? QStringLiteral("the NV clear could not be written to the file")
                                                  : QStringLiteral("the NV clear could not be sent to the printer"))};
        break;
    }
    }
    if (outcome.status == Status::Ok && stateUnknown && !recorder_)
        outcome.detail += QStringLiteral("; ") + QLatin1String(StateNotKnownText);
    if (outcome.status == Status::Ok)
        progress.done();
    return outcome;
}

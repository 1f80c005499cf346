// nv-send, download, nv-print and nv-clear: the printer operations of the program, to one
// destination or many.
#include "cli/Cli.h"

#include "bitimage/BitImageFile.h"
#include "cli/DestinationList.h"
#include "cli/JobRunner.h"
#include "cli/SendReport.h"
#include "printer/ops/PrinterCommands.h"
#include "printer/ops/Transfers.h"
#include "virtualprinter/VirtualPrinter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Cli {

namespace {

// The options every send command takes.
struct SendOptions
{
    QCommandLineOption to{QStringLiteral("to"), {}, QStringLiteral("DEST")};
    QCommandLineOption toList{QStringLiteral("to-list"), {}, QStringLiteral("FILE")};
    QCommandLineOption failedFrom{QStringLiteral("failed-from"), {}, QStringLiteral("REPORT")};
    QCommandLineOption report{QStringLiteral("report"), {}, QStringLiteral("FILE")};
    QCommandLineOption jobs{QStringLiteral("jobs"), {}, QStringLiteral("N")};
    QCommandLineOption mode{QStringLiteral("mode"), {}, QStringLiteral("N")};
    QCommandLineOption fast{QStringLiteral("fast")};
    QCommandLineOption timing{QStringLiteral("timing"), {}, QStringLiteral("SECONDS")};
    QCommandLineOption commands{QStringLiteral("commands"), {}, QStringLiteral("SET")};
    QCommandLineOption confirm{QStringLiteral("confirm")};
};

constexpr int MostTiming = 60;

// --commands bit-image|graphics; the bit image set when not given.
std::optional<PrinterCommandSet> commandSet(const QCommandLineParser& parser, const SendOptions& options,
                                            QString* error)
{
    if (!parser.isSet(options.commands))
        return PrinterCommandSet::BitImage;
    const QString text = parser.value(options.commands);
    if (text == u"bit-image")
        return PrinterCommandSet::BitImage;
    if (text == u"graphics")
        return PrinterCommandSet::Graphics;
    *error = QStringLiteral("--commands \"%1\": give bit-image (FS q, GS *) or graphics (GS ( L, GS v 0)").arg(text);
    return std::nullopt;
}

// What the options name besides the destinations.
struct RunOptions
{
    QString report;               // --report, empty without
    int jobs = DefaultSideBySide; // network printers at a time
};

// The destinations of --to, --to-list and --failed-from, each once, in that order; a usage message
// when they are wrong. A duplicate gets a warning on stderr; emptyRetry tells that --failed-from
// was the only source and its report has nothing left to send.
std::optional<std::vector<NamedDestination>> destinations(const Command& command, const QCommandLineParser& parser,
                                                          const SendOptions& options, QString* error, bool* emptyRetry)
{
    *emptyRetry = false;
    std::vector<NamedDestination> all;
    for (const QString& text : parser.values(options.to)) {
        std::optional<Destination> d = ParseDestination(text, error);
        if (!d)
            return std::nullopt;
        all.push_back({QString(), std::move(*d), QStringLiteral("--to")});
    }
    for (const QString& path : parser.values(options.toList)) {
        std::optional<std::vector<NamedDestination>> listed = ReadDestinationList(path, error);
        if (!listed)
            return std::nullopt;
        all.insert(all.end(), std::make_move_iterator(listed->begin()), std::make_move_iterator(listed->end()));
    }
    if (parser.isSet(options.failedFrom)) {
        std::optional<std::vector<NamedDestination>> left =
            SendReport::ReadUnfinished(parser.value(options.failedFrom), error);
        if (!left)
            return std::nullopt;
        if (left->empty() && all.empty()) {
            *emptyRetry = true;
            return all;
        }
        all.insert(all.end(), std::make_move_iterator(left->begin()), std::make_move_iterator(left->end()));
    }
    if (all.empty()) {
        *error = parser.isSet(options.toList) ? QStringLiteral("the list names no destination")
                                              : QStringLiteral("give the printer with --to DEST");
        return std::nullopt;
    }
    for (const NamedDestination& d : all) {
        if (parser.isSet(options.fast) && d.destination.needsPacing()) {
            *error = QStringLiteral("--fast is refused for serial and device destinations (%1): a printer on a port "
                                    "needs the pacing waits")
                         .arg(d.destination.text);
            return std::nullopt;
        }
    }
    QStringList warnings;
    std::vector<NamedDestination> once = WithoutDuplicates(std::move(all), &warnings);
    for (const QString& warning : warnings)
        Err(QStringLiteral("%1: %2: warning: %3").arg(QLatin1String(ToolName), QLatin1String(command.name), warning));
    return once;
}

// --jobs N: how many network printers at a time, 1 or more.
std::optional<int> sideBySide(const QCommandLineParser& parser, const SendOptions& options, QString* error)
{
    if (!parser.isSet(options.jobs))
        return DefaultSideBySide;
    bool ok = false;
    const QString text = parser.value(options.jobs);
    const int n = text.toInt(&ok);
    if (!ok || n < 1 || n > MostSideBySide) {
        *error =
            QStringLiteral("--jobs \"%1\": give how many printers at a time, 1 to %2").arg(text).arg(MostSideBySide);
        return std::nullopt;
    }
    return n;
}

// A file destination that is one of the files to send would be emptied before they are read.
std::optional<QString> destinationOverwrites(const std::vector<NamedDestination>& to, const QStringList& files)
{
    for (const NamedDestination& named : to) {
        const Destination& d = named.destination;
        if (d.kind != Destination::Kind::File)
            continue;
        const QString target = QFileInfo(d.path).canonicalFilePath();
        for (const QString& file : files) {
            if (!target.isEmpty() && QFileInfo(file).canonicalFilePath() == target)
                return QStringLiteral("%1 would write over %2, which is to be sent").arg(d.text, file);
        }
    }
    return std::nullopt;
}

// Sends task to every destination and reports one line each, and the report when asked for.
int send(const Command& command, const std::vector<NamedDestination>& to, const SendTask& task, const RunOptions& run)
{
    std::vector<std::unique_ptr<SendJob>> jobs;
    bool network = false;
    for (const NamedDestination& d : to) {
        jobs.push_back(std::make_unique<SendJob>(d.destination, task));
        network = network || d.destination.kind == Destination::Kind::Tcp;
    }
    // The network printers share one prepared send: the files are read and turned into bytes once,
    // the questions of the graphics set and --confirm included; what varies from printer to
    // printer is only its answers. The status and a key list longer than one block of the
    // printer's answer run the whole operation on a lane of their own per printer.
    const bool lanes =
        task.kind == SendTask::Kind::Status || (task.commands == PrinterCommandSet::Graphics && task.names.size() > 40);
    SharedPreparedSend prepared;
    if (network && !lanes) {
        QString error;
        std::optional<PreparedSend> made = SendJob::prepare(task, &error);
        if (!made)
            return Fail(command, error);
        prepared = std::make_shared<const PreparedSend>(std::move(*made));
    }
    // The result rows, made here only: the report and the lines on stdout are written from them.
    auto rowsOf = [&](const std::vector<SendOutcome>& outcomes) {
        std::vector<SendReport::Row> rows;
        for (size_t i = 0; i < jobs.size(); ++i) {
            const SendOutcome& o = outcomes[i];
            rows.push_back({to[i].name, jobs[i]->destination().text, o.statusWord(), o.bytes, o.seconds, o.detail});
        }
        return rows;
    };
    // A second Ctrl+C ends the tool at once, but not without the report of what is known.
    auto lastWords = [&](const std::vector<SendOutcome>& outcomes) {
        if (run.report.isEmpty())
            return;
        QString error;
        if (!SendReport::Write(run.report, rowsOf(outcomes), &error))
            Err(QStringLiteral("%1: %2: %3").arg(QLatin1String(ToolName), QLatin1String(command.name), error));
    };
    const std::vector<SendOutcome> outcomes = RunJobs(jobs, run.jobs, prepared, lastWords);

    int failed = 0;
    QString lastReason;
    const std::vector<SendReport::Row> rows = rowsOf(outcomes);
    for (size_t i = 0; i < jobs.size(); ++i) {
        const SendOutcome& o = outcomes[i];
        Out(QStringLiteral("%1\t%2\t%3").arg(o.statusWord(), jobs[i]->destination().text, o.detail));
        if (o.status != SendOutcome::Status::Ok) {
            ++failed;
            lastReason = QStringLiteral("%1: %2").arg(jobs[i]->destination().text, o.detail);
        }
    }
    if (!run.report.isEmpty()) {
        QString error;
        if (!SendReport::Write(run.report, rows, &error))
            return Fail(command, error);
    }
    if (failed == 0)
        return Done;
    if (jobs.size() == 1)
        return Fail(command, lastReason);
    return Fail(command, QStringLiteral("%1 of %2 destinations did not get the job").arg(failed).arg(jobs.size()));
}

// The parts every send command shares: options, --mode, --fast and the destinations.
struct SendArguments
{
    QCommandLineParser parser;
    SendOptions options;
    std::vector<NamedDestination> to;
    SendTask task;
    RunOptions run;
    // --failed-from named a report in which every row ended ok.
    bool nothingLeft = false;
};

// Nothing when the arguments are wrong; the usage message is out then, and exit holds the code.
bool readSendArguments(const Command& command, const QStringList& arguments, QList<QCommandLineOption> extra,
                       SendArguments& a, int& exit, bool printSize = true)
{
    QString error;
    extra << a.options.to << a.options.toList << a.options.failedFrom << a.options.report << a.options.jobs
          << a.options.fast << a.options.timing << a.options.commands << a.options.confirm;
    if (printSize)
        extra << a.options.mode;
    if (!Parse(a.parser, extra, arguments, &error)) {
        exit = UsageError(command, error);
        return false;
    }
    const std::optional<int> mode = printSize ? PrintMode(a.parser, a.options.mode, &error) : 0;
    if (!mode) {
        exit = UsageError(command, error);
        return false;
    }
    const std::optional<int> jobs = sideBySide(a.parser, a.options, &error);
    if (!jobs) {
        exit = UsageError(command, error);
        return false;
    }
    std::optional<std::vector<NamedDestination>> to =
        destinations(command, a.parser, a.options, &error, &a.nothingLeft);
    if (!to) {
        exit = UsageError(command, error);
        return false;
    }
    const std::optional<PrinterCommandSet> set = commandSet(a.parser, a.options, &error);
    if (!set) {
        exit = UsageError(command, error);
        return false;
    }
    if (a.parser.isSet(a.options.timing)) {
        bool ok = false;
        const int seconds = a.parser.value(a.options.timing).toInt(&ok);
        if (!ok || seconds < 1 || seconds > MostTiming) {
            exit = UsageError(command, QStringLiteral("--timing \"%1\": give the seconds, 1 to %2")
                                           .arg(a.parser.value(a.options.timing))
                                           .arg(MostTiming));
            return false;
        }
        a.task.timing = seconds;
    }
    a.to = std::move(*to);
    a.run.jobs = *jobs;
    a.run.report = a.parser.value(a.options.report);
    if (a.parser.isSet(a.options.report) && a.run.report.isEmpty()) {
        exit = UsageError(command, QStringLiteral("--report names no file"));
        return false;
    }
    // Refused before anything is sent: a run whose record cannot be kept is no run to start.
    if (!a.run.report.isEmpty() && !SendReport::CheckWritable(a.run.report, &error)) {
        exit = Fail(command, error);
        return false;
    }
    if (a.nothingLeft) {
        Err(QStringLiteral("%1: %2: every destination in %3 ended ok; nothing is sent")
                .arg(QLatin1String(ToolName), QLatin1String(command.name), a.parser.value(a.options.failedFrom)));
        exit = Done;
        return false;
    }
    a.task.commands = *set;
    a.task.confirm = a.parser.isSet(a.options.confirm);
    a.task.mode = *mode;
    a.task.fast = a.parser.isSet(a.options.fast);
    return true;
}

// "01", "02", ...: the names under which the given files are listed for the batch.
QString listName(int index)
{
    return QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

int NvSendCommand(const Command& command, const QStringList& arguments)
{
    const QCommandLineOption noPrint(QStringLiteral("no-print"));
    const QCommandLineOption keysOption(QStringLiteral("keys"), {}, QStringLiteral("K1,K2,..."));
    SendArguments a;
    int exit = Usage;
    if (!readSendArguments(command, arguments, {noPrint, keysOption}, a, exit))
        return exit;
    const QStringList files = a.parser.positionalArguments();
    if (files.isEmpty())
        return UsageError(command, QStringLiteral("give the bit image files to send"));
    if (files.size() > PrinterCommands::MaxNvImages)
        return UsageError(command, QStringLiteral("one batch takes at most %1 files; %2 are given")
                                       .arg(PrinterCommands::MaxNvImages)
                                       .arg(files.size()));
    const bool graphics = a.task.commands == PrinterCommandSet::Graphics;
    if (a.parser.isSet(keysOption)) {
        if (!graphics)
            return UsageError(command, QStringLiteral("--keys needs --commands graphics: FS q numbers its images"));
        const QStringList keys = a.parser.value(keysOption).split(u',');
        if (keys.size() != files.size())
            return UsageError(
                command, QStringLiteral("--keys gives %1 key(s) for %2 file(s)").arg(keys.size()).arg(files.size()));
        for (const QString& key : keys) {
            if (!PrinterCommands::validGraphicsKey(key))
                return UsageError(command, QStringLiteral("--keys: \"%1\" is no key; a key is two characters from "
                                                          "0-9, A-Z and a-z")
                                               .arg(key));
            if (keys.count(key) > 1)
                return UsageError(command, QStringLiteral("--keys: \"%1\" is given twice").arg(key));
        }
        a.task.keys = keys;
    }
    if (const std::optional<QString> clash = destinationOverwrites(a.to, files))
        return UsageError(command, *clash);

    // The batch reads its files by list name from one folder, as the program reads its work folder;
    // links under those names keep the files where they are, whatever their names and folders.
    QTemporaryDir list;
    if (!list.isValid())
        return Fail(command, QStringLiteral("no temporary folder: %1").arg(list.errorString()));
    QStringList names;
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo file(files[i]);
        if (!file.exists() || !file.isFile())
            return Fail(command, QStringLiteral("%1: there is no such file").arg(files[i]));
        const QString link = QDir(list.path()).filePath(listName(i) + QStringLiteral(".Dat"));
        if (!QFile::link(file.absoluteFilePath(), link))
            return Fail(command, QStringLiteral("%1 cannot be listed for the batch").arg(files[i]));
        names << listName(i);
    }
    const NvFileProblem problem = CheckNvFiles(list.path(), names);
    if (!problem.ok()) {
        const QString file = files[problem.name.toInt() - 1];
        QString message = problem.message;
        message.replace(NvFilePath(list.path(), problem.name), file);
        return Fail(command, QStringLiteral("%1 is not accepted as a bit image file: %2").arg(file, message));
    }
    // The program would send an 8 x 8 white image in place of every image from the first one that
    // does not fit: a wrong logo on every receipt. Refused here, before any byte goes out. In the
    // graphics set the printer itself says what fits.
    qint64 total = 0;
    for (int i = 0; i < names.size() && !graphics; ++i) {
        const BitImageReadResult read = ReadBitImageFile(NvFilePath(list.path(), names[i]));
        total += PrinterCommands::nvImageBytes(read.data.dots.width, read.data.dots.height);
        if (total >= PrinterCommands::NvBatchLimit)
            return Fail(command, QStringLiteral("the images up to %1 hold %2 bytes of dots; one FS q takes fewer than "
                                                "%3, and the printer would get 8 x 8 white images in place of %1 "
                                                "and any after it")
                                     .arg(files[i])
                                     .arg(total)
                                     .arg(PrinterCommands::NvBatchLimit));
    }

    a.task.kind = SendTask::Kind::NvSend;
    a.task.folder = list.path();
    a.task.names = names;
    a.task.print = !a.parser.isSet(noPrint);
    return send(command, a.to, a.task, a.run);
}

int DownloadCommand(const Command& command, const QStringList& arguments)
{
    SendArguments a;
    int exit = Usage;
    if (!readSendArguments(command, arguments, {}, a, exit))
        return exit;
    const QStringList files = a.parser.positionalArguments();
    if (files.size() != 1)
        return UsageError(command, QStringLiteral("give one bit image file"));
    if (const std::optional<QString> clash = destinationOverwrites(a.to, files))
        return UsageError(command, *clash);
    const BitImageReadResult read = ReadBitImageFile(files.constFirst());
    if (!read.ok())
        return Fail(command,
                    QStringLiteral("%1 is not accepted as a bit image file: %2").arg(files.constFirst(), read.message));

    const int xUnits = read.data.dots.width / 8;
    const int yUnits = read.data.dots.height / 8;
    if (xUnits > DownloadLimits::MaxWidthUnits || yUnits > DownloadLimits::MaxHeightUnits ||
        xUnits * yUnits > DownloadLimits::MaxUnits)
        Err(QStringLiteral("%1: %2: warning: printers refuse a download image of %3 x %4 dots (at most %5 dots high "
                           "and %6 units of 8 x 8 dots); it is sent all the same")
                .arg(QLatin1String(ToolName), QLatin1String(command.name))
                .arg(read.data.dots.width)
                .arg(read.data.dots.height)
                .arg(DownloadLimits::MaxHeightUnits * 8)
                .arg(DownloadLimits::MaxUnits));

    a.task.kind = SendTask::Kind::Download;
    a.task.columnHex = read.data.columnHex;
    a.task.width = read.data.dots.width;
    a.task.height = read.data.dots.height;
    return send(command, a.to, a.task, a.run);
}

int NvPrintCommand(const Command& command, const QStringList& arguments)
{
    SendArguments a;
    int exit = Usage;
    if (!readSendArguments(command, arguments, {}, a, exit))
        return exit;
    const QStringList range = a.parser.positionalArguments();
    if (range.size() != 2)
        return UsageError(command, QStringLiteral("give the first and the last NV image number"));
    bool firstOk = false;
    bool lastOk = false;
    const int first = range[0].toInt(&firstOk);
    const int last = range[1].toInt(&lastOk);
    const int most = PrinterCommands::MaxNvImages;
    if (!firstOk || !lastOk || first < 1 || last > most || first > last)
        return UsageError(command,
                          QStringLiteral("\"%1 %2\": NV image numbers are 1 to %3, the first not above the last")
                              .arg(range[0], range[1])
                              .arg(most));
    a.task.kind = SendTask::Kind::NvPrint;
    a.task.first = first;
    a.task.last = last;
    return send(command, a.to, a.task, a.run);
}

int NvClearCommand(const Command& command, const QStringList& arguments)
{
    const QCommandLineOption keyOption(QStringLiteral("key"), {}, QStringLiteral("KEY"));
    SendArguments a;
    int exit = Usage;
    if (!readSendArguments(command, arguments, {keyOption}, a, exit, false))
        return exit;
    if (!a.parser.positionalArguments().isEmpty())
        return UsageError(command, QStringLiteral("nv-clear takes no file or number"));
    QString error;
    const std::optional<QByteArray> key = ClearKey(a.parser, keyOption, &error);
    if (!key)
        return UsageError(command, error);
    a.task.kind = SendTask::Kind::NvClear;
    a.task.key = *key;
    return send(command, a.to, a.task, a.run);
}

int StatusCommand(const Command& command, const QStringList& arguments)
{
    SendArguments a;
    int exit = Usage;
    if (!readSendArguments(command, arguments, {}, a, exit, false))
        return exit;
    if (!a.parser.positionalArguments().isEmpty())
        return UsageError(command, QStringLiteral("status takes no file or number"));
    if (a.to.size() != 1)
        return UsageError(command, QStringLiteral("status asks one printer; give --to once"));
    a.task.kind = SendTask::Kind::Status;
    // Through the runner, so that Ctrl+C ends a wait for the printer's answer as a stop.
    std::vector<std::unique_ptr<SendJob>> jobs;
    jobs.push_back(std::make_unique<SendJob>(a.to.front().destination, a.task));
    const SendOutcome outcome = RunJobs(jobs, 1).front();
    if (outcome.status != SendOutcome::Status::Ok)
        return Fail(command, QStringLiteral("%1: %2").arg(a.to.front().destination.text, outcome.detail));
    Out(outcome.detail);
    return Done;
}

} // namespace Cli

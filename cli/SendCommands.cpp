// nv-send, download, nv-print and nv-clear: the printer operations of the program, to one
// destination or many.
#include "cli/Cli.h"

#include "bitimage/BitImageFile.h"
#include "cli/DestinationList.h"
#include "cli/JobRunner.h"
#include "cli/PictureInput.h"
#include "cli/SendReport.h"
#include "printer/ops/PrinterCommands.h"
#include "printer/ops/SendHistory.h"
#include "printer/ops/Transfers.h"

#include <QCommandLineParser>
#include <QDate>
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
    QCommandLineOption noStatusCheck{QStringLiteral("no-status-check")};
    QCommandLineOption history{QStringLiteral("history"), {}, QStringLiteral("FILE|ADDRESS")};
    // nv-send only
    QCommandLineOption nvWritesPerDay{QStringLiteral("nv-writes-per-day"), {}, QStringLiteral("N")};
    QCommandLineOption force{QStringLiteral("force")};
    QCommandLineOption skipUnchanged{QStringLiteral("skip-unchanged")};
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
    QString history;              // --history: a file or a postgresql:// address; the default file when empty
    QString operation;            // the command, as the history names it
    QList<SendHistory::Image> images;
    // nv-send: the NV guard and --skip-unchanged.
    int nvWritesPerDay = SendHistory::DefaultNvWritesPerDay;
    bool force = false;
    bool skipUnchanged = false;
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

QString commandSetName(PrinterCommandSet set)
{
    return set == PrinterCommandSet::Graphics ? QStringLiteral("graphics") : QStringLiteral("bit-image");
}

void warn(const Command& command, const QString& text)
{
    Err(QStringLiteral("%1: %2: warning: %3").arg(QLatin1String(ToolName), QLatin1String(command.name), text));
}

// The status questions, prepared once for every network printer asked: what varies from
// printer to printer is only its answers. Nothing (each printer then asked on a lane of its own)
// when they cannot be prepared.
SharedPreparedSend preparedStatus(const SendTask& task)
{
    QString error;
    std::optional<PreparedSend> made = SendJob::prepare(task, &error);
    return made ? std::make_shared<const PreparedSend>(std::move(*made)) : nullptr;
}

// A file holds no NV memory: neither the guard nor --skip-unchanged applies to it.
bool hasNvMemory(const Destination& d)
{
    return d.kind != Destination::Kind::File;
}

// Before an NV write: which destinations are left out, and why. --skip-unchanged leaves out those
// whose last NV write holds these very images (in the graphics set only when the printer still
// lists every key); the guard refuses those that had their day's NV writes, unless --force.
std::vector<std::optional<SendOutcome>> nvDecisions(const std::vector<NamedDestination>& to, const SendTask& task,
                                                    const RunOptions& run, SendHistory::Store& history)
{
    std::vector<std::optional<SendOutcome>> decided(to.size());
    if (task.kind != SendTask::Kind::NvSend || !history.isOpen())
        return decided;
    const QString commands = commandSetName(task.commands);
    auto unchanged = [](const QDateTime& since) {
        SendOutcome o{SendOutcome::Status::Ok,
                      QStringLiteral("unchanged since %1").arg(SendHistory::LocalTimeText(since))};
        o.ended = QDateTime::currentDateTimeUtc();
        return o;
    };
    if (run.skipUnchanged) {
        std::vector<size_t> ask; // graphics: the printer is asked for its keys first
        std::vector<QDateTime> since(to.size());
        for (size_t i = 0; i < to.size(); ++i) {
            if (!hasNvMemory(to[i].destination))
                continue;
            const std::optional<SendHistory::Row> last = history.lastNvChange(to[i].destination.text);
            if (!SendHistory::SameNvImages(last, commands, run.images))
                continue;
            since[i] = last->started;
            if (task.commands == PrinterCommandSet::Graphics)
                ask.push_back(i);
            else
                decided[i] = unchanged(last->started);
        }
        if (!ask.empty()) {
            SendTask question = task;
            question.kind = SendTask::Kind::Status;
            question.confirm = false;
            std::vector<std::unique_ptr<SendJob>> jobs;
            for (const size_t i : ask)
                jobs.push_back(std::make_unique<SendJob>(to[i].destination, question));
            const std::vector<SendOutcome> answers = RunJobs(jobs, run.jobs, preparedStatus(question));
            for (size_t n = 0; n < ask.size(); ++n) {
                const std::optional<QStringList>& held = answers[n].nvGraphicsKeys;
                bool all = held.has_value();
                for (const SendHistory::Image& image : run.images)
                    all = all && held->contains(image.key);
                // A key the printer no longer holds (or no answer): sent after all.
                if (all)
                    decided[ask[n]] = unchanged(since[ask[n]]);
            }
        }
    }
    if (!run.force) {
        const QDateTime today = SendHistory::StartOfToday();
        for (size_t i = 0; i < to.size(); ++i) {
            if (decided[i] || !hasNvMemory(to[i].destination))
                continue;
            const SendHistory::NvWrites writes = history.nvWritesSince(to[i].destination.text, today);
            if (const std::optional<QString> why = SendHistory::NvGuardReason(writes, run.nvWritesPerDay)) {
                SendOutcome o{SendOutcome::Status::Failed,
                              QStringLiteral("refused: %1; --force writes all the same").arg(*why)};
                o.ended = QDateTime::currentDateTimeUtc();
                decided[i] = o;
            }
        }
    }
    return decided;
}

// Sends task to every destination and reports one line each, and the report when asked for. Each
// destination's result goes into the send history, and the report is made from the same rows.
int send(const Command& command, const std::vector<NamedDestination>& to, const SendTask& task, const RunOptions& run)
{
    SendHistory::Store history(run.history.isEmpty() ? SendHistory::DefaultPath() : run.history);
    history.open();
    for (const QString& warning : history.takeWarnings())
        warn(command, warning);
    const std::vector<std::optional<SendOutcome>> decided = nvDecisions(to, task, run, history);

    std::vector<std::unique_ptr<SendJob>> jobs;
    std::vector<size_t> sent; // the index in to of each job
    bool network = false;
    for (size_t i = 0; i < to.size(); ++i) {
        if (decided[i])
            continue;
        jobs.push_back(std::make_unique<SendJob>(to[i].destination, task));
        sent.push_back(i);
        network = network || to[i].destination.kind == Destination::Kind::Tcp;
    }
    // The network printers share one prepared send: the files are read and turned into bytes once,
    // the questions of the graphics set and --confirm included; what varies from printer to
    // printer is only its answers.
    SharedPreparedSend prepared;
    if (network) {
        QString error;
        std::optional<PreparedSend> made = SendJob::prepare(task, &error);
        if (!made)
            return Fail(command, error);
        prepared = std::make_shared<const PreparedSend>(std::move(*made));
    }
    // Every destination's outcome: those sent from their runs, the others as decided before the send.
    auto allOutcomes = [&](const std::vector<SendOutcome>& ran) {
        std::vector<SendOutcome> outcomes(to.size());
        for (size_t n = 0; n < sent.size() && n < ran.size(); ++n)
            outcomes[sent[n]] = ran[n];
        for (size_t i = 0; i < to.size(); ++i) {
            if (decided[i])
                outcomes[i] = *decided[i];
        }
        return outcomes;
    };
    // The result rows, made here only: the report, the history and the lines on stdout come from them.
    auto historyRowOf = [&](size_t i, const SendOutcome& o) {
        SendHistory::Row row;
        row.ended = o.ended.isValid() ? o.ended : QDateTime::currentDateTimeUtc();
        row.started = row.ended.addMSecs(-qint64(o.seconds * 1000));
        row.destination = to[i].destination.text;
        row.name = to[i].name;
        row.operation = run.operation;
        row.commands = commandSetName(task.commands);
        row.images = run.images;
        row.bytes = o.bytes;
        row.seconds = o.seconds;
        row.status = o.statusWord();
        const bool skipped = decided[i] && o.status == SendOutcome::Status::Ok;
        row.reason = skipped ? QStringLiteral("unchanged") : o.detail;
        // What reached the printer may have been written, in part at least.
        row.nvWrite = task.kind == SendTask::Kind::NvSend && hasNvMemory(to[i].destination) && !decided[i] &&
                      (o.bytes > 0 || o.status == SendOutcome::Status::Ok);
        return row;
    };
    // A second Ctrl+C ends the tool at once, but not without the report of what is known.
    auto lastWords = [&](const std::vector<SendOutcome>& ran) {
        if (run.report.isEmpty())
            return;
        const std::vector<SendOutcome> outcomes = allOutcomes(ran);
        std::vector<SendReport::Row> rows;
        for (size_t i = 0; i < to.size(); ++i)
            rows.push_back(SendReport::FromHistory(historyRowOf(i, outcomes[i])));
        QString error;
        if (!SendReport::Write(run.report, rows, &error))
            Err(QStringLiteral("%1: %2: %3").arg(QLatin1String(ToolName), QLatin1String(command.name), error));
    };
    // Each row goes into the history as its send ends, so that a tool killed in the middle of a run
    // keeps the rows of every send that had ended.
    std::vector<bool> recorded(to.size(), false);
    auto record = [&](size_t i, const SendOutcome& o) {
        if (recorded[i])
            return;
        recorded[i] = true;
        history.add(historyRowOf(i, o));
    };
    for (size_t i = 0; i < to.size(); ++i) {
        if (decided[i])
            record(i, *decided[i]);
    }
    const std::vector<SendOutcome> outcomes =
        allOutcomes(jobs.empty() ? std::vector<SendOutcome>{}
                                 : RunJobs(jobs, run.jobs, prepared, lastWords,
                                           [&](size_t n, const SendOutcome& o) { record(sent[n], o); }));

    int failed = 0;
    QString lastReason;
    std::vector<SendReport::Row> rows;
    for (size_t i = 0; i < to.size(); ++i) {
        const SendOutcome& o = outcomes[i];
        const QString& where = to[i].destination.text;
        Out(QStringLiteral("%1\t%2\t%3").arg(o.statusWord(), where, o.detail));
        rows.push_back(SendReport::FromHistory(historyRowOf(i, o)));
        record(i, o);
        if (o.status != SendOutcome::Status::Ok) {
            ++failed;
            lastReason = QStringLiteral("%1: %2").arg(where, o.detail);
        }
    }
    history.flush();
    for (const QString& warning : history.takeWarnings())
        warn(command, warning);
    if (!run.report.isEmpty()) {
        QString error;
        if (!SendReport::Write(run.report, rows, &error))
            return Fail(command, error);
    }
    if (failed == 0)
        return Done;
    if (to.size() == 1)
        return Fail(command, lastReason);
    return Fail(command, QStringLiteral("%1 of %2 destinations did not get the job").arg(failed).arg(to.size()));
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
          << a.options.fast << a.options.timing << a.options.commands << a.options.confirm << a.options.noStatusCheck
          << a.options.history;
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
    a.run.history = a.parser.value(a.options.history);
    if (a.parser.isSet(a.options.history) && a.run.history.isEmpty()) {
        exit = UsageError(command, QStringLiteral("--history names no file or address"));
        return false;
    }
    if (!SendHistory::CheckLocation(a.run.history, &error)) {
        exit = UsageError(command, QStringLiteral("--history: %1").arg(error));
        return false;
    }
    a.run.operation = QLatin1String(command.name);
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
    a.task.askState = !a.parser.isSet(a.options.noStatusCheck);
    a.task.mode = *mode;
    a.task.fast = a.parser.isSet(a.options.fast);
    return true;
}

// "01", "02", ...: the names under which the given files are listed for the batch.
QString listName(int index)
{
    return QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

// Refuses files the destinations would overwrite and turns the pictures among files into bit
// images (kept as --keep asks); the exit status when the command cannot go on.
std::optional<int> readPictures(const Command& command, const SendArguments& a, const SendPictures::Options& options,
                                const QStringList& files, SendPictures& pictures)
{
    if (const std::optional<QString> clash = destinationOverwrites(a.to, files))
        return UsageError(command, *clash);
    QString error;
    if (!pictures.readOptions(a.parser, options, files, &error))
        return UsageError(command, error);
    if (!pictures.make(&error) || !pictures.keep(&error))
        return Fail(command, error);
    return std::nullopt;
}

} // namespace

int NvSendCommand(const Command& command, const QStringList& arguments)
{
    const QCommandLineOption noPrint(QStringLiteral("no-print"));
    const QCommandLineOption keysOption(QStringLiteral("keys"), {}, QStringLiteral("K1,K2,..."));
    const SendPictures::Options pictureOptions;
    SendArguments a;
    int exit = Usage;
    if (!readSendArguments(
            command, arguments,
            QList{noPrint, keysOption, a.options.nvWritesPerDay, a.options.force, a.options.skipUnchanged} +
                pictureOptions.all(),
            a, exit))
        return exit;
    if (a.parser.isSet(a.options.nvWritesPerDay)) {
        bool ok = false;
        const QString text = a.parser.value(a.options.nvWritesPerDay);
        const int n = text.toInt(&ok);
        if (!ok || n < 1 || n > 1000)
            return UsageError(command,
                              QStringLiteral("--nv-writes-per-day \"%1\": give the NV writes a printer may have in a "
                                             "day, 1 to 1000")
                                  .arg(text));
        a.run.nvWritesPerDay = n;
    }
    a.run.force = a.parser.isSet(a.options.force);
    a.run.skipUnchanged = a.parser.isSet(a.options.skipUnchanged);
    const QStringList files = a.parser.positionalArguments();
    if (files.isEmpty())
        return UsageError(command, QStringLiteral("give the bit image files or pictures to send"));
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
    SendPictures pictures;
    if (const std::optional<int> exit = readPictures(command, a, pictureOptions, files, pictures))
        return *exit;
    QString error;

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
        // A picture's bit image goes in as the file convert would write; only the batch reads it.
        if (const std::optional<BitImage>& dots = pictures.bitImage(i)) {
            if (!WriteBitImageFile(link, *dots, QDate::currentDate(), &error))
                return Fail(command, QStringLiteral("%1 cannot be listed for the batch: %2").arg(files[i], error));
        } else if (!QFile::link(file.absoluteFilePath(), link))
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
    const QStringList keys = a.task.keys.isEmpty() ? CommandSet::defaultKeys(1, int(names.size())) : a.task.keys;
    for (int i = 0; i < names.size(); ++i) {
        const BitImageReadResult read = ReadBitImageFile(NvFilePath(list.path(), names[i]));
        // The history keeps each image under its key or number with the hash of its dots.
        a.run.images.append({graphics ? keys[i] : QString::number(i + 1), SendHistory::DotsHash(read.data.dots)});
        if (graphics)
            continue;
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
    const SendPictures::Options pictureOptions;
    SendArguments a;
    int exit = Usage;
    if (!readSendArguments(command, arguments, pictureOptions.all(), a, exit))
        return exit;
    const QStringList files = a.parser.positionalArguments();
    if (files.size() != 1)
        return UsageError(command, QStringLiteral("give one bit image file or picture"));
    SendPictures pictures;
    if (const std::optional<int> exit = readPictures(command, a, pictureOptions, files, pictures))
        return *exit;
    BitImageReadResult read;
    if (const std::optional<BitImage>& dots = pictures.bitImage(0)) {
        read.data.dots = *dots;
        read.data.columnHex = BitImageColumnHex(*dots);
    } else {
        read = ReadBitImageFile(files.constFirst());
    }
    if (!read.ok())
        return Fail(command,
                    QStringLiteral("%1 is not accepted as a bit image file: %2").arg(files.constFirst(), read.message));

    // A printer ignores a GS * larger than it takes and prints blank paper: refused before any
    // byte goes out. GS v 0 of the graphics set takes it.
    const int width = read.data.dots.width;
    const int height = read.data.dots.height;
    if (a.task.commands == PrinterCommandSet::BitImage && !PrinterCommands::downloadFits(width, height))
        return Fail(command, QStringLiteral("%1: %2; nothing was sent: make the image smaller, or send it with "
                                            "--commands graphics, whose GS v 0 takes it")
                                 .arg(files.constFirst(), PrinterCommands::downloadTooLarge(width, height)));

    a.task.kind = SendTask::Kind::Download;
    a.run.images = {{QStringLiteral("1"), SendHistory::DotsHash(read.data.dots)}};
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
    const SharedPreparedSend prepared =
        a.to.front().destination.kind == Destination::Kind::Tcp ? preparedStatus(a.task) : nullptr;
    const SendOutcome outcome = RunJobs(jobs, 1, prepared).front();
    if (outcome.status != SendOutcome::Status::Ok)
        return Fail(command, QStringLiteral("%1: %2").arg(a.to.front().destination.text, outcome.detail));
    Out(outcome.detail);
    return Done;
}

} // namespace Cli

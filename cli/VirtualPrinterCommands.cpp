// render and printer: the virtual printer on a file of bytes or as a network printer.
#include "cli/Cli.h"

#include "app/SignalCloser.h"
#include "virtualprinter/PrinterModels.h"
#include "virtualprinter/VirtualPrinterOutput.h"
#include "virtualprinter/VirtualPrinterServer.h"
#include "virtualprinter/WebPage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

#include <sys/resource.h>

namespace Cli {

namespace {

struct PrinterOptions
{
    QCommandLineOption out{QStringLiteral("out"), {}, QStringLiteral("DIR")};
    QCommandLineOption paperWidth{QStringLiteral("paper-width"), {}, QStringLiteral("DOTS")};
    QCommandLineOption model{QStringLiteral("model"), {}, QStringLiteral("NAME")};
    QCommandLineOption key{QStringLiteral("key"), {}, QStringLiteral("KEY")};
    QCommandLineOption graphicsCapacity{QStringLiteral("nv-graphics-capacity"), {}, QStringLiteral("BYTES")};
    QCommandLineOption maxReceipts{QStringLiteral("max-receipts"), {}, QStringLiteral("N")};
};

constexpr int MostReceipts = 1000000;

// --paper-width, --key and --max-receipts as the virtual printer takes them; a usage message when they are wrong.
std::optional<VirtualPrinterOptions> printerOptions(const QCommandLineParser& parser, const PrinterOptions& o,
                                                    QString* error)
{
    VirtualPrinterOptions options;
    if (parser.isSet(o.model)) {
        const std::optional<PrinterModel> model = PrinterModels::find(parser.value(o.model));
        if (!model) {
            *error = QStringLiteral("--model \"%1\": give one of %2")
                         .arg(parser.value(o.model), PrinterModels::names().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        options.paperWidth = model->dots;
        options.dotsPerInch = model->dotsPerInch;
        options.fonts = model->fonts;
        options.colours = model->colours;
        options.legacyControls = model->legacyControls;
    }
    if (parser.isSet(o.paperWidth)) {
        bool ok = false;
        const int dots = parser.value(o.paperWidth).toInt(&ok);
        if (!ok || !VirtualPrinterOptions::validPaperWidth(dots)) {
            *error = QStringLiteral("--paper-width \"%1\": give the paper width in dots, %2 to %3")
                         .arg(parser.value(o.paperWidth))
                         .arg(VirtualPrinterOptions::MinPaperWidth)
                         .arg(VirtualPrinterOptions::MaxPaperWidth);
            return std::nullopt;
        }
        options.paperWidth = dots;
    }
    if (parser.isSet(o.maxReceipts)) {
        bool ok = false;
        const int most = parser.value(o.maxReceipts).toInt(&ok);
        if (!ok || most < 0 || most > MostReceipts) {
            *error = QStringLiteral("--max-receipts \"%1\": give the number of receipts to draw, 0 to %2")
                         .arg(parser.value(o.maxReceipts))
                         .arg(MostReceipts);
            return std::nullopt;
        }
        options.maxReceipts = most;
    }
    const std::optional<QByteArray> key = ClearKey(parser, o.key, error);
    if (!key)
        return std::nullopt;
    options.nvClearKey = *key;
    if (parser.isSet(o.graphicsCapacity)) {
        bool ok = false;
        const qlonglong bytes = parser.value(o.graphicsCapacity).toLongLong(&ok);
        constexpr qlonglong Most = 64LL * 1024 * 1024;
        if (!ok || bytes < 0 || bytes > Most) {
            *error = QStringLiteral("--nv-graphics-capacity \"%1\": give the NV graphics memory in bytes, 0 to %2")
                         .arg(parser.value(o.graphicsCapacity))
                         .arg(Most);
            return std::nullopt;
        }
        options.nvGraphicsCapacity = qsizetype(bytes);
    }
    return options;
}

} // namespace

int RenderCommand(const Command& command, const QStringList& arguments)
{
    PrinterOptions o;
    QCommandLineParser parser;
    int exit = Usage;
    const std::optional<QString> given =
        ParseOneArgument(command, parser, {o.out, o.paperWidth, o.model, o.key, o.graphicsCapacity, o.maxReceipts},
                         arguments, QStringLiteral("one file of printer bytes"), &exit);
    if (!given)
        return exit;
    QString error;
    if (!parser.isSet(o.out) || parser.value(o.out).isEmpty())
        return UsageError(command, QStringLiteral("give the folder for the receipts with --out DIR"));
    const std::optional<VirtualPrinterOptions> options = printerOptions(parser, o, &error);
    if (!options)
        return UsageError(command, error);

    const QString& stream = *given;
    const QFileInfo info(stream);
    if (info.isDir())
        return Fail(command, QStringLiteral("%1 is a folder; give a file of printer bytes").arg(stream));
    if (!info.exists())
        return Fail(command, QStringLiteral("%1: there is no such file").arg(stream));
    const RenderResult result = RenderStreamFile(stream, QDir(parser.value(o.out)).absolutePath(), *options);
    for (const QString& note : result.notes)
        Err(QStringLiteral("%1: %2: %3").arg(QLatin1String(ToolName), QLatin1String(command.name), note));
    Out(result.report.text());
    for (const QString& receipt : result.receipts)
        Out(QStringLiteral("receipt %1").arg(receipt));
    if (!result.ok)
        return Fail(command, result.error);
    return Done;
}

int PrinterCommand(const Command& command, const QStringList& arguments)
{
    PrinterOptions o;
    const QCommandLineOption listen(QStringLiteral("listen"), {}, QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption idle(QStringLiteral("idle-timeout"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption answers(QStringLiteral("answers"), {}, QStringLiteral("HOW"));
    const QCommandLineOption asb(QStringLiteral("asb"));
    const QCommandLineOption realTimeInData(QStringLiteral("realtime-in-data"), {}, QStringLiteral("on|off"));
    const QCommandLineOption status(QStringLiteral("status"), {}, QStringLiteral("STATE"));
    const QCommandLineOption web(QStringLiteral("web"), {}, QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption webAllowRemote(QStringLiteral("web-allow-remote"));
    const QCommandLineOption webHost(QStringLiteral("web-host"), {}, QStringLiteral("NAME"));
    QCommandLineParser parser;
    QString error;
    if (!Parse(parser,
               {listen, idle, o.out, o.paperWidth, o.model, o.key, o.graphicsCapacity, answers, o.maxReceipts, asb,
                realTimeInData, status, web, webAllowRemote, webHost},
               arguments, &error))
        return UsageError(command, error);
    if (!parser.positionalArguments().isEmpty())
        return UsageError(command, QStringLiteral("printer takes no file"));
    if (!parser.isSet(o.out) || parser.value(o.out).isEmpty())
        return UsageError(command, QStringLiteral("give the folder for the receipts with --out DIR"));
    const std::optional<VirtualPrinterOptions> options = printerOptions(parser, o, &error);
    if (!options)
        return UsageError(command, error);
    VirtualPrinterOptions chosen = *options;
    if (parser.isSet(answers)) {
        const QString how = parser.value(answers);
        if (how == u"normal")
            chosen.answers = VirtualPrinterOptions::Answers::Normal;
        else if (how == u"none")
            chosen.answers = VirtualPrinterOptions::Answers::Never;
        else if (how == u"garbage")
            chosen.answers = VirtualPrinterOptions::Answers::Garbage;
        else
            return UsageError(command, QStringLiteral("--answers \"%1\": give normal, none or garbage").arg(how));
    }
    chosen.automaticStatusBack = parser.isSet(asb);
    if (parser.isSet(realTimeInData)) {
        const QString value = parser.value(realTimeInData);
        if (value != u"on" && value != u"off")
            return UsageError(command, QStringLiteral("--realtime-in-data \"%1\": give on or off").arg(value));
        chosen.realTimeInData = value == u"on";
    }
    if (parser.isSet(status)) {
        using Condition = VirtualPrinterOptions::Condition;
        const QString state = parser.value(status);
        if (state == u"ready")
            chosen.condition = Condition::Ready;
        else if (state == u"cover-open")
            chosen.condition = Condition::CoverOpen;
        else if (state == u"paper-end")
            chosen.condition = Condition::PaperEnd;
        else if (state == u"offline")
            chosen.condition = Condition::Offline;
        else
            return UsageError(
                command, QStringLiteral("--status \"%1\": give ready, cover-open, paper-end or offline").arg(state));
    }
    QHostAddress address = QHostAddress::LocalHost;
    quint16 first = VirtualPrinterServer::DefaultPort;
    quint16 last = first;
    if (parser.isSet(listen) && !ParseListenRange(parser.value(listen), &address, &first, &last, &error))
        return UsageError(command, QStringLiteral("--listen \"%1\": %2").arg(parser.value(listen), error));
    QHostAddress webAddress;
    quint16 webPort = 0;
    if (parser.isSet(webAllowRemote) && !parser.isSet(web))
        return UsageError(command, QStringLiteral("--web-allow-remote goes with --web ADDRESS:PORT"));
    if (parser.isSet(web) &&
        !ParseWebAddress(parser.value(web), parser.isSet(webAllowRemote), &webAddress, &webPort, &error))
        return UsageError(command, QStringLiteral("--web \"%1\": %2").arg(parser.value(web), error));
    if (parser.isSet(webHost) && !parser.isSet(webAllowRemote))
        return UsageError(command, QStringLiteral("--web-host goes with --web-allow-remote: without it only the "
                                                  "loopback names are served"));
    QStringList webNames;
    for (const QString& name : parser.values(webHost)) {
        if (!ValidWebHostName(name))
            return UsageError(command, QStringLiteral("--web-host \"%1\": give a host name or an address, without "
                                                      "a port")
                                           .arg(name));
        webNames << name;
    }
    int idleSeconds = VirtualPrinterServer::DefaultIdleTimeoutSeconds;
    if (parser.isSet(idle)) {
        bool ok = false;
        idleSeconds = parser.value(idle).toInt(&ok);
        if (!ok || idleSeconds < 0 || idleSeconds > 86400)
            return UsageError(command, QStringLiteral("--idle-timeout \"%1\": give the seconds, 1 to 86400, or 0 "
                                                      "for never")
                                           .arg(parser.value(idle)));
    }

    // Each printer of a range keeps its connections and, on a busy one, hundreds of them at once.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // One port keeps its receipts in DIR itself; a range gives each printer DIR/PORT.
    const bool range = first != last || parser.value(listen).contains(u'-');
    const QString out = QDir(parser.value(o.out)).absolutePath();
    std::vector<std::unique_ptr<VirtualPrinterServer>> servers;
    for (uint port = first; port <= last; ++port) {
        auto server = std::make_unique<VirtualPrinterServer>(chosen);
        server->setIdleTimeout(idleSeconds);
        const QString folder = range ? QDir(out).filePath(QString::number(port)) : out;
        if (!server->start(folder, address, quint16(port), &error))
            return Fail(command, error);
        if (!server->nvDamage().isEmpty())
            Err(QStringLiteral("%1: %2: %3")
                    .arg(QLatin1String(ToolName), QLatin1String(command.name), server->nvDamage()));
        VirtualPrinterServer* s = server.get();
        QObject::connect(s, &VirtualPrinterServer::connectionFinished, s, [s, range](const ConnectionReport& report) {
            Out(range ? QStringLiteral("port %1: %2").arg(s->port()).arg(report.text()) : report.text());
        });
        servers.push_back(std::move(server));
    }
    std::unique_ptr<WebPage> page;
    if (parser.isSet(web)) {
        page = std::make_unique<WebPage>();
        page->setAllowedNames(webNames);
        for (const auto& server : servers)
            page->addPrinter(server.get());
        if (!page->start(webAddress, webPort, parser.isSet(webAllowRemote), &error))
            return Fail(command, error);
    }
    SignalCloser closer([&servers] {
        for (const auto& server : servers)
            server->stop();
        QCoreApplication::quit();
    });
    closer.listen();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    if (page)
        Out(QStringLiteral("web page at %1").arg(page->url()));
    if (range)
        Out(QStringLiteral("listening on %1:%2-%3, receipts in %4/PORT")
                .arg(host)
                .arg(servers.front()->port())
                .arg(servers.back()->port())
                .arg(out));
    else
        Out(QStringLiteral("listening on %1:%2, receipts in %3").arg(host).arg(servers.front()->port()).arg(out));
    QCoreApplication::exec();
    return Done;
}

} // namespace Cli

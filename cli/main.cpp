// quellomandrite-cli: the program's work from scripts, on the core library alone.
#include "cli/Cli.h"
#include "cli/JobRunner.h"

#include <QCoreApplication>

#include <cstring>

namespace {

bool asksForHelp(const QStringList& arguments)
{
    for (const QString& a : arguments) {
        if (a == u"--")
            return false;
        if (a == u"-h" || a == u"--help")
            return true;
    }
    return false;
}

const Cli::Command* findCommand(const QString& name)
{
    for (const Cli::Command& c : Cli::Commands()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// Qt's own warnings (an image plugin's complaint about a broken file, say) would add lines to
// stderr next to the one that says what failed; only serious messages get through.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        Cli::Err(message);
}

// The commands that send to destinations: a stop is theirs to take from the first instant. The
// others end at Ctrl+C as any program does (the virtual printer takes it when it listens).
bool sends(const char* command)
{
    for (const char* name : {"nv-send", "download", "nv-print", "nv-clear", "status"}) {
        if (std::strcmp(command, name) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && sends(argv[1]))
        CatchStopsFromTheStart();
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(Cli::ToolName));
    QCoreApplication::setApplicationVersion(QStringLiteral(QM_VERSION_TEXT));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString tool = QLatin1String(Cli::ToolName);

    if (arguments.isEmpty()) {
        Cli::Err(QStringLiteral("%1: a command is missing\nTry '%1 --help'.").arg(tool));
        return Cli::Usage;
    }
    const QString first = arguments.constFirst();
    if (first == u"-h" || first == u"--help" || first == u"help") {
        if (arguments.size() > 1) {
            if (const Cli::Command* c = findCommand(arguments[1])) {
                Cli::Out(Cli::CommandHelp(*c));
                return Cli::Done;
            }
            Cli::Err(QStringLiteral("%1: there is no command \"%2\"\nTry '%1 --help'.").arg(tool, arguments[1]));
            return Cli::Usage;
        }
        Cli::Out(Cli::ToolHelp());
        return Cli::Done;
    }
    if (first == u"--version") {
        Cli::Out(QStringLiteral("%1 %2").arg(tool, QCoreApplication::applicationVersion()));
        return Cli::Done;
    }
    const Cli::Command* command = findCommand(first);
    if (!command) {
        Cli::Err(QStringLiteral("%1: there is no command \"%2\"\nTry '%1 --help'.").arg(tool, first));
        return Cli::Usage;
    }
    const QStringList rest = arguments.mid(1);
    if (asksForHelp(rest)) {
        Cli::Out(Cli::CommandHelp(*command));
        return Cli::Done;
    }
    return command->run(*command, rest);
}

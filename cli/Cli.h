#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

// The conventions every command of the tool keeps: stdout carries only what a command is asked
// for, a failure is one line on stderr and exit 1, a usage error exit 2.
namespace Cli {

enum Exit { Done = 0, Failed = 1, Usage = 2 };

inline constexpr auto ToolName = "quellomandrite-cli";

struct Command
{
    const char* name;
    const char* summary; // one line for the tool's help
    const char* help;    // the command's whole help
    int (*run)(const Command& command, const QStringList& arguments);
};

const QList<Command>& Commands();
QString ToolHelp();
QString CommandHelp(const Command& command);

// A line on stdout or stderr, written at once, so that a reader at the other end of a pipe sees it.
void Out(const QString& line);
void Err(const QString& line);

int Fail(const Command& command, const QString& reason);
int UsageError(const Command& command, const QString& message);

// Reads the arguments with a command's options; false with a message for the user when they do
// not fit. Positional arguments are checked by the command.
bool Parse(QCommandLineParser& parser, const QList<QCommandLineOption>& options, const QStringList& arguments,
           QString* error);

// Parse and then exactly one argument besides the options, which it returns; what names it in the
// usage message ("one picture"). Nothing after a usage error, which is reported then, with its exit
// code in exit.
std::optional<QString> ParseOneArgument(const Command& command, QCommandLineParser& parser,
                                        const QList<QCommandLineOption>& options, const QStringList& arguments,
                                        const QString& what, int* exit);

// --mode N: the print size, 0 to 3; 0 when not given.
std::optional<int> PrintMode(const QCommandLineParser& parser, const QCommandLineOption& option, QString* error);
// --key KEY: the NV clear key, 19 printable ASCII characters; the program's default when not given.
std::optional<QByteArray> ClearKey(const QCommandLineParser& parser, const QCommandLineOption& option, QString* error);

int ConvertCommand(const Command& command, const QStringList& arguments);
int InfoCommand(const Command& command, const QStringList& arguments);
int ExportBmpCommand(const Command& command, const QStringList& arguments);
int NvSendCommand(const Command& command, const QStringList& arguments);
int DownloadCommand(const Command& command, const QStringList& arguments);
int NvPrintCommand(const Command& command, const QStringList& arguments);
int NvClearCommand(const Command& command, const QStringList& arguments);
int StatusCommand(const Command& command, const QStringList& arguments);
int RenderCommand(const Command& command, const QStringList& arguments);
int PrinterCommand(const Command& command, const QStringList& arguments);
int HistoryCommand(const Command& command, const QStringList& arguments);

} // namespace Cli

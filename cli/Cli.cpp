#include "cli/Cli.h"

#include "app/Settings.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>

namespace Cli {

namespace {

constexpr auto DestinationHelp = R"(DEST is one of
  file:PATH         write the bytes into a file, as Output to File does
  tcp:HOST:PORT     a network printer; HOST is an IPv4 address or a host name
  serial:DEVICE[,BAUD,PARITY,DATA,STOP,FLOW]
                    a serial printer, 19200,N,8,1,dtr unless given otherwise. BAUD 1200
                    to 115200, PARITY N, O or E, DATA 7 or 8, STOP 1 or 2, FLOW dtr (wait
                    for DSR before each piece), xon (Xon/Xoff, and DSR as with dtr) or
                    none (no flow control, DSR not checked). Fields may be left empty.
  device:PATH       a parallel or USB printer device, such as /dev/usb/lp0
--to may be given more than once: the job goes to every destination, network
printers side by side, and each destination gets one result line on stdout:
"ok", "failed" or "stopped", the destination and what happened, separated by tabs.
A destination given twice (by --to, a list or a report) gets the job once, with a
warning on stderr.

--to-list FILE names the destinations in a text file, one a line: DEST, or a
name, a tab and DEST. Blank lines and lines starting with # are skipped.
--report FILE.csv writes one row per destination when the job ends (also after
Ctrl+C): name,destination,status,bytes,seconds,reason, status ok, failed or
stopped; bytes counts what the printer took (over TCP: what it acknowledged),
not what was handed to the system. Fields that begin with =, +, -, @, a tab or a
carriage return are written after a ' so that a spreadsheet does not run them as
formulas; --failed-from reads them back without it. --failed-from FILE.csv sends to the rows of such a report that did not
end ok, under their names: the retry of the destinations a run did not reach.

--fast leaves out every fixed wait, the pacing and the channel's own; only waits
for the printer itself remain. It is refused for serial and device destinations:
printers on those ports need the waits.
)";

constexpr auto PictureHelp = R"(
Pictures (BMP, JPEG, GIF, icon, cursor or PNG) may be given in place of bit image
files: each becomes its bit image in memory exactly as convert makes it, with
--size, --no-auto-size, --dots and --fit as convert takes them, and nothing is
written to the current folder unless --keep asks for it:
  --keep NAME,...   also write the pictures' bit image files, NAME.DAT, one name
                    for each picture in order, as convert -o NAME writes them
  --fit WIDTH       scale each picture to WIDTH dots (paper58, paper80, 24 to
                    832); pictures of any size are read for a fit
)";

constexpr auto ModeHelp = R"(  --mode N          print size: 0 normal (default), 1 double width,
                    2 double height, 3 quadruple
)";
constexpr auto ToHelp = "  --to DEST         where to send; more than once for several printers\n"
                        "  --to-list FILE    the destinations listed in FILE, DEST or NAME<TAB>DEST a line\n"
                        "  --failed-from REPORT.csv  the destinations of REPORT.csv that did not end ok\n"
                        "  --report FILE.csv  one row per destination: name,destination,status,bytes,\n"
                        "                    seconds,reason\n"
                        "  --jobs N          network printers at a time, 1 to 10000; default 1000\n";
constexpr auto FastHelp = "  --fast            no fixed waits at all (not for serial and device)\n"
                          "  --timing SECONDS  how long a printer may take nothing (or hold the data back\n"
                          "                    with XOFF) before the send fails, 1 to 60; default 10, as\n"
                          "                    the program's default\n";
constexpr auto HistoryHelp = "  --history FILE|postgresql://USER@HOST[:PORT]/DB\n"
                             "                    the send history to use; default\n"
                             "                    ~/.local/share/quellomandrite/history.sqlite (under $XDG_DATA_HOME\n"
                             "                    when that is set). A PostgreSQL address is shared by several\n"
                             "                    machines; its password comes from ~/.pgpass, PGPASSFILE or\n"
                             "                    PGPASSWORD, never from the address. A history that cannot be\n"
                             "                    written gives a warning; the send goes all the same\n";
// The virtual printer's own options, the same for `render` and `printer`.
constexpr auto PrinterHelp = R"(  --out DIR         the virtual printer's folder (made when missing)
  --model NAME      the printer: 58mm (384 dots), 80mm (576 dots), 80mm-2colour
                    (80mm printing its second colour red and taking SO, DC4,
                    BEL and ESC 5), 80mm-512 (512 dots
                    at 180 dpi) or 3inch (640 dots); fonts A 12 x 24 and B
                    9 x 17 (8 x 16 on 3inch), and C 9 x 24 on the 576-dot ones;
                    default: 576 dots, fonts A and B
  --paper-width DOTS  paper width in dots, 12 to 2048; default the model's
  --key KEY         the NV clear key the printer takes, 19 printable ASCII
                    characters; default: the program's default key
)";
constexpr auto CommandsHelp = R"(  --commands SET    the printer's command set: bit-image (FS q, FS p, GS *, GS /;
                    the default) or graphics (GS ( L / GS 8 L, GS v 0), which
                    newer printers take in place of the bit image commands
  --confirm         over tcp and serial, end with GS r 1 and count the job done
                    only when the printer answers within the timing
  --no-status-check over tcp and serial, write without first asking the
                    printer's real-time status (DLE EOT 1, 2 and 4); by default
                    a printer that says it is off line, out of paper or has its
                    cover open is not written to, and one that does not answer
                    within a second is written to all the same
)";

const QList<Command> commands = {
    {"convert", "make a bit image file of a picture",
     R"(Usage: quellomandrite-cli convert PICTURE [-o NAME] [--size WxH | --no-auto-size]
                                  [--dots METHOD] [--fit WIDTH]

Makes the bit image file NAME.DAT in the current folder from a picture (BMP, JPEG,
GIF, icon, cursor or PNG), as File > Open and then Save as do in the program: the
picture at its natural size in the top-left corner, every dot judged black or
white. Prints the name of the file written.

  -o, --output NAME  the bit image's name: 1 to 16 letters, digits, _ and -.
                    Default: the picture's file name in upper case, without
                    its extension and without the characters a name cannot hold
  --size WxH        the bit image's size in dots, each a multiple of 8, width
                    24 to 832, height 24 to 2000; the picture is cut or padded
  --no-auto-size    the program's starting size, 256 x 192 (View > Auto Picture
                    size unchecked)
Without --size or --no-auto-size, the size follows the picture: each side raised
to a multiple of 8 and kept within 24 to 832 wide and 24 to 2000 high.

  --dots METHOD     how each dot becomes black or white (Set > Picture Dots):
    rule              the program's colour rule, the default
    threshold:N       black where the luminance is below N, 1 to 255 (just
                      "threshold": 128)
    floyd-steinberg   error diffusion, smooth greys for photographs
    atkinson          error diffusion that keeps light and dark areas clean
    ordered           an 8 x 8 Bayer pattern, even and regular
  --fit WIDTH       scale the picture smoothly to WIDTH dots, 24 to 832, the height
                    following (at most 2000); paper58 is 384 and paper80 is 576.
                    Default: the picture's natural size
)",
     ConvertCommand},
    {"info", "tell a bit image file's size and whether it reads",
     R"(Usage: quellomandrite-cli info FILE.DAT

Prints whether the program reads the file as a bit image (and why not when it
does not), its size, its black dots and the bytes it takes in NV memory.
Exit status 1 when the file is not accepted.
)",
     InfoCommand},
    {"export-bmp", "save a bit image file as a BMP picture",
     R"(Usage: quellomandrite-cli export-bmp FILE.DAT [-o OUT.BMP]

Writes the bit image as a 24-bit BMP picture, black dots black and the others
white, as Save as with "BMP File" does for a loaded bit image. Prints the path
written.

  -o, --output OUT.BMP  the picture to write; default: the file's name with
                    .BMP in the current folder
)",
     ExportBmpCommand},
    {"nv-send", "write bit images into the printer's NV memory and print them",
     R"(Usage: quellomandrite-cli nv-send FILE.DAT|PICTURE... --to DEST [--mode N] [--no-print] [--fast]
                               [--timing SECONDS] [--commands SET] [--keys K1,K2,...] [--confirm]
                               [--dots METHOD] [--fit WIDTH] [--size WxH | --no-auto-size]
                               [--keep NAME,...]

Does what Send Data does in NV mode with these files listed in this order (1 to
20): checks that every file reads as a bit image, then writes all of them into
the printer's NV memory with one FS q command, paced as the program paces it.
Over tcp, serial and device destinations the NV print of images 1 to n follows,
each under its caption line, and a cut; to a file only the FS q command is
written. Files whose images together hold 255000 bytes of dots or more are
refused before anything is sent (the program would send 8 x 8 white images in
their place).

With --commands graphics each file is defined as NV graphics under its own key
("01", "02", ... or the --keys given) with GS ( L (GS 8 L for images of more
than 65535 bytes); nothing else in the printer is deleted. Over tcp and serial
the printer is asked for its remaining capacity after each image and for its
key code list at the end, and the job fails, naming the keys, unless every key
is there. The NV print then prints each key under "NV Graphics = KEY".

%TO%%MODE%                    (of the NV print)
  --no-print        no NV print after the images
  --keys K1,K2,...  the keys of the files in order (graphics only), each two
                    characters from 0-9, A-Z and a-z
  --skip-unchanged  leave out a destination whose last successful NV write
                    (as the send history tells) holds the same images under the
                    same keys or numbers, in the same order: its result is "ok",
                    "unchanged since DATE" (reason "unchanged" in the report). In
                    the graphics set the printer is asked for its key list
                    first, and a key it no longer holds means the images go
                    after all
  --nv-writes-per-day N  NV memory wears with every write: a destination that
                    had N NV writes today (failed ones too) is refused, with how
                    many and when; 1 to 1000, default 10
  --force           write even past --nv-writes-per-day
%HISTORY%%COMMANDS%%FAST%%PICTURE%
%DEST%)",
     NvSendCommand},
    {"download", "send a download bit image and print it",
     R"(Usage: quellomandrite-cli download FILE.DAT|PICTURE --to DEST [--mode N] [--fast]
       [--timing SECONDS] [--commands SET] [--confirm] [--dots METHOD] [--fit WIDTH]
       [--size WxH | --no-auto-size] [--keep NAME]

Does what Send Data does in download mode: sends the bit image with GS * and
prints it at once with GS / in the print size given. Printers take download
images of up to 255 units of 8 x 8 dots across, 48 down (384 dots) and 1536 in
all, and ignore a larger one: it is refused, and nothing is sent. With
--commands graphics the image is printed with GS v 0, in bands of at most 255
rows, whatever its size.

%TO%%MODE%%HISTORY%%COMMANDS%%FAST%%PICTURE%
%DEST%)",
     DownloadCommand},
    {"nv-print", "print NV images FROM to TO",
     R"(Usage: quellomandrite-cli nv-print FROM TO --to DEST [--mode N] [--fast]
       [--timing SECONDS] [--commands SET] [--confirm]

Does what File > Assist > NVBitImage Print does: prints the NV images FROM to
TO (1 to 20, FROM not above TO), each under the caption line "NV BitImage = "
and its number, then feeds and cuts. With --commands graphics it prints the NV
graphics under the keys FROM to TO as two digits ("01" ...), each under "NV
Graphics = KEY".

%TO%%MODE%%HISTORY%%COMMANDS%%FAST%
%DEST%)",
     NvPrintCommand},
    {"nv-clear", "clear the printer's NV bit image area",
     R"(Usage: quellomandrite-cli nv-clear --to DEST [--key KEY] [--fast]
       [--timing SECONDS] [--commands SET] [--confirm]

Does what File > Assist > NVBitImage Clear does: prints the line "NV BitImage
area is cleared." and sends the clear command with the printer's key. Every NV
image in the printer is gone afterwards; nothing asks first. With --commands
graphics every NV graphics image is deleted (GS ( L function 65; no key).

%TO%  --key KEY         the printer's clear key, 19 printable ASCII characters;
                    default: the program's default key
%HISTORY%%COMMANDS%%FAST%
%DEST%)",
     NvClearCommand},
    {"status", "ask a printer how it is",
     R"(Usage: quellomandrite-cli status --to DEST [--commands SET] [--timing SECONDS]

Does what File > Assist > Printer Status does: asks the printer over tcp or
serial for its real-time status (DLE EOT 1, 2 and 4) and, with --commands
graphics, for its total and remaining NV graphics capacity and its key code
list, and prints them as "name: value" lines. Exit status 1 when the printer did
not answer within the timing or cannot answer (file and device destinations).

%TO%%COMMANDS%
%DEST%)",
     StatusCommand},
    {"render", "print a file of printer bytes on the virtual printer",
     R"(Usage: quellomandrite-cli render STREAM --out DIR [--model NAME] [--paper-width DOTS] [--key KEY]
       [--max-receipts N] [--nv-graphics-capacity BYTES]

Reads a file of printer bytes (such as Output.Bin) as the virtual printer: each
receipt becomes DIR/receipt-NNNN.png, one pixel per dot, and NV images are kept
in DIR/nv-memory/ as a printer keeps them, for later streams and `printer` runs
on the same DIR. Prints a report of what the stream did and what it did not
understand (unknown bytes with their offsets), then the receipts written.

%PRINTER%  --max-receipts N  draw at most N receipts per stream (0 to 1000000); later
                    ones are counted in the report; default 1000
  --nv-graphics-capacity BYTES  the NV graphics memory; default 262144
The report also tells what the printer would have answered to the questions in
the stream (status, NV graphics capacity, key code list).
)",
     RenderCommand},
    {"printer", "run the virtual printer as a network printer",
     R"(Usage: quellomandrite-cli printer [--listen ADDRESS:PORT[-LAST]] --out DIR [--model NAME]
       [--paper-width DOTS] [--key KEY]
       [--max-receipts N] [--idle-timeout SECONDS] [--nv-graphics-capacity BYTES] [--answers HOW]
       [--asb] [--realtime-in-data on|off] [--status STATE]
       [--web ADDRESS:PORT [--web-allow-remote [--web-host NAME]...]]

Runs the virtual printer as a TCP printer until it gets SIGINT (Ctrl+C) or
SIGTERM. Each connection is one stream, as with `render`; the NV images stay in
DIR/nv-memory/ across connections and restarts. Prints "listening on
ADDRESS:PORT" when it is ready, then the report of each connection as it ends.
A range of ports (127.0.0.1:9100-9299) runs a printer on each port, with its
own NV memory and receipts in DIR/PORT/. Each printer serves up to 256
connections at once.

  --listen ADDRESS:PORT[-LAST]  an IPv4 address, localhost or a bracketed IPv6
                    address, and a port (0 takes a free one) or a range of
                    up to 1000 ports; default 127.0.0.1:9100
  --idle-timeout SECONDS  a connection that sends nothing this long is closed
                    and reported; default 30, 0 for never
%PRINTER%  --max-receipts N  draw at most N receipts per connection (0 to 1000000); later
                    ones are counted in the report; default 1000
  --nv-graphics-capacity BYTES  the NV graphics memory; default 262144
  --answers HOW     normal (default), none (a printer whose answers are lost) or
                    garbage (answers that are no answers): for trying senders
  --asb             automatic status back on from the start: four status bytes
                    as each connection opens and whenever the status changes,
                    as GS a 15 turns it on
  --realtime-in-data on|off  on (default): DLE EOT n and DLE ENQ n are carried
                    out wherever their bytes stand, inside image data too, as
                    most printers do; off: only where they are read as commands
  --status STATE    ready (default), cover-open, paper-end or offline: the
                    answers and the automatic status say so; off the ready
                    state the printer holds what it is sent without printing
                    and answers only real-time commands
  --web ADDRESS:PORT  also serve a web page of every printer: its receipts,
                    newest first, each with the report lines that made it,
                    its NV memory and its state; new receipts appear as they
                    are printed. Prints "web page at http://ADDRESS:PORT/"
                    before "listening on". Only a loopback address
                    (127.0.0.1, ::1) is taken without --web-allow-remote
  --web-allow-remote  let --web take any address: the page then shows what
                    was printed to anyone who can reach it
  --web-host NAME   a name (or address) other computers open the page by, with
                    --web-allow-remote; may be given more than once. The page
                    answers only requests addressed to the address it listens
                    on, localhost, 127.0.0.1, [::1] and these names, so that a
                    web page of another name cannot read it

It answers on the same connection as a printer does: DLE EOT, GS r and the NV
graphics questions of GS ( L; NV graphics stay in DIR/nv-memory/ too.
)",
     PrinterCommand},
    {"history", "tell what the send history holds",
     R"(Usage: quellomandrite-cli history [--to DEST] [--name NAME] [--since DATE] [--failed] [--csv]
       [--history FILE|ADDRESS]

Prints the send history of the program and the tool, newest first, one line
per send and destination: the local time it started, the result ("ok", "failed"
or "stopped"), the destination, its name ("-" for none), the command, the bytes
the printer took and what happened, separated by tabs. The history is kept in
~/.local/share/quellomandrite/history.sqlite ($XDG_DATA_HOME/quellomandrite when
that is set); the program run from a folder of its own keeps it beside its
settings file.

  --to DEST         only the sends to DEST
  --name NAME       only the sends to destinations of that name
  --since DATE      only the sends from DATE on: a day (2026-03-01) or a local
                    time (2026-03-01 14:30)
  --failed          only the sends that did not end ok
  --csv             the rows in the columns of a send's report
                    (name,destination,status,bytes,seconds,reason): a
                    spreadsheet, or the retry of what did not end ok
%HISTORY%)",
     HistoryCommand},
};

QByteArray local(const QString& text)
{
    return text.toLocal8Bit();
}

} // namespace

const QList<Command>& Commands()
{
    return commands;
}

QString ToolHelp()
{
    QString text = QStringLiteral("Usage: %1 COMMAND [ARGUMENTS]\n\n"
                                  "The work of Quellomandrite from scripts: the same bit image files, picture\n"
                                  "rules, printer commands and pacing as the program.\n\nCommands:\n")
                       .arg(QLatin1String(ToolName));
    for (const Command& c : commands)
        text += QStringLiteral("  %1%2\n").arg(QLatin1String(c.name), -12).arg(QLatin1String(c.summary));
    text += QStringLiteral("\n") + QLatin1String(DestinationHelp) +
            QStringLiteral("\nExit status: 0 done, 1 failed (the reason on stderr), 2 wrong usage.\n"
                           "'%1 COMMAND --help' tells more about a command.\n")
                .arg(QLatin1String(ToolName));
    return text;
}

QString CommandHelp(const Command& command)
{
    return QString::fromUtf8(command.help)
        .replace(QStringLiteral("%TO%"), QLatin1String(ToHelp))
        .replace(QStringLiteral("%MODE%"), QLatin1String(ModeHelp))
        .replace(QStringLiteral("%FAST%"), QLatin1String(FastHelp))
        .replace(QStringLiteral("%COMMANDS%"), QLatin1String(CommandsHelp))
        .replace(QStringLiteral("%PICTURE%"), QLatin1String(PictureHelp))
        .replace(QStringLiteral("%HISTORY%"), QLatin1String(HistoryHelp))
        .replace(QStringLiteral("%PRINTER%"), QLatin1String(PrinterHelp))
        .replace(QStringLiteral("%DEST%"), QLatin1String(DestinationHelp));
}

void Out(const QString& line)
{
    std::fputs(local(line.endsWith(u'\n') ? line : line + u'\n').constData(), stdout);
    std::fflush(stdout);
}

void Err(const QString& line)
{
    std::fputs(local(line.endsWith(u'\n') ? line : line + u'\n').constData(), stderr);
    std::fflush(stderr);
}

int Fail(const Command& command, const QString& reason)
{
    Err(QStringLiteral("%1: %2: %3").arg(QLatin1String(ToolName), QLatin1String(command.name), reason));
    return Failed;
}

int UsageError(const Command& command, const QString& message)
{
    Err(QStringLiteral("%1: %2: %3\nTry '%1 %2 --help'.")
            .arg(QLatin1String(ToolName), QLatin1String(command.name), message));
    return Usage;
}

bool Parse(QCommandLineParser& parser, const QList<QCommandLineOption>& options, const QStringList& arguments,
           QString* error)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(options);
    if (!parser.parse(QStringList{QLatin1String(ToolName)} + arguments)) {
        *error = parser.errorText();
        return false;
    }
    // An option given twice where once is meant: the first would be dropped without a word.
    for (const QCommandLineOption& option : options) {
        if (option.names().contains(QStringLiteral("to")) || option.names().contains(QStringLiteral("to-list")) ||
            option.names().contains(QStringLiteral("web-host")) || option.valueName().isEmpty())
            continue;
        if (parser.values(option).size() > 1) {
            *error = QStringLiteral("--%1 is given more than once").arg(option.names().constLast());
            return false;
        }
    }
    return true;
}

std::optional<QString> ParseOneArgument(const Command& command, QCommandLineParser& parser,
                                        const QList<QCommandLineOption>& options, const QStringList& arguments,
                                        const QString& what, int* exit)
{
    QString error;
    if (!Parse(parser, options, arguments, &error)) {
        *exit = UsageError(command, error);
        return std::nullopt;
    }
    const QStringList given = parser.positionalArguments();
    if (given.size() != 1) {
        *exit = UsageError(command,
                           (given.isEmpty() ? QStringLiteral("give %1") : QStringLiteral("give only %1")).arg(what));
        return std::nullopt;
    }
    return given.constFirst();
}

std::optional<int> PrintMode(const QCommandLineParser& parser, const QCommandLineOption& option, QString* error)
{
    if (!parser.isSet(option))
        return 0;
    const QString text = parser.value(option);
    if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'3')
        return text.toInt();
    *error = QStringLiteral("--mode \"%1\": give 0 (normal), 1 (double width), 2 (double height) or 3 (quadruple)")
                 .arg(text);
    return std::nullopt;
}

std::optional<QByteArray> ClearKey(const QCommandLineParser& parser, const QCommandLineOption& option, QString* error)
{
    if (!parser.isSet(option))
        return SettingsRecord{}.NVClearKey;
    const QString text = parser.value(option);
    const bool printable =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; });
    if (text.size() != SettingsRecord::NVClearKeySize || !printable) {
        *error = QStringLiteral("--key: the NV clear key is %1 printable ASCII characters")
                     .arg(SettingsRecord::NVClearKeySize);
        return std::nullopt;
    }
    return text.toLatin1();
}

} // namespace Cli

#pragma once

#include "app/Settings.h"
#include "bitimage/BitImage.h"
#include "virtualprinter/ReceiptGlyphs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class NvStore;
class DotImage;
class ReceiptPaper;
class ReceiptPage;
class ReceiptComposer;
namespace EscPosCommands {
struct Command;
}
struct NvGraphic;

// What the virtual printer is set up with. The defaults are those of a common 80 mm printer.
struct VirtualPrinterOptions
{
    int paperWidth = 576;  // dots
    int dotsPerInch = 203; // what GS P motion units are counted against
    // 2 for a two-colour printer, whose second colour (ESC r 1) prints red on the receipt.
    int colours = 1;
    // The control bytes of older printers that some models still take: SO and DC4 (double width
    // for a line, on and off), BEL (the buzzer) and ESC 5 (italic off). Off, they are not understood.
    bool legacyControls = false;
    // The character fonts and their cells: fonts A and B in their standard cells unless a model
    // says otherwise.
    ReceiptGlyphs::FontCells fonts;
    // The bytes that must follow ESC Z before the NV bit image area is cleared; its length decides
    // how many bytes the command takes. An empty key stands for the default.
    QByteArray nvClearKey = SettingsRecord{}.NVClearKey;
    // Bytes of image data that FS q may store in all; a larger definition is refused.
    qsizetype nvCapacity = 256 * 1024;
    // Bytes of NV graphics memory (GS ( L function 67); a definition that does not fit is refused.
    qsizetype nvGraphicsCapacity = 262144;
    // How the printer answers questions: as a printer does, never (a printer whose answers are lost)
    // or with bytes that are no answer. The last two are for trying how senders cope.
    enum class Answers { Normal, Never, Garbage };
    Answers answers = Answers::Normal;
    // What the printer's sensors say. Off the Ready state a printer is off-line: it answers
    // real-time commands and sends automatic status, but reads the rest without carrying it out,
    // as a printer with its cover open holds what it is sent.
    enum class Condition { Ready, CoverOpen, PaperEnd, Offline };
    Condition condition = Condition::Ready;
    // Automatic status back (ASB) on from the start, for every status item, as a printer set so
    // by its switches: the status goes to each host once it connects, and on every change.
    bool automaticStatusBack = false;
    // Real-time commands (DLE EOT n, DLE ENQ n) answered wherever their bytes stand, inside image
    // data too, as most printers do; off, only where they are read as commands.
    bool realTimeInData = true;
    // Receipts drawn per stream; the paper of any later one is only measured and counted, so a
    // stream of many short receipts cannot fill a disk. 0 draws none: the printer still reads and
    // reports everything.
    int maxReceipts = 1000;

    static constexpr int MinPaperWidth = 12; // one character
    static constexpr int MaxPaperWidth = 2048;
    static bool validPaperWidth(int dots) { return dots >= MinPaperWidth && dots <= MaxPaperWidth; }
};

// The download image that GS * may define, as printers document it.
namespace DownloadLimits {
inline constexpr int MaxWidthUnits = 255;
inline constexpr int MaxHeightUnits = 48;
inline constexpr int MaxUnits = 1536; // width times height
} // namespace DownloadLimits

// One line of a stream's report.
struct PrinterEvent
{
    enum class Kind {
        Done,          // a command carried out, or text printed
        NotUnderstood, // bytes that are no command this printer knows; length is the run
        Refused,       // a command against the documented limits, or with nothing to print: not executed
        Warning,       // carried out, but worth a look (cut at the paper edge, frequent NV writes, ...)
        CutShort,      // the stream ended inside a command
    };
    Kind kind = Kind::Done;
    qint64 offset = 0; // stream offset of the first byte
    qint64 length = 0; // bytes covered
    QString text;
};

// What one stream did. Bounded: after MaxEvents lines only the counts go on.
struct VirtualPrinterReport
{
    static constexpr int MaxEvents = 1000;

    qint64 bytes = 0;
    QList<PrinterEvent> events;
    qint64 eventsLeftOut = 0;
    qint64 unknownBytes = 0;
    int refused = 0;
    int warnings = 0;
    int receipts = 0;         // drawn and handed out
    int receiptsNotDrawn = 0; // cut after the limit of drawn receipts
    int nvWrites = 0;
    int answers = 0;      // answers sent back to the host, automatic status included
    qint64 heldBytes = 0; // read while off-line and not carried out
    bool cutShort = false;

    QList<PrinterEvent> eventsOf(PrinterEvent::Kind kind) const;
    // For people: one line per event, then a summary line.
    QString text() const;
};

// One receipt: the paper from the previous cut (or the stream's start) up to this cut, one pixel
// per dot, black on white.
struct Receipt
{
    QImage image;    // Format_Mono, paperWidth wide
    bool cut = true; // false: the stream ended before a cut
    qint64 endOffset = 0;
};

// Reads a printer byte stream and prints it on virtual paper. Bytes may come in pieces of any
// size, as they arrive from a connection; the result does not depend on how the stream is split.
// One instance per stream: feed() the bytes, then finish() once. The NV store is shared with
// other streams and outlives them.
//
// Understood: text in the code table ESC t chose (printable ASCII and bytes 0x80 to 0xFF), LF, CR,
// HT; the text and layout commands of EscPosCommands (styles, sizes, fonts, spacing, alignment,
// margins, tabs, feeds), cuts (ESC i, ESC m, GS V), barcodes (GS k), QR codes (GS ( k), column
// images (ESC *), FS q, FS p n m, GS * x y, GS / m, ESC @, the NV clear (ESC Z and the key), the
// NV graphics functions of GS ( L and GS 8 L (48, 51, 64, 65, 66, 67, 69), GS v 0, GS r n, GS a n,
// page mode (ESC L, ESC S, ESC W, ESC T, GS $, GS \, FF, ESC FF, CAN: text, codes and pictures laid
// out in an area of a page in one of four directions and printed as a whole) and the real-time
// commands DLE EOT n and DLE ENQ n; ESC R (international sets), ESC r (a second colour in red on
// a two-colour model), ESC ?, the buzzer of ESC ( A, FS ( C (UTF-8 text), FS ( E and GS ( E
// (reported in words), and on models that take them SO, DC4, BEL and ESC 5. Pictures follow ESC a
// within the left margin and print area, as codes do. An ESC (, FS (, GS ( or GS 8 command whose
// function is not known is read to its end by its length and reported as not understood.
// Questions are answered through the answer
// sink, as a printer answers on the same connection; the key code list goes in blocks of at most
// 40 keys, each after the host's ACK. Real-time commands are carried out as their bytes arrive,
// inside another command's data too (unless the options say otherwise); automatic status goes out
// when GS a turns it on and when the condition changes. Off-line (VirtualPrinterOptions::condition)
// the printer only answers real-time commands and holds the rest. Any
// other byte is reported with its offset and skipped. A command
// against the limits is refused as a whole; the data bytes its header announces are still read
// (and dropped), so they are not printed as text. Memory stays bounded by the NV capacity, the
// download image and one receipt of at most MaxReceiptHeight dots.
class VirtualPrinter final
{
public:
    using ReceiptSink = std::function<void(Receipt&& receipt)>;
    using AnswerSink = std::function<void(const QByteArray& answer)>;

    static constexpr int LineFeedDots = 30; // default line spacing; a text line is 24 dots
    static constexpr int MaxReceiptHeight = 60000;

    explicit VirtualPrinter(NvStore& nv, VirtualPrinterOptions options = {});
    ~VirtualPrinter();
    VirtualPrinter(const VirtualPrinter&) = delete;
    VirtualPrinter& operator=(const VirtualPrinter&) = delete;

    // Where receipts go as they are cut. Without a sink they are kept for takeReceipts().
    void setReceiptSink(ReceiptSink sink) { sink_ = std::move(sink); }
    // Where the printer's answers go; without a sink they are only reported.
    void setAnswerSink(AnswerSink sink) { answerSink_ = std::move(sink); }

    // The host is there: a printer whose automatic status is on from the start sends it now.
    void hostConnected();
    // The sensors change (cover, paper, on-line). Automatic status goes out when a status item it
    // watches changes; back to Ready, the bytes that follow are carried out again.
    void setCondition(VirtualPrinterOptions::Condition condition);

    void feed(QByteArrayView bytes);
    // The end of the stream: a command cut short is reported, an unfinished receipt handed out.
    // Bytes fed afterwards are ignored.
    void finish();

    const VirtualPrinterReport& report() const { return report_; }
    QList<Receipt> takeReceipts();

    // Print modes of FS p and GS /: 0 to 3 and '0' to '3'.
    static std::optional<int> printMode(uchar m);

private:
    // The members are defined by what they do: CommandReader.cpp reads bytes into commands (with the
    // table of EscPosCommands), PrintCommands.cpp carries out the table's printing commands,
    // NvCommands.cpp the NV and download images, GraphicsCommands.cpp GS ( L, GS 8 L and GS v 0,
    // StatusAnswers.cpp the answers, PageMode.cpp page mode and its page (ReceiptPage), and
    // VirtualPrinter.cpp the report, the text and the paper (ReceiptPaper) up to the cut.
    enum class State {
        Ground,
        AfterEsc,
        AfterGs,
        AfterFs,
        NvPrintParams,
        NvDefineCount,
        NvDefineHeader,
        NvDefineData,
        DownloadParams,
        DownloadData,
        DownloadPrintParam,
        ClearKey,
        CommandName,       // a command name longer than two bytes, in part
        TableParams,       // the fixed parameters of a command of the table
        TableNul,          // parameters up to a NUL
        SizedLength,       // pL pH
        SizedData,         // the pL + pH x 256 bytes
        ColumnImageParams, // ESC * m nL nH
        ColumnImageData,
        CutMode,      // GS V m
        CutFeed,      // GS V 65/66 n
        BarcodeKind,  // GS k m
        BarcodeNul,   // GS k 0..6 data up to the NUL
        BarcodeCount, // GS k 65..73 n
        BarcodeData,
        AfterDle,
        RealTimeStatusParam,
        PaperStatusParam,
        AfterGsParen,
        AfterGs8,
        GraphicsLength,
        GraphicsHead,
        GraphicsData,
        GraphicsSkip,
        AfterGsV,
        RasterParams,
        RasterData,
        UnknownLength, // the length bytes of an ESC (, FS (, GS ( or GS 8 command not known
        UnknownSkip,   // and the parameters they announce
    };

    void step(uchar byte);
    qsizetype takeData(QByteArrayView bytes, qsizetype at);
    qint64 commandLength() const { return pos_ - commandOffset_; }
    void expectParams(State state, int count);
    void unknown(qint64 offset, QByteArrayView bytes);
    void closeUnknown(bool close = true);
    void addEvent(PrinterEvent::Kind kind, qint64 offset, qint64 length, const QString& text);
    bool eventsFull() const { return report_.events.size() >= VirtualPrinterReport::MaxEvents; }
    void flushText();

    void text(uchar c);
    void textControl(const char* shown);
    void lineFeed();
    bool printPendingLine(const char* before);
    void printDots(const DotImage& dots, int advance);

    bool startCommand(uchar first, uchar second);
    bool beginCommand(const EscPosCommands::Command* command);
    void commandName(uchar byte);
    void tableCommandDone();
    void tableNul(uchar byte);
    void sizedLength();
    void sizedDataDone();
    void columnImageHeader();
    void columnImageDone();
    void cutMode();
    void cutFeed();
    void barcodeKind();
    void barcodeNul(uchar byte);
    void barcodeCount();
    void barcodeDone();
    void commandDone(int kind, const QString& text);
    void skipUnknownFunction(QByteArrayView name, int lengthBytes);
    void unknownFunctionLength();
    void unknownFunctionDone();
    // A whole command this printer does not know, reported and counted as not understood.
    void notUnderstoodCommand(const QString& text);
    static QString commandWords(QByteArrayView name);

    // SettingCommands.cpp: SO, DC4 and BEL, and the commands with a length of ESC ( A, FS ( C,
    // FS ( E and GS ( E.
    void controlByte(uchar byte);
    // False when the command of the table in progress is none of these.
    bool sizedSetting();
    void expectData(State state, qint64 length, qsizetype keep);
    void printImage(const BitImage& image, int mode, const QString& what);
    // Prints width x height dots at the scale, on the page in page mode; draw puts them on the paper
    // from the dot across it that the alignment and the left margin give.
    void printDots(int width, int height, int scaleX, int scaleY, const std::function<bool(int, int)>& dot,
                   const std::function<void(int left)>& draw, const QString& what);
    void cut(const QString& name);
    void emitReceipt(bool cut);
    QString notDrawn() const;
    void makeRoom(int dots);

    void nvPrint();
    void nvDefineCount();
    void nvDefineHeader();
    void nvDefineImageDone();
    void nvDefineDone();
    void downloadHeader();
    void downloadDone();
    void downloadPrint();
    void initialise();
    void clearKeyDone();
    void nvWritten(const QString& done, bool saved, const QString& saveError);

    // offset -1: the command being read.
    void answer(const QByteArray& bytes, const QString& what, qint64 offset = -1, qint64 length = 0);
    void realTimeBytes(QByteArrayView bytes, qint64 offset, bool asCommand);
    void realTimeCommand(uchar command, uchar n, qint64 offset);
    void realTimeStatus();
    void automaticStatusBack(int n);
    void sendStatusBack(const QString& why);
    QByteArray statusBackBytes() const;
    uchar realTimeStatusByte(int n) const;
    void feedOffline(QByteArrayView bytes);
    void paperStatus();
    void graphicsLength();
    void graphicsHeadDone();
    void graphicsDefineDone();
    void graphicsSkipDone();
    void keyListBlock();
    bool keyListReply(uchar byte);
    void rasterHeader();
    void rasterDone();
    void printGraphic(const NvGraphic& graphic, int scaleX, int scaleY, const QString& what);

    // BufferGraphics.cpp: GS ( L functions 49, 50, 112 and 113.
    QString bufferGraphicHead(int fn);
    void bufferGraphicDone();
    void printBufferGraphic(const QString& function);
    void referenceDensity(const QString& function);

    // PageMode.cpp: ESC L, ESC S, ESC W, ESC T, GS $, GS \, ESC FF, FF and CAN.
    void pageCommand(const QString& name);
    void formFeed();
    void cancelPage();
    void leavePageMode();
    bool pageMode() const { return pageMode_; }
    void printPage(bool keep);
    void pageArea(const QString& name);
    void pageDirection(const QString& name);
    void pageVertical(const QString& name, bool relative);
    // A picture in page mode: onto the line at the print position.
    void pagePicture(const DotImage& picture);
    void paperDots(const DotImage& dots, int advance);

    NvStore& nv_;
    VirtualPrinterOptions options_;
    ReceiptSink sink_;
    QList<Receipt> kept_;
    VirtualPrinterReport report_;
    std::unique_ptr<ReceiptPaper> paper_;
    bool finished_ = false;

    qint64 pos_ = 0;            // bytes read so far
    qint64 lastCutEnd_ = 0;     // where the bytes after the last cut begin
    bool cutByCommand_ = false; // the last receipt ended by a cut the host sent, not by the bound
    State state_ = State::Ground;
    qint64 commandOffset_ = 0;
    std::array<uchar, 8> params_{}; // the most a fixed command takes: ESC W has eight
    uchar extraParam_ = 0;
    int paramsHave_ = 0;
    int paramsNeed_ = 0;
    qint64 dataLeft_ = 0;
    QByteArray* dataTarget_ = nullptr; // null while data is dropped
    qsizetype dataFilled_ = 0;

    std::unique_ptr<ReceiptComposer> composer_; // text, layout and codes; the line waiting for a line feed
    // Page mode's page with its area and direction, which standard mode keeps for the next page.
    std::unique_ptr<ReceiptPage> page_;
    bool pageMode_ = false;

    // A command of the table in progress: its description, name bytes so far and data kept.
    const EscPosCommands::Command* command_ = nullptr;
    QByteArray commandName_;
    QByteArray commandData_;
    qint64 commandDataLength_ = 0; // as announced, which may be more than what is kept
    int barcodeKind_ = 0;          // m of the GS k in progress

    // Text and line feeds since the last other event, reported as one event.
    qint64 textOffset_ = -1;
    qint64 textEnd_ = 0;
    qint64 textChars_ = 0;
    qint64 textFeeds_ = 0;
    QByteArray textPreview_;

    qsizetype unknownOpen_ = -1; // the event of the unknown run still growing
    QByteArray unknownPreview_;  // its first bytes

    // FS q in progress.
    int nvCount_ = 0;
    int nvIndex_ = 0;
    QList<BitImage> nvImages_;
    qsizetype nvStored_ = 0;
    QStringList nvProblems_;
    int nvProblemsLeftOut_ = 0;

    // GS * in progress, and the download image it defined.
    std::optional<BitImage> downloadPending_;
    QString downloadProblem_;
    std::optional<BitImage> download_;

    QByteArray key_; // bytes after ESC Z; wiped after use and never reported

    AnswerSink answerSink_;

    // GS ( L or GS 8 L in progress: its body length, the head read so far, a definition's image.
    int graphicsLengthBytes_ = 2;
    qint64 graphicsBody_ = 0;
    QByteArray graphicsHead_;
    std::unique_ptr<NvGraphic> graphicsPending_;
    QByteArray graphicsKey_;
    QString graphicsSkipText_;         // what a dropped body is reported as
    bool graphicsSkipUnknown_ = false; // and whether as not understood rather than refused

    // The key code list being sent: its blocks and the one waiting for the host's reply.
    QList<QByteArray> keyBlocks_;
    int keyBlockAt_ = -1; // -1: no list going on

    // GS ( L function 112 or 113 in progress (its format), and the graphic they stored.
    int bufferFunction_ = 0; // 0 while no print buffer graphic is being read
    std::unique_ptr<NvGraphic> bufferGraphic_;
    int bufferScaleX_ = 1;
    int bufferScaleY_ = 1;
    QByteArray bufferColumns_; // column-format data, turned into rows when whole
    // Real-time commands as the bytes arrive, apart from the reader: how far one has come, where
    // it began and whether it stands inside another command.
    enum class RealTime { None, AfterDle, AfterEot, AfterEnq };
    RealTime realTime_ = RealTime::None;
    qint64 realTimeOffset_ = 0;
    bool realTimeInside_ = false;
    int statusBackItems_ = 0; // GS a n: the status items automatic status watches; 0: off
    bool heldReported_ = false;

    // GS v 0 in progress.
    std::unique_ptr<NvGraphic> rasterPending_;
    int rasterMode_ = 0;
    QString rasterProblem_;
};

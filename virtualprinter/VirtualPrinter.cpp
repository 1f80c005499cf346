#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/EscPosCommands.h"
#include "virtualprinter/NvStore.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/ReceiptFont.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uchar HT = 0x09;
constexpr uchar LF = 0x0A;
constexpr uchar CR = 0x0D;
constexpr uchar ESC = 0x1B;
constexpr uchar GS = 0x1D;
constexpr uchar FS = 0x1C;
constexpr uchar DLE = 0x10;
constexpr uchar EOT = 0x04;
constexpr uchar ACK = 0x06;
constexpr uchar NAK = 0x15;
constexpr uchar CAN = 0x18;

// The head of a GS ( L body that tells what it is: m fn and, for a definition, a kc1 kc2 b xL xH
// yL yH c.
constexpr int GraphicsHeadMost = 11;
constexpr int KeysPerBlock = 40;
// What GS v 0 may print, as printers document it: bytes across and rows.
constexpr int RasterMaxRowBytes = 1024;
constexpr int RasterMaxRows = 4095;
// The status a healthy printer reports: fixed bits only (on line, cover closed, paper present).
constexpr char HealthyStatus = 0x12;
constexpr char PaperPresent = 0x00;

QString keyText(QByteArrayView key)
{
    return QString::fromLatin1(key.toByteArray());
}

// Keys in the report: printable ones as they are, anything else in hex.
QString shownKey(QByteArrayView key)
{
    const bool printable =
        std::all_of(key.begin(), key.end(), [](char c) { return uchar(c) >= 0x20 && uchar(c) <= 0x7e; });
    return printable ? QStringLiteral("\"%1\"").arg(keyText(key))
                     : QString::fromLatin1(key.toByteArray().toHex(' ').toUpper());
}

// Bytes of an unknown run shown in its report line, and image sizes listed for one FS q.
constexpr int UnknownShown = 16;
constexpr int SizesShown = 8;
constexpr int TextPreviewChars = 60;
constexpr int ProblemsShown = 4;
// Data of a sized command (GS ( k) kept for its handler: a QR code's data and its three head
// bytes. The rest of a longer one is read and dropped.
constexpr qsizetype SizedKept = 7092 + 16;
constexpr int QrDataMost = 7089;
constexpr int BarcodeDataMost = 255;

const char* const ModeNames[] = {"normal", "double width", "double height", "quadruple"};

QString hexBytes(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

QString byteCount(qint64 n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
}

QString sizeText(int width, int height)
{
    return QStringLiteral("%1 x %2 dots").arg(width).arg(height);
}

// Compares without stopping at the first difference, so the time taken tells nothing of the key.
bool sameKey(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    uchar diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

void wipe(QByteArray& bytes)
{
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}

} // namespace

// The paper since the last cut: one bit per dot, rows of the paper's width, grown as it feeds.
class VirtualPrinter::Paper
{
public:
    explicit Paper(int width) : width_(width), stride_((width + 7) / 8) {}

    // Without drawing the paper only counts the dots it feeds.
    void setDrawing(bool drawing) { drawing_ = drawing; }

    int width() const { return width_; }
    int height() const { return fed_; }
    bool empty() const { return fed_ == 0; }
    void feed(int dots) { fed_ += dots; }

    // Draws rows of dots at the current position; rows past the receipt's bound are left out.
    void drawDots(const DotImage& dots)
    {
        if (!drawing_)
            return;
        const int rows = std::min(dots.height(), MaxReceiptHeight - fed_);
        if (rows <= 0)
            return;
        reserve(fed_ + rows);
        const int bytes = std::min(stride_, dots.stride());
        for (int y = 0; y < rows; ++y) {
            uchar* to = bits_.data() + size_t(fed_ + y) * size_t(stride_);
            const uchar* from = dots.row(y);
            for (int i = 0; i < bytes; ++i)
                to[i] |= from[i];
        }
    }

    // Draws rows of dots at the current position, each dot scaleX by scaleY.
    void drawRaster(const NvGraphic& graphic, int scaleX, int scaleY)
    {
        if (!drawing_)
            return;
        reserve(fed_ + graphic.height * scaleY);
        const int rowBytes = graphic.rowBytes();
        const int columns = std::min(graphic.width, (width_ + scaleX - 1) / scaleX);
        const auto* data = reinterpret_cast<const uchar*>(graphic.rows.constData());
        for (int y = 0; y < graphic.height; ++y) {
            const uchar* row = data + qsizetype(y) * rowBytes;
            for (int x = 0; x < columns; ++x) {
                if (!((row[x / 8] >> (7 - x % 8)) & 1))
                    continue;
                for (int dx = 0; dx < scaleX; ++dx) {
                    const int px = x * scaleX + dx;
                    if (px >= width_)
                        break;
                    for (int dy = 0; dy < scaleY; ++dy)
                        set(px, fed_ + y * scaleY + dy);
                }
            }
        }
    }

    // Draws at the current position, each dot scaleX by scaleY; columns beyond the paper are left out.
    void drawImage(const BitImage& image, int scaleX, int scaleY)
    {
        if (!drawing_)
            return;
        reserve(fed_ + image.height * scaleY);
        const int perColumn = image.bytesPerColumn();
        const int columns = std::min(image.width, (width_ + scaleX - 1) / scaleX);
        const auto* data = reinterpret_cast<const uchar*>(image.columns.constData());
        for (int cx = 0; cx < columns; ++cx) {
            const uchar* column = data + qsizetype(cx) * perColumn;
            for (int j = 0; j < perColumn; ++j) {
                if (column[j] == 0)
                    continue;
                for (int bit = 0; bit < 8; ++bit) {
                    if (!((column[j] >> (7 - bit)) & 1))
                        continue;
                    const int top = fed_ + (j * 8 + bit) * scaleY;
                    for (int dx = 0; dx < scaleX; ++dx) {
                        const int x = cx * scaleX + dx;
                        if (x >= width_)
                            break;
                        for (int dy = 0; dy < scaleY; ++dy)
                            set(x, top + dy);
                    }
                }
            }
        }
    }

    QImage take()
    {
        if (!drawing_) {
            fed_ = 0;
            return {};
        }
        QImage image(width_, fed_, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // Rows are padded to whole words; fill() would leave the padding as it came.
        std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
        reserve(fed_);
        for (int y = 0; y < fed_; ++y)
            std::memcpy(image.scanLine(y), bits_.data() + qsizetype(y) * stride_, size_t(stride_));
        bits_ = {};
        fed_ = 0;
        return image;
    }

private:
    void reserve(int rows)
    {
        const size_t needed = size_t(rows) * size_t(stride_);
        const size_t most = size_t(MaxReceiptHeight) * size_t(stride_);
        if (bits_.size() < needed)
            bits_.resize(std::max(needed, std::min(bits_.size() * 2, most)));
    }

    void set(int x, int y) { bits_[size_t(y) * size_t(stride_) + size_t(x / 8)] |= uchar(0x80 >> (x % 8)); }

    int width_;
    int stride_;
    int fed_ = 0;
    bool drawing_ = true;
    std::vector<uchar> bits_;
};

QList<PrinterEvent> VirtualPrinterReport::eventsOf(PrinterEvent::Kind kind) const
{
    QList<PrinterEvent> out;
    for (const PrinterEvent& event : events) {
        if (event.kind == kind)
            out.append(event);
    }
    return out;
}

QString VirtualPrinterReport::text() const
{
    QString out;
    for (const PrinterEvent& event : events) {
        QString kind;
        switch (event.kind) {
        case PrinterEvent::Kind::Done:
            kind = QStringLiteral("ok");
            break;
        case PrinterEvent::Kind::NotUnderstood:
            kind = QStringLiteral("unknown");
            break;
        case PrinterEvent::Kind::Refused:
            kind = QStringLiteral("refused");
            break;
        case PrinterEvent::Kind::Warning:
            kind = QStringLiteral("warning");
            break;
        case PrinterEvent::Kind::CutShort:
            kind = QStringLiteral("cut short");
            break;
        }
        out += QStringLiteral("%1  %2  %3\n").arg(event.offset, 8).arg(kind, -9).arg(event.text);
    }
    if (eventsLeftOut > 0)
        out += QStringLiteral("          (%1 more lines left out)\n").arg(eventsLeftOut);
    out += QStringLiteral(
               "%1: %2 receipt(s)%8, %3 not understood, %4 command(s) refused, %5 NV write(s), %6 warning(s)%9%7\n")
               .arg(byteCount(bytes))
               .arg(receipts)
               .arg(byteCount(unknownBytes))
               .arg(refused)
               .arg(nvWrites)
               .arg(warnings)
               .arg(cutShort ? QStringLiteral(", the stream ended inside a command") : QString())
               .arg(receiptsNotDrawn > 0 ? QStringLiteral(" and %1 more not drawn").arg(receiptsNotDrawn) : QString())
               .arg(answers > 0 ? QStringLiteral(", %1 answer(s)").arg(answers) : QString());
    return out;
}

VirtualPrinter::VirtualPrinter(NvStore& nv, VirtualPrinterOptions options) : nv_(nv), options_(std::move(options))
{
    options_.paperWidth =
        std::clamp(options_.paperWidth, VirtualPrinterOptions::MinPaperWidth, VirtualPrinterOptions::MaxPaperWidth);
    if (options_.nvClearKey.isEmpty())
        options_.nvClearKey = SettingsRecord{}.NVClearKey;
    options_.nvCapacity = std::max<qsizetype>(0, options_.nvCapacity);
    options_.nvGraphicsCapacity = std::max<qsizetype>(0, options_.nvGraphicsCapacity);
    options_.maxReceipts = std::max(0, options_.maxReceipts);
    paper_ = std::make_unique<Paper>(options_.paperWidth);
    paper_->setDrawing(options_.maxReceipts > 0);
    composer_ = std::make_unique<ReceiptComposer>(
        options_.paperWidth, [this](const DotImage& dots, int advance) { printDots(dots, advance); });
}

VirtualPrinter::~VirtualPrinter()
{
    wipe(key_);
}

std::optional<int> VirtualPrinter::printMode(uchar m)
{
    if (m <= 3)
        return m;
    if (m >= '0' && m <= '3')
        return m - '0';
    return std::nullopt;
}

QList<Receipt> VirtualPrinter::takeReceipts()
{
    return std::exchange(kept_, {});
}

void VirtualPrinter::feed(QByteArrayView bytes)
{
    if (finished_)
        return;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (state_ == State::NvDefineData || state_ == State::DownloadData || state_ == State::SizedData ||
            state_ == State::ColumnImageData || state_ == State::BarcodeData || state_ == State::GraphicsData ||
            state_ == State::GraphicsSkip || state_ == State::RasterData) {
            at += takeData(bytes, at);
            continue;
        }
        ++pos_;
        step(uchar(bytes[at++]));
    }
    report_.bytes = pos_;
    closeUnknown(false); // the report reads right between pieces too
}

qsizetype VirtualPrinter::takeData(QByteArrayView bytes, qsizetype at)
{
    const qsizetype n = qsizetype(std::min<qint64>(dataLeft_, bytes.size() - at));
    if (dataTarget_) {
        // Only what the target holds is kept; the rest of a long command is read and dropped.
        const qsizetype keep = std::clamp<qsizetype>(dataTarget_->size() - dataFilled_, 0, n);
        std::memcpy(dataTarget_->data() + dataFilled_, bytes.data() + at, size_t(keep));
        dataFilled_ += keep;
    }
    dataLeft_ -= n;
    pos_ += n;
    if (dataLeft_ == 0) {
        if (state_ == State::NvDefineData)
            nvDefineImageDone();
        else if (state_ == State::SizedData)
            sizedDataDone();
        else if (state_ == State::ColumnImageData)
            columnImageDone();
        else if (state_ == State::BarcodeData)
            barcodeDone();
        else if (state_ == State::GraphicsData)
            graphicsDefineDone();
        else if (state_ == State::GraphicsSkip)
            graphicsSkipDone();
        else if (state_ == State::RasterData)
            rasterDone();
        else
            downloadDone();
    }
    return n;
}

void VirtualPrinter::expectParams(State state, int count)
{
    state_ = state;
    paramsHave_ = 0;
    paramsNeed_ = count;
}

void VirtualPrinter::step(uchar byte)
{
    const qint64 offset = pos_ - 1;
    switch (state_) {
    case State::Ground:
        // The host's reply to a block of the key code list comes before anything else.
        if (keyBlockAt_ >= 0 && keyListReply(byte))
            return;
        if (byte == LF) {
            lineFeed();
        } else if (ReceiptFont::printable(byte) || byte >= 0x80) {
            text(byte);
        } else if (byte == HT) {
            composer_->tab();
            textControl("\\t");
        } else if (byte == CR) {
            textControl("\\r"); // with automatic line feed off, as printers come, CR does nothing
        } else if (byte == ESC || byte == GS || byte == FS) {
            commandOffset_ = offset;
            state_ = byte == ESC ? State::AfterEsc : byte == GS ? State::AfterGs : State::AfterFs;
        } else if (byte == DLE) {
            commandOffset_ = offset;
            state_ = State::AfterDle;
        } else {
            const char c = char(byte);
            unknown(offset, QByteArrayView(&c, 1));
        }
        return;
    case State::AfterEsc:
        state_ = State::Ground;
        if (byte == 'i' || byte == 'm') {
            cut(QStringLiteral("ESC %1").arg(QLatin1Char(char(byte))));
        } else if (byte == '@') {
            initialise();
        } else if (byte == 'Z') {
            wipe(key_);
            key_.reserve(options_.nvClearKey.size());
            state_ = State::ClearKey;
        } else if (!startCommand(ESC, byte)) {
            const char pair[] = {char(ESC), char(byte)};
            unknown(commandOffset_, QByteArrayView(pair, 2));
        }
        return;
    case State::AfterGs:
        state_ = State::Ground;
        if (byte == '*') {
            expectParams(State::DownloadParams, 2);
        } else if (byte == '/') {
            expectParams(State::DownloadPrintParam, 1);
        } else if (byte == '(') {
            state_ = State::AfterGsParen;
        } else if (byte == '8') {
            state_ = State::AfterGs8;
        } else if (byte == 'v') {
            state_ = State::AfterGsV;
        } else if (byte == 'r') {
            expectParams(State::PaperStatusParam, 1);
        } else if (!startCommand(GS, byte)) {
            const char pair[] = {char(GS), char(byte)};
            unknown(commandOffset_, QByteArrayView(pair, 2));
        }
        return;
    case State::AfterDle:
        state_ = State::Ground;
        if (byte == EOT) {
            expectParams(State::RealTimeStatusParam, 1);
        } else {
            const char pair[] = {char(DLE), char(byte)};
            unknown(commandOffset_, QByteArrayView(pair, 2));
        }
        return;
    case State::AfterGsParen:
    case State::AfterGs8:
    case State::AfterGsV: {
        const char second = state_ == State::AfterGsParen ? '(' : state_ == State::AfterGs8 ? '8' : 'v';
        const uchar third = state_ == State::AfterGsV ? '0' : 'L';
        const State was = state_;
        state_ = State::Ground;
        if (was == State::AfterGsParen && byte == 'k') {
            beginCommand(EscPosCommands::match("\x1d(k"));
        } else if (byte != third) {
            const char bytes[] = {char(GS), second, char(byte)};
            unknown(commandOffset_, QByteArrayView(bytes, 3));
        } else if (was == State::AfterGsV) {
            expectParams(State::RasterParams, 5);
        } else {
            graphicsLengthBytes_ = was == State::AfterGs8 ? 4 : 2;
            expectParams(State::GraphicsLength, graphicsLengthBytes_);
        }
        return;
    }
    case State::GraphicsHead:
        graphicsHead_.append(char(byte));
        if (graphicsHead_.size() == std::min<qint64>(graphicsBody_, GraphicsHeadMost))
            graphicsHeadDone();
        return;
    case State::AfterFs:
        state_ = State::Ground;
        if (byte == 'p') {
            expectParams(State::NvPrintParams, 2);
        } else if (byte == 'q') {
            expectParams(State::NvDefineCount, 1);
        } else if (!startCommand(FS, byte)) {
            const char pair[] = {char(FS), char(byte)};
            unknown(commandOffset_, QByteArrayView(pair, 2));
        }
        return;
    case State::ClearKey:
        key_.append(char(byte));
        if (key_.size() == options_.nvClearKey.size())
            clearKeyDone();
        return;
    case State::NvPrintParams:
    case State::NvDefineCount:
    case State::NvDefineHeader:
    case State::DownloadParams:
    case State::DownloadPrintParam:
    case State::RealTimeStatusParam:
    case State::PaperStatusParam:
    case State::GraphicsLength:
    case State::RasterParams:
        // GS v 0 has five parameters: the fifth goes beside the four that params_ holds.
        if (paramsHave_ < int(params_.size()))
            params_[size_t(paramsHave_)] = byte;
        else
            extraParam_ = byte;
        ++paramsHave_;
        if (paramsHave_ < paramsNeed_)
            return;
        switch (state_) {
        case State::RealTimeStatusParam:
            realTimeStatus();
            return;
        case State::PaperStatusParam:
            paperStatus();
            return;
        case State::GraphicsLength:
            graphicsLength();
            return;
        case State::RasterParams:
            rasterHeader();
            return;
        default:
            break;
        }
        switch (state_) {
        case State::NvPrintParams:
            nvPrint();
            break;
        case State::NvDefineCount:
            nvDefineCount();
            break;
        case State::NvDefineHeader:
            nvDefineHeader();
            break;
        case State::DownloadParams:
            downloadHeader();
            break;
        default:
            downloadPrint();
            break;
        }
        return;
    case State::CommandName:
        commandName(byte);
        return;
    case State::TableParams:
    case State::SizedLength:
    case State::ColumnImageParams:
    case State::CutMode:
    case State::CutFeed:
    case State::BarcodeKind:
    case State::BarcodeCount:
        params_[size_t(paramsHave_++)] = byte;
        if (paramsHave_ < paramsNeed_)
            return;
        switch (state_) {
        case State::TableParams:
            tableCommandDone();
            break;
        case State::SizedLength:
            sizedLength();
            break;
        case State::ColumnImageParams:
            columnImageHeader();
            break;
        case State::CutMode:
            cutMode();
            break;
        case State::CutFeed:
            cutFeed();
            break;
        case State::BarcodeKind:
            barcodeKind();
            break;
        default:
            barcodeCount();
            break;
        }
        return;
    case State::TableNul:
        tableNul(byte);
        return;
    case State::BarcodeNul:
        barcodeNul(byte);
        return;
    case State::NvDefineData:
    case State::DownloadData:
    case State::SizedData:
    case State::ColumnImageData:
    case State::BarcodeData:
    case State::GraphicsData:
    case State::GraphicsSkip:
    case State::RasterData:
        return; // taken in bulk by takeData
    }
}

void VirtualPrinter::addEvent(PrinterEvent::Kind kind, qint64 offset, qint64 length, const QString& text)
{
    closeUnknown();
    flushText();
    switch (kind) {
    case PrinterEvent::Kind::Refused:
        ++report_.refused;
        break;
    case PrinterEvent::Kind::Warning:
        ++report_.warnings;
        break;
    case PrinterEvent::Kind::CutShort:
        report_.cutShort = true;
        break;
    default:
        break;
    }
    if (report_.events.size() >= VirtualPrinterReport::MaxEvents) {
        ++report_.eventsLeftOut;
        return;
    }
    report_.events.append(PrinterEvent{kind, offset, length, text});
}

// A run of unknown bytes grows byte by byte; its line is written once the run ends.
void VirtualPrinter::unknown(qint64 offset, QByteArrayView bytes)
{
    report_.unknownBytes += bytes.size();
    flushText();
    if (unknownOpen_ >= 0) {
        PrinterEvent& run = report_.events[unknownOpen_];
        if (run.offset + run.length == offset) {
            run.length += bytes.size();
            if (unknownPreview_.size() < UnknownShown)
                unknownPreview_ +=
                    bytes.first(std::min<qsizetype>(bytes.size(), UnknownShown - unknownPreview_.size()));
            return;
        }
    }
    const qint64 leftOut = report_.eventsLeftOut;
    addEvent(PrinterEvent::Kind::NotUnderstood, offset, bytes.size(), QString());
    if (report_.eventsLeftOut == leftOut) {
        unknownOpen_ = report_.events.size() - 1;
        unknownPreview_ = bytes.toByteArray();
    }
}

// Writes the line of the growing unknown run; close ends the run, so the next unknown byte starts
// another line.
void VirtualPrinter::closeUnknown(bool close)
{
    if (unknownOpen_ < 0)
        return;
    PrinterEvent& run = report_.events[unknownOpen_];
    run.text = QStringLiteral("%1 not understood: %2%3")
                   .arg(byteCount(run.length), hexBytes(unknownPreview_),
                        run.length > unknownPreview_.size() ? QStringLiteral(" ...") : QString());
    if (close)
        unknownOpen_ = -1;
}

void VirtualPrinter::flushText()
{
    if (textOffset_ < 0)
        return;
    QString what;
    if (textChars_ > 0)
        what = textChars_ == 1 ? QStringLiteral("1 character") : QStringLiteral("%1 characters").arg(textChars_);
    if (textFeeds_ > 0) {
        if (!what.isEmpty())
            what += QStringLiteral(", ");
        what += textFeeds_ == 1 ? QStringLiteral("1 line feed") : QStringLiteral("%1 line feeds").arg(textFeeds_);
    }
    QString preview;
    if (textChars_ > 0) {
        preview = QStringLiteral(": \"%1\"%2")
                      .arg(QString::fromUtf8(textPreview_),
                           textEnd_ - textOffset_ > TextPreviewChars ? QStringLiteral(" ...") : QString());
    }
    const qint64 offset = textOffset_;
    const qint64 length = textEnd_ - textOffset_;
    textOffset_ = -1;
    textChars_ = 0;
    textFeeds_ = 0;
    textPreview_.clear();
    addEvent(PrinterEvent::Kind::Done, offset, length, QStringLiteral("text: %1%2").arg(what, preview));
}

void VirtualPrinter::text(uchar c)
{
    if (textOffset_ < 0)
        textOffset_ = pos_ - 1;
    textEnd_ = pos_;
    ++textChars_;
    if (textPreview_.size() < TextPreviewChars) {
        const char32_t ch = composer_->characterOf(c);
        textPreview_ += QString::fromUcs4(&ch, 1).toUtf8();
    }
    composer_->character(c); // a full line prints by itself, as on a printer
}

// HT and CR: part of the text run in the report, no character of their own.
void VirtualPrinter::textControl(const char* shown)
{
    if (textOffset_ < 0)
        textOffset_ = pos_ - 1;
    textEnd_ = pos_;
    if (textPreview_.size() < TextPreviewChars)
        textPreview_ += shown;
}

void VirtualPrinter::lineFeed()
{
    if (textOffset_ < 0)
        textOffset_ = pos_ - 1;
    textEnd_ = pos_;
    ++textFeeds_;
    if (textPreview_.size() < TextPreviewChars)
        textPreview_ += "\\n";
    composer_->lineFeed();
}

// What the composer prints goes onto the paper here; a receipt that would grow past its bound is
// cut first, and a single feed is never more than the bound.
void VirtualPrinter::printDots(const DotImage& dots, int advance)
{
    const int need = std::clamp(std::max(advance, dots.height()), 0, MaxReceiptHeight);
    makeRoom(need);
    paper_->drawDots(dots);
    paper_->feed(std::min(advance, MaxReceiptHeight - paper_->height()));
}

// An image or a cut in the middle of a line: the characters before it are printed first, so that
// nothing sent is hidden; printers differ here, hence the warning.
bool VirtualPrinter::printPendingLine(const char* before)
{
    if (composer_->lineEmpty())
        return false;
    addEvent(PrinterEvent::Kind::Warning, commandOffset_, 0,
             QStringLiteral("%1 character(s) waiting for a line feed printed before %2")
                 .arg(composer_->lineCharacters())
                 .arg(QLatin1String(before)));
    composer_->printLine();
    return true;
}

void VirtualPrinter::makeRoom(int dots)
{
    if (paper_->empty() || paper_->height() + dots <= MaxReceiptHeight)
        return;
    addEvent(PrinterEvent::Kind::Warning, pos_ - 1, 0,
             QStringLiteral("the receipt reached %1 dots without a cut: cut here to keep it in bounds")
                 .arg(paper_->height()));
    emitReceipt(true);
}

void VirtualPrinter::printImage(const BitImage& image, int mode, const QString& what)
{
    const int scaleX = (mode & 1) ? 2 : 1;
    const int scaleY = (mode & 2) ? 2 : 1;
    const int width = image.width * scaleX;
    const int height = image.height * scaleY;
    makeRoom(height);
    paper_->drawImage(image, scaleX, scaleY);
    paper_->feed(height);
    if (width > paper_->width()) {
        addEvent(PrinterEvent::Kind::Warning, commandOffset_, 0,
                 QStringLiteral("%1 is %2 dots wide as printed, the paper %3: cut at the paper edge")
                     .arg(what)
                     .arg(width)
                     .arg(paper_->width()));
    }
}

void VirtualPrinter::cut(const QString& name)
{
    printPendingLine("the cut");
    if (paper_->empty()) {
        addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
                 name + QStringLiteral(": cut with nothing printed since the last one, no receipt"));
        return;
    }
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name +
                 QStringLiteral(": cut, receipt %1, %2")
                     .arg(report_.receipts + report_.receiptsNotDrawn + 1)
                     .arg(sizeText(paper_->width(), paper_->height())) +
                 notDrawn());
    emitReceipt(true);
}

QString VirtualPrinter::notDrawn() const
{
    if (report_.receipts < options_.maxReceipts)
        return {};
    return QStringLiteral(", not drawn (at most %1 receipt(s) are drawn per stream)").arg(options_.maxReceipts);
}

void VirtualPrinter::emitReceipt(bool cut)
{
    if (paper_->empty())
        return;
    if (report_.receipts >= options_.maxReceipts) {
        paper_->take();
        ++report_.receiptsNotDrawn;
        return;
    }
    Receipt receipt{paper_->take(), cut, pos_};
    ++report_.receipts;
    paper_->setDrawing(report_.receipts < options_.maxReceipts);
    if (sink_)
        sink_(std::move(receipt));
    else
        kept_.append(std::move(receipt));
}

void VirtualPrinter::initialise()
{
    QString text = QStringLiteral("ESC @: printer initialised");
    if (!composer_->lineEmpty())
        text += QStringLiteral(", %1 character(s) waiting for a line feed dropped").arg(composer_->lineCharacters());
    if (download_)
        text += QStringLiteral(", download image cleared");
    composer_->initialise();
    download_.reset();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(), text);
}

void VirtualPrinter::nvPrint()
{
    state_ = State::Ground;
    const int n = params_[0];
    const uchar m = params_[1];
    const QString name = QStringLiteral("FS p %1 %2").arg(n).arg(m);
    const std::optional<int> mode = printMode(m);
    if (!mode) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": the print mode must be 0 to 3 (or 48 to 51); nothing printed"));
        return;
    }
    const QList<BitImage>& images = nv_.images();
    if (n < 1 || n > images.size()) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name +
                     QStringLiteral(": NV image %1 is not defined (the NV memory holds %2 image(s)); nothing printed")
                         .arg(n)
                         .arg(images.size()));
        return;
    }
    printPendingLine("the NV image");
    const BitImage image = images[n - 1];
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": NV image %1 printed, %2, %3")
                        .arg(n)
                        .arg(sizeText(image.width, image.height), QLatin1String(ModeNames[*mode])));
    printImage(image, *mode, QStringLiteral("NV image %1").arg(n));
}

void VirtualPrinter::nvDefineCount()
{
    const int n = params_[0];
    if (n == 0) {
        state_ = State::Ground;
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("FS q 0: the image count must be 1 to 255; NV memory unchanged"));
        return;
    }
    nvCount_ = n;
    nvIndex_ = 0;
    nvImages_.clear();
    nvStored_ = 0;
    nvProblems_.clear();
    nvProblemsLeftOut_ = 0;
    expectParams(State::NvDefineHeader, 4);
}

void VirtualPrinter::nvDefineHeader()
{
    const int x = params_[0] | (params_[1] << 8);
    const int y = params_[2] | (params_[3] << 8);
    const qint64 size = qint64(x) * y * 8;
    const int number = nvIndex_ + 1;
    auto problem = [this](const QString& text) {
        if (nvProblems_.size() < ProblemsShown)
            nvProblems_.append(text);
        else
            ++nvProblemsLeftOut_;
    };
    if (x < 1 || x > NvLimits::MaxWidthUnits)
        problem(QStringLiteral("image %1 is %2 units of 8 dots wide (1 to 1023)").arg(number).arg(x));
    if (y < 1 || y > NvLimits::MaxHeightUnits)
        problem(QStringLiteral("image %1 is %2 units of 8 dots high (1 to 288)").arg(number).arg(y));
    if (nvProblems_.isEmpty() && nvStored_ + size > options_.nvCapacity) {
        problem(QStringLiteral("from image %1 on the images hold more than the NV capacity of %2")
                    .arg(number)
                    .arg(byteCount(options_.nvCapacity)));
    }
    dataFilled_ = 0;
    dataLeft_ = size;
    if (nvProblems_.isEmpty()) {
        nvImages_.append(BitImage(x * 8, y * 8));
        dataTarget_ = &nvImages_.last().columns;
        nvStored_ += size;
    } else {
        // Refused already: the rest is read without being kept.
        nvImages_ = {};
        dataTarget_ = nullptr;
    }
    state_ = State::NvDefineData;
    if (dataLeft_ == 0)
        nvDefineImageDone();
}

void VirtualPrinter::nvDefineImageDone()
{
    dataTarget_ = nullptr;
    if (++nvIndex_ < nvCount_) {
        expectParams(State::NvDefineHeader, 4);
        return;
    }
    nvDefineDone();
}

void VirtualPrinter::nvDefineDone()
{
    state_ = State::Ground;
    const QString name = QStringLiteral("FS q %1").arg(nvCount_);
    if (!nvProblems_.isEmpty()) {
        QString text =
            name + QStringLiteral(" refused, NV memory unchanged: ") + nvProblems_.join(QStringLiteral("; "));
        if (nvProblemsLeftOut_ > 0)
            text += QStringLiteral("; %1 more").arg(nvProblemsLeftOut_);
        nvProblems_.clear();
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(), text);
        return;
    }
    QStringList sizes;
    for (qsizetype i = 0; i < std::min<qsizetype>(nvImages_.size(), SizesShown); ++i)
        sizes.append(QStringLiteral("%1 x %2").arg(nvImages_[i].width).arg(nvImages_[i].height));
    if (nvImages_.size() > SizesShown)
        sizes.append(QStringLiteral("..."));
    const QString done = name + QStringLiteral(": %1 NV image(s) defined (%2 dots), %3 of data")
                                    .arg(nvImages_.size())
                                    .arg(sizes.join(QStringLiteral(", ")), byteCount(nvStored_));
    QString error;
    const bool saved = nv_.replace(std::exchange(nvImages_, {}), &error);
    nvWritten(done, saved, error);
}

void VirtualPrinter::nvWritten(const QString& done, bool saved, const QString& saveError)
{
    ++report_.nvWrites;
    const int today = nv_.writesInLastDay();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             done + QStringLiteral("; NV write %1 in the last 24 hours, %2 in all").arg(today).arg(nv_.totalWrites()));
    if (!saved) {
        addEvent(PrinterEvent::Kind::Warning, commandOffset_, 0,
                 QStringLiteral("the NV memory could not be kept in %1 (%2): a restart will not have it")
                     .arg(nv_.folder(), saveError));
    }
    if (today >= 10) {
        addEvent(PrinterEvent::Kind::Warning, commandOffset_, 0,
                 QStringLiteral("%1 NV writes in the last 24 hours: printer makers advise fewer than 10 a day, "
                                "as NV memory wears with every write")
                     .arg(today));
    }
}

void VirtualPrinter::downloadHeader()
{
    const int x = params_[0];
    const int y = params_[1];
    const qint64 size = qint64(x) * y * 8;
    downloadProblem_.clear();
    if (x < 1)
        downloadProblem_ = QStringLiteral("the width must be 1 to 255 units of 8 dots");
    else if (y < 1 || y > DownloadLimits::MaxHeightUnits)
        downloadProblem_ = QStringLiteral("the height must be 1 to 48 units of 8 dots");
    else if (x * y > DownloadLimits::MaxUnits)
        downloadProblem_ = QStringLiteral("width times height is %1 units, more than 1536").arg(x * y);
    dataFilled_ = 0;
    dataLeft_ = size;
    if (downloadProblem_.isEmpty()) {
        downloadPending_ = BitImage(x * 8, y * 8);
        dataTarget_ = &downloadPending_->columns;
    } else {
        downloadPending_.reset();
        dataTarget_ = nullptr;
    }
    state_ = State::DownloadData;
    if (dataLeft_ == 0)
        downloadDone();
}

void VirtualPrinter::downloadDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const QString name = QStringLiteral("GS * %1 %2").arg(params_[0]).arg(params_[1]);
    if (!downloadProblem_.isEmpty()) {
        QString text = name + QStringLiteral(" refused: ") + downloadProblem_;
        const qint64 data = commandLength() - 4;
        if (data > 0)
            text += QStringLiteral("; its %1 of data read and dropped").arg(byteCount(data));
        text += download_ ? QStringLiteral("; the download image stays as it was")
                          : QStringLiteral("; no download image is defined");
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(), text);
        return;
    }
    download_ = std::move(downloadPending_);
    downloadPending_.reset();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": download image defined, %1").arg(sizeText(download_->width, download_->height)));
}

void VirtualPrinter::downloadPrint()
{
    state_ = State::Ground;
    const uchar m = params_[0];
    const QString name = QStringLiteral("GS / %1").arg(m);
    const std::optional<int> mode = printMode(m);
    if (!mode) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": the print mode must be 0 to 3 (or 48 to 51); nothing printed"));
        return;
    }
    if (!download_) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": no download image is defined; nothing printed"));
        return;
    }
    printPendingLine("the download image");
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": download image printed, %1, %2")
                        .arg(sizeText(download_->width, download_->height), QLatin1String(ModeNames[*mode])));
    printImage(*download_, *mode, QStringLiteral("the download image"));
}

// Neither the key nor the bytes received in its place ever reach the report: the key is a secret.
void VirtualPrinter::clearKeyDone()
{
    state_ = State::Ground;
    const bool match = sameKey(key_, options_.nvClearKey);
    wipe(key_);
    if (!match) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("NV clear (ESC Z): the key does not match; nothing cleared"));
        return;
    }
    const qsizetype removed = nv_.images().size();
    QString error;
    const bool saved = nv_.clear(&error);
    nvWritten(
        QStringLiteral("NV clear (ESC Z and the key): NV bit image area cleared, %1 image(s) removed").arg(removed),
        saved, error);
}

// ---- Commands of the table: text, layout, cuts, barcodes, QR codes and column images ----------

bool VirtualPrinter::startCommand(uchar first, uchar second)
{
    const char name[] = {char(first), char(second)};
    commandName_ = QByteArray(name, 2);
    bool more = false;
    if (const EscPosCommands::Command* command = EscPosCommands::match(commandName_, &more))
        return beginCommand(command);
    if (!more)
        return false;
    state_ = State::CommandName;
    return true;
}

void VirtualPrinter::commandName(uchar byte)
{
    commandName_ += char(byte);
    state_ = State::Ground;
    bool more = false;
    const EscPosCommands::Command* command = EscPosCommands::match(commandName_, &more);
    if (command && beginCommand(command))
        return;
    if (more) {
        state_ = State::CommandName;
        return;
    }
    unknown(commandOffset_, commandName_);
}

bool VirtualPrinter::beginCommand(const EscPosCommands::Command* command)
{
    using EscPosCommands::Form;
    using EscPosCommands::Id;
    command_ = command;
    commandData_.clear();
    switch (command->form) {
    case Form::Fixed:
        if (command->params == 0) {
            state_ = State::Ground;
            tableCommandDone();
        } else {
            expectParams(State::TableParams, command->params);
        }
        return true;
    case Form::NulTerminated:
        state_ = State::TableNul;
        return true;
    case Form::Sized:
        expectParams(State::SizedLength, 2);
        return true;
    case Form::Own:
        break;
    }
    switch (command->id) {
    case Id::ColumnImage:
        expectParams(State::ColumnImageParams, 3);
        return true;
    case Id::Cut:
        expectParams(State::CutMode, 1);
        return true;
    case Id::Barcode:
        expectParams(State::BarcodeKind, 1);
        return true;
    default:
        return false; // read by the states of their own above
    }
}

void VirtualPrinter::expectData(State state, qint64 length, qsizetype keep)
{
    commandData_ = QByteArray(qsizetype(std::min<qint64>(length, keep)), '\0');
    dataTarget_ = &commandData_;
    dataFilled_ = 0;
    dataLeft_ = length;
    state_ = state;
}

void VirtualPrinter::commandDone(int kind, const QString& text)
{
    PrinterEvent::Kind event = PrinterEvent::Kind::Done;
    if (kind == int(ReceiptComposer::Kind::Refused))
        event = PrinterEvent::Kind::Refused;
    else if (kind == int(ReceiptComposer::Kind::Warning))
        event = PrinterEvent::Kind::Warning;
    addEvent(event, commandOffset_, commandLength(), text);
}

void VirtualPrinter::tableCommandDone()
{
    using EscPosCommands::Id;
    state_ = State::Ground;
    const auto p = [this](int i) { return int(params_[size_t(i)]); };
    QString name = QLatin1String(command_->words);
    if (command_->form == EscPosCommands::Form::Fixed) {
        for (int i = 0; i < command_->params; ++i)
            name += QStringLiteral(" %1").arg(p(i));
    }
    ReceiptComposer& c = *composer_;
    ReceiptComposer::Outcome o;
    switch (command_->id) {
    case Id::PrintMode:
        o = c.printMode(p(0));
        break;
    case Id::RightSpacing:
        o = c.rightSpacing(p(0));
        break;
    case Id::Underline:
        o = c.underline(p(0));
        break;
    case Id::DefaultLineSpacing:
        o = c.defaultLineSpacing();
        break;
    case Id::LineSpacing:
        o = c.lineSpacing(p(0));
        break;
    case Id::Justify:
        o = c.justify(p(0));
        break;
    case Id::FeedLines:
        o = c.feedLines(p(0));
        break;
    case Id::Bold:
        o = c.bold(p(0), false);
        break;
    case Id::DoubleStrike:
        o = c.bold(p(0), true);
        break;
    case Id::FeedDots:
        o = c.feedDots(p(0));
        break;
    case Id::Font:
        o = c.font(p(0));
        break;
    case Id::CodeTable:
        o = c.codeTable(p(0));
        break;
    case Id::TabStops:
        o = c.tabStops(commandData_);
        break;
    case Id::CharacterSize:
        o = c.characterSize(p(0));
        break;
    case Id::Reverse:
        o = c.reverse(p(0));
        break;
    case Id::LeftMargin:
        o = c.leftMargin(p(0) + p(1) * 256);
        break;
    case Id::AreaWidth:
        o = c.areaWidth(p(0) + p(1) * 256);
        break;
    case Id::BarcodeHeight:
        o = c.barcodeHeight(p(0));
        break;
    case Id::BarcodeWidth:
        o = c.barcodeWidth(p(0));
        break;
    case Id::HriPosition:
        o = c.hriPosition(p(0));
        break;
    case Id::HriFont:
        o = c.hriFont(p(0));
        break;
    case Id::PanelButtons:
        o.text = (p(0) & 1) ? QStringLiteral("panel buttons disabled") : QStringLiteral("panel buttons enabled");
        break;
    case Id::DrawerKick:
        if (p(0) != 0 && p(0) != 1 && p(0) != 48 && p(0) != 49) {
            o = {ReceiptComposer::Kind::Refused, QStringLiteral("the drawer connector pin must be 0, 1, 48 or 49")};
        } else {
            o.text = QStringLiteral("cash drawer kick on connector pin %1, %2 ms on, %3 ms off (nothing printed)")
                         .arg((p(0) & 1) ? 5 : 2)
                         .arg(p(1) * 2)
                         .arg(p(2) * 2);
        }
        break;
    case Id::PeripheralDevice:
        o.text = QStringLiteral("peripheral device %1 selected (accepted)").arg(p(0));
        break;
    case Id::KanjiOn:
        o.text = QStringLiteral("Kanji mode on (accepted; this printer prints single bytes only)");
        break;
    case Id::KanjiOff:
        o.text = QStringLiteral("Kanji mode off");
        break;
    default:
        return;
    }
    commandDone(int(o.kind), name + QStringLiteral(": ") + o.text);
}

void VirtualPrinter::tableNul(uchar byte)
{
    if (byte == 0) {
        tableCommandDone();
        return;
    }
    if (commandData_.size() >= command_->params) {
        // More than the command takes: it ends before this byte, which is read as what follows.
        --pos_;
        tableCommandDone();
        ++pos_;
        step(byte);
        return;
    }
    commandData_ += char(byte);
}

void VirtualPrinter::sizedLength()
{
    commandDataLength_ = params_[0] + params_[1] * 256;
    if (commandDataLength_ == 0) {
        state_ = State::Ground;
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("%1 with no parameters: nothing done").arg(QLatin1String(command_->words)));
        return;
    }
    expectData(State::SizedData, commandDataLength_, SizedKept);
}

void VirtualPrinter::sizedDataDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const QString name = QLatin1String(command_->words);
    if (commandData_.size() < 2) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": 1 parameter byte, too few for cn and fn; nothing done"));
        return;
    }
    const int cn = uchar(commandData_[0]);
    const int fn = uchar(commandData_[1]);
    if (cn == 49 && fn == 80 && commandDataLength_ - 3 > QrDataMost) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": QR code data of %1, more than the 7089 a QR code holds; read and dropped, "
                                       "the stored data stays as it was")
                            .arg(byteCount(commandDataLength_ - 3)));
        return;
    }
    const ReceiptComposer::Outcome o = composer_->twoDimensionalCode(cn, fn, QByteArrayView(commandData_).sliced(2));
    commandDone(int(o.kind), name + QStringLiteral(" %1 %2: ").arg(cn).arg(fn) + o.text);
}

void VirtualPrinter::columnImageHeader()
{
    const int m = params_[0];
    const int columns = params_[1] + params_[2] * 256;
    const int bytes = ReceiptComposer::columnImageBytes(m, columns);
    if (bytes < 0) {
        // As printers do with an unknown mode: the count bytes and what follows are read as text.
        const uchar rest[] = {params_[1], params_[2]};
        state_ = State::Ground;
        pos_ -= 2;
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("ESC * %1: the mode must be 0, 1, 32 or 33; what follows is read as text").arg(m));
        for (uchar b : rest) {
            ++pos_;
            step(b);
        }
        return;
    }
    commandDataLength_ = bytes;
    // Columns past the paper are read and dropped.
    expectData(State::ColumnImageData, bytes, qsizetype(options_.paperWidth + 1) * 3);
    if (bytes == 0)
        columnImageDone();
}

void VirtualPrinter::columnImageDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const int m = params_[0];
    const int columns = params_[1] + params_[2] * 256;
    const ReceiptComposer::Outcome o = composer_->columnImage(m, columns, commandData_);
    commandDone(int(o.kind), QStringLiteral("ESC * %1 %2 %3: ").arg(m).arg(params_[1]).arg(params_[2]) + o.text);
}

void VirtualPrinter::cutMode()
{
    const int m = params_[0];
    state_ = State::Ground;
    if (m == 0 || m == 48 || m == 1 || m == 49) {
        cut(QStringLiteral("GS V %1 (%2 cut)")
                .arg(m)
                .arg(m == 0 || m == 48 ? QStringLiteral("full") : QStringLiteral("partial")));
    } else if (m == 65 || m == 66) {
        expectParams(State::CutFeed, 1);
        params_[1] = uchar(m);
    } else {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("GS V %1: no such cut (0, 1, 48, 49, 65 or 66); nothing cut").arg(m));
    }
}

void VirtualPrinter::cutFeed()
{
    state_ = State::Ground;
    const int n = params_[0];
    const int m = params_[1];
    printPendingLine("the cut");
    composer_->feedBeforeCut(n);
    cut(QStringLiteral("GS V %1 %2 (fed %3 dot(s), then a %4 cut)")
            .arg(m)
            .arg(n)
            .arg(n)
            .arg(m == 65 ? QStringLiteral("full") : QStringLiteral("partial")));
}

void VirtualPrinter::barcodeKind()
{
    const int m = params_[0];
    barcodeKind_ = m;
    if (m <= 6) {
        commandData_.clear();
        state_ = State::BarcodeNul;
    } else if (m >= 65 && m <= 73) {
        expectParams(State::BarcodeCount, 1);
    } else {
        state_ = State::Ground;
        addEvent(
            PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
            QStringLiteral("GS k %1: no barcode system %1 (0 to 6, 65 to 73); what follows is read as text").arg(m));
    }
}

void VirtualPrinter::barcodeNul(uchar byte)
{
    if (byte == 0) {
        barcodeDone();
        return;
    }
    if (commandData_.size() >= BarcodeDataMost) {
        // No NUL where a printer stops looking for it: refused, and this byte read as what follows.
        state_ = State::Ground;
        --pos_;
        addEvent(
            PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
            QStringLiteral("GS k %1: no NUL within %2 bytes of data; nothing printed, what follows is read as text")
                .arg(barcodeKind_)
                .arg(BarcodeDataMost));
        ++pos_;
        step(byte);
        return;
    }
    commandData_ += char(byte);
}

void VirtualPrinter::barcodeCount()
{
    const int n = params_[0];
    if (n == 0) {
        state_ = State::Ground;
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("GS k %1 0: no data; nothing printed").arg(barcodeKind_));
        return;
    }
    commandDataLength_ = n;
    expectData(State::BarcodeData, n, n);
}

void VirtualPrinter::barcodeDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    QString name = QStringLiteral("GS k %1").arg(barcodeKind_);
    if (barcodeKind_ >= 65)
        name += QStringLiteral(" %1").arg(commandData_.size());
    const ReceiptComposer::Outcome o = composer_->barcode(barcodeKind_, commandData_);
    commandDone(int(o.kind), name + QStringLiteral(": ") + o.text);
}

// ---- Answers and the graphics commands ---------------------------------------------------------

void VirtualPrinter::answer(const QByteArray& bytes, const QString& what)
{
    QByteArray sent = bytes;
    QString how = QStringLiteral("answered %1").arg(hexBytes(bytes));
    switch (options_.answers) {
    case VirtualPrinterOptions::Answers::Normal:
        break;
    case VirtualPrinterOptions::Answers::Never:
        sent.clear();
        how = QStringLiteral("not answered (this printer never answers)");
        break;
    case VirtualPrinterOptions::Answers::Garbage:
        sent = QByteArray("\x37\x31zz", 4) + '\0';
        how = QStringLiteral("answered with garbage %1 (this printer garbles its answers)").arg(hexBytes(sent));
        break;
    }
    if (!sent.isEmpty()) {
        ++report_.answers;
        if (answerSink_)
            answerSink_(sent);
    }
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(), QStringLiteral("%1: %2").arg(what, how));
}

void VirtualPrinter::realTimeStatus()
{
    state_ = State::Ground;
    const int n = params_[0];
    const QString name = QStringLiteral("DLE EOT %1").arg(n);
    if (n < 1 || n > 4) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": n must be 1 to 4; not answered"));
        return;
    }
    const char* const what[] = {"", "printer status: on line", "off-line cause: none, cover closed",
                                "error cause: none", "paper roll: paper present"};
    answer(QByteArray(1, HealthyStatus), name + QStringLiteral(" (%1)").arg(QLatin1String(what[n])));
}

void VirtualPrinter::paperStatus()
{
    state_ = State::Ground;
    const int n = params_[0];
    const QString name = QStringLiteral("GS r %1").arg(n);
    if (n != 1 && n != 2 && n != '1' && n != '2') {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": n must be 1, 2, 49 or 50; not answered"));
        return;
    }
    answer(QByteArray(1, PaperPresent),
           name + (n == 1 || n == '1' ? QStringLiteral(" (paper sensor: paper present)")
                                      : QStringLiteral(" (drawer kick-out connector: low)")));
}

void VirtualPrinter::graphicsLength()
{
    graphicsBody_ = 0;
    for (int i = graphicsLengthBytes_ - 1; i >= 0; --i)
        graphicsBody_ = graphicsBody_ * 256 + params_[size_t(i)];
    graphicsHead_.clear();
    if (graphicsBody_ == 0) {
        state_ = State::Ground;
        addEvent(
            PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
            QStringLiteral("%1 with no parameters: nothing done").arg(graphicsLengthBytes_ == 4 ? "GS 8 L" : "GS ( L"));
        return;
    }
    state_ = State::GraphicsHead;
}

// The rest of a body that is not kept: read and dropped, then reported as text says.
void VirtualPrinter::graphicsSkipDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(), graphicsSkipText_);
}

void VirtualPrinter::graphicsHeadDone()
{
    const QString name = graphicsLengthBytes_ == 4 ? QStringLiteral("GS 8 L") : QStringLiteral("GS ( L");
    const auto head = [this](int i) { return i < graphicsHead_.size() ? uchar(graphicsHead_[i]) : uchar(0); };
    const qint64 rest = graphicsBody_ - graphicsHead_.size();
    auto refuse = [&](const QString& why) {
        graphicsSkipText_ = why;
        dataLeft_ = rest;
        dataTarget_ = nullptr;
        state_ = State::GraphicsSkip;
        if (dataLeft_ == 0)
            graphicsSkipDone();
    };
    const int m = head(0);
    const int fn = head(1);
    const QString function = QStringLiteral("%1 function %2").arg(name).arg(fn);
    if (graphicsBody_ < 2 || m != 0x30) {
        refuse(QStringLiteral("%1 with m = %2: not understood; its %3 read and dropped")
                   .arg(name)
                   .arg(m)
                   .arg(byteCount(graphicsBody_)));
        return;
    }
    auto exact = [&](qint64 length) {
        if (graphicsBody_ == length)
            return true;
        refuse(QStringLiteral("%1: %2 parameter bytes where it takes %3; nothing done")
                   .arg(function)
                   .arg(graphicsBody_)
                   .arg(length));
        return false;
    };
    state_ = State::Ground;
    switch (fn) {
    case 0:
    case 0x30:
        if (exact(2))
            answer(QByteArray("\x37\x30", 2) + QByteArray::number(options_.nvGraphicsCapacity) + '\0',
                   function +
                       QStringLiteral(" (total NV graphics capacity: %1)").arg(byteCount(options_.nvGraphicsCapacity)));
        return;
    case 3:
    case 0x33: {
        if (!exact(2))
            return;
        const qsizetype free = std::max<qsizetype>(0, options_.nvGraphicsCapacity - nv_.graphicsBytes());
        answer(QByteArray("\x37\x31", 2) + QByteArray::number(free) + '\0',
               function + QStringLiteral(" (remaining NV graphics capacity: %1)").arg(byteCount(free)));
        return;
    }
    case 0x40:
        if (!exact(4))
            return;
        if (head(2) != 'K' || head(3) != 'C') {
            addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                     function + QStringLiteral(": d1 d2 must be \"KC\"; not answered"));
            return;
        }
        keyBlocks_.clear();
        {
            QByteArray block;
            int inBlock = 0;
            for (const auto& entry : nv_.graphics()) {
                if (inBlock == KeysPerBlock) {
                    keyBlocks_.append(block);
                    block.clear();
                    inBlock = 0;
                }
                block += entry.first;
                ++inBlock;
            }
            keyBlocks_.append(block);
        }
        keyBlockAt_ = 0;
        keyListBlock();
        return;
    case 0x41: {
        if (!exact(5))
            return;
        if (head(2) != 'C' || head(3) != 'L' || head(4) != 'R') {
            addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                     function + QStringLiteral(": d1 d2 d3 must be \"CLR\"; nothing deleted"));
            return;
        }
        const size_t removed = nv_.graphics().size();
        QString error;
        const bool saved = nv_.deleteAllGraphics(&error);
        nvWritten(function + QStringLiteral(": every NV graphics image deleted, %1 in all").arg(removed), saved, error);
        return;
    }
    case 0x42: {
        if (!exact(4))
            return;
        const QByteArray key = graphicsHead_.mid(2, 2);
        if (!nv_.graphics().count(key)) {
            addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
                     function + QStringLiteral(": no NV graphics under key %1, nothing deleted").arg(shownKey(key)));
            return;
        }
        QString error;
        const bool saved = nv_.deleteGraphic(key, &error);
        nvWritten(function + QStringLiteral(": NV graphics %1 deleted").arg(shownKey(key)), saved, error);
        return;
    }
    case 0x45: {
        if (!exact(6))
            return;
        const QByteArray key = graphicsHead_.mid(2, 2);
        const int x = head(4);
        const int y = head(5);
        if (x < 1 || x > 2 || y < 1 || y > 2) {
            addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                     function + QStringLiteral(" %1: x and y must be 1 or 2; nothing printed").arg(shownKey(key)));
            return;
        }
        const auto found = nv_.graphics().find(key);
        if (found == nv_.graphics().end()) {
            addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                     function + QStringLiteral(": no NV graphics under key %1; nothing printed").arg(shownKey(key)));
            return;
        }
        printPendingLine("the NV graphics");
        const NvGraphic graphic = found->second;
        addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
                 function + QStringLiteral(": NV graphics %1 printed, %2, %3 x %4")
                                .arg(shownKey(key), sizeText(graphic.width, graphic.height))
                                .arg(x)
                                .arg(y));
        printGraphic(graphic, x, y, QStringLiteral("NV graphics %1").arg(shownKey(key)));
        return;
    }
    case 0x43: {
        if (graphicsBody_ < GraphicsHeadMost) {
            refuse(function + QStringLiteral(": %1 parameter bytes, fewer than a definition takes; nothing defined")
                                  .arg(graphicsBody_));
            return;
        }
        const QByteArray key = graphicsHead_.mid(3, 2);
        const int width = head(6) | (head(7) << 8);
        const int height = head(8) | (head(9) << 8);
        const qint64 size = qint64((width + 7) / 8) * height;
        const QString what = function + QStringLiteral(" %1").arg(shownKey(key));
        QString problem;
        if (head(2) != 0x30 || head(5) != 1 || head(10) != 0x31)
            problem = QStringLiteral("only one-colour raster definitions (a = 48, b = 1, c = 49) are taken");
        else if (uchar(key[0]) < 0x20 || uchar(key[0]) > 0x7e || uchar(key[1]) < 0x20 || uchar(key[1]) > 0x7e)
            problem = QStringLiteral("key codes are 32 to 126");
        else if (width < 1 || width > NvGraphicsLimits::MaxWidth || height < 1 || height > NvGraphicsLimits::MaxHeight)
            problem = QStringLiteral("%1 is beyond 1 to 8192 x 1 to 2304 dots").arg(sizeText(width, height));
        else if (rest != size)
            problem = QStringLiteral("%1 take %2 of rows, the command carries %3")
                          .arg(sizeText(width, height), byteCount(size), byteCount(rest));
        if (problem.isEmpty()) {
            const auto old = nv_.graphics().find(key);
            const qsizetype used = nv_.graphicsBytes() - (old != nv_.graphics().end() ? old->second.rows.size() : 0);
            if (used + size > options_.nvGraphicsCapacity)
                problem = QStringLiteral("%1 do not fit: %2 of the NV graphics memory of %3 are free")
                              .arg(byteCount(size), byteCount(options_.nvGraphicsCapacity - used),
                                   byteCount(options_.nvGraphicsCapacity));
        }
        if (!problem.isEmpty()) {
            refuse(what + QStringLiteral(" refused, NV graphics unchanged: ") + problem);
            return;
        }
        graphicsKey_ = key;
        graphicsPending_ = std::make_unique<NvGraphic>();
        graphicsPending_->width = width;
        graphicsPending_->height = height;
        graphicsPending_->rows = QByteArray(qsizetype(size), '\0');
        dataTarget_ = &graphicsPending_->rows;
        dataFilled_ = 0;
        dataLeft_ = rest;
        state_ = State::GraphicsData;
        if (dataLeft_ == 0)
            graphicsDefineDone();
        return;
    }
    default:
        refuse(function + QStringLiteral(" is not understood; its %1 read and dropped").arg(byteCount(graphicsBody_)));
        return;
    }
}

void VirtualPrinter::graphicsDefineDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const QString name = graphicsLengthBytes_ == 4 ? QStringLiteral("GS 8 L") : QStringLiteral("GS ( L");
    NvGraphic graphic = std::move(*graphicsPending_);
    graphicsPending_.reset();
    const QString done =
        QStringLiteral("%1 function 67: NV graphics %2 defined, %3, %4")
            .arg(name, shownKey(graphicsKey_), sizeText(graphic.width, graphic.height), byteCount(graphic.rows.size()));
    QString error;
    const bool saved = nv_.defineGraphic(graphicsKey_, std::move(graphic), &error);
    nvWritten(done + QStringLiteral(", %1 free").arg(byteCount(options_.nvGraphicsCapacity - nv_.graphicsBytes())),
              saved, error);
}

void VirtualPrinter::keyListBlock()
{
    const QByteArray& keys = keyBlocks_[keyBlockAt_];
    const bool more = keyBlockAt_ + 1 < keyBlocks_.size();
    answer(QByteArray("\x37\x72", 2) + char(more ? 0x41 : 0x40) + keys + '\0',
           QStringLiteral("GS ( L function 64 (key code list, block %1 of %2: %3 key(s)%4)")
               .arg(keyBlockAt_ + 1)
               .arg(keyBlocks_.size())
               .arg(keys.size() / 2)
               .arg(more ? QStringLiteral(", waiting for ACK") : QString()));
}

// ACK, NAK or CAN after a block: the next block, the same again, or the end of the list. Any
// other byte ends the list and is read as it comes.
bool VirtualPrinter::keyListReply(uchar byte)
{
    if (byte != ACK && byte != NAK && byte != CAN) {
        keyBlockAt_ = -1;
        return false;
    }
    commandOffset_ = pos_ - 1;
    if (byte == NAK) {
        keyListBlock();
        return true;
    }
    if (byte == ACK && keyBlockAt_ + 1 < keyBlocks_.size()) {
        ++keyBlockAt_;
        keyListBlock();
        return true;
    }
    addEvent(PrinterEvent::Kind::Done, commandOffset_, 1,
             byte == ACK ? QStringLiteral("ACK: key code list ended") : QStringLiteral("CAN: key code list cancelled"));
    keyBlockAt_ = -1;
    keyBlocks_.clear();
    return true;
}

void VirtualPrinter::rasterHeader()
{
    const uchar m = params_[0];
    const int rowBytes = params_[1] | (params_[2] << 8);
    const int rows = params_[3] | (extraParam_ << 8);
    const std::optional<int> mode = printMode(m);
    rasterProblem_.clear();
    if (!mode)
        rasterProblem_ = QStringLiteral("the print mode must be 0 to 3 (or 48 to 51)");
    else if (rowBytes < 1 || rowBytes > RasterMaxRowBytes || rows < 1 || rows > RasterMaxRows)
        rasterProblem_ = QStringLiteral("%1 bytes across and %2 rows are beyond 1 to %3 and 1 to %4")
                             .arg(rowBytes)
                             .arg(rows)
                             .arg(RasterMaxRowBytes)
                             .arg(RasterMaxRows);
    rasterMode_ = mode.value_or(0);
    dataFilled_ = 0;
    dataLeft_ = qint64(rowBytes) * rows;
    if (rasterProblem_.isEmpty()) {
        rasterPending_ = std::make_unique<NvGraphic>();
        rasterPending_->width = rowBytes * 8;
        rasterPending_->height = rows;
        rasterPending_->rows = QByteArray(qsizetype(dataLeft_), '\0');
        dataTarget_ = &rasterPending_->rows;
    } else {
        rasterPending_.reset();
        dataTarget_ = nullptr;
    }
    state_ = State::RasterData;
    if (dataLeft_ == 0)
        rasterDone();
}

void VirtualPrinter::rasterDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const QString name = QStringLiteral("GS v 0 %1").arg(params_[0]);
    if (!rasterPending_) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(" refused: %1; its data read and dropped").arg(rasterProblem_));
        return;
    }
    printPendingLine("the raster image");
    const NvGraphic image = std::move(*rasterPending_);
    rasterPending_.reset();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": raster image printed, %1, %2")
                        .arg(sizeText(image.width, image.height), QLatin1String(ModeNames[rasterMode_])));
    printGraphic(image, (rasterMode_ & 1) ? 2 : 1, (rasterMode_ & 2) ? 2 : 1, QStringLiteral("the raster image"));
}

void VirtualPrinter::printGraphic(const NvGraphic& graphic, int scaleX, int scaleY, const QString& what)
{
    const int width = graphic.width * scaleX;
    const int height = graphic.height * scaleY;
    makeRoom(height);
    paper_->drawRaster(graphic, scaleX, scaleY);
    paper_->feed(height);
    if (width > paper_->width()) {
        addEvent(PrinterEvent::Kind::Warning, commandOffset_, 0,
                 QStringLiteral("%1 is %2 dots wide as printed, the paper %3: cut at the paper edge")
                     .arg(what)
                     .arg(width)
                     .arg(paper_->width()));
    }
}

void VirtualPrinter::finish()
{
    if (finished_)
        return;
    finished_ = true;
    report_.bytes = pos_;
    QString cutShort;
    switch (state_) {
    case State::Ground:
        break;
    case State::AfterEsc:
    case State::AfterGs:
    case State::AfterFs:
        cutShort = QStringLiteral("the stream ended after the first byte of a command");
        break;
    case State::NvPrintParams:
        cutShort = QStringLiteral("FS p cut short after %1: nothing printed").arg(byteCount(commandLength()));
        break;
    case State::NvDefineCount:
    case State::NvDefineHeader:
    case State::NvDefineData:
        cutShort = QStringLiteral("FS q cut short after %1").arg(byteCount(commandLength()));
        if (state_ != State::NvDefineCount)
            cutShort += QStringLiteral(", in image %1 of %2").arg(nvIndex_ + 1).arg(nvCount_);
        cutShort += QStringLiteral(": NV memory unchanged");
        break;
    case State::DownloadParams:
    case State::DownloadData:
        cutShort = QStringLiteral("GS * cut short after %1: download image unchanged").arg(byteCount(commandLength()));
        break;
    case State::DownloadPrintParam:
        cutShort = QStringLiteral("GS / cut short: nothing printed");
        break;
    case State::ClearKey:
        cutShort = QStringLiteral("NV clear (ESC Z) cut short before the whole key: nothing cleared");
        break;
    case State::CommandName:
        cutShort = QStringLiteral("the stream ended inside a command's name");
        break;
    case State::TableParams:
    case State::TableNul:
        cutShort = QStringLiteral("%1 cut short after %2: not carried out")
                       .arg(QLatin1String(command_->words), byteCount(commandLength()));
        break;
    case State::SizedLength:
    case State::SizedData:
        cutShort = QStringLiteral("%1 cut short after %2: nothing done")
                       .arg(QLatin1String(command_->words), byteCount(commandLength()));
        break;
    case State::ColumnImageParams:
    case State::ColumnImageData:
        cutShort =
            QStringLiteral("ESC * cut short after %1: the bit image is not printed").arg(byteCount(commandLength()));
        break;
    case State::CutMode:
    case State::CutFeed:
        cutShort = QStringLiteral("GS V cut short: nothing cut");
        break;
    case State::BarcodeKind:
    case State::BarcodeNul:
    case State::BarcodeCount:
    case State::BarcodeData:
        cutShort = QStringLiteral("GS k cut short after %1: nothing printed").arg(byteCount(commandLength()));
        break;
    case State::AfterDle:
    case State::AfterGsParen:
    case State::AfterGs8:
    case State::AfterGsV:
        cutShort = QStringLiteral("the stream ended inside the first bytes of a command");
        break;
    case State::RealTimeStatusParam:
    case State::PaperStatusParam:
        cutShort = QStringLiteral("a status question cut short: not answered");
        break;
    case State::GraphicsLength:
    case State::GraphicsHead:
    case State::GraphicsSkip:
        cutShort = QStringLiteral("GS ( L / GS 8 L cut short after %1: nothing done").arg(byteCount(commandLength()));
        break;
    case State::GraphicsData:
        cutShort = QStringLiteral("GS ( L / GS 8 L function 67 cut short after %1: NV graphics unchanged")
                       .arg(byteCount(commandLength()));
        break;
    case State::RasterParams:
    case State::RasterData:
        cutShort = QStringLiteral("GS v 0 cut short after %1: nothing printed").arg(byteCount(commandLength()));
        break;
    }
    commandData_.clear();
    state_ = State::Ground;
    wipe(key_);
    nvImages_ = {};
    downloadPending_.reset();
    graphicsPending_.reset();
    rasterPending_.reset();
    keyBlockAt_ = -1;
    dataTarget_ = nullptr;
    if (!cutShort.isEmpty())
        addEvent(PrinterEvent::Kind::CutShort, commandOffset_, commandLength(), cutShort);
    flushText();
    if (!composer_->lineEmpty()) {
        addEvent(PrinterEvent::Kind::Warning, pos_, 0,
                 QStringLiteral("%1 character(s) waiting for a line feed at the end: not printed")
                     .arg(composer_->lineCharacters()));
        composer_->dropLine();
    }
    if (composer_->missingGlyphs() > 0) {
        addEvent(PrinterEvent::Kind::Warning, pos_, 0,
                 QStringLiteral("%1 character(s) have no glyph in this printer's fonts: printed as a hollow box")
                     .arg(composer_->missingGlyphs()));
    }
    closeUnknown();
    if (!paper_->empty()) {
        addEvent(PrinterEvent::Kind::Done, pos_, 0,
                 QStringLiteral("the stream ended without a cut: unfinished receipt %1, %2")
                         .arg(report_.receipts + report_.receiptsNotDrawn + 1)
                         .arg(sizeText(paper_->width(), paper_->height())) +
                     notDrawn());
        emitReceipt(false);
    }
}

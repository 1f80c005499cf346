#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/ReceiptPage.h"
#include "virtualprinter/ReceiptPaper.h"
#include "virtualprinter/VirtualPrinterDetail.h"

#include <algorithm>

using namespace VirtualPrinterDetail;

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
               "%1: %2 receipt(s)%8, %3 not understood, %4 command(s) refused, %5 NV write(s), %6 warning(s)%9%7%10\n")
               .arg(byteCount(bytes))
               .arg(receipts)
               .arg(byteCount(unknownBytes))
               .arg(refused)
               .arg(nvWrites)
               .arg(warnings)
               .arg(cutShort ? QStringLiteral(", the stream ended inside a command") : QString())
               .arg(receiptsNotDrawn > 0 ? QStringLiteral(" and %1 more not drawn").arg(receiptsNotDrawn) : QString())
               .arg(answers > 0 ? QStringLiteral(", %1 answer(s)").arg(answers) : QString())
               .arg(heldBytes > 0 ? QStringLiteral(", %1 held off-line").arg(byteCount(heldBytes)) : QString());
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
    statusBackItems_ = options_.automaticStatusBack ? StatusBackAllItems : 0;
    paper_ = std::make_unique<ReceiptPaper>(options_.paperWidth, MaxReceiptHeight);
    paper_->setDrawing(options_.maxReceipts > 0);
    composer_ = std::make_unique<ReceiptComposer>(
        options_.paperWidth, [this](const DotImage& dots, int advance) { printDots(dots, advance); });
    composer_->setDrawing(options_.maxReceipts > 0);
    composer_->setDotsPerInch(options_.dotsPerInch);
    composer_->setColours(options_.colours);
    // Red goes onto its own layer of the paper; a page holds one colour, so there it prints black.
    composer_->setRedPrint([this](const DotImage& dots) {
        if (pageMode_)
            page_->drawLine(dots);
        else
            paper_->drawRed(dots);
    });
    composer_->setFonts(options_.fonts);
    page_ = std::make_unique<ReceiptPage>(options_.paperWidth);
    page_->setDrawing(options_.maxReceipts > 0);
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
    char32_t chars[2];
    const int count = composer_->decode(c, chars);
    for (int i = 0; i < count; ++i) {
        ++textChars_;
        if (textPreview_.size() < TextPreviewChars)
            textPreview_ += QString::fromUcs4(&chars[i], 1).toUtf8();
        composer_->put(chars[i]); // a full line prints by itself, as on a printer
    }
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

// What the composer prints goes onto the paper here, or into the page in page mode.
void VirtualPrinter::printDots(const DotImage& dots, int advance)
{
    if (pageMode_) {
        page_->drawLine(dots);
        page_->feed(advance);
        return;
    }
    paperDots(dots, advance);
}

// A receipt that would grow past its bound is cut first, and a single feed is never more than the
// bound.
void VirtualPrinter::paperDots(const DotImage& dots, int advance)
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
    // In page mode pictures go on the line beside the text, and a cut leaves the page alone.
    if (composer_->lineEmpty() || pageMode_)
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
    cutByCommand_ = false;
}

void VirtualPrinter::printImage(const BitImage& image, int mode, const QString& what)
{
    const int scaleX = (mode & 1) ? 2 : 1;
    const int scaleY = (mode & 2) ? 2 : 1;
    printDots(
        image.width, image.height, scaleX, scaleY, [&](int x, int y) { return image.dot(x, y); },
        [&](int left) { paper_->drawImage(image, scaleX, scaleY, left); }, what);
}

void VirtualPrinter::printDots(int width, int height, int scaleX, int scaleY, const std::function<bool(int, int)>& dot,
                               const std::function<void(int left)>& draw, const QString& what)
{
    if (pageMode_) {
        DotImage picture(width * scaleX, height * scaleY);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (dot(x, y))
                    picture.fill(x * scaleX, y * scaleY, scaleX, scaleY);
            }
        }
        pagePicture(picture);
        return;
    }
    makeRoom(height * scaleY);
    const int left = composer_->pictureLeft(width * scaleX);
    draw(left);
    paper_->feed(height * scaleY);
    if (width * scaleX > paper_->width()) {
        addEvent(PrinterEvent::Kind::Warning, commandOffset_, 0,
                 QStringLiteral("%1 is %2 dots wide as printed, the paper %3: cut at the paper edge")
                     .arg(what)
                     .arg(width * scaleX)
                     .arg(paper_->width()));
    } else if (left + width * scaleX > paper_->width()) {
        addEvent(PrinterEvent::Kind::Warning, commandOffset_, 0,
                 QStringLiteral("%1, %2 dots wide as printed, starts %3 dots in after the left margin: cut at "
                                "the paper edge of %4")
                     .arg(what)
                     .arg(width * scaleX)
                     .arg(left)
                     .arg(paper_->width()));
    }
}

void VirtualPrinter::cut(const QString& name)
{
    printPendingLine("the cut");
    if (paper_->empty()) {
        addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
                 name + QStringLiteral(": cut with nothing printed since the last one, no receipt"));
        lastCutEnd_ = pos_;
        cutByCommand_ = true;
        return;
    }
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name +
                 QStringLiteral(": cut, receipt %1, %2")
                     .arg(report_.receipts + report_.receiptsNotDrawn + 1)
                     .arg(sizeText(paper_->width(), paper_->height())) +
                 notDrawn());
    emitReceipt(true);
    lastCutEnd_ = pos_;
    cutByCommand_ = true;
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
    composer_->setDrawing(report_.receipts < options_.maxReceipts);
    page_->setDrawing(report_.receipts < options_.maxReceipts);
    if (sink_)
        sink_(std::move(receipt));
    else
        kept_.append(std::move(receipt));
}

// The commands of the table that print: text, layout, cuts, barcodes, QR codes and column images.

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/EscPosCommands.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/VirtualPrinterDetail.h"

using namespace VirtualPrinterDetail;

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

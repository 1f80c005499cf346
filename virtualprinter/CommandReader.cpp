// The reader: bytes into commands, byte by byte, whatever pieces the stream comes in.

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/EscPosCommands.h"
#include "virtualprinter/NvStore.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/ReceiptFont.h"
#include "virtualprinter/ReceiptPaper.h"
#include "virtualprinter/VirtualPrinterDetail.h"

#include <algorithm>
#include <cstring>

using namespace VirtualPrinterDetail;

void VirtualPrinter::feed(QByteArrayView bytes)
{
    if (finished_)
        return;
    if (options_.condition != VirtualPrinterOptions::Condition::Ready) {
        feedOffline(bytes);
        return;
    }
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (state_ == State::NvDefineData || state_ == State::DownloadData || state_ == State::SizedData ||
            state_ == State::ColumnImageData || state_ == State::BarcodeData || state_ == State::GraphicsData ||
            state_ == State::GraphicsSkip || state_ == State::RasterData || state_ == State::UnknownSkip) {
            at += takeData(bytes, at);
            continue;
        }
        // Looked at before the reader takes the byte, so that a real-time command is answered
        // where it stands and the reader knows whether it read it as a command.
        realTimeBytes(bytes.sliced(at, 1), pos_, state_ == State::Ground);
        ++pos_;
        step(uchar(bytes[at++]));
    }
    report_.bytes = pos_;
    closeUnknown(false); // the report reads right between pieces too
}

qsizetype VirtualPrinter::takeData(QByteArrayView bytes, qsizetype at)
{
    const qsizetype n = qsizetype(std::min<qint64>(dataLeft_, bytes.size() - at));
    // The data stays as it is: a printer answers a real-time command found in it and goes on.
    if (options_.realTimeInData)
        realTimeBytes(bytes.sliced(at, n), pos_, false);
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
        else if (state_ == State::UnknownSkip)
            unknownFunctionDone();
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
        } else if (byte == FF || byte == CAN) {
            commandOffset_ = offset;
            if (byte == FF)
                formFeed();
            else
                cancelPage();
        } else if (byte == ESC || byte == GS || byte == FS) {
            commandOffset_ = offset;
            state_ = byte == ESC ? State::AfterEsc : byte == GS ? State::AfterGs : State::AfterFs;
        } else if (byte == DLE) {
            commandOffset_ = offset;
            state_ = State::AfterDle;
        } else if ((byte == SO || byte == DC4 || byte == BEL) && options_.legacyControls) {
            commandOffset_ = offset;
            controlByte(byte);
        } else {
            const char c = char(byte);
            unknown(offset, QByteArrayView(&c, 1));
        }
        return;
    case State::AfterEsc:
    case State::AfterGs:
    case State::AfterFs: {
        const uchar first = state_ == State::AfterEsc ? ESC : state_ == State::AfterGs ? GS : FS;
        state_ = State::Ground;
        // GS (, GS 8 and GS v lead to commands read by states of their own below.
        if (first == GS && byte == '(') {
            state_ = State::AfterGsParen;
        } else if (first == GS && byte == '8') {
            state_ = State::AfterGs8;
        } else if (first == GS && byte == 'v') {
            state_ = State::AfterGsV;
        } else if (!startCommand(first, byte)) {
            const char pair[] = {char(first), char(byte)};
            unknown(commandOffset_, QByteArrayView(pair, 2));
        }
        return;
    }
    case State::AfterDle:
        state_ = State::Ground;
        if (!startCommand(DLE, byte)) {
            const char pair[] = {char(DLE), char(byte)};
            unknown(commandOffset_, QByteArrayView(pair, 2));
        }
        return;
    case State::AfterGsParen:
    case State::AfterGs8:
    case State::AfterGsV: {
        const State was = state_;
        state_ = State::Ground;
        if (was == State::AfterGsV) {
            if (byte == '0') {
                expectParams(State::RasterParams, 5);
            } else {
                const char bytes[] = {char(GS), 'v', char(byte)};
                unknown(commandOffset_, QByteArrayView(bytes, 3));
            }
            return;
        }
        if (byte == 'L') {
            graphicsLengthBytes_ = was == State::AfterGs8 ? 4 : 2;
            expectParams(State::GraphicsLength, graphicsLengthBytes_);
            return;
        }
        const char name[] = {char(GS), was == State::AfterGsParen ? '(' : '8', char(byte)};
        if (was == State::AfterGsParen) {
            if (const EscPosCommands::Command* command = EscPosCommands::match(QByteArrayView(name, 3))) {
                beginCommand(command);
                return;
            }
        }
        // A function of these families this printer does not know still says how long it is.
        skipUnknownFunction(QByteArrayView(name, 3), was == State::AfterGs8 ? 4 : 2);
        return;
    }
    case State::GraphicsHead:
        graphicsHead_.append(char(byte));
        if (graphicsHead_.size() == std::min<qint64>(graphicsBody_, GraphicsHeadMost))
            graphicsHeadDone();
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
    case State::UnknownLength:
        // GS v 0 has five parameters: the fifth goes beside the first four, in extraParam_.
        if (paramsHave_ < 4)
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
        case State::UnknownLength:
            unknownFunctionLength();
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
    case State::UnknownSkip:
        return; // taken in bulk by takeData
    }
}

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
    if (commandName_.size() == 3 && commandName_[1] == '(') {
        skipUnknownFunction(commandName_, 2);
        return;
    }
    unknown(commandOffset_, commandName_);
}

// ESC (, FS (, GS ( and GS 8 commands carry their length (pL pH, or p1 to p4 for GS 8): one this
// printer does not know is read to its end and reported, so that its parameters never print.
void VirtualPrinter::skipUnknownFunction(QByteArrayView name, int lengthBytes)
{
    commandName_ = name.toByteArray();
    expectParams(State::UnknownLength, lengthBytes);
}

void VirtualPrinter::unknownFunctionLength()
{
    qint64 length = 0;
    for (int i = paramsNeed_ - 1; i >= 0; --i)
        length = length * 256 + (i < 4 ? params_[size_t(i)] : extraParam_);
    dataTarget_ = nullptr;
    dataLeft_ = length;
    state_ = State::UnknownSkip;
    if (dataLeft_ == 0)
        unknownFunctionDone();
}

void VirtualPrinter::unknownFunctionDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const qint64 parameters = commandLength() - commandName_.size() - paramsNeed_;
    notUnderstoodCommand(QStringLiteral("%1: not understood by this printer; its %2 of parameters read and dropped")
                             .arg(commandWords(commandName_), byteCount(parameters)));
}

void VirtualPrinter::notUnderstoodCommand(const QString& text)
{
    addEvent(PrinterEvent::Kind::NotUnderstood, commandOffset_, commandLength(), text);
    report_.unknownBytes += commandLength();
}

// "GS ( Z" for the report: the prefix by its name, the other bytes as characters where printable.
QString VirtualPrinter::commandWords(QByteArrayView name)
{
    QStringList words;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const uchar b = uchar(name[i]);
        if (i == 0 && (b == ESC || b == GS || b == FS))
            words.append(QLatin1String(b == ESC ? "ESC" : b == GS ? "GS" : "FS"));
        else if (b > 0x20 && b < 0x7F)
            words.append(QString(QLatin1Char(char(b))));
        else
            words.append(QStringLiteral("0x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    }
    return words.join(QLatin1Char(' '));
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
    case Id::Initialise:
        state_ = State::Ground;
        initialise();
        return true;
    case Id::FullCut:
    case Id::PartialCut:
        state_ = State::Ground;
        cut(QLatin1String(command->words));
        return true;
    case Id::NvClear:
        wipe(key_);
        key_.reserve(options_.nvClearKey.size());
        state_ = State::ClearKey;
        return true;
    case Id::ColumnImage:
        expectParams(State::ColumnImageParams, command->params);
        return true;
    case Id::Cut:
        expectParams(State::CutMode, command->params);
        return true;
    case Id::Barcode:
        expectParams(State::BarcodeKind, command->params);
        return true;
    case Id::DownloadDefine:
        expectParams(State::DownloadParams, command->params);
        return true;
    case Id::DownloadPrint:
        expectParams(State::DownloadPrintParam, command->params);
        return true;
    case Id::PaperStatus:
        expectParams(State::PaperStatusParam, command->params);
        return true;
    case Id::NvPrint:
        expectParams(State::NvPrintParams, command->params);
        return true;
    case Id::NvDefine:
        expectParams(State::NvDefineCount, command->params);
        return true;
    case Id::RealTimeStatus:
    case Id::RealTimeRequest:
        expectParams(State::RealTimeStatusParam, command->params);
        return true;
    default:
        return false;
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
    if (kind == int(ReceiptComposer::Kind::NotUnderstood)) {
        notUnderstoodCommand(text);
        return;
    }
    PrinterEvent::Kind event = PrinterEvent::Kind::Done;
    if (kind == int(ReceiptComposer::Kind::Refused))
        event = PrinterEvent::Kind::Refused;
    else if (kind == int(ReceiptComposer::Kind::Warning))
        event = PrinterEvent::Kind::Warning;
    addEvent(event, commandOffset_, commandLength(), text);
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
    case State::UnknownLength:
    case State::UnknownSkip:
        cutShort = QStringLiteral("%1, a command this printer does not know, cut short after %2")
                       .arg(commandWords(commandName_), byteCount(commandLength()));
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
    realTime_ = RealTime::None;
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
    if (pageMode_) {
        addEvent(PrinterEvent::Kind::Warning, pos_, 0,
                 QStringLiteral("the stream ended in page mode: the page waiting for FF is not printed"));
        leavePageMode();
    }
    if (cutByCommand_ && !paper_->inked() && pos_ > lastCutEnd_) {
        // Line feeds or an initialise after the last cut, as programs send: no blank receipt.
        addEvent(PrinterEvent::Kind::Done, lastCutEnd_, pos_ - lastCutEnd_,
                 QStringLiteral("%1 after the last cut printed nothing: no receipt started")
                     .arg(byteCount(pos_ - lastCutEnd_)));
        paper_->take();
    }
    if (!paper_->empty()) {
        addEvent(PrinterEvent::Kind::Done, pos_, 0,
                 QStringLiteral("the stream ended without a cut: unfinished receipt %1, %2")
                         .arg(report_.receipts + report_.receiptsNotDrawn + 1)
                         .arg(sizeText(paper_->width(), paper_->height())) +
                     notDrawn());
        emitReceipt(false);
    }
}

// The printer's answers: real-time commands wherever they stand, automatic status, GS r and the
// key code list of GS ( L, block by block.

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/VirtualPrinterDetail.h"

#include <cstring>

using namespace VirtualPrinterDetail;

void VirtualPrinter::answer(const QByteArray& bytes, const QString& what, qint64 offset, qint64 length)
{
    QByteArray sent = bytes;
    if (options_.answers == VirtualPrinterOptions::Answers::Never)
        sent.clear();
    else if (options_.answers == VirtualPrinterOptions::Answers::Garbage)
        sent = QByteArray("\x37\x31zz", 4) + '\0';
    if (!sent.isEmpty()) {
        ++report_.answers;
        if (answerSink_)
            answerSink_(sent);
    }
    if (offset < 0) {
        offset = commandOffset_;
        length = commandLength();
    }
    // A flood of questions fills the report at once; past that the words are not even made.
    if (eventsFull()) {
        addEvent(PrinterEvent::Kind::Done, offset, length, QString());
        return;
    }
    QString how;
    switch (options_.answers) {
    case VirtualPrinterOptions::Answers::Normal:
        how = QStringLiteral("answered %1").arg(hexBytes(sent));
        break;
    case VirtualPrinterOptions::Answers::Never:
        how = QStringLiteral("not answered (this printer never answers)");
        break;
    case VirtualPrinterOptions::Answers::Garbage:
        how = QStringLiteral("answered with garbage %1 (this printer garbles its answers)").arg(hexBytes(sent));
        break;
    }
    addEvent(PrinterEvent::Kind::Done, offset, length, QStringLiteral("%1: %2").arg(what, how));
}

namespace {

using Condition = VirtualPrinterOptions::Condition;

bool offline(Condition c)
{
    return c != Condition::Ready;
}

QString conditionText(Condition c)
{
    switch (c) {
    case Condition::Ready:
        break;
    case Condition::CoverOpen:
        return QStringLiteral("off-line, cover open");
    case Condition::PaperEnd:
        return QStringLiteral("off-line, paper end");
    case Condition::Offline:
        return QStringLiteral("off-line");
    }
    return QStringLiteral("on line, cover closed, paper present");
}

} // namespace

// DLE EOT n: one byte, fixed bits 1 and 4 on. n = 1 printer (bit 3 off-line), 2 off-line cause
// (bit 2 cover open, bit 5 stopped at a paper end), 3 error cause (none here), 4 roll paper
// sensor (bits 2-3 near end, 5-6 paper end).
uchar VirtualPrinter::realTimeStatusByte(int n) const
{
    const Condition c = options_.condition;
    uchar status = RealTimeFixed;
    switch (n) {
    case 1:
        if (offline(c))
            status |= 0x08;
        break;
    case 2:
        if (c == Condition::CoverOpen)
            status |= 0x04;
        if (c == Condition::PaperEnd)
            status |= 0x20;
        break;
    case 4:
        if (c == Condition::PaperEnd)
            status |= 0x0C | 0x60;
        break;
    default:
        break;
    }
    return status;
}

// Automatic status: four bytes. First 0xx1xx00 (bit 3 off-line, bit 5 cover open), second the
// errors (none here), third the roll paper sensors (bits 0-1 near end, 2-3 paper end), fourth
// nothing this printer has.
QByteArray VirtualPrinter::statusBackBytes() const
{
    const Condition c = options_.condition;
    QByteArray out(4, '\0');
    uchar first = StatusBackFixed;
    if (offline(c))
        first |= 0x08;
    if (c == Condition::CoverOpen)
        first |= 0x20;
    out[0] = char(first);
    if (c == Condition::PaperEnd)
        out[2] = char(0x0F);
    return out;
}

// Bytes seen as they arrive, whatever the reader makes of them. A DLE starts a real-time command
// when it is read as a command, or anywhere when real-time commands count inside data; an n out
// of range ends it unanswered (the reader reports it when it read a command).
void VirtualPrinter::realTimeBytes(QByteArrayView bytes, qint64 offset, bool asCommand)
{
    const bool anywhere = options_.realTimeInData || asCommand;
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (realTime_ == RealTime::None) {
            if (!anywhere)
                return;
            const void* found = std::memchr(bytes.data() + i, DLE, size_t(bytes.size() - i));
            if (!found)
                return;
            i = static_cast<const char*>(found) - bytes.data();
        }
        const uchar byte = uchar(bytes[i]);
        const qint64 at = offset + i;
        ++i;
        switch (realTime_) {
        case RealTime::None:
            break;
        case RealTime::AfterDle:
            if (byte == EOT || byte == ENQ) {
                realTime_ = byte == EOT ? RealTime::AfterEot : RealTime::AfterEnq;
                continue;
            }
            break;
        case RealTime::AfterEot:
        case RealTime::AfterEnq: {
            const uchar command = realTime_ == RealTime::AfterEot ? EOT : ENQ;
            realTime_ = RealTime::None;
            if ((command == EOT && byte >= 1 && byte <= 4) || (command == ENQ && byte >= 1 && byte <= 2)) {
                realTimeCommand(command, byte, at);
                continue;
            }
            break;
        }
        }
        realTime_ = RealTime::None;
        if (byte == DLE && anywhere) {
            realTime_ = RealTime::AfterDle;
            realTimeOffset_ = at;
            realTimeInside_ = !asCommand;
        }
    }
}

void VirtualPrinter::realTimeCommand(uchar command, uchar n, qint64 offset)
{
    QString where;
    if (offline(options_.condition))
        where = QStringLiteral(", while off-line");
    else if (realTimeInside_)
        where = QStringLiteral(", inside another command's bytes");
    const qint64 length = offset + 1 - realTimeOffset_;
    if (command == EOT && eventsFull()) {
        answer(QByteArray(1, char(realTimeStatusByte(n))), QString(), realTimeOffset_, length);
        return;
    }
    if (command == ENQ) {
        // DLE ENQ 1 and 2 recover from an error that stopped printing (a cutter jam, say); this
        // printer has no such error, so there is nothing to do and nothing to answer.
        addEvent(PrinterEvent::Kind::Done, realTimeOffset_, length,
                 QStringLiteral("DLE ENQ %1%2: no error to recover from, nothing done").arg(n).arg(where));
        return;
    }
    const Condition c = options_.condition;
    QString what;
    switch (n) {
    case 1:
        what = offline(c) ? QStringLiteral("printer status: off-line") : QStringLiteral("printer status: on line");
        break;
    case 2:
        what = c == Condition::CoverOpen  ? QStringLiteral("off-line cause: cover open")
               : c == Condition::PaperEnd ? QStringLiteral("off-line cause: printing stopped at a paper end")
                                          : QStringLiteral("off-line cause: none, cover closed");
        break;
    case 3:
        what = QStringLiteral("error cause: none");
        break;
    default:
        what = c == Condition::PaperEnd ? QStringLiteral("paper roll: paper end")
                                        : QStringLiteral("paper roll: paper present");
        break;
    }
    answer(QByteArray(1, char(realTimeStatusByte(n))), QStringLiteral("DLE EOT %1 (%2)%3").arg(n).arg(what, where),
           realTimeOffset_, length);
}

// The reader's side of DLE EOT n and DLE ENQ n: realTimeBytes has answered them as their bytes
// came; only an n out of range is left to report.
void VirtualPrinter::realTimeStatus()
{
    state_ = State::Ground;
    const int n = params_[0];
    const bool status = commandName_.size() > 1 && uchar(commandName_[1]) == EOT;
    if (status && (n < 1 || n > 4)) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("DLE EOT %1: n must be 1 to 4; not answered").arg(n));
    } else if (!status && (n < 1 || n > 2)) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("DLE ENQ %1: n must be 1 or 2; nothing done").arg(n));
    }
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
    answer(QByteArray(1, char(PaperPresent)),
           name + (n == 1 || n == '1' ? QStringLiteral(" (paper sensor: paper present)")
                                      : QStringLiteral(" (drawer kick-out connector: low)")));
}

// GS a n: bits 0 to 3 choose the status items automatic status watches; any chosen sends the
// status at once, none turns it off.
void VirtualPrinter::automaticStatusBack(int n)
{
    statusBackItems_ = n & StatusBackAllItems;
    if (statusBackItems_ == 0) {
        addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
                 QStringLiteral("GS a %1: automatic status back off").arg(n));
        return;
    }
    sendStatusBack(QStringLiteral("GS a %1: automatic status back on").arg(n));
}

void VirtualPrinter::sendStatusBack(const QString& why)
{
    answer(statusBackBytes(), QStringLiteral("%1 (%2)").arg(why, conditionText(options_.condition)));
}

void VirtualPrinter::hostConnected()
{
    if (statusBackItems_ == 0 || finished_)
        return;
    answer(statusBackBytes(),
           QStringLiteral("automatic status back as the host connects (%1)").arg(conditionText(options_.condition)),
           pos_, 0);
}

void VirtualPrinter::setCondition(VirtualPrinterOptions::Condition condition)
{
    if (condition == options_.condition || finished_)
        return;
    const QByteArray before = statusBackBytes();
    options_.condition = condition;
    heldReported_ = false;
    const QByteArray after = statusBackBytes();
    // The bits each item covers: drawer (first byte bit 2), on-line/off-line (first byte bits 3,
    // 5, 6, second byte bit 0), errors (second byte bits 2, 3, 5, 6), paper sensor (third byte).
    const uchar masks[4][4] = {{0x04, 0, 0, 0}, {0x68, 0x01, 0, 0}, {0, 0x6C, 0, 0}, {0, 0, 0x0F, 0}};
    bool watched = false;
    for (int item = 0; item < 4; ++item) {
        if (!(statusBackItems_ & (1 << item)))
            continue;
        for (int i = 0; i < 4; ++i)
            watched = watched || ((uchar(before[i]) ^ uchar(after[i])) & masks[item][i]);
    }
    if (watched)
        answer(after, QStringLiteral("automatic status back, the status changed (%1)").arg(conditionText(condition)),
               pos_, 0);
}

// Off-line the printer takes the bytes into its buffer without carrying them out; real-time
// commands are still answered as they come.
void VirtualPrinter::feedOffline(QByteArrayView bytes)
{
    if (!heldReported_) {
        heldReported_ = true;
        addEvent(PrinterEvent::Kind::Warning, pos_, 0,
                 QStringLiteral("the printer is %1: what follows is held, not carried out; real-time commands are "
                                "still answered")
                     .arg(conditionText(options_.condition)));
    }
    realTimeBytes(bytes, pos_, true);
    pos_ += bytes.size();
    report_.heldBytes += bytes.size();
    report_.bytes = pos_;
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

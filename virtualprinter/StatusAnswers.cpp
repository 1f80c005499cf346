// The printer's answers: DLE EOT, GS r and the key code list of GS ( L, block by block.

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/VirtualPrinterDetail.h"

using namespace VirtualPrinterDetail;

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

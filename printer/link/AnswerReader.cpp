#include "printer/link/AnswerReader.h"

#include <utility>

namespace {

constexpr quint8 Xon = 0x11;
constexpr quint8 Xoff = 0x13;
constexpr quint8 Dle = 0x10;
constexpr quint8 Eot = 0x04;
// Stray bytes kept to be shown in a reason.
constexpr int StraysShown = 8;

bool asbFirst(quint8 byte)
{
    return (byte & 0x93) == 0x10;
}
bool asbFollowing(quint8 byte)
{
    return (byte & 0x90) == 0x00;
}
bool realTime(quint8 byte)
{
    return (byte & 0x93) == 0x12;
}
bool transmit(quint8 byte)
{
    return (byte & 0x90) == 0x00;
}

} // namespace

QString AutoStatus::words() const
{
    QStringList set;
    if (coverOpen())
        set.append(QStringLiteral("cover open"));
    if (paperEnd())
        set.append(QStringLiteral("paper end"));
    else if (paperNearEnd())
        set.append(QStringLiteral("paper near end"));
    if (error())
        set.append(QStringLiteral("error"));
    if (offLine())
        set.append(QStringLiteral("off line"));
    return set.isEmpty() ? QStringLiteral("on line, no fault") : set.join(QStringLiteral(", "));
}

void AnswerReader::reset()
{
    *this = AnswerReader();
}

void AnswerReader::expect(const AnswerEnd& end)
{
    awaiting_ = end;
    answer_.reset();
    failure_.clear();
    strays_ = 0;
    strayShown_.clear();
    // A block under way is the rest of an earlier answer: read to its end, dropped.
    blockWanted_ = false;
}

void AnswerReader::expectNothing()
{
    awaiting_.reset();
    blockWanted_ = false;
}

QByteArray AnswerReader::takeAnswer()
{
    QByteArray answer = answer_.value_or(QByteArray());
    if (answer_)
        ++answersTaken_;
    answer_.reset();
    return answer;
}

void AnswerReader::feed(QByteArrayView bytes)
{
    for (const char c : bytes)
        sort(quint8(c));
}

bool AnswerReader::blockHeader(quint8 byte) const
{
    // 37h: NV graphics and other settings; 3Bh, 3Dh: user settings; 5Fh: printer information.
    return byte == 0x37 || byte == 0x3b || byte == 0x3d || byte == 0x5f;
}

void AnswerReader::stray(quint8 byte)
{
    ++dropped_;
    if (!awaiting_ || answer_)
        return;
    ++strays_;
    if (strayShown_.size() < StraysShown)
        strayShown_.append(char(byte));
    if (strays_ > awaiting_->most && failure_.isEmpty()) {
        failure_ = awaiting_->kind == AnswerEnd::Kind::Block
                       ? QStringLiteral("the printer's answer did not end within %1 bytes").arg(awaiting_->most)
                       : QStringLiteral("the printer sent %1 byte(s) that answer no question (%2)")
                             .arg(strays_)
                             .arg(QString::fromLatin1(strayShown_.toHex(' ')).toUpper());
    }
}

void AnswerReader::sort(quint8 byte)
{
    // Flow control stands anywhere, inside automatic status too.
    if (byte == Xon || byte == Xoff) {
        paused_ = byte == Xoff;
        return;
    }
    const bool first = std::exchange(firstBytes_, false);
    if (asbAt_ > 0) {
        if (asbFollowing(byte)) {
            asb_.bytes[size_t(asbAt_++)] = byte;
            if (asbAt_ == 4) {
                asbAt_ = 0;
                autoStatus_ = asb_;
                ++autoStatusCount_;
                // A printer that sends it on its own keeps sending it.
                asbOn_ = true;
                asbTrying_ = false;
            }
            return;
        }
        // Not a packet after all: its first bytes were something else.
        if (std::exchange(asbTrying_, false)) {
            // The connection's first bytes only looked like one: the header is dropped, the bytes
            // after it are read as they would have been.
            const int held = asbAt_;
            asbAt_ = 0;
            ++dropped_;
            for (int i = 1; i < held; ++i)
                sort(asb_.bytes[size_t(i)]);
        } else {
            dropped_ += asbAt_;
            asbAt_ = 0;
        }
    }
    if (inBlock_) {
        const bool wanted = blockWanted_ && awaiting_ && !answer_;
        const int terminator = wanted ? awaiting_->terminator : 0;
        if (byte == terminator) {
            block_.append(char(byte));
            inBlock_ = false;
            if (wanted && failure_.isEmpty())
                answer_ = block_;
            else
                dropped_ += block_.size();
            block_.clear();
            blockWanted_ = false;
            return;
        }
        // Data of a block is printable; control bytes amid it are status sent in between.
        if (byte >= 0x20) {
            block_.append(char(byte));
            if (wanted && block_.size() >= awaiting_->most && failure_.isEmpty())
                failure_ = QStringLiteral("the printer's answer did not end within %1 bytes").arg(awaiting_->most);
            // An unasked block that never ends is let go of within the same bound.
            if (!wanted && block_.size() > 4096) {
                dropped_ += block_.size();
                block_.clear();
                inBlock_ = false;
            }
            return;
        }
    }
    if (asbFirst(byte) && (asbOn_ || first)) {
        asbTrying_ = !asbOn_;
        asb_ = AutoStatus();
        asb_.bytes[0] = byte;
        asbAt_ = 1;
        return;
    }
    const AnswerEnd::Kind kind = awaiting_ && !answer_ ? awaiting_->kind : AnswerEnd::Kind::Block;
    const bool awaiting = awaiting_ && !answer_ && failure_.isEmpty();
    if (realTime(byte)) {
        if (pendingInData_ > 0) {
            --pendingInData_;
            return;
        }
        if (awaiting && (kind == AnswerEnd::Kind::RealTimeStatus || kind == AnswerEnd::Kind::StatusByte)) {
            answer_ = QByteArray(1, char(byte));
            return;
        }
        stray(byte);
        return;
    }
    if (!inBlock_ && blockHeader(byte)) {
        inBlock_ = true;
        blockWanted_ = awaiting && kind == AnswerEnd::Kind::Block;
        block_ = QByteArray(1, char(byte));
        return;
    }
    if (transmit(byte) && awaiting &&
        (kind == AnswerEnd::Kind::TransmitStatus || kind == AnswerEnd::Kind::StatusByte)) {
        answer_ = QByteArray(1, char(byte));
        return;
    }
    stray(byte);
}

int RealTimeQuestionCounter::count(QByteArrayView bytes)
{
    int found = 0;
    for (const char c : bytes) {
        const quint8 byte = quint8(c);
        if (tail_ == 2 && byte >= 1 && byte <= 4) {
            ++found;
            tail_ = 0;
        } else if (tail_ == 1 && byte == Eot) {
            tail_ = 2;
        } else {
            tail_ = byte == Dle ? 1 : 0;
        }
    }
    return found;
}

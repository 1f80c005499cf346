#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The printer's automatic status (ASB): four bytes a printer sends on its own, once it was enabled
// and whenever its state changes. Kept for the report, never taken as an answer.
struct AutoStatus
{
    std::array<quint8, 4> bytes{};

    bool offLine() const { return bytes[0] & 0x08; }
    bool coverOpen() const { return bytes[0] & 0x20; }
    // Mechanical, cutter, unrecoverable or automatically recoverable error.
    bool error() const { return bytes[1] & 0x6c; }
    bool paperEnd() const { return bytes[2] & 0x0c; }
    bool paperNearEnd() const { return bytes[2] & 0x03; }
    // "cover open, paper end, error, off line" for what is set; "on line, no fault" otherwise.
    QString words() const;
};

// What the printer is asked and how its answer is told from everything else it sends.
struct AnswerEnd
{
    enum class Kind {
        Block,          // a header byte (37h and the like), its data, the terminator (NUL)
        RealTimeStatus, // DLE EOT n: one byte 0xx1xx10
        TransmitStatus, // GS r n: one byte 0xx0xxxx
        StatusByte,     // one byte of either kind
    };
    Kind kind = Kind::Block;
    int terminator = 0;
    // The most bytes the answer may take; as many bytes that fit no answer end the wait too.
    int most = 1;

    static AnswerEnd at(char terminator, int most) { return {Kind::Block, uchar(terminator), most}; }
    static AnswerEnd bytes(int) { return {Kind::StatusByte, -1, 1}; }
    static AnswerEnd realTimeStatus() { return {Kind::RealTimeStatus, -1, 1}; }
    static AnswerEnd transmitStatus() { return {Kind::TransmitStatus, -1, 1}; }
};

// Sorts every byte a printer sends back by the fixed bits each kind carries, as the makers'
// references list them: XON 11h and XOFF 13h; automatic status, a first byte 0xx1xx00 and three
// bytes 0xx0xxxx (XON/XOFF may stand between them); real-time status 0xx1xx10; transmit status
// (GS r) 0xx0xxxx; block answers from a header byte to NUL. Feed it the bytes as they come and say
// which answer a question waits for; it hands out that answer whole, and nothing else. A block
// never asked for is read to its end and dropped, so that its data is not taken for status.
//
// Real-time commands inside data (10 04 n in an image) are answered by most printers wherever
// they stand; the sender says how many it sent, and that many real-time answers are skipped.
//
// Bytes shaped like an automatic status header (0xx1xx00, CAN 18h among them) start a packet only
// where the printer can be sending one: once the host turned automatic status on (GS a), or once a
// whole packet came as the first bytes of the connection, as a printer that has it on by its own
// settings sends its status when the host connects. Those first bytes are held as a packet only
// while they fit one; a byte that does not fit lets them be read again as what they are. Elsewhere
// such bytes answer nothing, so a stray byte of that shape cannot swallow the answer after it.
// Bytes that fit no answer are counted and dropped; more of them than the answer may take, while
// an answer is awaited, end the wait with failure().
class AnswerReader final
{
public:
    void reset();

    // The question was just sent (or is about to be): its answer is the next of this kind.
    // Anything unfinished of an earlier answer is let go of.
    void expect(const AnswerEnd& end);
    // Nothing is awaited any more: what comes is sorted and dropped.
    void expectNothing();
    // The sender put count real-time status questions into its data.
    void realTimeQuestionsInData(int count) { pendingInData_ += count; }
    // The host turned automatic status on (GS a with an item chosen).
    void automaticStatusOn() { asbOn_ = true; }

    void feed(QByteArrayView bytes);

    bool hasAnswer() const { return answer_.has_value(); }
    // An answer is awaited and has not come yet.
    bool expecting() const { return awaiting_.has_value() && !answer_.has_value(); }
    QByteArray takeAnswer();
    // Answers taken since the reset: an answer tells that the printer worked through everything
    // sent before its question.
    int answersTaken() const { return answersTaken_; }
    // Why the awaited answer cannot be read; empty while it may still come.
    QString failure() const { return failure_; }
    // Bytes of an awaited block answer that has begun but not ended.
    int partial() const { return inBlock_ && awaiting_ ? int(block_.size()) : 0; }
    // Bytes dropped as no answer since the awaited answer was asked for, the first few of them.
    int strays() const { return strays_; }
    QByteArray strayBytes() const { return strayShown_; }

    std::optional<AutoStatus> autoStatus() const { return autoStatus_; }
    int autoStatusCount() const { return autoStatusCount_; }
    // The printer's last flow control byte was XOFF: it asks the host to hold its data.
    bool paused() const { return paused_; }
    // Real-time answers to questions in the data still to come.
    int pendingInData() const { return pendingInData_; }
    // Bytes that fit no answer, since the reset.
    qint64 dropped() const { return dropped_; }

private:
    void sort(quint8 byte);
    void stray(quint8 byte);
    bool blockHeader(quint8 byte) const;

    std::optional<AnswerEnd> awaiting_;
    std::optional<QByteArray> answer_;
    QString failure_;
    int strays_ = 0;
    QByteArray strayShown_;

    bool inBlock_ = false;
    bool blockWanted_ = false; // the block under way is the awaited answer
    QByteArray block_;

    int asbAt_ = 0;          // bytes of an automatic status packet read so far
    bool asbOn_ = false;     // packets are read as such: turned on, or one came first
    bool firstBytes_ = true; // nothing but flow control came yet
    bool asbTrying_ = false; // the packet under way is the connection's first bytes, not known yet
    AutoStatus asb_;
    std::optional<AutoStatus> autoStatus_;
    int autoStatusCount_ = 0;
    bool paused_ = false;
    int answersTaken_ = 0;
    int pendingInData_ = 0;
    qint64 dropped_ = 0;
};

// Counts the real-time status questions (10 04 n, n 1 to 4) in data sent piece by piece, a
// question split between two pieces included.
class RealTimeQuestionCounter final
{
public:
    int count(QByteArrayView bytes);
    void reset() { tail_ = 0; }

private:
    int tail_ = 0; // 1: the last byte was 10; 2: the last two were 10 04
};

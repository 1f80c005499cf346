#pragma once

#include "cli/Destination.h"
#include "cli/PreparedSend.h"
#include "cli/SendJob.h"

#include <QObject>

#include <memory>
#include <vector>

// Plays one prepared send to many network printers at once, all on the calling thread's event
// loop: a printer's run is its socket, its place in the shared bytes, pauses and questions, its
// answer reader and a timer, so a thousand runs cost little more than their sockets. Each run keeps
// the pacing of a single send on its own timeline: the bytes before a pause are on the wire before
// the pause begins, a question's answer is awaited once the printer has taken everything before
// it and read as a single send reads it (the key list block by block, ACK, NAK once, CAN), and a
// connection closes only when the printer has taken every byte. At most sideBySide runs are under
// way; the next starts when one ends.
//
// Failures stay with their run (a refused connection, a printer that takes nothing, a reset) and
// become its outcome; a stop ends every run at once with the outcome "stopped".
class PacedSends final : public QObject
{
    Q_OBJECT

public:
    PacedSends(SharedPreparedSend send, std::vector<Destination> destinations, int sideBySide,
               QObject* parent = nullptr);
    ~PacedSends() override;

    // Starts the runs; finished() follows when every one has ended.
    void start();
    // Ends the runs under way and those not begun as stopped.
    void stop();

    bool isFinished() const { return ended_ == int(runs_.size()); }
    int ended() const { return ended_; }
    int failed() const { return failed_; }
    // 0 to 1000 for run i.
    int progress(size_t i) const;
    // In the order of the destinations; complete once finished.
    const std::vector<SendOutcome>& outcomes() const { return outcomes_; }

    // How many runs the process can hold at once: its limit of open files, raised as far as the
    // system allows, less a reserve for everything else.
    static int mostAtOnce();

Q_SIGNALS:
    void finished();
    // Run index has ended; its outcome is in outcomes() already.
    void runEnded(size_t index);

private:
    class Run;

    void startMore();
    void ended(size_t index, SendOutcome outcome);
    void afterAnEnd();

    SharedPreparedSend send_;
    std::vector<std::unique_ptr<Run>> runs_;
    std::vector<SendOutcome> outcomes_;
    int sideBySide_ = 1;
    size_t next_ = 0;
    int running_ = 0;
    int ended_ = 0;
    int failed_ = 0;
    bool stopping_ = false;
    bool finishedSent_ = false;
};

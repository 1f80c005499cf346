#pragma once

#include "app/Settings.h"
#include "cli/Destination.h"
#include "cli/PreparedSend.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// What every destination of one command receives.
struct SendTask
{
    enum class Kind { NvSend, Download, NvPrint, NvClear, Status };

    Kind kind = Kind::NvSend;
    // NvSend: the bit image names in order, found in folder as the program finds listed files.
    QString folder;
    QStringList names;
    // Download: the image's column lines as read from its file.
    QStringList columnHex;
    int width = 0;
    int height = 0;
    // NvPrint: the range of NV image numbers.
    int first = 1;
    int last = 1;
    int mode = 0;      // print size: 0 normal, 1 double width, 2 double height, 3 quadruple
    bool print = true; // NvSend: the NV print of the images after the batch
    QByteArray key;    // NvClear
    bool fast = false; // leave out the pacing waits
    PrinterCommandSet commands = PrinterCommandSet::BitImage;
    // NvSend and NvPrint in the graphics set: the key of each image; "01".. when empty.
    QStringList keys;
    bool confirm = false; // end with GS r 1 and wait for the printer's answer
    bool askState = true; // ask DLE EOT 1, 2 and 4 before writing (tcp and serial)
    int timing = 10;      // seconds a printer may take nothing before the send fails
};

struct SendOutcome
{
    enum class Status { Ok, Failed, Stopped };
    Status status = Status::Failed;
    QString detail;
    qint64 bytes = 0;   // handed to the destination, all connections together
    double seconds = 0; // from the job's start to its end
    QDateTime ended{};  // UTC, when the job ended; the history counts back from it
    // Status in the graphics set: the keys of the NV graphics the printer holds.
    std::optional<QStringList> nvGraphicsKeys{};

    QString statusWord() const;
};

// One destination's share of a command, run on the thread that calls run(): its own program
// state, channel and clocks, so that destinations served side by side share nothing. The steps
// and waits are those of the program's commands, through the same functions.
class SendJob final
{
public:
    SendJob(Destination destination, const SendTask& task);

    SendOutcome run();
    // Ends the job unrun, failed for the reason given.
    SendOutcome refuse(const QString& why);

    // What a network printer gets of task, bytes and fixed waits, recorded once from the same
    // steps run() takes, for any number of printers to share. Nothing, with error, when the steps
    // fail (a file that can no longer be read).
    static std::optional<PreparedSend> prepare(const SendTask& task, QString* error);

    // From any thread. Taken in at the job's next yield, as the program takes in its Stop button.
    void requestStop() { stop_ = true; }
    // From any thread: how far the job is, 0 to 1000, and whether it has ended.
    int progress() const { return progress_; }
    bool finished() const { return finished_; }
    // From any thread, once finished: whether the job ended ok.
    bool succeeded() const { return succeeded_; }
    const Destination& destination() const { return destination_; }

private:
    class Progress;
    class Observer;
    class RecordingClock;
    class StopClock;

    SendOutcome send();

    Destination destination_;
    const SendTask& task_;
    std::atomic<bool> stop_{false};
    std::atomic<int> progress_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> succeeded_{false};
    qint64 bytes_ = 0;
    SendRecorder* recorder_ = nullptr; // set while the job is recorded in place of being sent
};

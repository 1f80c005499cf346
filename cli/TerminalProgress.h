#pragma once

#include <QString>

// A one-line progress bar on stderr, drawn only while stderr is a terminal, so that logs and pipes
// get nothing but the messages.
class TerminalProgress final
{
public:
    TerminalProgress();
    ~TerminalProgress();

    bool enabled() const { return enabled_; }
    // permille 0 to 1000; label after the bar.
    void show(int permille, const QString& label);
    // Takes the bar off the line again.
    void clear();

    // "137 of 1000 done, 2 failed": the label of a run to many destinations.
    static QString countLine(int done, int total, int failed);

private:
    bool enabled_ = false;
    bool shown_ = false;
};

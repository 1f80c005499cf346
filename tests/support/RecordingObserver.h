#pragma once

#include "printer/link/OutputChannel.h"

#include <QCoreApplication>
#include <QStringList>

// Records what the channel tells the program. A status text yields once, as the window's does.
class RecordingObserver final : public ChannelObserver
{
public:
    void statusText(const QString& text) override
    {
        statusTexts.append(text);
        QCoreApplication::processEvents();
    }
    void lanError(const QString& text, const QString& explanation) override
    {
        lanErrors.append(text);
        explanations.append(explanation);
    }
    void setupProblem(const QString& text) override { problems.append(text); }
    bool stopRequested() override { return stop; }

    QStringList statusTexts;
    QStringList lanErrors;
    QStringList explanations;
    QStringList problems;
    bool stop = false; // a stop from outside, as the tool's Ctrl+C
};

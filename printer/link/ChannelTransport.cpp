#include "printer/link/ChannelTransport.h"

#include "app/AppState.h"

using namespace std::chrono_literals;

bool ChannelTransport::receive()
{
    host_.fail(QStringLiteral("the channel is not open"));
    return false;
}

QString ChannelTransport::sentence(QString text)
{
    text[0] = text[0].toUpper();
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

std::chrono::milliseconds ChannelTransport::pollStep() const
{
    // A serial line or a printer device moves a byte in about a millisecond at most.
    return 10ms;
}

int ChannelTransport::busySeconds() const
{
    return host_.state().AppSettings.BusyTiming;
}

QString ChannelTransport::heldBack() const
{
    return QStringLiteral("%1 held the data back for %2 seconds and did not say it could take more. Is it out of "
                          "paper, is its cover open, or is it off line?")
        .arg(printerName())
        .arg(busySeconds());
}

QString ChannelTransport::tookNothing() const
{
    return QStringLiteral("%1 took no data for %2 seconds. Is it out of paper, is its cover open, or is it off "
                          "line?")
        .arg(printerName())
        .arg(busySeconds());
}

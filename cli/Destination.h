#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

class OutputChannel;
struct AppState;

// Where the tool sends: a file, a network printer, a serial port or a printer device, given as
// file:PATH, tcp:HOST:PORT, serial:DEVICE[,BAUD,PARITY,DATA,STOP,FLOW] or device:PATH.
struct Destination
{
    enum class Kind { File, Tcp, Serial, Device };
    enum class Flow { DtrDsr, XonXoff, None };

    Kind kind = Kind::File;
    QString text; // as given
    QString path; // file, serial device or printer device
    QString host;
    quint16 port = 0;
    qint32 baud = 19200;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
    Flow flow = Flow::DtrDsr;

    // Printers on a port write their memory while the waits pass; they get no --fast.
    bool needsPacing() const { return kind == Kind::Serial || kind == Kind::Device; }

    // Puts this destination into the settings the channel reads, as the interface dialog would;
    // a TCP destination needs its host's IPv4 address. The output file, for file:, goes to the
    // channel itself.
    void applyTo(AppState& state, OutputChannel& channel, quint32 ipv4 = 0) const;
};

// Nothing, with error, when the text is no destination.
std::optional<Destination> ParseDestination(const QString& text, QString* error);

class QHostInfo;

// The first IPv4 address a name lookup found for host; nothing, and why for the operator, when there
// is none.
std::optional<QHostAddress> FirstIPv4(const QHostInfo& info, const QString& host, QString* error);

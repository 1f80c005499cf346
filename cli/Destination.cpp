#include "cli/Destination.h"

#include "app/AppState.h"
#include "app/Interface.h"
#include "printer/link/OutputChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QStringList>

#include <algorithm>

namespace {

std::optional<Destination> fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// The serial line's format after the device: every field may be left out or left empty.
bool parseSerialFormat(const QStringList& fields, Destination& d, QString* error)
{
    static const qint32 baudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    auto field = [&](int i) { return i < fields.size() ? fields[i].trimmed() : QString(); };
    auto bad = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (fields.size() > 5)
        return bad(QStringLiteral("a serial destination has at most 5 fields after the device: "
                                  "BAUD,PARITY,DATA,STOP,FLOW"));
    if (const QString baud = field(0); !baud.isEmpty()) {
        bool ok = false;
        d.baud = baud.toInt(&ok);
        if (!ok || std::find(std::begin(baudRates), std::end(baudRates), d.baud) == std::end(baudRates))
            return bad(QStringLiteral("\"%1\" is no baud rate; use 1200, 2400, 4800, 9600, 19200, 38400, 57600 or "
                                      "115200")
                           .arg(baud));
    }
    if (const QString parity = field(1).toUpper(); !parity.isEmpty()) {
        if (parity != u"N" && parity != u"O" && parity != u"E")
            return bad(QStringLiteral("\"%1\" is no parity; use N, O or E").arg(field(1)));
        d.parity = char(parity.at(0).unicode());
    }
    if (const QString data = field(2); !data.isEmpty()) {
        if (data != u"7" && data != u"8")
            return bad(QStringLiteral("\"%1\" data bits: use 7 or 8").arg(data));
        d.dataBits = data.toInt();
    }
    if (const QString stop = field(3); !stop.isEmpty()) {
        if (stop != u"1" && stop != u"2")
            return bad(QStringLiteral("\"%1\" stop bits: use 1 or 2").arg(stop));
        d.stopBits = stop.toInt();
    }
    if (const QString flow = field(4).toLower(); !flow.isEmpty()) {
        if (flow == u"dtr")
            d.flow = Destination::Flow::DtrDsr;
        else if (flow == u"xon")
            d.flow = Destination::Flow::XonXoff;
        else if (flow == u"none")
            d.flow = Destination::Flow::None;
        else
            return bad(QStringLiteral("\"%1\" is no flow control; use dtr, xon or none").arg(field(4)));
    }
    return true;
}

} // namespace

std::optional<Destination> ParseDestination(const QString& text, QString* error)
{
    Destination d;
    d.text = text;
    const qsizetype colon = text.indexOf(u':');
    const QString scheme = colon < 0 ? QString() : text.left(colon).toLower();
    const QString rest = colon < 0 ? QString() : text.mid(colon + 1);
    const QString forms = QStringLiteral("file:PATH, tcp:HOST:PORT, serial:DEVICE[,BAUD,PARITY,DATA,STOP,FLOW] or "
                                         "device:PATH");

    if (scheme == u"file" || scheme == u"device") {
        if (rest.isEmpty())
            return fail(error, QStringLiteral("\"%1\" names no path").arg(text));
        d.kind = scheme == u"file" ? Destination::Kind::File : Destination::Kind::Device;
        d.path = scheme == u"file" ? QFileInfo(rest).absoluteFilePath() : rest;
        return d;
    }
    if (scheme == u"tcp") {
        const qsizetype last = rest.lastIndexOf(u':');
        if (last <= 0)
            return fail(error, QStringLiteral("\"%1\": give the printer as tcp:HOST:PORT").arg(text));
        d.host = rest.left(last);
        if (d.host.startsWith(u'[') || d.host.contains(u':'))
            return fail(error, QStringLiteral("\"%1\": printers are reached over IPv4; give an IPv4 address or a "
                                              "host name")
                                   .arg(text));
        bool ok = false;
        const int port = rest.mid(last + 1).toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return fail(error, QStringLiteral("\"%1\": the port is a number from 1 to 65535").arg(text));
        d.kind = Destination::Kind::Tcp;
        d.port = quint16(port);
        return d;
    }
    if (scheme == u"serial") {
        const QStringList fields = rest.split(u',');
        d.kind = Destination::Kind::Serial;
        d.path = fields.constFirst();
        if (d.path.isEmpty())
            return fail(error, QStringLiteral("\"%1\" names no serial device").arg(text));
        QString why;
        if (!parseSerialFormat(fields.mid(1), d, &why))
            return fail(error, QStringLiteral("\"%1\": %2").arg(text, why));
        return d;
    }
    return fail(error, QStringLiteral("\"%1\" is not a destination; give %2").arg(text, forms));
}

void Destination::applyTo(AppState& state, OutputChannel& channel, quint32 ipv4) const
{
    SettingsRecord& s = state.AppSettings;
    switch (kind) {
    case Kind::File:
        s.OutputToFile = true;
        channel.setOutputFilePath(path);
        break;
    case Kind::Tcp:
        s.IfType = 3;
        s.LanIp = {quint8(ipv4 >> 24), quint8(ipv4 >> 16), quint8(ipv4 >> 8), quint8(ipv4)};
        s.LanSendPort = port;
        break;
    case Kind::Serial:
        s.IfType = 1;
        s.ComPort = 1;
        s.ComDevice[0] = path;
        s.ComBaud = baud;
        s.ComParity = parity == 'O' ? 1 : parity == 'E' ? 2 : 0;
        s.ComDataBits = quint8(dataBits);
        s.ComStopBits = quint8(stopBits);
        s.ComFlow = flow == Flow::XonXoff ? 1 : 0;
        s.ComIgnoreDsr = flow == Flow::None;
        break;
    case Kind::Device:
        s.IfType = 2;
        s.LptPort = 1;
        s.LptDevice[0] = path;
        break;
    }
    ShowInterface(state);
}

std::optional<QHostAddress> FirstIPv4(const QHostInfo& info, const QString& host, QString* error)
{
    const QList<QHostAddress> found = info.addresses();
    const auto v4 = std::find_if(found.begin(), found.end(),
                                 [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
    if (v4 != found.end())
        return *v4;
    const QString why =
        info.error() != QHostInfo::NoError ? info.errorString() : QStringLiteral("it has no IPv4 address");
    *error = QStringLiteral("the host %1 cannot be found: %2").arg(host, why);
    return std::nullopt;
}

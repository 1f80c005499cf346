#include "app/Interface.h"

QString ComSettingsText(const SettingsRecord& s)
{
    const QChar parity = s.ComParity == 1 ? u'O' : s.ComParity == 2 ? u'E' : u'N';
    return QStringLiteral("%1,%2,%3,%4").arg(s.ComBaud).arg(parity).arg(s.ComDataBits).arg(s.ComStopBits);
}

QString InterfaceLine(const SettingsRecord& s)
{
    const QString start = QStringLiteral(" I/F=");
    switch (s.IfType) {
    case 1:
        return start + QStringLiteral("COM%1:  ").arg(s.ComPort) + ComSettingsText(s) + u',' +
               (s.ComFlow ? QStringLiteral("Xon/Xoff") : QStringLiteral("DTR/DSR"));
    case 2:
        return start + QStringLiteral("LPT%1:").arg(s.LptPort);
    case 3:
        return start + QStringLiteral("LAN I/F  IP=%1.%2.%3.%4 Port=%5")
                           .arg(s.LanIp[0])
                           .arg(s.LanIp[1])
                           .arg(s.LanIp[2])
                           .arg(s.LanIp[3])
                           .arg(s.LanSendPort);
    default:
        return start;
    }
}

QString ShowInterface(AppState& state)
{
    SettingsRecord& s = state.AppSettings;
    s.ComSettings = ComSettingsText(s);
    state.MSComm.Settings = s.ComSettings;
    state.MSComm.Handshaking = s.ComFlow;
    state.MSComm.CommPort = s.ComPort;
    return InterfaceLine(s);
}

QString CommandSetName(PrinterCommandSet set)
{
    return set == PrinterCommandSet::Graphics ? QStringLiteral("Graphics (GS ( L, GS v 0)")
                                              : QStringLiteral("Bit Image (FS q, GS *)");
}

#include "printer/link/Devices.h"

#include <QFileInfo>

namespace PortDevices {

QString serial(const SettingsRecord& settings, int comPort)
{
    if (comPort >= 1 && comPort <= int(settings.ComDevice.size()) && !settings.ComDevice[comPort - 1].isEmpty())
        return settings.ComDevice[comPort - 1];
    return QStringLiteral("/dev/ttyS%1").arg(comPort - 1);
}

QString parallel(const SettingsRecord& settings, int lptPort)
{
    if (lptPort >= 1 && lptPort <= int(settings.LptDevice.size()) && !settings.LptDevice[lptPort - 1].isEmpty())
        return settings.LptDevice[lptPort - 1];
    const QString usb = QStringLiteral("/dev/usb/lp%1").arg(lptPort - 1);
    if (QFileInfo::exists(usb))
        return usb;
    return QStringLiteral("/dev/lp%1").arg(lptPort - 1);
}

QString describeTarget(const SettingsRecord& s, const QString& outputFile)
{
    if (s.OutputToFile)
        return QStringLiteral("Output to File: %1").arg(outputFile);
    switch (s.IfType) {
    case 1:
        return QStringLiteral("COM%1: is %2%3")
            .arg(s.ComPort)
            .arg(serial(s, s.ComPort), s.ComIgnoreDsr ? QStringLiteral(" (DSR is not checked)") : QString());
    case 2:
        return QStringLiteral("LPT%1: is %2").arg(s.LptPort).arg(parallel(s, s.LptPort));
    default:
        return QStringLiteral("TCP to %1.%2.%3.%4 port %5")
            .arg(s.LanIp[0])
            .arg(s.LanIp[1])
            .arg(s.LanIp[2])
            .arg(s.LanIp[3])
            .arg(s.LanSendPort);
    }
}

} // namespace PortDevices

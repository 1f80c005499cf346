#pragma once

#include "app/Settings.h"

#include <QString>

// Where the ports the operator chooses by name live on this machine. The settings file may name
// another device for each port.
namespace PortDevices {

// COMn: is /dev/ttyS(n-1) unless the settings name another device.
QString serial(const SettingsRecord& settings, int comPort);
// LPTn: is the USB printer /dev/usb/lp(n-1) when it exists, else the parallel port /dev/lp(n-1),
// unless the settings name another device.
QString parallel(const SettingsRecord& settings, int lptPort);

// The device the settings send to now, for showing to the operator: the output file, a serial or
// parallel device, or the LAN address.
QString describeTarget(const SettingsRecord& settings, const QString& outputFile);

} // namespace PortDevices

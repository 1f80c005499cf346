#pragma once

#include "app/AppState.h"

// The serial format text, for example "19200,N,8,1".
QString ComSettingsText(const SettingsRecord& settings);

// The line that tells the operator where output goes, for example " I/F=COM1:  19200,N,8,1,DTR/DSR".
QString InterfaceLine(const SettingsRecord& settings);

// Rebuilds ComSettings and hands the serial parameters to the port; returns the interface line.
QString ShowInterface(AppState& state);

// The printer command set as the Set menu names it: "Bit Image (FS q, GS *)" or "Graphics (GS ( L, GS v 0)".
QString CommandSetName(PrinterCommandSet set);

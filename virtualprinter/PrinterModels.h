#pragma once

#include "virtualprinter/ReceiptGlyphs.h"

#include <QString>
#include <QStringList>

#include <optional>

// The kinds of receipt printer the virtual printer can be: paper, its printed width in dots, the
// resolution that motion units (GS P) are counted against and the character fonts with their cells.
struct PrinterModel
{
    const char* name;
    const char* paper; // for people: "80 mm"
    int dots;          // printed width
    int dotsPerInch;
    ReceiptGlyphs::FontCells fonts;
    int colours = 1; // 2: black and red, on two-colour paper or ribbon
    // SO, DC4, BEL and ESC 5 as older printers take them (VirtualPrinterOptions::legacyControls).
    bool legacyControls = false;
};

namespace PrinterModels {

// The model of this name (as --model takes it), or none.
std::optional<PrinterModel> find(const QString& name);
QStringList names();

} // namespace PrinterModels

// Page mode: ESC L, ESC S, ESC W, ESC T, GS $, GS \, ESC FF and FF.

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/EscPosCommands.h"
#include "virtualprinter/VirtualPrinterDetail.h"

using namespace VirtualPrinterDetail;

void VirtualPrinter::pageCommand()
{
    addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
             QLatin1String(command_->words) + QStringLiteral(": page mode is not drawn yet"));
}

void VirtualPrinter::formFeed()
{
    textControl("\\f");
}

void VirtualPrinter::leavePageMode() {}

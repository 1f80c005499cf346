// Page mode: ESC L, ESC S, ESC W, ESC T, GS $, GS \, ESC FF, FF and CAN. The page (ReceiptPage)
// holds the print area and the direction, which standard mode keeps for the next page; the composer
// builds lines as in standard mode and hands them to the page instead of the paper (printDots).

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/EscPosCommands.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/ReceiptPage.h"
#include "virtualprinter/VirtualPrinterDetail.h"

using namespace VirtualPrinterDetail;

namespace {

const char* const Directions[] = {"left to right from the upper left", "bottom to top from the lower left",
                                  "right to left from the lower right", "top to bottom from the upper right"};

QString areaText(const ReceiptPage::Area& a)
{
    return QStringLiteral("%1 at %2, %3").arg(sizeText(a.width, a.height)).arg(a.x).arg(a.y);
}

QString directionText(int n)
{
    return QStringLiteral("direction %1 (%2)").arg(n).arg(QLatin1String(Directions[n & 3]));
}

// FF and ESC S: the page and its area go, the direction stays for the next page.
void backToStandard(ReceiptComposer& composer, ReceiptPage& page, bool& pageMode)
{
    pageMode = false;
    page.clear();
    page.setArea(page.defaultArea());
    composer.setPageMode(false);
}

} // namespace

void VirtualPrinter::pageCommand(const QString& name)
{
    using EscPosCommands::Id;
    const auto refuse = [&](const QString& why) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(), name + QStringLiteral(": ") + why);
    };
    const auto done = [&](const QString& what) {
        addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(), name + QStringLiteral(": ") + what);
    };
    switch (command_->id) {
    case Id::PageMode:
        if (pageMode_) {
            refuse(QStringLiteral("already in page mode; nothing changes"));
        } else if (!composer_->lineEmpty()) {
            refuse(QStringLiteral("page mode is selected only at the beginning of a line; still in standard mode"));
        } else {
            pageMode_ = true;
            page_->clear();
            page_->toStart();
            composer_->setPageMode(true, page_->lineLength(), page_->sideways());
            done(QStringLiteral("page mode, print area %1, %2")
                     .arg(areaText(page_->area()), directionText(page_->direction())));
        }
        return;
    case Id::StandardMode:
        if (!pageMode_) {
            refuse(QStringLiteral("only in page mode; ignored"));
        } else {
            backToStandard(*composer_, *page_, pageMode_);
            done(QStringLiteral("standard mode again, the page dropped unprinted, the print area back to %1")
                     .arg(areaText(page_->area())));
        }
        return;
    case Id::PageArea:
        pageArea(name);
        return;
    case Id::PageDirection:
        pageDirection(name);
        return;
    case Id::PagePrint:
        if (!pageMode_)
            refuse(QStringLiteral("only in page mode; nothing printed"));
        else
            printPage(true);
        return;
    case Id::PageVertical:
    case Id::PageVerticalRelative:
        pageVertical(name, command_->id == Id::PageVerticalRelative);
        return;
    default:
        return;
    }
}

// ESC W: where the area starts and how large it is, across and down the paper whatever the
// direction, in GS P's horizontal and vertical units.
void VirtualPrinter::pageArea(const QString& name)
{
    const auto p = [this](int i) { return int(params_[size_t(i)]); };
    const ReceiptPage::Area was = page_->area();
    const int widthUnits = p(4) + p(5) * 256;
    const int heightUnits = p(6) + p(7) * 256;
    ReceiptPage::Area a{composer_->xDots(p(0) + p(1) * 256), composer_->yDots(p(2) + p(3) * 256),
                        composer_->xDots(widthUnits), composer_->yDots(heightUnits)};
    const auto refuse = [&](const QString& why) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": %1; the area stays %2").arg(why, areaText(was)));
    };
    if (widthUnits == 0 || heightUnits == 0 || a.width == 0 || a.height == 0) {
        refuse(QStringLiteral("the print area must be at least a dot each way"));
        return;
    }
    if (a.x >= page_->paperWidth() || a.y >= ReceiptPage::MaxHeight) {
        refuse(QStringLiteral("its start %1, %2 is outside the printable area of %3")
                   .arg(a.x)
                   .arg(a.y)
                   .arg(sizeText(page_->paperWidth(), ReceiptPage::MaxHeight)));
        return;
    }
    const ReceiptPage::Area asked = a;
    a.width = std::min(a.width, page_->paperWidth() - a.x);
    a.height = std::min(a.height, ReceiptPage::MaxHeight - a.y);
    if (pageMode_) {
        // What the line holds stays where it was put; the next data starts the new area.
        composer_->placeLine();
        page_->setArea(a);
        page_->toStart();
        composer_->setPageLine(page_->lineLength(), page_->sideways());
        composer_->dropLine();
    } else {
        page_->setArea(a);
    }
    QString text = name + QStringLiteral(": print area %1").arg(areaText(a));
    if (!pageMode_)
        text += QStringLiteral(", kept for page mode");
    if (a == asked) {
        addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(), text);
        return;
    }
    addEvent(PrinterEvent::Kind::Warning, commandOffset_, commandLength(),
             text +
                 QStringLiteral(" (%1 asked for, past the printable area of %2)")
                     .arg(sizeText(asked.width, asked.height), sizeText(page_->paperWidth(), ReceiptPage::MaxHeight)));
}

void VirtualPrinter::pageDirection(const QString& name)
{
    const int n = params_[0];
    const int v = n >= '0' && n <= '3' ? n - '0' : n;
    if (v > 3) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": the print direction must be 0 to 3 (or 48 to 51); it stays %1")
                            .arg(page_->direction()));
        return;
    }
    if (pageMode_) {
        composer_->placeLine();
        page_->setDirection(v);
        page_->toStart();
        composer_->setPageLine(page_->lineLength(), page_->sideways());
        composer_->dropLine();
    } else {
        page_->setDirection(v);
    }
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": print %1%2")
                        .arg(directionText(v), pageMode_ ? QString() : QStringLiteral(", kept for page mode")));
}

// GS $ and GS \: the base line from the area's start, or moved from where it is (a 16-bit two's
// complement), in the units across the print line.
void VirtualPrinter::pageVertical(const QString& name, bool relative)
{
    if (!pageMode_) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": only in page mode; ignored"));
        return;
    }
    const int units = params_[0] + params_[1] * 256;
    const int signedUnits = relative && units >= 0x8000 ? units - 0x10000 : units;
    const int move = signedUnits < 0 ? -composer_->acrossDots(-signedUnits) : composer_->acrossDots(signedUnits);
    const int target = relative ? page_->baseLine() + move : move;
    if (target < 0 || target >= page_->depth()) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": %1 dots down is outside the print area, %2 dots deep; ignored")
                            .arg(target)
                            .arg(page_->depth()));
        return;
    }
    composer_->placeLine();
    page_->setBaseLine(target);
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": vertical print position %1 dots from the start of the area").arg(target));
}

void VirtualPrinter::formFeed()
{
    if (!pageMode_) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("FF: only in page mode; nothing printed"));
        return;
    }
    printPage(false);
}

// FF prints the page and goes back to standard mode; ESC FF prints it and keeps it.
void VirtualPrinter::printPage(bool keep)
{
    composer_->placeLine(); // the characters not yet fed are on the page too
    const DotImage picture = page_->picture();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             keep ? QStringLiteral("ESC FF: page printed, %1; the page kept, still in page mode")
                        .arg(sizeText(options_.paperWidth, picture.height()))
                  : QStringLiteral("FF: page printed, %1; standard mode again")
                        .arg(sizeText(options_.paperWidth, picture.height())));
    paperDots(picture, picture.height());
    if (!keep)
        backToStandard(*composer_, *page_, pageMode_);
}

void VirtualPrinter::cancelPage()
{
    if (!pageMode_) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("CAN: only in page mode; ignored"));
        return;
    }
    composer_->dropLine();
    page_->clearArea();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             QStringLiteral("CAN: the print data in the area %1 deleted").arg(areaText(page_->area())));
}

// ESC @ and the end of the stream: standard mode, the page, area and direction as they start.
void VirtualPrinter::leavePageMode()
{
    backToStandard(*composer_, *page_, pageMode_);
    page_->setDirection(0);
}

void VirtualPrinter::pagePicture(const DotImage& picture)
{
    composer_->addBlock(picture);
}

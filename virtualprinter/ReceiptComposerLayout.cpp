// Motion units, print positions, upside-down and italic printing, and the double-byte settings.

#include "virtualprinter/ReceiptComposer.h"

#include "virtualprinter/ComposerWords.h"

#include <algorithm>

namespace {

using Kind = ReceiptComposer::Kind;
using Outcome = ReceiptComposer::Outcome;
using namespace ComposerWords;

int digitOrValue(int n)
{
    return n >= '0' && n <= '9' ? n - '0' : n;
}

} // namespace

void ReceiptComposer::setDotsPerInch(int dpi)
{
    dotsPerInch_ = std::clamp(dpi, 1, 1200);
    unitX_ = dotsPerInch_;
    unitY_ = dotsPerInch_;
}

DotImage ReceiptComposer::renderLine(bool red) const
{
    DotImage line = line_.render(pageMode_ ? Alignment::Left : alignment_, red);
    if (!upsideDown_ || pageMode_)
        return line;
    // Turned half round: the line reads upside down, its first character at the right.
    DotImage turned(line.width(), line.height());
    for (int y = 0; y < line.height(); ++y) {
        for (int x = 0; x < line.width(); ++x) {
            if (line.dot(x, y))
                turned.set(line.width() - 1 - x, line.height() - 1 - y);
        }
    }
    return turned;
}

ReceiptComposer::Outcome ReceiptComposer::motionUnits(int x, int y)
{
    // 0 stands for the default, which is the printer's own dot.
    unitX_ = x == 0 ? dotsPerInch_ : x;
    unitY_ = y == 0 ? dotsPerInch_ : y;
    return {Kind::Done, QStringLiteral("motion units 1/%1 inch across, 1/%2 inch down (at %3 dots an inch)")
                            .arg(unitX_)
                            .arg(unitY_)
                            .arg(dotsPerInch_)};
}

ReceiptComposer::Outcome ReceiptComposer::absolutePosition(int units)
{
    const int position = alongDots(units);
    startLine();
    if (!line_.moveTo(position))
        return {Kind::Refused, QStringLiteral("position %1 is past the print area of %2; ignored")
                                   .arg(dots(position))
                                   .arg(line_.area().width)};
    return {Kind::Done, QStringLiteral("print position %1 from the start of the line").arg(dots(position))};
}

ReceiptComposer::Outcome ReceiptComposer::relativePosition(int units)
{
    const int signedUnits = units >= 0x8000 ? units - 0x10000 : units;
    const int move = signedUnits < 0 ? -alongDots(-signedUnits) : alongDots(signedUnits);
    startLine();
    const int position = line_.position() + move;
    if (!line_.moveTo(position))
        return {Kind::Refused, QStringLiteral("a move of %1 to %2 is outside the print area of %3; ignored")
                                   .arg(dots(move))
                                   .arg(position)
                                   .arg(line_.area().width)};
    return {Kind::Done, QStringLiteral("print position moved %1 to %2").arg(dots(move)).arg(dots(position))};
}

ReceiptComposer::Outcome ReceiptComposer::upsideDown(int n)
{
    if (pageMode_) {
        upsideDown_ = n & 1;
        return {Kind::Done, QStringLiteral("upside-down printing %1, kept for standard mode (page mode turns by "
                                           "ESC T)")
                                .arg(onOff(upsideDown_))};
    }
    if (!line_.isEmpty())
        return {Kind::Refused,
                QStringLiteral("upside-down printing is set only at the beginning of a line; it stays %1")
                    .arg(onOff(upsideDown_))};
    upsideDown_ = n & 1;
    return {Kind::Done, QStringLiteral("upside-down printing %1").arg(onOff(upsideDown_))};
}

ReceiptComposer::Outcome ReceiptComposer::italic(int n)
{
    style_.italic = n & 1;
    return {Kind::Done, QStringLiteral("italic %1").arg(onOff(style_.italic))};
}

ReceiptComposer::Outcome ReceiptComposer::doubleByte(bool on)
{
    doubleByte_ = on;
    if (on)
        return {Kind::Done, QStringLiteral("double-byte mode on: no double-byte font here, bytes still print one "
                                           "character each in the code table")};
    return {Kind::Done, QStringLiteral("double-byte mode off")};
}

ReceiptComposer::Outcome ReceiptComposer::doubleByteUnderline(int n)
{
    const int v = digitOrValue(n);
    if (v < 0 || v > 2)
        return {Kind::Refused, QStringLiteral("double-byte underline must be 0, 1 or 2 (or 48 to 50); it stays %1")
                                   .arg(doubleByteUnderline_)};
    doubleByteUnderline_ = v;
    return {Kind::Done, QStringLiteral("double-byte underline %1 (kept for double-byte characters, which print "
                                       "single-byte here)")
                            .arg(v == 0 ? QStringLiteral("off") : dots(v))};
}

ReceiptComposer::Outcome ReceiptComposer::doubleByteSpacing(int left, int right)
{
    doubleByteLeft_ = alongDots(left);
    doubleByteRight_ = alongDots(right);
    return {Kind::Done, QStringLiteral("double-byte spacing %1 left, %2 right (kept for double-byte characters)")
                            .arg(dots(doubleByteLeft_), dots(doubleByteRight_))};
}

ReceiptComposer::Outcome ReceiptComposer::doubleByteCodeSystem(int n)
{
    static const char* const Names[] = {"JIS", "Shift JIS", "Shift JIS-2004"};
    const int v = digitOrValue(n);
    if (v < 0 || v > 2)
        return {Kind::Refused, QStringLiteral("double-byte code system must be 0 to 2 (or 48 to 50); it stays %1")
                                   .arg(QLatin1String(Names[doubleByteCodeSystem_]))};
    doubleByteCodeSystem_ = v;
    return {Kind::Done, QStringLiteral("double-byte code system %1").arg(QLatin1String(Names[v]))};
}

ReceiptComposer::Outcome ReceiptComposer::doubleByteStyle(int fn, QByteArrayView rest)
{
    if (fn != 48)
        return {Kind::Refused, QStringLiteral("function %1 is not one this printer knows (48 selects the double-byte "
                                              "font)")
                                   .arg(fn)};
    const int m = rest.size() == 1 ? digitOrValue((unsigned char)rest[0]) : -1;
    if (m != 0 && m != 1)
        return {Kind::Refused, QStringLiteral("the double-byte font must be 0 or 1 (or 48, 49), given in 1 byte")};
    return {Kind::Done, QStringLiteral("double-byte font %1 (kept for double-byte characters)")
                            .arg(m == 0 ? QStringLiteral("A") : QStringLiteral("B"))};
}

void ReceiptComposer::swapSpacing()
{
    const Spacing now{lineSpacing_, style_.rightSpacing, doubleByteLeft_, doubleByteRight_};
    lineSpacing_ = otherSpacing_.line;
    style_.rightSpacing = otherSpacing_.right;
    doubleByteLeft_ = otherSpacing_.doubleByteLeft;
    doubleByteRight_ = otherSpacing_.doubleByteRight;
    otherSpacing_ = now;
}

void ReceiptComposer::setPageMode(bool on, int lineLength, bool sideways)
{
    line_.clear();
    if (on != pageMode_)
        swapSpacing();
    pageMode_ = on;
    pageLine_ = std::max(1, lineLength);
    sideways_ = on && sideways;
    line_.setArea(area());
}

void ReceiptComposer::setPageLine(int lineLength, bool sideways)
{
    pageLine_ = std::max(1, lineLength);
    sideways_ = sideways;
    if (line_.isEmpty())
        line_.setArea(area());
}

bool ReceiptComposer::placeLine()
{
    if (line_.isEmpty())
        return false;
    const int position = line_.position();
    missingGlyphs_ += line_.missingGlyphs();
    printRed();
    print_(renderLine(), 0);
    line_.clear();
    line_.setArea(area());
    line_.moveTo(position);
    return true;
}

void ReceiptComposer::addBlock(const DotImage& block)
{
    startLine();
    if (!line_.isEmpty() && line_.position() + block.width() > line_.area().width) {
        printLine();
        startLine();
    }
    line_.addImage(block);
}

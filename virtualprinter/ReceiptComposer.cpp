#include "virtualprinter/ReceiptComposer.h"

#include "virtualprinter/ComposerWords.h"

#include <algorithm>

namespace {

using Kind = ReceiptComposer::Kind;
using Outcome = ReceiptComposer::Outcome;
using namespace ComposerWords;

// Mode values that printers take both as 0, 1, 2 and as the digits '0', '1', '2'.
int digitOrValue(int n)
{
    return n >= '0' && n <= '9' ? n - '0' : n;
}

QString fontName(ReceiptGlyphs::Font font, ReceiptGlyphs::CellSize cell)
{
    static const char Letters[] = {'A', 'B', 'C'};
    return QStringLiteral("font %1 (%2 x %3)").arg(QLatin1Char(Letters[int(font)])).arg(cell.width).arg(cell.height);
}

} // namespace

ReceiptComposer::ReceiptComposer(int paperWidth, Print print)
    : paperWidth_(std::max(1, paperWidth)), print_(std::move(print)), areaWidth_(paperWidth_)
{
    initialise();
}

void ReceiptComposer::initialise()
{
    style_ = {};
    style_.cell = fonts_.a;
    underlineDots_ = 1;
    lineSpacing_ = DefaultLineSpacing;
    alignment_ = Alignment::Left;
    leftMargin_ = 0;
    areaWidth_ = paperWidth_;
    codeTable_ = 0;
    internationalSet_ = 0;
    utf8_ = false;
    utf8Left_ = 0;
    oneLineWide_ = false;
    tabStops_.clear();
    const int every = DefaultTabEvery * fonts_.a.width;
    for (int i = 1; i <= MaxTabStops; ++i)
        tabStops_.push_back(i * every);
    barcode_ = {};
    qr_ = {};
    pdf417_ = {};
    maxiCode_ = {};
    dataMatrix_ = {};
    aztec_ = {};
    for (QByteArray& stored : codeData_)
        stored.clear();
    unitX_ = dotsPerInch_;
    unitY_ = dotsPerInch_;
    upsideDown_ = false;
    doubleByte_ = false;
    doubleByteUnderline_ = 0;
    doubleByteLeft_ = 0;
    doubleByteRight_ = 0;
    pageMode_ = false;
    sideways_ = false;
    otherSpacing_ = {};
    line_.clear();
    line_.setArea(area());
}

void ReceiptComposer::setFonts(const ReceiptGlyphs::FontCells& fonts)
{
    fonts_ = fonts;
    initialise();
}

void ReceiptComposer::selectFont(ReceiptGlyphs::Font font)
{
    style_.font = font;
    style_.cell = fonts_.of(font);
}

QString ReceiptComposer::fontName(ReceiptGlyphs::Font font) const
{
    return ::fontName(font, fonts_.of(font));
}

LineArea ReceiptComposer::area() const
{
    if (pageMode_)
        return LineArea{pageLine_, 0, pageLine_};
    LineArea a{paperWidth_, leftMargin_, areaWidth_};
    a.fitToPaper();
    return a;
}

void ReceiptComposer::startLine()
{
    if (line_.isEmpty())
        line_.setArea(area());
}

char32_t ReceiptComposer::characterOf(unsigned char byte) const
{
    if (byte < 0x80)
        return CodeTables::international(internationalSet_, byte);
    return CodeTables::upperHalf(codeTable_)[byte - 0x80];
}

int ReceiptComposer::decode(unsigned char byte, char32_t out[2])
{
    if (!utf8_) {
        out[0] = characterOf(byte);
        return 1;
    }
    int count = 0;
    if (utf8Left_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            utf8Code_ = (utf8Code_ << 6) | (byte & 0x3F);
            if (--utf8Left_ > 0)
                return 0;
            // Overlong forms, surrogates and values past Unicode are no characters.
            const bool valid =
                utf8Code_ >= utf8Least_ && utf8Code_ <= 0x10FFFF && !(utf8Code_ >= 0xD800 && utf8Code_ <= 0xDFFF);
            out[0] = valid ? utf8Code_ : char32_t(0xFFFD);
            return 1;
        }
        // A sequence broken off: a replacement for it, and this byte starts afresh.
        utf8Left_ = 0;
        out[count++] = 0xFFFD;
    }
    if (byte < 0x80) {
        out[count++] = byte;
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        utf8Left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        utf8Code_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
        utf8Least_ = utf8Left_ == 3 ? 0x10000 : utf8Left_ == 2 ? 0x800 : 0x80;
    } else {
        out[count++] = 0xFFFD; // a continuation byte alone, or a byte UTF-8 never uses
    }
    return count;
}

void ReceiptComposer::put(char32_t ch)
{
    startLine();
    TextStyle style = style_;
    if (oneLineWide_)
        style.widthTimes = std::max(style.widthTimes, 2);
    if (!line_.addChar(ch, style)) {
        printLine();
        startLine();
        line_.addChar(ch, style);
    }
}

void ReceiptComposer::character(unsigned char byte)
{
    char32_t chars[2];
    const int count = decode(byte, chars);
    for (int i = 0; i < count; ++i)
        put(chars[i]);
}

void ReceiptComposer::printRed()
{
    if (red_ && line_.hasRed())
        red_(renderLine(true));
}

void ReceiptComposer::endLine()
{
    oneLineWide_ = false;
}

int ReceiptComposer::pictureLeft(int width) const
{
    const LineArea a = area();
    const int free = std::max(0, a.width - width);
    int left = a.leftMargin;
    if (alignment_ == Alignment::Centre)
        left += free / 2;
    else if (alignment_ == Alignment::Right)
        left += free;
    return left;
}

bool ReceiptComposer::printLine()
{
    if (line_.isEmpty())
        return false;
    missingGlyphs_ += line_.missingGlyphs();
    printRed();
    const DotImage dots = renderLine();
    print_(dots, advance(dots.height(), lineSpacing_));
    line_.clear();
    line_.setArea(area());
    endLine();
    return true;
}

void ReceiptComposer::dropLine()
{
    line_.clear();
    line_.setArea(area());
    endLine();
}

void ReceiptComposer::lineFeed()
{
    if (!printLine())
        print_(DotImage(), lineSpacing_);
    endLine();
}

void ReceiptComposer::tab()
{
    startLine();
    line_.tab(tabStops_);
}

ReceiptComposer::Outcome ReceiptComposer::printMode(int n)
{
    selectFont((n & 0x01) ? ReceiptGlyphs::Font::B : ReceiptGlyphs::Font::A);
    style_.bold = n & 0x08;
    style_.heightTimes = (n & 0x10) ? 2 : 1;
    style_.widthTimes = (n & 0x20) ? 2 : 1;
    style_.underline = (n & 0x80) ? underlineDots_ : 0;
    return done(QStringLiteral("print mode: %1, bold %2, %3 x %4, underline %5")
                    .arg(fontName(style_.font), onOff(style_.bold))
                    .arg(style_.widthTimes)
                    .arg(style_.heightTimes)
                    .arg(onOff(style_.underline > 0)));
}

ReceiptComposer::Outcome ReceiptComposer::rightSpacing(int n)
{
    style_.rightSpacing = alongDots(n);
    return done(QStringLiteral("right spacing %1").arg(dots(style_.rightSpacing)));
}

ReceiptComposer::Outcome ReceiptComposer::underline(int n)
{
    const int v = digitOrValue(n);
    if (v < 0 || v > 2)
        return refused(QStringLiteral("underline must be 0, 1 or 2 (or 48 to 50); underline stays as it was"));
    if (v > 0)
        underlineDots_ = v;
    style_.underline = v;
    return done(v == 0 ? QStringLiteral("underline off") : QStringLiteral("underline %1").arg(dots(v)));
}

ReceiptComposer::Outcome ReceiptComposer::defaultLineSpacing()
{
    lineSpacing_ = DefaultLineSpacing;
    return done(QStringLiteral("line spacing %1 (the default)").arg(dots(lineSpacing_)));
}

ReceiptComposer::Outcome ReceiptComposer::lineSpacing(int n)
{
    lineSpacing_ = acrossDots(n);
    return done(QStringLiteral("line spacing %1").arg(dots(lineSpacing_)));
}

ReceiptComposer::Outcome ReceiptComposer::justify(int n)
{
    static const char* const Names[] = {"left", "centre", "right"};
    const int v = digitOrValue(n);
    if (v < 0 || v > 2)
        return refused(QStringLiteral("alignment must be 0, 1 or 2 (or 48 to 50); it stays as it was"));
    if (pageMode_) {
        alignment_ = Alignment(v);
        return done(QStringLiteral("aligned %1, kept for standard mode (page mode prints from the start of the "
                                   "line)")
                        .arg(QLatin1String(Names[v])));
    }
    if (!line_.isEmpty())
        return refused(QStringLiteral("alignment is set only at the beginning of a line; it stays as it was"));
    alignment_ = Alignment(v);
    return done(QStringLiteral("aligned %1").arg(QLatin1String(Names[v])));
}

ReceiptComposer::Outcome ReceiptComposer::feedLines(int n)
{
    const int distance = n * lineSpacing_;
    if (line_.isEmpty()) {
        print_(DotImage(), distance);
    } else {
        missingGlyphs_ += line_.missingGlyphs();
        printRed();
        const DotImage dots = renderLine();
        print_(dots, advance(dots.height(), distance));
        line_.clear();
        line_.setArea(area());
    }
    endLine();
    return done(QStringLiteral("printed and fed %1 line(s), %2").arg(n).arg(dots(distance)));
}

ReceiptComposer::Outcome ReceiptComposer::bold(int n, bool strike)
{
    style_.bold = n & 1;
    return done(QStringLiteral("%1 %2").arg(strike ? QStringLiteral("double-strike") : QStringLiteral("bold"),
                                            onOff(style_.bold)));
}

ReceiptComposer::Outcome ReceiptComposer::feedDots(int units)
{
    const int n = acrossDots(units);
    if (line_.isEmpty()) {
        print_(DotImage(), n);
    } else {
        missingGlyphs_ += line_.missingGlyphs();
        printRed();
        const DotImage dots = renderLine();
        print_(dots, advance(dots.height(), n));
        line_.clear();
        line_.setArea(area());
    }
    endLine();
    return done(QStringLiteral("printed and fed %1").arg(dots(n)));
}

ReceiptComposer::Outcome ReceiptComposer::font(int n)
{
    using ReceiptGlyphs::Font;
    const int v = digitOrValue(n);
    const bool hasC = fonts_.has(Font::C);
    if (v < 0 || v > (hasC ? 2 : 1)) {
        return refused(QStringLiteral("font %1 is not in this printer (%2); the font stays as it was")
                           .arg(n)
                           .arg(hasC ? QStringLiteral("0 to 2, 48 to 50") : QStringLiteral("0 or 1, 48 or 49")));
    }
    selectFont(Font(v));
    return done(fontName(style_.font));
}

ReceiptComposer::Outcome ReceiptComposer::codeTable(int n)
{
    const CodeTables::Table table = CodeTables::lookup(n);
    switch (table.support) {
    case CodeTables::Support::Built:
        codeTable_ = n;
        return done(QStringLiteral("code table %1, %2").arg(n).arg(table.name));
    case CodeTables::Support::AsPc437:
        codeTable_ = n;
        return {Kind::Warning,
                QStringLiteral("code table %1, %2: printed as PC437 by this printer").arg(n).arg(table.name)};
    case CodeTables::Support::Undefined:
        break;
    }
    return refused(QStringLiteral("no code table %1; the table stays %2, %3")
                       .arg(n)
                       .arg(codeTable_)
                       .arg(CodeTables::lookup(codeTable_).name));
}

ReceiptComposer::Outcome ReceiptComposer::tabStops(QByteArrayView positions)
{
    tabStops_.clear();
    const int width = style_.charWidth();
    int previous = 0;
    int dropped = 0;
    for (char c : positions) {
        const int n = (unsigned char)c;
        if (n <= previous || int(tabStops_.size()) >= MaxTabStops) {
            ++dropped;
            continue;
        }
        previous = n;
        tabStops_.push_back(n * width);
    }
    QString text =
        tabStops_.empty()
            ? QStringLiteral("tab stops cleared")
            : QStringLiteral("%1 tab stop(s) every so many characters of %2").arg(tabStops_.size()).arg(dots(width));
    if (dropped > 0) {
        return {Kind::Warning,
                text + QStringLiteral("; %1 position(s) not after the one before left out").arg(dropped)};
    }
    return done(text);
}

ReceiptComposer::Outcome ReceiptComposer::characterSize(int n)
{
    const int w = (n >> 4) + 1;
    const int h = (n & 0x0F) + 1;
    if (w > 8 || h > 8)
        return refused(QStringLiteral("character size %1 x %2 is past 8 x 8; the size stays as it was").arg(w).arg(h));
    style_.widthTimes = w;
    style_.heightTimes = h;
    return done(QStringLiteral("character size %1 x %2").arg(w).arg(h));
}

ReceiptComposer::Outcome ReceiptComposer::reverse(int n)
{
    style_.reverse = n & 1;
    return done(QStringLiteral("white on black %1").arg(onOff(style_.reverse)));
}

ReceiptComposer::Outcome ReceiptComposer::leftMargin(int units)
{
    if (pageMode_) {
        leftMargin_ = xDots(units);
        return done(QStringLiteral("left margin %1, kept for standard mode").arg(dots(leftMargin_)));
    }
    if (!line_.isEmpty())
        return refused(QStringLiteral("the left margin is set only at the beginning of a line; it stays as it was"));
    const int margin = xDots(units);
    leftMargin_ = margin;
    const LineArea fitted = area();
    line_.setArea(fitted);
    if (fitted.leftMargin != margin || fitted.width != areaWidth_) {
        return {Kind::Warning, QStringLiteral("left margin %1 with a print area of %2 is past the paper of %3: "
                                              "margin %4, print area %5")
                                   .arg(dots(margin))
                                   .arg(areaWidth_)
                                   .arg(paperWidth_)
                                   .arg(fitted.leftMargin)
                                   .arg(fitted.width)};
    }
    return done(QStringLiteral("left margin %1").arg(dots(margin)));
}

ReceiptComposer::Outcome ReceiptComposer::areaWidth(int units)
{
    if (pageMode_) {
        areaWidth_ = xDots(units);
        return done(QStringLiteral("print area %1, kept for standard mode").arg(dots(areaWidth_)));
    }
    if (!line_.isEmpty())
        return refused(QStringLiteral("the print area is set only at the beginning of a line; it stays as it was"));
    const int width = xDots(units);
    areaWidth_ = width;
    const LineArea fitted = area();
    line_.setArea(fitted);
    if (fitted.width != width) {
        return {Kind::Warning, QStringLiteral("print area of %1 after a left margin of %2 is past the paper of %3: "
                                              "print area %4")
                                   .arg(dots(width))
                                   .arg(fitted.leftMargin)
                                   .arg(paperWidth_)
                                   .arg(fitted.width)};
    }
    return done(QStringLiteral("print area %1").arg(dots(width)));
}

ReceiptComposer::Outcome ReceiptComposer::barcodeHeight(int n)
{
    if (n < 1)
        return refused(QStringLiteral("barcode height must be 1 to 255 dots; it stays %1").arg(barcode_.height));
    barcode_.height = n;
    return done(QStringLiteral("barcode height %1").arg(dots(n)));
}

ReceiptComposer::Outcome ReceiptComposer::barcodeWidth(int n)
{
    if (n < 2 || n > 6)
        return refused(
            QStringLiteral("barcode module width must be 2 to 6 dots; it stays %1").arg(barcode_.moduleWidth));
    barcode_.moduleWidth = n;
    return done(QStringLiteral("barcode module width %1").arg(dots(n)));
}

ReceiptComposer::Outcome ReceiptComposer::hriPosition(int n)
{
    static const char* const Names[] = {"not printed", "above", "below", "above and below"};
    const int v = digitOrValue(n);
    if (v < 0 || v > 3)
        return refused(QStringLiteral("the barcode text position must be 0 to 3 (or 48 to 51)"));
    barcode_.hri = ReceiptCodes::Hri(v);
    return done(QStringLiteral("barcode text %1").arg(QLatin1String(Names[v])));
}

ReceiptComposer::Outcome ReceiptComposer::hriFont(int n)
{
    const int v = digitOrValue(n);
    if (v != 0 && v != 1)
        return refused(QStringLiteral("the barcode text font must be 0 or 1 (or 48, 49)"));
    barcode_.hriFont = v == 0 ? ReceiptGlyphs::Font::A : ReceiptGlyphs::Font::B;
    // Barcode text keeps the standard cells, whatever the printer's fonts.
    return done(QStringLiteral("barcode text in %1")
                    .arg(::fontName(barcode_.hriFont, ReceiptGlyphs::standardCell(barcode_.hriFont))));
}

ReceiptComposer::Outcome ReceiptComposer::internationalSet(int n)
{
    const CodeTables::InternationalSet set = CodeTables::internationalSet(n);
    if (set.name.isEmpty())
        return refused(QStringLiteral("no international character set %1; it stays %2, %3")
                           .arg(n)
                           .arg(internationalSet_)
                           .arg(CodeTables::internationalSet(internationalSet_).name));
    internationalSet_ = n;
    if (!set.substitutes)
        return {Kind::Warning, QStringLiteral("international character set %1, %2: printed as U.S.A. by this printer")
                                   .arg(n)
                                   .arg(set.name)};
    return done(QStringLiteral("international character set %1, %2").arg(n).arg(set.name));
}

ReceiptComposer::Outcome ReceiptComposer::printColour(int n)
{
    const int v = digitOrValue(n);
    if (v != 0 && v != 1)
        return refused(QStringLiteral("the print colour must be 0 or 1 (or 48, 49); it stays as it was"));
    if (!pageMode_ && !line_.isEmpty())
        return refused(QStringLiteral("the print colour is set only at the beginning of a line; it stays as it was"));
    if (v == 1 && colours_ < 2)
        return {Kind::Warning,
                QStringLiteral("second colour (red) asked for: this printer prints one colour, so black")};
    style_.red = v == 1;
    return done(v == 1 ? QStringLiteral("print colour: the second colour, red")
                       : QStringLiteral("print colour: black"));
}

ReceiptComposer::Outcome ReceiptComposer::oneLineDoubleWidth(bool on)
{
    oneLineWide_ = on;
    return done(on ? QStringLiteral("double width to the end of the line")
                   : QStringLiteral("double width for the line cancelled (ESC ! and GS ! stay as they were)"));
}

ReceiptComposer::Outcome ReceiptComposer::encoding(bool utf8)
{
    utf8_ = utf8;
    utf8Left_ = 0;
    return done(utf8 ? QStringLiteral("text in UTF-8: each character as many bytes as UTF-8 gives it")
                     : QStringLiteral("text in one byte a character, by the code table"));
}

// A code on the paper: below the line waiting, as wide as it is, aligned; in page mode beside it.
void ReceiptComposer::placeBlock(const DotImage& block)
{
    if (pageMode_) {
        addBlock(block);
        return;
    }
    printLine();
    DotImage row(paperWidth_, block.height());
    row.draw(block, pictureLeft(block.width()), 0);
    print_(row, block.height());
}

int ReceiptComposer::columnImageBytes(int m, int columns)
{
    if (m == 0 || m == 1)
        return columns;
    if (m == 32 || m == 33)
        return columns * 3;
    return -1;
}

ReceiptComposer::Outcome ReceiptComposer::columnImage(int m, int columns, QByteArrayView data)
{
    static const char* const Names[] = {"8-dot single density", "8-dot double density", "24-dot single density",
                                        "24-dot double density"};
    const bool tall = m >= 32;
    const int perColumn = tall ? 3 : 1;
    const int scaleX = (m == 0 || m == 32) ? 2 : 1;
    const int scaleY = tall ? 1 : 3;
    startLine();
    const int room = std::max(0, line_.area().width - line_.position());
    const int kept = std::min(columns, (room + scaleX - 1) / scaleX);
    DotImage image(kept * scaleX, 24);
    for (int c = 0; c < kept; ++c) {
        for (int j = 0; j < perColumn; ++j) {
            const qsizetype at = qsizetype(c) * perColumn + j;
            const unsigned char byte = at < data.size() ? (unsigned char)data[at] : 0;
            for (int bit = 0; bit < 8; ++bit) {
                if ((byte >> (7 - bit)) & 1)
                    image.fill(c * scaleX, (j * 8 + bit) * scaleY, scaleX, scaleY);
            }
        }
    }
    line_.addImage(image);
    QString text = QStringLiteral("bit image, %1, %2 column(s), %3 x 24 dots")
                       .arg(QLatin1String(Names[(m & 1) + (tall ? 2 : 0)]))
                       .arg(columns)
                       .arg(columns * scaleX);
    if (kept < columns) {
        return {Kind::Warning,
                text + QStringLiteral("; %1 column(s) past the print area left out").arg(columns - kept)};
    }
    return done(text);
}

int ReceiptComposer::feedBeforeCut(int units)
{
    const int distance = yDots(units);
    printLine();
    if (distance > 0)
        print_(DotImage(), distance);
    return distance;
}

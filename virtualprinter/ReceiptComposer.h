#pragma once

#include "virtualprinter/CodeTables.h"
#include "virtualprinter/DotImage.h"
#include "virtualprinter/ReceiptCodes.h"
#include "virtualprinter/ReceiptLine.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

// What a receipt printer does with the text, layout and code commands, once their bytes are read:
// the character settings, the line being built, the line spacing, the barcode settings and the
// code data. It knows nothing of bytes arriving; the stream reader hands it each command whole.
// What it prints goes to the Print callback as dots and the distance the paper moves after them;
// each command returns a line for the report, in words, and whether it was carried out.
class ReceiptComposer final
{
public:
    // NotUnderstood: a function of a known command that this printer does not know.
    enum class Kind { Done, Refused, Warning, NotUnderstood };
    struct Outcome
    {
        Kind kind = Kind::Done;
        QString text;
    };

    // Draws the dots at the paper's current place, then moves the paper on by `advance` dots.
    using Print = std::function<void(const DotImage& dots, int advance)>;

    static constexpr int DefaultLineSpacing = 30;
    static constexpr int DefaultTabEvery = 8; // characters of font A
    static constexpr int MaxTabStops = 32;

    ReceiptComposer(int paperWidth, Print print);

    // ESC @: every setting back to its default; the line waiting is dropped.
    void initialise();

    // The character a byte stands for in the current code table and international set.
    char32_t characterOf(unsigned char byte) const;
    // A text byte in the current encoding: the characters it completes (none while a UTF-8
    // sequence goes on, two when a broken one ends), returned in out; their count.
    int decode(unsigned char byte, char32_t out[2]);
    // A character onto the line. A full line prints first by itself.
    void put(char32_t ch);
    // A printable byte in the current code table, decoded and put.
    void character(unsigned char byte);
    // Where red dots go in standard mode (the second colour of a two-colour printer), drawn at the
    // paper's current place just before the line's black dots and its advance.
    void setRedPrint(std::function<void(const DotImage& dots)> red) { red_ = std::move(red); }
    void setColours(int colours) { colours_ = colours; }
    // Where a picture of this width starts across the paper in standard mode: the left margin,
    // then the alignment of ESC a within the print area, as codes are placed.
    int pictureLeft(int width) const;
    // LF: prints the line (an empty one is a blank line).
    void lineFeed();
    void tab();

    bool lineEmpty() const { return line_.isEmpty(); }
    int lineCharacters() const { return line_.characters(); }
    // Forgets the line waiting, as ESC @ or the end of the stream do.
    void dropLine();
    // Prints what waits in the line, as before a picture or a cut; false when there was nothing.
    bool printLine();
    int missingGlyphs() const { return missingGlyphs_; }
    // Lines are only measured, not drawn, while the paper is not drawn either.
    void setDrawing(bool drawing) { line_.setDrawing(drawing); }

    Outcome printMode(int n);                                        // ESC !
    Outcome rightSpacing(int n);                                     // ESC SP
    Outcome underline(int n);                                        // ESC -
    Outcome defaultLineSpacing();                                    // ESC 2
    Outcome lineSpacing(int n);                                      // ESC 3
    Outcome justify(int n);                                          // ESC a
    Outcome feedLines(int n);                                        // ESC d
    Outcome bold(int n, bool strike);                                // ESC E, ESC G
    Outcome feedDots(int units);                                     // ESC J, vertical motion units
    Outcome font(int n);                                             // ESC M
    Outcome codeTable(int n);                                        // ESC t
    Outcome tabStops(QByteArrayView positions);                      // ESC D, without its NUL
    Outcome characterSize(int n);                                    // GS !
    Outcome reverse(int n);                                          // GS B
    Outcome leftMargin(int units);                                   // GS L, horizontal motion units
    Outcome areaWidth(int units);                                    // GS W, horizontal motion units
    Outcome barcodeHeight(int n);                                    // GS h
    Outcome barcodeWidth(int n);                                     // GS w
    Outcome hriPosition(int n);                                      // GS H
    Outcome hriFont(int n);                                          // GS f
    Outcome internationalSet(int n);                                 // ESC R
    Outcome printColour(int n);                                      // ESC r
    Outcome oneLineDoubleWidth(bool on);                             // SO, DC4
    Outcome encoding(bool utf8);                                     // FS ( C function 48
    Outcome barcode(int m, QByteArrayView data);                     // GS k
    Outcome twoDimensionalCode(int cn, int fn, QByteArrayView rest); // GS ( k, the bytes after fn
    Outcome columnImage(int m, int columns, QByteArrayView data);    // ESC *, data as read
    // The feed of GS V 65 / 66 n before its cut, in vertical motion units; the line waiting is
    // printed first. Returns the dots fed.
    int feedBeforeCut(int units);

    // ReceiptComposerLayout.cpp: motion units, print positions, upside-down and italic printing,
    // and the settings of double-byte characters, which this printer reads and reports but prints
    // in single bytes, having no double-byte font.
    Outcome motionUnits(int x, int y);                    // GS P
    Outcome absolutePosition(int units);                  // ESC $
    Outcome relativePosition(int units);                  // ESC \, a 16-bit two's complement
    Outcome upsideDown(int n);                            // ESC {
    Outcome italic(int n);                                // ESC 4
    Outcome doubleByte(bool on);                          // FS &, FS .
    Outcome doubleByteUnderline(int n);                   // FS -
    Outcome doubleByteSpacing(int left, int right);       // FS S
    Outcome doubleByteCodeSystem(int n);                  // FS C
    Outcome doubleByteStyle(int fn, QByteArrayView rest); // FS ( A, the bytes after fn
    // The printer's resolution, which GS P units are counted against; the default units are one dot.
    void setDotsPerInch(int dpi);
    // The printer's fonts and their cells; fonts A and B in their standard cells until set. Starts
    // again from the defaults, as ESC @ does.
    void setFonts(const ReceiptGlyphs::FontCells& fonts);
    const ReceiptGlyphs::FontCells& fonts() const { return fonts_; }
    // Units of GS P in dots, rounded down as printers do.
    int xDots(int units) const { return int(qint64(units) * dotsPerInch_ / unitX_); }
    int yDots(int units) const { return int(qint64(units) * dotsPerInch_ / unitY_); }

    // Bytes of ESC * data for a column count in mode m; -1 for a mode that does not exist.
    static int columnImageBytes(int m, int columns);

    // ReceiptComposerLayout.cpp, page mode. Lines then print into the page's area, lineLength dots
    // long, read in the page's direction (sideways: up or down the paper, where motion units
    // across and down trade places); what prints goes to the Print callback as in standard mode,
    // the advance being the base line's move. Codes and pictures stand on the line beside the
    // text instead of feeding the paper; alignment, margins, print area width and upside-down
    // printing are only kept for standard mode; ESC SP, FS S, ESC 2 and ESC 3 keep a value for
    // each mode. Leaving drops the line waiting.
    void setPageMode(bool on, int lineLength = 0, bool sideways = false);
    bool pageMode() const { return pageMode_; }
    // The print line changed length or direction (ESC T, ESC W); only with the line empty.
    void setPageLine(int lineLength, bool sideways);
    // Prints what waits in the line where it stands without moving the base line, and goes on at
    // the same place along it; false when there was nothing.
    bool placeLine();
    // A picture on the line at the print position, in page mode; a new line first when the line
    // holds something already and the picture does not fit beside it.
    void addBlock(const DotImage& block);
    // Units along the print line and across it: GS P's horizontal and vertical ones, traded in
    // page mode when lines run up or down the paper.
    int alongDots(int units) const { return pageMode_ && sideways_ ? yDots(units) : xDots(units); }
    int acrossDots(int units) const { return pageMode_ && sideways_ ? xDots(units) : yDots(units); }

private:
    // The settings that standard mode and page mode each keep their own value of.
    struct Spacing
    {
        int line = DefaultLineSpacing;
        int right = 0;
        int doubleByteLeft = 0;
        int doubleByteRight = 0;
    };
    void swapSpacing();
    // The paper moves after a line of height dots with distance asked: at least the line in
    // standard mode; in page mode the base line moves by the distance.
    int advance(int height, int distance) const { return pageMode_ ? distance : std::max(distance, height); }

    void placeBlock(const DotImage& block);
    // ReceiptComposerCodes.cpp: the functions of GS ( k for each code.
    Outcome qrFunction(int fn, QByteArrayView rest);
    Outcome pdf417Function(int fn, QByteArrayView rest);
    Outcome maxiCodeFunction(int fn, QByteArrayView rest);
    Outcome dataMatrixFunction(int fn, QByteArrayView rest);
    Outcome aztecFunction(int fn, QByteArrayView rest);
    // Functions 80, 81 and 82, alike for every code: store the data, print it, tell its size.
    Outcome codeData(int cn, int fn, QByteArrayView rest);
    ReceiptCodes::Printed makeCode(int cn) const;
    DotImage renderLine(bool red = false) const; // the line waiting (or its red dots), turned round when upside-down
    void printRed();                             // the red dots of the line waiting, if any
    void endLine();                              // after a line printed: what lasts only for a line ends
    void selectFont(ReceiptGlyphs::Font font);
    QString fontName(ReceiptGlyphs::Font font) const; // "font A (12 x 24)" with this printer's cell
    LineArea area() const;
    void startLine();

    int paperWidth_;
    Print print_;
    ReceiptLine line_;
    ReceiptGlyphs::FontCells fonts_;
    TextStyle style_;
    int underlineDots_ = 1; // the thickness ESC - chose, for ESC ! bit 7
    int lineSpacing_ = DefaultLineSpacing;
    Alignment alignment_ = Alignment::Left;
    int leftMargin_ = 0;
    int areaWidth_;
    int codeTable_ = 0;
    int internationalSet_ = 0;
    bool utf8_ = false;
    char32_t utf8Code_ = 0; // a UTF-8 sequence in progress: its bits so far and bytes still to come
    int utf8Left_ = 0;
    char32_t utf8Least_ = 0; // the least value its length may carry
    int colours_ = 1;
    bool oneLineWide_ = false; // SO: double width until the line ends
    std::function<void(const DotImage& dots)> red_;
    std::vector<int> tabStops_;
    ReceiptCodes::BarcodeSettings barcode_;
    ReceiptCodes::QrSettings qr_;
    ReceiptCodes::Pdf417Settings pdf417_;
    ReceiptCodes::MaxiCodeSettings maxiCode_;
    ReceiptCodes::DataMatrixSettings dataMatrix_;
    ReceiptCodes::AztecSettings aztec_;
    QByteArray codeData_[7]; // the data stored for each code of GS ( k, by cn - 48
    int missingGlyphs_ = 0;
    int dotsPerInch_ = 203;
    int unitX_ = 203; // GS P: motion units per inch
    int unitY_ = 203;
    bool upsideDown_ = false;
    bool doubleByte_ = false;
    int doubleByteUnderline_ = 0;
    int doubleByteLeft_ = 0;
    int doubleByteRight_ = 0;
    int doubleByteCodeSystem_ = 0;
    bool pageMode_ = false;
    int pageLine_ = 0;
    bool sideways_ = false;
    Spacing otherSpacing_; // the values of the mode not in use
};

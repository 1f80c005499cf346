#include "virtualprinter/EscPosCommands.h"

namespace EscPosCommands {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char GS = 0x1D;
constexpr unsigned char FS = 0x1C;
constexpr unsigned char DLE = 0x10;
constexpr unsigned char EOT = 0x04;
constexpr unsigned char ENQ = 0x05;

constexpr Command Commands[] = {
    {Id::Initialise, {ESC, '@'}, 2, Form::Own, 0, "ESC @"},
    {Id::PrintMode, {ESC, '!'}, 2, Form::Fixed, 1, "ESC !"},
    {Id::RightSpacing, {ESC, ' '}, 2, Form::Fixed, 1, "ESC SP"},
    {Id::Underline, {ESC, '-'}, 2, Form::Fixed, 1, "ESC -"},
    {Id::DefaultLineSpacing, {ESC, '2'}, 2, Form::Fixed, 0, "ESC 2"},
    {Id::LineSpacing, {ESC, '3'}, 2, Form::Fixed, 1, "ESC 3"},
    {Id::Justify, {ESC, 'a'}, 2, Form::Fixed, 1, "ESC a"},
    {Id::FeedLines, {ESC, 'd'}, 2, Form::Fixed, 1, "ESC d"},
    {Id::Bold, {ESC, 'E'}, 2, Form::Fixed, 1, "ESC E"},
    {Id::DoubleStrike, {ESC, 'G'}, 2, Form::Fixed, 1, "ESC G"},
    {Id::FeedDots, {ESC, 'J'}, 2, Form::Fixed, 1, "ESC J"},
    {Id::Font, {ESC, 'M'}, 2, Form::Fixed, 1, "ESC M"},
    {Id::CodeTable, {ESC, 't'}, 2, Form::Fixed, 1, "ESC t"},
    {Id::PanelButtons, {ESC, 'c', '5'}, 3, Form::Fixed, 1, "ESC c 5"},
    {Id::DrawerKick, {ESC, 'p'}, 2, Form::Fixed, 3, "ESC p"},
    {Id::PeripheralDevice, {ESC, '='}, 2, Form::Fixed, 1, "ESC ="},
    {Id::TabStops, {ESC, 'D'}, 2, Form::NulTerminated, 32, "ESC D"},
    {Id::ColumnImage, {ESC, '*'}, 2, Form::Own, 3, "ESC *"},
    {Id::FullCut, {ESC, 'i'}, 2, Form::Own, 0, "ESC i"},
    {Id::PartialCut, {ESC, 'm'}, 2, Form::Own, 0, "ESC m"},
    {Id::NvClear, {ESC, 'Z'}, 2, Form::Own, 0, "ESC Z"},
    {Id::AbsolutePosition, {ESC, '$'}, 2, Form::Fixed, 2, "ESC $"},
    {Id::RelativePosition, {ESC, '\\'}, 2, Form::Fixed, 2, "ESC \\"},
    {Id::UpsideDown, {ESC, '{'}, 2, Form::Fixed, 1, "ESC {"},
    {Id::Italic, {ESC, '4'}, 2, Form::Fixed, 1, "ESC 4"},
    {Id::Buzzer, {ESC, 'B'}, 2, Form::Fixed, 2, "ESC B"},
    {Id::PageMode, {ESC, 'L'}, 2, Form::Fixed, 0, "ESC L"},
    {Id::StandardMode, {ESC, 'S'}, 2, Form::Fixed, 0, "ESC S"},
    {Id::PageArea, {ESC, 'W'}, 2, Form::Fixed, 8, "ESC W"},
    {Id::PageDirection, {ESC, 'T'}, 2, Form::Fixed, 1, "ESC T"},
    {Id::PagePrint, {ESC, 0x0C}, 2, Form::Fixed, 0, "ESC FF"},
    {Id::InternationalSet, {ESC, 'R'}, 2, Form::Fixed, 1, "ESC R"},
    {Id::PrintColour, {ESC, 'r'}, 2, Form::Fixed, 1, "ESC r"},
    {Id::CancelUserCharacter, {ESC, '?'}, 2, Form::Fixed, 1, "ESC ?"},
    {Id::ItalicOff, {ESC, '5'}, 2, Form::Fixed, 0, "ESC 5"},
    {Id::Beeper, {ESC, '(', 'A'}, 3, Form::Sized, 0, "ESC ( A"},
    {Id::CharacterSize, {GS, '!'}, 2, Form::Fixed, 1, "GS !"},
    {Id::Reverse, {GS, 'B'}, 2, Form::Fixed, 1, "GS B"},
    {Id::LeftMargin, {GS, 'L'}, 2, Form::Fixed, 2, "GS L"},
    {Id::AreaWidth, {GS, 'W'}, 2, Form::Fixed, 2, "GS W"},
    {Id::Cut, {GS, 'V'}, 2, Form::Own, 1, "GS V"},
    {Id::BarcodeHeight, {GS, 'h'}, 2, Form::Fixed, 1, "GS h"},
    {Id::BarcodeWidth, {GS, 'w'}, 2, Form::Fixed, 1, "GS w"},
    {Id::HriPosition, {GS, 'H'}, 2, Form::Fixed, 1, "GS H"},
    {Id::HriFont, {GS, 'f'}, 2, Form::Fixed, 1, "GS f"},
    {Id::Barcode, {GS, 'k'}, 2, Form::Own, 1, "GS k"},
    {Id::TwoDimensionalCode, {GS, '(', 'k'}, 3, Form::Sized, 0, "GS ( k"},
    {Id::DownloadDefine, {GS, '*'}, 2, Form::Own, 2, "GS *"},
    {Id::DownloadPrint, {GS, '/'}, 2, Form::Own, 1, "GS /"},
    {Id::PaperStatus, {GS, 'r'}, 2, Form::Own, 1, "GS r"},
    {Id::MotionUnits, {GS, 'P'}, 2, Form::Fixed, 2, "GS P"},
    {Id::PageVertical, {GS, '$'}, 2, Form::Fixed, 2, "GS $"},
    {Id::PageVerticalRelative, {GS, '\\'}, 2, Form::Fixed, 2, "GS \\"},
    {Id::AutomaticStatusBack, {GS, 'a'}, 2, Form::Fixed, 1, "GS a"},
    {Id::UserSetup, {GS, '(', 'E'}, 3, Form::Sized, 0, "GS ( E"},
    {Id::NvPrint, {FS, 'p'}, 2, Form::Own, 2, "FS p"},
    {Id::NvDefine, {FS, 'q'}, 2, Form::Own, 1, "FS q"},
    {Id::KanjiOff, {FS, '.'}, 2, Form::Fixed, 0, "FS ."},
    {Id::KanjiOn, {FS, '&'}, 2, Form::Fixed, 0, "FS &"},
    {Id::KanjiUnderline, {FS, '-'}, 2, Form::Fixed, 1, "FS -"},
    {Id::KanjiSpacing, {FS, 'S'}, 2, Form::Fixed, 2, "FS S"},
    {Id::KanjiCodeSystem, {FS, 'C'}, 2, Form::Fixed, 1, "FS C"},
    {Id::KanjiStyle, {FS, '(', 'A'}, 3, Form::Sized, 0, "FS ( A"},
    {Id::LogoSettings, {FS, '(', 'E'}, 3, Form::Sized, 0, "FS ( E"},
    {Id::Encoding, {FS, '(', 'C'}, 3, Form::Sized, 0, "FS ( C"},
    {Id::RealTimeStatus, {DLE, EOT}, 2, Form::Own, 1, "DLE EOT"},
    {Id::RealTimeRequest, {DLE, ENQ}, 2, Form::Own, 1, "DLE ENQ"},
};

} // namespace

const Command* match(QByteArrayView bytes, bool* more)
{
    if (more)
        *more = false;
    for (const Command& c : Commands) {
        const qsizetype common = std::min<qsizetype>(bytes.size(), c.nameLength);
        bool same = true;
        for (qsizetype i = 0; i < common; ++i)
            same = same && (unsigned char)bytes[i] == c.name[i];
        if (!same)
            continue;
        if (bytes.size() >= c.nameLength)
            return &c;
        if (more)
            *more = true;
    }
    return nullptr;
}

} // namespace EscPosCommands

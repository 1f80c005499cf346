#pragma once

#include <QByteArrayView>

// The commands the virtual printer reads, described by their bytes rather than by code: the bytes
// that name a command (ESC and one more, GS ( and one more, ...) and the form of what follows. The
// stream reader matches a command's name against this table and then reads its parameters by the
// form, so adding a command is a line here and a handler, not another branch of a switch.
namespace EscPosCommands {

enum class Id {
    // ESC
    Initialise,
    PrintMode,
    RightSpacing,
    Underline,
    DefaultLineSpacing,
    LineSpacing,
    Justify,
    FeedLines,
    Bold,
    DoubleStrike,
    FeedDots,
    Font,
    CodeTable,
    PanelButtons,
    DrawerKick,
    PeripheralDevice,
    TabStops,
    ColumnImage,
    FullCut,
    PartialCut,
    NvClear,
    AbsolutePosition,
    RelativePosition,
    UpsideDown,
    Italic,
    Buzzer,
    PageMode,
    StandardMode,
    PageArea,
    PageDirection,
    PagePrint,
    InternationalSet,
    PrintColour,
    CancelUserCharacter,
    ItalicOff,
    Beeper,
    // GS
    CharacterSize,
    Reverse,
    LeftMargin,
    AreaWidth,
    Cut,
    BarcodeHeight,
    BarcodeWidth,
    HriPosition,
    HriFont,
    Barcode,
    TwoDimensionalCode,
    DownloadDefine,
    DownloadPrint,
    PaperStatus,
    MotionUnits,
    PageVertical,
    PageVerticalRelative,
    AutomaticStatusBack,
    UserSetup,
    // FS
    NvPrint,
    NvDefine,
    KanjiOff,
    KanjiOn,
    KanjiUnderline,
    KanjiSpacing,
    KanjiCodeSystem,
    KanjiStyle,
    LogoSettings,
    Encoding,
    // DLE
    RealTimeStatus,
    RealTimeRequest,
};

enum class Form {
    Fixed,         // `params` bytes
    NulTerminated, // bytes up to a NUL, at most `params` of them before it
    Sized,         // pL pH, then pL + pH x 256 bytes
    Own,           // the reader has a state of its own for the rest: `params` bytes first, then what they say
};

struct Command
{
    Id id;
    unsigned char name[3]; // the bytes that name the command
    int nameLength;
    Form form;
    int params;
    const char* words; // "ESC E", as the report writes it
};

// The command whose name the bytes begin with. Null when none does; `more` is then set when
// the bytes are the start of a name and another byte could still make one.
const Command* match(QByteArrayView bytes, bool* more = nullptr);

} // namespace EscPosCommands

#include "virtualprinter/CodeTables.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

namespace CodeTables {

namespace {

struct Known
{
    int number;
    const char* name;
    const char* codec; // the decoder of a built table, null for the others
};

// The numbers of ESC t as printer makers number them.
constexpr Known Tables[] = {
    {0, "PC437 (USA, standard Europe)", "IBM437"},
    {1, "Katakana", nullptr},
    {2, "PC850 (Multilingual)", "IBM850"},
    {3, "PC860 (Portuguese)", nullptr},
    {4, "PC863 (Canadian French)", nullptr},
    {5, "PC865 (Nordic)", nullptr},
    {6, "Hiragana", nullptr},
    {7, "One-pass Kanji", nullptr},
    {8, "One-pass Kanji", nullptr},
    {11, "PC851 (Greek)", nullptr},
    {12, "PC853 (Turkish)", nullptr},
    {13, "PC857 (Turkish)", nullptr},
    {14, "PC737 (Greek)", nullptr},
    {15, "ISO 8859-7 (Greek)", nullptr},
    {16, "WPC1252", "windows-1252"},
    {17, "PC866 (Cyrillic #2)", nullptr},
    {18, "PC852 (Latin 2)", nullptr},
    {19, "PC858 (Euro)", "IBM00858"},
    {20, "Thai Character Code 42", nullptr},
    {21, "Thai Character Code 11", nullptr},
    {22, "Thai Character Code 13", nullptr},
    {23, "Thai Character Code 14", nullptr},
    {24, "Thai Character Code 16", nullptr},
    {25, "Thai Character Code 17", nullptr},
    {26, "Thai Character Code 18", nullptr},
    {30, "TCVN-3 (Vietnamese)", nullptr},
    {31, "TCVN-3 (Vietnamese)", nullptr},
    {32, "PC720 (Arabic)", nullptr},
    {33, "WPC775 (Baltic Rim)", nullptr},
    {34, "PC855 (Cyrillic)", nullptr},
    {35, "PC861 (Icelandic)", nullptr},
    {36, "PC862 (Hebrew)", nullptr},
    {37, "PC864 (Arabic)", nullptr},
    {38, "PC869 (Greek)", nullptr},
    {39, "ISO 8859-2 (Latin 2)", nullptr},
    {40, "ISO 8859-15 (Latin 9)", nullptr},
    {41, "PC1098 (Farsi)", nullptr},
    {42, "PC1118 (Lithuanian)", nullptr},
    {43, "PC1119 (Lithuanian)", nullptr},
    {44, "PC1125 (Ukrainian)", nullptr},
    {45, "WPC1250 (Latin 2)", nullptr},
    {46, "WPC1251 (Cyrillic)", nullptr},
    {47, "WPC1253 (Greek)", nullptr},
    {48, "WPC1254 (Turkish)", nullptr},
    {49, "WPC1255 (Hebrew)", nullptr},
    {50, "WPC1256 (Arabic)", nullptr},
    {51, "WPC1257 (Baltic Rim)", nullptr},
    {52, "WPC1258 (Vietnamese)", nullptr},
    {53, "KZ-1048 (Kazakhstan)", nullptr},
    {254, "User-defined page", nullptr},
    {255, "User-defined page", nullptr},
};

const Known* find(int number)
{
    for (const Known& k : Tables) {
        if (k.number == number)
            return &k;
    }
    return nullptr;
}

std::array<char32_t, 128> decode(const char* codec)
{
    std::array<char32_t, 128> out{};
    QByteArray bytes(128, '\0');
    for (int i = 0; i < 128; ++i)
        bytes[i] = char(0x80 + i);
    QStringDecoder decoder(codec);
    const QString text = decoder.isValid() ? decoder.decode(bytes) : QString();
    const QList<uint> points = text.toUcs4();
    for (int i = 0; i < 128; ++i)
        out[size_t(i)] = points.size() == 128 ? char32_t(points[i]) : char32_t(0xFFFD);
    return out;
}

} // namespace

Table lookup(int number)
{
    const Known* known = find(number);
    if (!known)
        return {number, QString(), Support::Undefined};
    return {number, QString::fromLatin1(known->name), known->codec ? Support::Built : Support::AsPc437};
}

const std::array<char32_t, 128>& upperHalf(int number)
{
    static const std::array<char32_t, 128> pc437 = decode("IBM437");
    static const std::array<char32_t, 128> pc850 = decode("IBM850");
    static const std::array<char32_t, 128> pc858 = decode("IBM00858");
    static const std::array<char32_t, 128> wpc1252 = decode("windows-1252");
    switch (number) {
    case 2:
        return pc850;
    case 16:
        return wpc1252;
    case 19:
        return pc858;
    default:
        return pc437;
    }
}

} // namespace CodeTables

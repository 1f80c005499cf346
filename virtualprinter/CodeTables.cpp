#include "virtualprinter/CodeTables.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>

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
    {3, "PC860 (Portuguese)", "IBM860"},
    {4, "PC863 (Canadian French)", "IBM863"},
    {5, "PC865 (Nordic)", "IBM865"},
    {6, "Hiragana", nullptr},
    {7, "One-pass Kanji", nullptr},
    {8, "One-pass Kanji", nullptr},
    {11, "PC851 (Greek)", "ibm-851"},
    {12, "PC853 (Turkish)", nullptr},
    {13, "PC857 (Turkish)", "IBM857"},
    {14, "PC737 (Greek)", "ibm-737"},
    {15, "ISO 8859-7 (Greek)", "ISO-8859-7"},
    {16, "WPC1252", "windows-1252"},
    {17, "PC866 (Cyrillic #2)", "IBM866"},
    {18, "PC852 (Latin 2)", "IBM852"},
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
    {32, "PC720 (Arabic)", "ibm-720"},
    {33, "WPC775 (Baltic Rim)", "ibm-775"},
    {34, "PC855 (Cyrillic)", "IBM855"},
    {35, "PC861 (Icelandic)", "IBM861"},
    {36, "PC862 (Hebrew)", "IBM862"},
    {37, "PC864 (Arabic)", "IBM864"},
    {38, "PC869 (Greek)", "IBM869"},
    {39, "ISO 8859-2 (Latin 2)", "ISO-8859-2"},
    {40, "ISO 8859-15 (Latin 9)", "ISO-8859-15"},
    {41, "PC1098 (Farsi)", nullptr},
    {42, "PC1118 (Lithuanian)", nullptr},
    {43, "PC1119 (Lithuanian)", nullptr},
    {44, "PC1125 (Ukrainian)", "ibm-1125"},
    {45, "WPC1250 (Latin 2)", "windows-1250"},
    {46, "WPC1251 (Cyrillic)", "windows-1251"},
    {47, "WPC1253 (Greek)", "windows-1253"},
    {48, "WPC1254 (Turkish)", "windows-1254"},
    {49, "WPC1255 (Hebrew)", "windows-1255"},
    {50, "WPC1256 (Arabic)", "windows-1256"},
    {51, "WPC1257 (Baltic Rim)", "windows-1257"},
    {52, "WPC1258 (Vietnamese)", "windows-1258"},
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

// Every table with a decoder, decoded once: bytes 0x80 to 0xFF as Unicode. A table whose decoder
// this system lacks is left out and prints as PC437.
struct Decoded
{
    std::array<std::array<char32_t, 128>, 256> halves{};
    std::array<bool, 256> built{};
};

const Decoded& decoded()
{
    static const Decoded all = [] {
        Decoded d;
        for (const Known& k : Tables) {
            if (!k.codec)
                continue;
            d.halves[size_t(k.number)] = decode(k.codec);
            const auto& half = d.halves[size_t(k.number)];
            d.built[size_t(k.number)] =
                std::any_of(half.begin(), half.end(), [](char32_t c) { return c != char32_t(0xFFFD); });
        }
        return d;
    }();
    return all;
}

// The twelve bytes ESC R changes, and what each set puts there, in that order; null for a set
// without a table here. UTF-8, as the source is.
constexpr unsigned char Substituted[] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

struct Set
{
    int number;
    const char* name;
    const char* characters;
};

constexpr Set Sets[] = {
    {0, "U.S.A.", "#$@[\\]^`{|}~"},        {1, "France", "#$à°ç§^`éùè¨"},      {2, "Germany", "#$§ÄÖÜ^`äöüß"},
    {3, "U.K.", "£$@[\\]^`{|}~"},          {4, "Denmark I", "#$@ÆØÅ^`æøå~"},   {5, "Sweden", "#¤ÉÄÖÅÜéäöåü"},
    {6, "Italy", "#$@°\\é^ùàòèì"},         {7, "Spain I", "₧$@¡Ñ¿^`¨ñ}~"},     {8, "Japan", "#$@[¥]^`{|}~"},
    {9, "Norway", "#¤ÉÆØÅÜéæøåü"},         {10, "Denmark II", "#$ÉÆØÅÜéæøåü"}, {11, "Spain II", "#$á¡Ñ¿é`íñóú"},
    {12, "Latin America", "#$á¡Ñ¿éüíñóú"}, {13, "Korea", "#$@[₩]^`{|}~"},      {14, "Slovenia/Croatia", "#$ŽŠĐĆČžšđćč"},
    {15, "China", "#¥@[\\]^`{|}~"},        {16, "Vietnam", "#₫@[\\]^`{|}~"},   {17, "Arabia", nullptr},
};

const Set* findSet(int number)
{
    for (const Set& set : Sets) {
        if (set.number == number)
            return &set;
    }
    return nullptr;
}

// Each set's twelve characters as Unicode, decoded once.
const std::array<std::array<char32_t, 12>, std::size(Sets)>& setCharacters()
{
    static const auto all = [] {
        std::array<std::array<char32_t, 12>, std::size(Sets)> out{};
        for (size_t i = 0; i < std::size(Sets); ++i) {
            const QList<uint> points =
                Sets[i].characters ? QString::fromUtf8(Sets[i].characters).toUcs4() : QList<uint>();
            for (size_t j = 0; j < 12; ++j)
                out[i][j] = points.size() == 12 ? char32_t(points[qsizetype(j)]) : char32_t(Substituted[j]);
        }
        return out;
    }();
    return all;
}

} // namespace

InternationalSet internationalSet(int number)
{
    const Set* set = findSet(number);
    if (!set)
        return {number, QString(), false};
    return {number, QString::fromUtf8(set->name), set->characters != nullptr};
}

char32_t international(int set, unsigned char byte)
{
    if (set == 0)
        return byte;
    const Set* found = findSet(set);
    if (!found)
        return byte;
    for (size_t j = 0; j < std::size(Substituted); ++j) {
        if (Substituted[j] == byte)
            return setCharacters()[size_t(found - Sets)][j];
    }
    return byte;
}

Table lookup(int number)
{
    const Known* known = find(number);
    if (!known)
        return {number, QString(), Support::Undefined};
    const bool built = number >= 0 && number < 256 && decoded().built[size_t(number)];
    return {number, QString::fromLatin1(known->name), built ? Support::Built : Support::AsPc437};
}

const std::array<char32_t, 128>& upperHalf(int number)
{
    const Decoded& d = decoded();
    if (number >= 0 && number < 256 && d.built[size_t(number)])
        return d.halves[size_t(number)];
    return d.halves[0];
}

} // namespace CodeTables

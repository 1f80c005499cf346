#pragma once

#include <QString>

#include <array>

// The character code tables that ESC t selects: what each byte from 0x80 up prints as. Built for
// every table the system's converters (ICU through Qt) can decode: the DOS, Windows and ISO pages of
// Europe, Cyrillic, Greek, Hebrew and Arabic; the other numbers printers define (Katakana, Thai,
// Vietnamese, ...) are known by name and print as PC437; any other number is no table at all.
namespace CodeTables {

enum class Support {
    Built,     // printed with this table
    AsPc437,   // a table printers define that this printer prints as PC437
    Undefined, // no table has this number
};

struct Table
{
    int number = 0;
    QString name;
    Support support = Support::Undefined;
};

Table lookup(int number);

// The characters of bytes 0x80 to 0xFF in a built table (PC437 for the others), as Unicode.
const std::array<char32_t, 128>& upperHalf(int number);

// The international character sets of ESC R: each puts its own characters in place of twelve
// ASCII ones (# $ @ [ \\ ] ^ ` { | } ~), as the printers' tables give them.
struct InternationalSet
{
    int number = 0;
    QString name;            // empty: no set has this number
    bool substitutes = true; // false: a set printers define that this printer prints as U.S.A.
};

InternationalSet internationalSet(int number);

// The character an ASCII byte prints as in the set (the byte itself where the set leaves it).
char32_t international(int set, unsigned char byte);

} // namespace CodeTables

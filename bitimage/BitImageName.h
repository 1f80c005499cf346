#pragma once

#include <QString>
#include <QStringView>

// The names bit image files are saved under: NAME.DAT in the work folder.
namespace BitImageName {

inline constexpr int MaxLength = 16;

// At least one character, each a letter A to Z in either case, a digit, "_" or "-". ASCII only:
// Unicode upper-casing would let "ß" or "ﬁ" through as letters.
bool hasNameCharacters(QStringView name);

// Letters A to Z in either case, digits, "_" and "-", 1 to MaxLength of them. ASCII only: Unicode
// upper-casing would let "ß" or "ﬁ" through as letters.
bool isValid(QStringView name);

// The rule in one line, as the save dialog shows it under the name.
QString rules();

// Why name (blanks at its ends already taken off) cannot be saved under, in plain words; empty
// when it can be.
QString refusal(QStringView name);

// The name a picture's bit image gets by default: the picture's file name without its extension,
// upper case, the characters a name cannot hold left out, cut to MaxLength. Empty when nothing is
// left.
QString fromPicture(const QString& pictureFileName);

} // namespace BitImageName

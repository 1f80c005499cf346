#pragma once

#include "cli/Destination.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <vector>

// A destination as an operator listed it: the name a shop goes by (may be empty) and where it came
// from, so that a warning or a report can point back at it.
struct NamedDestination
{
    QString name;
    Destination destination;
    QString origin; // "--to", "shops.txt line 12", "last.csv row 4"
};

// The text of a destination list (--to-list): one destination a line, DEST or NAME<TAB>DEST.
// Blank lines and lines whose first non-blank character is '#' are skipped; a line may end in CR.
// Nothing, with error naming the line ("shops.txt line 12: ..."), when a line is no destination,
// holds more than one tab or an empty name or destination. source names the list in messages.
std::optional<std::vector<NamedDestination>> ParseDestinationList(const QString& text, const QString& source,
                                                                  QString* error);
// Reads the file and parses it; a file that cannot be read or is no UTF-8 text is an error too.
std::optional<std::vector<NamedDestination>> ReadDestinationList(const QString& path, QString* error);

// Two texts that reach the same printer or file ("tcp:Shop-1:9100" and "tcp:shop-1:9100",
// "tcp:localhost:9100" and "tcp:127.0.0.1:9100", two spellings of one path) have the same key.
// Network names are looked up (each once, kept in resolved) when resolved is given; a name that
// does not resolve keys by itself.
QString DestinationKey(const Destination& destination, std::unordered_map<QString, QString>* resolved = nullptr);

// Keeps the first of each destination, in order; a warning line (without the tool's prefix) for
// every later one.
std::vector<NamedDestination> WithoutDuplicates(std::vector<NamedDestination> destinations, QStringList* warnings);

#pragma once

#include "cli/DestinationList.h"
#include "printer/ops/SendHistory.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The record of a send to many destinations (--report FILE.csv): one row per destination with the
// header "name,destination,status,bytes,seconds,reason", quoted as RFC 4180 asks (a field with a
// comma, a quote or a line break in double quotes, a quote doubled; lines end in CR LF). It is
// written whole or not at all, so that a retry never reads half a report. A text field that a
// spreadsheet would take for a formula (beginning with =, +, -, @, tab or carriage return) is
// written with a leading ' and read back without it.
namespace SendReport {

struct Row
{
    QString name;
    QString destination;
    QString status; // "ok", "failed" or "stopped"
    qint64 bytes = 0;
    double seconds = 0;
    QString reason;
};

// A send history row as the report has it: the report and the history are made from the same rows.
Row FromHistory(const SendHistory::Row& row);

inline constexpr auto Header = "name,destination,status,bytes,seconds,reason";

// One field as it stands in the file.
QString Quote(const QString& field);
// The formula guard: a leading ' before a field that begins with =, +, -, @, tab or carriage
// return (or with ' and one of those, so that Unguard gives back exactly the field).
QString Guard(const QString& field);
QString Unguard(const QString& field);
// The whole file's text, header first.
QByteArray Text(const std::vector<Row>& rows);

// Whether the report can be written at path, tried before anything is sent; nothing is left there.
bool CheckWritable(const QString& path, QString* error);
// Writes the report atomically: the old file stays whole when the new one cannot be written.
bool Write(const QString& path, const std::vector<Row>& rows, QString* error);

// The fields of each record of a CSV text (RFC 4180; LF alone ends a line too). Nothing, with
// error, when a quoted field is not closed or a quote stands inside an unquoted field. firstLine
// gets each record's line number in the text.
std::optional<std::vector<QStringList>> ParseCsv(const QString& text, QString* error,
                                                 std::vector<int>* firstLine = nullptr);

// The destinations of a report's rows that did not end "ok", with their names (--failed-from).
// Nothing, with error naming the line, when the file is no report of this tool.
std::optional<std::vector<NamedDestination>> ParseUnfinished(const QString& text, const QString& source,
                                                             QString* error);
std::optional<std::vector<NamedDestination>> ReadUnfinished(const QString& path, QString* error);

} // namespace SendReport

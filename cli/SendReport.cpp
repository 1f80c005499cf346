#include "cli/SendReport.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace SendReport {

namespace {

const QStringList HeaderFields{QStringLiteral("name"),  QStringLiteral("destination"), QStringLiteral("status"),
                               QStringLiteral("bytes"), QStringLiteral("seconds"),     QStringLiteral("reason")};

bool readText(const QString& path, const QString& what, QString* text, QString* error)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the %1 %2 cannot be read: %3")
                     .arg(what, path, QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = utf8(bytes);
    if (file.error() != QFileDevice::NoError || utf8.hasError()) {
        *error = QStringLiteral("the %1 %2 cannot be read: %3")
                     .arg(what, path, utf8.hasError() ? QStringLiteral("it is not UTF-8 text") : file.errorString());
        return false;
    }
    return true;
}

// A spreadsheet takes a cell that begins with one of these for a formula.
bool formulaStart(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

} // namespace

QString Guard(const QString& field)
{
    // A field that begins with a quote followed by such a character is guarded too, so that
    // reading back takes off exactly what writing put on.
    const bool guard = !field.isEmpty() && (formulaStart(field[0]) || (field[0] == u'\'' && field.size() > 1 &&
                                                                       (formulaStart(field[1]) || field[1] == u'\'')));
    return guard ? u'\'' + field : field;
}

QString Unguard(const QString& field)
{
    const bool guarded = field.size() > 1 && field[0] == u'\'' && (formulaStart(field[1]) || field[1] == u'\'');
    return guarded ? field.mid(1) : field;
}

Row FromHistory(const SendHistory::Row& row)
{
    return {row.name, row.destination, row.status, row.bytes, row.seconds, row.reason};
}

QString Quote(const QString& field)
{
    const bool needs = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r');
    if (!needs)
        return field;
    QString quoted = field;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray Text(const std::vector<Row>& rows)
{
    QString text = QLatin1String(Header) + QStringLiteral("\r\n");
    for (const Row& row : rows) {
        text += QStringList{Quote(Guard(row.name)),     Quote(Guard(row.destination)),        Quote(Guard(row.status)),
                            QString::number(row.bytes), QString::number(row.seconds, 'f', 2), Quote(Guard(row.reason))}
                    .join(u',') +
                QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

bool CheckWritable(const QString& path, QString* error)
{
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("the report %1 cannot be written: it is a folder").arg(path);
        return false;
    }
    if (QFileInfo::exists(path) && !QFileInfo(path).isWritable()) {
        *error = QStringLiteral("the report %1 cannot be written: it is read-only").arg(path);
        return false;
    }
    // The same way the report is written at the end: a new file next to it, then renamed.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("the report %1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    file.cancelWriting();
    return true;
}

bool Write(const QString& path, const std::vector<Row>& rows, QString* error)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    const QByteArray text = Text(rows);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("the report %1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

std::optional<std::vector<QStringList>> ParseCsv(const QString& text, QString* error, std::vector<int>* firstLine)
{
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the field began with a quote
    bool recordOpen = false; // something of the current record has been read
    int line = 1;
    int recordLine = 1;
    auto endField = [&] {
        record.append(field);
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        endField();
        records.push_back(record);
        if (firstLine)
            firstLine->push_back(recordLine);
        record.clear();
        recordOpen = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!recordOpen) {
            recordOpen = true;
            recordLine = line;
        }
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            if (!field.isEmpty() || wasQuoted) {
                *error = QStringLiteral("line %1: a quote inside a field that does not begin with one").arg(line);
                return std::nullopt;
            }
            quoted = true;
            wasQuoted = true;
        } else if (c == u',') {
            endField();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // CR LF ends the record at the LF.
        } else if (c == u'\n') {
            endRecord();
            ++line;
        } else {
            if (wasQuoted) {
                *error = QStringLiteral("line %1: text after the closing quote of a field").arg(line);
                return std::nullopt;
            }
            field += c;
        }
    }
    if (quoted) {
        *error = QStringLiteral("line %1: a quoted field is not closed").arg(recordLine);
        return std::nullopt;
    }
    if (recordOpen)
        endRecord();
    return records;
}

std::optional<std::vector<NamedDestination>> ParseUnfinished(const QString& text, const QString& source, QString* error)
{
    QString why;
    std::vector<int> lines;
    const std::optional<std::vector<QStringList>> records = ParseCsv(text, &why, &lines);
    if (!records) {
        *error = QStringLiteral("%1 is no report of this tool: %2").arg(source, why);
        return std::nullopt;
    }
    if (records->empty() || records->front() != HeaderFields) {
        *error = QStringLiteral("%1 is no report of this tool: its first line is not \"%2\"")
                     .arg(source, QLatin1String(Header));
        return std::nullopt;
    }
    std::vector<NamedDestination> out;
    for (size_t i = 1; i < records->size(); ++i) {
        const QStringList& fields = (*records)[i];
        const QString origin = QStringLiteral("%1 line %2").arg(source).arg(lines[i]);
        if (fields.size() == 1 && fields.constFirst().isEmpty())
            continue;
        if (fields.size() != HeaderFields.size()) {
            *error = QStringLiteral("%1: %2 fields where the report has %3")
                         .arg(origin)
                         .arg(fields.size())
                         .arg(HeaderFields.size());
            return std::nullopt;
        }
        if (Unguard(fields[2]) == u"ok")
            continue;
        QString bad;
        std::optional<Destination> d = ParseDestination(Unguard(fields[1]), &bad);
        if (!d) {
            *error = QStringLiteral("%1: %2").arg(origin, bad);
            return std::nullopt;
        }
        out.push_back({Unguard(fields[0]), std::move(*d), origin});
    }
    return out;
}

std::optional<std::vector<NamedDestination>> ReadUnfinished(const QString& path, QString* error)
{
    QString text;
    if (!readText(path, QStringLiteral("report"), &text, error))
        return std::nullopt;
    return ParseUnfinished(text, path, error);
}

} // namespace SendReport

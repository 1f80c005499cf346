// history: what the send history holds, newest first.
#include "cli/Cli.h"

#include "cli/Destination.h"
#include "cli/SendReport.h"
#include "printer/ops/SendHistory.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimeZone>

#include <cstdio>

namespace Cli {

namespace {

// --since DATE: a day (its local midnight) or a local time, or an ISO time with its zone.
std::optional<QDateTime> sinceTime(const QString& text)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return day.startOfDay().toUTC();
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm")}) {
        const QDateTime local = QDateTime::fromString(text, format);
        if (local.isValid())
            return local.toUTC();
    }
    const QDateTime zoned = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (zoned.isValid() && zoned.timeSpec() != Qt::LocalTime)
        return zoned.toUTC();
    return std::nullopt;
}

// A text as a terminal line may carry it: control characters (a newline, a tab, an escape that
// would reach the terminal) are shown escaped, as \n, \t, \x1b.
QString terminalSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control) // C0, DEL and C1: all below 0x100
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

} // namespace

int HistoryCommand(const Command& command, const QStringList& arguments)
{
    const QCommandLineOption to(QStringLiteral("to"), {}, QStringLiteral("DEST"));
    const QCommandLineOption name(QStringLiteral("name"), {}, QStringLiteral("NAME"));
    const QCommandLineOption since(QStringLiteral("since"), {}, QStringLiteral("DATE"));
    const QCommandLineOption failed(QStringLiteral("failed"));
    const QCommandLineOption csv(QStringLiteral("csv"));
    const QCommandLineOption historyOption(QStringLiteral("history"), {}, QStringLiteral("FILE|ADDRESS"));
    QCommandLineParser parser;
    QString error;
    if (!Parse(parser, {to, name, since, failed, csv, historyOption}, arguments, &error))
        return UsageError(command, error);
    if (!parser.positionalArguments().isEmpty())
        return UsageError(command, QStringLiteral("history takes no file or number; --to names a destination"));
    if (parser.values(to).size() > 1)
        return UsageError(command, QStringLiteral("--to is given more than once"));

    SendHistory::Filter filter;
    if (parser.isSet(to)) {
        // The destination as the sends wrote it: "tcp:10.0.0.5:9100", a path as given.
        const std::optional<Destination> d = ParseDestination(parser.value(to), &error);
        if (!d)
            return UsageError(command, error);
        filter.destination = d->text;
    }
    filter.name = parser.value(name);
    if (parser.isSet(since)) {
        const std::optional<QDateTime> from = sinceTime(parser.value(since));
        if (!from)
            return UsageError(command, QStringLiteral("--since \"%1\": give a day (2026-03-01) or a time (2026-03-01 "
                                                      "14:30)")
                                           .arg(parser.value(since)));
        filter.since = *from;
    }
    filter.notOk = parser.isSet(failed);

    const QString where = parser.isSet(historyOption) ? parser.value(historyOption) : SendHistory::DefaultPath();
    if (!SendHistory::CheckLocation(where, &error))
        return UsageError(command, QStringLiteral("--history: %1").arg(error));
    std::vector<SendHistory::Row> rows;
    // A history never written is empty: nothing is made to read it.
    if (SendHistory::IsPostgresAddress(where) || QFileInfo::exists(where)) {
        SendHistory::Store store(where, SendHistory::Store::Use::Read);
        const bool opened = store.open();
        for (const QString& warning : store.takeWarnings())
            Err(QStringLiteral("%1: %2: warning: %3")
                    .arg(QLatin1String(ToolName), QLatin1String(command.name), warning));
        if (!opened)
            return Fail(command,
                        QStringLiteral("the send history %1 cannot be read").arg(SendHistory::ShownLocation(where)));
        std::optional<std::vector<SendHistory::Row>> read = store.rows(filter, &error);
        if (!read)
            return Fail(command, error);
        rows = std::move(*read);
    }

    if (parser.isSet(csv)) {
        std::vector<SendReport::Row> report;
        report.reserve(rows.size());
        for (const SendHistory::Row& row : rows)
            report.push_back(SendReport::FromHistory(row));
        const QByteArray text = SendReport::Text(report);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return Done;
    }
    // One line per row, its fields apart by tabs: none of them may add a line, a column or a
    // terminal's escape.
    for (const SendHistory::Row& row : rows) {
        // In one pass: a "%1" in a name stays as it is.
        Out(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6 bytes\t%7")
                .arg(SendHistory::LocalTimeText(row.started), terminalSafe(row.status), terminalSafe(row.destination),
                     row.name.isEmpty() ? QStringLiteral("-") : terminalSafe(row.name), terminalSafe(row.operation),
                     QString::number(row.bytes), terminalSafe(row.reason)));
    }
    return Done;
}

} // namespace Cli

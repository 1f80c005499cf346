#pragma once

#include "app/Settings.h"
#include "bitimage/BitImage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The history of sends: one row per send and destination, kept by the program and the tool alike
// in one database through Qt SQL. SQLite by default (a file, in WAL mode, so that a reader never
// waits for a writer); PostgreSQL when a "postgresql://USER@HOST[:PORT]/DB" address is given, with
// the same table, so that several machines share one history. The fleet report and the history are
// made from the same rows.
//
// A caller opens it, adds the rows of a run (they are written in batches, each batch in one
// transaction) and flushes at the end. Nothing here fails a send: every problem comes back as a
// warning for the user, and the rows that could not be written are lost from the history only.
// A SQLite file that is no database (or a damaged one) is moved aside, with a message naming where
// it now is, and a new history is begun. Every value goes into the SQL through bound parameters.
namespace SendHistory {

// One image of a send: its key (graphics) or number (bit image set) and the hash of its dots.
struct Image
{
    QString key;
    QString hash; // SHA-256 of the size and the dot columns, in hex

    bool operator==(const Image&) const = default;
};

struct Row
{
    QDateTime started; // UTC
    QDateTime ended;   // UTC
    QString destination;
    QString name;
    QString operation; // "nv-send", "download", "nv-print", "nv-clear"
    QString commands;  // "bit-image" or "graphics"
    QList<Image> images;
    qint64 bytes = 0; // what the printer took
    double seconds = 0;
    QString status; // "ok", "failed" or "stopped"
    QString reason;
    // The send wrote (or may have written part of) the printer's NV memory: it counts for the
    // day's NV writes.
    bool nvWrite = false;
};

// The hash of one image's dots: the same dots at the same size give the same hash.
QString DotsHash(const BitImage& dots);
// How a row's images stand in the table: "KEY:HASH" for each, separated by blanks.
QString ImagesText(const QList<Image>& images);
QList<Image> ImagesFromText(const QString& text);

// The default file: history.sqlite in the per-user data folder ($XDG_DATA_HOME/quellomandrite, or
// ~/.local/share/quellomandrite).
QString DefaultPath();
inline constexpr auto FileName = "history.sqlite";
// The program's history: the History= setting when given, else history.sqlite in the work folder,
// which is the per-user data folder when the program is installed and the program's own folder,
// beside the settings file, when it runs from a folder it may write.
QString ProgramLocation(const QString& workFolder, const QString& setting);

// A postgresql:// address, read. Nothing, with error, when it is not one this module takes; an
// address with a password in it is refused: the password belongs in ~/.pgpass (or PGPASSFILE).
struct PostgresAddress
{
    QString user;
    QString host;
    int port = 5432;
    QString database;
};
// Where the program's settings send to, written as the tool writes a destination, so that the
// program and the tool count the sends to one printer together.
QString ProgramDestination(const SettingsRecord& settings, const QString& outputFile);

bool IsPostgresAddress(const QString& where);
std::optional<PostgresAddress> ParsePostgresAddress(const QString& where, QString* error);

// What the history command and the program's table ask for.
struct Filter
{
    QString destination; // exact; empty: all
    QString name;        // exact; empty: all
    QDateTime since;     // invalid: from the start
    QString status;      // empty: all
    bool notOk = false;  // only rows that did not end ok
    int limit = 0;       // 0: no limit
};

// The NV writes to one destination on one day.
struct NvWrites
{
    int count = 0;
    QDateTime first; // UTC
    QDateTime last;
};

// The NV guard. Printer makers advise fewer than ten NV writes a day; a write that failed counts
// too, as the printer may have written part of it.
inline constexpr int DefaultNvWritesPerDay = 10;
// Local midnight of today, in UTC: where "today" begins for the count.
QDateTime StartOfToday();
// Why a destination with these writes today gets no more, or nothing when it may.
std::optional<QString> NvGuardReason(const NvWrites& writes, int limit);

// Whether the last change of a printer's NV memory was a successful NV write of the same images
// under the same keys or numbers, in the same order and command set.
bool SameNvImages(const std::optional<Row>& last, const QString& commands, const QList<Image>& images);

// A time as the user reads it: local, "yyyy-MM-dd HH:mm:ss".
QString LocalTimeText(const QDateTime& time);

class Store final
{
public:
    // where: a file path, or a postgresql:// address.
    explicit Store(QString where);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    QString where() const { return where_; }

    // Opens (making the table when it is new). False when there is no history to write to; the
    // warnings (a damaged file moved aside, why it cannot be opened) are in warnings() either way.
    bool open();
    bool isOpen() const;
    QStringList takeWarnings();

    // Queued and written by batchSize; flush() writes the rest. Rows that cannot be written give a
    // warning and are dropped.
    void add(Row row);
    bool flush();
    static constexpr int BatchSize = 500;

    // Newest first.
    std::optional<std::vector<Row>> rows(const Filter& filter, QString* error);
    // The distinct destinations, for the program's filter.
    QStringList destinations();
    // The NV writes counted for destination from dayStart (UTC) on.
    NvWrites nvWritesSince(const QString& destination, const QDateTime& dayStart);
    // The last row that changed the destination's NV memory: an NV write or an NV clear.
    std::optional<Row> lastNvChange(const QString& destination);

private:
    bool openSqlite();
    bool openPostgres();
    bool prepareTable(QString* error, QString* code);
    bool writeBatch();
    void warn(const QString& text);

    QString where_;
    QString connection_;
    bool postgres_ = false;
    bool open_ = false;
    std::vector<Row> pending_;
    QStringList warnings_;
};

} // namespace SendHistory

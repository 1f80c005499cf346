#pragma once

#include "app/Settings.h"
#include "bitimage/BitImage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The history of sends: one row per send and destination, kept by the program and the tool alike
// in one database through Qt SQL. SQLite by default (a file, in WAL mode, so that a reader never
// waits for a writer); PostgreSQL when a "postgresql://USER@HOST[:PORT]/DB" address is given, with
// the same table, so that several machines share one history. The fleet report and the history are
// made from the same rows.
//
// A caller opens it and adds each send's row as that send ends: the row is written at once, in a
// transaction of its own, so that a tool killed in the middle of a run loses only the sends still
// under way (WAL with synchronous=NORMAL: a commit survives the process, and costs no sync).
// Nothing here fails a send: every problem comes back as a warning for the user, and the rows that
// could not be written are lost from the history only, counted in one warning. A SQLite file that
// is no database, or is found damaged at any read or write, is moved aside once, with a message
// naming where it now is, and a new history is begun. A new file is made for its user alone (0600,
// in folders made 0700). Every value goes into the SQL through bound parameters, and no text here
// ever holds the password of an address.
class QSqlQuery;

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

// A postgresql:// address, read (the scheme in any case). Nothing, with error, when it is not one
// this module takes; an address with a password in it is refused: the password belongs in
// ~/.pgpass, the file PGPASSFILE names or PGPASSWORD, where libpq finds it.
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
// Whether where reads as an address ("SCHEME://..." with no "/" before the "://") rather than a
// file path; a file whose name holds "://" is given as ./NAME.
bool LooksLikeAddress(const QString& where);
// Whether where can be a history: a file path or a postgresql:// address; false with the reason
// (without any password) for an address of another scheme or a postgresql one this module refuses.
bool CheckLocation(const QString& where, QString* error);
// where as messages show it: an address without its password.
QString ShownLocation(const QString& where);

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
    // Whether the store is opened to record sends or only to read them (the messages say which).
    enum class Use { Write, Read };

    // where: a file path, or a postgresql:// address.
    explicit Store(QString where, Use use = Use::Write);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    QString where() const { return where_; }

    // Opens (making the table when it is new). False when there is no history to write to; the
    // warnings (a damaged file moved aside, why it cannot be opened) are in warnings() either way.
    bool open();
    bool isOpen() const;
    QStringList takeWarnings();

    // Written at once, in a transaction of its own. A row that cannot be written is dropped and
    // counted; takeWarnings() gives one warning for them all.
    void add(Row row);
    // Whether every row added since the last flush() was written.
    bool flush();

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
    bool write(const Row& row, QString* error, QString* code);
    // Runs a read on the open history; false with the reason when it fails.
    bool query(const std::function<bool(QSqlQuery&)>& read, QString* error);
    void warn(const QString& text);
    void close();
    // A SQLite history found damaged after it was opened: moved aside (once per store) and a new
    // one begun. True when there is a new one to go on with.
    bool setAsideDamaged(const QString& code, const QString& error);
    bool moveAside(const QString& error);
    QString cannot(const QString& why) const;

    QString where_;
    QString shown_; // where_ as messages show it
    Use use_ = Use::Write;
    QString connection_;
    bool postgres_ = false;
    bool open_ = false;
    bool setAside_ = false;
    bool allWritten_ = true; // since the last flush()
    qint64 lost_ = 0;        // rows not written, not yet warned of
    QString lostWhy_;
    QStringList warnings_;
};

} // namespace SendHistory

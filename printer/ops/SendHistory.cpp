#include "printer/ops/SendHistory.h"

#include "printer/link/Devices.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <functional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SendHistory {

namespace {

constexpr auto Sqlite = "QSQLITE";
constexpr auto Postgres = "QPSQL";

// SQLite's result codes for a file that is not a database or is damaged; anything else (busy,
// read-only, no space) leaves the file alone.
const QStringList DamageCodes{QStringLiteral("11"), QStringLiteral("26")};

// The columns, in the order of every INSERT and SELECT here.
constexpr auto Columns = "started, ended, destination, name, operation, commands, images, bytes, seconds, status, "
                         "reason, nv_write";

QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime timeFrom(const QVariant& value)
{
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    time.setTimeSpec(Qt::UTC);
    return time;
}

// A null QString binds as NULL: an empty name or reason is still text.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QString errorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    // A driver that lost its connection may say nothing at all.
    return text.isEmpty() ? QStringLiteral("the database gave no reason (its connection may be lost)") : text;
}

// The folders of path that are missing, made for the user alone, as the per-user data folder is.
bool makeFolders(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists() || !makeFolders(info.absolutePath()))
        return false;
    return ::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0700) == 0 || errno == EEXIST;
}

// "SCHEME://USER:PASSWORD@HOST..." read only as far as the password: a ":" before the first "@"
// begins one, and it runs to the last "@" (a password may hold "@" and "/" as typed).
struct AddressParts
{
    QString scheme; // as written
    bool password = false;
    QString shown; // without the password
};

std::optional<AddressParts> addressParts(const QString& where)
{
    const qsizetype colons = where.indexOf(QStringLiteral("://"));
    if (colons <= 0 || where.left(colons).contains(u'/'))
        return std::nullopt;
    AddressParts parts;
    parts.scheme = where.left(colons);
    parts.shown = where;
    const QString after = where.mid(colons + 3);
    const qsizetype firstAt = after.indexOf(u'@');
    if (firstAt < 0 || !after.left(firstAt).contains(u':'))
        return parts;
    parts.password = true;
    parts.shown = parts.scheme + QStringLiteral("://") + after.left(firstAt).section(u':', 0, 0) +
                  after.mid(after.lastIndexOf(u'@'));
    return parts;
}

Row rowFrom(const QSqlQuery& q)
{
    Row r;
    r.started = timeFrom(q.value(0));
    r.ended = timeFrom(q.value(1));
    r.destination = q.value(2).toString();
    r.name = q.value(3).toString();
    r.operation = q.value(4).toString();
    r.commands = q.value(5).toString();
    r.images = ImagesFromText(q.value(6).toString());
    r.bytes = q.value(7).toLongLong();
    r.seconds = q.value(8).toDouble();
    r.status = q.value(9).toString();
    r.reason = q.value(10).toString();
    r.nvWrite = q.value(11).toInt() != 0;
    return r;
}

// A name no other store of this process has: each store has a connection of its own.
QString newConnectionName()
{
    static std::atomic<int> next{0};
    return QStringLiteral("quellomandrite-history-%1").arg(next++);
}

} // namespace

QString DotsHash(const BitImage& dots)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(dots.width) + 'x' + QByteArray::number(dots.height) + ':');
    hash.addData(dots.columns);
    return QString::fromLatin1(hash.result().toHex());
}

QString ImagesText(const QList<Image>& images)
{
    QStringList parts;
    for (const Image& image : images)
        parts << image.key + u':' + image.hash;
    return parts.join(u' ');
}

QList<Image> ImagesFromText(const QString& text)
{
    QList<Image> images;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.lastIndexOf(u':');
        images.append({part.left(colon), colon < 0 ? QString() : part.mid(colon + 1)});
    }
    return images;
}

QString DefaultPath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(data).filePath(QStringLiteral("quellomandrite/") + QLatin1String(FileName));
}

QString ProgramLocation(const QString& workFolder, const QString& setting)
{
    if (!setting.isEmpty())
        return setting;
    return QDir(workFolder).filePath(QLatin1String(FileName));
}

QString ProgramDestination(const SettingsRecord& s, const QString& outputFile)
{
    if (s.OutputToFile)
        return QStringLiteral("file:") + outputFile;
    switch (s.IfType) {
    case 1:
        return QStringLiteral("serial:") + PortDevices::serial(s, s.ComPort);
    case 2:
        return QStringLiteral("device:") + PortDevices::parallel(s, s.LptPort);
    default:
        return QStringLiteral("tcp:%1.%2.%3.%4:%5")
            .arg(s.LanIp[0])
            .arg(s.LanIp[1])
            .arg(s.LanIp[2])
            .arg(s.LanIp[3])
            .arg(s.LanSendPort);
    }
}

bool IsPostgresAddress(const QString& where)
{
    return where.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           where.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

bool LooksLikeAddress(const QString& where)
{
    return addressParts(where).has_value();
}

QString ShownLocation(const QString& where)
{
    const std::optional<AddressParts> parts = addressParts(where);
    return parts ? parts->shown : where;
}

bool CheckLocation(const QString& where, QString* error)
{
    if (IsPostgresAddress(where))
        return ParsePostgresAddress(where, error).has_value();
    if (!LooksLikeAddress(where))
        return true;
    *error = QStringLiteral("\"%1\" is an address of another kind: the history is a file or a "
                            "postgresql://USER@HOST[:PORT]/DB address (a file whose name holds \"://\" is given as "
                            "./NAME)")
                 .arg(ShownLocation(where));
    return false;
}

std::optional<PostgresAddress> ParsePostgresAddress(const QString& where, QString* error)
{
    const QString shown = ShownLocation(where);
    // The password is looked for in the text as written: an address QUrl cannot read may hold one too.
    const std::optional<AddressParts> parts = addressParts(where);
    if (parts && parts->password) {
        *error = QStringLiteral("the address %1 holds a password; give it without one and keep the password in "
                                "~/.pgpass, the file PGPASSFILE names or PGPASSWORD")
                     .arg(shown);
        return std::nullopt;
    }
    const QUrl url(where, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres")) {
        *error = QStringLiteral("\"%1\" is no postgresql://USER@HOST[:PORT]/DB address").arg(shown);
        return std::nullopt;
    }
    PostgresAddress a;
    a.user = url.userName();
    a.host = url.host();
    a.port = url.port(5432);
    a.database = url.path().mid(1);
    if (a.host.isEmpty() || a.database.isEmpty() || a.database.contains(u'/') || url.hasQuery() || url.hasFragment()) {
        *error = QStringLiteral("\"%1\" is no postgresql://USER@HOST[:PORT]/DB address").arg(shown);
        return std::nullopt;
    }
    return a;
}

QDateTime StartOfToday()
{
    return QDate::currentDate().startOfDay().toUTC();
}

QString LocalTimeText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QString> NvGuardReason(const NvWrites& writes, int limit)
{
    if (writes.count < limit)
        return std::nullopt;
    const QString when =
        writes.count == 1 ? QStringLiteral("at %1").arg(writes.first.toLocalTime().toString(QStringLiteral("HH:mm:ss")))
                          : QStringLiteral("the first at %1, the last at %2")
                                .arg(writes.first.toLocalTime().toString(QStringLiteral("HH:mm:ss")),
                                     writes.last.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    return QStringLiteral("%1 NV write%2 to this printer today (%3); the limit is %4 a day, as NV memory wears "
                          "with every write")
        .arg(writes.count)
        .arg(writes.count == 1 ? QString() : QStringLiteral("s"), when)
        .arg(limit);
}

bool SameNvImages(const std::optional<Row>& last, const QString& commands, const QList<Image>& images)
{
    return last && last->operation == u"nv-send" && last->status == u"ok" && last->nvWrite &&
           last->commands == commands && last->images == images && !images.isEmpty();
}

Store::Store(QString where, Use use)
    : where_(std::move(where))
    , shown_(ShownLocation(where_))
    , use_(use)
    , connection_(newConnectionName())
    , postgres_(IsPostgresAddress(where_))
{}

Store::~Store()
{
    close();
}

void Store::close()
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    open_ = false;
}

bool Store::isOpen() const
{
    return open_;
}

QStringList Store::takeWarnings()
{
    if (lost_ > 0) {
        warnings_ << QStringLiteral("%1 row(s) could not be written to the send history %2: %3")
                         .arg(lost_)
                         .arg(shown_, lostWhy_);
        lost_ = 0;
    }
    return std::exchange(warnings_, {});
}

void Store::warn(const QString& text)
{
    warnings_ << text;
}

QString Store::cannot(const QString& why) const
{
    return use_ == Use::Read ? QStringLiteral("the send history %1 cannot be read: %2").arg(shown_, why)
                             : QStringLiteral("the send history %1 cannot be written: %2; this send is not recorded")
                                   .arg(shown_, why);
}

bool Store::open()
{
    if (open_)
        return true;
    QString error;
    if (!postgres_ && LooksLikeAddress(where_) && !CheckLocation(where_, &error)) {
        warn(cannot(error));
        return false;
    }
    return postgres_ ? openPostgres() : openSqlite();
}

bool Store::openSqlite()
{
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(Sqlite))) {
        warn(cannot(QStringLiteral("Qt's SQLite driver is not installed (libqt6sql6-sqlite)")));
        return false;
    }
    const QFileInfo info(where_);
    if (info.isDir()) {
        warn(cannot(QStringLiteral("it is a folder")));
        return false;
    }
    if (!makeFolders(info.absolutePath())) {
        warn(cannot(QStringLiteral("its folder %1 cannot be made").arg(info.absolutePath())));
        return false;
    }
    if (info.exists() && !info.isWritable()) {
        warn(cannot(QStringLiteral("the file is read-only")));
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A new history is made for its user alone; SQLite gives its -wal and -shm files the same
        // permissions.
        const int made = ::open(QFile::encodeName(where_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0)
            ::close(made);
        QString error;
        QString code;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(Sqlite), connection_);
            db.setDatabaseName(where_);
            // Another tool writing at the same moment is waited for, not taken for an error.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
            if (db.open() && prepareTable(&error, &code)) {
                open_ = true;
                return true;
            }
            if (error.isEmpty()) {
                error = errorText(db.lastError());
                code = db.lastError().nativeErrorCode();
            }
        }
        close();
        if (attempt > 0 || !DamageCodes.contains(code) || !QFileInfo(where_).isFile()) {
            warn(cannot(error));
            break;
        }
        if (!moveAside(error))
            return false;
    }
    return false;
}

bool Store::moveAside(const QString& error)
{
    // A file that is no database: kept under another name, as it is, and a new one begun.
    setAside_ = true;
    const QString base =
        where_ + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + u'~' + QString::number(n);
    if (!QFile::rename(where_, aside)) {
        warn(cannot(QStringLiteral("it is damaged (%1) and cannot be moved aside").arg(error)));
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        if (QFileInfo::exists(where_ + QLatin1String(suffix)))
            QFile::rename(where_ + QLatin1String(suffix), aside + QLatin1String(suffix));
    }
    warn(QStringLiteral("the send history %1 is damaged (%2); it is kept as %3 and a new history is begun")
             .arg(where_, error, aside));
    return true;
}

bool Store::setAsideDamaged(const QString& code, const QString& error)
{
    if (postgres_ || setAside_ || !DamageCodes.contains(code) || !QFileInfo(where_).isFile())
        return false;
    close();
    return moveAside(error) && openSqlite();
}

bool Store::openPostgres()
{
    QString error;
    const std::optional<PostgresAddress> address = ParsePostgresAddress(where_, &error);
    if (!address) {
        warn(cannot(error));
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(Postgres))) {
        warn(cannot(QStringLiteral("Qt's PostgreSQL driver is not installed (libqt6sql6-psql)")));
        return false;
    }
    QString code;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(Postgres), connection_);
        db.setHostName(address->host);
        db.setPort(address->port);
        db.setUserName(address->user);
        db.setDatabaseName(address->database);
        // No password here: libpq takes it from PGPASSWORD, PGPASSFILE or ~/.pgpass itself.
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (db.open() && prepareTable(&error, &code)) {
            open_ = true;
            return true;
        }
        if (error.isEmpty())
            error = errorText(db.lastError());
    }
    close();
    warn(cannot(error));
    return false;
}

bool Store::prepareTable(QString* error, QString* code)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    auto run = [&](const QString& sql) {
        if (q.exec(sql))
            return true;
        *error = errorText(q.lastError());
        *code = q.lastError().nativeErrorCode();
        return false;
    };
    const QString table =
        QStringLiteral("CREATE TABLE IF NOT EXISTS sends (id %1 PRIMARY KEY, started TEXT NOT NULL, ended TEXT NOT "
                       "NULL, destination TEXT NOT NULL, name TEXT NOT NULL, operation TEXT NOT NULL, commands TEXT "
                       "NOT NULL, images TEXT NOT NULL, bytes BIGINT NOT NULL, seconds DOUBLE PRECISION NOT NULL, "
                       "status TEXT NOT NULL, reason TEXT NOT NULL, nv_write INTEGER NOT NULL)")
            .arg(postgres_ ? QStringLiteral("BIGSERIAL") : QStringLiteral("INTEGER"));
    const QString index =
        QStringLiteral("CREATE INDEX IF NOT EXISTS sends_by_destination ON sends (destination, started)");
    if (!postgres_) {
        // The first statement reads the file: a file that is no database fails here.
        if (!run(QStringLiteral("PRAGMA journal_mode=WAL")))
            return false;
        // In WAL a commit at NORMAL survives the process being killed, without a sync per row.
        if (!run(QStringLiteral("PRAGMA synchronous=NORMAL")))
            return false;
        return run(table) && run(index);
    }
    // libpq prints the server's notices ("already exists, skipping") on stderr, which belongs to
    // the tool's own messages.
    if (!run(QStringLiteral("SET client_min_messages TO WARNING")))
        return false;
    // Two machines making the table at once would collide in the catalogue: one at a time.
    if (!run(QStringLiteral("BEGIN")))
        return false;
    if (run(QStringLiteral("SELECT pg_advisory_xact_lock(7305198241)")) && run(table) && run(index) &&
        run(QStringLiteral("COMMIT")))
        return true;
    q.exec(QStringLiteral("ROLLBACK"));
    return false;
}

void Store::add(Row row)
{
    // A history that is not open said why when it was not.
    if (!open_) {
        allWritten_ = false;
        return;
    }
    QString error;
    QString code;
    bool ok = write(row, &error, &code);
    // Damage found here is set aside once, and the row goes into the new history.
    if (!ok && setAsideDamaged(code, error))
        ok = write(row, &error, &code);
    if (ok)
        return;
    allWritten_ = false;
    if (open_) {
        ++lost_;
        lostWhy_ = error;
    }
}

bool Store::flush()
{
    return std::exchange(allWritten_, true);
}

bool Store::write(const Row& r, QString* error, QString* code)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // IMMEDIATE: the write lock is taken (or waited for) at once, so that two writers never find
    // themselves each holding what the other needs.
    bool ok = q.exec(postgres_ ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    if (ok) {
        ok = q.prepare(QStringLiteral("INSERT INTO sends (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                           .arg(QLatin1String(Columns)));
        if (ok) {
            q.addBindValue(timeText(r.started));
            q.addBindValue(timeText(r.ended));
            q.addBindValue(text(r.destination));
            q.addBindValue(text(r.name));
            q.addBindValue(text(r.operation));
            q.addBindValue(text(r.commands));
            q.addBindValue(text(ImagesText(r.images)));
            q.addBindValue(r.bytes);
            q.addBindValue(r.seconds);
            q.addBindValue(text(r.status));
            q.addBindValue(text(r.reason));
            q.addBindValue(r.nvWrite ? 1 : 0);
            ok = q.exec();
        }
        if (ok) {
            q.finish();
            ok = q.exec(QStringLiteral("COMMIT"));
        }
    }
    if (ok)
        return true;
    *error = errorText(q.lastError());
    *code = q.lastError().nativeErrorCode();
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool Store::query(const std::function<bool(QSqlQuery&)>& read, QString* error)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!open_) {
            *error = QStringLiteral("the send history %1 is not open").arg(shown_);
            return false;
        }
        QString code;
        {
            QSqlQuery q(QSqlDatabase::database(connection_, false));
            q.setForwardOnly(true);
            // A damaged page may show itself at any step of the reading, not only at its start.
            if (read(q) && !q.lastError().isValid())
                return true;
            *error = errorText(q.lastError());
            code = q.lastError().nativeErrorCode();
        }
        // Damage found by this read is set aside once, and the read goes on in the new history.
        if (attempt > 0 || !setAsideDamaged(code, *error))
            break;
    }
    *error = QStringLiteral("the send history %1 cannot be read: %2").arg(shown_, *error);
    return false;
}

std::optional<std::vector<Row>> Store::rows(const Filter& filter, QString* error)
{
    QString sql = QStringLiteral("SELECT %1 FROM sends WHERE 1 = 1").arg(QLatin1String(Columns));
    QVariantList values;
    if (!filter.destination.isEmpty()) {
        sql += QStringLiteral(" AND destination = ?");
        values << filter.destination;
    }
    if (!filter.name.isEmpty()) {
        sql += QStringLiteral(" AND name = ?");
        values << filter.name;
    }
    if (filter.since.isValid()) {
        sql += QStringLiteral(" AND started >= ?");
        values << timeText(filter.since);
    }
    if (!filter.status.isEmpty()) {
        sql += QStringLiteral(" AND status = ?");
        values << filter.status;
    }
    if (filter.notOk)
        sql += QStringLiteral(" AND status <> 'ok'");
    sql += QStringLiteral(" ORDER BY started DESC, id DESC");
    if (filter.limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        values << filter.limit;
    }
    std::vector<Row> out;
    const bool ok = query(
        [&](QSqlQuery& q) {
            out.clear();
            if (!q.prepare(sql))
                return false;
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!q.exec())
                return false;
            while (q.next())
                out.push_back(rowFrom(q));
            return true;
        },
        error);
    if (!ok)
        return std::nullopt;
    return out;
}

QStringList Store::destinations()
{
    QStringList out;
    QString error;
    query(
        [&](QSqlQuery& q) {
            out.clear();
            if (!q.exec(QStringLiteral("SELECT DISTINCT destination FROM sends ORDER BY destination")))
                return false;
            while (q.next())
                out << q.value(0).toString();
            return true;
        },
        &error);
    return out;
}

NvWrites Store::nvWritesSince(const QString& destination, const QDateTime& dayStart)
{
    NvWrites w;
    QString error;
    query(
        [&](QSqlQuery& q) {
            w = {};
            q.prepare(QStringLiteral("SELECT COUNT(*), MIN(started), MAX(started) FROM sends WHERE destination = ? "
                                     "AND nv_write = 1 AND started >= ?"));
            q.addBindValue(destination);
            q.addBindValue(timeText(dayStart));
            if (!q.exec())
                return false;
            if (q.next()) {
                w.count = q.value(0).toInt();
                if (w.count > 0) {
                    w.first = timeFrom(q.value(1));
                    w.last = timeFrom(q.value(2));
                }
            }
            return true;
        },
        &error);
    return w;
}

std::optional<Row> Store::lastNvChange(const QString& destination)
{
    std::optional<Row> last;
    QString error;
    query(
        [&](QSqlQuery& q) {
            last.reset();
            q.prepare(QStringLiteral("SELECT %1 FROM sends WHERE destination = ? AND (nv_write = 1 OR (operation = "
                                     "'nv-clear' AND bytes > 0)) ORDER BY started DESC, id DESC LIMIT 1")
                          .arg(QLatin1String(Columns)));
            q.addBindValue(destination);
            if (!q.exec())
                return false;
            if (q.next())
                last = rowFrom(q);
            return true;
        },
        &error);
    return last;
}

} // namespace SendHistory

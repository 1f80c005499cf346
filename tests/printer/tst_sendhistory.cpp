// The send history against a real SQLite file and a real PostgreSQL server.
#include "printer/ops/SendHistory.h"

#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace SendHistory;

namespace {

QDateTime at(const QString& iso)
{
    QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t;
}

Row row(const QString& destination, const QString& started, const QString& status = QStringLiteral("ok"),
        const QString& operation = QStringLiteral("nv-send"), bool nvWrite = true)
{
    Row r;
    r.started = at(started);
    r.ended = r.started.addMSecs(1500);
    r.destination = destination;
    r.name = QStringLiteral("shop");
    r.operation = operation;
    r.commands = QStringLiteral("bit-image");
    r.images = {{QStringLiteral("1"), QStringLiteral("aa")}, {QStringLiteral("2"), QStringLiteral("bb")}};
    r.bytes = 1234;
    r.seconds = 1.5;
    r.status = status;
    r.reason = status == u"ok" ? QStringLiteral("sent") : QStringLiteral("connection refused");
    r.nvWrite = nvWrite;
    return r;
}

} // namespace

class TestSendHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dotsHash()
    {
        BitImage a(8, 8);
        BitImage b(8, 8);
        QCOMPARE(DotsHash(a), DotsHash(b));
        b.columns[3] = 0x10;
        QVERIFY(DotsHash(a) != DotsHash(b));
        // The same bytes at another size are other dots.
        BitImage wide(16, 8);
        BitImage tall(8, 16);
        QVERIFY(DotsHash(wide) != DotsHash(tall));
        QCOMPARE(DotsHash(a).size(), 64);
    }

    void imagesText()
    {
        const QList<Image> images{{QStringLiteral("A1"), QStringLiteral("ff00")}, {QStringLiteral("02"), {}}};
        QCOMPARE(ImagesText(images), QStringLiteral("A1:ff00 02:"));
        QCOMPARE(ImagesFromText(ImagesText(images)), images);
        QVERIFY(ImagesFromText(QString()).isEmpty());
    }

    void postgresAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::newRow("full") << "postgresql://shop@db.example:5433/sends" << true << "shop"
                              << "db.example" << 5433 << "sends";
        QTest::newRow("default port") << "postgresql://shop@10.0.0.2/sends" << true << "shop"
                                      << "10.0.0.2" << 5432 << "sends";
        QTest::newRow("short scheme") << "postgres://u@h/d" << true << "u"
                                      << "h" << 5432 << "d";
        QTest::newRow("password") << "postgresql://shop:secret@h/d" << false << ""
                                  << "" << 0 << "";
        QTest::newRow("no database") << "postgresql://shop@h/" << false << ""
                                     << "" << 0 << "";
        QTest::newRow("no host") << "postgresql:///d" << false << ""
                                 << "" << 0 << "";
        QTest::newRow("options") << "postgresql://u@h/d?sslmode=disable" << false << ""
                                 << "" << 0 << "";
        QTest::newRow("other scheme") << "mysql://u@h/d" << false << ""
                                      << "" << 0 << "";
        QTest::newRow("password, no such port") << "postgresql://qm:s3cretPW@127.0.0.1:99999/hist" << false << ""
                                                << "" << 0 << "";
        QTest::newRow("password with a space") << "postgresql://qm:s3cret PW@127.0.0.1:5432/hist" << false << ""
                                               << "" << 0 << "";
        QTest::newRow("password with @ and /") << "postgresql://qm:s3cret@/x@127.0.0.1/hist" << false << ""
                                               << "" << 0 << "";
        QTest::newRow("capitalised scheme") << "PostgreSQL://shop@10.0.0.2:5433/sends" << true << "shop"
                                            << "10.0.0.2" << 5433 << "sends";
        QTest::newRow("short scheme in capitals") << "POSTGRES://u@h/d" << true << "u"
                                                  << "h" << 5432 << "d";
    }

    void postgresAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QString error;
        const std::optional<PostgresAddress> a = ParsePostgresAddress(text, &error);
        QCOMPARE(a.has_value(), ok);
        QVERIFY(IsPostgresAddress(text) || text.startsWith(u"mysql"));
        if (!ok) {
            QVERIFY(!error.isEmpty());
            QVERIFY2(!error.contains(QStringLiteral("secret")), qPrintable(error));
            QVERIFY2(!ShownLocation(text).contains(QStringLiteral("secret")), qPrintable(ShownLocation(text)));
            return;
        }
        QTEST(a->user, "user");
        QTEST(a->host, "host");
        QTEST(a->port, "port");
        QTEST(a->database, "database");
    }

    void locations_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a file") << "history.sqlite" << true;
        QTest::newRow("a file with a colon") << "shop: north.sqlite" << true;
        QTest::newRow("a file whose name holds ://") << "./a://b.sqlite" << true;
        QTest::newRow("an absolute file") << "/srv/x://y.sqlite" << true;
        QTest::newRow("postgresql") << "postgresql://u@h/d" << true;
        QTest::newRow("capitalised scheme") << "PostgreSQL://u@h/d" << true;
        QTest::newRow("another scheme") << "mysql://u@h/d" << false;
        QTest::newRow("a scheme with a blank") << "postgres ql://qm@127.0.0.1/hist" << false;
        QTest::newRow("a misspelt scheme with a password") << "postgressql://qm:s3cret@h/d" << false;
        QTest::newRow("http") << "HTTP://example.org/history" << false;
        QTest::newRow("a password") << "postgresql://qm:s3cret@h/d" << false;
    }

    // An address of another scheme is refused, never taken for a file: no folder named after it is
    // made, and no password is in the reason.
    void locations()
    {
        QFETCH(QString, where);
        QFETCH(bool, taken);
        QString error;
        QCOMPARE(CheckLocation(where, &error), taken);
        QVERIFY2(!error.contains(u"s3cret"), qPrintable(error));
        if (taken || IsPostgresAddress(where))
            return;
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        {
            Store store(where);
            QVERIFY(!store.open());
            const QStringList warnings = store.takeWarnings();
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings[0].contains(u"an address of another kind") && !warnings[0].contains(u"s3cret"),
                     qPrintable(warnings[0]));
        }
        QDir::setCurrent(old);
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void defaultPath()
    {
        const QByteArray old = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", "/srv/data");
        QCOMPARE(DefaultPath(), QStringLiteral("/srv/data/quellomandrite/history.sqlite"));
        qputenv("XDG_DATA_HOME", "relative");
        QCOMPARE(DefaultPath(), QDir::homePath() + QStringLiteral("/.local/share/quellomandrite/history.sqlite"));
        qputenv("XDG_DATA_HOME", old);
    }

    void sqliteRowsAndFilters()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/history.sqlite"));
        {
            Store store(path);
            QVERIFY(store.open());
            QVERIFY(store.takeWarnings().isEmpty());
            store.add(row(QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("2026-03-01T08:00:00")));
            Row odd = row(QStringLiteral("file:/tmp/it's; DROP TABLE sends;--"), QStringLiteral("2026-03-02T08:00:00"),
                          QStringLiteral("failed"));
            odd.name = QStringLiteral("O'Brien, \"Bakery\"");
            store.add(odd);
            // A send without a name, reason or images (--to, nv-print) is a row all the same.
            Row bare = row(QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("2026-03-03T08:00:00"),
                           QStringLiteral("stopped"));
            bare.name = QString();
            bare.reason = QString();
            bare.images = {};
            store.add(bare);
            QVERIFY(store.flush());
        }
        // In WAL mode, as another connection sees it.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sends")) && q.next());
            QCOMPARE(q.value(0).toInt(), 3);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));

        Store store(path);
        QVERIFY(store.open());
        QString error;
        auto all = store.rows({}, &error);
        QVERIFY2(all, qPrintable(error));
        QCOMPARE(all->size(), size_t(3));
        QCOMPARE(all->at(0).status, QStringLiteral("stopped")); // newest first
        QVERIFY(all->at(0).name.isEmpty() && all->at(0).reason.isEmpty() && all->at(0).images.isEmpty());
        const Row& odd = all->at(1);
        QCOMPARE(odd.destination, QStringLiteral("file:/tmp/it's; DROP TABLE sends;--"));
        QCOMPARE(odd.name, QStringLiteral("O'Brien, \"Bakery\""));
        QCOMPARE(odd.started, at(QStringLiteral("2026-03-02T08:00:00")));
        QCOMPARE(odd.ended, at(QStringLiteral("2026-03-02T08:00:01.500")));
        QCOMPARE(odd.images.size(), 2);
        QCOMPARE(odd.images[1].hash, QStringLiteral("bb"));
        QCOMPARE(odd.bytes, 1234);
        QCOMPARE(odd.seconds, 1.5);
        QCOMPARE(odd.reason, QStringLiteral("connection refused"));
        QVERIFY(odd.nvWrite);

        Filter f;
        f.destination = QStringLiteral("tcp:10.0.0.1:9100");
        QCOMPARE(store.rows(f, &error)->size(), size_t(2));
        f.notOk = true;
        QCOMPARE(store.rows(f, &error)->size(), size_t(1));
        Filter since;
        since.since = at(QStringLiteral("2026-03-02T00:00:00"));
        QCOMPARE(store.rows(since, &error)->size(), size_t(2));
        Filter named;
        named.name = QStringLiteral("O'Brien, \"Bakery\"");
        QCOMPARE(store.rows(named, &error)->size(), size_t(1));
        Filter status;
        status.status = QStringLiteral("failed");
        QCOMPARE(store.rows(status, &error)->size(), size_t(1));
        QCOMPARE(store.destinations(), QStringList({QStringLiteral("file:/tmp/it's; DROP TABLE sends;--"),
                                                    QStringLiteral("tcp:10.0.0.1:9100")}));
    }

    // A row is in the file as soon as it is added: another connection counts it while the store is
    // still open, as a tool killed at that moment would leave it.
    void eachRowIsWrittenAtOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        Store store(path);
        QVERIFY(store.open());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("watcher"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        const QDateTime start = at(QStringLiteral("2026-03-01T08:00:00"));
        for (int i = 0; i < 600; ++i) {
            Row r = row(QStringLiteral("tcp:10.0.%1.%2:9100").arg(i / 250).arg(i % 250), QString());
            r.started = start.addMSecs(i);
            r.ended = r.started;
            store.add(r);
            if (i % 100 == 0 || i == 599) {
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sends")) && q.next());
                QCOMPARE(q.value(0).toInt(), i + 1);
            }
        }
        QVERIFY(store.flush());
        QVERIFY(store.takeWarnings().isEmpty());
        db.close();
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("watcher"));
    }

    void damageInsideIsSetAside_data()
    {
        QTest::addColumn<bool>("atWrite"); // found by a write, else by a read
        QTest::newRow("found by a write") << true;
        QTest::newRow("found by a read") << false;
    }

    // Garbage inside a good file (not where opening it looks) is found by the first write or read
    // that reaches it: the file is set aside once, as it is, and a new history goes on.
    void damageInsideIsSetAside()
    {
        QFETCH(bool, atWrite);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        {
            Store store(path);
            QVERIFY(store.open());
            for (int i = 0; i < 300; ++i)
                store.add(
                    row(QStringLiteral("tcp:10.0.0.%1:9100").arg(i % 200), QStringLiteral("2026-03-01T08:00:00")));
            QVERIFY(store.flush());
        }
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")) || QFileInfo(path + QStringLiteral("-wal")).size() == 0);
        QByteArray damaged;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 3 * 4096);
            QVERIFY(file.seek(4096));
            file.write(QByteArray("garbage, not a page of the history ").repeated(117));
            file.close();
            QVERIFY(file.open(QIODevice::ReadOnly));
            damaged = file.readAll();
        }
        Store store(path);
        QVERIFY(store.open());
        QVERIFY(store.takeWarnings().isEmpty()); // opening does not reach it
        QString error;
        if (atWrite) {
            store.add(row(QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("2026-03-02T08:00:00")));
            QVERIFY(store.flush());
        } else {
            const auto none = store.rows({}, &error);
            QVERIFY2(none, qPrintable(error));
            QCOMPARE(none->size(), size_t(0));
        }
        const QStringList warnings = store.takeWarnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(u"is damaged") && warnings[0].contains(u"a new history is begun"),
                 qPrintable(warnings[0]));
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("history.sqlite.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(warnings[0].contains(aside[0]));
        QFile kept(dir.filePath(aside[0]));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        // The new history goes on, and the next send finds nothing to warn of.
        store.add(row(QStringLiteral("tcp:10.0.0.2:9100"), QStringLiteral("2026-03-02T09:00:00")));
        QCOMPARE(store.rows({}, &error)->size(), size_t(atWrite ? 2 : 1));
        QVERIFY(store.takeWarnings().isEmpty());
    }

    void newHistoryIsForItsUserAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data/quellomandrite/history.sqlite"));
        const mode_t old = ::umask(022);
        {
            Store store(path);
            QVERIFY(store.open());
            store.add(row(QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("2026-03-01T08:00:00")));
        }
        ::umask(old);
        struct stat file
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &file), 0);
        QCOMPARE(file.st_mode & 0777, mode_t(0600));
        for (const char* folder : {"data", "data/quellomandrite"}) {
            struct stat made
            {
            };
            QCOMPARE(::stat(QFile::encodeName(dir.filePath(QLatin1String(folder))).constData(), &made), 0);
            QCOMPARE(made.st_mode & 0777, mode_t(0700));
        }
    }

    void nvWritesAndLastChange()
    {
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(store.open());
        const QString d = QStringLiteral("tcp:10.0.0.9:9100");
        store.add(row(d, QStringLiteral("2026-03-01T23:59:59")));                           // the day before
        store.add(row(d, QStringLiteral("2026-03-02T08:00:00")));                           // ok
        store.add(row(d, QStringLiteral("2026-03-02T09:00:00"), QStringLiteral("failed"))); // failed counts
        Row skipped =
            row(d, QStringLiteral("2026-03-02T10:00:00"), QStringLiteral("ok"), QStringLiteral("nv-send"), false);
        skipped.reason = QStringLiteral("unchanged");
        store.add(skipped);
        store.add(row(QStringLiteral("tcp:10.0.0.8:9100"), QStringLiteral("2026-03-02T11:00:00")));
        store.add(
            row(d, QStringLiteral("2026-03-02T12:00:00"), QStringLiteral("ok"), QStringLiteral("nv-print"), false));
        QVERIFY(store.flush());
        const NvWrites w = store.nvWritesSince(d, at(QStringLiteral("2026-03-02T00:00:00")));
        QCOMPARE(w.count, 2);
        QCOMPARE(w.first, at(QStringLiteral("2026-03-02T08:00:00")));
        QCOMPARE(w.last, at(QStringLiteral("2026-03-02T09:00:00")));
        const std::optional<Row> last = store.lastNvChange(d);
        QVERIFY(last);
        QCOMPARE(last->started, at(QStringLiteral("2026-03-02T09:00:00")));
        QCOMPARE(last->status, QStringLiteral("failed"));

        store.add(
            row(d, QStringLiteral("2026-03-02T13:00:00"), QStringLiteral("ok"), QStringLiteral("nv-clear"), false));
        QVERIFY(store.flush());
        QCOMPARE(store.lastNvChange(d)->operation, QStringLiteral("nv-clear"));
        QVERIFY(!store.lastNvChange(QStringLiteral("tcp:10.9.9.9:9100")));
    }

    void damagedFileIsMovedAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        const QByteArray junk = QByteArray("this is no database, only text that took its name\n").repeated(100);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(junk);
        }
        Store store(path);
        QVERIFY(store.open());
        const QStringList warnings = store.takeWarnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(QStringLiteral("is damaged")) &&
                     warnings[0].contains(QStringLiteral("kept as")) &&
                     warnings[0].contains(QStringLiteral("a new history is begun")),
                 qPrintable(warnings[0]));
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("history.sqlite.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(warnings[0].contains(aside[0]));
        QFile kept(dir.filePath(aside[0]));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), junk);
        store.add(row(QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("2026-03-01T08:00:00")));
        QVERIFY(store.flush());
        QString error;
        QCOMPARE(store.rows({}, &error)->size(), size_t(1));
    }

    void unwritableHistoryWarns_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("its folder is a file") << "parent";
        QTest::newRow("read-only file") << "read-only";
    }

    void unwritableHistoryWarns()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("history.sqlite"));
        if (how == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (how == u"parent") {
            QFile f(dir.filePath(QStringLiteral("file")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            path = dir.filePath(QStringLiteral("file/history.sqlite"));
        } else {
            if (geteuid() == 0)
                QSKIP("root writes a read-only file all the same; tst_history runs the tool as nobody for it");
            {
                Store made(path);
                QVERIFY(made.open());
            }
            QFile::setPermissions(path, QFile::ReadOwner);
        }
        Store store(path);
        QVERIFY(!store.open());
        const QStringList warnings = store.takeWarnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(
            warnings[0].startsWith(QStringLiteral("the send history ") + path + QStringLiteral(" cannot be written")),
            qPrintable(warnings[0]));
        QVERIFY(warnings[0].endsWith(QStringLiteral("this send is not recorded")));
        store.add(row(QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("2026-03-01T08:00:00")));
        QVERIFY(!store.flush());
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}).isEmpty());
    }

    void postgres()
    {
        QString why;
        if (!PostgresServer::installed(&why))
            QSKIP(qPrintable(why));
        PostgresServer server;
        QVERIFY2(server.start(&why), qPrintable(why));
        QVERIFY2(server.createDatabase(QStringLiteral("fleet"), &why), qPrintable(why));
        const QString address = server.address(QStringLiteral("fleet"));
        {
            Store a(address);
            QVERIFY2(a.open(), qPrintable(a.takeWarnings().join(u'\n')));
            Row odd = row(QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("2026-03-02T08:00:00"));
            odd.name = QStringLiteral("O'Brien; DROP TABLE sends;--");
            a.add(odd);
            a.add(row(QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("2026-03-02T09:00:00"),
                      QStringLiteral("failed")));
            QVERIFY(a.flush());
        }
        // A second machine's store on the same server sees the same table.
        Store b(address);
        QVERIFY(b.open());
        QString error;
        auto all = b.rows({}, &error);
        QVERIFY2(all, qPrintable(error));
        QCOMPARE(all->size(), size_t(2));
        QCOMPARE(all->at(1).name, QStringLiteral("O'Brien; DROP TABLE sends;--"));
        QCOMPARE(all->at(1).ended, at(QStringLiteral("2026-03-02T08:00:01.500")));
        QCOMPARE(all->at(0).status, QStringLiteral("failed"));
        QCOMPARE(b.nvWritesSince(QStringLiteral("tcp:10.0.0.1:9100"), at(QStringLiteral("2026-03-02T00:00:00"))).count,
                 2);
        QCOMPARE(b.lastNvChange(QStringLiteral("tcp:10.0.0.1:9100"))->status, QStringLiteral("failed"));

        // The scheme in capitals is the same address.
        {
            QString capitals = address;
            capitals.replace(QStringLiteral("postgresql://"), QStringLiteral("PostgreSQL://"));
            Store c(capitals);
            QVERIFY2(c.open(), qPrintable(c.takeWarnings().join(u'\n')));
            QCOMPARE(c.rows({}, &error)->size(), size_t(2));
        }

        // The server stops in the middle of a run: the rows after it are counted in one warning
        // that says why.
        {
            Store run(address);
            QVERIFY(run.open());
            run.add(row(QStringLiteral("tcp:10.0.0.2:9100"), QStringLiteral("2026-03-03T08:00:00")));
            QVERIFY(run.flush());
            server.stop();
            run.add(row(QStringLiteral("tcp:10.0.0.3:9100"), QStringLiteral("2026-03-03T08:00:01")));
            run.add(row(QStringLiteral("tcp:10.0.0.4:9100"), QStringLiteral("2026-03-03T08:00:02")));
            QVERIFY(!run.flush());
            const QStringList lost = run.takeWarnings();
            QCOMPARE(lost.size(), 1);
            QVERIFY2(lost[0].startsWith(
                         QStringLiteral("2 row(s) could not be written to the send history %1: ").arg(address)),
                     qPrintable(lost[0]));
            QVERIFY2(lost[0].size() >
                         QStringLiteral("2 row(s) could not be written to the send history %1: ").arg(address).size(),
                     qPrintable(lost[0]));
        }

        // No server there: a warning, and no row is written anywhere else.
        Store gone(address);
        QVERIFY(!gone.open());
        const QStringList warnings = gone.takeWarnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(QStringLiteral("cannot be written")), qPrintable(warnings[0]));
        // Only reading, it says so.
        Store reader(address, Store::Use::Read);
        QVERIFY(!reader.open());
        const QStringList read = reader.takeWarnings();
        QCOMPARE(read.size(), 1);
        QVERIFY2(read[0].contains(QStringLiteral("cannot be read")) && !read[0].contains(u"not recorded"),
                 qPrintable(read[0]));
    }

    void passwordAsLibpqFindsIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("opens");
        QTest::newRow("PGPASSWORD") << "environment" << true;
        QTest::newRow("a password file") << "file" << true;
        QTest::newRow("none") << "none" << false;
        QTest::newRow("a wrong one") << "wrong" << false;
    }

    // A server that asks for a password gets it from PGPASSWORD or a password file, as libpq finds
    // it; whatever happens, no message holds a password.
    void passwordAsLibpqFindsIt()
    {
        QFETCH(QString, how);
        QFETCH(bool, opens);
        QString why;
        if (!PostgresServer::installed(&why))
            QSKIP(qPrintable(why));
        PostgresServer server;
        QVERIFY2(server.start(&why), qPrintable(why));
        const QString password = QStringLiteral("s3cret-PW_42");
        QVERIFY2(server.addPasswordUser(QStringLiteral("qmpw"), password, &why), qPrintable(why));
        const std::optional<PostgresAddress> trusted = ParsePostgresAddress(server.address(), &why);
        QVERIFY(trusted);
        const QString address = QStringLiteral("postgresql://qmpw@%1:%2/qmpw").arg(trusted->host).arg(trusted->port);
        const QByteArray oldPassword = qgetenv("PGPASSWORD");
        const QByteArray oldFile = qgetenv("PGPASSFILE");
        const auto restore = qScopeGuard([&] {
            oldPassword.isNull() ? qunsetenv("PGPASSWORD") : qputenv("PGPASSWORD", oldPassword);
            oldFile.isNull() ? qunsetenv("PGPASSFILE") : qputenv("PGPASSFILE", oldFile);
        });
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pgpass"));
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", QFile::encodeName(file));
        if (how == u"environment") {
            qputenv("PGPASSWORD", password.toUtf8());
        } else if (how == u"file") {
            QFile pass(file);
            QVERIFY(pass.open(QIODevice::WriteOnly));
            pass.write(QStringLiteral("127.0.0.1:*:qmpw:qmpw:%1\n").arg(password).toUtf8());
            pass.close();
            QVERIFY(pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        } else if (how == u"wrong") {
            qputenv("PGPASSWORD", "wrong-Pass_7");
        }
        Store store(address);
        QCOMPARE(store.open(), opens);
        const QStringList warnings = store.takeWarnings();
        if (opens) {
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
            store.add(row(QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("2026-03-01T08:00:00")));
            QVERIFY(store.flush());
            QString error;
            QCOMPARE(store.rows({}, &error)->size(), size_t(1));
        } else {
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings[0].contains(u"cannot be written"), qPrintable(warnings[0]));
        }
        for (const QString& warning : warnings)
            QVERIFY2(!warning.contains(password) && !warning.contains(u"wrong-Pass"), qPrintable(warning));
    }
};

QTEST_GUILESS_MAIN(TestSendHistory)
#include "tst_sendhistory.moc"

// The send history against a real SQLite file and a real PostgreSQL server.
#include "printer/ops/SendHistory.h"

#include "PostgresServer.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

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
    }

    void postgresAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QString error;
        const std::optional<PostgresAddress> a = ParsePostgresAddress(text, &error);
        QCOMPARE(a.has_value(), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            QVERIFY2(!error.contains(QStringLiteral("secret")), qPrintable(error));
            return;
        }
        QTEST(a->user, "user");
        QTEST(a->host, "host");
        QTEST(a->port, "port");
        QTEST(a->database, "database");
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

    void batchesKeepEveryRow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        const int count = Store::BatchSize * 2 + 7;
        {
            Store store(path);
            QVERIFY(store.open());
            const QDateTime start = at(QStringLiteral("2026-03-01T08:00:00"));
            for (int i = 0; i < count; ++i) {
                Row r = row(QStringLiteral("tcp:10.0.%1.%2:9100").arg(i / 250).arg(i % 250), QString());
                r.started = start.addMSecs(i);
                r.ended = r.started;
                store.add(r);
            }
            // Whole batches are in already; the rest comes with the store's end.
        }
        Store store(path);
        QVERIFY(store.open());
        QString error;
        QCOMPARE(store.rows({}, &error)->size(), size_t(count));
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

        // No server there: a warning, and no row is written anywhere else.
        server.stop();
        Store gone(address);
        QVERIFY(!gone.open());
        const QStringList warnings = gone.takeWarnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(QStringLiteral("cannot be written")), qPrintable(warnings[0]));
    }
};

QTEST_GUILESS_MAIN(TestSendHistory)
#include "tst_sendhistory.moc"

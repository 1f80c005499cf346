// The send history of the command-line tool: recorded by real sends to virtual printers, read back
// by `history`, the NV guard and --skip-unchanged, on SQLite and on a PostgreSQL server.
#include "PostgresServer.h"
#include "PrinterRange.h"
#include "TestWorkFolder.h"
#include "printer/ops/SendHistory.h"
#include "virtualprinter/NvStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Tool = QStringLiteral(QM_TOOL);

struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QProcessEnvironment environment(const QString& folder)
{
    // The default history goes into the test's folder, never into the home of whoever runs it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    return env;
}

void startTool(QProcess& process, const QStringList& arguments, const QString& folder, const QStringList& prefix = {})
{
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment(folder));
    QStringList all = prefix + QStringList{Tool} + arguments;
    process.start(all.takeFirst(), all);
}

ToolRun finish(QProcess& process)
{
    ToolRun run;
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        run.err = "the tool did not end normally: " + process.readAllStandardError();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

ToolRun runTool(const QStringList& arguments, const QString& folder, const QStringList& prefix = {})
{
    QProcess process;
    startTool(process, arguments, folder, prefix);
    return finish(process);
}

QString describe(const ToolRun& run)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err));
}

// A 24 x 24 bit image file written out by hand: column 0 black, then the diagonal.
const QByteArray Diagonal24 = "Quellomandrite    12-01-2026\r\n0303\r\n"
                              "FFFFFF\r\n400000\r\n200000\r\n100000\r\n080000\r\n040000\r\n020000\r\n010000\r\n"
                              "008000\r\n004000\r\n002000\r\n001000\r\n000800\r\n000400\r\n000200\r\n000100\r\n"
                              "000080\r\n000040\r\n000020\r\n000010\r\n000008\r\n000004\r\n000002\r\n000001\r\n";

// The tool's virtual printers on a range of loopback ports, each with its own NV memory.
class Fleet
{
public:
    Fleet(const QString& folder, int count) : folder_(folder), count_(count)
    {
        QByteArray said;
        first_ = startPrinterRange(process_, count, {"--out", folder}, said);
    }
    ~Fleet() { stop(); }

    int first() const { return first_; }
    QString destination(int i) const { return QStringLiteral("tcp:127.0.0.1:%1").arg(first_ + i); }
    // "NAME<TAB>DEST" lines for --to-list.
    QByteArray list(const QString& prefix) const
    {
        QString text;
        for (int i = 0; i < count_; ++i)
            text += QStringLiteral("%1 %2\t%3\n").arg(prefix).arg(i + 1).arg(destination(i));
        return text.toUtf8();
    }
    bool stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return true;
        ::kill(pid_t(process_.processId()), SIGTERM);
        return process_.waitForFinished(30000) && process_.exitCode() == 0;
    }
    // The NV writes printer i has had, as its own NV memory keeps them (after stop()).
    qint64 nvWrites(int i) const
    {
        NvStore store;
        if (!store.open(QStringLiteral("%1/%2/nv-memory").arg(folder_).arg(first_ + i)))
            return -1;
        return store.totalWrites();
    }

private:
    QString folder_;
    int count_;
    int first_ = 0;
    QProcess process_;
};

QStringList lines(const QByteArray& text)
{
    QStringList out = QString::fromUtf8(text).split(u'\n');
    if (!out.isEmpty() && out.constLast().isEmpty())
        out.removeLast();
    return out;
}

// The data rows of a report or of `history --csv`, without the header, sorted.
QStringList csvRows(const QByteArray& text)
{
    QStringList rows = QString::fromUtf8(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (rows.isEmpty())
        return rows;
    rows.removeFirst();
    rows.sort();
    return rows;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fleetSentTwiceWithSkipUnchanged()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        constexpr int Count = 200;
        Fleet fleet(folder.filePath(QStringLiteral("fleet")), Count);
        QVERIFY(fleet.first() != 0);
        folder.write(QStringLiteral("fleet.txt"), fleet.list(QStringLiteral("Shop")));
        const QStringList send{"nv-send",          "C.DAT",     "--to-list",    "fleet.txt", "--no-print",
                               "--skip-unchanged", "--history", "shops.sqlite", "--report"};

        const ToolRun first = runTool(send + QStringList{"first.csv"}, folder.path());
        QVERIFY2(first.exitCode == 0, qPrintable(describe(first)));
        QCOMPARE(first.err, QByteArray());
        const ToolRun second = runTool(send + QStringList{"second.csv"}, folder.path());
        QVERIFY2(second.exitCode == 0, qPrintable(describe(second)));
        QCOMPARE(second.err, QByteArray());

        // The second run sent nothing: every line says since when the printer holds these images.
        const QStringList firstLines = lines(first.out);
        const QStringList secondLines = lines(second.out);
        QCOMPARE(firstLines.size(), Count);
        QCOMPARE(secondLines.size(), Count);
        const QRegularExpression unchanged(
            QStringLiteral("^ok\ttcp:127\\.0\\.0\\.1:[0-9]+\tunchanged since [0-9]{4}-[0-9]{2}-[0-9]{2} "
                           "[0-9]{2}:[0-9]{2}:[0-9]{2}$"));
        for (int i = 0; i < Count; ++i) {
            QCOMPARE(
                firstLines[i],
                QStringLiteral("ok\t%1\t1 image in one FS q, 79 bytes sent; no NV print").arg(fleet.destination(i)));
            QVERIFY2(unchanged.match(secondLines[i]).hasMatch(), qPrintable(secondLines[i]));
            QVERIFY(secondLines[i].contains(fleet.destination(i) + u'\t'));
        }
        const QStringList secondReport = csvRows(folder.read(QStringLiteral("second.csv")));
        QCOMPARE(secondReport.size(), Count);
        for (const QString& row : secondReport)
            QVERIFY2(
                QRegularExpression(QStringLiteral("^Shop [0-9]+,tcp:127\\.0\\.0\\.1:[0-9]+,ok,0,0\\.00,unchanged$"))
                    .match(row)
                    .hasMatch(),
                qPrintable(row));

        // The printers' own NV memories: one write each, from the first run.
        QVERIFY(fleet.stop());
        for (int i = 0; i < Count; ++i)
            QVERIFY2(fleet.nvWrites(i) == 1, qPrintable(fleet.destination(i)));

        // The history holds both runs, and its CSV is the two reports.
        const ToolRun csv = runTool({"history", "--history", "shops.sqlite", "--csv"}, folder.path());
        QVERIFY2(csv.exitCode == 0, qPrintable(describe(csv)));
        const QStringList historyRows = csvRows(csv.out);
        QCOMPARE(historyRows.size(), 2 * Count);
        QCOMPARE(historyRows.filter(QRegularExpression(QStringLiteral(",ok,0,0\\.00,unchanged$"))).size(), Count);
        QStringList reports = csvRows(folder.read(QStringLiteral("first.csv"))) + secondReport;
        reports.sort();
        QCOMPARE(historyRows, reports);
        QVERIFY(csv.out.startsWith("name,destination,status,bytes,seconds,reason\r\n"));

        // One line per send, newest first: the second run's rows come first.
        const ToolRun plain = runTool({"history", "--history", "shops.sqlite", "--name", "Shop 7"}, folder.path());
        QVERIFY2(plain.exitCode == 0, qPrintable(describe(plain)));
        const QStringList shop7 = lines(plain.out);
        QCOMPARE(shop7.size(), 2);
        const QString time = QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
        QVERIFY2(QRegularExpression(QStringLiteral("^%1\tok\t%2\tShop 7\tnv-send\t0 bytes\tunchanged$")
                                        .arg(time, QRegularExpression::escape(fleet.destination(6))))
                     .match(shop7[0])
                     .hasMatch(),
                 qPrintable(shop7[0]));
        // What the printer took: the FS q and, before it, the 9 bytes of the questions of its state.
        QVERIFY2(QRegularExpression(QStringLiteral("^%1\tok\t%2\tShop 7\tnv-send\t88 bytes\t1 image in one FS q, 79 "
                                                   "bytes sent; no NV print$")
                                        .arg(time, QRegularExpression::escape(fleet.destination(6))))
                     .match(shop7[1])
                     .hasMatch(),
                 qPrintable(shop7[1]));
        const ToolRun to =
            runTool({"history", "--history", "shops.sqlite", "--to", fleet.destination(9)}, folder.path());
        QCOMPARE(lines(to.out).size(), 2);
        const ToolRun failed = runTool({"history", "--history", "shops.sqlite", "--failed"}, folder.path());
        QVERIFY2(failed.exitCode == 0 && failed.out.isEmpty(), qPrintable(describe(failed)));
    }

    void graphicsAsksThePrinterForItsKeysFirst()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        Fleet printer(folder.filePath(QStringLiteral("printer")), 1);
        QVERIFY(printer.first() != 0);
        const QString to = printer.destination(0);
        const QStringList send{"nv-send",          "C.DAT",     "--to",       to,           "--commands",
                               "graphics",         "--keys",    "L1",         "--no-print", "--fast",
                               "--skip-unchanged", "--history", "main.sqlite"};
        const ToolRun first = runTool(send, folder.path());
        QVERIFY2(first.exitCode == 0, qPrintable(describe(first)));
        const ToolRun second = runTool(send, folder.path());
        QVERIFY2(second.exitCode == 0, qPrintable(describe(second)));
        QVERIFY2(second.out.startsWith("ok\t" + to.toUtf8() + "\tunchanged since "), second.out.constData());
        // The printer loses its images behind the history's back: the next send goes after all.
        const ToolRun clear =
            runTool({"nv-clear", "--to", to, "--commands", "graphics", "--fast", "--history", "elsewhere.sqlite"},
                    folder.path());
        QVERIFY2(clear.exitCode == 0, qPrintable(describe(clear)));
        const ToolRun third = runTool(send, folder.path());
        QVERIFY2(third.exitCode == 0, qPrintable(describe(third)));
        QVERIFY2(third.out.startsWith("ok\t" + to.toUtf8() + "\t1 image as NV graphics under key L1"),
                 third.out.constData());
        QVERIFY(printer.stop());
        // Two definitions and the clear.
        QCOMPARE(printer.nvWrites(0), 3);
    }

    void theGuardRefusesTheEleventhWriteOfADay()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        Fleet printer(folder.filePath(QStringLiteral("printer")), 1);
        QVERIFY(printer.first() != 0);
        const QString to = printer.destination(0);
        const QStringList send{"nv-send", "C.DAT", "--to", to, "--no-print", "--fast"};
        for (int i = 0; i < 10; ++i) {
            const ToolRun run = runTool(send, folder.path());
            QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        }
        const ToolRun eleventh = runTool(send, folder.path());
        QCOMPARE(eleventh.exitCode, 1);
        const QString time = QStringLiteral("[0-9]{2}:[0-9]{2}:[0-9]{2}");
        QVERIFY2(QRegularExpression(QStringLiteral("^failed\t%1\trefused: 10 NV writes to this printer today \\(the "
                                                   "first at %2, the last at %2\\); the limit is 10 a day, as NV "
                                                   "memory wears with every write; --force writes all the same\n$")
                                        .arg(QRegularExpression::escape(to), time))
                     .match(QString::fromUtf8(eleventh.out))
                     .hasMatch(),
                 qPrintable(describe(eleventh)));
        // A higher limit lets the eleventh through; past it --force writes.
        QCOMPARE(runTool(send + QStringList{"--nv-writes-per-day", "12"}, folder.path()).exitCode, 0);
        const ToolRun forced = runTool(send + QStringList{"--force"}, folder.path());
        QVERIFY2(forced.exitCode == 0, qPrintable(describe(forced)));
        QCOMPARE(runTool(send + QStringList{"--nv-writes-per-day", "12"}, folder.path()).exitCode, 1);
        QVERIFY(printer.stop());
        QCOMPARE(printer.nvWrites(0), 12);

        // The refusals are in the history too, failed, with their reason; they count no write.
        const ToolRun history = runTool({"history", "--failed", "--csv"}, folder.path());
        const QStringList refusals = csvRows(history.out);
        QCOMPARE(refusals.size(), 2);
        for (const QString& row : refusals)
            QVERIFY2(row.startsWith(QStringLiteral(",%1,failed,0,0.00,\"refused: 10 NV writes").arg(to)) ||
                         row.startsWith(QStringLiteral(",%1,failed,0,0.00,\"refused: 12 NV writes").arg(to)),
                     qPrintable(row));

        const ToolRun wrong = runTool(send + QStringList{"--nv-writes-per-day", "0"}, folder.path());
        QCOMPARE(wrong.exitCode, 2);
    }

    void aHistoryThatCannotBeWrittenNeverStopsTheSend_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("warning");
        QTest::newRow("damaged") << "damaged"
                                 << "is damaged (file is not a database); it is kept as %1.damaged-";
        QTest::newRow("a folder in its place") << "folder"
                                               << "cannot be written: it is a folder";
        QTest::newRow("read-only") << "read-only"
                                   << "cannot be written: the file is read-only";
    }

    void aHistoryThatCannotBeWrittenNeverStopsTheSend()
    {
        QFETCH(QString, how);
        QFETCH(QString, warning);
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        const QString history = folder.filePath(QStringLiteral("history.sqlite"));
        QStringList prefix;
        if (how == u"damaged") {
            folder.write(QStringLiteral("history.sqlite"), QByteArray("not a database at all\n").repeated(300));
        } else if (how == u"folder") {
            QVERIFY(QDir().mkpath(history));
        } else {
            {
                SendHistory::Store made(history);
                QVERIFY(made.open());
            }
            ::chmod(QFile::encodeName(history).constData(), 0444);
            // Root writes any file: the tool runs as nobody, in a folder nobody may enter and write.
            prefix = PostgresServer::asUnprivileged();
            if (!prefix.isEmpty()) {
                ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
                ::chmod(QFile::encodeName(folder.filePath(QStringLiteral("C.DAT"))).constData(), 0644);
            }
        }
        const ToolRun run =
            runTool({"nv-send", "C.DAT", "--to", "file:OUT", "--history", history}, folder.path(), prefix);
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(run.out, QByteArray("ok\tfile:OUT\t1 image in one FS q, 79 bytes written\n"));
        QVERIFY2(run.err.startsWith("quellomandrite-cli: nv-send: warning: the send history " + history.toUtf8()),
                 run.err.constData());
        QVERIFY2(QString::fromUtf8(run.err).contains(QString(warning).replace(QStringLiteral("%1"), history)),
                 run.err.constData());
        QCOMPARE(folder.read(QStringLiteral("OUT")).size(), 79);
        if (how == u"damaged") {
            // A new history was begun and holds this send.
            const ToolRun read = runTool({"history", "--history", history, "--csv"}, folder.path());
            QCOMPARE(csvRows(read.out).size(), 1);
        }
    }

    void historyUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("since") << QStringList{"history", "--since", "last tuesday"} << "--since \"last tuesday\"";
        QTest::newRow("password") << QStringList{"history", "--history", "postgresql://shop:secret@db/fleet"}
                                  << "holds a password";
        QTest::newRow("password in a send")
            << QStringList{"nv-print", "1", "1", "--to", "file:OUT", "--history", "postgresql://shop:secret@db/fleet"}
            << "holds a password";
        QTest::newRow("argument") << QStringList{"history", "extra"} << "takes no file";
        QTest::newRow("password, no such port")
            << QStringList{"history", "--history", "postgresql://qm:s3cretPW@127.0.0.1:99999/hist"}
            << "holds a password";
        QTest::newRow("password with a space") << QStringList{"nv-print",
                                                              "1",
                                                              "1",
                                                              "--to",
                                                              "file:OUT",
                                                              "--history",
                                                              "postgresql://qm:s3cret PW@127.0.0.1:99999/hist"}
                                               << "holds a password";
        QTest::newRow("password, scheme in capitals")
            << QStringList{"nv-print", "1", "1", "--to", "file:OUT", "--history", "PostgreSQL://qm:s3cretPW@db/hist"}
            << "holds a password";
        QTest::newRow("a scheme with a blank")
            << QStringList{"nv-print", "1", "1", "--to", "file:OUT", "--history", "postgres ql://qm@127.0.0.1/hist"}
            << "an address of another kind";
        QTest::newRow("another scheme") << QStringList{"history", "--history", "mysql://qm:s3cretPW@db/hist"}
                                        << "an address of another kind";
    }

    void historyUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        TestWorkFolder folder;
        const ToolRun run = runTool(arguments, folder.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
        QVERIFY(!run.err.contains("secret") && !run.err.contains("s3cret"));
        // Nothing was made: no file, no folder named after an address.
        QVERIFY2(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty(),
                 qPrintable(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ')));
    }

    void anEmptyHistoryPrintsNothing()
    {
        TestWorkFolder folder;
        const ToolRun run = runTool({"history"}, folder.path());
        QVERIFY2(run.exitCode == 0 && run.out.isEmpty() && run.err.isEmpty(), qPrintable(describe(run)));
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("data/quellomandrite/history.sqlite"))));
        const ToolRun csv = runTool({"history", "--csv"}, folder.path());
        QCOMPARE(csv.out, QByteArray("name,destination,status,bytes,seconds,reason\r\n"));
    }

    void twoToolsAtOnceLoseNoRow_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("SQLite") << false << QString();
        QTest::newRow("PostgreSQL") << true << QStringLiteral("postgresql");
        QTest::newRow("PostgreSQL, scheme in capitals") << true << QStringLiteral("PostgreSQL");
    }

    void twoToolsAtOnceLoseNoRow()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, scheme);
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        PostgresServer server;
        QString history = folder.filePath(QStringLiteral("shared.sqlite"));
        if (postgres) {
            QString why;
            if (!PostgresServer::installed(&why))
                QSKIP(qPrintable(why));
            QVERIFY2(server.start(&why), qPrintable(why));
            QVERIFY2(server.createDatabase(QStringLiteral("fleet"), &why), qPrintable(why));
            history = server.address(QStringLiteral("fleet"));
            history.replace(QStringLiteral("postgresql://"), scheme + QStringLiteral("://"));
        }
        constexpr int Count = 100;
        Fleet north(folder.filePath(QStringLiteral("north")), Count);
        Fleet south(folder.filePath(QStringLiteral("south")), Count);
        QVERIFY(north.first() != 0 && south.first() != 0);
        folder.write(QStringLiteral("north.txt"), north.list(QStringLiteral("North")));
        folder.write(QStringLiteral("south.txt"), south.list(QStringLiteral("South")));
        QProcess a;
        QProcess b;
        startTool(a, {"nv-send", "C.DAT", "--to-list", "north.txt", "--history", history, "--report", "north.csv"},
                  folder.path());
        startTool(b, {"nv-send", "C.DAT", "--to-list", "south.txt", "--history", history, "--report", "south.csv"},
                  folder.path());
        const ToolRun ra = finish(a);
        const ToolRun rb = finish(b);
        QVERIFY2(ra.exitCode == 0 && ra.err.isEmpty(), qPrintable(describe(ra)));
        QVERIFY2(rb.exitCode == 0 && rb.err.isEmpty(), qPrintable(describe(rb)));

        const ToolRun csv = runTool({"history", "--history", history, "--csv"}, folder.path());
        QVERIFY2(csv.exitCode == 0, qPrintable(describe(csv)));
        QStringList reports =
            csvRows(folder.read(QStringLiteral("north.csv"))) + csvRows(folder.read(QStringLiteral("south.csv")));
        reports.sort();
        QCOMPARE(reports.size(), 2 * Count);
        QCOMPARE(csvRows(csv.out), reports);
        // The address was never taken for a file path.
        if (postgres)
            QVERIFY(!QFileInfo::exists(folder.filePath(scheme + u':')));
    }

    void killedMidRunKeepsEveryEndedSend_data()
    {
        QTest::addColumn<int>("written"); // files written when the tool is killed
        QTest::newRow("early") << 20;
        QTest::newRow("midway") << 400;
        QTest::newRow("late") << 900;
    }

    // kill -9 in the middle of a send to 1000 files: the row of every send that had ended is in the
    // history (at most the one under way is missing), and the file is a sound database.
    void killedMidRunKeepsEveryEndedSend()
    {
        QFETCH(int, written);
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("out")));
        constexpr int Count = 1000;
        QByteArray list;
        for (int i = 0; i < Count; ++i)
            list += QStringLiteral("Shop %1\tfile:out/%1.bin\n").arg(i).toUtf8();
        folder.write(QStringLiteral("files.txt"), list);
        const ToolRun reference =
            runTool({"nv-send", "C.DAT", "--to", "file:reference.bin", "--fast", "--history", "reference.sqlite"},
                    folder.path());
        QVERIFY2(reference.exitCode == 0, qPrintable(describe(reference)));
        const qint64 whole = QFileInfo(folder.filePath(QStringLiteral("reference.bin"))).size();
        QVERIFY(whole > 0);

        QProcess tool;
        startTool(tool, {"nv-send", "C.DAT", "--to-list", "files.txt", "--fast", "--history", "h.sqlite"},
                  folder.path());
        QVERIFY(tool.waitForStarted());
        QDir out(folder.filePath(QStringLiteral("out")));
        QDeadlineTimer deadline(120000);
        while (out.entryList(QDir::Files).size() < written && !deadline.hasExpired() &&
               tool.state() == QProcess::Running)
            QThread::msleep(2);
        QVERIFY2(tool.state() == QProcess::Running, "the tool ended before it was killed");
        ::kill(pid_t(tool.processId()), SIGKILL);
        tool.waitForFinished(10000);

        QStringList complete;
        for (const QFileInfo& file : out.entryInfoList(QDir::Files))
            if (file.size() == whole)
                complete << QStringLiteral("file:out/") + file.fileName();
        QVERIFY(complete.size() >= written - 1);
        QSet<QString> recorded;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("killed"));
            db.setDatabaseName(folder.filePath(QStringLiteral("h.sqlite")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(q.exec(QStringLiteral("SELECT destination, status FROM sends")));
            while (q.next()) {
                QCOMPARE(q.value(1).toString(), QStringLiteral("ok"));
                recorded.insert(q.value(0).toString());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("killed"));
        // Every recorded send ended with its whole file, and every whole file but the one whose row
        // was being written has its row.
        for (const QString& destination : recorded)
            QVERIFY2(complete.contains(destination), qPrintable(destination));
        QVERIFY2(recorded.size() >= complete.size() - 1,
                 qPrintable(QStringLiteral("%1 rows, %2 whole files").arg(recorded.size()).arg(complete.size())));
        // The next run reads it without a warning.
        const ToolRun read = runTool({"history", "--history", "h.sqlite", "--csv"}, folder.path());
        QVERIFY2(read.exitCode == 0 && read.err.isEmpty(), qPrintable(describe(read)));
        QCOMPARE(csvRows(read.out).size(), recorded.size());
    }

    // Garbage inside a good history file is found by the next send, set aside once, and the send
    // recorded in a new history.
    void damageInsideIsSetAsideAtTheNextSend()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        const QString history = folder.filePath(QStringLiteral("history.sqlite"));
        {
            SendHistory::Store made(history);
            QVERIFY(made.open());
            for (int i = 0; i < 300; ++i) {
                SendHistory::Row row;
                row.started = row.ended = QDateTime::currentDateTimeUtc();
                row.destination = QStringLiteral("tcp:10.0.0.%1:9100").arg(i % 200);
                row.operation = QStringLiteral("nv-send");
                row.status = QStringLiteral("ok");
                row.reason = QStringLiteral("1 image in one FS q, 79 bytes sent; no NV print");
                made.add(row);
            }
        }
        {
            QFile file(history);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(4096));
            file.write(QByteArray(4096, '\xA5'));
        }
        const ToolRun first = runTool({"nv-send", "C.DAT", "--to", "file:OUT", "--history", history}, folder.path());
        QVERIFY2(first.exitCode == 0, qPrintable(describe(first)));
        QCOMPARE(first.err.count("warning:"), 1);
        QVERIFY2(first.err.contains("is damaged") && first.err.contains("a new history is begun"),
                 first.err.constData());
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("history.sqlite.damaged-*")}).size(), 1);
        const ToolRun second = runTool({"nv-send", "C.DAT", "--to", "file:OUT", "--history", history}, folder.path());
        QVERIFY2(second.exitCode == 0 && second.err.isEmpty(), qPrintable(describe(second)));
        const ToolRun read = runTool({"history", "--history", history}, folder.path());
        QVERIFY2(read.exitCode == 0 && read.err.isEmpty(), qPrintable(describe(read)));
        QCOMPARE(lines(read.out).size(), 2);
    }

    // Names and reasons with control characters come out escaped, one line of seven fields per row.
    void historyOutputIsSafeForATerminal()
    {
        TestWorkFolder folder;
        const QString history = folder.filePath(QStringLiteral("history.sqlite"));
        {
            SendHistory::Store made(history);
            QVERIFY(made.open());
            SendHistory::Row row;
            row.started = row.ended = QDateTime::currentDateTimeUtc();
            row.destination = QStringLiteral("file:a\nb");
            row.name = QStringLiteral("Shop\n1\tnorth\x1b[31m red %1");
            row.operation = QStringLiteral("nv-send");
            row.status = QStringLiteral("failed");
            row.reason = QStringLiteral("said \x07\r\x9b") + QStringLiteral("2J");
            made.add(row);
        }
        const ToolRun read = runTool({"history", "--history", history}, folder.path());
        QVERIFY2(read.exitCode == 0, qPrintable(describe(read)));
        const QStringList shown = lines(read.out);
        QCOMPARE(shown.size(), 1);
        const QStringList fields = shown[0].split(u'\t');
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields[2], QStringLiteral("file:a\\nb"));
        QCOMPARE(fields[3], QStringLiteral("Shop\\n1\\tnorth\\x1b[31m red %1"));
        QCOMPARE(fields[6], QStringLiteral("said \\x07\\r\\x9b2J"));
        for (const char c : read.out)
            QVERIFY(uchar(c) >= 0x20 || c == '\t' || c == '\n');
        QVERIFY(!read.out.contains("\xC2\x9B"));
    }

    // The default history and its folder are made for the user alone.
    void defaultHistoryIsForItsUserAlone()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        const ToolRun run = runTool({"nv-send", "C.DAT", "--to", "file:OUT"}, folder.path());
        QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(describe(run)));
        const QString path = folder.filePath(QStringLiteral("data/quellomandrite/history.sqlite"));
        struct stat file
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &file), 0);
        QCOMPARE(file.st_mode & 0777, mode_t(0600));
        for (const QString& made : {QStringLiteral("data"), QStringLiteral("data/quellomandrite")}) {
            struct stat info
            {
            };
            QCOMPARE(::stat(QFile::encodeName(folder.filePath(made)).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
        }
    }

    // Only reading, a history that cannot be opened says it cannot be read.
    void readingAnUnreachableHistory()
    {
        TestWorkFolder folder;
        const ToolRun run = runTool({"history", "--history", "postgresql://qm@127.0.0.1:1/hist"}, folder.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("cannot be read") && !run.err.contains("not recorded"), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"

// The tool's lists of destinations and its report of a run: what an operator writes by hand or a
// spreadsheet saves, read literally; what the tool writes, read back by a retry.
#include "TestWorkFolder.h"

#include "cli/DestinationList.h"
#include "cli/SendReport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// name=text per entry, "|" between entries: a compact form of what a list or report names.
QString entries(const std::vector<NamedDestination>& list)
{
    QStringList out;
    for (const NamedDestination& d : list)
        out << d.name + u'=' + d.destination.text;
    return out.join(u'|');
}

} // namespace

class TestSendLists final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listReadsEachLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("one bare destination") << "tcp:10.0.0.1:9100\n"
                                              << "=tcp:10.0.0.1:9100";
        QTest::newRow("no line end at the end") << "tcp:10.0.0.1:9100"
                                                << "=tcp:10.0.0.1:9100";
        QTest::newRow("name and destination") << "Shop 1\ttcp:10.0.0.1:9100\n"
                                              << "Shop 1=tcp:10.0.0.1:9100";
        QTest::newRow("blank lines, comments, CR LF")
            << "# the north\r\n\r\n   \r\nNorth, Main St.\ttcp:shop-n:9100\r\n  # closed: tcp:10.0.0.9:9100\r\n"
               "tcp:10.0.0.2:9100\r\n"
            << "North, Main St.=tcp:shop-n:9100|=tcp:10.0.0.2:9100";
        QTest::newRow("non-ASCII names, blanks around the destination")
            << QStringLiteral("Bäckerei Müller\t file:/tmp/ein Ordner/Öl [1].bin \n")
            << QStringLiteral("Bäckerei Müller=file:/tmp/ein Ordner/Öl [1].bin");
        QTest::newRow("a quote in a name is a letter like any") << "\"Rosa's\"\ttcp:10.0.0.3:9100"
                                                                << "\"Rosa's\"=tcp:10.0.0.3:9100";
        QTest::newRow("an empty list") << "# nothing yet\n\n"
                                       << "";
    }
    void listReadsEachLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString error;
        const auto list = ParseDestinationList(text, QStringLiteral("shops.txt"), &error);
        QVERIFY2(list, qPrintable(error));
        QCOMPARE(entries(*list), expected);
    }

    void listRefusesABadLineByItsNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");

        QTest::newRow("no destination") << "tcp:10.0.0.1:9100\n\nShop 2\tprinter-2\n"
                                        << "shops.txt line 3: \"printer-2\" is not a destination; give file:PATH, "
                                           "tcp:HOST:PORT, serial:DEVICE[,BAUD,PARITY,DATA,STOP,FLOW] or device:PATH";
        QTest::newRow("a tab in the name") << "# list\nShop\t2\ttcp:10.0.0.1:9100\n"
                                           << "shops.txt line 2: more than one tab; give DEST or NAME<TAB>DEST (a "
                                              "name cannot hold a tab)";
        QTest::newRow("empty name") << "\ttcp:10.0.0.1:9100"
                                    << "shops.txt line 1: the name before the tab is empty";
        QTest::newRow("empty destination") << "ok\ttcp:10.0.0.1:9100\nShop 2\t  \r\n"
                                           << "shops.txt line 2: the destination after the tab is empty";
        QTest::newRow("bad port") << "Shop\ttcp:10.0.0.1:91000"
                                  << "shops.txt line 1: \"tcp:10.0.0.1:91000\": the port is a number from 1 to 65535";
    }
    void listRefusesABadLineByItsNumber()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString why;
        QVERIFY(!ParseDestinationList(text, QStringLiteral("shops.txt"), &why));
        QCOMPARE(why, error);
    }

    void listFileThatCannotBeRead()
    {
        TestWorkFolder folder;
        QString error;
        QVERIFY(!ReadDestinationList(folder.filePath(QStringLiteral("none.txt")), &error));
        QVERIFY2(error.startsWith(QStringLiteral("the list ")) && error.contains(QStringLiteral("cannot be read")),
                 qPrintable(error));
        folder.write(QStringLiteral("latin1.txt"), QByteArray("Caf\xe9\ttcp:10.0.0.1:9100\n"));
        QVERIFY(!ReadDestinationList(folder.filePath(QStringLiteral("latin1.txt")), &error));
        QVERIFY2(error.endsWith(QStringLiteral("is not UTF-8 text")), qPrintable(error));
    }

    void duplicatesAreSentOnceWithAWarning()
    {
        QString error;
        auto list = ParseDestinationList(QStringLiteral("A\ttcp:Shop-1:9100\nB\ttcp:10.0.0.2:9100\n"
                                                        "C\ttcp:shop-1:9100\nD\ttcp:shop-1:9101\n"
                                                        "E\tfile:out.bin\nF\tfile:./out.bin\n"),
                                         QStringLiteral("shops.txt"), &error);
        QVERIFY2(list, qPrintable(error));
        QStringList warnings;
        const auto once = WithoutDuplicates(std::move(*list), &warnings);
        QCOMPARE(entries(once), QStringLiteral("A=tcp:Shop-1:9100|B=tcp:10.0.0.2:9100|D=tcp:shop-1:9101|"
                                               "E=file:out.bin"));
        QCOMPARE(warnings, (QStringList{QStringLiteral("tcp:shop-1:9100 (shops.txt line 3) is the same destination "
                                                       "as tcp:Shop-1:9100 (shops.txt line 1); it gets the job once"),
                                        QStringLiteral("file:./out.bin (shops.txt line 6) is the same destination as "
                                                       "file:out.bin (shops.txt line 5); it gets the job once")}));
    }

    // A name and the address it resolves to reach one printer: it gets the job once.
    void aNameAndItsAddressAreOneDestination()
    {
        QString error;
        auto list = ParseDestinationList(QStringLiteral("A\ttcp:localhost:9100\nB\ttcp:127.0.0.1:9100\n"
                                                        "C\ttcp:LOCALHOST:9101\nD\ttcp:127.0.0.1:9101\n"),
                                         QStringLiteral("shops.txt"), &error);
        QVERIFY2(list, qPrintable(error));
        QStringList warnings;
        const auto once = WithoutDuplicates(std::move(*list), &warnings);
        QCOMPARE(entries(once), QStringLiteral("A=tcp:localhost:9100|C=tcp:LOCALHOST:9101"));
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings.front(), QStringLiteral("tcp:127.0.0.1:9100 (shops.txt line 2) is the same destination as "
                                                  "tcp:localhost:9100 (shops.txt line 1); it gets the job once"));
    }

    void reportQuotesAsSpreadsheetsRead()
    {
        const std::vector<SendReport::Row> rows{
            {QStringLiteral("Shop 1"), QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("ok"), 79, 15.034,
             QStringLiteral("1 image in one FS q, 79 bytes sent")},
            {QStringLiteral("Smith, \"The\" Baker"), QStringLiteral("tcp:10.0.0.2:9100"), QStringLiteral("failed"), 0,
             5.1, QStringLiteral("no connection to 10.0.0.2 port 9100 within 5 seconds")},
            {QString(), QStringLiteral("file:/tmp/a,b.bin"), QStringLiteral("stopped"), 3, 0,
             QStringLiteral("two\nlines")},
        };
        QCOMPARE(SendReport::Text(rows),
                 QByteArray("name,destination,status,bytes,seconds,reason\r\n"
                            "Shop 1,tcp:10.0.0.1:9100,ok,79,15.03,\"1 image in one FS q, 79 bytes sent\"\r\n"
                            "\"Smith, \"\"The\"\" Baker\",tcp:10.0.0.2:9100,failed,0,5.10,"
                            "no connection to 10.0.0.2 port 9100 within 5 seconds\r\n"
                            ",\"file:/tmp/a,b.bin\",stopped,3,0.00,\"two\nlines\"\r\n"));
    }

    // Fields a spreadsheet would run as formulas are written with a leading ' and read back
    // unchanged by a retry.
    void formulaLookingFieldsAreGuarded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"x\")") << QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"");
        QTest::newRow("plus") << QStringLiteral("+1") << QStringLiteral("'+1");
        QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
        QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
        QTest::newRow("a quote before a formula") << QStringLiteral("'=1") << QStringLiteral("''=1");
        QTest::newRow("a quote alone") << QStringLiteral("'") << QStringLiteral("'");
        QTest::newRow("a quote before a letter") << QStringLiteral("'Shop") << QStringLiteral("'Shop");
        QTest::newRow("plain") << QStringLiteral("Shop = 1") << QStringLiteral("Shop = 1");
    }

    void formulaLookingFieldsAreGuarded()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        const std::vector<SendReport::Row> rows{
            {name, QStringLiteral("tcp:10.0.0.1:9100"), QStringLiteral("failed"), 0, 0, QStringLiteral("-") + name}};
        const QByteArray text = SendReport::Text(rows);
        const QByteArray line = QByteArray("\r\n") + written.toUtf8() + ",tcp:10.0.0.1:9100,failed,0,0.00,";
        QVERIFY2(text.contains(line), text.constData());
        QVERIFY2(text.contains(",0.00,\"'-") || text.contains(",0.00,'-"), text.constData());
        QString error;
        const auto left = SendReport::ParseUnfinished(QString::fromUtf8(text), QStringLiteral("last.csv"), &error);
        QVERIFY2(left, qPrintable(error));
        QCOMPARE(left->size(), size_t(1));
        QCOMPARE(left->front().name, name);
    }

    void csvReadsQuotedFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // fields joined by "|", records by "/"

        QTest::newRow("plain, LF") << "a,b\nc,d\n"
                                   << "a|b/c|d";
        QTest::newRow("CR LF, no line end at the end") << "a,b\r\nc,d"
                                                       << "a|b/c|d";
        QTest::newRow("empty fields") << ",,\n"
                                      << "||";
        QTest::newRow("quoted comma, quote, line break") << "\"x,y\",\"say \"\"hi\"\"\",\"1\r\n2\"\r\n"
                                                         << "x,y|say \"hi\"|1\r\n2";
        QTest::newRow("empty quoted field") << "\"\",a\n"
                                            << "|a";
    }
    void csvReadsQuotedFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString error;
        const auto records = SendReport::ParseCsv(text, &error);
        QVERIFY2(records, qPrintable(error));
        QStringList joined;
        for (const QStringList& r : *records)
            joined << r.join(u'|');
        QCOMPARE(joined.join(u'/'), expected);
    }

    void csvRefusesBrokenQuoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("not closed") << "a,b\nc,\"d\n"
                                    << "line 2: a quoted field is not closed";
        QTest::newRow("quote inside") << "a,b\"c\n"
                                      << "line 1: a quote inside a field that does not begin with one";
        QTest::newRow("text after the quote") << "a\n\"b\"c,d\n"
                                              << "line 2: text after the closing quote of a field";
    }
    void csvRefusesBrokenQuoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString why;
        QVERIFY(!SendReport::ParseCsv(text, &why));
        QCOMPARE(why, error);
    }

    void retryTakesTheRowsThatDidNotEndOk()
    {
        // As a spreadsheet may save it again: LF only, a row with a line break in its reason.
        const QString report = QStringLiteral("name,destination,status,bytes,seconds,reason\n"
                                              "Shop 1,tcp:10.0.0.1:9100,ok,79,15.03,done\n"
                                              "\"Smith, \"\"The\"\" Baker\",tcp:10.0.0.2:9100,failed,0,5.10,\"no\n"
                                              "connection\"\n"
                                              ",tcp:10.0.0.3:9100,stopped,3,1.00,stopped\n"
                                              "Bäckerei,file:/tmp/Öl [1].bin,failed,0,0.00,full\n");
        QString error;
        const auto left = SendReport::ParseUnfinished(report, QStringLiteral("last.csv"), &error);
        QVERIFY2(left, qPrintable(error));
        QCOMPARE(entries(*left), QStringLiteral("Smith, \"The\" Baker=tcp:10.0.0.2:9100|=tcp:10.0.0.3:9100|"
                                                "Bäckerei=file:/tmp/Öl [1].bin"));
        QCOMPARE(left->at(1).origin, QStringLiteral("last.csv line 5"));
    }

    void retryRefusesWhatIsNoReport_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << ""
                               << "last.csv is no report of this tool: its first line is not "
                                  "\"name,destination,status,bytes,seconds,reason\"";
        QTest::newRow("other header") << "shop,printer\nA,tcp:10.0.0.1:9100\n"
                                      << "last.csv is no report of this tool: its first line is not "
                                         "\"name,destination,status,bytes,seconds,reason\"";
        QTest::newRow("short row") << "name,destination,status,bytes,seconds,reason\r\nA,tcp:10.0.0.1:9100,failed\r\n"
                                   << "last.csv line 2: 3 fields where the report has 6";
        QTest::newRow("no destination") << "name,destination,status,bytes,seconds,reason\nA,printer,failed,0,0,x\n"
                                        << "last.csv line 2: \"printer\" is not a destination; give file:PATH, "
                                           "tcp:HOST:PORT, serial:DEVICE[,BAUD,PARITY,DATA,STOP,FLOW] or device:PATH";
        QTest::newRow("broken quoting") << "name,destination,status,bytes,seconds,reason\n\"A,b\n"
                                        << "last.csv is no report of this tool: line 2: a quoted field is not closed";
    }
    void retryRefusesWhatIsNoReport()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString why;
        QVERIFY(!SendReport::ParseUnfinished(text, QStringLiteral("last.csv"), &why));
        QCOMPARE(why, error);
    }

    void reportIsWrittenWholeOrNotAtAll()
    {
        TestWorkFolder folder;
        const QString path = folder.filePath(QStringLiteral("run [1] Ö.csv"));
        QString error;
        QVERIFY2(SendReport::CheckWritable(path, &error), qPrintable(error));
        QVERIFY(!QFile::exists(path)); // the check leaves nothing behind
        const std::vector<SendReport::Row> rows{{QStringLiteral("A"), QStringLiteral("tcp:10.0.0.1:9100"),
                                                 QStringLiteral("ok"), 1, 1, QStringLiteral("x")}};
        QVERIFY2(SendReport::Write(path, rows, &error), qPrintable(error));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), SendReport::Text(rows));

        QVERIFY(!SendReport::CheckWritable(folder.path(), &error));
        QCOMPARE(error, QStringLiteral("the report %1 cannot be written: it is a folder").arg(folder.path()));
        const QString underAFile = path + QStringLiteral("/report.csv");
        QVERIFY(!SendReport::CheckWritable(underAFile, &error));
        QVERIFY2(error.startsWith(QStringLiteral("the report ") + underAFile + QStringLiteral(" cannot be written: ")),
                 qPrintable(error));

        // A folder that cannot be written: refused, and the old report there stays as it was.
        const QString locked = folder.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        const QString old = locked + QStringLiteral("/old.csv");
        QVERIFY(QFile::copy(path, old));
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0555) == 0);
        if (::access(QFile::encodeName(locked).constData(), W_OK) == 0) {
            ::chmod(QFile::encodeName(locked).constData(), 0755);
            QSKIP("running as a user who may write anywhere");
        }
        QVERIFY(!SendReport::CheckWritable(old, &error));
        QVERIFY2(error.startsWith(QStringLiteral("the report ") + old + QStringLiteral(" cannot be written")),
                 qPrintable(error));
        QVERIFY(!SendReport::Write(old, {}, &error));
        QFile kept(old);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), SendReport::Text(rows));
        ::chmod(QFile::encodeName(locked).constData(), 0755);
    }
};

QTEST_GUILESS_MAIN(TestSendLists)
#include "tst_sendlists.moc"

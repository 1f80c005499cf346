// The program's send history: what Send Data, NV print and NV clear record, the NV guard's
// question, the unchanged check box and View > Send History.
#include "DialogDriver.h"
#include "LoopbackPrinter.h"
#include "MainFixture.h"
#include "bitimage/BitImageFile.h"
#include "printer/ops/SendHistory.h"
#include "printer/ops/SendHistoryCommand.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

BitImage numbered(int width, int height, int seed = 0)
{
    BitImage dots(width, height);
    for (int i = 0; i < dots.columns.size(); ++i)
        dots.columns[i] = char((i + seed) & 0xff);
    return dots;
}

void registerFile(MainFixture& f, const QString& name, const BitImage& dots)
{
    f.folder.write(name + QStringLiteral(".DAT"), BitImageFileText(dots, QDate(2026, 12, 1)));
    f.main().refreshFileList();
    QListWidget* list = f.ui().FileList;
    const auto items = list->findItems(name + QStringLiteral(".DAT"), Qt::MatchFixedString);
    QVERIFY(!items.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.constFirst()).center());
    QTest::mouseClick(f.ui().CmdAddFile, Qt::LeftButton);
}

void useLan(MainFixture& f, quint16 port)
{
    f.state().AppSettings.IfType = 3;
    f.state().AppSettings.AskPrinterState = false;
    f.state().AppSettings.LanIp = {127, 0, 0, 1};
    f.state().AppSettings.LanSendPort = port;
}

std::vector<SendHistory::Row> historyOf(MainFixture& f)
{
    SendHistory::Store store(f.folder.filePath(QStringLiteral("history.sqlite")));
    if (!store.open())
        return {};
    QString error;
    return store.rows({}, &error).value_or(std::vector<SendHistory::Row>{});
}

} // namespace

class TestHistoryCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendDataIsRecordedBesideTheSettings()
    {
        LoopbackPrinter printer;
        MainFixture f;
        const BitImage dots = numbered(32, 24);
        registerFile(f, QStringLiteral("LOGO"), dots);
        useLan(f, printer.port());
        f.trigger("FileOutput");
        QVERIFY(printer.waitForClosed(2));
        QCOMPARE(f.main().statusText(), QStringLiteral("NV BitImage print was sent."));

        // The send question offers the check box, unchecked.
        QCOMPARE(f.messages.asked().constFirst().text, QStringLiteral("Is Printer ready?"));
        QCOMPARE(f.messages.asked().constFirst().checkBox,
                 QStringLiteral("Skip if the printer holds these images unchanged"));
        QVERIFY(!f.messages.asked().constFirst().checked);

        const std::vector<SendHistory::Row> rows = historyOf(f);
        QCOMPARE(rows.size(), size_t(1));
        const SendHistory::Row& r = rows[0];
        QCOMPARE(r.destination, QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port()));
        QCOMPARE(r.operation, QStringLiteral("nv-send"));
        QCOMPARE(r.commands, QStringLiteral("bit-image"));
        QCOMPARE(r.status, QStringLiteral("ok"));
        QCOMPARE(r.images.size(), 1);
        QCOMPARE(r.images[0].key, QStringLiteral("1"));
        QCOMPARE(r.images[0].hash, SendHistory::DotsHash(dots));
        // FS q, the count and the record of 4 + 32 x 3 bytes.
        QCOMPARE(r.bytes, 3 + 4 + 96);
        QVERIFY(r.nvWrite);
        QVERIFY(r.started <= r.ended);
    }

    void theGuardAsksWithNoAsTheDefault()
    {
        LoopbackPrinter printer;
        MainFixture f;
        registerFile(f, QStringLiteral("LOGO"), numbered(32, 24));
        useLan(f, printer.port());
        f.state().AppSettings.NVWritesPerDay = 2;
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        {
            // Two writes today already, one of them failed: both count.
            SendHistory::Store store(f.folder.filePath(QStringLiteral("history.sqlite")));
            QVERIFY(store.open());
            for (const char* status : {"ok", "failed"}) {
                SendHistory::Row r;
                r.started = r.ended = QDateTime::currentDateTimeUtc().addSecs(-5);
                r.destination = to;
                r.operation = QStringLiteral("nv-send");
                r.commands = QStringLiteral("bit-image");
                r.status = QString::fromLatin1(status);
                r.bytes = 10;
                r.nvWrite = true;
                store.add(r);
            }
        }
        f.messages.setScripted(true);
        f.trigger("FileOutput"); // Is Printer ready? OK; the guard's question answered by its default
        QCOMPARE(f.messages.asked().size(), 2);
        const MessageBoxFacade::Question& guard = f.messages.asked()[1];
        QVERIFY2(guard.text.startsWith(QStringLiteral("2 NV writes to this printer today (the first at ")),
                 qPrintable(guard.text));
        QVERIFY(guard.text.endsWith(QStringLiteral("Write the NV bit images all the same?")));
        QCOMPARE(guard.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(guard.defaultButton, QMessageBox::No);
        QCOMPARE(f.main().statusText(), QStringLiteral("Print was canceled."));
        QTest::qWait(200);
        QVERIFY(printer.connections().isEmpty());
        QCOMPARE(historyOf(f).size(), size_t(2));

        // Yes writes.
        f.messages.clearAsked();
        f.messages.setNextAnswer(QMessageBox::Ok);
        f.messages.setNextAnswer(QMessageBox::Yes);
        f.trigger("FileOutput");
        QVERIFY(printer.waitForClosed(2));
        QCOMPARE(historyOf(f).size(), size_t(3));
    }

    void unchangedImagesAreLeftAsTheyAre()
    {
        LoopbackPrinter printer;
        MainFixture f;
        registerFile(f, QStringLiteral("LOGO"), numbered(32, 24));
        useLan(f, printer.port());
        f.trigger("FileOutput");
        QVERIFY(printer.waitForClosed(2));

        f.messages.setNextAnswer(QMessageBox::Ok);
        f.messages.setNextChecked(true);
        f.trigger("FileOutput");
        QVERIFY2(f.main().statusText().startsWith(QStringLiteral("NV BitImage data is unchanged since ")),
                 qPrintable(f.main().statusText()));
        QTest::qWait(200);
        QCOMPARE(printer.connections().size(), 2); // the first send's batch and print only
        std::vector<SendHistory::Row> rows = historyOf(f);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].reason, QStringLiteral("unchanged"));
        QCOMPARE(rows[0].status, QStringLiteral("ok"));
        QVERIFY(!rows[0].nvWrite);

        // Another image under the same number goes.
        registerFile(f, QStringLiteral("OTHER"), numbered(32, 24, 7));
        f.messages.setNextAnswer(QMessageBox::Ok);
        f.messages.setNextChecked(true);
        f.trigger("FileOutput");
        QVERIFY(printer.waitForClosed(4));
        QCOMPARE(historyOf(f).size(), size_t(3));
    }

    void aDamagedHistoryIsSaidAndTheSendGoes()
    {
        MainFixture f;
        f.folder.write(QStringLiteral("history.sqlite"), QByteArray("no database\n").repeated(100));
        registerFile(f, QStringLiteral("LOGO"), numbered(32, 24));
        f.state().AppSettings.OutputToFile = true;
        f.messages.setScripted(true);
        f.trigger("FileOutput");
        QVERIFY(!f.folder.read(QStringLiteral("Output.Bin")).isEmpty());
        const auto& asked = f.messages.asked();
        QCOMPARE(asked.constLast().title, QStringLiteral("Send History"));
        QVERIFY2(asked.constLast().text.contains(QStringLiteral("is damaged")), qPrintable(asked.constLast().text));
        QCOMPARE(historyOf(f).size(), size_t(1));
    }

    void viewSendHistoryFiltersByPrinterAndResult()
    {
        MainFixture f;
        {
            SendHistory::Store store(f.folder.filePath(QStringLiteral("history.sqlite")));
            QVERIFY(store.open());
            const QDateTime t = QDateTime::currentDateTimeUtc();
            int n = 0;
            for (const auto& [to, status] :
                 {std::pair{"tcp:10.0.0.1:9100", "ok"}, {"tcp:10.0.0.1:9100", "failed"}, {"tcp:10.0.0.2:9100", "ok"}}) {
                SendHistory::Row r;
                r.started = r.ended = t.addSecs(n++);
                r.destination = QString::fromLatin1(to);
                r.operation = QStringLiteral("nv-send");
                r.commands = QStringLiteral("bit-image");
                r.status = QString::fromLatin1(status);
                r.reason = QStringLiteral("row %1").arg(n);
                store.add(r);
            }
        }
        int rowsShown = -1;
        int afterPrinter = -1;
        int afterResult = -1;
        QString newest;
        WhenDialogOpens<DlgSendHistory> look([&](DlgSendHistory* d) {
            auto* table = d->findChild<QTableView*>(QStringLiteral("HistoryTable"));
            auto* printer = d->findChild<QComboBox*>(QStringLiteral("FilterPrinter"));
            auto* result = d->findChild<QComboBox*>(QStringLiteral("FilterResult"));
            rowsShown = table->model()->rowCount();
            newest = table->model()->index(0, 9).data().toString();
            printer->setCurrentIndex(printer->findText(QStringLiteral("tcp:10.0.0.1:9100")));
            afterPrinter = table->model()->rowCount();
            result->setCurrentIndex(result->findText(QStringLiteral("failed")));
            afterResult = table->model()->rowCount();
            d->reject();
        });
        f.trigger("ViewSendHistory");
        QCOMPARE(rowsShown, 3);
        QCOMPARE(newest, QStringLiteral("row 3"));
        QCOMPARE(afterPrinter, 2);
        QCOMPARE(afterResult, 1);
    }
};

QTEST_MAIN(TestHistoryCommands)
#include "tst_historycommands.moc"

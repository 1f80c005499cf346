#include "FakeClock.h"
#include "LoopbackPrinter.h"
#include "RecordingObserver.h"
#include "TestWorkFolder.h"

#include "app/AppState.h"
#include "bitimage/BitImageFile.h"
#include "printer/link/AnswerReader.h"
#include "printer/link/LanConnection.h"
#include "printer/link/OutputChannel.h"
#include "printer/ops/Transfers.h"

#include <QDate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

using Kind = AnswerEnd::Kind;

// A printer on loopback and the channel to it, as an operation of the program uses them.
struct LanRig
{
    explicit LanRig(const LoopbackPrinter& printer) : channel(state, clock, observer), link{state, channel, clock}
    {
        clock.realPolls = true;
        state.WorkFolder = folder.path();
        state.AppSettings.IfType = 3;
        // The printers answer the conversations each test scripts, nothing more.
        state.AppSettings.AskPrinterState = false;
        state.AppSettings.LanIp = {127, 0, 0, 1};
        state.AppSettings.LanSendPort = printer.port();
        state.AppSettings.BusyTiming = 3;
    }
    TestWorkFolder folder;
    AppState state;
    FakeClock clock;
    RecordingObserver observer;
    OutputChannel channel;
    PrinterLink link;
};

// The definition of key "01" of a 24 x 24 image, as function 67 sends it: GS ( L, pL pH, 30 43 30,
// the key, one colour, width and height, colour 1, then the rows.
QByteArray definitionOf(const QByteArray& rows)
{
    return bytes({0x1d, 0x28, 0x4c}) + bytes({int((rows.size() + 11) & 0xff), int((rows.size() + 11) >> 8)}) +
           bytes({0x30, 0x43, 0x30, '0', '1', 0x01, 24, 0, 24, 0, 0x31}) + rows;
}

// Function 66 for key "01".
const QByteArray deleteKey01 = bytes({0x1d, 0x28, 0x4c, 0x04, 0x00, 0x30, 0x42, '0', '1'});

// A 24 x 24 image whose raster rows are rows (3 bytes each, 72 in all).
BitImage imageOfRows(const QByteArray& rows)
{
    BitImage image(24, 24);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x)
            image.setDot(x, y, (uchar(rows[y * 3 + x / 8]) >> (7 - x % 8)) & 1);
    }
    return image;
}

} // namespace

class TestAnswerReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every byte the printer sends is sorted by its fixed bits: the answer awaited is taken whole,
    // automatic status is kept apart, flow control and the answers to real-time questions in the
    // data are passed over, and bytes that fit nothing end the wait once there are more of them
    // than the answer may take.
    void streamsAreSorted_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("most");
        QTest::addColumn<int>("inData");        // real-time questions that stood in the data
        QTest::addColumn<QByteArray>("answer"); // empty: none (yet)
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("autoStatus"); // the words of the last packet; empty: none
        QTest::addColumn<int>("strays");
        QTest::addColumn<int>("partial");

        const QByteArray capacity = bytes({0x37, 0x31, '2', '0', '4', '8', 0x00});
        const QByteArray keys = bytes({0x37, 0x72, 0x40, '0', '1', '0', '2', 0x00});
        const int block = int(Kind::Block);
        const int dle = int(Kind::RealTimeStatus);
        const int gsr = int(Kind::TransmitStatus);

        QTest::newRow("clean real-time status")
            << bytes({0x12}) << dle << 1 << 0 << bytes({0x12}) << QString() << QString() << 0 << 0;
        QTest::newRow("clean GS r answer")
            << bytes({0x00}) << gsr << 1 << 0 << bytes({0x00}) << QString() << QString() << 0 << 0;
        QTest::newRow("clean capacity block")
            << capacity << block << 13 << 0 << capacity << QString() << QString() << 0 << 0;
        QTest::newRow("ASB before a real-time status")
            << bytes({0x14, 0x00, 0x00, 0x0f, 0x16}) << dle << 1 << 0 << bytes({0x16}) << QString()
            << QStringLiteral("on line, no fault") << 0 << 0;
        QTest::newRow("ASB before a block") << bytes({0x14, 0x00, 0x00, 0x0f}) + capacity << block << 13 << 0
                                            << capacity << QString() << QStringLiteral("on line, no fault") << 0 << 0;
        QTest::newRow("ASB between GS r answers: cover open, paper end, off line")
            << bytes({0x38, 0x00, 0x0c, 0x00, 0x03}) << gsr << 1 << 0 << bytes({0x03}) << QString()
            << QStringLiteral("cover open, paper end, off line") << 0 << 0;
        QTest::newRow("ASB inside a block, once one came first")
            << bytes({0x14, 0x00, 0x00, 0x00, 0x37, 0x31, '2', '0', 0x10, 0x20, 0x00, 0x00, '4', '8', 0x00}) << block
            << 13 << 0 << capacity
            << QString() << QStringLiteral("error") << 0 << 0;
        QTest::newRow("two ASB, the last one counts")
            << bytes({0x18, 0x00, 0x00, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00}) << gsr << 1 << 0 << bytes({0x00})
            << QString() << QStringLiteral("paper near end") << 0 << 0;
        QTest::newRow("XOFF and XON around and inside a block")
            << bytes({0x13, 0x37, 0x31, '2', 0x11, '0', '4', '8', 0x00}) << block << 13 << 0 << capacity << QString()
            << QString() << 0 << 0;
        QTest::newRow("XOFF inside an ASB packet")
            << bytes({0x14, 0x13, 0x00, 0x00, 0x11, 0x0f, 0x12}) << dle << 1 << 0 << bytes({0x12}) << QString()
            << QStringLiteral("on line, no fault") << 0 << 0;
        QTest::newRow("real-time answers inside a key list block")
            << bytes({0x37, 0x72, 0x40, '0', 0x12, '1', '0', 0x16, '2', 0x00}) << block << 84 << 2 << keys << QString()
            << QString() << 0 << 0;
        QTest::newRow("real-time answers to the data before the status asked for")
            << bytes({0x12, 0x12, 0x1a}) << dle << 1 << 2 << bytes({0x1a}) << QString() << QString() << 0 << 0;
        QTest::newRow("real-time answers to the data before a GS r answer")
            << bytes({0x12, 0x16, 0x00}) << gsr << 1 << 2 << bytes({0x00}) << QString() << QString() << 0 << 0;
        QTest::newRow("a block nobody asked for is no status")
            << bytes({0x37, 0x31, '0', '4', '8', 0x00, 0x12}) << dle << 1 << 0 << bytes({0x12}) << QString()
            << QString() << 0 << 0;
        QTest::newRow("cut short") << bytes({0x37, 0x31, '2', '0'}) << block << 13 << 0 << QByteArray() << QString()
                                   << QString() << 0 << 4;
        QTest::newRow("block that does not end")
            << bytes({0x37, 0x72, 0x41}) + QByteArray(90, '0') << block << 84 << 0 << QByteArray()
            << QStringLiteral("the printer's answer did not end within 84 bytes") << QString() << 0 << 93;
        QTest::newRow("status bytes nobody asked for, more than the answer may take")
            << QByteArray(40, '\x12') << block << 13 << 0 << QByteArray()
            << QStringLiteral("the printer's answer did not end within 13 bytes") << QString() << 40 << 0;
        QTest::newRow("garbage instead of a GS r answer: one byte waits for the time allowed")
            << bytes({0xff}) << gsr << 1 << 0 << QByteArray() << QString() << QString() << 1 << 0;
        QTest::newRow("garbage instead of a GS r answer: more ends the wait")
            << bytes({0xff, 0x80}) << gsr << 1 << 0 << QByteArray()
            << QStringLiteral("the printer sent 2 byte(s) that answer no question (FF 80)") << QString() << 2 << 0;
        QTest::newRow("a real-time status is no GS r answer")
            << bytes({0x12}) << gsr << 1 << 0 << QByteArray() << QString() << QString() << 1 << 0;
        QTest::newRow("a GS r answer is no real-time status")
            << bytes({0x00}) << dle << 1 << 0 << QByteArray() << QString() << QString() << 1 << 0;
        QTest::newRow("first bytes that only looked like an ASB, then the answer")
            << bytes({0x14, 0x00, 0x12}) << dle << 1 << 0 << bytes({0x12}) << QString() << QString() << 1 << 0;
        QTest::newRow("an ASB cut short, then the answer")
            << bytes({0x14, 0x00, 0x00, 0x00, 0x14, 0x00, 0x12}) << dle << 1 << 0 << bytes({0x12}) << QString()
            << QStringLiteral("on line, no fault") << 0 << 0;
    }

    void streamsAreSorted()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, kind);
        QFETCH(int, most);
        QFETCH(int, inData);
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        QFETCH(QString, autoStatus);
        QFETCH(int, strays);
        QFETCH(int, partial);

        // Fed whole and fed one byte at a time, the result is the same.
        for (const bool bytewise : {false, true}) {
            AnswerReader reader;
            reader.realTimeQuestionsInData(inData);
            AnswerEnd end{Kind(kind), kind == int(Kind::Block) ? 0 : -1, most};
            reader.expect(end);
            if (bytewise) {
                for (const char c : stream)
                    reader.feed(QByteArrayView(&c, 1));
            } else {
                reader.feed(stream);
            }
            QCOMPARE(reader.hasAnswer(), !answer.isEmpty());
            QCOMPARE(reader.takeAnswer(), answer);
            QCOMPARE(reader.failure(), failure);
            QCOMPARE(reader.autoStatus() ? reader.autoStatus()->words() : QString(), autoStatus);
            QCOMPARE(reader.strays(), strays);
            QCOMPARE(reader.partial(), partial);
            QCOMPARE(reader.pendingInData(), 0);
        }
    }

    // Bytes of the automatic status header's shape (a lone CAN among them) are a packet only where
    // the printer can be sending one: turned on by the host, or a whole packet as the connection's
    // first bytes. First bytes that only look like one are read again as what they are.
    void automaticStatusOnlyWherePossible_data()
    {
        QTest::addColumn<QByteArray>("first");  // the printer's first bytes, a real-time status awaited
        QTest::addColumn<bool>("turnedOn");     // the host sent GS a
        QTest::addColumn<QByteArray>("stream"); // then, awaiting a GS r answer
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("autoStatus");

        const QByteArray online = bytes({0x16});
        QTest::newRow("a lone CAN, then the answer")
            << online << false << bytes({0x18, 0x00}) << bytes({0x00}) << QString();
        QTest::newRow("a CAN-shaped packet once the host turned it on")
            << online << true << bytes({0x18, 0x00, 0x00, 0x00, 0x00}) << bytes({0x00}) << QStringLiteral("off line");
        QTest::newRow("a printer whose status came first keeps sending it")
            << bytes({0x14, 0x00, 0x00, 0x00, 0x16}) << false << bytes({0x38, 0x00, 0x00, 0x00, 0x00})
            << bytes({0x00}) << QStringLiteral("cover open, off line");
        QTest::newRow("flow control first, then a packet")
            << bytes({0x13, 0x11, 0x14, 0x00, 0x03, 0x00, 0x16}) << false << bytes({0x00}) << bytes({0x00})
            << QStringLiteral("paper near end");
        QTest::newRow("first bytes that only looked like a packet")
            << bytes({0x10, 0x16}) << false << bytes({0x18, 0x00}) << bytes({0x00}) << QString();
    }

    void automaticStatusOnlyWherePossible()
    {
        QFETCH(QByteArray, first);
        QFETCH(bool, turnedOn);
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, answer);
        QFETCH(QString, autoStatus);

        AnswerReader reader;
        reader.expect(AnswerEnd::realTimeStatus());
        reader.feed(first);
        QCOMPARE(reader.takeAnswer(), bytes({0x16}));
        if (turnedOn)
            reader.automaticStatusOn();
        reader.expect(AnswerEnd::transmitStatus());
        reader.feed(stream);
        QCOMPARE(reader.takeAnswer(), answer);
        QCOMPARE(reader.autoStatus() ? reader.autoStatus()->words() : QString(), autoStatus);
        QCOMPARE(reader.failure(), QString());
    }

    void flowControlIsKept()
    {
        AnswerReader reader;
        reader.feed(bytes({0x13}));
        QVERIFY(reader.paused());
        reader.feed(bytes({0x11}));
        QVERIFY(!reader.paused());
    }

    // The connection every network send works through hands nothing to the system between the
    // printer's XOFF and its XON, except a reply the printer waits for.
    void connectionHoldsDataBetweenXoffAndXon()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket* printer = server.nextPendingConnection();
        AnswerReader reader;
        LanConnection link(reader);
        QVERIFY(link.adopt(client));
        auto printerSays = [&](int byte) {
            printer->write(bytes({byte}));
            QVERIFY(printer->waitForBytesWritten(5000));
            QTRY_VERIFY(link.read() == LanConnection::Read::Open && link.held() == (byte == 0x13));
        };
        auto printerGets = [&](const QByteArray& expected) {
            QByteArray got;
            QTRY_VERIFY((got += printer->readAll()).size() >= expected.size());
            QCOMPARE(got, expected);
        };

        printerSays(0x13);
        QCOMPARE(link.write("data").state, LanConnection::Write::State::Held);
        const LanConnection::Write reply = link.write(bytes({0x06}), true);
        QCOMPARE(reply.bytes, 1);
        printerGets(bytes({0x06}));
        printerSays(0x11);
        const LanConnection::Write data = link.write("data");
        QCOMPARE(data.state, LanConnection::Write::State::Moved);
        QCOMPARE(data.bytes, 4);
        printerGets("data");
        QCOMPARE(link.sent(), 5);
        QTRY_COMPARE(link.drain().state, SocketDrain::State::Taken);
        QCOMPARE(link.taken(), 5);
    }

    // A printer that says XOFF gets no byte of a send until it says XON; one that never does fails
    // the send within the communication error timing, saying so.
    void lanSendWaitsForXon_data()
    {
        QTest::addColumn<int>("xonAfterMs"); // 0: never
        QTest::addColumn<QString>("failure");
        QTest::newRow("XON after 300 ms") << 300 << QString();
        QTest::newRow("no XON") << 0 << QStringLiteral("the printer held the data back (XOFF) for 1 seconds after taking 0 bytes");
    }
    void lanSendWaitsForXon()
    {
        QFETCH(int, xonAfterMs);
        QFETCH(QString, failure);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.greeting = bytes({0x13});
        if (xonAfterMs > 0) {
            options.later = bytes({0x11});
            options.laterAfter = std::chrono::milliseconds(xonAfterMs);
        }
        LoopbackPrinter printer(options);
        LanRig rig(printer);
        rig.state.AppSettings.BusyTiming = 1;
        rig.channel.OpenChannel();
        QVERIFY(!rig.state.SendError);
        // The XOFF is in before anything is sent.
        std::this_thread::sleep_for(100ms);
        rig.channel.SendHex(u"1B40414243");
        rig.channel.CloseChannel();
        QCOMPARE(rig.channel.failure(), failure);
        QCOMPARE(rig.state.SendError, !failure.isEmpty());
        if (failure.isEmpty()) {
            QVERIFY(printer.waitForBytes(5));
            QCOMPARE(printer.received(), bytes({0x1b, 0x40, 0x41, 0x42, 0x43}));
            QCOMPARE(printer.receivedBeforeLater(), 0);
        } else {
            QCOMPARE(rig.channel.bytesSent(), 0);
            QVERIFY(printer.waitForClosed(1));
            QCOMPARE(printer.received(), QByteArray());
        }
    }

    void realTimeQuestionsAreCountedAcrossPieces_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << QList<QByteArray>{bytes({0x10, 0x05, 0x01, 0x10, 0x04, 0x00})} << 0;
        QTest::newRow("three in one piece")
            << QList<QByteArray>{bytes({0x10, 0x04, 0x01, 0xff, 0x10, 0x04, 0x02, 0x10, 0x04, 0x04})} << 3;
        QTest::newRow("split after DLE") << QList<QByteArray>{bytes({0xff, 0x10}), bytes({0x04, 0x01})} << 1;
        QTest::newRow("split after EOT") << QList<QByteArray>{bytes({0x10, 0x04}), bytes({0x03, 0x00})} << 1;
        QTest::newRow("DLE DLE EOT n") << QList<QByteArray>{bytes({0x10, 0x10, 0x04, 0x02})} << 1;
        QTest::newRow("n out of range") << QList<QByteArray>{bytes({0x10, 0x04, 0x05, 0x10, 0x04, 0x14})} << 0;
    }

    void realTimeQuestionsAreCountedAcrossPieces()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, count);
        RealTimeQuestionCounter counter;
        int found = 0;
        for (const QByteArray& piece : pieces)
            found += counter.count(piece);
        QCOMPARE(found, count);
    }

    // ---- Conversations with a printer that talks as the references describe ----------------

    // Automatic status ahead of the answers no longer spoils the status; its words are shown.
    void statusWithAutomaticStatusAhead()
    {
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.greeting = bytes({0x14, 0x00, 0x00, 0x0f});
        options.answers = {{bytes({0x10, 0x04, 0x01}), bytes({0x16})},
                           {bytes({0x10, 0x04, 0x02}), bytes({0x30, 0x00, 0x00, 0x00, 0x12})},
                           {bytes({0x10, 0x04, 0x04}), bytes({0x12})}};
        LoopbackPrinter printer(options);
        LanRig rig(printer);
        const PrinterStatusReport report = RunPrinterStatus(rig.link);
        QVERIFY2(report.answered, qPrintable(report.failure));
        QCOMPARE(report.text(), QStringLiteral("printer: on line\ncover: closed\npaper: present\nerror: none\n"
                                               "automatic status: cover open\n"));
    }

    // Image data that holds real-time questions: the printer answers each as it reads it, and those
    // answers are passed over, in the graphics set (capacity, key list) and with a GS r confirmation.
    void imageDataWithRealTimeQuestions_data()
    {
        QTest::addColumn<bool>("graphics");
        QTest::newRow("graphics set") << true;
        QTest::newRow("bit image set with confirmation") << false;
    }

    void imageDataWithRealTimeQuestions()
    {
        QFETCH(bool, graphics);
        QByteArray rows(72, '\0');
        rows.replace(0, 3, bytes({0x10, 0x04, 0x01}));
        rows.replace(3, 3, bytes({0x10, 0x04, 0x02}));
        rows.replace(6, 3, bytes({0x10, 0x05, 0x01}));
        rows.replace(69, 3, bytes({0x10, 0x04, 0x04}));
        BitImage image = graphics ? imageOfRows(rows) : BitImage(24, 24);
        if (!graphics)
            image.columns = rows; // the columns of FS q hold the same bytes

        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.realTimeAnswer = 0x12;
        if (graphics) {
            options.answers = {
                {bytes({0x1d, 0x28, 0x4c, 0x02, 0x00, 0x30, 0x33}), bytes({0x37, 0x31, '1', '0', '0', '0', 0x00})},
                {bytes({0x1d, 0x28, 0x4c, 0x04, 0x00, 0x30, 0x40, 0x4b, 0x43}),
                 bytes({0x37, 0x72, 0x40, '0', '1', 0x00})}};
        } else {
            options.answers = {{bytes({0x1d, 0x72, 0x01}), bytes({0x00})}};
        }
        LoopbackPrinter printer(options);
        LanRig rig(printer);
        rig.state.AppSettings.PrinterCommands = graphics ? PrinterCommandSet::Graphics : PrinterCommandSet::BitImage;
        rig.state.AppSettings.ConfirmByPrinter = !graphics;
        rig.folder.write(QStringLiteral("LOGO.DAT"), BitImageFileText(image, QDate(2026, 12, 1)));

        TransferProgress progress;
        rig.channel.OpenChannel();
        QVERIFY2(!rig.state.SendError, qPrintable(rig.channel.failure()));
        const NvBatchResult result = RunNvBatch(rig.link, {QStringLiteral("LOGO")}, progress);
        rig.channel.CloseChannel();
        QVERIFY2(!rig.state.SendError, qPrintable(result.failure + rig.channel.failure()));
        QVERIFY(result.failure.isEmpty());
        QVERIFY(printer.waitForClosed(1));
        const QByteArray got = printer.received();
        if (graphics) {
            QVERIFY(got.startsWith(deleteKey01 + definitionOf(rows)));
        } else {
            QVERIFY(got.startsWith(bytes({0x1c, 0x71, 0x01, 0x03, 0x00, 0x03, 0x00}) + rows));
            QVERIFY(got.endsWith(bytes({0x1d, 0x72, 0x01})));
        }
        QCOMPARE(rig.channel.answers().pendingInData(), 0);
    }

    // A printer that says XOFF amid its answers still gets what it waits for: the next real-time
    // status question, and the ACK that ends its key code list.
    void questionsAndRepliesGoPastXoff_data()
    {
        QTest::addColumn<bool>("status"); // Printer Status; otherwise an NV batch in the graphics set
        QTest::newRow("status") << true;
        QTest::newRow("key code list") << false;
    }
    void questionsAndRepliesGoPastXoff()
    {
        QFETCH(bool, status);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.answers = status ? LoopbackPrinter::statusWithXoff() : LoopbackPrinter::keyListWithXoff();
        LoopbackPrinter printer(options);
        LanRig rig(printer);
        rig.state.AppSettings.BusyTiming = 1;
        if (status) {
            const PrinterStatusReport report = RunPrinterStatus(rig.link);
            QVERIFY2(report.answered, qPrintable(report.failure));
        } else {
            rig.state.AppSettings.PrinterCommands = PrinterCommandSet::Graphics;
            rig.folder.write(QStringLiteral("LOGO.DAT"), BitImageFileText(imageOfRows(QByteArray(72, '\x81')),
                                                                         QDate(2026, 12, 1)));
            TransferProgress progress;
            rig.channel.OpenChannel();
            const NvBatchResult result = RunNvBatch(rig.link, {QStringLiteral("LOGO")}, progress);
            rig.channel.CloseChannel();
            QVERIFY2(!rig.state.SendError, qPrintable(result.failure + rig.channel.failure()));
            QVERIFY(printer.waitForClosed(1));
            QVERIFY(printer.received().endsWith(options.answers.last().question + bytes({0x06})));
        }
        QVERIFY(rig.channel.answers().paused());
    }

    // A key the printer held is deleted before it is defined again: when the printer then refuses
    // the new image for want of room, the key is missing from its list and the batch fails naming it.
    void redefinedKeyWithoutRoomFails()
    {
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.answers = {
            {bytes({0x1d, 0x28, 0x4c, 0x02, 0x00, 0x30, 0x33}), bytes({0x37, 0x31, '4', '0', 0x00})},
            {bytes({0x1d, 0x28, 0x4c, 0x04, 0x00, 0x30, 0x40, 0x4b, 0x43}), bytes({0x37, 0x72, 0x40, 0x00})}};
        LoopbackPrinter printer(options);
        LanRig rig(printer);
        rig.state.AppSettings.PrinterCommands = PrinterCommandSet::Graphics;
        const QByteArray rows(72, '\x81');
        rig.folder.write(QStringLiteral("LOGO.DAT"), BitImageFileText(imageOfRows(rows), QDate(2026, 12, 1)));
        TransferProgress progress;
        rig.channel.OpenChannel();
        const NvBatchResult result = RunNvBatch(rig.link, {QStringLiteral("LOGO")}, progress);
        rig.channel.CloseChannel();
        QVERIFY(rig.state.SendError);
        QCOMPARE(result.failure, QStringLiteral("the printer does not hold the image under key 01"));
        QVERIFY(printer.waitForClosed(1));
        QVERIFY(printer.received().startsWith(deleteKey01 + definitionOf(rows)));
    }

    // A key list block that does not read is asked for once more with NAK; a second bad one ends
    // the list with CAN and the reason.
    void keyListBlockIsAskedForAgainOnce_data()
    {
        QTest::addColumn<QList<QByteArray>>("blocks");
        QTest::addColumn<QStringList>("keys");   // empty: refused
        QTest::addColumn<QByteArray>("replies"); // what the host sent after the question
        QTest::addColumn<QString>("why");
        const QByteArray bad = bytes({0x37, 0x72, 0x40, '0', 0x00});
        const QByteArray more = bytes({0x37, 0x72, 0x41, 'A', '1', 0x00});
        const QByteArray last = bytes({0x37, 0x72, 0x40, 'B', '2', 0x00});
        QTest::newRow("clean, two blocks")
            << QList<QByteArray>{more, last} << QStringList{"A1", "B2"} << bytes({0x06, 0x06}) << QString();
        QTest::newRow("bad block, then good: NAK")
            << QList<QByteArray>{bad, last} << QStringList{"B2"} << bytes({0x15, 0x06}) << QString();
        QTest::newRow("bad twice: CAN") << QList<QByteArray>{more, bad, bad} << QStringList()
                                        << bytes({0x06, 0x15, 0x18})
                                        << QStringLiteral("the key code list does not hold whole key pairs of at most "
                                                          "40 keys (37 72 40 30 00)");
    }

    void keyListBlockIsAskedForAgainOnce()
    {
        QFETCH(QList<QByteArray>, blocks);
        QFETCH(QStringList, keys);
        QFETCH(QByteArray, replies);
        QFETCH(QString, why);
        const QByteArray question = bytes({0x1d, 0x28, 0x4c, 0x04, 0x00, 0x30, 0x40, 0x4b, 0x43});
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.answers.append({question, blocks[0]});
        for (qsizetype i = 1; i < blocks.size(); ++i)
            options.answers.append({replies.mid(i - 1, 1), blocks[i]});
        LoopbackPrinter printer(options);
        LanRig rig(printer);
        rig.channel.OpenChannel();
        QString failure;
        const std::optional<QStringList> got = AskNvGraphicsKeys(rig.link, &failure);
        rig.channel.CloseChannel();
        QCOMPARE(got.value_or(QStringList()), keys);
        QCOMPARE(failure, why);
        QVERIFY(printer.waitForClosed(1));
        QCOMPARE(printer.received(), question + replies);
    }
};

QTEST_GUILESS_MAIN(TestAnswerReader)
#include "tst_answerreader.moc"

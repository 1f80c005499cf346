#include "FakeClock.h"
#include "FileSizeLimit.h"
#include "LoopbackPrinter.h"
#include "PtyPair.h"
#include "RecordingObserver.h"
#include "TestWorkFolder.h"

#include "app/AppState.h"
#include "printer/link/HexText.h"
#include "printer/link/OutputChannel.h"
#include "printer/link/SocketDrain.h"

#include <QDir>
#include <QSerialPort>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <numeric>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A batch of `count` bytes counting up, as hex texts of `textBytes` bytes each.
QStringList batchTexts(int count, int textBytes, QByteArray* expected)
{
    QStringList texts;
    for (int start = 0; start < count; start += textBytes) {
        QByteArray block;
        for (int i = start; i < std::min(count, start + textBytes); ++i)
            block.append(char((i * 7 + i / 256) & 0xff));
        *expected += block;
        texts.append(QString::fromLatin1(block.toHex()));
    }
    return texts;
}

} // namespace

class TestOutputChannel : public QObject
{
    Q_OBJECT

    struct Rig
    {
        explicit Rig(Clock& clock) : channel(state, clock, observer)
        {
            state.WorkFolder = folder.path();
            channel.setModemLines(&lines);
        }
        TestWorkFolder folder;
        AppState state;
        RecordingObserver observer;
        FakeModemLines lines;
        OutputChannel channel;

        void lan(quint16 port)
        {
            state.AppSettings.IfType = 3;
            state.AppSettings.LanIp = {127, 0, 0, 1};
            state.AppSettings.LanSendPort = port;
        }
        void serial(const QString& device, const QString& format = QStringLiteral("19200,N,8,1"), int flow = 0)
        {
            state.AppSettings.IfType = 1;
            state.AppSettings.ComDevice[0] = device;
            state.MSComm.CommPort = 1;
            state.MSComm.Settings = format;
            state.MSComm.Handshaking = flow;
        }
        void device(const QString& path)
        {
            state.AppSettings.IfType = 2;
            state.AppSettings.LptDevice[0] = path;
        }
        // One whole operation.
        void send(const QStringList& texts)
        {
            channel.OpenChannel();
            for (const QString& text : texts) {
                if (state.SendError)
                    break;
                channel.SendHex(text);
            }
            channel.CloseChannel();
        }
    };

private Q_SLOTS:
    void hexToBytes_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("upper") << "1C70" << bytes({0x1c, 0x70});
        QTest::newRow("lower") << "1c70" << bytes({0x1c, 0x70});
        QTest::newRow("odd length drops the last digit") << "1C7" << bytes({0x1c});
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("all values") << "00FFff7f80" << bytes({0x00, 0xff, 0xff, 0x7f, 0x80});
        QTest::newRow("non-digit second gives the first") << "1G" << bytes({0x01});
        QTest::newRow("non-digit first gives 0") << "G1" << bytes({0x00});
    }

    void hexToBytes()
    {
        QFETCH(QString, hex);
        QFETCH(QByteArray, expected);
        QCOMPARE(HexText::toBytes(hex), expected);
    }

    void textToHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("NV") << "NV"
                            << "4E56";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("caption") << "NV BitImage = 1"
                                 << "4E5620426974496D616765203D2031";
        QTest::newRow("control codes get a leading 0") << QStringLiteral("\n\t") << "0A09";
        QTest::newRow("Latin-1") << QStringLiteral("\u00e9") << "E9";
        QTest::newRow("above 255 keeps the last two digits") << QStringLiteral("\u0141") << "41";
    }

    void textToHex()
    {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(TextToHex(text), hex);
    }

    // ---- LAN ----------------------------------------------------------------------------

    void lanDeliversEachText_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("upper") << QStringList{"1C70"} << bytes({0x1c, 0x70});
        QTest::newRow("lower") << QStringList{"1c70"} << bytes({0x1c, 0x70});
        QTest::newRow("odd length") << QStringList{"1C7"} << bytes({0x1c});
        QTest::newRow("empty text") << QStringList{""} << QByteArray();
        QTest::newRow("three texts in order") << QStringList{"1B40", "", "0A0A"} << bytes({0x1b, 0x40, 0x0a, 0x0a});
    }

    void lanDeliversEachText()
    {
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, expected);
        LoopbackPrinter printer;
        FakeClock clock;
        Rig rig(clock);
        rig.lan(printer.port());

        rig.channel.OpenChannel();
        QVERIFY(!rig.state.SendError);
        QCOMPARE(rig.state.DialogResult, QStringLiteral("LAN"));
        QVERIFY(rig.observer.statusTexts.contains(QStringLiteral("LAN Connected")));
        for (const QString& text : texts)
            rig.channel.SendHex(text);
        rig.channel.CloseChannel();

        QVERIFY(!rig.state.SendError);
        QVERIFY(printer.waitForClosed(1));
        QCOMPARE(printer.connectionCount(), 1);
        QCOMPARE(printer.received(), expected);
        QVERIFY(rig.observer.lanErrors.isEmpty());
        // Open: 500 ms, then rounds of 100 ms until connected; close: 1000 ms.
        QCOMPARE(clock.sleeps.first(), 500);
        QCOMPARE(clock.sleeps.last(), 1000);
        QVERIFY(clock.sleeps.mid(1, clock.sleeps.size() - 2).count(100) == clock.sleeps.size() - 2);
    }

    void lanBatchArrivesWholeFromASlowPrinter()
    {
        LoopbackPrinter::Options options;
        options.bytesPerRound = 4096;
        options.readRound = 2ms;
        LoopbackPrinter printer(options);
        SystemClock clock;
        Rig rig(clock);
        rig.lan(printer.port());
        QByteArray expected;
        const QStringList texts = batchTexts(255000, 1000, &expected);
        QCOMPARE(texts.first().size(), 2000);

        rig.send(texts);

        QVERIFY2(!rig.state.SendError, qPrintable(rig.channel.failure()));
        QVERIFY(printer.waitForBytes(expected.size()));
        QCOMPARE(printer.connections().size(), 1);
        QVERIFY(printer.received() == expected);
    }

    void lanRefusedConnectionFailsAfterTheRounds()
    {
        FakeClock clock;
        Rig rig(clock);
        rig.lan(LoopbackPrinter::closedPort());

        rig.channel.OpenChannel();

        QVERIFY(rig.state.SendError);
        QVERIFY(rig.state.DialogResult.isEmpty());
        QCOMPARE(clock.sleeps.size(), 51);
        QCOMPARE(clock.sleeps.first(), 500);
        QCOMPARE(clock.sleeps.count(100), 50);
        QCOMPARE(rig.observer.lanErrors, QStringList{QStringLiteral("Err Code= 0  Connection refused")});
        rig.channel.CloseChannel();
        QVERIFY(rig.state.SendError);
    }

    // No socket left for the connection: it fails at once with the reason, not after the rounds.
    void lanWithoutASocketFailsAtOnce()
    {
        FakeClock clock;
        Rig rig(clock);
        rig.lan(LoopbackPrinter::closedPort());
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        // The limit is on descriptor numbers: none from the lowest free one on.
        const int lowest = ::dup(0);
        ::close(lowest);
        rlimit none = saved;
        none.rlim_cur = rlim_t(lowest);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);

        rig.channel.OpenChannel();

        ::setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY(rig.state.SendError);
        QVERIFY2(rig.channel.failure().contains(QStringLiteral("can be made")), qPrintable(rig.channel.failure()));
        QVERIFY2(clock.sleeps.size() < 51, qPrintable(QString::number(clock.sleeps.size())));
        rig.channel.CloseChannel();
    }

    void lanErrorText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << 0 << "Err Code= 0  Connection refused";
        QTest::newRow("two digits") << 12 << "Err Code= 12  Connection refused";
        QTest::newRow("negative") << -1 << "Err Code=-1  Connection refused";
        QTest::newRow("signed 16-bit") << 40000 << "Err Code=-25536  Connection refused";
    }

    void lanErrorText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(LanErrorText(code, QStringLiteral("Connection refused")), text);
    }

    void lanPrinterClosingMidwaySetsSendError()
    {
        LoopbackPrinter::Options options;
        options.closeAfter = 20000;
        options.bytesPerRound = 4096;
        LoopbackPrinter printer(options);
        SystemClock clock;
        Rig rig(clock);
        rig.lan(printer.port());
        QByteArray expected;
        const QStringList texts = batchTexts(255000, 1000, &expected);

        rig.channel.OpenChannel();
        QVERIFY(!rig.state.SendError);
        for (const QString& text : texts) {
            rig.channel.SendHex(text);
            if (rig.state.SendError)
                break;
            // The pacing waits of a real batch give the reset time to come back.
            WaitMs(clock, 2);
        }
        rig.channel.CloseChannel();

        QVERIFY(rig.state.SendError);
        QVERIFY(!rig.channel.failure().isEmpty());
        QVERIFY(printer.received().size() < expected.size());
    }

    void lanPrinterThatNeverReadsFailsWithinTheTiming()
    {
        LoopbackPrinter::Options options;
        options.neverRead = true;
        LoopbackPrinter printer(options);
        FakeClock clock;
        Rig rig(clock);
        rig.lan(printer.port());
        rig.state.AppSettings.BusyTiming = 5;
        QByteArray expected;
        const QStringList texts = batchTexts(8 << 20, 1 << 20, &expected);

        rig.send(texts);

        QVERIFY(rig.state.SendError);
        QVERIFY2(rig.channel.failure().contains(QStringLiteral("5 seconds")), qPrintable(rig.channel.failure()));
    }

    // What a misbehaving printer makes of a send. A send may end well only when the printer read
    // every byte; a printer that keeps reading, however slowly, never fails.
    void lanSendIsDoneOnlyWhenThePrinterTookIt_data()
    {
        using B = LoopbackPrinter::Options::Behaviour;
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("ok");
        // A job the printer's buffers take whole, and one they cannot.
        for (const int size : {465, 200000}) {
            const QByteArray name = QByteArray::number(size) + " bytes: ";
            for (const qint64 n : {qint64(0), qint64(1), qint64(size / 2), qint64(size - 1), qint64(size)})
                QTest::newRow(name + "reads " + QByteArray::number(n) + " then closes")
                    << size << int(B::ReadThenClose) << n << (n == size);
            QTest::newRow(name + "resets when the sender closes")
                << size << int(B::ResetWhenClosed) << qint64(0) << false;
        }
        // Only a job larger than the printer's buffers shows a printer that stopped reading: what
        // its buffers took whole, the network cannot tell from what it read.
        QTest::newRow("stops reading halfway") << 200000 << int(B::StopReading) << qint64(100000) << false;
        QTest::newRow("slow but steady for longer than the timing")
            << 120000 << int(B::ReadSlowly) << qint64(0) << true;
        QTest::newRow("talks back all the time") << 200000 << int(B::TalkBack) << qint64(0) << true;
    }

    void lanSendIsDoneOnlyWhenThePrinterTookIt()
    {
        QFETCH(int, size);
        QFETCH(int, behaviour);
        QFETCH(qint64, limit);
        QFETCH(bool, ok);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour(behaviour);
        options.limit = limit;
        options.receiveBuffer = 4096;
        options.bytesPerRound = 4096; // 80 KB a second: 1.5 seconds for the slow printer
        options.readRound = 50ms;
        options.talkBackBytes = 64 << 20;
        LoopbackPrinter printer(options);
        FakeClock clock;
        clock.realPolls = true;
        // The whole closing wait, as the program has it: a printer slow to take the connection
        // resets it late (see socketDrainTellsAResetFromEverythingTaken).
        if (!ok)
            clock.realWatch = 1000ms;
        Rig rig(clock);
        rig.lan(printer.port());
        rig.state.AppSettings.BusyTiming = 1;
        QByteArray expected;
        const QStringList texts = batchTexts(size, 1000, &expected);

        rig.send(texts);

        QCOMPARE(!rig.state.SendError, ok);
        QVERIFY(printer.waitForClosed(1));
        if (ok) {
            QVERIFY(printer.received() == expected);
        } else {
            QVERIFY(!rig.channel.failure().isEmpty());
            QVERIFY(printer.received().size() < size ||
                    behaviour == int(LoopbackPrinter::Options::Behaviour::ResetWhenClosed));
        }
        QCOMPARE(clock.watches, QList<int>{1000});
        if (options.behaviour == LoopbackPrinter::Options::Behaviour::TalkBack)
            QVERIFY2(rig.channel.bytesReceived() > 0, "the printer's bytes were read");
    }

    // A reset empties the system's queue of bytes the printer has not acknowledged, just as a
    // printer taking everything does. Whichever way the printer drops the connection, and however
    // the reset falls between the looks, the check never takes it for a success.
    void socketDrainTellsAResetFromEverythingTaken_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("state");
        using S = SocketDrain::State;
        QTest::newRow("reads everything, stays") << "reads" << int(S::Taken);
        QTest::newRow("closes before the bytes come") << "closes first" << int(S::Reset);
        QTest::newRow("closes with the bytes unread") << "closes unread" << int(S::Reset);
        QTest::newRow("never reads a large job") << "never reads" << int(S::Draining);
    }

    void socketDrainTellsAResetFromEverythingTaken()
    {
        QFETCH(QString, printer);
        QFETCH(int, state);
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const int small = 4096;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small); // the accepted peer's
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(listener, 1) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        QVERIFY(::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(peer >= 0);
        ::close(listener);

        if (printer == QLatin1String("closes first"))
            ::close(peer);
        const QByteArray job(printer == QLatin1String("never reads") ? 1 << 20 : 36, '\x1c');
        // As much as the system takes: a printer that never reads leaves some of it unacknowledged.
        qint64 written = 0;
        for (ssize_t n = 1; n > 0 && written < job.size(); written += std::max<ssize_t>(n, 0))
            n = ::send(sender, job.constData() + written, size_t(job.size() - written), MSG_DONTWAIT | MSG_NOSIGNAL);
        QVERIFY(written > 0);
        if (printer == QLatin1String("reads")) {
            QByteArray got(job.size(), 0);
            QCOMPARE(::recv(peer, got.data(), size_t(got.size()), MSG_WAITALL), ssize_t(job.size()));
        } else if (printer == QLatin1String("closes unread")) {
            QTRY_VERIFY(socketUnacknowledged(sender) == 0); // the printer's system holds them
            ::close(peer);
        }

        SocketDrain drain;
        QTRY_VERIFY_WITH_TIMEOUT((drain = socketDrain(sender)).state == SocketDrain::State(state), 2000);
        if (drain.state == SocketDrain::State::Draining)
            QVERIFY(drain.left > 0);
        ::close(sender);
        if (printer == QLatin1String("reads") || printer == QLatin1String("never reads"))
            ::close(peer);
    }

    // The printer's answer over a serial line: read up to its terminator, refused when it never
    // ends or never comes, each within the communication error timing.
    void serialAnswersAreReadWithinBounds_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("whole answer") << QByteArray("\x37\x31"
                                                    "2048",
                                                    6) +
                                             '\0'
                                      << QByteArray("\x37\x31"
                                                    "2048",
                                                    6) +
                                             '\0'
                                      << QString();
        QTest::newRow("answer that never ends") << QByteArray(40, '\x12') << QByteArray()
                                                << QStringLiteral("the printer's answer did not end within 13 bytes");
        QTest::newRow("answer cut short")
            << QByteArray("\x37\x31"
                          "20",
                          4)
            << QByteArray() << QStringLiteral("the printer's answer was cut short: 4 byte(s) within 5 seconds");
        QTest::newRow("no answer") << QByteArray() << QByteArray()
                                   << QStringLiteral("the printer did not answer within 5 seconds");
    }

    void serialAnswersAreReadWithinBounds()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        PtyPair pty;
        QVERIFY(pty.isValid());
        FakeClock clock;
        Rig rig(clock);
        rig.serial(pty.slaveName());
        rig.state.AppSettings.BusyTiming = 5;
        rig.channel.OpenChannel();
        QVERIFY2(!rig.state.SendError, qPrintable(rig.channel.failure()));
        // A stray status byte before the question is not taken for the answer.
        pty.write(QByteArray(1, '\x12'));
        QTest::qWait(20);
        bool answered = false;
        clock.onPoll = [&] {
            if (!answered && pty.readAll() == QByteArray("\x1d\x28\x4c\x02\x00\x30\x33", 7)) {
                answered = true;
                pty.write(sent);
            }
            QThread::msleep(1);
        };
        const std::optional<QByteArray> got =
            rig.channel.Ask(QStringLiteral("1D284C02003033"), AnswerEnd::at('\0', 13));
        QCOMPARE(got.value_or(QByteArray()), answer);
        QCOMPARE(rig.state.SendError, !failure.isEmpty());
        QCOMPARE(rig.channel.failure(), failure);
        QVERIFY(clock.now().count() - 1000 <= 5000 + 1200 + 50);
        rig.channel.CloseChannel();
    }

    void fileAndDeviceCannotAnswer()
    {
        FakeClock clock;
        Rig rig(clock);
        rig.state.AppSettings.OutputToFile = true;
        rig.channel.OpenChannel();
        QVERIFY(!rig.channel.canAnswer());
        QVERIFY(!rig.channel.Ask(QStringLiteral("100401"), AnswerEnd::bytes(1)));
        QVERIFY(rig.state.SendError);
        QCOMPARE(rig.channel.failure(), QStringLiteral("the printer's answers cannot come back over the output file"));
        rig.channel.CloseChannel();
    }

    void lanKeepsAsManyReceivedBytesAsAsked()
    {
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::TalkBack;
        options.talkBackBytes = 100000;
        LoopbackPrinter printer(options);
        FakeClock clock;
        clock.realPolls = true;
        Rig rig(clock);
        rig.lan(printer.port());
        QByteArray expected;
        const QStringList texts = batchTexts(300000, 1000, &expected);

        rig.channel.OpenChannel();
        rig.channel.keepReceived(10);
        for (const QString& text : texts)
            rig.channel.SendHex(text);
        rig.channel.CloseChannel();

        QVERIFY2(!rig.state.SendError, qPrintable(rig.channel.failure()));
        QCOMPARE(rig.channel.takeReceived(), QByteArray(10, '\x12'));
        QVERIFY(rig.channel.takeReceived().isEmpty());
        QVERIFY(rig.channel.bytesReceived() >= 10);
    }

    // A stop from outside (the tool's Ctrl+C) ends the wait for a printer that takes nothing at
    // once, and drops the connection so that nothing more reaches it.
    void lanStopDuringTheFinalDrainEndsAtOnce()
    {
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::StopReading;
        options.limit = 1000;
        options.receiveBuffer = 4096;
        LoopbackPrinter printer(options);
        FakeClock clock;
        clock.realPolls = true;
        Rig rig(clock);
        rig.lan(printer.port());
        QByteArray expected;
        const QStringList texts = batchTexts(12000, 1000, &expected);
        rig.channel.OpenChannel();
        for (const QString& text : texts)
            rig.channel.SendHex(text);
        QVERIFY2(!rig.state.SendError, qPrintable(rig.channel.failure()));
        int polls = 0;
        clock.onPoll = [&] {
            if (++polls == 20)
                rig.observer.stop = true;
        };
        const auto start = clock.now();

        rig.channel.CloseChannel();

        QVERIFY(clock.now() - start < 1000ms);
        QVERIFY(rig.state.StopRequest);
        QVERIFY(rig.state.SendError);
        QVERIFY(printer.waitForClosed(1, 2s));
    }

    void lanRefusesAddressesNoPrinterHas_data()
    {
        QTest::addColumn<int>("ip0");
        QTest::addColumn<int>("port");
        QTest::newRow("0.0.0.0") << 0 << 9100;
        QTest::newRow("broadcast") << 255 << 9100;
        QTest::newRow("port 0") << 127 << 0;
        QTest::newRow("negative port") << 127 << -5;
        QTest::newRow("beyond TCP ports") << 127 << 65536;
    }

    void lanRefusesAddressesNoPrinterHas()
    {
        QFETCH(int, ip0);
        QFETCH(int, port);
        FakeClock clock;
        Rig rig(clock);
        rig.lan(9100);
        const auto q = quint8(ip0);
        rig.state.AppSettings.LanIp = {q, quint8(ip0 == 127 ? 0 : q), quint8(ip0 == 127 ? 0 : q),
                                       quint8(ip0 == 127 ? 1 : q)};
        rig.state.AppSettings.LanSendPort = port;

        rig.channel.OpenChannel();

        QVERIFY(rig.state.SendError);
        QVERIFY(!rig.channel.failure().isEmpty());
        // Refused at once: no connection rounds.
        QCOMPARE(clock.sleeps, QList<int>{500});
        rig.channel.CloseChannel();
    }

    // ---- Output file --------------------------------------------------------------------

    void outputFileWinsOverEveryInterface()
    {
        LoopbackPrinter printer;
        FakeClock clock;
        Rig rig(clock);
        rig.lan(printer.port());
        rig.state.AppSettings.OutputToFile = true;

        rig.send({QStringLiteral("1C70"), QStringLiteral("0102")});

        QVERIFY(!rig.state.SendError);
        QCOMPARE(rig.folder.read(QStringLiteral("Output.Bin")), bytes({0x1c, 0x70, 0x01, 0x02}));
        QCOMPARE(clock.sleeps, QList<int>{200});
        QTest::qWait(50);
        QCOMPARE(printer.connectionCount(), 0);
    }

    void outputFileHoldsOnlyTheLatestOperation()
    {
        FakeClock clock;
        Rig rig(clock);
        rig.state.AppSettings.OutputToFile = true;
        rig.send({QString(4000, u'A')});
        QCOMPARE(rig.folder.read(QStringLiteral("Output.Bin")).size(), 2000);

        rig.send({QStringLiteral("1b69")});

        QCOMPARE(rig.folder.read(QStringLiteral("Output.Bin")), bytes({0x1b, 0x69}));
    }

    void outputFileThatCannotBeWrittenFails()
    {
        FakeClock clock;
        Rig rig(clock);
        rig.state.AppSettings.OutputToFile = true;
        QDir(rig.folder.path()).mkdir(QStringLiteral("Output.Bin"));

        rig.channel.OpenChannel();
        QVERIFY(rig.state.SendError);
        QVERIFY2(rig.channel.failure().endsWith(QStringLiteral("cannot be written: it is a folder")),
                 qPrintable(rig.channel.failure()));
        rig.channel.CloseChannel();
        QVERIFY(rig.state.SendError);

        rig.channel.setOutputFilePath(rig.folder.filePath(QStringLiteral("gone/Output.Bin")));
        rig.channel.OpenChannel();
        QVERIFY2(rig.channel.failure().endsWith(
                     QStringLiteral("the folder %1 does not exist").arg(rig.folder.filePath(QStringLiteral("gone")))),
                 qPrintable(rig.channel.failure()));
        rig.channel.CloseChannel();
    }

    // Permissions do not hold for the system administrator: only seen by another user.
    void readOnlyOutputFileSaysSoAndStays()
    {
        if (::geteuid() == 0)
            QSKIP("permissions do not hold for root");
        FakeClock clock;
        Rig rig(clock);
        rig.state.AppSettings.OutputToFile = true;
        rig.folder.write(QStringLiteral("Output.Bin"), "old");
        QFile::setPermissions(rig.folder.filePath(QStringLiteral("Output.Bin")), QFile::ReadOwner);

        rig.channel.OpenChannel();
        QVERIFY(rig.state.SendError);
        QVERIFY2(rig.channel.failure().endsWith(QStringLiteral("permission denied: the file is read-only")),
                 qPrintable(rig.channel.failure()));
        rig.channel.CloseChannel();
        QCOMPARE(rig.folder.read(QStringLiteral("Output.Bin")), QByteArray("old"));
    }

    void outputFileWriteFailureKeepsTheOldFile()
    {
        FakeClock clock;
        Rig rig(clock);
        rig.state.AppSettings.OutputToFile = true;
        rig.send({QStringLiteral("0102")});
        {
            FileSizeLimit limit(1000);
            rig.send({QString(4000, u'A')});
        }
        QVERIFY(rig.state.SendError);
        QCOMPARE(rig.folder.read(QStringLiteral("Output.Bin")), bytes({0x01, 0x02}));
        QCOMPARE(rig.folder.files(), QStringList{QStringLiteral("Output.Bin")});
    }

    // ---- Serial line --------------------------------------------------------------------

    // A pseudo-terminal carries speed, stop bits and flow control; it has no parity or 7-bit mode.
    void serialDeliversInOrderWithTheFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("flow");
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("twoStops");
        QTest::newRow("19200 N81 DTR/DSR") << "19200,N,8,1" << 0 << int(B19200) << false;
        QTest::newRow("9600 N82 Xon/Xoff") << "9600,N,8,2" << 1 << int(B9600) << true;
        QTest::newRow("38400 N81") << "38400,N,8,1" << 0 << int(B38400) << false;
        QTest::newRow("1200 N81 Xon/Xoff") << "1200,N,8,1" << 1 << int(B1200) << false;
    }

    void serialDeliversInOrderWithTheFormat()
    {
        QFETCH(QString, format);
        QFETCH(int, flow);
        QFETCH(int, speed);
        QFETCH(bool, twoStops);
        PtyPair line;
        QVERIFY(line.isValid());
        FakeClock clock;
        Rig rig(clock);
        rig.serial(line.slaveName(), format, flow);

        rig.channel.OpenChannel();
        QVERIFY2(!rig.state.SendError, qPrintable(rig.channel.failure()));
        termios t{};
        QCOMPARE(::tcgetattr(line.slave(), &t), 0);
        QCOMPARE(int(cfgetospeed(&t)), speed);
        QCOMPARE(int(t.c_cflag & CSIZE), int(CS8));
        QCOMPARE(bool(t.c_cflag & CSTOPB), twoStops);
        QCOMPARE(bool(t.c_iflag & IXON), flow == 1);

        rig.channel.SendHex(QStringLiteral("1C7001"));
        rig.channel.SendHex(QStringLiteral("0A0d1b69"));
        QVERIFY(!rig.state.SendError);
        rig.channel.CloseChannel();

        QCOMPARE(line.readAll(), bytes({0x1c, 0x70, 0x01, 0x0a, 0x0d, 0x1b, 0x69}));
        QCOMPARE(clock.sleeps, QList<int>{200});
    }

    void serialFormatThePortRefusesFails()
    {
        PtyPair line;
        QVERIFY(line.isValid());
        FakeClock clock;
        Rig rig(clock);
        rig.serial(line.slaveName(), QStringLiteral("9600,E,7,2"), 1);
        rig.channel.OpenChannel();
        QVERIFY(rig.state.SendError);
        QVERIFY2(rig.channel.failure().contains(QStringLiteral("9600,E,7,2")), qPrintable(rig.channel.failure()));
        rig.channel.CloseChannel();
        QCOMPARE(line.readAll(), QByteArray());
    }

    void serialWithoutDsrFailsAndWaitsTheTiming()
    {
        PtyPair line;
        QVERIFY(line.isValid());
        FakeClock clock;
        Rig rig(clock);
        rig.serial(line.slaveName());
        rig.state.AppSettings.BusyTiming = 5;
        rig.lines.dsr = false;

        rig.channel.OpenChannel();
        QVERIFY(rig.state.SendError);
        QCOMPARE(clock.sleeps, QList<int>{200});

        const auto before = clock.now();
        rig.channel.SendHex(QStringLiteral("1C70"));
        QCOMPARE(clock.now() - before, 5000ms);
        QVERIFY(rig.state.SendError);
        rig.channel.CloseChannel();
        QCOMPARE(line.readAll(), QByteArray());
    }

    void serialDsrComingUpLetsTheSendGoOn()
    {
        PtyPair line;
        QVERIFY(line.isValid());
        FakeClock clock;
        Rig rig(clock);
        rig.serial(line.slaveName());
        rig.channel.OpenChannel();
        QVERIFY(!rig.state.SendError);

        rig.lines.dsr = false;
        int polls = 0;
        clock.onPoll = [&] {
            if (++polls == 30)
                rig.lines.dsr = true;
        };
        rig.channel.SendHex(QStringLiteral("1C70"));
        QVERIFY(!rig.state.SendError);
        QCOMPARE(std::accumulate(clock.polls.begin(), clock.polls.end(), 0), 300);
        rig.channel.CloseChannel();
        QCOMPARE(line.readAll(), bytes({0x1c, 0x70}));
    }

    void serialDrainTimeoutSetsSendError()
    {
        PtyPair line;
        QVERIFY(line.isValid());
        FakeClock clock;
        Rig rig(clock);
        rig.serial(line.slaveName());
        rig.channel.OpenChannel();
        QVERIFY(!rig.state.SendError);
        QVERIFY(line.fill() > 0);

        const auto before = clock.now();
        rig.channel.SendHex(QStringLiteral("1C70"));

        QVERIFY(rig.state.SendError);
        QCOMPARE(clock.now() - before, 10000ms);
        rig.channel.CloseChannel();
    }

    void serialStopEndsAfterTheCurrentByte()
    {
        PtyPair line;
        QVERIFY(line.isValid());
        FakeClock clock;
        Rig rig(clock);
        rig.serial(line.slaveName());
        rig.channel.OpenChannel();
        QVERIFY(!rig.state.SendError);
        line.fill();
        // The line stalls once the port's buffer is full; the operator presses Stop meanwhile.
        clock.onPoll = [&] { rig.state.StopRequest = true; };

        rig.channel.SendHex(QString(4000, u'5'));

        QVERIFY(rig.state.StopRequest);
        QVERIFY(!rig.state.SendError);
        QCOMPARE(rig.channel.bytesSent(), OutputChannel::SerialBufferSize);
        QCOMPARE(clock.polls.size(), 1);

        // A stop request makes later sends of the operation send nothing.
        clock.onPoll = nullptr;
        rig.channel.SendHex(QStringLiteral("1C70"));
        QCOMPARE(rig.channel.bytesSent(), OutputChannel::SerialBufferSize);
        rig.channel.CloseChannel();
        QVERIFY(!rig.state.SendError);
    }

    void serialPortThatIsMissingFails()
    {
        FakeClock clock;
        Rig rig(clock);
        rig.serial(rig.folder.filePath(QStringLiteral("no such port")));
        rig.channel.OpenChannel();
        QVERIFY(rig.state.SendError);
        QVERIFY(rig.channel.failure().contains(QStringLiteral("no such port")));
        rig.channel.CloseChannel();
    }

    void serialThatCannotReportDsrSaysSo()
    {
        PtyPair line;
        QVERIFY(line.isValid());
        FakeClock clock;
        Rig rig(clock);
        rig.serial(line.slaveName());
        rig.channel.setModemLines(nullptr); // a pseudo-terminal has no modem lines

        rig.channel.OpenChannel();
        QVERIFY(rig.state.SendError);
        QCOMPARE(rig.observer.problems.size(), 1);
        QVERIFY(rig.observer.problems.first().contains(QStringLiteral("COMDSR=Ignore")));
        // No point in waiting for a line that cannot be read.
        rig.channel.SendHex(QStringLiteral("1C70"));
        QVERIFY(clock.polls.isEmpty());
        rig.channel.CloseChannel();
        QCOMPARE(line.readAll(), QByteArray());
    }

    void serialIgnoringDsrSends()
    {
        PtyPair line;
        QVERIFY(line.isValid());
        FakeClock clock;
        Rig rig(clock);
        rig.serial(line.slaveName());
        rig.channel.setModemLines(nullptr);
        rig.state.AppSettings.ComIgnoreDsr = true;

        rig.send({QStringLiteral("1C70")});

        QVERIFY(!rig.state.SendError);
        QVERIFY(rig.observer.problems.isEmpty());
        QCOMPARE(line.readAll(), bytes({0x1c, 0x70}));
    }

    // ---- Parallel or USB printer device -------------------------------------------------

    void deviceReceivesTheBytes()
    {
        FakeClock clock;
        Rig rig(clock);
        const QString path = rig.folder.filePath(QStringLiteral("lp [0] ß"));
        rig.folder.write(QStringLiteral("lp [0] ß"), QByteArray());
        rig.device(path);

        rig.send({QStringLiteral("1C70"), QStringLiteral("1B69")});

        QVERIFY(!rig.state.SendError);
        QCOMPARE(rig.folder.read(QStringLiteral("lp [0] ß")), bytes({0x1c, 0x70, 0x1b, 0x69}));
        QCOMPARE(clock.sleeps, QList<int>{200});
    }

    // A channel opened again without a close lets go of the device it had open.
    void deviceOpenedTwiceKeepsOneDescriptor()
    {
        FakeClock clock;
        Rig rig(clock);
        const QString path = rig.folder.filePath(QStringLiteral("lp0"));
        rig.folder.write(QStringLiteral("lp0"), QByteArray());
        rig.device(path);
        auto openDescriptors = [] {
            return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
        };

        rig.channel.OpenChannel();
        QVERIFY(!rig.state.SendError);
        const auto once = openDescriptors();
        rig.channel.OpenChannel();
        rig.channel.OpenChannel();
        QVERIFY(!rig.state.SendError);
        QCOMPARE(openDescriptors(), once);
        rig.channel.SendHex(QStringLiteral("1C70"));
        rig.channel.CloseChannel();
        QCOMPARE(rig.folder.read(QStringLiteral("lp0")), bytes({0x1c, 0x70}));
    }

    void deviceFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a pipe nobody reads") << "fifo";
        QTest::newRow("a write error") << "full";
    }

    void deviceFailures()
    {
        QFETCH(QString, kind);
        FakeClock clock;
        Rig rig(clock);
        QString path = rig.folder.filePath(QStringLiteral("lp0"));
        if (kind == u"folder")
            QDir(rig.folder.path()).mkdir(QStringLiteral("lp0"));
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"full")
            path = QStringLiteral("/dev/full");
        rig.device(path);

        rig.send({QStringLiteral("1C70")});

        QVERIFY(rig.state.SendError);
        QVERIFY2(rig.channel.failure().contains(path), qPrintable(rig.channel.failure()));
        if (kind == u"missing")
            QVERIFY(!QFile::exists(path));
    }

    void deviceStopRequestSendsNothing()
    {
        FakeClock clock;
        Rig rig(clock);
        rig.folder.write(QStringLiteral("lp0"), QByteArray());
        rig.device(rig.folder.filePath(QStringLiteral("lp0")));
        rig.channel.OpenChannel();
        rig.state.StopRequest = true;
        rig.channel.SendHex(QStringLiteral("1C70"));
        rig.channel.CloseChannel();
        QVERIFY(!rig.state.SendError);
        QCOMPARE(rig.folder.read(QStringLiteral("lp0")), QByteArray());
    }

    void openClearsStopRequest()
    {
        FakeClock clock;
        Rig rig(clock);
        rig.state.AppSettings.OutputToFile = true;
        rig.state.StopRequest = true;
        rig.send({QStringLiteral("1C70")});
        QVERIFY(!rig.state.StopRequest);
        QCOMPARE(rig.folder.read(QStringLiteral("Output.Bin")), bytes({0x1c, 0x70}));
    }
};

QTEST_GUILESS_MAIN(TestOutputChannel)
#include "tst_outputchannel.moc"

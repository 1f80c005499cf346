#include "FileSizeLimit.h"
#include "SettingsWith.h"
#include "TestWorkFolder.h"

#include "app/Settings.h"

#include <QBuffer>
#include <QTest>

#include <functional>
#include <string_view>

using namespace std::literals;

namespace {

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

const QByteArray Header = "Quellomandrite    12-16-2026\r\n";

SettingsReadResult readText(const QByteArray& text, SettingsRecord& record)
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadSettings(buffer, record);
}

SettingsRecord read(const QByteArray& text)
{
    SettingsRecord record;
    readText(text, record);
    return record;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leadingNumber_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("plain") << QByteArray("42") << 42.0;
        QTest::newRow("leading blanks, trailing text") << QByteArray("  12abc") << 12.0;
        QTest::newRow("sign, fraction, exponent") << QByteArray("-3.5e2x") << -350.0;
        QTest::newRow("upper-case exponent") << QByteArray("2E2") << 200.0;
        QTest::newRow("exponent without digits stops before it") << QByteArray("1e") << 1.0;
        QTest::newRow("exponent sign without digits") << QByteArray("7e+") << 7.0;
        QTest::newRow("point first") << QByteArray("+.5") << 0.5;
        QTest::newRow("inner blank ends the number") << QByteArray("1 2") << 1.0;
        QTest::newRow("second point ends the number") << QByteArray("1.5.3") << 1.5;
        QTest::newRow("no number") << QByteArray("abc") << 0.0;
        QTest::newRow("sign alone") << QByteArray("-") << 0.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
    }

    void leadingNumber()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, number);
        QCOMPARE(LeadingNumber(QByteArrayView(text)), number);
        QCOMPARE(LeadingNumber(QString::fromLatin1(text)), number);
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("1.5") << 1.5 << 2;
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("-1.5") << -1.5 << -2;
        QTest::newRow("2.4") << 2.4 << 2;
        QTest::newRow("2.6") << 2.6 << 3;
    }

    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(int, rounded);
        QCOMPARE(RoundHalfEven(value, -100, 100), std::optional<int>(rounded));
    }

    void roundHalfEvenRefusesWhatDoesNotFit()
    {
        QCOMPARE(RoundHalfEven(32767.5, -32768, 32767), std::nullopt);
        QCOMPARE(RoundHalfEven(std::numeric_limits<double>::infinity(), -32768, 32767), std::nullopt);
        QCOMPARE(RoundHalfEven(std::numeric_limits<double>::quiet_NaN(), -32768, 32767), std::nullopt);
        QCOMPARE(RoundHalfEven(-32768.4, -32768, 32767), std::optional<int>(-32768));
    }

    void header_data()
    {
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as written") << QByteArray("Quellomandrite    12-16-2026") << true;
        QTest::newRow("lower case") << QByteArray("quellomandrite") << true;
        QTest::newRow("followed by anything") << QByteArray("QUELLOMANDRITExyz") << true;
        QTest::newRow("shorter than 14") << QByteArray("Quellomandrit") << false;
        QTest::newRow("leading blank") << QByteArray(" Quellomandrite") << false;
        QTest::newRow("another name") << QByteArray("OtherProgram   12-16-2026") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void header()
    {
        QFETCH(QByteArray, firstLine);
        QFETCH(bool, accepted);
        SettingsRecord record;
        const auto result = readText(firstLine + "\r\nInterface=L\r\n", record);
        QCOMPARE(record.IfType, accepted ? 3 : 1);
        QCOMPARE(result.outcome,
                 accepted ? SettingsReadResult::Outcome::Complete : SettingsReadResult::Outcome::NotSettings);
    }

    void keys_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<SettingsRecord>("expected");

        QTest::newRow("interface L") << QByteArray("Interface=L") << settingsWith([](auto& r) { r.IfType = 3; });
        QTest::newRow("interface p, lower case")
            << QByteArray("interface=p") << settingsWith([](auto& r) { r.IfType = 2; });
        QTest::newRow("interface unknown")
            << QByteArray("Interface=L\r\nInterface=X") << settingsWith([](auto& r) { r.IfType = 3; });
        QTest::newRow("COM port 4") << QByteArray("COMPort=4") << settingsWith([](auto& r) { r.ComPort = 4; });
        QTest::newRow("COM port 5 ignored") << QByteArray("COMPort=5") << SettingsRecord{};
        QTest::newRow("LPT port 3") << QByteArray("LPTPort=3") << settingsWith([](auto& r) { r.LptPort = 3; });
        QTest::newRow("LPT port 4 ignored") << QByteArray("LPTPort=4") << SettingsRecord{};
        QTest::newRow("baud 38400") << QByteArray("COMBaud=38400") << settingsWith([](auto& r) { r.ComBaud = 38400; });
        QTest::newRow("baud 38401 ignored") << QByteArray("COMBaud=38401") << SettingsRecord{};
        QTest::newRow("baud 9600.0 ignored") << QByteArray("COMBaud=9600.0") << SettingsRecord{};
        QTest::newRow("COMSet E71X") << QByteArray("COMSet=E71X") << settingsWith([](auto& r) {
            r.ComParity = 2;
            r.ComDataBits = 7;
            r.ComStopBits = 1;
            r.ComFlow = 1;
        });
        QTest::newRow("COMSet Z8 changes the data bits only")
            << QByteArray("COMSet=O72X\r\nCOMSet=Z8") << settingsWith([](auto& r) {
                   r.ComParity = 1;
                   r.ComDataBits = 8;
                   r.ComStopBits = 2;
                   r.ComFlow = 1;
               });
        QTest::newRow("BIWidth 100, lower-case key, blanks round =")
            << QByteArray("biwidth = 100") << settingsWith([](auto& r) { r.BIWidth = 96; });
        QTest::newRow("BIWidth 20 gives 256") << QByteArray("BIWidth=512\r\nBIWidth=20") << SettingsRecord{};
        QTest::newRow("BIWidth 840 gives 256") << QByteArray("BIWidth=512\r\nBIWidth=840") << SettingsRecord{};
        QTest::newRow("BIWidth 1000 ignored")
            << QByteArray("BIWidth=512\r\nBIWidth=1000") << settingsWith([](auto& r) { r.BIWidth = 512; });
        QTest::newRow("BIHeight rounds, then truncates to eights")
            << QByteArray("BIHeight=63.5") << settingsWith([](auto& r) { r.BIHeight = 64; });
        QTest::newRow("BIWidth truncates to eights")
            << QByteArray("BIWidth=5E1") << settingsWith([](auto& r) { r.BIWidth = 48; });
        QTest::newRow("BIWidth negative") << QByteArray("BIWidth=512\r\nBIWidth=-40") << SettingsRecord{};
        QTest::newRow("BIHeight 2000") << QByteArray("BIHeight=2000")
                                       << settingsWith([](auto& r) { r.BIHeight = 2000; });
        QTest::newRow("BIHeight 2008 gives 192, width stays")
            << QByteArray("BIWidth=96\r\nBIHeight=400\r\nBIHeight=2008")
            << settingsWith([](auto& r) { r.BIWidth = 96; });
        QTest::newRow("BIHeight 12345 ignored")
            << QByteArray("BIHeight=400\r\nBIHeight=12345") << settingsWith([](auto& r) { r.BIHeight = 400; });
        QTest::newRow("DspWidth 3000 gives 5400")
            << QByteArray("DspWidth=3000") << settingsWith([](auto& r) { r.DspWidth = 5400; });
        QTest::newRow("DspHeight 12000 gives 9000")
            << QByteArray("DspHeight=12000") << settingsWith([](auto& r) { r.DspHeight = 9000; });
        QTest::newRow("DspWidth halves to even")
            << QByteArray("DspWidth=6000.5\r\nDspHeight=6001.5") << settingsWith([](auto& r) {
                   r.DspWidth = 6000;
                   r.DspHeight = 6002;
               });
        QTest::newRow("DspWidth 99999 ends the reading")
            << QByteArray("COMPort=2\r\nDspWidth=99999\r\nInterface=L") << settingsWith([](auto& r) { r.ComPort = 2; });
        QTest::newRow("DspHeight -40000 ends the reading")
            << QByteArray("DspHeight=-40000\r\nInterface=L") << SettingsRecord{};
        QTest::newRow("WinState MAX") << QByteArray("WinState=max")
                                      << settingsWith([](auto& r) { r.WinStateMax = true; });
        QTest::newRow("WinState other does not clear")
            << QByteArray("WinState=MAX\r\nWinState=NORMAL") << settingsWith([](auto& r) { r.WinStateMax = true; });
        QTest::newRow("BusyTiming 5") << QByteArray("BusyTiming= 5") << settingsWith([](auto& r) { r.BusyTiming = 5; });
        QTest::newRow("BusyTiming 7 gives 10") << QByteArray("BusyTiming=20\r\nBusyTiming=7") << SettingsRecord{};
        QTest::newRow("BusyTiming 100 ignored")
            << QByteArray("BusyTiming=20\r\nBusyTiming=100") << settingsWith([](auto& r) { r.BusyTiming = 20; });
        QTest::newRow("LANIP 10.0.0.1") << QByteArray("LANIP=10.0.0.1") << settingsWith([](auto& r) {
            r.LanIp = {10, 0, 0, 1};
        });
        QTest::newRow("LANIP 1.2.3.4") << QByteArray("LANIP=1.2.3.4") << settingsWith([](auto& r) {
            r.LanIp = {1, 2, 3, 4};
        });
        QTest::newRow("LANIP 1.2.3 ignored") << QByteArray("LANIP=1.2.3") << SettingsRecord{};
        QTest::newRow("LANIP 192.168.300.5 sets two parts")
            << QByteArray("LANIP=10.20.30.40\r\nLANIP=192.168.300.5") << settingsWith([](auto& r) {
                   r.LanIp = {192, 168, 30, 40};
               });
        QTest::newRow("LANIP part of four digits stops")
            << QByteArray("LANIP=10.1000.1.1") << settingsWith([](auto& r) {
                   r.LanIp = {10, 168, 1, 1};
               });
        QTest::newRow("LANIP blanks after dots") << QByteArray("LANIP=10. 1. 2. 3") << settingsWith([](auto& r) {
            r.LanIp = {10, 1, 2, 3};
        });
        QTest::newRow("LANSendPort 9101")
            << QByteArray("LANSendPort= 9101") << settingsWith([](auto& r) { r.LanSendPort = 9101; });
        QTest::newRow("LANSendPort negative")
            << QByteArray("LANSendPort=-999") << settingsWith([](auto& r) { r.LanSendPort = -999; });
        QTest::newRow("LANSendPort of five characters ignored") << QByteArray("LANSendPort=12345") << SettingsRecord{};
        QTest::newRow("LANSendPort beyond 16 bits ends the reading")
            << QByteArray("LANSendPort=9E99\r\nInterface=P") << SettingsRecord{};
        QTest::newRow("COM2Device keeps the case of its path")
            << QByteArray("com2device = /dev/ttyUSB0 ")
            << settingsWith([](auto& r) { r.ComDevice[1] = "/dev/ttyUSB0"; });
        QTest::newRow("LPT3Device with blanks and brackets inside")
            << QByteArray("LPT3Device=/tmp/My Printer [2]")
            << settingsWith([](auto& r) { r.LptDevice[2] = "/tmp/My Printer [2]"; });
        QTest::newRow("COM5Device and LPT4Device are not ports")
            << QByteArray("COM5Device=/dev/x\r\nLPT4Device=/dev/y\r\nCOM0Device=/dev/z") << SettingsRecord{};
        QTest::newRow("COMDSR ignore") << QByteArray("COMDSR=ignore")
                                       << settingsWith([](auto& r) { r.ComIgnoreDsr = true; });
        QTest::newRow("COMDSR check after ignore") << QByteArray("COMDSR=Ignore\r\nCOMDSR=CHECK") << SettingsRecord{};
        QTest::newRow("COMDSR other value ignored")
            << QByteArray("COMDSR=Ignore\r\nCOMDSR=maybe") << settingsWith([](auto& r) { r.ComIgnoreDsr = true; });
        QTest::newRow("NVClearKey of 19 bytes in hex")
            << QByteArray("NVClearKey=41424344454647484940414243444546474849")
            << settingsWith([](auto& r) { r.NVClearKey = "ABCDEFGHI@ABCDEFGHI"; });
        QTest::newRow("NVClearKey in lower case")
            << QByteArray("NVClearKey=41424344454647484940414243444546474849").toLower()
            << settingsWith([](auto& r) { r.NVClearKey = "ABCDEFGHI@ABCDEFGHI"; });
        QTest::newRow("NVClearKey of 18 bytes ignored")
            << QByteArray("NVClearKey=414243444546474849404142434445464748") << SettingsRecord{};
        QTest::newRow("NVClearKey with a non-hex pair ignored")
            << QByteArray("NVClearKey=4142434445464748494041424344454647484G") << SettingsRecord{};
        QTest::newRow("NVClearKey with a line feed ignored")
            << QByteArray("NVClearKey=4142434445464748490A414243444546474849") << SettingsRecord{};
        QTest::newRow("NVClearKey with a zero byte ignored")
            << QByteArray("NVClearKey=00424344454647484940414243444546474849") << SettingsRecord{};
        QTest::newRow("NVClearKey with DEL ignored") << QByteArray("NVClearKey=414243444546474849404142434445464748"
                                                                   "7F")
                                                     << SettingsRecord{};
        QTest::newRow("NVClearKey with a byte above ASCII ignored")
            << QByteArray("NVClearKey=41424344454647484940414243444546474880") << SettingsRecord{};
        QTest::newRow("NVClearKey with blanks and a tilde")
            << QByteArray("NVClearKey=2042434445464748494041424344454647487E")
            << settingsWith([](auto& r) { r.NVClearKey = " BCDEFGHI@ABCDEFGH~"; });
        QTest::newRow("PrinterCommands graphics in any case")
            << QByteArray("PrinterCommands= graphics")
            << settingsWith([](auto& r) { r.PrinterCommands = PrinterCommandSet::Graphics; });
        QTest::newRow("PrinterCommands BitImage after Graphics")
            << QByteArray("PrinterCommands=Graphics\r\nPrinterCommands=BitImage") << SettingsRecord{};
        QTest::newRow("PrinterCommands unknown reads as the default")
            << QByteArray("PrinterCommands=Graphics\r\nPrinterCommands=GS8L") << SettingsRecord{};
        QTest::newRow("ConfirmByPrinter on")
            << QByteArray("ConfirmByPrinter=on") << settingsWith([](auto& r) { r.ConfirmByPrinter = true; });
        QTest::newRow("ConfirmByPrinter other value ignored")
            << QByteArray("ConfirmByPrinter=On\r\nConfirmByPrinter=yes")
            << settingsWith([](auto& r) { r.ConfirmByPrinter = true; });
        QTest::newRow("History keeps its case")
            << QByteArray("History= /srv/Shop Data/history.sqlite ")
            << settingsWith([](auto& r) { r.History = "/srv/Shop Data/history.sqlite"; });
        QTest::newRow("History on a PostgreSQL server")
            << QByteArray("History=postgresql://Shops@db.example/fleet")
            << settingsWith([](auto& r) { r.History = "postgresql://Shops@db.example/fleet"; });
        QTest::newRow("NVWritesPerDay") << QByteArray("NVWritesPerDay=3")
                                        << settingsWith([](auto& r) { r.NVWritesPerDay = 3; });
        QTest::newRow("NVWritesPerDay out of range reads as the default")
            << QByteArray("NVWritesPerDay=3\r\nNVWritesPerDay=0") << SettingsRecord{};
        QTest::newRow("NVWritesPerDay not a number reads as the default")
            << QByteArray("NVWritesPerDay=3\r\nNVWritesPerDay=ten") << SettingsRecord{};
        QTest::newRow("line without = and unknown key skipped")
            << QByteArray("no equals sign\r\nColour=blue\r\n=L\r\nInterface=P")
            << settingsWith([](auto& r) { r.IfType = 2; });
        QTest::newRow("last valid occurrence wins")
            << QByteArray("COMPort=2\r\nCOMPort=3\r\nCOMPort=9") << settingsWith([](auto& r) { r.ComPort = 3; });
    }

    void keys()
    {
        QFETCH(QByteArray, lines);
        QFETCH(SettingsRecord, expected);
        QCOMPARE(read(Header + lines + "\r\n"), expected);
    }

    void lineEndings_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF") << QByteArray("Quellomandrite\r\nCOMPort=3\r\nLPTPort=2\r\n");
        QTest::newRow("CR") << QByteArray("Quellomandrite\rCOMPort=3\rLPTPort=2\r");
        QTest::newRow("LF") << QByteArray("Quellomandrite\nCOMPort=3\nLPTPort=2\n");
        QTest::newRow("no final ending") << QByteArray("Quellomandrite\r\nCOMPort=3\r\nLPTPort=2");
    }

    void lineEndings()
    {
        QFETCH(QByteArray, text);
        const SettingsRecord r = read(text);
        QCOMPARE(r.ComPort, 3);
        QCOMPARE(r.LptPort, 2);
    }

    void missingFileKeepsDefaults()
    {
        TestWorkFolder folder;
        SettingsRecord record;
        const auto result = ReadSettingsFile(folder.filePath(QStringLiteral("Quellomandrite.Ini")), record);
        QCOMPARE(result.outcome, SettingsReadResult::Outcome::NoFile);
        QCOMPARE(record, SettingsRecord{});
    }

    void hostileFilesEndAndKeepFieldsValid_data()
    {
        QTest::addColumn<QByteArray>("text");
        QByteArray binary(4096, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 37 + 11) & 0xff);
        QTest::newRow("binary") << binary;
        QTest::newRow("binary after the header") << Header + binary;
        QTest::newRow("NUL bytes in keys and values")
            << Header + bytes("COM\0Port=4\r\nInterface=\0L\r\nLPTPort=2\0\r\n"sv);
        QTest::newRow("line of 3 MB") << Header + "DspWidth=" + QByteArray(3 * 1024 * 1024, '7') +
                                             "\r\nInterface=L\r\n";
        QTest::newRow("10 MB of lines") << Header + QByteArray("COMPort=2\r\nLANIP=1.2.3\r\n").repeated(400000);
        QTest::newRow("every key malformed")
            << Header + "Interface=\r\nCOMPort=x\r\nLPTPort=\r\nCOMBaud=fast\r\nCOMSet=????\r\nBIWidth=abc\r\n"
                        "BIHeight=-\r\nDspWidth=\r\nDspHeight=e9\r\nWinState=\r\nBusyTiming=zz\r\nLANIP=.....\r\n"
                        "LANSendPort=\r\n";
        QTest::newRow("no header, only keys") << QByteArray("Interface=L\r\nCOMPort=4\r\n");
    }

    void hostileFilesEndAndKeepFieldsValid()
    {
        QFETCH(QByteArray, text);
        const SettingsRecord r = read(text);
        QVERIFY(r.IfType >= 1 && r.IfType <= 3);
        QVERIFY(r.ComPort >= 1 && r.ComPort <= 4);
        QVERIFY(r.LptPort >= 1 && r.LptPort <= 3);
        QVERIFY(r.BIWidth % 8 == 0 && r.BIWidth >= 24 && r.BIWidth <= 832);
        QVERIFY(r.BIHeight % 8 == 0 && r.BIHeight >= 24 && r.BIHeight <= 2000);
        QVERIFY(r.DspWidth >= 5400 && r.DspWidth <= 14000);
        QVERIFY(r.DspHeight >= 5010 && r.DspHeight <= 9000);
    }

    void aLongDspWidthLineStillCounts()
    {
        // The 3 MB line is one number far beyond 16 bits: it ends the reading there.
        const SettingsRecord r = read(Header + "DspWidth=" + QByteArray(3 * 1024 * 1024, '7') + "\r\nInterface=L\r\n");
        QCOMPARE(r.IfType, 1);
    }

    void writer_data()
    {
        QTest::addColumn<SettingsRecord>("record");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QByteArray>("expected");

        const QSize defaultImage(256, 192);
        const QSize defaultWindow(8010, 5550);
        QTest::newRow("defaults: header and interface only")
            << SettingsRecord{} << defaultImage << defaultWindow << QByteArray("Interface=R\r\n");
        QTest::newRow("COM4 E72X") << settingsWith([](auto& r) {
            r.ComPort = 4;
            r.ComParity = 2;
            r.ComDataBits = 7;
            r.ComStopBits = 2;
            r.ComFlow = 1;
        }) << defaultImage << defaultWindow
                                   << QByteArray("Interface=R\r\nCOMPort=4\r\nCOMSet=E72X\r\n");
        QTest::newRow("only parity changed: no COMSet")
            << settingsWith([](auto& r) { r.ComParity = 2; }) << defaultImage << defaultWindow
            << QByteArray("Interface=R\r\n");
        QTest::newRow("port 9101 and 5 seconds") << settingsWith([](auto& r) {
            r.LanSendPort = 9101;
            r.BusyTiming = 5;
        }) << defaultImage << defaultWindow << QByteArray("Interface=R\r\nLANSendPort= 9101\r\nBusyTiming= 5\r\n");
        QTest::newRow("negative port keeps its sign")
            << settingsWith([](auto& r) { r.LanSendPort = -5; }) << defaultImage << defaultWindow
            << QByteArray("Interface=R\r\nLANSendPort=-5\r\n");
        QTest::newRow("256 x 384 writes no size")
            << SettingsRecord{} << QSize(256, 384) << defaultWindow << QByteArray("Interface=R\r\n");
        QTest::newRow("height alone changed writes no window size")
            << SettingsRecord{} << defaultImage << QSize(8010, 6000) << QByteArray("Interface=R\r\n");
        QTest::newRow("maximised") << settingsWith([](auto& r) { r.WinStateMax = true; }) << defaultImage
                                   << defaultWindow << QByteArray("Interface=R\r\nWinState=MAX\r\n");
        QTest::newRow("device paths, DSR and the clear key last")
            << settingsWith([](auto& r) {
                   r.BusyTiming = 5;
                   r.ComDevice[3] = "/dev/ttyUSB1";
                   r.LptDevice[0] = "/dev/usb/lp1";
                   r.ComIgnoreDsr = true;
                   r.NVClearKey = "0123456789ABCDEFGHI";
               })
            << defaultImage << defaultWindow
            << QByteArray("Interface=R\r\nBusyTiming= 5\r\n"
                          "COM4Device=/dev/ttyUSB1\r\n"
                          "LPT1Device=/dev/usb/lp1\r\nCOMDSR=Ignore\r\n"
                          "NVClearKey=30313233343536373839414243444546474849\r\n");
        QTest::newRow("graphics set and confirmation after the clear key")
            << settingsWith([](auto& r) {
                   r.NVClearKey = "0123456789ABCDEFGHI";
                   r.PrinterCommands = PrinterCommandSet::Graphics;
                   r.ConfirmByPrinter = true;
               })
            << defaultImage << defaultWindow
            << QByteArray("Interface=R\r\nNVClearKey=30313233343536373839414243444546474849\r\n"
                          "PrinterCommands=Graphics\r\nConfirmByPrinter=On\r\n");
        QTest::newRow("history and the NV guard last")
            << settingsWith([](auto& r) {
                   r.ConfirmByPrinter = true;
                   r.History = "postgresql://shops@10.0.0.5:5433/fleet";
                   r.NVWritesPerDay = 4;
               })
            << defaultImage << defaultWindow
            << QByteArray("Interface=R\r\nConfirmByPrinter=On\r\n"
                          "History=postgresql://shops@10.0.0.5:5433/fleet\r\nNVWritesPerDay=4\r\n");
        QTest::newRow("every line, in order") << settingsWith([](auto& r) {
            r.IfType = 3;
            r.ComPort = 2;
            r.LptPort = 3;
            r.ComBaud = 9600;
            r.ComParity = 1;
            r.ComDataBits = 7;
            r.ComStopBits = 2;
            r.ComFlow = 0;
            r.LanIp = {10, 0, 0, 7};
            r.LanSendPort = 9200;
            r.WinStateMax = true;
            r.BusyTiming = 30;
        }) << QSize(832, 2000) << QSize(9000, 7005)
                                              << QByteArray("Interface=L\r\nCOMPort=2\r\nLPTPort=3\r\nCOMBaud=9600\r\n"
                                                            "COMSet=O72N\r\nLANIP=10.0.0.7\r\nLANSendPort= 9200\r\n"
                                                            "BIWidth=832\r\nBIHeight=2000\r\nDspWidth=9000\r\n"
                                                            "DspHeight=7005\r\nWinState=MAX\r\nBusyTiming= 30\r\n");
    }

    void writer()
    {
        QFETCH(SettingsRecord, record);
        QFETCH(QSize, image);
        QFETCH(QSize, window);
        QFETCH(QByteArray, expected);
        const SettingsSnapshot snapshot{record,         image.width(),   image.height(),
                                        window.width(), window.height(), QDate(2026, 3, 7)};
        QCOMPARE(SettingsFileText(snapshot), "Quellomandrite    03-07-2026\r\n" + expected);
    }

    void roundTrip_data() { writer_data(); }

    void roundTrip()
    {
        QFETCH(SettingsRecord, record);
        QFETCH(QSize, image);
        QFETCH(QSize, window);
        TestWorkFolder folder;
        const QString path = folder.filePath(QStringLiteral("Quellomandrite.Ini"));
        QVERIFY(WriteSettingsFile(
            path, {record, image.width(), image.height(), window.width(), window.height(), QDate(2026, 12, 16)}));
        SettingsRecord reread;
        QCOMPARE(ReadSettingsFile(path, reread).outcome, SettingsReadResult::Outcome::Complete);

        // What the next start sees: the image and window sizes when both were written, defaults otherwise.
        SettingsRecord expected = record;
        const bool formatWritten = record.ComDataBits != 8 && record.ComParity != 0 && record.ComStopBits != 1;
        if (!formatWritten) {
            expected.ComParity = 0;
            expected.ComDataBits = 8;
            expected.ComStopBits = 1;
            expected.ComFlow = 0;
        }
        if (image.width() != 256 && image.height() != 192) {
            expected.BIWidth = qint16(image.width());
            expected.BIHeight = qint16(image.height());
        }
        if (window.width() != 8010 && window.height() != 5550) {
            expected.DspWidth = qint16(window.width());
            expected.DspHeight = qint16(window.height());
        }
        QCOMPARE(reread, expected);
    }

    void failedWriteKeepsTheOldFile()
    {
        TestWorkFolder folder;
        const QString path = folder.filePath(QStringLiteral("Quellomandrite.Ini"));
        SettingsRecord old;
        old.IfType = 3;
        QVERIFY(WriteSettingsFile(path, {old, 256, 192, 8010, 5550, QDate(2026, 1, 2)}));
        const QByteArray before = folder.read(QStringLiteral("Quellomandrite.Ini"));

        SettingsRecord changed;
        changed.ComPort = 4;
        changed.BusyTiming = 30;
        QString error;
        {
            const FileSizeLimit limit(20); // the new file cannot grow past 20 bytes
            QVERIFY(!WriteSettingsFile(path, {changed, 832, 2000, 9000, 7000, QDate(2026, 12, 16)}, &error));
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(folder.read(QStringLiteral("Quellomandrite.Ini")), before);
        QCOMPARE(folder.files(), QStringList{QStringLiteral("Quellomandrite.Ini")});
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

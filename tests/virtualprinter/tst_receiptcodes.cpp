// GS k's GS1 barcodes and the codes of GS ( k besides QR code (PDF417, MaxiCode, DataMatrix,
// Aztec code), as the virtual printer prints them from a byte stream: each read back by decoders
// that know nothing of this printer, with the limits of their settings and the data they refuse.
#include "CodeReaders.h"
#include "PrinterStreams.h"
#include "TestWorkFolder.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/ReceiptCodes.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/VirtualPrinter.h"

#include <zint.h>

#include <QStandardPaths>
#include <QTest>

#include <initializer_list>

namespace {

using Run = StreamRun;

Run print(QByteArrayView stream, int paperWidth = 576)
{
    return printStream(stream, paperWidth);
}

// GS ( k with cn, fn and the rest.
QByteArray code(int cn, int fn, const QByteArray& rest = {})
{
    const int length = int(rest.size()) + 2;
    return Gs + bytes({'(', 'k', length & 0xFF, length >> 8, cn, fn}) + rest;
}

// Stores the data of code cn and prints it.
QByteArray storeAndPrint(int cn, const QByteArray& data)
{
    return code(cn, 80, "0" + data) + code(cn, 81, "0");
}

QByteArray barcode(int m, const QByteArray& data)
{
    return Gs + bytes({'k', m, int(data.size())}) + data;
}

QString eventsText(const VirtualPrinterReport& report)
{
    QStringList lines;
    for (const PrinterEvent& e : report.events)
        lines << e.text;
    return lines.join(QLatin1Char('\n'));
}

ReceiptComposer::Kind kindOf(int cn, int fn, const QByteArray& rest)
{
    ReceiptComposer composer(576, [](const DotImage&, int) {});
    return composer.twoDimensionalCode(cn, fn, rest).kind;
}

} // namespace

class TestReceiptCodes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(),
                 "zbarimg (zbar-tools) is needed: scripts/deps.sh installs it");
    }

    // GS k 74 to 78 with the text below (GS H 2), 2-dot modules and 80-dot bars, read by zbarimg.
    void gs1Barcodes_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("text");

        QTest::newRow("GS1-128, identifiers in parentheses, * for the check digit, {1")
            << 74 << QByteArray("(01)9501234567890*{1(3102)000400")
            << QStringLiteral("CODE-128:01950123456789033102000400")
            << QStringLiteral("(01)95012345678903 (3102)000400");
        QTest::newRow("GS1-128, identifiers without parentheses, spaces only printed")
            << 74 << QByteArray("10 ABC123{121 XYZ")
            << QStringLiteral("CODE-128:10ABC123\x1d"
                              "21XYZ")
            << QStringLiteral("10 ABC123 21 XYZ");
        QTest::newRow("GS1 DataBar Omnidirectional")
            << 75 << QByteArray("0950123456789") << QStringLiteral("DataBar:0109501234567891")
            << QStringLiteral("(01)09501234567891");
        QTest::newRow("GS1 DataBar Truncated")
            << 76 << QByteArray("2012345678901") << QStringLiteral("DataBar:0120123456789016")
            << QStringLiteral("(01)20123456789016");
        QTest::newRow("GS1 DataBar Expanded, * skipped") << 78 << QByteArray("(01)95012345678903(3103)000*123")
                                                         << QStringLiteral("DataBar-Exp:01950123456789033103000123")
                                                         << QStringLiteral("(01)95012345678903(3103)000123");
    }

    void gs1Barcodes()
    {
        QFETCH(int, m);
        QFETCH(QByteArray, data);
        QFETCH(QString, read);
        QFETCH(QString, text);
        TestWorkFolder folder;
        const Run run = print(Gs + bytes({'H', 2}) + Gs + bytes({'h', 80}) + Gs + bytes({'w', 2}) + barcode(m, data));
        QVERIFY2(run.report.refused == 0 && run.report.unknownBytes == 0, qPrintable(eventsText(run.report)));
        QVERIFY2(reportSays(run.report, QStringLiteral("\"%1\"").arg(text)), qPrintable(eventsText(run.report)));
        QCOMPARE(run.receipts.size(), 1);
        QCOMPARE(CodeReaders::zbar(run.receipts[0].image, folder.path()), QStringList{read});
    }

    // Neither zbarimg nor zxing-cpp reads DataBar Limited: its bars are Zint's own symbol, module
    // for module, GS w dots each and GS h dots tall.
    void dataBarLimited()
    {
        const Run run = print(Gs + bytes({'h', 40}) + Gs + bytes({'w', 3}) + barcode(77, "1950123456789"));
        QVERIFY2(reportSays(run.report, QStringLiteral("GS1 DataBar Limited \"(01)19501234567898\"")),
                 qPrintable(eventsText(run.report)));
        zint_symbol* symbol = ZBarcode_Create();
        symbol->symbology = BARCODE_DBAR_LTD;
        QCOMPARE(ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>("1950123456789"), 13), 0);
        const QImage image = run.receipts[0].image;
        QCOMPARE(image.height(), 40);
        for (int c = 0; c < symbol->width; ++c) {
            const bool bar = (symbol->encoded_data[0][c >> 3] >> (c & 7)) & 1;
            for (int dot = 0; dot < 3; ++dot)
                QCOMPARE(qGray(image.pixel(c * 3 + dot, 20)) < 128, bar);
        }
        QCOMPARE(qGray(image.pixel(symbol->width * 3, 20)), 255);
        ZBarcode_Delete(symbol);
    }

    void refusedBarcodes_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("why");

        QTest::newRow("GS1-128 of 1 byte") << 74 << QByteArray("1") << QStringLiteral("GS1-128 takes 2 to 255 bytes");
        QTest::newRow("GS1-128, * without an identifier in parentheses")
            << 74 << QByteArray("019501234567890*") << QStringLiteral("* needs the application identifier before it");
        QTest::newRow("GS1-128, * after letters")
            << 74 << QByteArray("(10)AB*") << QStringLiteral("* stands for a check digit");
        QTest::newRow("GS1-128, FNC3") << 74 << QByteArray("{3(01)1") << QStringLiteral("FNC3 is not printed");
        QTest::newRow("GS1-128, {x") << 74 << QByteArray("(01){x") << QStringLiteral("{x is no special character");
        QTest::newRow("GS1-128, a control byte")
            << 74 << QByteArray("(10)A\x01") << QStringLiteral("byte 1 is no character of GS1 data");
        QTest::newRow("GS1-128, no identifier first")
            << 74 << QByteArray("AB12") << QStringLiteral("must begin with its application identifier");
        QTest::newRow("GS1-128, no ) after an identifier")
            << 74 << QByteArray("(01)95012345678903(310") << QStringLiteral("an application identifier with no )");
        QTest::newRow("DataBar Expanded, ) with no (")
            << 78 << QByteArray("01)95012345678903") << QStringLiteral("a ) with no ( before it");
        QTest::newRow("GS1-128, an empty element")
            << 74 << QByteArray("(10)A{1{1(21)B") << QStringLiteral("an empty element");
        QTest::newRow("DataBar Omnidirectional, 12 digits")
            << 75 << QByteArray("095012345678") << QStringLiteral("takes the 13 digits");
        QTest::newRow("DataBar Truncated, a letter")
            << 76 << QByteArray("095012345678A") << QStringLiteral("takes the 13 digits");
        QTest::newRow("DataBar Limited from 2")
            << 77 << QByteArray("2950123456789") << QStringLiteral("numbers that begin with 0 or 1, not 2");
        QTest::newRow("DataBar Expanded, a wrong check digit")
            << 78 << QByteArray("(01)95012345678904") << QStringLiteral("is 4, it should be 3");
        QTest::newRow("DataBar Expanded, {*") << 78 << QByteArray("(10)A{*") << QStringLiteral("{* is no special");
        QTest::newRow("DataBar Expanded, {( as in GS1-128")
            << 78 << QByteArray("(10)A{(") << QStringLiteral("{( is no special");
    }

    void refusedBarcodes()
    {
        QFETCH(int, m);
        QFETCH(QByteArray, data);
        QFETCH(QString, why);
        const Run run = print(barcode(m, data) + "after\n");
        QCOMPARE(run.report.refused, 1);
        QVERIFY2(reportSays(run.report, why + QStringLiteral(";")) || reportSays(run.report, why),
                 qPrintable(eventsText(run.report)));
        QVERIFY2(reportSays(run.report, QStringLiteral("nothing printed")), qPrintable(eventsText(run.report)));
        // Only the text after it is printed: one line of font A.
        QCOMPARE(run.receipts.size(), 1);
        QCOMPARE(run.receipts[0].image.height(), 30);
    }

    // m = 79 is no barcode: the command ends at m and what follows is text.
    void unknownBarcodeSystem()
    {
        const Run run = print(Gs + bytes({'k', 79}) + "AB\n");
        QVERIFY2(reportSays(run.report, QStringLiteral("GS k 79: no barcode system 79 (0 to 6, 65 to 78)")),
                 qPrintable(eventsText(run.report)));
        QVERIFY(reportSays(run.report, QStringLiteral("AB")));
    }

    // Each code with its settings, stored, printed and read back by zxing-cpp.
    void twoDimensionalCodes_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");

        const QByteArray receipt("Receipt 0042, 2 items, 12.80 paid by card");
        const int pdf = int(ZXing::BarcodeFormat::PDF417);
        QTest::newRow("PDF417, the defaults")
            << storeAndPrint(48, receipt) << pdf << QString::fromLatin1(receipt) << QStringLiteral("PDF417, ");
        QTest::newRow("PDF417, 6 columns, 20 rows, level 5, module 2, rows 4 modules")
            << code(48, 65, bytes({6})) + code(48, 66, bytes({20})) + code(48, 69, bytes({48, 53})) +
                   code(48, 67, bytes({2})) + code(48, 68, bytes({4})) + storeAndPrint(48, receipt)
            << pdf << QString::fromLatin1(receipt)
            << QStringLiteral("PDF417, 6 columns x 20 rows, error correction level 5, 41 bytes, 342 x 160 dots");
        QTest::newRow("PDF417 truncated") << code(48, 70, bytes({1})) + storeAndPrint(48, receipt) << pdf
                                          << QString::fromLatin1(receipt) << QStringLiteral("PDF417 truncated, ");
        QTest::newRow("PDF417, 40 tenths of the data for error correction")
            << code(48, 69, bytes({49, 40})) + storeAndPrint(48, "1234567890") << pdf << QStringLiteral("1234567890")
            << QStringLiteral("error correction level 4");
        QTest::newRow("PDF417 in page mode, standing on base line 200")
            << Esc + "L" + Gs + bytes({'$', 200, 0}) + storeAndPrint(48, receipt) + "\x0c" << pdf
            << QString::fromLatin1(receipt) << QStringLiteral("PDF417, ");

        const int maxi = int(ZXing::BarcodeFormat::MaxiCode);
        QTest::newRow("MaxiCode mode 4") << code(50, 65, bytes({52})) + storeAndPrint(50, receipt) << maxi
                                         << QString::fromLatin1(receipt)
                                         << QStringLiteral("MaxiCode mode 4, 41 bytes, 225 x 225 dots");
        const QByteArray carrier = QByteArray("[)>\x1e"
                                              "01\x1d"
                                              "96") +
                                   "152382802\x1d"
                                   "840\x1d"
                                   "001\x1d" +
                                   "1Z00004951\x1dUPSN\x1e\x04";
        QTest::newRow("MaxiCode mode 2, a carrier's message")
            << storeAndPrint(50, carrier) << maxi << QString::fromLatin1(carrier) << QStringLiteral("MaxiCode mode 2");
        QTest::newRow("MaxiCode mode 3, a letter postal code")
            << code(50, 65, bytes({51})) + storeAndPrint(50, "B1050\x1d"
                                                             "056\x1d"
                                                             "999\x1dPARCEL 7")
            << maxi
            << QStringLiteral("B1050 \x1d"
                              "056\x1d"
                              "999\x1dPARCEL 7")
            << QStringLiteral("MaxiCode mode 3");

        const int matrix = int(ZXing::BarcodeFormat::DataMatrix);
        QTest::newRow("DataMatrix, the defaults")
            << storeAndPrint(54, receipt) << matrix << QString::fromLatin1(receipt)
            << QStringLiteral("DataMatrix, 24 x 24 modules");
        QTest::newRow("DataMatrix, rectangle 16 x 48, module 4")
            << code(54, 66, bytes({1, 16, 48})) + code(54, 67, bytes({4})) + storeAndPrint(54, receipt) << matrix
            << QString::fromLatin1(receipt) << QStringLiteral("DataMatrix, 16 x 48 modules");
        QTest::newRow("DataMatrix, rectangle of 12 rows, columns as needed")
            << code(54, 66, bytes({49, 12, 0})) + storeAndPrint(54, "ORDER 17") << matrix << QStringLiteral("ORDER 17")
            << QStringLiteral("DataMatrix, 12 x 26 modules");
        QTest::newRow("DataMatrix, square 32 x 32")
            << code(54, 66, bytes({48, 32, 32})) + storeAndPrint(54, "ORDER 17") << matrix << QStringLiteral("ORDER 17")
            << QStringLiteral("DataMatrix, 32 x 32 modules");

        const int aztec = int(ZXing::BarcodeFormat::Aztec);
        QTest::newRow("Aztec code, the defaults") << storeAndPrint(53, receipt) << aztec << QString::fromLatin1(receipt)
                                                  << QStringLiteral("Aztec code, full-range, 31 x 31 modules");
        QTest::newRow("Aztec code, compact, layers as needed")
            << code(53, 66, bytes({1, 0})) + storeAndPrint(53, "ORDER 17") << aztec << QStringLiteral("ORDER 17")
            << QStringLiteral("Aztec code, compact, 15 x 15 modules");
        QTest::newRow("Aztec code, compact, 3 layers, module 5")
            << code(53, 66, bytes({49, 3})) + code(53, 67, bytes({5})) + storeAndPrint(53, "ORDER 17") << aztec
            << QStringLiteral("ORDER 17") << QStringLiteral("Aztec code, compact, 23 x 23 modules");
        QTest::newRow("Aztec code, full range, 95 percent for error correction")
            << code(53, 69, bytes({95})) + storeAndPrint(53, receipt) << aztec << QString::fromLatin1(receipt)
            << QStringLiteral("Aztec code, full-range, ");
        QTest::newRow("Aztec code, full range, 6 layers")
            << code(53, 66, bytes({0, 6})) + storeAndPrint(53, "ORDER 17") << aztec << QStringLiteral("ORDER 17")
            << QStringLiteral("Aztec code, full-range, 41 x 41 modules");
    }

    void twoDimensionalCodes()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(QString, what);
        const Run run = print(Esc + "a" + bytes({1}) + stream);
        QVERIFY2(run.report.refused == 0 && run.report.unknownBytes == 0, qPrintable(eventsText(run.report)));
        QVERIFY2(reportSays(run.report, what), qPrintable(eventsText(run.report)));
        QCOMPARE(run.receipts.size(), 1);
        const bool pure = format == int(ZXing::BarcodeFormat::MaxiCode);
        const CodeReaders::Read read = CodeReaders::zxing(run.receipts[0].image, ZXing::BarcodeFormat(format), pure);
        QCOMPARE(read.text, text);
    }

    // The settings' limits, one value inside and one outside each; a refused value leaves the
    // setting as it was.
    void settingLimits_data()
    {
        QTest::addColumn<int>("cn");
        QTest::addColumn<int>("fn");
        QTest::addColumn<QByteArray>("parameters");
        QTest::addColumn<bool>("taken");

        struct Row
        {
            const char* name;
            int cn;
            int fn;
            std::initializer_list<int> parameters;
            bool taken;
        };
        const Row rows[] = {
            {"PDF417 columns 30", 48, 65, {30}, true},
            {"PDF417 columns 31", 48, 65, {31}, false},
            {"PDF417 rows 0", 48, 66, {0}, true},
            {"PDF417 rows 2", 48, 66, {2}, false},
            {"PDF417 rows 90", 48, 66, {90}, true},
            {"PDF417 rows 91", 48, 66, {91}, false},
            {"PDF417 module width 1", 48, 67, {1}, false},
            {"PDF417 module width 8", 48, 67, {8}, true},
            {"PDF417 module width 9", 48, 67, {9}, false},
            {"PDF417 row height 2", 48, 68, {2}, true},
            {"PDF417 row height 9", 48, 68, {9}, false},
            {"PDF417 level 8", 48, 69, {48, 56}, true},
            {"PDF417 level 9", 48, 69, {48, 57}, false},
            {"PDF417 ratio 0", 48, 69, {49, 0}, false},
            {"PDF417 ratio 40", 48, 69, {49, 40}, true},
            {"PDF417 ratio 41", 48, 69, {49, 41}, false},
            {"PDF417 error correction m 50", 48, 69, {50, 1}, false},
            {"PDF417 truncated", 48, 70, {1}, true},
            {"PDF417 option 2", 48, 70, {2}, false},
            {"PDF417 function 71", 48, 71, {0}, false},
            {"PDF417 store with m 49", 48, 80, {49, 'A'}, false},
            {"PDF417 print with m 49", 48, 81, {49}, false},
            {"MaxiCode mode 1", 50, 65, {49}, false},
            {"MaxiCode mode 6", 50, 65, {54}, true},
            {"MaxiCode mode 7", 50, 65, {55}, false},
            {"MaxiCode function 66", 50, 66, {50}, false},
            {"DataMatrix square as needed", 54, 66, {0, 0, 0}, true},
            {"DataMatrix square 144", 54, 66, {48, 144, 144}, true},
            {"DataMatrix square 10 x 12", 54, 66, {0, 10, 12}, false},
            {"DataMatrix square 11", 54, 66, {0, 11, 11}, false},
            {"DataMatrix rectangle 8 x 18", 54, 66, {1, 8, 18}, true},
            {"DataMatrix rectangle 8, columns as needed", 54, 66, {1, 8, 0}, true},
            {"DataMatrix rectangle 10 rows", 54, 66, {1, 10, 0}, false},
            {"DataMatrix rectangle as needed", 54, 66, {1, 0, 0}, false},
            {"DataMatrix rectangle 18 x 8", 54, 66, {1, 18, 8}, false},
            {"DataMatrix type 2", 54, 66, {2, 0, 0}, false},
            {"DataMatrix module 1", 54, 67, {1}, false},
            {"DataMatrix module 16", 54, 67, {16}, true},
            {"DataMatrix module 17", 54, 67, {17}, false},
            {"Aztec full range 3 layers", 53, 66, {0, 3}, false},
            {"Aztec full range 4 layers", 53, 66, {48, 4}, true},
            {"Aztec full range 32 layers", 53, 66, {0, 32}, true},
            {"Aztec full range 33 layers", 53, 66, {0, 33}, false},
            {"Aztec compact 4 layers", 53, 66, {1, 4}, true},
            {"Aztec compact 5 layers", 53, 66, {49, 5}, false},
            {"Aztec type 2", 53, 66, {2, 0}, false},
            {"Aztec module 1", 53, 67, {1}, false},
            {"Aztec module 16", 53, 67, {16}, true},
            {"Aztec error correction 4", 53, 69, {4}, false},
            {"Aztec error correction 5", 53, 69, {5}, true},
            {"Aztec error correction 95", 53, 69, {95}, true},
            {"Aztec error correction 96", 53, 69, {96}, false},
            {"Aztec function 65", 53, 65, {0}, false},
            {"GS1 DataBar of GS ( k", 51, 80, {48, '1'}, false},
            {"composite symbol", 52, 80, {48, '1'}, false},
            {"cn 55", 55, 80, {48, '1'}, false},
        };
        for (const Row& row : rows)
            QTest::newRow(row.name) << row.cn << row.fn << bytes(row.parameters) << row.taken;
    }

    void settingLimits()
    {
        QFETCH(int, cn);
        QFETCH(int, fn);
        QFETCH(QByteArray, parameters);
        QFETCH(bool, taken);
        QCOMPARE(kindOf(cn, fn, parameters) == ReceiptComposer::Kind::Done, taken);
    }

    // Stored data that makes no code, or none that fits, is refused when printed.
    void printRefused_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("why");

        QTest::newRow("PDF417, nothing stored") << code(48, 81, "0") << QStringLiteral("no PDF417 data is stored");
        QTest::newRow("PDF417, stored data forgotten by ESC @")
            << code(48, 80, "0ABC") + Esc + "@" + code(48, 81, "0") << QStringLiteral("no PDF417 data is stored");
        QTest::newRow("PDF417, 30 columns wider than the paper")
            << code(48, 65, bytes({30})) + storeAndPrint(48, "ABC")
            << QStringLiteral("the PDF417 code is 1737 dots wide, the print area 576");
        QTest::newRow("PDF417, 3 columns x 3 rows too few")
            << code(48, 65, bytes({3})) + code(48, 66, bytes({3})) + storeAndPrint(48, QByteArray(200, 'x'))
            << QStringLiteral("200 bytes do not fit a PDF417 code of 3 columns x 3 rows");
        QTest::newRow("MaxiCode mode 2 without the carrier's fields")
            << storeAndPrint(50, "PARCEL") << QStringLiteral("needs a postal code, a country code and a class");
        QTest::newRow("MaxiCode mode 2, letters in the postal code") << storeAndPrint(50, "B1050\x1d"
                                                                                          "056\x1d"
                                                                                          "999\x1d")
                                                                     << QStringLiteral("postal code of 1 to 9 digits");
        QTest::newRow("MaxiCode mode 2, a 2-digit country") << storeAndPrint(50, "12345\x1d"
                                                                                 "56\x1d"
                                                                                 "999\x1d")
                                                            << QStringLiteral("3 digits each");
        QTest::newRow("MaxiCode mode 4, 200 bytes")
            << code(50, 65, bytes({52})) + storeAndPrint(50, QByteArray(200, 'a'))
            << QStringLiteral("do not make a MaxiCode in mode 4");
        QTest::newRow("DataMatrix 10 x 10, 40 bytes")
            << code(54, 66, bytes({0, 10, 10})) + storeAndPrint(54, QByteArray(40, 'a'))
            << QStringLiteral("40 bytes do not make a DataMatrix of 10 x 10");
        QTest::newRow("DataMatrix 144 x 144 at 16 dots a module")
            << code(54, 66, bytes({0, 144, 144})) + code(54, 67, bytes({16})) + storeAndPrint(54, "A")
            << QStringLiteral("the DataMatrix is 2304 dots wide, the print area 576");
        QTest::newRow("Aztec code, compact, 300 bytes")
            << code(53, 66, bytes({1, 0})) + storeAndPrint(53, QByteArray(300, 'a'))
            << QStringLiteral("300 bytes do not fit a compact Aztec code at 23% error correction");
        QTest::newRow("Aztec code, compact 1 layer, 40 bytes")
            << code(53, 66, bytes({1, 1})) + storeAndPrint(53, QByteArray(40, 'a'))
            << QStringLiteral("40 bytes do not fit a compact Aztec code of 1 layers");
    }

    void printRefused()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, why);
        const Run run = print(stream);
        QVERIFY2(reportSays(run.report, why), qPrintable(eventsText(run.report)));
        QVERIFY2(reportSays(run.report, QStringLiteral("; nothing printed")), qPrintable(eventsText(run.report)));
        QVERIFY(run.receipts.isEmpty());
    }

    // Function 82 asks for the size: the report tells it, as the printer would answer it.
    void sizeInformation()
    {
        const Run run =
            print(code(54, 66, bytes({0, 32, 32})) + code(54, 80, "0ORDER 17") + code(54, 82, "0") + code(53, 82, "0"));
        QVERIFY2(reportSays(run.report, QStringLiteral("DataMatrix size information asked for: this printer does not "
                                                       "answer; the stored data prints 96 x 96 dots")),
                 qPrintable(eventsText(run.report)));
        QVERIFY(reportSays(run.report, QStringLiteral("Aztec code size information asked for: this printer does not "
                                                      "answer")));
        QVERIFY(run.receipts.isEmpty());
    }

    // Each code keeps its own data: storing one leaves the others as they were.
    void storedApart()
    {
        const Run run = print(code(48, 80, "0FIRST") + code(54, 80, "0SECOND") + code(48, 81, "0"));
        QCOMPARE(run.receipts.size(), 1);
        QCOMPARE(CodeReaders::zxing(run.receipts[0].image, ZXing::BarcodeFormat::PDF417).text, QStringLiteral("FIRST"));
    }
};

QTEST_GUILESS_MAIN(TestReceiptCodes)
#include "tst_receiptcodes.moc"

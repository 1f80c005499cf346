#include "TestWorkFolder.h"

#include "app/WorkFolder.h"
#include "bitimage/BitImageFile.h"

#include <QFile>
#include <QPoint>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Header = "Quellomandrite    12-16-2026";
const QDate Today(2026, 12, 16);
// Files are read under a name with blanks, brackets and letters outside ASCII.
const QString OddName = QStringLiteral("Bild mit ä, ñ und [1].txt");

QByteArray joinLines(const QByteArrayList& lines, QByteArrayView eol = "\r\n")
{
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + eol.toByteArray();
    return out;
}

QByteArrayList repeated(const QByteArray& line, int count)
{
    QByteArrayList lines;
    for (int i = 0; i < count; ++i)
        lines.append(line);
    return lines;
}

// Column lines of zeros for the given height, with some lines replaced.
QByteArrayList zeroColumns(int width, int height, const QMap<int, QByteArray>& replaced = {})
{
    QByteArrayList lines = repeated(QByteArray(height / 4, '0'), width);
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
        lines[it.key()] = it.value();
    return lines;
}

QByteArray imageFile(const QByteArray& header, const QByteArray& sizeLine, const QByteArrayList& columns,
                     QByteArrayView eol = "\r\n")
{
    return joinLines(QByteArrayList{header, sizeLine} + columns, eol);
}

QStringList texts(const QByteArrayList& lines)
{
    QStringList out;
    for (const QByteArray& line : lines)
        out.append(QString::fromLatin1(line));
    return out;
}

BitImage imageWithDots(int width, int height, const QList<QPoint>& blacks)
{
    BitImage image(width, height);
    for (const QPoint& p : blacks)
        image.setDot(p.x(), p.y(), true);
    return image;
}

BitImage randomImage(int width, int height, quint32 seed)
{
    BitImage image(width, height);
    QRandomGenerator random(seed);
    for (char& byte : image.columns)
        byte = char(random.bounded(256));
    return image;
}

// The 24 x 24 example: the top-left dot black, all others white.
const QByteArrayList TopLeftColumns = zeroColumns(24, 24, {{0, "800000"}});

// An 832 x 2000 file with the top-left and bottom-right dots black.
QByteArrayList largestColumns()
{
    return zeroColumns(832, 2000, {{0, "80" + QByteArray(498, '0')}, {831, QByteArray(498, '0') + "01"}});
}

} // namespace

class TestBitImageFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAcceptedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<QPoint>>("blacks");
        QTest::addColumn<QStringList>("columnHex");

        const QList<QPoint> topLeft{{0, 0}};
        QTest::newRow("as written") << imageFile(Header, "0303", TopLeftColumns) << 24 << 24 << topLeft
                                    << texts(TopLeftColumns);
        QTest::newRow("header with blanks around it")
            << imageFile("   " + Header + "  ", "0303", TopLeftColumns) << 24 << 24 << topLeft << texts(TopLeftColumns);
        QTest::newRow("lower-case header, no date")
            << imageFile("quellomandrite", "0303", TopLeftColumns) << 24 << 24 << topLeft << texts(TopLeftColumns);
        QTest::newRow("COMPLETIONTEST and anything after it")
            << imageFile("CompletionTest#any text 123", "0303", TopLeftColumns) << 24 << 24 << topLeft
            << texts(TopLeftColumns);
        QTest::newRow("LF line endings") << imageFile(Header, "0303", TopLeftColumns, "\n") << 24 << 24 << topLeft
                                         << texts(TopLeftColumns);
        QTest::newRow("CR line endings") << imageFile(Header, "0303", TopLeftColumns, "\r") << 24 << 24 << topLeft
                                         << texts(TopLeftColumns);
        QTest::newRow("mixed line endings, none after the last line")
            << QByteArray(Header + "\n0303\r" + joinLines(TopLeftColumns.mid(0, 12), "\n") +
                          joinLines(TopLeftColumns.mid(12, 11), "\r") + "000000")
            << 24 << 24 << topLeft << texts(TopLeftColumns);
        QTest::newRow("size line pair with a blank")
            << imageFile(Header, " 303", TopLeftColumns) << 24 << 24 << topLeft << texts(TopLeftColumns);

        // Hex in either case, kept as read; 0xab is rows 0, 2, 4, 6, 7; 0xcd rows 8, 9, 12, 13, 15;
        // 0xEf rows 16, 17, 18, 20, 21, 22, 23.
        const QByteArrayList lower = zeroColumns(24, 24, {{0, "ab0000"}, {1, "00cdEf"}});
        QTest::newRow("lower-case hex kept as read")
            << imageFile(Header, "0303", lower) << 24 << 24
            << QList<QPoint>{{0, 0},  {0, 2},  {0, 4},  {0, 6},  {0, 7},  {1, 8},  {1, 9},  {1, 12}, {1, 13},
                             {1, 15}, {1, 16}, {1, 17}, {1, 18}, {1, 20}, {1, 21}, {1, 22}, {1, 23}}
            << texts(lower);

        // Blanks in a pair are skipped; a pair ends at its first other non-hex character:
        // "8 " 8, " 8" 8, "G1" 0, "1G" 1, " 0" 0, " f" 15.
        const QByteArrayList odd = zeroColumns(24, 24, {{0, "8  8G1"}, {1, "1G 0 f"}});
        QTest::newRow("pairs with blanks and other characters")
            << imageFile(Header, "0303", odd) << 24 << 24
            << QList<QPoint>{{0, 4}, {0, 12}, {1, 7}, {1, 20}, {1, 21}, {1, 22}, {1, 23}} << texts(odd);

        const QList<QPoint> corners{{0, 0}, {831, 1999}};
        QTest::newRow("68FA") << imageFile(Header, "68FA", largestColumns()) << 832 << 2000 << corners
                              << texts(largestColumns());
        QTest::newRow("68fa") << imageFile(Header, "68fa", largestColumns()) << 832 << 2000 << corners
                              << texts(largestColumns());
        // 832 x 2000 takes 417700 bytes; a line after the last column brings it to the largest size.
        QTest::newRow("420000 bytes, 832 wide with a line after the last column")
            << imageFile(Header, "68FA", largestColumns() + QByteArrayList{QByteArray(2298, 'x')}) << 832 << 2000
            << corners << texts(largestColumns());

        const QByteArrayList wide = zeroColumns(832, 24, {{831, "000001"}});
        QTest::newRow("832 wide, lines after the last column not read")
            << imageFile(Header, "6803", wide + QByteArrayList{"", "not a column", "000000", "ZZ"}) << 832 << 24
            << QList<QPoint>{{831, 23}} << texts(wide);
    }

    void readsAcceptedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<QPoint>, blacks);
        QFETCH(QStringList, columnHex);

        TestWorkFolder folder;
        folder.write(OddName, bytes);
        const BitImageReadResult result = ReadBitImageFile(folder.filePath(OddName));
        QVERIFY2(result.ok(), qPrintable(result.message));
        QVERIFY(result.message.isEmpty());
        QCOMPARE(result.data.dots.width, width);
        QCOMPARE(result.data.dots.height, height);
        QCOMPARE(result.data.columnHex, columnHex);
        QVERIFY(result.data.dots == imageWithDots(width, height, blacks));
    }

    void refusesBadFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<BitImageFileError>("error");

        using E = BitImageFileError;
        const QByteArrayList columns24 = zeroColumns(24, 24);

        QTest::newRow("empty") << QByteArray() << E::Size;
        // 36 bytes of header and size line, then 8-byte column lines: 8 of them make 100 bytes,
        // which passes the size check and fails on the count.
        QTest::newRow("99 bytes") << QByteArray(imageFile(Header, "0303", zeroColumns(8, 24)).chopped(1)) << E::Size;
        QTest::newRow("100 bytes") << imageFile(Header, "0303", zeroColumns(8, 24)) << E::ColumnCount;
        QTest::newRow("420001 bytes") << imageFile(Header, "68FA",
                                                   largestColumns() + QByteArrayList{QByteArray(2299, 'x')})
                                      << E::Size;

        QTest::newRow("product name cut to 13 characters")
            << imageFile("Quellomandrit    12-16-2026", "0303", columns24) << E::Header;
        QTest::newRow("product name alone cut to 13 characters")
            << imageFile("Quellomandrit", "0303", columns24) << E::Header;
        QTest::newRow("tab before the product name") << imageFile("\t" + Header, "0303", columns24) << E::Header;
        QTest::newRow("empty first line") << QByteArray("\r\n" + imageFile(Header, "0303", columns24)) << E::Header;
        QTest::newRow("binary") << QByteArray(300, '\0') + QByteArray(300, '\xff') << E::Header;

        QTest::newRow("no size line") << QByteArray(Header + QByteArray(100, ' ') + "\r\n") << E::SizeLine;
        QTest::newRow("size line of 3 characters") << imageFile(Header, "303", columns24) << E::SizeLine;
        QTest::newRow("size line with a blank after it") << imageFile(Header, "0303 ", columns24) << E::SizeLine;
        QTest::newRow("69FA: 840 wide") << imageFile(Header, "69FA", columns24) << E::SizeLine;
        QTest::newRow("68FB: 2008 high") << imageFile(Header, "68FB", columns24) << E::SizeLine;
        QTest::newRow("0203: 16 wide") << imageFile(Header, "0203", columns24) << E::SizeLine;
        QTest::newRow("0302: 16 high") << imageFile(Header, "0302", columns24) << E::SizeLine;
        QTest::newRow("size line not hex") << imageFile(Header, "G3G3", columns24) << E::SizeLine;

        QTest::newRow("a column line one character short")
            << imageFile(Header, "0303", zeroColumns(24, 24, {{5, "00000"}})) << E::ColumnLength;
        QTest::newRow("a column line of 300000 characters")
            << imageFile(Header, "0303", zeroColumns(24, 24, {{23, QByteArray(300000, 'A')}})) << E::ColumnLength;
        QTest::newRow("a column line missing") << imageFile(Header, "0303", zeroColumns(23, 24)) << E::ColumnCount;
        QTest::newRow("one column line too many") << imageFile(Header, "0303", zeroColumns(25, 24)) << E::ColumnCount;
        QTest::newRow("empty line after the last column")
            << QByteArray(imageFile(Header, "0303", columns24) + "\r\n") << E::ColumnLength;
        QTest::newRow("831 column lines for 832 wide")
            << imageFile(Header, "6803", zeroColumns(831, 24)) << E::ColumnCount;
    }

    void refusesBadFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(BitImageFileError, error);

        TestWorkFolder folder;
        folder.write(OddName, bytes);
        const BitImageReadResult result = ReadBitImageFile(folder.filePath(OddName));
        QCOMPARE(result.error, error);
        QVERIFY(!result.ok());
        QVERIFY(!result.message.isEmpty());
    }

    void refusesWhatIsNoFile()
    {
        TestWorkFolder folder;
        QCOMPARE(ReadBitImageFile(folder.filePath(QStringLiteral("missing.txt"))).error, BitImageFileError::CannotOpen);
        QCOMPARE(ReadBitImageFile(folder.path()).error, BitImageFileError::CannotOpen);

        // A pipe has no size and no writer: reading it must not wait.
        const QString pipe = folder.filePath(QStringLiteral("pipe"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const BitImageReadResult result = ReadBitImageFile(pipe);
        QVERIFY(!result.ok());
    }

    void reportsProgressPerColumnLine()
    {
        const QByteArray bytes = imageFile(Header, "0303", TopLeftColumns);
        QList<qint64> reported;
        const BitImageReadResult result =
            ParseBitImageFile(bytes, [&reported](qint64 characters) { reported.append(characters); });
        QVERIFY(result.ok());
        QCOMPARE(reported.size(), 24);
        QCOMPARE(reported.first(), 30 + 6 + 8);
        for (int i = 1; i < reported.size(); ++i)
            QCOMPARE(reported[i] - reported[i - 1], 8);
        QCOMPARE(reported.last(), 228);
    }

    void writesTheFormat_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<QPoint>>("blacks");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("24 x 24, top-left dot") << 24 << 24 << QList<QPoint>{{0, 0}}
                                               << QByteArray("Quellomandrite    12-16-2026\r\n"
                                                             "0303\r\n"
                                                             "800000\r\n" +
                                                             QByteArray("000000\r\n").repeated(23));
        // Bit 0 of a byte is its lowest row; bytes run from the top; hex digits are upper case.
        QTest::newRow("24 x 24, bit and byte order")
            << 24 << 24 << QList<QPoint>{{1, 7},  {1, 8},  {2, 16}, {2, 17}, {2, 18}, {2, 19},
                                         {2, 20}, {2, 21}, {2, 22}, {2, 23}, {23, 23}}
            << QByteArray("Quellomandrite    12-16-2026\r\n"
                          "0303\r\n"
                          "000000\r\n"
                          "018000\r\n"
                          "0000FF\r\n" +
                          QByteArray("000000\r\n").repeated(20) + "000001\r\n");
        QTest::newRow("104 x 56") << 104 << 56 << QList<QPoint>{{0, 55}, {103, 0}, {103, 10}}
                                  << QByteArray("Quellomandrite    12-16-2026\r\n"
                                                "0D07\r\n"
                                                "00000000000001\r\n" +
                                                QByteArray("00000000000000\r\n").repeated(102) + "80200000000000\r\n");
    }

    void writesTheFormat()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<QPoint>, blacks);
        QFETCH(QByteArray, expected);

        const BitImage dots = imageWithDots(width, height, blacks);
        QCOMPARE(BitImageFileText(dots, Today), expected);

        TestWorkFolder folder;
        const QString path = folder.filePath(OddName);
        QString error;
        QStringList written;
        QVERIFY2(WriteBitImageFile(path, dots, Today, &error, &written), qPrintable(error));
        QCOMPARE(folder.read(OddName), expected);
        // The column texts handed back are the file's lines 3 and on.
        const QByteArrayList lines = QByteArray(expected).replace("\r\n", "\n").chopped(1).split('\n');
        QCOMPARE(written, texts(lines.mid(2)));
        QCOMPARE(BitImageColumnHex(dots), written);
    }

    void writes256x192In12836Bytes()
    {
        const QByteArray text = BitImageFileText(randomImage(256, 192, 7), Today);
        QCOMPARE(text.size(), 12836);
        // Every line ends in CR LF, the last one too, and no CR or LF stands elsewhere.
        QVERIFY(text.endsWith("\r\n"));
        QCOMPARE(text.count("\r\n"), 258);
        QCOMPARE(text.count('\r'), 258);
        QCOMPARE(text.count('\n'), 258);
        const QByteArrayList lines = QByteArray(text).replace("\r\n", "\n").chopped(1).split('\n');
        QCOMPARE(lines.size(), 258);
        QCOMPARE(lines[0], QByteArray("Quellomandrite    12-16-2026"));
        QCOMPARE(lines[1], QByteArray("2018"));
        for (int i = 2; i < lines.size(); ++i) {
            QCOMPARE(lines[i].size(), 48);
            for (const char c : lines[i])
                QVERIFY2((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), lines[i].constData());
        }
    }

    void writtenFilesReadBack_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("24 x 24") << 24 << 24;
        QTest::newRow("104 x 56") << 104 << 56;
        QTest::newRow("256 x 192") << 256 << 192;
        QTest::newRow("832 x 2000") << 832 << 2000;
    }

    void writtenFilesReadBack()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const BitImage dots = randomImage(width, height, quint32(width * 10000 + height));

        TestWorkFolder folder;
        const QString path = folder.filePath(OddName);
        QStringList written;
        QVERIFY(WriteBitImageFile(path, dots, Today, nullptr, &written));
        const BitImageReadResult result = ReadBitImageFile(path);
        QVERIFY2(result.ok(), qPrintable(result.message));
        QVERIFY(result.data.dots == dots);
        QCOMPARE(result.data.columnHex, written);
    }

    void refusesToWriteInvalidSizes_data()
    {
        QTest::addColumn<BitImage>("dots");
        QTest::newRow("empty") << BitImage();
        QTest::newRow("16 wide") << BitImage(16, 24);
        QTest::newRow("840 wide") << BitImage(840, 24);
        QTest::newRow("2008 high") << BitImage(24, 2008);
        BitImage shortColumns(24, 24);
        shortColumns.columns.chop(1);
        QTest::newRow("columns one byte short") << shortColumns;
    }

    void refusesToWriteInvalidSizes()
    {
        QFETCH(BitImage, dots);
        TestWorkFolder folder;
        QString error;
        QVERIFY(!WriteBitImageFile(folder.filePath(OddName), dots, Today, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(folder.files().isEmpty());
        QVERIFY(BitImageFileText(dots, Today).isEmpty());
        QVERIFY(BitImageColumnHex(dots).isEmpty());
    }

    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder refuses writing") << QStringLiteral("folder");
        QTest::newRow("write stops part way") << QStringLiteral("size limit");
    }

    void failedWriteKeepsTheOldFile()
    {
        QFETCH(QString, how);
        TestWorkFolder folder;
        const QByteArray old = imageFile(Header, "0303", TopLeftColumns);
        const QString name = QStringLiteral("old.txt");
        folder.write(name, old);
        const BitImage largest = randomImage(832, 2000, 1);
        QString error;
        bool written = true;

        if (how == QLatin1String("folder")) {
            if (geteuid() == 0) {
                // Permissions do not stop root; a folder that is a regular file stops anyone.
                written =
                    WriteBitImageFile(folder.filePath(name + QStringLiteral("/image.txt")), largest, Today, &error);
            } else {
                QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
                written = WriteBitImageFile(folder.filePath(name), largest, Today, &error);
                QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        } else {
            // The file size limit fails the write after 4096 bytes, as a full disk would.
            rlimit saved{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 4096;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            written = WriteBitImageFile(folder.filePath(name), largest, Today, &error);
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        }

        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(folder.read(name), old);
        QCOMPARE(folder.files(), QStringList{name}); // no temporary file left behind
    }

    // The work folder's file that a name such as DatFileName + ".DAT" reaches.
    void workFolderNamesMatchLiterally_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found");
        QTest::newRow("brackets") << QStringList{"ac.dat", "[ab]c.dat"} << "[AB]C.DAT"
                                  << "[ab]c.dat";
        QTest::newRow("brackets are no pattern") << QStringList{"ac.dat"} << "[AB]C.DAT"
                                                 << "[AB]C.DAT";
        QTest::newRow("asterisk") << QStringList{"ab.dat", "a*.dat"} << "A*.DAT"
                                  << "a*.dat";
        QTest::newRow("asterisk is no pattern") << QStringList{"ab.dat"} << "A*.DAT"
                                                << "A*.DAT";
        QTest::newRow("question mark is no pattern") << QStringList{"ab.dat"} << "A?.DAT"
                                                     << "A?.DAT";
        QTest::newRow("the exact name first") << QStringList{"LOGO.DAT", "logo.dat"} << "logo.dat"
                                              << "logo.dat";
        QTest::newRow("another case") << QStringList{"Logo.Dat"} << "LOGO.DAT"
                                      << "Logo.Dat";
        QTest::newRow("sharp s read upper-cased")
            << QStringList{QString::fromUtf8("straße.dat")} << "STRASSE.DAT" << QString::fromUtf8("straße.dat");
        QTest::newRow("a name equal without upper-casing first")
            << QStringList{QString::fromUtf8("straße.dat"), "strasse.dat"} << "STRASSE.DAT"
            << "strasse.dat";
        QTest::newRow("blanks and accents") << QStringList{QString::fromUtf8("my logo é.dat")}
                                            << QString::fromUtf8("MY LOGO É.DAT") << QString::fromUtf8("my logo é.dat");
        QTest::newRow("none") << QStringList{"logo.bmp"} << "LOGO.DAT"
                              << "LOGO.DAT";
    }

    void workFolderNamesMatchLiterally()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, asked);
        QFETCH(QString, found);
        TestWorkFolder folder;
        for (const QString& file : files)
            folder.write(file, "x");
        QCOMPARE(WorkFolderFiles::resolve(folder.path(), asked), folder.filePath(found));
    }
};

QTEST_GUILESS_MAIN(TestBitImageFile)
#include "tst_bitimagefile.moc"

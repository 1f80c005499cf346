// The program as a user starts it: copied alone into a folder, run there, asked to end.
#include "TestWorkFolder.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <string_view>

namespace {

QString copyProgram(const TestWorkFolder& folder)
{
    const QString target = folder.filePath(QStringLiteral("quellomandrite"));
    if (!QFile::copy(QStringLiteral(QM_PROGRAM), target))
        qFatal("cannot copy the program");
    return target;
}

void start(QProcess& process, const QString& program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
}

// Waits until the instance holds its lock, then settleMs more: by default until the splash,
// which opens 200 ms after the window and stays 2 s, has come and gone.
bool waitUntilRunning(const TestWorkFolder& folder, QProcess& process, int settleMs = 2600)
{
    if (!process.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(20000);
    while (!folder.exists(QStringLiteral(".quellomandrite.lock")) && !deadline.hasExpired())
        QTest::qWait(20);
    if (deadline.hasExpired())
        return false;
    QTest::qWait(settleMs);
    return process.state() == QProcess::Running;
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsInAnEmptyFolderAndWritesItsSettingsOnExit()
    {
        TestWorkFolder folder;
        const QString program = copyProgram(folder);
        QProcess process;
        start(process, program);
        QVERIFY(waitUntilRunning(folder, process));

        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        const QByteArray expected =
            "Quellomandrite    " + QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy")).toLatin1() +
            "\r\nInterface=R\r\n";
        QCOMPARE(folder.read(QStringLiteral("Quellomandrite.Ini")), expected);
    }

    void terminationDuringTheSplashEndsTheProgram()
    {
        TestWorkFolder folder;
        const QString program = copyProgram(folder);
        QProcess process;
        start(process, program);
        QVERIFY(waitUntilRunning(folder, process, 700)); // the splash is up
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(folder.exists(QStringLiteral("Quellomandrite.Ini")));
    }

    void secondInstanceEndsAtOnceAndWritesNothing()
    {
        TestWorkFolder folder;
        const QString program = copyProgram(folder);
        QProcess first;
        start(first, program);
        QVERIFY(waitUntilRunning(folder, first));

        QProcess second;
        start(second, program);
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!folder.exists(QStringLiteral("Quellomandrite.Ini")));

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(20000));
        QVERIFY(folder.exists(QStringLiteral("Quellomandrite.Ini")));
    }

    void badSettingsFilesNeitherCrashNorBlock_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("kept"); // a line the settings written at the close still hold
        QByteArray binary(1 << 16, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 131 + 7) & 0xff);
        QTest::newRow("binary") << binary << QByteArray("Interface=R\r\n");
        QTest::newRow("10 MB") << "Quellomandrite\r\nBIWidth=104\r\nBIHeight=56\r\n" +
                                      QByteArray("DspWidth=6000\r\n").repeated(700000)
                               << QByteArray("BIWidth=104\r\nBIHeight=56\r\n");
        QTest::newRow("NUL bytes") << [] {
            using namespace std::literals;
            constexpr std::string_view text = "Quellomandrite\r\n\0\0\0=\0\r\nInterface=\0\r\n"sv;
            return QByteArray(text.data(), qsizetype(text.size()));
        }() << QByteArray("Interface=R\r\n");
    }

    void badSettingsFilesNeitherCrashNorBlock()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, kept);
        TestWorkFolder folder;
        folder.write(QStringLiteral("Quellomandrite.Ini"), content);
        const QString program = copyProgram(folder);
        QProcess process;
        start(process, program);
        QVERIFY(waitUntilRunning(folder, process));
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray written = folder.read(QStringLiteral("Quellomandrite.Ini"));
        QVERIFY(written.startsWith("Quellomandrite    "));
        QVERIFY2(written.contains(kept), written.constData());
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"

// The program as a user starts it: copied alone into a folder, run there, asked to end.
#include "TestWorkFolder.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace {

// How an instance is started beyond the defaults.
struct Launch
{
    QString workFolder;              // where it is expected to keep its files and its lock; its own folder unless given
    QProcessEnvironment environment; // added to the test's own
    QStringList arguments;
    // Root writes into read-only folders; a test of a folder the program cannot write runs it as
    // the user nobody when the tests run as root.
    bool asAnotherUserWhenRoot = false;
};

// The user a root test hands the program to, and the files that user must own.
uid_t nobodyUid()
{
    const passwd* entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

gid_t nobodyGid()
{
    const passwd* entry = ::getpwnam("nobody");
    return entry ? entry->pw_gid : 65534;
}

bool giveToProgramUser(const QString& path)
{
    return ::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), nobodyUid(), nobodyGid()) == 0;
}

// A folder anyone may read and enter but nobody but root may write.
bool makeReadOnly(const QString& folder)
{
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther);
}

void makeWritable(const QString& folder)
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void runAsAnotherUserWhenRoot(QProcess& process)
{
    if (::geteuid() != 0)
        return;
    const uid_t uid = nobodyUid();
    const gid_t gid = nobodyGid();
    process.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
}

// The program copied alone into a work folder and started there, as a user would start it.
class Instance
{
public:
    explicit Instance(const TestWorkFolder& folder, const Launch& launch = {})
        : workFolder_(launch.workFolder.isEmpty() ? folder.path() : launch.workFolder)
    {
        const QString program = folder.filePath(QStringLiteral("quellomandrite"));
        if (!QFile::exists(program) && !QFile::copy(QStringLiteral(QM_PROGRAM), program))
            qFatal("cannot copy the program");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& name : launch.environment.keys())
            env.insert(name, launch.environment.value(name));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (launch.asAnotherUserWhenRoot)
            runAsAnotherUserWhenRoot(process);
        process.start(program, launch.arguments);
    }

    // Waits until the instance holds its lock, then settleMs more: by default until the splash,
    // which opens 200 ms after the window and stays 2 s, has come and gone.
    bool waitUntilRunning(int settleMs = 2600)
    {
        if (!process.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(workFolder_ + QStringLiteral("/.quellomandrite.lock")) && !deadline.hasExpired())
            QTest::qWait(20);
        if (deadline.hasExpired())
            return false;
        QTest::qWait(settleMs);
        return process.state() == QProcess::Running;
    }

    // Asks the program to end, as the desktop does at log-out; true when it ended normally.
    bool terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QProcess process;

private:
    const QString workFolder_;
};

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsInAnEmptyFolderAndWritesItsSettingsOnExit()
    {
        TestWorkFolder folder;
        Instance program(folder);
        QVERIFY(program.waitUntilRunning());
        QVERIFY(program.terminate());

        const QByteArray expected = "Quellomandrite    " +
                                    QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy")).toLatin1() +
                                    "\r\nInterface=R\r\n";
        QCOMPARE(folder.read(QStringLiteral("Quellomandrite.Ini")), expected);
    }

    void terminationDuringTheSplashEndsTheProgram()
    {
        TestWorkFolder folder;
        Instance program(folder);
        QVERIFY(program.waitUntilRunning(700)); // the splash is up
        QVERIFY(program.terminate());
        QVERIFY(folder.exists(QStringLiteral("Quellomandrite.Ini")));
    }

    void secondInstanceEndsAtOnceAndWritesNothing()
    {
        TestWorkFolder folder;
        Instance first(folder);
        QVERIFY(first.waitUntilRunning());

        Instance second(folder);
        QVERIFY(second.process.waitForFinished(20000));
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY(!folder.exists(QStringLiteral("Quellomandrite.Ini")));

        QVERIFY(first.terminate());
        QVERIFY(folder.exists(QStringLiteral("Quellomandrite.Ini")));
    }

    void aPictureNamedOnTheCommandLineIsOpened()
    {
        TestWorkFolder folder;
        Launch launch;
        launch.arguments = QStringList{QStringLiteral(QM_SAMPLES "/corner-bakery.png")};
        Instance program(folder, launch);
        QVERIFY(program.waitUntilRunning());
        QVERIFY(program.terminate());
        // The bit image took the picture's size, 200 x 96, which the settings keep for the next start.
        const QByteArray settings = folder.read(QStringLiteral("Quellomandrite.Ini"));
        QVERIFY2(settings.contains("\r\nBIWidth=200\r\nBIHeight=96\r\n"), settings.constData());
    }

    void aWritableProgramFolderKeepsItsFilesBesideTheExecutable()
    {
        TestWorkFolder folder;
        TestWorkFolder data;
        Launch launch;
        launch.environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        Instance program(folder, launch);
        QVERIFY(program.waitUntilRunning());
        QVERIFY(program.terminate());
        QVERIFY(folder.exists(QStringLiteral("Quellomandrite.Ini")));
        QVERIFY(entries(data.path()).isEmpty());
    }

    void aReadOnlyProgramFolderKeepsItsFilesInThePerUserFolder()
    {
        TestWorkFolder folder;
        TestWorkFolder data;
        QVERIFY(QFile::copy(QStringLiteral(QM_PROGRAM), folder.filePath(QStringLiteral("quellomandrite"))));
        QVERIFY(makeReadOnly(folder.path()));
        QVERIFY(giveToProgramUser(data.path()));
        Launch launch;
        launch.workFolder = data.filePath(QStringLiteral("quellomandrite"));
        launch.environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        launch.environment.insert(QStringLiteral("HOME"), data.path());
        launch.asAnotherUserWhenRoot = true;
        const QString work = launch.workFolder;
        Instance program(folder, launch);
        const bool ran = program.waitUntilRunning() && program.terminate();
        makeWritable(folder.path());
        QVERIFY(ran);
        QVERIFY(QFile::exists(work + QStringLiteral("/Quellomandrite.Ini")));
        QCOMPARE(entries(folder.path()), QStringList{"quellomandrite"});
    }

    void aPerUserFolderThatCannotBeMadeEndsWithAMessage()
    {
        TestWorkFolder folder;
        TestWorkFolder data;
        data.write(QStringLiteral("file"), "not a folder");
        QVERIFY(QFile::copy(QStringLiteral(QM_PROGRAM), folder.filePath(QStringLiteral("quellomandrite"))));
        QVERIFY(makeReadOnly(folder.path()));
        QVERIFY(giveToProgramUser(data.path()));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.filePath(QStringLiteral("file")));
        env.insert(QStringLiteral("HOME"), data.path());
        process.setProcessEnvironment(env);
        runAsAnotherUserWhenRoot(process);
        process.start(folder.filePath(QStringLiteral("quellomandrite")), {});
        const bool ended = process.waitForFinished(20000);
        makeWritable(folder.path());
        QVERIFY(ended);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(error.contains(data.filePath(QStringLiteral("file/quellomandrite")) + " cannot be made"),
                 qPrintable(error));
        QCOMPARE(data.read(QStringLiteral("file")), QByteArray("not a folder"));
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
        Instance program(folder);
        QVERIFY(program.waitUntilRunning());
        QVERIFY(program.terminate());
        const QByteArray written = folder.read(QStringLiteral("Quellomandrite.Ini"));
        QVERIFY(written.startsWith("Quellomandrite    "));
        QVERIFY2(written.contains(kept), written.constData());
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"

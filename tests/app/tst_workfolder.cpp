// Where the program keeps its files: beside the executable when it may write there, the per-user
// data folder when it is installed.
#include "TestWorkFolder.h"

#include "app/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

namespace {

WorkFolder::Inputs installed(const TestWorkFolder& home, const QString& xdgDataHome = {})
{
    WorkFolder::Inputs inputs;
    inputs.programFolder = QStringLiteral("/usr/bin");
    inputs.programFolderWritable = false;
    inputs.xdgDataHome = xdgDataHome;
    inputs.home = home.path();
    return inputs;
}

} // namespace

class TestWorkFolderChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("xdgDataHome");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("perUser");
        const QString home = QStringLiteral("/home/shop");
        QTest::newRow("build folder") << "/src/q/build/bin" << true << "/x/data"
                                      << "/src/q/build/bin" << false;
        QTest::newRow("read-only, XDG_DATA_HOME set") << "/opt/q" << false << "/x/data"
                                                      << "/x/data/quellomandrite" << true;
        QTest::newRow("read-only, XDG_DATA_HOME with a trailing slash") << "/opt/q" << false << "/x/data/"
                                                                        << "/x/data/quellomandrite" << true;
        QTest::newRow("read-only, XDG_DATA_HOME unset")
            << "/opt/q" << false << "" << home + "/.local/share/quellomandrite" << true;
        QTest::newRow("read-only, XDG_DATA_HOME relative")
            << "/opt/q" << false << "data" << home + "/.local/share/quellomandrite" << true;
        // Root may write the system's program folders; the program's files still do not go there.
        QTest::newRow("/usr/bin, writable by root")
            << "/usr/bin" << true << "" << home + "/.local/share/quellomandrite" << true;
        QTest::newRow("/usr/local/bin, writable by root")
            << "/usr/local/bin/" << true << "" << home + "/.local/share/quellomandrite" << true;
        QTest::newRow("a folder beside /usr/bin") << "/usr/bin2" << true << ""
                                                  << "/usr/bin2" << false;
    }

    void choose()
    {
        QFETCH(QString, programFolder);
        QFETCH(bool, writable);
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, expected);
        QFETCH(bool, perUser);
        WorkFolder::Inputs inputs;
        inputs.programFolder = programFolder;
        inputs.programFolderWritable = writable;
        inputs.xdgDataHome = xdgDataHome;
        inputs.home = QStringLiteral("/home/shop");
        const WorkFolder::Choice choice = WorkFolder::choose(inputs);
        QCOMPARE(choice.path, expected);
        QCOMPARE(choice.perUser, perUser);
    }

    void environmentIsRead()
    {
        TestWorkFolder program;
        TestWorkFolder data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        const WorkFolder::Inputs inputs = WorkFolder::Inputs::fromEnvironment(program.path());
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(inputs.xdgDataHome, data.path());
        QCOMPARE(inputs.home, QDir::homePath());
        QVERIFY(inputs.programFolderWritable);
        QCOMPARE(inputs.samplesFolder, QDir::cleanPath(program.path() + "/../share/quellomandrite/samples"));
    }

    void writableProgramFolderIsUsedAsItIs()
    {
        TestWorkFolder program;
        TestWorkFolder home;
        WorkFolder::Inputs inputs = installed(home);
        inputs.programFolder = program.path();
        inputs.programFolderWritable = true;
        const WorkFolder::Prepared prepared = WorkFolder::prepare(inputs);
        QVERIFY2(prepared.error.isEmpty(), qPrintable(prepared.error));
        QCOMPARE(prepared.path, program.path());
        QVERIFY(!prepared.perUser);
        QVERIFY(!prepared.made);
        QVERIFY(program.files().isEmpty());
        QVERIFY(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void firstStartMakesThePerUserFolderWithTheSamples()
    {
        TestWorkFolder home;
        TestWorkFolder samples;
        samples.write(QStringLiteral("BAKERY.DAT"), "0000\r\n");
        samples.write(QStringLiteral("corner-bakery.png"), "not a bit image");
        WorkFolder::Inputs inputs = installed(home);
        inputs.samplesFolder = samples.path();

        const WorkFolder::Prepared first = WorkFolder::prepare(inputs);
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        QCOMPARE(first.path, home.path() + "/.local/share/quellomandrite");
        QVERIFY(first.perUser);
        QVERIFY(first.made);
        QCOMPARE(QDir(first.path).entryList(QDir::Files), QStringList{"BAKERY.DAT"});
        QCOMPARE(QFileInfo(first.path).permissions() & 0x0077, QFile::Permissions());

        // The operator's own changes survive later starts: the samples are put in once.
        QFile edited(first.path + "/BAKERY.DAT");
        QVERIFY(edited.open(QIODevice::WriteOnly));
        edited.write("edited");
        edited.close();
        const WorkFolder::Prepared second = WorkFolder::prepare(inputs);
        QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
        QVERIFY(!second.made);
        QFile kept(first.path + "/BAKERY.DAT");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("edited"));
    }

    void missingSamplesStillMakeTheFolder()
    {
        TestWorkFolder home;
        WorkFolder::Inputs inputs = installed(home);
        inputs.samplesFolder = home.filePath(QStringLiteral("no-such-folder"));
        const WorkFolder::Prepared prepared = WorkFolder::prepare(inputs);
        QVERIFY2(prepared.error.isEmpty(), qPrintable(prepared.error));
        QVERIFY(QFileInfo(prepared.path).isDir());
    }

    void aFolderThatCannotBeMadeIsReported_data()
    {
        QTest::addColumn<QString>("xdgDataHome"); // relative to the temporary home
        QTest::addColumn<QString>("reason");
        QTest::newRow("XDG_DATA_HOME is a file") << "data-file"
                                                 << "cannot be made";
        QTest::newRow("a folder below XDG_DATA_HOME is a file") << "data-file/deeper"
                                                                << "cannot be made";
        QTest::newRow("the work folder's name is a file") << "data"
                                                          << "is not a folder";
    }

    void aFolderThatCannotBeMadeIsReported()
    {
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, reason);
        TestWorkFolder home;
        home.write(QStringLiteral("data-file"), "a file, not a folder");
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("data")));
        home.write(QStringLiteral("data/quellomandrite"), "a file, not a folder");

        const WorkFolder::Prepared prepared = WorkFolder::prepare(installed(home, home.filePath(xdgDataHome)));
        QVERIFY(prepared.error.contains(reason));
        QVERIFY2(prepared.error.contains(home.filePath(xdgDataHome) + "/quellomandrite"), qPrintable(prepared.error));
        QVERIFY(prepared.error.contains(QStringLiteral("XDG_DATA_HOME")));
        QVERIFY(!prepared.made);
        // Nothing was touched: the files in the way are as they were.
        QCOMPARE(home.read(QStringLiteral("data-file")), QByteArray("a file, not a folder"));
        QCOMPARE(home.read(QStringLiteral("data/quellomandrite")), QByteArray("a file, not a folder"));
    }

    void anUnwritableHomeIsReported()
    {
        if (::geteuid() == 0)
            QSKIP("root writes into any folder");
        TestWorkFolder home;
        QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::ExeOwner));
        const WorkFolder::Prepared prepared = WorkFolder::prepare(installed(home));
        QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(prepared.error.contains(QStringLiteral("cannot be made")), qPrintable(prepared.error));
    }
};

QTEST_GUILESS_MAIN(TestWorkFolderChoice)
#include "tst_workfolder.moc"

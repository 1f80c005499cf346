#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto User = "qmtest";

bool run(const QStringList& command, QString* error, int msecs = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = PostgresServer::asUnprivileged() + command;
    p.start(all.takeFirst(), all);
    if (!p.waitForFinished(msecs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2").arg(command.join(u' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

} // namespace

PostgresServer::~PostgresServer()
{
    stop();
}

QString PostgresServer::binary(const QString& name)
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The newest version first; 15 is Debian 12's.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : found) {
        const QString path = versions.filePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

bool PostgresServer::installed(QString* why)
{
    if (binary(QStringLiteral("initdb")).isEmpty() || binary(QStringLiteral("pg_ctl")).isEmpty()) {
        *why = QStringLiteral("the PostgreSQL server is not installed (Debian postgresql; scripts/deps.sh "
                              "installs it)");
        return false;
    }
    return true;
}

QStringList PostgresServer::asUnprivileged()
{
    if (geteuid() != 0)
        return {};
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

bool PostgresServer::start(QString* error)
{
    if (!installed(error))
        return false;
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString data = dir_->filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        const group* nogroup = getgrnam("nogroup");
        if (!nobody || !nogroup) {
            *error = QStringLiteral("there is no user nobody to run the server as");
            return false;
        }
        // The server's user must reach its folder and own the cluster's.
        ::chmod(QFile::encodeName(dir_->path()).constData(), 0711);
        if (::chown(QFile::encodeName(data).constData(), nobody->pw_uid, nogroup->gr_gid) != 0) {
            *error = QStringLiteral("the cluster's folder cannot be given to nobody");
            return false;
        }
    }
    ::chmod(QFile::encodeName(data).constData(), 0700);
    if (!run({binary(QStringLiteral("initdb")), QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(User),
              QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
             error))
        return false;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
    }
    // The socket folder is the cluster's own: /var/run/postgresql may not be there or be root's.
    if (!run({binary(QStringLiteral("pg_ctl")), QStringLiteral("-D"), data, QStringLiteral("-l"),
              data + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-o"),
              QStringLiteral("-p %1 -h 127.0.0.1 -k %2 -F").arg(port_).arg(data), QStringLiteral("start")},
             error))
        return false;
    running_ = true;
    return true;
}

void PostgresServer::stop()
{
    if (!running_)
        return;
    QString error;
    run({binary(QStringLiteral("pg_ctl")), QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
         QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
        &error);
    running_ = false;
}

bool PostgresServer::createDatabase(const QString& database, QString* error)
{
    return run({binary(QStringLiteral("createdb")), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                QStringLiteral("-p"), QString::number(port_), QStringLiteral("-U"), QLatin1String(User), database},
               error);
}

bool PostgresServer::addPasswordUser(const QString& user, const QString& password, QString* error)
{
    QProcess psql;
    psql.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = asUnprivileged() + QStringList{binary(QStringLiteral("psql")),
                                                     QStringLiteral("-h"),
                                                     QStringLiteral("127.0.0.1"),
                                                     QStringLiteral("-p"),
                                                     QString::number(port_),
                                                     QStringLiteral("-U"),
                                                     QLatin1String(User),
                                                     QStringLiteral("-v"),
                                                     QStringLiteral("ON_ERROR_STOP=1"),
                                                     QStringLiteral("postgres")};
    psql.start(all.takeFirst(), all);
    psql.write(QStringLiteral("SET password_encryption = 'scram-sha-256';\nCREATE ROLE \"%1\" LOGIN PASSWORD '%2';\n"
                              "CREATE DATABASE \"%1\" OWNER \"%1\";\n")
                   .arg(user, QString(password).replace(u'\'', QStringLiteral("''")))
                   .toUtf8());
    psql.closeWriteChannel();
    if (!psql.waitForFinished(60000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0) {
        *error = QStringLiteral("the user could not be made: ") + QString::fromLocal8Bit(psql.readAll());
        return false;
    }
    // The first line that matches decides: this user's TCP connections ask for the password.
    QFile hba(dir_->filePath(QStringLiteral("data/pg_hba.conf")));
    if (!hba.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("pg_hba.conf cannot be read");
        return false;
    }
    const QByteArray rules = "host all \"" + user.toUtf8() + "\" 127.0.0.1/32 scram-sha-256\n" + hba.readAll();
    hba.close();
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || hba.write(rules) != rules.size()) {
        *error = QStringLiteral("pg_hba.conf cannot be written");
        return false;
    }
    hba.close();
    if (!run({binary(QStringLiteral("pg_ctl")), QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
              QStringLiteral("reload")},
             error))
        return false;
    // The server takes the new rules a moment after it is told.
    QThread::msleep(1000);
    return true;
}

QString PostgresServer::address(const QString& database)
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(QLatin1String(User)).arg(port_).arg(database);
}

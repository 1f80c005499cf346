#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL server of the test's own: a new cluster in a temporary folder, run by an
// unprivileged user (nobody when the tests run as root, which PostgreSQL refuses to be), on
// 127.0.0.1 and a free port, trusting local connections; stopped and removed with the object.
class PostgresServer final
{
public:
    PostgresServer() = default;
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Whether the server's programs are installed at all; a test without them is skipped.
    static bool installed(QString* why);
    // Makes the cluster and starts it; false with the reason when it does not start.
    bool start(QString* error);
    void stop();

    // postgresql://USER@127.0.0.1:PORT/DB of a database made on the server (made at need).
    QString address(const QString& database = QStringLiteral("postgres"));
    bool createDatabase(const QString& database, QString* error);
    // A user who must give a password over TCP (SCRAM), as a shared server would ask, with a
    // database of the same name that it owns; the others stay trusted. The password goes to the
    // server on standard input, never on a command line.
    bool addPasswordUser(const QString& user, const QString& password, QString* error);

    // The command prefix that runs a program as the server's user (empty when not root).
    static QStringList asUnprivileged();

private:
    static QString binary(const QString& name);

    std::unique_ptr<QTemporaryDir> dir_;
    int port_ = 0;
    bool running_ = false;
};

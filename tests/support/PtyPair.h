#pragma once

#include "printer/link/ModemLines.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

class FakeModemLines final : public ModemLines
{
public:
    std::optional<bool> dataSetReady(QSerialPort&) override { return dsr; }
    std::optional<bool> dsr = true;
};

// A serial line: the channel opens the slave side as its port, the test reads the master side.
class PtyPair final
{
public:
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0)
            slaveName_ = QString::fromLocal8Bit(name);
    }
    ~PtyPair()
    {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    bool isValid() const { return !slaveName_.isEmpty(); }
    QString slaveName() const { return slaveName_; }
    int slave() const { return slave_; }

    QByteArray readAll()
    {
        QByteArray all;
        char buffer[4096];
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            all.append(buffer, n);
        }
        ::fcntl(master_, F_SETFL, flags);
        return all;
    }

    // Bytes from the printer's end: the program reads them from its side of the line.
    void write(const QByteArray& bytes)
    {
        [[maybe_unused]] const ssize_t n = ::write(master_, bytes.constData(), size_t(bytes.size()));
    }

    // Writes into the line from the slave side until it takes no more: a printer that stopped
    // reading. The kernel moves bytes between the pty's buffers on its own time, so the line
    // counts as full only once a pause brings no more room.
    qint64 fill()
    {
        const int flags = ::fcntl(slave_, F_GETFL);
        ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
        const QByteArray block(1024, 'x');
        qint64 total = 0;
        for (qint64 round = 1; round > 0;) {
            round = 0;
            for (;;) {
                const ssize_t n = ::write(slave_, block.constData(), size_t(block.size()));
                if (n <= 0)
                    break;
                round += n;
            }
            total += round;
            ::usleep(50000);
        }
        ::fcntl(slave_, F_SETFL, flags);
        return total;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slaveName_;
};

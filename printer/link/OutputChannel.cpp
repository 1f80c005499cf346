#include "printer/link/OutputChannel.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "printer/link/Devices.h"
#include "printer/link/HexText.h"
#include "printer/link/SocketDrain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// How often a wait looks again: a serial line or a printer device moves a byte in about a
// millisecond at most; a network socket drains far faster.
constexpr auto PollStep = 10ms;
constexpr auto NetworkPollStep = 1ms;
constexpr int LanConnectRounds = 50;
constexpr auto LanClosingWait = 1000ms;
constexpr auto ClosingWatchStep = 10ms;

// A printer that goes away must end a send with an error, not end the program.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Format text "19200,N,8,1" as the port was given it.
struct SerialFormat
{
    qint32 baud = 19200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    bool valid = false;
};

SerialFormat parseSerialFormat(const QString& text)
{
    SerialFormat f;
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return f;
    bool ok = false;
    f.baud = parts[0].toInt(&ok);
    if (!ok || f.baud <= 0)
        return f;
    const QString parity = parts[1].toUpper();
    if (parity == u"N")
        f.parity = QSerialPort::NoParity;
    else if (parity == u"O")
        f.parity = QSerialPort::OddParity;
    else if (parity == u"E")
        f.parity = QSerialPort::EvenParity;
    else
        return f;
    if (parts[2] == u"7")
        f.dataBits = QSerialPort::Data7;
    else if (parts[2] == u"8")
        f.dataBits = QSerialPort::Data8;
    else
        return f;
    if (parts[3] == u"1")
        f.stopBits = QSerialPort::OneStop;
    else if (parts[3] == u"2")
        f.stopBits = QSerialPort::TwoStop;
    else
        return f;
    f.valid = true;
    return f;
}

// What keeps a file from being written, in plain words where the cause can be seen; the system's
// own text otherwise.
QString whyNotWritable(const QString& path, const QString& otherwise)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (file.isDir())
        return QStringLiteral("it is a folder");
    if (!folder.exists())
        return QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.filePath()));
    if (file.exists() && !file.isWritable())
        return QStringLiteral("permission denied: the file is read-only");
    if (!folder.isWritable())
        return QStringLiteral("permission denied: the folder %1 cannot be written")
            .arg(QDir::toNativeSeparators(folder.filePath()));
    return otherwise;
}

} // namespace

QString LanErrorText(int code, const QString& description)
{
    const qint16 number = qint16(code);
    return QStringLiteral("Err Code=") + (number < 0 ? QString() : QStringLiteral(" ")) + QString::number(number) +
           QStringLiteral("  ") + description;
}

OutputChannel::OutputChannel(AppState& state, Clock& clock, ChannelObserver& observer, QObject* parent)
    : QObject(parent), state_(state), clock_(clock), observer_(observer)
{
    ignoreBrokenPipes();
    lan_.setTap([this](QByteArrayView bytes) { keep(bytes); });
}

OutputChannel::~OutputChannel()
{
    if (deviceFd_ >= 0)
        ::close(deviceFd_);
}

void OutputChannel::setModemLines(ModemLines* lines)
{
    lines_ = lines ? lines : &portLines_;
}

void OutputChannel::setOutputFilePath(const QString& path)
{
    outputPath_ = path;
}

QString OutputChannel::outputFilePath() const
{
    return outputPath_.isEmpty() ? QDir(state_.WorkFolder).filePath(QStringLiteral("Output.Bin")) : outputPath_;
}

void OutputChannel::explain(const QString& plain)
{
    if (plain_.isEmpty() && failure_.isEmpty()) {
        plain_ = plain;
        plain_[0] = plain_[0].toUpper();
    }
}

QString OutputChannel::plainFailure() const
{
    if (failure_.isEmpty() || !plain_.isEmpty())
        return plain_;
    QString text = failure_;
    if (kind_ == Kind::Lan || (kind_ == Kind::None && !target_.isEmpty()))
        text = QStringLiteral("The send to the printer at %1 failed: %2").arg(target_, text);
    text[0] = text[0].toUpper();
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

// "the printer at 192.168.1.20 port 9100", "the printer on COM1: (/dev/ttyS0)".
QString OutputChannel::printerName() const
{
    if (kind_ == Kind::Serial)
        return QStringLiteral("the printer on COM%1: (%2)").arg(state_.MSComm.CommPort).arg(serialDevice_);
    if (kind_ == Kind::Device)
        return QStringLiteral("the printer on LPT%1: (%2)").arg(state_.AppSettings.LptPort).arg(devicePath_);
    return QStringLiteral("the printer at %1").arg(target_);
}

QString OutputChannel::tookNothing() const
{
    return QStringLiteral("%1 took no data for %2 seconds. Is it out of paper, is its cover open, or is it off "
                          "line?")
        .arg(printerName())
        .arg(state_.AppSettings.BusyTiming);
}

// A socket's error in a shop owner's words, by what the channel was doing when it came.
QString OutputChannel::explainLanError(int code) const
{
    switch (QAbstractSocket::SocketError(code)) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("No printer answers at %1. Is it switched on and connected?").arg(target_);
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        if (state_.DialogResult.isEmpty())
            return QStringLiteral("%1 cannot be reached. Is the printer switched on and on this network, and is its "
                                  "address right (Set > Interface)?")
                .arg(target_);
        break;
    default:
        break;
    }
    if (reader_.expecting())
        return QStringLiteral("The printer at %1 closed the connection before it answered. Switch it off and on, "
                              "then try again.")
            .arg(target_);
    // A printer may close once it has everything: whether it had is told by the send's result.
    if (code == QAbstractSocket::RemoteHostClosedError)
        return QStringLiteral("The printer at %1 closed the connection while the program was sending.").arg(target_);
    return QStringLiteral("The connection to the printer at %1 broke before the printer took everything. Check its "
                          "network cable, switch it off and on, then send again.")
        .arg(target_);
}

void OutputChannel::fail(const QString& why)
{
    state_.SendError = true;
    if (failure_.isEmpty())
        failure_ = why;
    // What the system still holds must not reach the printer after the send was called failed:
    // an operator who sends again could otherwise have it written twice.
    if (kind_ == Kind::Lan)
        dropLan();
}

bool OutputChannel::stopRequested()
{
    if (!state_.StopRequest && observer_.stopRequested())
        state_.StopRequest = true;
    return state_.StopRequest;
}

void OutputChannel::keepReceived(qsizetype limit)
{
    keepLimit_ = std::max<qsizetype>(0, limit);
    if (received_.size() > keepLimit_)
        received_.truncate(keepLimit_);
}

void OutputChannel::received(const char* data, qsizetype size)
{
    keep(QByteArrayView(data, size));
    reader_.feed(QByteArrayView(data, size));
}

void OutputChannel::keep(QByteArrayView bytes)
{
    bytesReceived_ += bytes.size();
    const qsizetype room = keepLimit_ - received_.size();
    if (room > 0)
        received_.append(bytes.first(std::min(room, bytes.size())));
}

std::chrono::milliseconds OutputChannel::busyTiming() const
{
    return std::chrono::seconds(state_.AppSettings.BusyTiming);
}

bool OutputChannel::timedOut(std::chrono::milliseconds since) const
{
    return clock_.now() - since >= busyTiming();
}

void OutputChannel::poll(std::chrono::milliseconds since)
{
    const auto step = kind_ == Kind::Lan ? NetworkPollStep : PollStep;
    const auto left = busyTiming() - (clock_.now() - since);
    clock_.pollFor(std::clamp(left, 1ms, std::chrono::milliseconds(step)));
}

// ---- Open ---------------------------------------------------------------------------------

void OutputChannel::OpenChannel()
{
    state_.SendError = true;
    state_.StopRequest = false;
    failure_.clear();
    plain_.clear();
    target_.clear();
    askedYet_ = false;
    bytesSent_ = 0;
    dsrUnknown_ = false;
    received_.clear();
    lanAdopted_ = false;
    reader_.reset();
    inData_.reset();
    keepLimit_ = 0;
    bytesReceived_ = 0;

    const SettingsRecord& s = state_.AppSettings;
    if (s.OutputToFile)
        openFile();
    else if (s.IfType == 1)
        openSerial();
    else if (s.IfType == 2)
        openDevice();
    else
        openLan();
}

void OutputChannel::openFile()
{
    kind_ = Kind::File;
    fileFailed_ = false;
    // The old file stays whole until the new one is complete.
    file_ = std::make_unique<QSaveFile>(outputFilePath());
    file_->setDirectWriteFallback(false);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(QStringLiteral("%1 cannot be written: %2")
                 .arg(outputFilePath(), whyNotWritable(outputFilePath(), file_->errorString())));
        file_.reset();
        return;
    }
    WaitMs(clock_, 200);
    state_.SendError = false;
}

void OutputChannel::openSerial()
{
    kind_ = Kind::Serial;
    serialPending_.clear();
    serialDevice_ = PortDevices::serial(state_.AppSettings, state_.MSComm.CommPort);
    const QString port = QStringLiteral("COM%1: (%2)").arg(state_.MSComm.CommPort).arg(serialDevice_);

    const SerialFormat format = parseSerialFormat(state_.MSComm.Settings);
    if (!format.valid) {
        fail(QStringLiteral("%1: the serial format \"%2\" is not valid").arg(port, state_.MSComm.Settings));
        return;
    }
    serial_ = std::make_unique<QSerialPort>();
    serial_->setPortName(serialDevice_);
    if (!serial_->open(QIODevice::ReadWrite)) {
        fail(QStringLiteral("%1 cannot be opened: %2").arg(port, serial_->errorString()));
        serial_.reset();
        return;
    }
    // The printer's own bytes (status, echoes) are dropped; the port holds only a few of them.
    serial_->setReadBufferSize(ReceiveBound);
    // DTR/DSR is not handed to the port: the program waits for DSR itself before each send.
    const bool set = serial_->setBaudRate(format.baud) && serial_->setParity(format.parity) &&
                     serial_->setDataBits(format.dataBits) && serial_->setStopBits(format.stopBits) &&
                     serial_->setFlowControl(state_.MSComm.Handshaking == 1 ? QSerialPort::SoftwareControl
                                                                            : QSerialPort::NoFlowControl);
    if (!set) {
        fail(QStringLiteral("%1 refuses the format %2: %3").arg(port, state_.MSComm.Settings, serial_->errorString()));
        return;
    }
    WaitMs(clock_, 200);
    serial_->clear(QSerialPort::AllDirections);

    if (serialReady()) {
        state_.SendError = false;
        return;
    }
    if (dsrUnknown_) {
        const QString why =
            QStringLiteral("%1 cannot report the DSR line, so the program cannot tell whether the printer is "
                           "ready. If the printer is connected and switched on, add the line COMDSR=Ignore to %2 "
                           "to send without waiting for DSR.")
                .arg(port, QString::fromLatin1(SettingsFileName));
        fail(why);
        observer_.setupProblem(why);
    } else {
        fail(QStringLiteral("%1: the printer is not ready (DSR is not asserted)").arg(port));
    }
}

void OutputChannel::openDevice()
{
    kind_ = Kind::Device;
    devicePath_ = PortDevices::parallel(state_.AppSettings, state_.AppSettings.LptPort);
    const QString port = QStringLiteral("LPT%1: (%2)").arg(state_.AppSettings.LptPort).arg(devicePath_);
    // A channel opened again without a close lets go of the device it had.
    if (deviceFd_ >= 0) {
        ::close(deviceFd_);
        deviceFd_ = -1;
    }
    // Never created: a missing device is an error, not a new file. Non-blocking, so a printer that
    // takes nothing cannot hold the program beyond the communication error timing.
    deviceFd_ =
        ::open(QFile::encodeName(devicePath_).constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (deviceFd_ < 0) {
        const int error = errno;
        fail(QStringLiteral("%1 cannot be opened: %2")
                 .arg(port, error == ENXIO ? QStringLiteral("no printer is reading it") : systemError(error)));
        return;
    }
    WaitMs(clock_, 200);
    state_.SendError = false;
}

void OutputChannel::openLan()
{
    kind_ = Kind::Lan;
    socket_.reset();
    lan_.drop(true);
    lanErrors_.clear();
    lanErrorSeen_ = false;
    WaitMs(clock_, 500);

    const SettingsRecord& s = state_.AppSettings;
    const QHostAddress address(quint32(s.LanIp[0]) << 24 | quint32(s.LanIp[1]) << 16 | quint32(s.LanIp[2]) << 8 |
                               quint32(s.LanIp[3]));
    const QString target = QStringLiteral("%1 port %2").arg(address.toString()).arg(s.LanSendPort);
    target_ = target;
    state_.DialogResult.clear();
    // 0.0.0.0 would reach this machine itself and a broadcast address no printer: refused as a
    // TCP control refuses an address it cannot connect to.
    if (address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::Broadcast)) {
        fail(QStringLiteral("%1 is not an address a printer can have").arg(address.toString()));
        return;
    }
    if (s.LanSendPort < 1 || s.LanSendPort > 65535) {
        fail(QStringLiteral("%1 is not a port a printer can listen on").arg(s.LanSendPort));
        return;
    }

    socket_ = std::make_unique<QTcpSocket>();
    // What the printer sends while the connection is made waits here, a few kilobytes at most.
    socket_->setReadBufferSize(ReceiveBound);
    connect(socket_.get(), &QTcpSocket::connected, this, &OutputChannel::onConnected);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &OutputChannel::onLanError);
    socket_->connectToHost(address, quint16(s.LanSendPort));
    for (int round = 0; round < LanConnectRounds; ++round) {
        WaitMs(clock_, 100);
        QCoreApplication::processEvents();
        // A connection the system cannot even start (no socket left) will not come in the rounds.
        if (socket_ && socket_->state() == QAbstractSocket::UnconnectedState &&
            (socket_->error() == QAbstractSocket::SocketResourceError ||
             socket_->error() == QAbstractSocket::UnsupportedSocketOperationError)) {
            fail(QStringLiteral("no connection to %1 can be made: %2").arg(target, socket_->errorString()));
            return;
        }
        // The tool's Ctrl+C ends the rounds at once; the program's Stop is not served here.
        if (observer_.stopRequested()) {
            state_.StopRequest = true;
            fail(QStringLiteral("stopped while connecting to %1").arg(target));
            return;
        }
        if (!state_.DialogResult.isEmpty()) {
            // From here on the connection is worked without Qt's socket, as every network send is.
            socket_->disconnect(this);
            const bool closedAlready = socket_->state() != QAbstractSocket::ConnectedState;
            const bool adopted = !closedAlready && lan_.adopt(*socket_);
            socket_.reset();
            if (closedAlready) {
                lanBroke(QStringLiteral("the printer closed the connection as soon as it was made"),
                         int(QAbstractSocket::RemoteHostClosedError),
                         QStringLiteral("The remote host closed the connection"));
                return;
            }
            if (!adopted) {
                fail(QStringLiteral("the connection to %1 cannot be used: %2").arg(target, systemError(lan_.error())));
                return;
            }
            lanAdopted_ = true;
            state_.SendError = false;
            return;
        }
    }
    explain(QStringLiteral("No printer answers at %1 within %2 seconds. Is it switched on and connected, and is its "
                           "address right (Set > Interface)?")
                .arg(target)
                .arg(LanConnectRounds * 100 / 1000));
    fail(QStringLiteral("no connection to %1 within %2 seconds").arg(target).arg(LanConnectRounds * 100 / 1000));
}

void OutputChannel::onConnected()
{
    state_.DialogResult = QStringLiteral("LAN");
    observer_.statusText(QStringLiteral("LAN Connected"));
    QCoreApplication::processEvents();
}

void OutputChannel::onLanError()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    // A failure the channel found first is told by the operation; the socket learning of it later
    // is no second report.
    if (!failure_.isEmpty())
        return;
    // Shown at the next yield: a send never stops for a message box.
    lanErrorSeen_ = true;
    const QString explanation = explainLanError(int(socket->error()));
    explain(explanation);
    lanErrors_.append({LanErrorText(int(socket->error()), socket->errorString()), explanation});
    if (lanErrors_.size() == 1)
        QMetaObject::invokeMethod(this, &OutputChannel::reportLanErrors, Qt::QueuedConnection);
}

void OutputChannel::lanBroke(const QString& why, int code, const QString& description)
{
    if (!lanErrorSeen_ && !state_.SendError) {
        lanErrorSeen_ = true;
        const QString explanation = explainLanError(code);
        explain(explanation);
        lanErrors_.append({LanErrorText(code, description), explanation});
        if (lanErrors_.size() == 1)
            QMetaObject::invokeMethod(this, &OutputChannel::reportLanErrors, Qt::QueuedConnection);
    }
    fail(why);
}

void OutputChannel::reportLanErrors()
{
    const auto errors = std::exchange(lanErrors_, {});
    for (const auto& [text, explanation] : errors)
        observer_.lanError(text, explanation);
}

// ---- Send ---------------------------------------------------------------------------------

void OutputChannel::SendHex(QStringView hex, Flow flow)
{
    const bool serialLine = kind_ == Kind::Serial;
    if (serialLine)
        waitForDsr();
    if (state_.SendError || state_.StopRequest)
        return;

    const QByteArray bytes = HexText::toBytes(hex);
    // A printer answers a real-time question wherever it stands, inside image data too: those
    // answers come back ahead of the one a question of ours waits for.
    if (!asking_)
        reader_.realTimeQuestionsInData(inData_.count(bytes));
    switch (kind_) {
    case Kind::File:
        sendFile(bytes);
        break;
    case Kind::Lan:
        sendLan(bytes, flow);
        break;
    case Kind::Serial:
    case Kind::Device:
        sendBytewise(bytes);
        break;
    case Kind::None:
        fail(QStringLiteral("the channel is not open"));
        break;
    }
    if (serialLine && !state_.SendError && !state_.StopRequest)
        drainSerial();
}

void OutputChannel::sendFile(const QByteArray& bytes)
{
    if (!file_) {
        fail(QStringLiteral("%1 is not open").arg(outputFilePath()));
        return;
    }
    // One write for the whole text: the file cannot tell bytes written one at a time from a block.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file_->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            fileFailed_ = true;
            fail(QStringLiteral("%1 cannot be written: %2").arg(outputFilePath(), file_->errorString()));
            return;
        }
        done += n;
        bytesSent_ += n;
    }
}

void OutputChannel::sendBytewise(const QByteArray& bytes)
{
    for (const char byte : bytes) {
        if (kind_ == Kind::Serial) {
            if (serialPending_.size() >= SerialBufferSize && !waitForSerialRoom())
                return;
            serialPending_.append(byte);
            ++bytesSent_;
            pumpSerial();
        } else if (!writeDeviceByte(byte)) {
            return;
        }
        if (state_.StopRequest || state_.SendError)
            return;
    }
}

bool OutputChannel::serialReady()
{
    if (!serial_ || !serial_->isOpen())
        return false;
    if (state_.AppSettings.ComIgnoreDsr)
        return true;
    const std::optional<bool> dsr = lines_->dataSetReady(*serial_);
    if (!dsr) {
        dsrUnknown_ = true;
        return false;
    }
    return *dsr;
}

void OutputChannel::waitForDsr()
{
    const auto start = clock_.now();
    bool ready = serialReady();
    while (!ready && !dsrUnknown_ && serial_ && !stopRequested() && !timedOut(start)) {
        poll(start);
        ready = serialReady();
    }
    if (!ready) {
        fail(dsrUnknown_ ? QStringLiteral("COM%1: (%2) cannot report the DSR line")
                               .arg(state_.MSComm.CommPort)
                               .arg(serialDevice_)
                         : QStringLiteral("COM%1: (%2): the printer was not ready (DSR) within %3 seconds")
                               .arg(state_.MSComm.CommPort)
                               .arg(serialDevice_)
                               .arg(state_.AppSettings.BusyTiming));
    }
}

// Hands what the driver takes of the serial control's buffer to it. False on a port error.
bool OutputChannel::pumpSerial()
{
    if (!serial_ || !serial_->isOpen()) {
        fail(QStringLiteral("COM%1: (%2) is closed").arg(state_.MSComm.CommPort).arg(serialDevice_));
        return false;
    }
    readSerial();
    const int fd = int(serial_->handle());
    while (!serialPending_.isEmpty()) {
        const ssize_t n = ::write(fd, serialPending_.constData(), size_t(serialPending_.size()));
        if (n > 0) {
            serialPending_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        fail(QStringLiteral("COM%1: (%2) failed: %3")
                 .arg(state_.MSComm.CommPort)
                 .arg(serialDevice_, systemError(n < 0 ? errno : EIO)));
        return false;
    }
    return true;
}

void OutputChannel::readSerial()
{
    char piece[1024];
    while (serial_ && serial_->bytesAvailable() > 0) {
        const qint64 n = serial_->read(piece, sizeof piece);
        if (n <= 0)
            break;
        received(piece, n);
    }
}

bool OutputChannel::waitForSerialRoom()
{
    const auto start = clock_.now();
    while (serialPending_.size() >= SerialBufferSize) {
        if (!pumpSerial())
            return false;
        if (serialPending_.size() < SerialBufferSize)
            break;
        if (stopRequested())
            return false;
        if (timedOut(start)) {
            explain(tookNothing());
            fail(QStringLiteral("COM%1: (%2) took no data for %3 seconds")
                     .arg(state_.MSComm.CommPort)
                     .arg(serialDevice_)
                     .arg(state_.AppSettings.BusyTiming));
            return false;
        }
        poll(start);
    }
    return true;
}

// Waits until every byte has left the port: the control's buffer and the driver's. The time-out
// counts from the last byte that left, so a slow line that keeps moving never fails.
void OutputChannel::drainSerial()
{
    auto start = clock_.now();
    qint64 left = -1;
    for (;;) {
        if (!pumpSerial())
            return;
        int queued = 0;
        const bool known = ::ioctl(int(serial_->handle()), TIOCOUTQ, &queued) == 0;
        if (serialPending_.isEmpty() && known && queued == 0)
            return;
        if (serialPending_.isEmpty() && queued < 0)
            return;
        const qint64 now = serialPending_.size() + std::max(queued, 0);
        if (left >= 0 && now < left)
            start = clock_.now();
        left = now;
        if (stopRequested())
            return;
        if (timedOut(start)) {
            fail(QStringLiteral("COM%1: (%2): the data did not leave the port within %3 seconds")
                     .arg(state_.MSComm.CommPort)
                     .arg(serialDevice_)
                     .arg(state_.AppSettings.BusyTiming));
            return;
        }
        poll(start);
    }
}

bool OutputChannel::writeDeviceByte(char byte)
{
    const QString port = QStringLiteral("LPT%1: (%2)").arg(state_.AppSettings.LptPort).arg(devicePath_);
    if (deviceFd_ < 0) {
        fail(QStringLiteral("%1 is not open").arg(port));
        return false;
    }
    const auto start = clock_.now();
    for (;;) {
        const ssize_t n = ::write(deviceFd_, &byte, 1);
        if (n == 1) {
            ++bytesSent_;
            return true;
        }
        const int error = n < 0 ? errno : EIO;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            fail(QStringLiteral("%1 failed: %2").arg(port, systemError(error)));
            return false;
        }
        if (stopRequested())
            return false;
        if (timedOut(start)) {
            explain(tookNothing());
            fail(QStringLiteral("%1 took no data for %2 seconds").arg(port).arg(state_.AppSettings.BusyTiming));
            return false;
        }
        poll(start);
    }
}

void OutputChannel::sendLan(const QByteArray& bytes, Flow flow)
{
    if (bytes.isEmpty())
        return;
    readLan();
    if (state_.SendError)
        return;
    if (!lan_.isOpen() || lan_.peerClosed()) {
        lanBroke(QStringLiteral("the connection to the printer is closed"), int(QAbstractSocket::RemoteHostClosedError),
                 QStringLiteral("The remote host closed the connection"));
        return;
    }
    pushLan(bytes, flow);
}

// Reads what the printer sent back: kept up to the limit asked for, dropped otherwise, sorted
// either way. A broken connection fails the send.
void OutputChannel::readLan()
{
    if (lan_.isOpen() && lan_.read() == LanConnection::Read::Failed)
        lanBroke(QStringLiteral("the connection to the printer broke: %1").arg(systemError(lan_.error())),
                 int(QAbstractSocket::NetworkError), systemError(lan_.error()));
}

// Hands the bytes to the system before the caller goes on, so that a wait that follows a send is
// a wait the printer sees. While the printer holds the data (XOFF) nothing goes out. False when
// the connection fails, a stop comes, or the printer takes nothing (or holds the data) for the
// communication error timing.
bool OutputChannel::pushLan(QByteArrayView bytes, Flow flow)
{
    auto start = clock_.now();
    qsizetype at = 0;
    for (;;) {
        readLan();
        if (state_.SendError)
            return false;
        const LanConnection::Write step = lan_.write(bytes.sliced(at), flow == Flow::PastXoff);
        if (step.state == LanConnection::Write::State::Failed) {
            lanBroke(QStringLiteral("the printer closed the connection: %1").arg(systemError(step.error)),
                     int(QAbstractSocket::RemoteHostClosedError), systemError(step.error));
            return false;
        }
        if (step.bytes > 0) {
            at += step.bytes;
            bytesSent_ += step.bytes;
            start = clock_.now();
            if (at == bytes.size())
                return true;
            continue;
        }
        if (stopRequested()) {
            fail(QStringLiteral("stopped while the printer had %1 bytes still to take")
                     .arg(bytes.size() - at + lan_.unacknowledged()));
            return false;
        }
        if (timedOut(start)) {
            explain(tookNothing());
            fail(lan_.held() ? QStringLiteral("the printer held the data back (XOFF) for %1 seconds")
                                   .arg(state_.AppSettings.BusyTiming)
                             : QStringLiteral("the printer took no data for %1 seconds")
                                   .arg(state_.AppSettings.BusyTiming));
            return false;
        }
        poll(start);
    }
}

// Waits until the printer has acknowledged every byte, so that closing drops nothing and a
// connection that broke on the way is reported, not taken for a success. The time-out counts from
// the last bytes the printer took: a slow printer that keeps taking never fails.
void OutputChannel::drainLan()
{
    if (!lan_.isOpen()) {
        lanBroke(QStringLiteral("the connection to the printer is closed"), int(QAbstractSocket::RemoteHostClosedError),
                 QStringLiteral("The remote host closed the connection"));
        return;
    }
    auto start = clock_.now();
    int left = -1;
    for (;;) {
        readLan();
        if (state_.SendError)
            return;
        const SocketDrain drain = lan_.drain();
        if (drain.state == SocketDrain::State::Broken) {
            lanBroke(QStringLiteral("the connection to the printer broke: %1").arg(systemError(drain.error)),
                     int(QAbstractSocket::NetworkError), systemError(drain.error));
            return;
        }
        if (drain.state == SocketDrain::State::Reset) {
            lanBroke(QStringLiteral("the printer reset the connection"), int(QAbstractSocket::RemoteHostClosedError),
                     QStringLiteral("The remote host closed the connection"));
            return;
        }
        if (drain.state == SocketDrain::State::Taken)
            return;
        const int unacknowledged = drain.left;
        if (left >= 0 && unacknowledged < left)
            start = clock_.now();
        left = unacknowledged;
        if (stopRequested()) {
            fail(QStringLiteral("stopped while the printer had %1 bytes still to take").arg(unacknowledged));
            return;
        }
        if (timedOut(start)) {
            explain(tookNothing());
            fail(QStringLiteral("the printer did not take the last %1 bytes within %2 seconds")
                     .arg(unacknowledged)
                     .arg(state_.AppSettings.BusyTiming));
            return;
        }
        poll(start);
    }
}

// ---- Answers ------------------------------------------------------------------------------

bool OutputChannel::canAnswer() const
{
    return (kind_ == Kind::Lan && lan_.isOpen()) || (kind_ == Kind::Serial && serial_) ||
           (kind_ == Kind::File && file_ && answerRecorder_);
}

// Takes in what the printer has sent so far, without waiting, on the channel's own receive path.
// False when the line failed or the printer closed the connection: no answer can come then.
bool OutputChannel::receiveAvailable()
{
    if (kind_ == Kind::Lan) {
        if (!lan_.isOpen()) {
            fail(QStringLiteral("the connection to the printer is closed"));
            return false;
        }
        readLan();
        if (lan_.peerClosed() && !state_.SendError && !reader_.hasAnswer()) {
            explain(QStringLiteral("%1 closed the connection before it answered. Switch it off and on, then try "
                                   "again.")
                        .arg(printerName()));
            fail(QStringLiteral("the printer closed the connection before it answered"));
        }
        return !state_.SendError;
    }
    if (kind_ == Kind::Serial && serial_ && serial_->isOpen()) {
        readSerial();
        // Without the event loop the port object learns of nothing new: read the line itself.
        char piece[1024];
        const int fd = int(serial_->handle());
        for (;;) {
            const ssize_t n = ::read(fd, piece, sizeof piece);
            if (n > 0) {
                received(piece, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            fail(QStringLiteral("COM%1: (%2) failed: %3")
                     .arg(state_.MSComm.CommPort)
                     .arg(serialDevice_, systemError(errno)));
            return false;
        }
    }
    fail(QStringLiteral("the channel is not open"));
    return false;
}

std::optional<QByteArray> OutputChannel::Ask(QStringView hex, const AnswerEnd& end, Flow flow)
{
    if (state_.SendError || state_.StopRequest)
        return std::nullopt;
    if (!canAnswer()) {
        fail(QStringLiteral("the printer's answers cannot come back over %1")
                 .arg(kind_ == Kind::File ? QStringLiteral("the output file") : QStringLiteral("a printer device")));
        return std::nullopt;
    }
    if (kind_ == Kind::File) {
        SendHex(hex);
        if (state_.SendError)
            return std::nullopt;
        std::optional<QByteArray> answer = answerRecorder_->answer(HexText::toBytes(hex), bytesSent_);
        if (!answer)
            fail(QStringLiteral("the question cannot be recorded to be asked later"));
        return answer;
    }
    // What the printer sent before the question (its own status, answers to questions in the
    // data) is sorted now, so that none of it is taken for this answer.
    if (!receiveAvailable())
        return std::nullopt;
    reader_.expect(end);
    asking_ = true;
    SendHex(hex, flow);
    asking_ = false;
    // A connection is no answer: the status line says what the program waits for.
    if (!askedYet_ && !state_.SendError) {
        askedYet_ = true;
        observer_.statusText(QStringLiteral("Waiting for the answer of %1").arg(printerName()));
    }
    return waitForAnswer();
}

std::optional<QByteArray> OutputChannel::ReadAnswer(const AnswerEnd& end)
{
    if (state_.SendError || state_.StopRequest)
        return std::nullopt;
    if (!canAnswer()) {
        fail(QStringLiteral("the printer's answers cannot come back over this interface"));
        return std::nullopt;
    }
    reader_.expect(end);
    return waitForAnswer();
}

qint64 OutputChannel::bytesTaken() const
{
    // The connection keeps what the printer acknowledged after it is let go of.
    return lanAdopted_ ? std::min(lan_.taken(), bytesSent_) : bytesSent_;
}

int OutputChannel::lanUnacknowledged() const
{
    return kind_ == Kind::Lan ? lan_.unacknowledged() : 0;
}

std::optional<QByteArray> OutputChannel::waitForAnswer()
{
    auto start = clock_.now();
    int unacknowledged = lanUnacknowledged();
    for (;;) {
        if (state_.SendError) {
            reader_.expectNothing();
            return std::nullopt;
        }
        const bool line = receiveAvailable();
        if (reader_.hasAnswer()) {
            reader_.expectNothing();
            if (!line)
                return std::nullopt;
            return reader_.takeAnswer();
        }
        if (!line) {
            reader_.expectNothing();
            return std::nullopt;
        }
        if (!reader_.failure().isEmpty()) {
            fail(reader_.failure());
            reader_.expectNothing();
            return std::nullopt;
        }
        if (stopRequested()) {
            fail(QStringLiteral("stopped while waiting for the printer's answer"));
            reader_.expectNothing();
            return std::nullopt;
        }
        // The printer answers once it has worked through everything before the question: while
        // it is still taking those bytes, the time allowed for its answer has not begun.
        const int left = lanUnacknowledged();
        if (left < unacknowledged)
            start = clock_.now();
        unacknowledged = left;
        if (left == 0 && timedOut(start)) {
            const int partial = reader_.partial();
            QString why =
                partial == 0
                    ? QStringLiteral("the printer did not answer within %1 seconds").arg(state_.AppSettings.BusyTiming)
                    : QStringLiteral("the printer's answer was cut short: %1 byte(s) within %2 seconds")
                          .arg(partial)
                          .arg(state_.AppSettings.BusyTiming);
            if (partial == 0 && reader_.strays() > 0)
                why += QStringLiteral("; it sent only %1 byte(s) that answer no question (%2)")
                           .arg(reader_.strays())
                           .arg(QString::fromLatin1(reader_.strayBytes().toHex(' ')).toUpper());
            explain(partial == 0
                        ? QStringLiteral("%1 did not answer within %2 seconds. Is it switched on and on line (cover "
                                         "closed, paper in)?")
                              .arg(printerName())
                              .arg(state_.AppSettings.BusyTiming)
                        : QStringLiteral("%1 began to answer, but its answer stopped short within %2 seconds. Try "
                                         "again; if it happens again, switch the printer off and on.")
                              .arg(printerName())
                              .arg(state_.AppSettings.BusyTiming));
            fail(why);
            reader_.expectNothing();
            return std::nullopt;
        }
        if (left > 0 && timedOut(start)) {
            explain(tookNothing());
            fail(QStringLiteral("the printer did not take the last %1 bytes before the question within %2 seconds")
                     .arg(left)
                     .arg(state_.AppSettings.BusyTiming));
            reader_.expectNothing();
            return std::nullopt;
        }
        poll(start);
    }
}

// During the closing wait: reads and drops what comes, and fails the operation when the printer
// resets the connection or it breaks. The printer closing it in good order, or saying nothing,
// is fine. False ends the wait: a stop.
bool OutputChannel::watchClosing()
{
    // Only a stop from outside ends the wait: the program's own Stop keeps it, as it keeps the
    // rest of its pacing.
    if (observer_.stopRequested()) {
        state_.StopRequest = true;
        if (!state_.SendError)
            fail(QStringLiteral("stopped while the printer closed the connection"));
        return false;
    }
    if (!lan_.isOpen() || lan_.peerClosed())
        return true;
    readLan();
    if (!lan_.isOpen() || state_.SendError)
        return true;
    if (const int error = lan_.closingError())
        fail(QStringLiteral("the connection to the printer broke as it closed: %1").arg(systemError(error)));
    return true;
}

// Drops the connection at once, with a reset: the system discards what it still holds for the
// printer instead of sending it on after the channel let go of it.
void OutputChannel::dropLan()
{
    lan_.drop(true);
    if (socket_ && socket_->socketDescriptor() >= 0) {
        resetOnClose(int(socket_->socketDescriptor()));
        socket_->abort();
    }
}

// ---- Close --------------------------------------------------------------------------------

void OutputChannel::CloseChannel()
{
    switch (kind_) {
    case Kind::File:
        if (file_) {
            if (fileFailed_) {
                file_->cancelWriting();
            } else if (!file_->commit()) {
                fail(QStringLiteral("%1 cannot be written: %2").arg(outputFilePath(), file_->errorString()));
            }
            file_.reset();
        }
        break;
    case Kind::Serial:
        if (serial_) {
            // Bytes the port took go out unless the operation stopped or failed; then they are
            // dropped, so that nothing more reaches the printer.
            if (!state_.SendError && !state_.StopRequest)
                drainSerial();
            if (state_.SendError || state_.StopRequest)
                serial_->clear(QSerialPort::Output);
            serial_->close();
            serial_.reset();
        }
        serialPending_.clear();
        break;
    case Kind::Device:
        if (deviceFd_ >= 0) {
            ::close(deviceFd_);
            deviceFd_ = -1;
        }
        break;
    case Kind::Lan:
        closeLan();
        break;
    case Kind::None:
        break;
    }
    kind_ = Kind::None;
}

// Waits until the printer took every byte, half-closes, yields once and spends the closing wait
// watching the connection. It is let go of with a reset after a failure or a stop.
void OutputChannel::closeLan()
{
    if (lan_.isOpen()) {
        if (!state_.SendError && !stopRequested())
            drainLan();
        readLan();
        if (!state_.SendError && !state_.StopRequest)
            lan_.finishSending();
        else
            dropLan();
    }
    // A connection that was never made.
    socket_.reset();
    QCoreApplication::processEvents();
    clock_.sleepWatching(LanClosingWait, ClosingWatchStep, [this] { return watchClosing(); });
    // A printer that closed its side and then reset the connection is seen here too.
    if (lan_.isOpen() && !state_.SendError && !state_.StopRequest) {
        if (const int error = lan_.closingError())
            fail(QStringLiteral("the connection to the printer broke as it closed: %1").arg(systemError(error)));
    }
    lan_.drop(state_.SendError || state_.StopRequest);
}

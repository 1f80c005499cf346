#include "printer/link/LanTransport.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "printer/link/OutputChannel.h"
#include "printer/link/SocketDrain.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

using namespace std::chrono_literals;

namespace {

constexpr int ConnectRounds = 50;
constexpr auto ClosingWait = 1000ms;
constexpr auto ClosingWatchStep = 10ms;

const QString& remoteClosed()
{
    static const QString text = QStringLiteral("The remote host closed the connection");
    return text;
}

} // namespace

LanTransport::LanTransport(ChannelHost& host, qsizetype receiveBound)
    : ChannelTransport(host), receiveBound_(receiveBound), lan_(host.reader())
{
    lan_.setTap([this](QByteArrayView bytes) { host_.keep(bytes); });
}

LanTransport::~LanTransport()
{
    // The socket's last signals find no transport to tell.
    if (socket_)
        socket_->disconnect();
    lan_.drop(true);
}

QString LanTransport::printerName() const
{
    return QStringLiteral("the printer at %1").arg(target_);
}

QString LanTransport::plainFailure(const QString& failure) const
{
    return sentence(QStringLiteral("The send to the printer at %1 failed: %2").arg(target_, failure));
}

std::chrono::milliseconds LanTransport::pollStep() const
{
    // A network socket drains far faster than a line.
    return 1ms;
}

void LanTransport::open()
{
    AppState& state = host_.state();
    WaitMs(host_.clock(), 500);

    const SettingsRecord& s = state.AppSettings;
    const QHostAddress address(quint32(s.LanIp[0]) << 24 | quint32(s.LanIp[1]) << 16 | quint32(s.LanIp[2]) << 8 |
                               quint32(s.LanIp[3]));
    const QString target = QStringLiteral("%1 port %2").arg(address.toString()).arg(s.LanSendPort);
    target_ = target;
    state.DialogResult.clear();
    // 0.0.0.0 would reach this machine itself and a broadcast address no printer: refused as a
    // TCP control refuses an address it cannot connect to.
    if (address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::Broadcast)) {
        host_.fail(QStringLiteral("%1 is not an address a printer can have").arg(address.toString()));
        return;
    }
    if (s.LanSendPort < 1 || s.LanSendPort > 65535) {
        host_.fail(QStringLiteral("%1 is not a port a printer can listen on").arg(s.LanSendPort));
        return;
    }

    socket_ = std::make_unique<QTcpSocket>();
    // What the printer sends while the connection is made waits here, a few kilobytes at most.
    socket_->setReadBufferSize(receiveBound_);
    QObject::connect(socket_.get(), &QTcpSocket::connected, socket_.get(), [this] { onConnected(); });
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, socket_.get(), [this] { onSocketError(); });
    socket_->connectToHost(address, quint16(s.LanSendPort));
    for (int round = 0; round < ConnectRounds; ++round) {
        WaitMs(host_.clock(), 100);
        QCoreApplication::processEvents();
        // A connection the system cannot even start (no socket left) will not come in the rounds.
        if (socket_ && socket_->state() == QAbstractSocket::UnconnectedState &&
            (socket_->error() == QAbstractSocket::SocketResourceError ||
             socket_->error() == QAbstractSocket::UnsupportedSocketOperationError)) {
            host_.fail(QStringLiteral("no connection to %1 can be made: %2").arg(target, socket_->errorString()));
            return;
        }
        // The tool's Ctrl+C ends the rounds at once; the program's Stop is not served here.
        if (host_.observer().stopRequested()) {
            state.StopRequest = true;
            host_.fail(QStringLiteral("stopped while connecting to %1").arg(target));
            return;
        }
        if (!state.DialogResult.isEmpty()) {
            // From here on the connection is worked without Qt's socket, as every network send is.
            socket_->disconnect();
            const bool closedAlready = socket_->state() != QAbstractSocket::ConnectedState;
            const bool adopted = !closedAlready && lan_.adopt(*socket_);
            socket_.reset();
            if (closedAlready) {
                broke(QStringLiteral("the printer closed the connection as soon as it was made"),
                      int(QAbstractSocket::RemoteHostClosedError), remoteClosed());
                return;
            }
            if (!adopted) {
                host_.fail(
                    QStringLiteral("the connection to %1 cannot be used: %2").arg(target, systemError(lan_.error())));
                return;
            }
            adopted_ = true;
            state.SendError = false;
            return;
        }
    }
    host_.explain(QStringLiteral("No printer answers at %1 within %2 seconds. Is it switched on and connected, and is "
                                 "its address right (Set > Interface)?")
                      .arg(target)
                      .arg(ConnectRounds * 100 / 1000));
    host_.fail(QStringLiteral("no connection to %1 within %2 seconds").arg(target).arg(ConnectRounds * 100 / 1000));
}

void LanTransport::onConnected()
{
    host_.state().DialogResult = QStringLiteral("LAN");
    host_.observer().statusText(QStringLiteral("LAN Connected"));
    QCoreApplication::processEvents();
}

void LanTransport::onSocketError()
{
    // A failure the channel found first is told by the operation; the socket learning of it later
    // is no second report.
    if (!socket_ || host_.failed())
        return;
    // Shown at the next yield: a send never stops for a message box.
    const int code = int(socket_->error());
    const QString explanation = explainError(code);
    host_.explain(explanation);
    host_.lanError(LanErrorText(code, socket_->errorString()), explanation);
}

// A socket's error in a shop owner's words, by what the channel was doing when it came.
QString LanTransport::explainError(int code) const
{
    switch (QAbstractSocket::SocketError(code)) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("No printer answers at %1. Is it switched on and connected?").arg(target_);
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        if (host_.state().DialogResult.isEmpty())
            return QStringLiteral("%1 cannot be reached. Is the printer switched on and on this network, and is its "
                                  "address right (Set > Interface)?")
                .arg(target_);
        break;
    default:
        break;
    }
    if (host_.reader().expecting())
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

void LanTransport::broke(const QString& why, int code, const QString& description)
{
    if (!host_.lanErrorSeen() && !host_.state().SendError) {
        const QString explanation = explainError(code);
        host_.explain(explanation);
        host_.lanError(LanErrorText(code, description), explanation);
    }
    host_.fail(why);
}

// ---- Send ---------------------------------------------------------------------------------

void LanTransport::send(const QByteArray& bytes, Flow flow)
{
    if (bytes.isEmpty())
        return;
    read();
    if (host_.state().SendError)
        return;
    if (!lan_.isOpen() || lan_.peerClosed()) {
        broke(QStringLiteral("the connection to the printer is closed"), int(QAbstractSocket::RemoteHostClosedError),
              remoteClosed());
        return;
    }
    push(bytes, flow);
}

// Reads what the printer sent back: kept up to the limit asked for, dropped otherwise, sorted
// either way. A broken connection fails the send.
void LanTransport::read()
{
    if (lan_.isOpen() && lan_.read() == LanConnection::Read::Failed)
        broke(QStringLiteral("the connection to the printer broke: %1").arg(systemError(lan_.error())),
              int(QAbstractSocket::NetworkError), systemError(lan_.error()));
}

// Hands the bytes to the system before the caller goes on, so that a wait that follows a send is
// a wait the printer sees. While the printer holds the data (XOFF) nothing goes out. False when
// the connection fails, a stop comes, or the printer takes nothing (or holds the data) for the
// communication error timing.
bool LanTransport::push(QByteArrayView bytes, Flow flow)
{
    auto start = host_.clock().now();
    qsizetype at = 0;
    for (;;) {
        read();
        if (host_.state().SendError)
            return false;
        const LanConnection::Write step = lan_.write(bytes.sliced(at), flow == Flow::PastXoff);
        if (step.state == LanConnection::Write::State::Failed) {
            broke(QStringLiteral("the printer closed the connection: %1").arg(systemError(step.error)),
                  int(QAbstractSocket::RemoteHostClosedError), systemError(step.error));
            return false;
        }
        if (step.bytes > 0) {
            at += step.bytes;
            host_.sent(step.bytes);
            if (flow == Flow::WaitForXon)
                answersBeforeData_ = host_.reader().answersTaken();
            start = host_.clock().now();
            if (at == bytes.size())
                return true;
            continue;
        }
        if (host_.stopRequested()) {
            host_.fail(QStringLiteral("stopped while the printer had %1 bytes still to take")
                           .arg(bytes.size() - at + lan_.unacknowledged()));
            return false;
        }
        if (host_.timedOut(start)) {
            host_.explain(lan_.held() ? heldBack() : tookNothing());
            host_.fail(lan_.held() ? QStringLiteral(
                                         "the printer held the data back (XOFF) for %1 seconds after taking %2 bytes")
                                         .arg(busySeconds())
                                         .arg(lan_.taken())
                                   : QStringLiteral("the printer took no data for %1 seconds").arg(busySeconds()));
            return false;
        }
        poll(start);
    }
}

// Waits until the printer has acknowledged every byte, so that closing drops nothing and a
// connection that broke on the way is reported, not taken for a success. The time-out counts from
// the last bytes the printer took: a slow printer that keeps taking never fails.
void LanTransport::drain()
{
    if (!lan_.isOpen()) {
        broke(QStringLiteral("the connection to the printer is closed"), int(QAbstractSocket::RemoteHostClosedError),
              remoteClosed());
        return;
    }
    auto start = host_.clock().now();
    int left = -1;
    for (;;) {
        read();
        if (host_.state().SendError)
            return;
        const SocketDrain drain = lan_.drain();
        if (drain.state == SocketDrain::State::Broken) {
            broke(QStringLiteral("the connection to the printer broke: %1").arg(systemError(drain.error)),
                  int(QAbstractSocket::NetworkError), systemError(drain.error));
            return;
        }
        if (drain.state == SocketDrain::State::Reset) {
            broke(QStringLiteral("the printer reset the connection"), int(QAbstractSocket::RemoteHostClosedError),
                  remoteClosed());
            return;
        }
        // A printer that still holds the data back has not taken it: it may be off line with every
        // byte unprinted in its buffer. The send is done once it says XON, or once it answered a
        // question asked after the data, which it could answer only after working through it.
        if (drain.state == SocketDrain::State::Taken &&
            (!lan_.held() || host_.reader().answersTaken() > answersBeforeData_))
            return;
        const int unacknowledged = drain.left;
        if (left >= 0 && unacknowledged < left)
            start = host_.clock().now();
        left = unacknowledged;
        if (unacknowledged == 0 && host_.timedOut(start)) {
            host_.explain(heldBack());
            host_.fail(QStringLiteral("the printer held the data back (XOFF) for %1 seconds after taking %2 bytes")
                           .arg(busySeconds())
                           .arg(lan_.sent()));
            return;
        }
        if (host_.stopRequested()) {
            host_.fail(QStringLiteral("stopped while the printer had %1 bytes still to take").arg(unacknowledged));
            return;
        }
        if (host_.timedOut(start)) {
            host_.explain(tookNothing());
            host_.fail(QStringLiteral("the printer did not take the last %1 bytes within %2 seconds")
                           .arg(unacknowledged)
                           .arg(busySeconds()));
            return;
        }
        poll(start);
    }
}

// ---- Answers ------------------------------------------------------------------------------

bool LanTransport::receive()
{
    if (!lan_.isOpen()) {
        host_.fail(QStringLiteral("the connection to the printer is closed"));
        return false;
    }
    read();
    if (lan_.peerClosed() && !host_.state().SendError && !host_.reader().hasAnswer()) {
        host_.explain(QStringLiteral("%1 closed the connection before it answered. Switch it off and on, then try "
                                     "again.")
                          .arg(printerName()));
        host_.fail(QStringLiteral("the printer closed the connection before it answered"));
    }
    return !host_.state().SendError;
}

qint64 LanTransport::taken(qint64 sent) const
{
    // The connection keeps what the printer acknowledged after it is let go of.
    return adopted_ ? std::min(lan_.taken(), sent) : sent;
}

// ---- Close --------------------------------------------------------------------------------

// Drops the connection at once, with a reset: the system discards what it still holds for the
// printer instead of sending it on after the channel let go of it.
void LanTransport::drop()
{
    lan_.drop(true);
    if (socket_ && socket_->socketDescriptor() >= 0) {
        resetOnClose(int(socket_->socketDescriptor()));
        socket_->abort();
    }
}

// During the closing wait: reads and drops what comes, and fails the operation when the printer
// resets the connection or it breaks. The printer closing it in good order, or saying nothing,
// is fine. False ends the wait: a stop.
bool LanTransport::watchClosing()
{
    AppState& state = host_.state();
    // Only a stop from outside ends the wait: the program's own Stop keeps it, as it keeps the
    // rest of its pacing.
    if (host_.observer().stopRequested()) {
        state.StopRequest = true;
        if (!state.SendError)
            host_.fail(QStringLiteral("stopped while the printer closed the connection"));
        return false;
    }
    if (!lan_.isOpen() || lan_.peerClosed())
        return true;
    read();
    if (!lan_.isOpen() || state.SendError)
        return true;
    if (const int error = lan_.closingError())
        host_.fail(QStringLiteral("the connection to the printer broke as it closed: %1").arg(systemError(error)));
    return true;
}

// Waits until the printer took every byte, half-closes, yields once and spends the closing wait
// watching the connection. It is let go of with a reset after a failure or a stop.
void LanTransport::close()
{
    AppState& state = host_.state();
    if (lan_.isOpen()) {
        if (!state.SendError && !host_.stopRequested())
            drain();
        read();
        if (!state.SendError && !state.StopRequest)
            lan_.finishSending();
        else
            drop();
    }
    // A connection that was never made.
    socket_.reset();
    QCoreApplication::processEvents();
    host_.clock().sleepWatching(ClosingWait, ClosingWatchStep, [this] { return watchClosing(); });
    // A printer that closed its side and then reset the connection is seen here too.
    if (lan_.isOpen() && !state.SendError && !state.StopRequest) {
        if (const int error = lan_.closingError())
            host_.fail(QStringLiteral("the connection to the printer broke as it closed: %1").arg(systemError(error)));
    }
    lan_.drop(state.SendError || state.StopRequest);
}

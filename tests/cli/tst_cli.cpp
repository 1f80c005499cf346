// The command-line tool as a script runs it: a process of its own, its exit code, stdout and
// stderr. Where the program does the same work, the program runs here in-process and both must
// leave the same bytes.
#include "DialogDriver.h"
#include "DotArt.h"
#include "LoopbackPrinter.h"
#include "MainFixture.h"
#include "PrinterRange.h"
#include "TestPictures.h"
#include "TestWorkFolder.h"
#include "ToolRun.h"
#include "XoffRelay.h"

#include "bitimage/BitImageFile.h"
#include "bitimage/DlgSave.h"
#include "printer/ops/DlgNVOut.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Tool = QStringLiteral(QM_TOOL);
const QString Samples = QStringLiteral(QM_SAMPLES);

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out += char(v);
    return out;
}

// A 24 x 24 bit image file written out by hand: column 0 black, then the diagonal from the
// top-left corner.
const QByteArray Diagonal24 = "Quellomandrite    12-01-2026\r\n0303\r\n"
                              "FFFFFF\r\n400000\r\n200000\r\n100000\r\n080000\r\n040000\r\n020000\r\n010000\r\n"
                              "008000\r\n004000\r\n002000\r\n001000\r\n000800\r\n000400\r\n000200\r\n000100\r\n"
                              "000080\r\n000040\r\n000020\r\n000010\r\n000008\r\n000004\r\n000002\r\n000001\r\n";

// The FS q of that one image, and the NV print of image 1 that follows a batch.
const QByteArray Diagonal24Batch = bytes({0x1C, 0x71, 0x01, 0x03, 0x00, 0x03, 0x00}) +
                                   QByteArray::fromHex("FFFFFF400000200000100000080000040000020000010000"
                                                       "008000004000002000001000000800000400000200000100"
                                                       "000080000040000020000010000008000004000002000001");
const QByteArray PrintImage1 =
    "\nNV BitImage = 1\n" + bytes({0x1C, 0x70, 0x01, 0x00}) + "\n\n" + QByteArray(11, '\n') + bytes({0x1B, 0x69});

// A chessboard of 8 x 8 squares, the top-left one black, for the program and the tool alike.
BitImage chessboard(int width, int height)
{
    BitImage dots(width, height);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            dots.setDot(x, y, (x / 8 + y / 8) % 2 == 0);
    }
    return dots;
}

// The program's File > Open and Save as, driven as the operator does.
void openAndSaveAs(MainFixture& f, const QString& picture, const QString& name)
{
    f.fileDialog.setNextFileName(picture);
    f.trigger("FileOpen");
    QVERIFY2(!f.state().PictureFileName.isEmpty(), qPrintable(f.main().statusText()));
    WhenDialogOpens<DlgSave> driver([name](DlgSave* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("TxtFileName"));
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    f.trigger("FileSaveNew");
    QVERIFY(driver.seen());
}

void clickEntry(MainFixture& f, QListWidget* list, const QString& name)
{
    const auto items = list->findItems(name, Qt::MatchFixedString);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.constFirst()).center());
    Q_UNUSED(f);
}

// The tool's virtual printer as a process on a free loopback port.
class PrinterProcess
{
public:
    explicit PrinterProcess(const QString& outFolder, const QStringList& options = {})
    {
        process_.start(Tool, QStringList{QStringLiteral("printer"), QStringLiteral("--listen"),
                                         QStringLiteral("127.0.0.1:0"), QStringLiteral("--out"), outFolder} +
                                 options);
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && !output_.contains('\n') && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            output_ += process_.readAllStandardOutput();
        }
        const QByteArray first = output_.left(output_.indexOf('\n'));
        const QByteArray prefix = "listening on 127.0.0.1:";
        if (first.startsWith(prefix))
            port_ = quint16(first.mid(prefix.size(), first.indexOf(',') - prefix.size()).toUInt());
    }
    ~PrinterProcess() { stop(); }

    quint16 port() const { return port_; }

    // Waits until the printer has reported `count` receipts; their paths.
    QStringList waitForReceipts(int count)
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && receipts().size() < count) {
            process_.waitForReadyRead(100);
            output_ += process_.readAllStandardOutput();
        }
        return receipts();
    }
    QByteArray output() const { return output_; }
    // Waits until the printer's report holds text.
    bool waitForOutput(const QByteArray& text)
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && !output_.contains(text)) {
            process_.waitForReadyRead(100);
            output_ += process_.readAllStandardOutput();
        }
        return output_.contains(text);
    }
    // Waits until the printer's report matches; the match.
    QRegularExpressionMatch waitForMatch(const QRegularExpression& pattern)
    {
        QDeadlineTimer deadline(20000);
        QRegularExpressionMatch match = pattern.match(QString::fromUtf8(output_));
        while (!deadline.hasExpired() && !match.hasMatch()) {
            process_.waitForReadyRead(100);
            output_ += process_.readAllStandardOutput();
            match = pattern.match(QString::fromUtf8(output_));
        }
        return match;
    }

    // Ends it as `make run` does, with SIGTERM; true when it ended cleanly.
    bool stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
        ::kill(pid_t(process_.processId()), SIGTERM);
        const bool ended = process_.waitForFinished(20000);
        output_ += process_.readAllStandardOutput();
        return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    QStringList receipts() const
    {
        QStringList out;
        for (const QByteArray& line : output_.split('\n')) {
            if (line.startsWith("receipt "))
                out << QString::fromUtf8(line.mid(8));
        }
        return out;
    }

    QProcess process_;
    QByteArray output_;
    quint16 port_ = 0;
};

// A pseudo-terminal: a serial line for the tool, or a terminal for its stderr.
class Pty
{
public:
    Pty()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0)
            name_ = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        ::close(master_);
        ::close(slave_);
    }
    QString name() const { return name_; }
    QByteArray readAll() const
    {
        QByteArray all;
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
            all.append(buffer, n);
        ::fcntl(master_, F_SETFL, flags);
        return all;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString name_;
};

// The dots of a picture as rows of '#' (black) and '.' (white), '?' for anything else.
QStringList art(const QImage& picture, const QRect& area)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QStringList rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QString row;
        for (int x = area.left(); x <= area.right(); ++x)
            row += rgb.pixel(x, y) == qRgb(0, 0, 0) ? u'#' : rgb.pixel(x, y) == qRgb(255, 255, 255) ? u'.' : u'?';
        rows << row;
    }
    return rows;
}

// The rows of Diagonal24 as GS ( L function 67 carries them: column 0 black, then the diagonal.
const QByteArray Diagonal24Rows = QByteArray::fromHex("800000C00000A00000900000880000840000820000810000"
                                                      "808000804000802000801000800800800400800200800100"
                                                      "800080800040800020800010800008800004800002800001");

// Function 67 of Diagonal24 under a key: 11 body bytes before the 72 row bytes, 83 = 53 00.
QByteArray diagonal24Definition(const char* key)
{
    return bytes({0x1D, 0x28, 0x4C, 0x53, 0x00, 0x30, 0x43, 0x30, key[0], key[1], 0x01, 0x18, 0x00, 0x18, 0x00, 0x31}) +
           Diagonal24Rows;
}

// The receipt rows of Diagonal24 printed at the left edge of paper 576 dots wide.
QStringList diagonal24Art()
{
    QStringList rows;
    for (int y = 0; y < 24; ++y) {
        QString row(576, u'.');
        row[0] = u'#';
        row[y] = u'#';
        rows << row;
    }
    return rows;
}

// Whether the process catches SIGINT (its handler is in place), waited for up to two seconds.
bool catchesSigint(qint64 pid)
{
    QDeadlineTimer deadline(2000);
    do {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGINT - 1)) & 1)
                return true;
        }
        QThread::msleep(1);
    } while (!deadline.hasExpired());
    return false;
}

// The commands the tool's help lists: the indented names after "Commands:", up to a blank line.
QStringList toolCommands(const QByteArray& help)
{
    QStringList commands;
    const qsizetype start = help.indexOf("\nCommands:\n");
    if (start < 0)
        return commands;
    const QList<QByteArray> lines = help.mid(start + 11).split('\n');
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            break;
        commands << QString::fromUtf8(line.trimmed().split(' ').constFirst());
    }
    return commands;
}

// The options a command's help lists: those of its usage lines (from "Usage:" to the first blank
// line) and those that begin a line after two blanks ("  -o, --output NAME ..."). The prose in
// between may name another command's options, and is not read.
QStringList helpOptions(const QByteArray& help)
{
    static const QRegularExpression inUsage(QStringLiteral("(?:^|[\\s\\[|])(--?[a-z][a-z0-9-]*)"));
    static const QRegularExpression optionLine(QStringLiteral("^  (?:(-[a-z]), )?(--?[a-z][a-z0-9-]*)"));
    QStringList options;
    bool usage = false;
    for (const QString& line : QString::fromUtf8(help).split(u'\n')) {
        if (line.startsWith(QStringLiteral("Usage:")))
            usage = true;
        else if (line.isEmpty())
            usage = false;
        if (usage) {
            for (const QRegularExpressionMatch& m : inUsage.globalMatch(line))
                options << m.captured(1);
        } else if (const QRegularExpressionMatch m = optionLine.match(line); m.hasMatch()) {
            if (m.hasCaptured(1))
                options << m.captured(1);
            options << m.captured(2);
        }
    }
    options.removeDuplicates();
    return options;
}

// The error of the tool when it is given a command and one option alone, run in folder as its
// home: how it takes an option it does not know shows there.
QByteArray errorOfOption(const QString& command, const QString& option, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder);
    process.setProcessEnvironment(environment);
    process.start(Tool, {command, option});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return "did not end";
    }
    return process.readAllStandardError();
}

// The tool's manual page (unpacked) and bash completion, made into folder by the script that
// makes them for the package.
bool makeToolDocs(const QString& folder, QByteArray* manualPage, QString* completion, QString* error)
{
    const QString man = folder + QStringLiteral("/quellomandrite-cli.1.gz");
    *completion = folder + QStringLiteral("/quellomandrite-cli");
    QProcess cmake;
    cmake.start(QStringLiteral(QM_CMAKE),
                {QStringLiteral("-DTOOL=") + Tool, QStringLiteral("-DVERSION=1.5"),
                 QStringLiteral("-DCOMPLETION_IN=" QM_COMPLETION_IN), QStringLiteral("-DMAN_OUT=") + man,
                 QStringLiteral("-DCOMPLETION_OUT=") + *completion, QStringLiteral("-P"), QStringLiteral(QM_CLI_DOCS)});
    if (!cmake.waitForFinished(120000) || cmake.exitCode() != 0) {
        *error = QString::fromUtf8(cmake.readAllStandardError());
        return false;
    }
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), man});
    if (!gzip.waitForFinished() || gzip.exitCode() != 0) {
        *error = QString::fromUtf8(gzip.readAllStandardError());
        return false;
    }
    *manualPage = gzip.readAllStandardOutput();
    return true;
}

// What the completion offers, sorted, when the last of words is being completed after
// "quellomandrite-cli". bash runs it with small stand-ins for bash-completion's helpers: the
// files on offer are those of a fixed set that the pattern asked for takes, a folder for -d.
QStringList completions(const QString& completion, const QStringList& words)
{
    static const char* script = R"(shopt -s extglob
_init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${words[cword]}; prev=${words[cword-1]}; }
_filedir() {
    if [[ $1 == -d ]]; then COMPREPLY=(folder/); return; fi
    local f
    for f in BAKERY.DAT logo.png photo.JPG notes.txt; do
        if [[ -z $1 || $f == *.$1 ]]; then COMPREPLY+=("$f"); fi
    done
}
compopt() { :; }
source "$1"
shift
COMP_WORDS=(quellomandrite-cli "$@")
COMP_CWORD=$#
COMPREPLY=()
_quellomandrite_cli
printf '%s\n' "${COMPREPLY[@]}"
)";
    QProcess bash;
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), QString::fromUtf8(script), QStringLiteral("completion"), completion} +
                   words);
    if (!bash.waitForFinished() || bash.exitCode() != 0)
        return {QStringLiteral("bash failed: ") + QString::fromUtf8(bash.readAllStandardError())};
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

// The section of a command in the manual page, its roff escapes undone.
QString manualSection(const QByteArray& page, const QString& command)
{
    QString text = QString::fromUtf8(page);
    const QString head = QStringLiteral(".SS ") + command + u'\n';
    const qsizetype start = text.indexOf(head);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(QStringLiteral("\n.S"), start + head.size());
    return text.mid(start, end < 0 ? -1 : end - start)
        .replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QStringLiteral("\\&"), QString())
        .replace(QStringLiteral("\\e"), QStringLiteral("\\"));
}

// A loopback relay between the tool and a printer that ends the tool with SIGKILL once `killAt`
// bytes of the tool have reached the printer (and, with `afterAnswer`, once the printer has answered
// what they asked; its answer then goes no further). Nothing past that point reaches the printer.
// When the tool is gone, its connection to the printer is closed (`reset`: reset) as the killed
// tool's system closes it. Without a killAt it passes everything and records when the printer
// answered: the tool's bytes so far at each answer.
class KillingRelay final : public QObject
{
public:
    KillingRelay(quint16 printerPort, qint64 killAt = -1, bool afterAnswer = false, bool reset = false)
        : printerPort_(printerPort), killAt_(killAt), afterAnswer_(afterAnswer), reset_(reset)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, &KillingRelay::accept);
    }

    quint16 port() const { return server_.serverPort(); }
    void setTool(qint64 pid) { pid_ = pid; }
    // What the tool sent that reached the printer, and the count of those bytes at each answer.
    QByteArray forwarded() const { return forwarded_; }
    QList<qint64> answeredAt() const { return answeredAt_; }
    bool killed() const { return killed_; }
    bool printerSideClosed() const { return printer_ && printer_->state() == QAbstractSocket::UnconnectedState; }

private:
    void accept()
    {
        tool_ = server_.nextPendingConnection();
        printer_ = new QTcpSocket(this);
        connect(printer_, &QTcpSocket::connected, this, [this] {
            connect(tool_, &QTcpSocket::readyRead, this, &KillingRelay::fromTool);
            connect(tool_, &QTcpSocket::disconnected, this, &KillingRelay::toolGone);
            if (killAt_ == 0 && !afterAnswer_)
                kill();
            fromTool();
        });
        connect(printer_, &QTcpSocket::readyRead, this, &KillingRelay::fromPrinter);
        printer_->connectToHost(QHostAddress::LocalHost, printerPort_);
    }

    void fromTool()
    {
        QByteArray piece = tool_->readAll();
        if (killAt_ >= 0)
            piece = piece.left(std::max<qint64>(killAt_ - forwarded_.size(), 0));
        if (piece.isEmpty() || !printer_)
            return;
        forwarded_ += piece;
        printer_->write(piece);
        printer_->flush();
        if (killAt_ >= 0 && forwarded_.size() >= killAt_ && !afterAnswer_)
            kill();
    }

    void fromPrinter()
    {
        const QByteArray answer = printer_->readAll();
        answeredAt_.append(forwarded_.size());
        if (killAt_ >= 0 && forwarded_.size() >= killAt_) {
            // The answer to the last question that went through: the tool waits for it in vain.
            if (afterAnswer_)
                kill();
            return;
        }
        if (tool_ && tool_->state() == QAbstractSocket::ConnectedState)
            tool_->write(answer);
    }

    void kill()
    {
        if (killed_ || pid_ <= 0)
            return;
        killed_ = true;
        ::kill(pid_t(pid_), SIGKILL);
    }

    void toolGone()
    {
        if (!printer_)
            return;
        printer_->flush();
        if (reset_ && printer_->socketDescriptor() >= 0) {
            const linger now{1, 0};
            ::setsockopt(int(printer_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            printer_->abort();
        } else {
            printer_->disconnectFromHost();
        }
    }

    QTcpServer server_;
    quint16 printerPort_;
    qint64 killAt_;
    bool afterAnswer_;
    bool reset_;
    qint64 pid_ = 0;
    QTcpSocket* tool_ = nullptr;
    QTcpSocket* printer_ = nullptr;
    QByteArray forwarded_;
    QList<qint64> answeredAt_;
    bool killed_ = false;
};

// Where the first NV definition starts in what the tool sent: FS q in the bit image set, GS ( L or
// GS 8 L function 67 in the graphics set; -1 when there is none.
qsizetype definitionAt(const QByteArray& sent)
{
    for (qsizetype i = 0; i + 8 < sent.size(); ++i) {
        if (sent[i] == 0x1C && sent[i + 1] == 'q')
            return i;
        if (sent[i] == 0x1D && sent[i + 1] == '(' && sent[i + 2] == 'L' && sent[i + 5] == 0x30 && sent[i + 6] == 0x43)
            return i;
        if (sent[i] == 0x1D && sent[i + 1] == '8' && sent[i + 2] == 'L' && sent[i + 7] == 0x30 && sent[i + 8] == 0x43)
            return i;
    }
    return -1;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertMatchesOpenAndSaveAs_data()
    {
        QTest::addColumn<QString>("picture"); // in the samples, or made by the test
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("sizeLine");

        const QStringList none;
        const QByteArray defaults;
        QTest::newRow("PNG with transparency") << "corner-bakery.png" << none << defaults << QByteArray("190C");
        QTest::newRow("24-bit BMP") << "harbour-fish.bmp" << none << defaults << QByteArray("2810");
        QTest::newRow("GIF in colours") << "green-grocer.gif" << none << defaults << QByteArray("1613");
        QTest::newRow("JPEG photograph") << "photo.jpg" << none << defaults << QByteArray("0F0C");
        QTest::newRow("16 x 16 icon") << "small.ico" << none << defaults << QByteArray("0303");
        QTest::newRow("1000 x 2100, cropped") << "large.png" << none << defaults << QByteArray("68FA");
        QTest::newRow("auto size off") << "harbour-fish.bmp" << QStringList{"--no-auto-size"} << defaults
                                       << QByteArray("2018");
        QTest::newRow("fixed size") << "photo.jpg" << QStringList{"--size", "320x64"}
                                    << QByteArray("Quellomandrite    12-16-2026\r\nBIWidth=320\r\nBIHeight=64\r\n")
                                    << QByteArray("2808");
        // Set > Picture Dots in the program, --dots and --fit in the tool.
        auto chosen = [](const QByteArray& lines) { return "Quellomandrite    12-16-2026\r\n" + lines; };
        QTest::newRow("threshold") << "photo.jpg" << QStringList{"--dots", "threshold:90"}
                                   << chosen("PictureDots=Threshold:90\r\n") << QByteArray("0F0C");
        QTest::newRow("Floyd-Steinberg") << "green-grocer.gif" << QStringList{"--dots", "floyd-steinberg"}
                                         << chosen("PictureDots=FloydSteinberg\r\n") << QByteArray("1613");
        QTest::newRow("Atkinson, transparency") << "corner-bakery.png" << QStringList{"--dots", "atkinson"}
                                                << chosen("PictureDots=Atkinson\r\n") << QByteArray("190C");
        QTest::newRow("ordered") << "photo.jpg" << QStringList{"--dots", "ordered"} << chosen("PictureDots=Ordered\r\n")
                                 << QByteArray("0F0C");
        QTest::newRow("fit to 58 mm paper") << "harbour-fish.bmp" << QStringList{"--fit", "paper58"}
                                            << chosen("PictureFit=384\r\n") << QByteArray("3014");
        QTest::newRow("grey photo fit to 80 mm, Floyd-Steinberg")
            << "grey-photo.png" << QStringList{"--dots", "floyd-steinberg", "--fit", "paper80"}
            << chosen("PictureDots=FloydSteinberg\r\nPictureFit=576\r\n") << QByteArray("4836");
        QTest::newRow("large JPEG fit to 200, ordered")
            << "large.jpg" << QStringList{"--dots", "ordered", "--fit", "200"}
            << chosen("PictureDots=Ordered\r\nPictureFit=200\r\n") << QByteArray("1929");
    }

    void convertMatchesOpenAndSaveAs()
    {
        QFETCH(QString, picture);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, sizeLine);

        TestWorkFolder pictures;
        QImage photo(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x * 2, y * 2, (x + y) % 256));
        }
        QVERIFY(TestPictures::write(photo, pictures.filePath(QStringLiteral("photo.jpg")), "jpg"));
        QVERIFY(
            TestPictures::write(TestPictures::pattern(16, 16), pictures.filePath(QStringLiteral("small.ico")), "ico"));
        QVERIFY(TestPictures::write(TestPictures::pattern(1000, 2100), pictures.filePath(QStringLiteral("large.png")),
                                    "png"));
        if (picture == QStringLiteral("large.jpg")) {
            QImage large(1600, 2600, QImage::Format_RGB32);
            for (int y = 0; y < large.height(); ++y) {
                for (int x = 0; x < large.width(); ++x)
                    large.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
            }
            QVERIFY(TestPictures::write(large, pictures.filePath(picture), "jpg"));
        }
        const QString path =
            QFile::exists(pictures.filePath(picture)) ? pictures.filePath(picture) : QDir(Samples).filePath(picture);

        const QDate today = QDate::currentDate();
        MainFixture::Options start;
        start.settingsFile = settings;
        MainFixture f(start);
        f.clock.date = today;
        if (options.contains(QStringLiteral("--size")) || options.contains(QStringLiteral("--no-auto-size")))
            f.action("ViewAutoBISize")->setChecked(false);
        openAndSaveAs(f, path, QStringLiteral("LOGO"));
        const QByteArray program = f.folder.read(QStringLiteral("LOGO.DAT"));
        QVERIFY(!program.isEmpty());

        TestWorkFolder folder;
        const ToolRun run = runTool(QStringList{"convert", path, "-o", "logo"} + options, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(run.out, QByteArray("LOGO.DAT\n"));
        QCOMPARE(run.err, QByteArray());
        if (QDate::currentDate() != today)
            QSKIP("the date changed while the test ran");
        const QByteArray tool = folder.read(QStringLiteral("LOGO.DAT"));
        QCOMPARE(tool.split('\n').value(1), sizeLine + '\r');
        QCOMPARE(tool, program);
    }

    void convertNamesTheFileAfterThePicture_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower case") << "logo.png"
                                    << "LOGO.DAT";
        QTest::newRow("blanks, brackets and a non-ASCII letter") << "Café (neu) 2.png"
                                                                 << "CAFNEU2.DAT";
        QTest::newRow("dots inside") << "shop.logo.v2.png"
                                     << "SHOPLOGOV2.DAT";
        QTest::newRow("long") << "a-very-long-picture-name-indeed.png"
                              << "A-VERY-LONG-PICT.DAT";
    }

    void convertNamesTheFileAfterThePicture()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        TestWorkFolder folder;
        QVERIFY(TestPictures::write(TestPictures::pattern(30, 20), folder.filePath(fileName), "png"));
        const ToolRun run = runTool({"convert", fileName}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(run.out, expected.toUtf8() + '\n');
        QVERIFY(ReadBitImageFile(folder.filePath(expected)).ok());
    }

    void sendsMatchSendData_data()
    {
        QTest::addColumn<QString>("command"); // nv, download, print, clear
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("begins");

        QTest::newRow("NV, one file") << "nv" << QStringList{"A.DAT"} << 0
                                      << bytes({0x1C, 0x71, 0x01, 0x0D, 0, 0x07, 0});
        QTest::newRow("NV, three files in order, double height")
            << "nv" << QStringList{"b.dat", "A.DAT", "C.Dat"} << 2 << bytes({0x1C, 0x71, 0x03, 0x68, 0, 0x1E, 0});
        QTest::newRow("download") << "download" << QStringList{"A.DAT"} << 0 << bytes({0x1D, 0x2A, 0x0D, 0x07});
        QTest::newRow("download, quadruple") << "download" << QStringList{"C.Dat"} << 3 << bytes({0x1D, 0x2A, 3, 3});
        QTest::newRow("NV print 3 to 12, double width") << "print" << QStringList{"3", "12"} << 1 << QByteArray("\nNV");
        QTest::newRow("NV clear") << "clear" << QStringList{} << 0 << QByteArray("NV BitImage area is cleared.");
    }

    void sendsMatchSendData()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, files);
        QFETCH(int, mode);
        QFETCH(QByteArray, begins);

        // 104 x 56, 832 x 240 (with lower-case hex, sent as it stands) and 24 x 24.
        QByteArray b = BitImageFileText(chessboard(832, 240), QDate(2026, 12, 1));
        const qsizetype columns = b.indexOf("\r\n", b.indexOf("\r\n") + 2);
        b = b.left(columns) + b.mid(columns).toLower();
        const QList<std::pair<QString, QByteArray>> bitImages = {
            {QStringLiteral("A.DAT"), BitImageFileText(chessboard(104, 56), QDate(2026, 12, 1))},
            {QStringLiteral("b.dat"), b},
            {QStringLiteral("C.Dat"), Diagonal24},
        };

        MainFixture f;
        TestWorkFolder folder;
        for (const auto& [name, text] : bitImages) {
            f.folder.write(name, text);
            folder.write(name, text);
        }
        f.main().refreshFileList();
        f.state().AppSettings.OutputToFile = true;
        f.trigger(QByteArray("SetBIMode" + QByteArray::number(mode)).constData());
        const QString out = QStringLiteral("file:") + folder.filePath(QStringLiteral("Output.Bin"));
        const QStringList modeOption{"--mode", QString::number(mode)};
        QStringList arguments;

        if (command == u"nv") {
            for (const QString& name : files) {
                clickEntry(f, f.ui().FileList, name);
                QTest::mouseClick(f.ui().CmdAddFile, Qt::LeftButton);
            }
            QCOMPARE(f.ui().LstNVBI->count(), files.size());
            f.trigger("FileOutput");
            arguments = QStringList{"nv-send"} + files + QStringList{"--to", out, "--fast"} + modeOption;
        } else if (command == u"download") {
            f.trigger("SetDLBI");
            clickEntry(f, f.ui().FileList, files.constFirst());
            f.trigger("FileOutput");
            arguments = QStringList{"download", files.constFirst(), "--to", out, "--fast"} + modeOption;
        } else if (command == u"print") {
            WhenDialogOpens<DlgNVOut> driver([&files](DlgNVOut* dialog) {
                dialog->findChild<QComboBox*>(QStringLiteral("CboNVOutS"))->setCurrentIndex(files[0].toInt() - 1);
                dialog->findChild<QComboBox*>(QStringLiteral("CboNVOutE"))->setCurrentIndex(files[1].toInt() - 1);
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
            });
            f.trigger("FileNVBIPrint");
            QVERIFY(driver.seen());
            arguments = QStringList{"nv-print"} + files + QStringList{"--to", out, "--fast"} + modeOption;
        } else {
            f.messages.setNextAnswer(QMessageBox::Yes);
            f.trigger("FileNVBIClear");
            arguments = QStringList{"nv-clear", "--to", out, "--fast"};
        }
        const QByteArray program = f.folder.read(QStringLiteral("Output.Bin"));
        QVERIFY2(program.startsWith(begins), program.left(16).toHex(' ').constData());

        const ToolRun run = runTool(arguments, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QVERIFY(run.out.startsWith("ok\t" + out.toUtf8() + '\t'));
        QCOMPARE(run.out.count('\n'), 1);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(folder.read(QStringLiteral("Output.Bin")), program);
    }

    void namesWithBlanksAndOtherLettersAreTakenLiterally()
    {
        TestWorkFolder folder;
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("Logos [2026]/Bäckerei")));
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("out put")));
        const QString file = QStringLiteral("Logos [2026]/Bäckerei/Mein Logo (1) .dat");
        folder.write(file, Diagonal24);
        const QString out = QStringLiteral("file:out put/Ausgabe (ü).bin");
        const ToolRun run = runTool({"nv-send", file, "--to", out, "--fast"}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(folder.read(QStringLiteral("out put/Ausgabe (ü).bin")), Diagonal24Batch);
        QCOMPARE(runTool({"info", file}, folder.path()).exitCode, 0);
    }

    void exportBmpMatchesTheProgram()
    {
        MainFixture f;
        TestWorkFolder folder;
        const QByteArray text = BitImageFileText(chessboard(104, 56), QDate(2026, 12, 1));
        f.folder.write(QStringLiteral("A.DAT"), text);
        folder.write(QStringLiteral("A.DAT"), text);
        f.main().refreshFileList();
        clickEntry(f, f.ui().FileList, QStringLiteral("A.DAT"));
        WhenDialogOpens<DlgSave> driver([](DlgSave* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("ChkBMPSet"))->setChecked(true);
            QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("TxtFileName")), Qt::Key_Return);
        });
        f.trigger("FileSaveNew");
        QVERIFY(driver.seen());
        const QByteArray program = f.folder.read(QStringLiteral("A.BMP"));
        QVERIFY(!program.isEmpty());

        const ToolRun run = runTool({"export-bmp", "A.DAT"}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(run.out, folder.filePath(QStringLiteral("A.BMP")).toUtf8() + '\n');
        QCOMPARE(folder.read(QStringLiteral("A.BMP")), program);
        const QImage picture(folder.filePath(QStringLiteral("A.BMP")));
        QCOMPARE(picture.size(), QSize(104, 56));
        QCOMPARE(picture.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(picture.pixel(8, 0), qRgb(255, 255, 255));
        QCOMPARE(picture.pixel(7, 15), qRgb(255, 255, 255));
        QCOMPARE(picture.pixel(103, 55), qRgb(0, 0, 0));
    }

    void infoTellsSizeAndDots()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        ToolRun run = runTool({"info", "C.DAT"}, folder.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("file: C.DAT\naccepted: yes\nsize: 24 x 24 dots\nblack dots: 47 of 576\n"
                                     "NV data: 72 bytes\n"));

        // One column line a character short.
        folder.write(QStringLiteral("D.DAT"), QByteArray(Diagonal24).replace("\r\n400000\r\n", "\r\n40000\r\n"));
        run = runTool({"info", "D.DAT"}, folder.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.startsWith("file: D.DAT\naccepted: no\nreason: "));
        QVERIFY(run.out.contains("(line 4)"));
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.startsWith("quellomandrite-cli: info: D.DAT is not accepted"));
    }

    void sendsToThreePrintersAtOnce()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);

        // With the real pacing, as a printer needs it: a few seconds of waits per destination.
        LoopbackPrinter alone;
        const ToolRun one = runTool(
            {"nv-send", "--no-status-check", "C.DAT", "--to", QStringLiteral("tcp:127.0.0.1:%1").arg(alone.port())},
            folder.path());
        QVERIFY2(one.exitCode == 0, qPrintable(describe(one)));
        QVERIFY(alone.waitForClosed(2));
        QCOMPARE(alone.connections(), (QList<QByteArray>{Diagonal24Batch, PrintImage1}));

        LoopbackPrinter printers[3];
        QStringList arguments{"nv-send", "--no-status-check", "C.DAT"};
        for (const LoopbackPrinter& p : printers)
            arguments << "--to" << QStringLiteral("tcp:127.0.0.1:%1").arg(p.port());
        const ToolRun three = runTool(arguments, folder.path());
        QVERIFY2(three.exitCode == 0, qPrintable(describe(three)));
        const QList<QByteArray> lines = three.out.split('\n');
        QCOMPARE(lines.size(), 4); // and the empty rest after the last line
        for (int i = 0; i < 3; ++i) {
            QVERIFY(printers[i].waitForClosed(2));
            QCOMPARE(printers[i].connections(), (QList<QByteArray>{Diagonal24Batch, PrintImage1}));
            QCOMPARE(lines[i], QStringLiteral("ok\ttcp:127.0.0.1:%1\t1 image in one FS q, 79 bytes sent; NV print of "
                                              "images 1 to 1 sent")
                                   .arg(printers[i].port())
                                   .toUtf8());
        }
        QCOMPARE(three.err, QByteArray()); // no progress bar: stderr is no terminal here
        // One after another would take three times as long.
        QVERIFY2(three.ms < one.ms * 3 / 2,
                 qPrintable(QStringLiteral("one: %1 ms, three: %2 ms").arg(one.ms).arg(three.ms)));
    }

    // The tool's four send commands against printers that misbehave, side by side in one run:
    // a result of ok only from a printer that read every byte, and never a failure from one that
    // keeps reading slowly.
    void everySendIsDoneOnlyWhenThePrinterTookIt_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("nv-send") << "nv-send";
        QTest::newRow("nv-print") << "nv-print";
        QTest::newRow("nv-clear") << "nv-clear";
        QTest::newRow("download") << "download";
    }

    void everySendIsDoneOnlyWhenThePrinterTookIt()
    {
        using B = LoopbackPrinter::Options::Behaviour;
        QFETCH(QString, command);
        TestWorkFolder folder;
        const BitImage nv = chessboard(832, 192);
        const BitImage download = chessboard(256, 384);
        folder.write(QStringLiteral("NV.DAT"), BitImageFileText(nv, QDate(2026, 12, 1)));
        folder.write(QStringLiteral("DL.DAT"), BitImageFileText(download, QDate(2026, 12, 1)));
        const QByteArray key = "0123456789abcdefghi";
        QList<QByteArray> expected;
        QStringList arguments;
        if (command == u"nv-send") {
            expected = {bytes({0x1C, 0x71, 0x01, 104, 0, 24, 0}) + nv.columns, PrintImage1};
            arguments = {"nv-send", "--no-status-check", "NV.DAT"};
        } else if (command == u"nv-print") {
            expected = {PrintImage1};
            arguments = {"nv-print", "--no-status-check", "1", "1"};
        } else if (command == u"nv-clear") {
            expected = {"NV BitImage area is cleared." + QByteArray(9, '\n') + bytes({0x1B, 0x5A}) + key};
            arguments = {"nv-clear", "--no-status-check", "--key", QString::fromLatin1(key)};
        } else {
            expected = {bytes({0x1D, 0x2A, 32, 48}) + download.columns + "\n\n" + bytes({0x1D, 0x2F, 0}) +
                        QByteArray(8, '\n')};
            arguments = {"download", "--no-status-check", "DL.DAT"};
        }
        const qint64 size = expected.constFirst().size();

        struct Row
        {
            QString what;
            LoopbackPrinter::Options options;
            bool ok;
        };
        QList<Row> rows;
        auto row = [&](const QString& what, B behaviour, qint64 limit, bool ok) {
            LoopbackPrinter::Options o;
            o.behaviour = behaviour;
            o.limit = limit;
            o.receiveBuffer = 2048;
            o.bytesPerRound = 300; // 6 KB a second
            o.readRound = std::chrono::milliseconds(50);
            rows.append({what, o, ok});
        };
        for (const qint64 n : {qint64(0), qint64(1), size / 2, size - 1, size})
            row(QStringLiteral("reads %1 then closes").arg(n), B::ReadThenClose, n, n == size);
        row(QStringLiteral("resets as the tool closes"), B::ResetWhenClosed, 0, false);
        row(QStringLiteral("reads slowly"), B::ReadSlowly, 0, true);
        if (size > 10000)
            row(QStringLiteral("stops reading"), B::StopReading, 1000, false);

        std::vector<std::unique_ptr<LoopbackPrinter>> printers;
        for (const Row& r : rows) {
            printers.push_back(std::make_unique<LoopbackPrinter>(r.options));
            arguments << "--to" << QStringLiteral("tcp:127.0.0.1:%1").arg(printers.back()->port());
        }
        arguments << "--fast"
                  << "--timing"
                  << "1";

        const ToolRun run = runTool(arguments, folder.path());

        QCOMPARE(run.exitCode, 1);
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.size(), rows.size() + 1);
        for (int i = 0; i < rows.size(); ++i) {
            const QByteArray line = lines[i];
            const QString where = rows[i].what + QStringLiteral(": ") + QString::fromUtf8(line);
            QVERIFY2(line.startsWith(rows[i].ok ? "ok\t" : "failed\t"), qPrintable(where));
            if (rows[i].ok) {
                QVERIFY(printers[i]->waitForClosed(int(expected.size())));
                QVERIFY2(printers[i]->connections() == expected, qPrintable(where));
            }
        }
    }

    // Ctrl+C while the tool waits for a printer to take the last bytes ends the send at once.
    void stopDuringTheFinalDrainEndsAtOnce()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("DL.DAT"), BitImageFileText(chessboard(256, 384), QDate(2026, 12, 1)));
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::StopReading;
        options.limit = 1000;
        options.receiveBuffer = 2048;
        LoopbackPrinter printer(options);
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.start(Tool, {"download", "--no-status-check", "DL.DAT", "--to",
                          QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port()), "--fast", "--timing", "30"});
        QVERIFY(printer.waitForBytes(1000));
        QTest::qWait(300);
        QElapsedTimer stopped;
        stopped.start();
        ::kill(pid_t(tool.processId()), SIGINT);
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(stopped.elapsed() < 2000, qPrintable(QString::number(stopped.elapsed())));
        QCOMPARE(tool.exitCode(), 1);
        const QByteArray out = tool.readAllStandardOutput();
        QVERIFY2(out.startsWith("stopped\t"), out.constData());
        // The connection was dropped: nothing more reaches the printer.
        QVERIFY(printer.waitForClosed(1, std::chrono::seconds(2)));
    }

    void oneFailedDestinationFailsTheRun()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        LoopbackPrinter printer;
        const QString good = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        const QString bad = QStringLiteral("file:") + folder.filePath(QStringLiteral("no such folder/Output.Bin"));
        const ToolRun run =
            runTool({"nv-send", "--no-status-check", "C.DAT", "--to", bad, "--to", good, "--fast"}, folder.path());
        QCOMPARE(run.exitCode, 1);
        const QList<QByteArray> lines = run.out.split('\n');
        QVERIFY(lines[0].startsWith("failed\t" + bad.toUtf8() + "\t"));
        QVERIFY(lines[1].startsWith("ok\t" + good.toUtf8() + "\t"));
        QCOMPARE(run.err, QByteArray("quellomandrite-cli: nv-send: 1 of 2 destinations did not get the job\n"));
        QVERIFY(printer.waitForClosed(2));
        QCOMPARE(printer.connections(), (QList<QByteArray>{Diagonal24Batch, PrintImage1}));
    }

    void listReportAndRetry()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        LoopbackPrinter north;
        LoopbackPrinter south;
        const QString northTo = QStringLiteral("tcp:127.0.0.1:%1").arg(north.port());
        const QString southTo = QStringLiteral("tcp:localhost:%1").arg(south.port());
        const QString closedTo = QStringLiteral("tcp:127.0.0.1:%1").arg(LoopbackPrinter::closedPort());
        folder.write(QStringLiteral("shops [all].txt"),
                     QStringLiteral("# every shop\r\n\nNorth, \"Main\" St.\t%1\r\nSüd\t%2\n%3\n"
                                    "North again\t%1\n")
                         .arg(northTo, southTo, closedTo)
                         .toUtf8());
        const ToolRun run = runTool({"nv-send", "--no-status-check", "C.DAT", "--to-list", "shops [all].txt",
                                     "--report", "run 1.csv", "--fast"},
                                    folder.path());
        QCOMPARE(run.exitCode, 1);
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.size(), 4);
        const QByteArray okDetail = "1 image in one FS q, 79 bytes sent; NV print of images 1 to 1 sent";
        QCOMPARE(lines[0], "ok\t" + northTo.toUtf8() + "\t" + okDetail);
        QCOMPARE(lines[1], "ok\t" + southTo.toUtf8() + "\t" + okDetail);
        QVERIFY2(lines[2].startsWith("failed\t" + closedTo.toUtf8() + "\t"), lines[2].constData());
        QCOMPARE(run.err, "quellomandrite-cli: nv-send: warning: " + northTo.toUtf8() +
                              " (shops [all].txt line 6) is the same destination as " + northTo.toUtf8() +
                              " (shops [all].txt line 3); it gets the job once\n"
                              "quellomandrite-cli: nv-send: 1 of 3 destinations did not get the job\n");
        QVERIFY(north.waitForClosed(2));
        QCOMPARE(north.connections(), (QList<QByteArray>{Diagonal24Batch, PrintImage1}));
        QVERIFY(south.waitForClosed(2));
        QCOMPARE(south.connections(), (QList<QByteArray>{Diagonal24Batch, PrintImage1}));

        // The report says what the result lines say, with the names of the list.
        const QList<QByteArray> rows = folder.read(QStringLiteral("run 1.csv")).split('\n');
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0], QByteArray("name,destination,status,bytes,seconds,reason\r"));
        const QRegularExpression seconds(QStringLiteral(",[0-9]+\\.[0-9][0-9],"));
        auto row = [&](int i) { return QString::fromUtf8(rows[i]).replace(seconds, QStringLiteral(",S,")); };
        QCOMPARE(row(1), QStringLiteral("\"North, \"\"Main\"\" St.\",%1,ok,115,S,\"%2\"\r")
                             .arg(northTo, QString::fromUtf8(okDetail)));
        QCOMPARE(row(2), QStringLiteral("Süd,%1,ok,115,S,\"%2\"\r").arg(southTo, QString::fromUtf8(okDetail)));
        QVERIFY2(row(3).startsWith(QStringLiteral(",%1,failed,0,S,").arg(closedTo)), qPrintable(row(3)));
        QCOMPARE(rows[4], QByteArray());

        // The retry goes to the one destination that failed, and only there.
        LoopbackPrinter spare;
        const ToolRun retry = runTool({"nv-send", "--no-status-check", "C.DAT", "--failed-from", "run 1.csv", "--to",
                                       QStringLiteral("tcp:127.0.0.1:%1").arg(spare.port()), "--fast"},
                                      folder.path());
        QCOMPARE(retry.exitCode, 1);
        const QList<QByteArray> again = retry.out.split('\n');
        QCOMPARE(again.size(), 3);
        QVERIFY(again[0].startsWith("ok\ttcp:127.0.0.1:"));
        QVERIFY(again[1].startsWith("failed\t" + closedTo.toUtf8() + "\t"));
        QCOMPARE(north.connectionCount(), 2);
        QCOMPARE(south.connectionCount(), 2);
    }

    void stoppedRunReportsWhatIsLeftForTheRetry()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        LoopbackPrinter printers[3];
        QString list;
        for (int i = 0; i < 3; ++i)
            list += QStringLiteral("Shop %1\ttcp:127.0.0.1:%2\n").arg(i + 1).arg(printers[i].port());
        folder.write(QStringLiteral("shops.txt"), list.toUtf8());

        // One at a time: the first shop is done, the second half-way, the third not begun.
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.start(Tool, {"nv-send", "--no-status-check", "C.DAT", "--to-list", "shops.txt", "--report", "run.csv",
                          "--jobs", "1"});
        QVERIFY(printers[0].waitForClosed(2, std::chrono::seconds(60)));
        QVERIFY(printers[1].waitForBytes(3, std::chrono::seconds(20)));
        ::kill(pid_t(tool.processId()), SIGINT);
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 1);
        const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("ok\t"));
        QVERIFY(lines[1].startsWith("stopped\t"));
        QVERIFY(lines[2].startsWith("stopped\t"));
        const QByteArray report = folder.read(QStringLiteral("run.csv"));
        const QList<QByteArray> rows = report.split('\n');
        QCOMPARE(rows.size(), 5);
        QVERIFY2(rows[1].startsWith(QStringLiteral("Shop 1,tcp:127.0.0.1:%1,ok,115,").arg(printers[0].port()).toUtf8()),
                 report.constData());
        QVERIFY2(
            rows[2].startsWith(QStringLiteral("Shop 2,tcp:127.0.0.1:%1,stopped,").arg(printers[1].port()).toUtf8()),
            report.constData());
        QVERIFY2(
            rows[3].startsWith(QStringLiteral("Shop 3,tcp:127.0.0.1:%1,stopped,0,").arg(printers[2].port()).toUtf8()),
            report.constData());
        QCOMPARE(printers[2].connectionCount(), 0);

        const ToolRun retry = runTool(
            {"nv-send", "--no-status-check", "C.DAT", "--failed-from", "run.csv", "--report", "run.csv", "--fast"},
            folder.path());
        QVERIFY2(retry.exitCode == 0, qPrintable(describe(retry)));
        QCOMPARE(retry.out.count('\n'), 2);
        QVERIFY(printers[1].waitForClosed(3));
        QVERIFY(printers[2].waitForClosed(2));
        QCOMPARE(printers[0].connectionCount(), 2);
        QCOMPARE(printers[2].connections(), (QList<QByteArray>{Diagonal24Batch, PrintImage1}));
        const QList<QByteArray> retried = folder.read(QStringLiteral("run.csv")).split('\n');
        QCOMPARE(retried.size(), 4);
        QVERIFY(retried[1].startsWith("Shop 2,") && retried[1].contains(",ok,115,"));
        QVERIFY(retried[2].startsWith("Shop 3,") && retried[2].contains(",ok,115,"));
        // Nothing left: said so, and nothing sent.
        const ToolRun nothing =
            runTool({"nv-send", "--no-status-check", "C.DAT", "--failed-from", "run.csv"}, folder.path());
        QCOMPARE(nothing.exitCode, 0);
        QCOMPARE(nothing.out, QByteArray());
        QCOMPARE(nothing.err, QByteArray("quellomandrite-cli: nv-send: every destination in run.csv ended ok; nothing "
                                         "is sent\n"));
    }

    void fleetIsConfirmedByEveryPrinter_data()
    {
        QTest::addColumn<QString>("commands");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("openAtEnd"); // a connection is still open when the printers are ended
        QTest::newRow("graphics set") << "graphics" << 20 << false;
        QTest::newRow("graphics set, 300 printers") << "graphics" << 300 << false;
        QTest::newRow("bit image set, 300 printers") << "bit-image" << 300 << false;
        QTest::newRow("a connection open as the printers end") << "graphics" << 20 << true;
    }

    // --confirm to many virtual printers at once: every printer answers its own questions on the one
    // prepared send, and every one confirms. A connection the printers end themselves is reported
    // under the port it came to.
    void fleetIsConfirmedByEveryPrinter()
    {
        QFETCH(QString, commands);
        QFETCH(int, count);
        QFETCH(bool, openAtEnd);
        const bool graphics = commands == u"graphics";
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        const QString fleet = folder.filePath(QStringLiteral("fleet"));
        QProcess printer;
        QByteArray said;
        const int first = startPrinterRange(printer, count, {"--out", fleet}, said);
        QVERIFY2(first != 0, said.constData());
        QString list;
        for (int i = 0; i < count; ++i)
            list += QStringLiteral("Shop %1\ttcp:127.0.0.1:%2\n").arg(i + 1).arg(first + i);
        folder.write(QStringLiteral("fleet.txt"), list.toUtf8());

        // A busy machine draws the receipts slowly: the printers get time to answer.
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.start(Tool, {"nv-send", "--no-status-check", "C.DAT", "--commands", commands, "--confirm", "--to-list",
                          "fleet.txt", "--fast", "--report", "fleet.csv", "--timing", "60"});
        // The printers' report is read while the tool runs: printers that cannot write it answer nothing.
        QDeadlineTimer running(300000);
        while (!tool.waitForFinished(20) && !running.hasExpired()) {
            printer.waitForReadyRead(20);
            said += printer.readAllStandardOutput();
        }
        const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines)
            QVERIFY2(line.isEmpty() || line.startsWith("ok\t"), line.constData());
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(lines.size(), count + 1);
        const QString detail = graphics ? QStringLiteral("1 image as NV graphics under key 01, ")
                                        : QStringLiteral("1 image in one FS q, ");
        const QByteArray end =
            graphics ? " sent and confirmed by the printer; NV print sent" : " sent; NV print of images 1 to 1 sent";
        for (int i = 0; i < count; ++i) {
            const QByteArray start = QStringLiteral("ok\ttcp:127.0.0.1:%1\t%2").arg(first + i).arg(detail).toUtf8();
            QVERIFY2(lines[i].startsWith(start) && lines[i].endsWith(end), lines[i].constData());
        }
        const QByteArray printed = graphics ? "NV graphics \"01\" printed" : "FS p 1 0: NV image 1 printed";
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && said.count(printed) < count) {
            printer.waitForReadyRead(200);
            said += printer.readAllStandardOutput();
        }
        QTcpSocket open;
        const int last = first + count - 1;
        if (openAtEnd) {
            // Taken and read by the printer: it answers the status question.
            open.connectToHost(QHostAddress::LocalHost, quint16(last));
            QVERIFY(open.waitForConnected(5000));
            open.write(bytes({0x10, 0x04, 0x01}));
            QVERIFY(open.waitForReadyRead(5000));
        }
        ::kill(pid_t(printer.processId()), SIGTERM);
        printer.waitForFinished(10000);
        said += printer.readAllStandardOutput();
        QCOMPARE(int(said.count(printed)), count);
        QVERIFY2(!said.contains("\nport 0:"), said.constData());
        if (openAtEnd)
            QVERIFY2(
                QRegularExpression(QStringLiteral("\nport %1: connection [0-9]+ from 127\\.0\\.0\\.1:%2, 3 bytes\n")
                                       .arg(last)
                                       .arg(open.localPort()))
                    .match(QString::fromUtf8(said))
                    .hasMatch(),
                said.constData());
    }

    // printer --web: the page's address comes before "listening on", and the page shows what the
    // printer prints while the tool runs.
    void printerServesItsWebPage()
    {
        TestWorkFolder folder;
        QProcess printer;
        printer.start(Tool, {"printer", "--listen", "127.0.0.1:0", "--out", folder.filePath(QStringLiteral("out")),
                             "--web", "127.0.0.1:0"});
        QByteArray said;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && !said.contains("listening on") && printer.state() != QProcess::NotRunning) {
            printer.waitForReadyRead(100);
            said += printer.readAllStandardOutput();
        }
        const QRegularExpression lines(
            QStringLiteral("^web page at http://127\\.0\\.0\\.1:(\\d+)/\nlistening on 127\\.0\\.0\\.1:(\\d+), "));
        const QRegularExpressionMatch match = lines.match(QString::fromUtf8(said));
        QVERIFY2(match.hasMatch(), said.constData());
        const quint16 web = quint16(match.captured(1).toUInt());
        const quint16 port = quint16(match.captured(2).toUInt());

        auto get = [web](const QByteArray& path) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, web);
            socket.waitForConnected(5000);
            socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(web) +
                         "\r\nConnection: close\r\n\r\n");
            QByteArray answer;
            while (socket.waitForReadyRead(2000))
                answer += socket.readAll();
            return answer;
        };
        QVERIFY(get("/").startsWith("HTTP/1.1 200"));
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(sender.waitForConnected(5000));
        sender.write("Web\n\x1B\x69");
        QVERIFY(sender.waitForBytesWritten(5000));
        sender.disconnectFromHost();
        deadline = QDeadlineTimer(20000);
        while (!deadline.hasExpired() && !said.contains("\nreceipt ")) {
            printer.waitForReadyRead(100);
            said += printer.readAllStandardOutput();
        }
        const QByteArray detail = get("/api/printers/" + QByteArray::number(port));
        QVERIFY2(detail.contains("\"name\":\"receipt-0001.png\""), detail.constData());
        ::kill(pid_t(printer.processId()), SIGTERM);
        QVERIFY(printer.waitForFinished(20000));
        QCOMPARE(printer.exitCode(), 0);
    }

    void pageOnEveryAddressPrintsOneABrowserOpens_data()
    {
        QTest::addColumn<QString>("web");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("shown"); // PORT stands for the page's port
        QTest::newRow("IPv4, no name") << "0.0.0.0:0" << QStringList() << "http://127.0.0.1:PORT/";
        QTest::newRow("IPv4, a name") << "0.0.0.0:0" << QStringList{"shop.example", "10.0.0.5"}
                                      << "http://shop.example:PORT/";
        QTest::newRow("IPv6, no name") << "[::]:0" << QStringList() << "http://[::1]:PORT/";
    }

    // A page on every address of the computer is not shown as http://0.0.0.0:PORT/: the printed
    // address is the first name given, or the loopback one. Run in a network namespace of its own,
    // where every address is only the namespace's loopback.
    void pageOnEveryAddressPrintsOneABrowserOpens()
    {
        QFETCH(QString, web);
        QFETCH(QStringList, names);
        QFETCH(QString, shown);
        if (QProcess::execute(QStringLiteral("unshare"), {"-rn", "true"}) != 0)
            QSKIP("no network namespace can be made here (unshare -rn)");
        TestWorkFolder folder;
        QStringList arguments{"-rn",
                              "sh",
                              "-c",
                              "ip link set lo up && exec \"$0\" \"$@\"",
                              Tool,
                              "printer",
                              "--listen",
                              "127.0.0.1:0",
                              "--out",
                              folder.filePath(QStringLiteral("out")),
                              "--web",
                              web,
                              "--web-allow-remote"};
        for (const QString& name : names)
            arguments << "--web-host" << name;
        QProcess printer;
        printer.start(QStringLiteral("unshare"), arguments);
        QByteArray said;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && !said.contains("listening on") && printer.state() != QProcess::NotRunning) {
            printer.waitForReadyRead(100);
            said += printer.readAllStandardOutput();
        }
        printer.terminate();
        printer.waitForFinished(20000);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^web page at (\\S+)\n")).match(QString::fromUtf8(said));
        QVERIFY2(match.hasMatch(), said.constData());
        const QString port = match.captured(1).section(u':', -1).chopped(1);
        QCOMPARE(match.captured(1), QString(shown).replace(QStringLiteral("PORT"), port));
    }

    // The paced send, with the real waits, to 200 virtual printers of one process at once.
    void twoHundredPrintersGetTheBytesOfOne()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        const QString fleet = folder.filePath(QStringLiteral("fleet"));
        constexpr int Count = 200;
        QProcess printer;
        QByteArray said;
        const int first = startPrinterRange(printer, Count, {"--out", fleet}, said);
        QVERIFY2(first != 0, said.constData());
        QCOMPARE(said.left(said.indexOf('\n')), QStringLiteral("listening on 127.0.0.1:%1-%2, receipts in %3/PORT")
                                                    .arg(first)
                                                    .arg(first + Count - 1)
                                                    .arg(fleet)
                                                    .toUtf8());
        QString list;
        for (int i = 0; i < Count; ++i)
            list += QStringLiteral("Shop %1, Main St.\ttcp:127.0.0.1:%2\n").arg(i + 1).arg(first + i);
        folder.write(QStringLiteral("fleet.txt"), list.toUtf8());

        const ToolRun run =
            runTool({"nv-send", "--no-status-check", "C.DAT", "--to-list", "fleet.txt", "--report", "fleet.csv"},
                    folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(run.err, QByteArray());

        // The result lines and the report say the same, shop by shop.
        const QByteArray detail = "1 image in one FS q, 79 bytes sent; NV print of images 1 to 1 sent";
        const QList<QByteArray> lines = run.out.split('\n');
        const QList<QByteArray> rows = folder.read(QStringLiteral("fleet.csv")).split('\n');
        QCOMPARE(lines.size(), Count + 1);
        QCOMPARE(rows.size(), Count + 2);
        const QRegularExpression seconds(QStringLiteral(",[0-9]+\\.[0-9][0-9],"));
        for (int i = 0; i < Count; ++i) {
            const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(first + i);
            QCOMPARE(lines[i], "ok\t" + to.toUtf8() + "\t" + detail);
            QCOMPARE(QString::fromUtf8(rows[i + 1]).replace(seconds, QStringLiteral(",S,")),
                     QStringLiteral("\"Shop %1, Main St.\",%2,ok,115,S,\"%3\"\r")
                         .arg(i + 1)
                         .arg(to, QString::fromUtf8(detail)));
        }

        // Every printer got the batch and the print, as one printer alone gets them.
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired() && said.count("\nport ") < 2 * Count) {
            printer.waitForReadyRead(200);
            said += printer.readAllStandardOutput();
        }
        QCOMPARE(int(said.count("\nport ")), 2 * Count);
        folder.write(QStringLiteral("one.bin"), Diagonal24Batch + PrintImage1);
        const ToolRun alone = runTool({"render", "one.bin", "--out", "alone"}, folder.path());
        QVERIFY2(alone.exitCode == 0, qPrintable(describe(alone)));
        const QByteArray nv = folder.read(QStringLiteral("alone/nv-memory/images.bin"));
        const QByteArray receipt = folder.read(QStringLiteral("alone/receipt-0001.png"));
        QVERIFY(!nv.isEmpty() && !receipt.isEmpty());
        for (int i = 0; i < Count; ++i) {
            const QByteArray port = QByteArray::number(first + i);
            QVERIFY2(said.count("\nport " + port + ": connection ") == 2, port.constData());
            QVERIFY2(QRegularExpression(
                         QStringLiteral("\nport %1: connection [0-9]+ from 127\\.0\\.0\\.1:[0-9]+, 79 bytes\n")
                             .arg(first + i))
                         .match(QString::fromUtf8(said))
                         .hasMatch(),
                     port.constData());
            QVERIFY2(QRegularExpression(
                         QStringLiteral("\nport %1: connection [0-9]+ from 127\\.0\\.0\\.1:[0-9]+, 36 bytes\n")
                             .arg(first + i))
                         .match(QString::fromUtf8(said))
                         .hasMatch(),
                     port.constData());
            QCOMPARE(folder.read(QStringLiteral("fleet/%1/nv-memory/images.bin").arg(first + i)), nv);
            QCOMPARE(folder.read(QStringLiteral("fleet/%1/receipt-0001.png").arg(first + i)), receipt);
        }
        ::kill(pid_t(printer.processId()), SIGTERM);
        QVERIFY(printer.waitForFinished(20000));
        QCOMPARE(printer.exitCode(), 0);
    }

    void endToEndOverTcp()
    {
        // 20 x 14 dots: a black frame with a red bar (dark enough to print) and a light grey one
        // (too light) inside; the bit image is 24 x 24, white beyond the picture.
        TestWorkFolder folder;
        QImage picture(20, 14, QImage::Format_RGB32);
        picture.fill(Qt::white);
        for (int x = 0; x < 20; ++x)
            picture.setPixel(x, 0, qRgb(0, 0, 0)), picture.setPixel(x, 13, qRgb(0, 0, 0));
        for (int y = 0; y < 14; ++y)
            picture.setPixel(0, y, qRgb(0, 0, 0)), picture.setPixel(19, y, qRgb(0, 0, 0));
        for (int y = 3; y <= 10; ++y) {
            for (int x = 3; x <= 6; ++x)
                picture.setPixel(x, y, qRgb(220, 0, 0));
            for (int x = 12; x <= 15; ++x)
                picture.setPixel(x, y, qRgb(200, 200, 200));
        }
        QVERIFY(picture.save(folder.filePath(QStringLiteral("frame.png"))));
        const ToolRun convert = runTool({"convert", "frame.png"}, folder.path());
        QVERIFY2(convert.exitCode == 0, qPrintable(describe(convert)));

        PrinterProcess printer(folder.filePath(QStringLiteral("printer")));
        QVERIFY(printer.port() != 0);
        const ToolRun send =
            runTool({"nv-send", "FRAME.DAT", "--to", QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port()), "--fast"},
                    folder.path());
        QVERIFY2(send.exitCode == 0, qPrintable(describe(send)));
        const QStringList receipts = printer.waitForReceipts(1);
        QVERIFY(printer.stop());
        QCOMPARE(receipts.size(), 1);
        QVERIFY2(printer.output().contains("FS q 1: 1 NV image(s) defined (24 x 24 dots)"),
                 printer.output().constData());

        const QImage receipt(receipts.constFirst());
        // A feed of 30 dots, the caption line (30), the image (24), 13 feeds of 30.
        QCOMPARE(receipt.size(), QSize(576, 30 + 30 + 24 + 13 * 30));
        QCOMPARE(art(receipt, QRect(0, 0, 576, 30)), QStringList(30, QString(576, u'.')));

        // "NV BitImage = 1" in the printer's 5 x 9 font, each dot doubled, in 12 x 24 cells.
        const char* caption[9] = {
            // N     V            B     i     t     I     m     a     g     e           =           1
            "#...# #...# ..... ####. ..#.. .#... .###. ..... ..... ..... ..... ..... ..... ..... ..#..",
            "#...# #...# ..... #...# ..... .#... ..#.. ..... ..... ..... ..... ..... ..... ..... .##..",
            "##..# #...# ..... #...# .##.. ###.. ..#.. ##.#. .###. .#### .###. ..... ##### ..... ..#..",
            "#.#.# #...# ..... ####. ..#.. .#... ..#.. #.#.# ....# #...# #...# ..... ..... ..... ..#..",
            "#..## #...# ..... #...# ..#.. .#... ..#.. #.#.# .#### #...# ##### ..... ##### ..... ..#..",
            "#...# .#.#. ..... #...# ..#.. .#..# ..#.. #...# #...# .#### #.... ..... ..... ..... ..#..",
            "#...# ..#.. ..... ####. .###. ..##. .###. #...# .#### ....# .###. ..... ..... ..... .###.",
            "..... ..... ..... ..... ..... ..... ..... ..... ..... #...# ..... ..... ..... ..... .....",
            "..... ..... ..... ..... ..... ..... ..... ..... ..... .###. ..... ..... ..... ..... .....",
        };
        QStringList captionArt(30, QString(576, u'.'));
        for (int row = 0; row < 9; ++row) {
            const QList<QByteArray> cells = QByteArray(caption[row]).split(' ');
            for (int cell = 0; cell < cells.size(); ++cell) {
                for (int column = 0; column < 5; ++column) {
                    if (cells[cell][column] != '#')
                        continue;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            captionArt[2 + row * 2 + dy][cell * 12 + 1 + column * 2 + dx] = u'#';
                }
            }
        }
        QCOMPARE(art(receipt, QRect(0, 30, 576, 30)), captionArt);

        const QStringList logo = {
            "####################....", "#..................#....", "#..................#....",
            "#..####............#....", "#..####............#....", "#..####............#....",
            "#..####............#....", "#..####............#....", "#..####............#....",
            "#..####............#....", "#..####............#....", "#..................#....",
            "#..................#....", "####################....",
        };
        QStringList logoArt;
        for (const QString& row : logo)
            logoArt << row + QString(576 - 24, u'.');
        while (logoArt.size() < 24)
            logoArt << QString(576, u'.');
        QCOMPARE(art(receipt, QRect(0, 60, 576, 24)), logoArt);
        QCOMPARE(art(receipt, QRect(0, 84, 576, 390)), QStringList(390, QString(576, u'.')));
    }

    void sendsToPortsAsTheProgramDoes()
    {
        // A printer device (here a file that exists, as a device node does) and a serial line
        // (a pseudo-terminal, which cannot report DSR), one after the other.
        TestWorkFolder folder;
        folder.write(QStringLiteral("lp0"), QByteArray());
        Pty line;
        QVERIFY(!line.name().isEmpty());
        const QString device = QStringLiteral("device:") + folder.filePath(QStringLiteral("lp0"));
        const QString serial = QStringLiteral("serial:%1,9600,N,8,1,none").arg(line.name());
        const ToolRun run = runTool(
            {"nv-print", "--no-status-check", "1", "2", "--mode", "1", "--to", device, "--to", serial}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));

        const QByteArray expected = "\nNV BitImage = 1\n" + bytes({0x1C, 0x70, 1, 1}) + "\n\nNV BitImage = 2\n" +
                                    bytes({0x1C, 0x70, 2, 1}) + "\n\n" + QByteArray(11, '\n') + bytes({0x1B, 0x69});
        QCOMPARE(folder.read(QStringLiteral("lp0")), expected);
        QCOMPARE(line.readAll(), expected);
        QCOMPARE(run.out, ("ok\t" + device + "\tNV print of images 1 to 2 sent\nok\t" + serial +
                           "\tNV print of images 1 to 2 sent\n")
                              .toUtf8());
    }

    void stopRequestEndsTheBatchAtTheNextYield()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        LoopbackPrinter printer;
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.start(Tool, {"nv-send", "--no-status-check", "C.DAT", "--to",
                          QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port())});
        // The FS q header is out; the batch waits 2 seconds before the first image.
        QVERIFY(printer.waitForBytes(3));
        ::kill(pid_t(tool.processId()), SIGINT);
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(printer.waitForClosed(1));
        QCOMPARE(printer.connections(), QList<QByteArray>{bytes({0x1C, 0x71, 0x01})});
        const QByteArray out = tool.readAllStandardOutput();
        QVERIFY2(out.startsWith("stopped\t"), out.constData());
    }

    void progressBarOnlyOnATerminal()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        LoopbackPrinter printer;
        Pty terminal;
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.setStandardErrorFile(terminal.name());
        tool.start(Tool, {"nv-send", "--no-status-check", "C.DAT", "--to",
                          QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port()), "--fast"});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        const QByteArray shown = terminal.readAll();
        QVERIFY2(shown.contains("%  tcp:127.0.0.1:") && shown.contains("\r["), shown.constData());
        QVERIFY(tool.readAllStandardOutput().startsWith("ok\t"));

        // To many: how many are done and how many of those failed.
        QProcess many;
        many.setWorkingDirectory(folder.path());
        many.setStandardErrorFile(terminal.name());
        many.start(Tool, {"nv-send", "--no-status-check", "C.DAT", "--to",
                          QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port()), "--to",
                          QStringLiteral("tcp:127.0.0.1:%1").arg(LoopbackPrinter::closedPort()), "--fast"});
        QVERIFY(many.waitForFinished(60000));
        QCOMPARE(many.exitCode(), 1);
        const QString counted = QString::fromLocal8Bit(terminal.readAll());
        QVERIFY2(counted.contains(QRegularExpression(QStringLiteral("%  [0-2] of 2 done, [01] failed"))),
                 qPrintable(counted));
    }

    void renderPrintsAStreamFile()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("Output.Bin"), Diagonal24Batch + PrintImage1 + bytes({0x07}));
        const ToolRun run = runTool({"render", "Output.Bin", "--out", "receipts"}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QVERIFY(run.out.contains("FS q 1: 1 NV image(s) defined (24 x 24 dots)"));
        QVERIFY(run.out.contains("     115  unknown"));
        QVERIFY(run.out.endsWith("\nreceipt " + folder.filePath(QStringLiteral("receipts/receipt-0001.png")).toUtf8() +
                                 "\n"));
        QCOMPARE(QImage(folder.filePath(QStringLiteral("receipts/receipt-0001.png"))).size(),
                 QSize(576, 30 + 30 + 24 + 13 * 30));
    }

    // --model sets the paper's dots and the resolution motion units count in; --paper-width still wins.
    void renderTakesAModel_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("leftDot");
        QTest::newRow("58mm") << QStringList{"--model", "58mm"} << 384 << 203 + 5;
        QTest::newRow("80mm") << QStringList{"--model", "80mm"} << 576 << 203 + 5;
        // 180 dots an inch: GS P 203 makes ESC $ 203 180 dots.
        QTest::newRow("80mm-512") << QStringList{"--model", "80mm-512"} << 512 << 180 + 5;
        QTest::newRow("3inch") << QStringList{"--model", "3inch"} << 640 << 203 + 5;
        QTest::newRow("a paper width over the model's")
            << QStringList{"--model", "58mm", "--paper-width", "300"} << 300 << 203 + 5;
    }

    void renderTakesAModel()
    {
        QFETCH(QStringList, options);
        QFETCH(int, width);
        QFETCH(int, leftDot);
        TestWorkFolder folder;
        // GS P 203 203, ESC $ 203 0 (an inch), '|' (dots 5 and 6 of its cell), LF, ESC i.
        folder.write(QStringLiteral("stream.bin"),
                     bytes({0x1D, 'P', 203, 203, 0x1B, '$', 203, 0, '|', 0x0A, 0x1B, 'i'}));
        const ToolRun run = runTool(QStringList{"render", "stream.bin", "--out", "receipts"} + options, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        const QImage receipt(folder.filePath(QStringLiteral("receipts/receipt-0001.png")));
        QCOMPARE(receipt.width(), width);
        const QImage rgb = receipt.convertToFormat(QImage::Format_RGB32);
        int first = -1;
        for (int x = 0; x < rgb.width() && first < 0; ++x) {
            if (rgb.pixel(x, 10) == qRgb(0, 0, 0))
                first = x;
        }
        QCOMPARE(first, leftDot);
    }

    // --model brings the model's fonts: font C on 80mm only, font B narrower on 3inch.
    void renderTakesAModelsFonts_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("font");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("80mm, font C") << "80mm" << 2 << QByteArray("ok         ESC M 2: font C (9 x 24)");
        QTest::newRow("58mm, no font C") << "58mm" << 2
                                         << QByteArray("refused    ESC M 2: font 2 is not in this printer");
        QTest::newRow("3inch, font B") << "3inch" << 1 << QByteArray("ok         ESC M 1: font B (8 x 16)");
    }

    void renderTakesAModelsFonts()
    {
        QFETCH(QString, model);
        QFETCH(int, font);
        QFETCH(QByteArray, says);
        TestWorkFolder folder;
        folder.write(QStringLiteral("stream.bin"), bytes({0x1B, 'M', font, 'A', 0x0A, 0x1B, 'i'}));
        const ToolRun run = runTool({"render", "stream.bin", "--out", "receipts", "--model", model}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QVERIFY2(run.out.contains(says), qPrintable(describe(run)));
    }

    void helpForTheToolAndEachCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("begins");
        QTest::addColumn<bool>("tellsOfFast");
        QTest::newRow("--help") << QStringList{"--help"} << QByteArray("Usage: quellomandrite-cli COMMAND") << true;
        QTest::newRow("help nv-send") << QStringList{"help", "nv-send"}
                                      << QByteArray("Usage: quellomandrite-cli nv-send FILE.DAT|PICTURE...") << true;
        const char* commands[] = {"convert",  "info",     "export-bmp", "nv-send", "download",
                                  "nv-print", "nv-clear", "render",     "printer"};
        for (const char* c : commands) {
            const bool sends = QByteArray(c) == "nv-send" || QByteArray(c) == "download" ||
                               QByteArray(c) == "nv-print" || QByteArray(c) == "nv-clear";
            QTest::addRow("%s --help", c)
                << QStringList{c, "--help"} << "Usage: quellomandrite-cli " + QByteArray(c) + ' ' << sends;
        }
    }

    void helpForTheToolAndEachCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, begins);
        QFETCH(bool, tellsOfFast);
        TestWorkFolder folder;
        const ToolRun run = runTool(arguments, folder.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QVERIFY2(run.out.startsWith(begins), run.out.constData());
        QCOMPARE(run.out.simplified().contains("--fast leaves out every fixed wait, the pacing and the channel's own; "
                                               "only waits for the printer itself remain. It is refused for serial and "
                                               "device destinations"),
                 tellsOfFast);
    }

    // Each method and the fit have their line in convert's help.
    void convertHelpTellsOfDotsAndFit()
    {
        TestWorkFolder folder;
        const ToolRun run = runTool({"convert", "--help"}, folder.path());
        QCOMPARE(run.exitCode, 0);
        for (const char* line :
             {"  --dots METHOD ", "    rule ", "    threshold:N ", "    floyd-steinberg ", "    atkinson ",
              "    ordered ", "  --fit WIDTH ", "paper58 is 384 and paper80 is 576"})
            QVERIFY2(run.out.contains(line), line);
    }

    // Each option that a command's help lists is offered by the bash completion after that
    // command and stands in the manual page's section of it, both as the package makes them from
    // the built tool, and the completion offers nothing else: a help that grows an option cannot
    // leave them behind.
    void completionAndManualPageCoverEveryOption()
    {
        TestWorkFolder folder;
        const ToolRun help = runTool({"--help"}, folder.path());
        QCOMPARE(help.exitCode, 0);
        const QStringList commands = toolCommands(help.out);
        for (const char* c : {"convert", "nv-send", "download", "printer", "history", "status"})
            QVERIFY2(commands.contains(QLatin1String(c)), c);
        QVERIFY2(haveToolDocs(), qPrintable(docsError_));
        const QByteArray& manualPage = manualPage_;
        const QString& completion = completion_;

        QStringList missing;
        const QStringList firstWords = completions(completion, {QString()});
        for (const QString& command : commands) {
            if (!firstWords.contains(command))
                missing << command + QStringLiteral(": not completed as a command");
            const ToolRun commandHelp = runTool({"help", command}, folder.path());
            QVERIFY2(commandHelp.exitCode == 0, qPrintable(describe(commandHelp)));
            const QStringList options = helpOptions(commandHelp.out);
            const QStringList offered = completions(completion, {command, QStringLiteral("-")});
            const QString section = manualSection(manualPage, command);
            if (section.isEmpty())
                missing << command + QStringLiteral(": no section in the manual page");
            for (const QString& option : options) {
                if (!offered.contains(option))
                    missing << command + QStringLiteral(": ") + option + QStringLiteral(" not completed");
                const QRegularExpression word(QStringLiteral("(?:^|[^A-Za-z0-9-])") +
                                              QRegularExpression::escape(option) + QStringLiteral("(?![A-Za-z0-9-])"));
                if (!section.contains(word))
                    missing << command + QStringLiteral(": ") + option + QStringLiteral(" not in the manual page");
            }
            if (!offered.contains(QStringLiteral("--help")))
                missing << command + QStringLiteral(": --help not completed");
            // Nothing is offered that the command does not take.
            for (const QString& option : offered) {
                const QByteArray error = errorOfOption(command, option, folder.path());
                if (error.contains("Unknown option") || error == "did not end")
                    missing << command + QStringLiteral(": ") + option + QStringLiteral(" offered, but: ") +
                                   QString::fromUtf8(error.trimmed());
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));

        // The help is read as meant: the picture options of the sends and the printer's web page.
        const QStringList nvSend = helpOptions(runTool({"help", "nv-send"}, folder.path()).out);
        for (const char* option : {"--dots", "--fit", "--size", "--no-auto-size", "--keep", "--history", "--to"})
            QVERIFY2(nvSend.contains(QLatin1String(option)), option);
        const QStringList printer = helpOptions(runTool({"help", "printer"}, folder.path()).out);
        for (const char* option :
             {"--web", "--web-allow-remote", "--web-host", "--model", "--asb", "--status", "--realtime-in-data"})
            QVERIFY2(printer.contains(QLatin1String(option)), option);
    }

    void completionOffersWhatAnArgumentTakes_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("offered");
        QTest::newRow("commands") << QStringList{"nv-"} << "nv-clear nv-print nv-send";
        QTest::newRow("--dots") << QStringList{"nv-send", "--dots", ""}
                                << "atkinson floyd-steinberg ordered rule threshold: threshold:128";
        QTest::newRow("--fit") << QStringList{"download", "--fit", "p"} << "paper58 paper80";
        QTest::newRow("--commands") << QStringList{"nv-print", "--commands", ""} << "bit-image graphics";
        QTest::newRow("--model") << QStringList{"printer", "--model", ""} << "3inch 58mm 80mm 80mm-2colour 80mm-512";
        QTest::newRow("--status") << QStringList{"printer", "--status", ""} << "cover-open offline paper-end ready";
        QTest::newRow("--realtime-in-data") << QStringList{"printer", "--realtime-in-data", ""} << "off on";
        QTest::newRow("--answers") << QStringList{"printer", "--answers", ""} << "garbage none normal";
        QTest::newRow("--out") << QStringList{"render", "--out", ""} << "folder/";
        QTest::newRow("--to-list") << QStringList{"nv-send", "--to-list", ""}
                                   << "BAKERY.DAT logo.png notes.txt photo.JPG";
        // Values only the user knows: neither options nor files.
        for (const char* option : {"--size", "--keep", "--timing", "--jobs", "--keys", "--nv-writes-per-day"})
            QTest::addRow("nv-send %s", option) << QStringList{"nv-send", option, ""} << QString();
        for (const char* option : {"--idle-timeout", "--max-receipts", "--nv-graphics-capacity", "--paper-width"})
            QTest::addRow("printer %s", option) << QStringList{"printer", option, ""} << QString();
        QTest::newRow("history --since") << QStringList{"history", "--since", ""} << QString();
        QTest::newRow("history --name") << QStringList{"history", "--name", ""} << QString();
        // The files each command reads.
        QTest::newRow("nv-send files") << QStringList{"nv-send", ""} << "BAKERY.DAT logo.png photo.JPG";
        QTest::newRow("download files") << QStringList{"download", "--to", "tcp:127.0.0.1:9100", ""}
                                        << "BAKERY.DAT logo.png photo.JPG";
        QTest::newRow("convert files") << QStringList{"convert", ""} << "logo.png photo.JPG";
        QTest::newRow("info files") << QStringList{"info", ""} << "BAKERY.DAT";
    }

    void completionOffersWhatAnArgumentTakes()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, offered);
        QVERIFY2(haveToolDocs(), qPrintable(docsError_));
        QCOMPARE(completions(completion_, words).join(u' '), offered);
    }

    // A photograph far larger than the paper is fitted without being decoded at its full size.
    void convertFitsAHugePhotoWithinMemory()
    {
        TestWorkFolder folder;
        {
            QImage photo(8000, 8000, QImage::Format_RGB888);
            for (int y = 0; y < photo.height(); ++y) {
                uchar* line = photo.scanLine(y);
                for (int x = 0; x < photo.width(); ++x) {
                    line[3 * x] = uchar(x / 32);
                    line[3 * x + 1] = uchar(y / 32);
                    line[3 * x + 2] = uchar((x + y) / 64);
                }
            }
            QVERIFY(TestPictures::write(photo, folder.filePath(QStringLiteral("huge photo.jpg")), "jpg"));
        }
        const ToolRun run =
            runTool({"convert", "huge photo.jpg", "--fit", "paper58", "--dots", "floyd-steinberg"}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(run.out, QByteArray("HUGEPHOTO.DAT\n"));
        const BitImageReadResult read = ReadBitImageFile(folder.filePath(QStringLiteral("HUGEPHOTO.DAT")));
        QVERIFY(read.ok());
        QCOMPARE(QSize(read.data.dots.width, read.data.dots.height), QSize(384, 384));
#if QM_UNDER_ADDRESS_SANITIZER
        QSKIP("peak memory is measured in the plain build: the sanitizer's shadow memory counts here");
#endif
        // The largest child so far: the tool runs above were all smaller than this one.
        rusage usage{};
        QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
        QVERIFY2(usage.ru_maxrss < 300 * 1024, qPrintable(QStringLiteral("%1 kB").arg(usage.ru_maxrss)));
    }

    // ---- What a printer that talks back makes of a send ---------------------------------------

    // Ctrl+C while the tool waits for an answer ends the send as stopped at once, saying so.
    void stopInAnAnswerWaitEndsAtOnce_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("status") << QStringList{"status"}
                                << QByteArray("stopped after 3 bytes while waiting for the printer's answer\n");
        QTest::newRow("graphics nv-send")
            << QStringList{"nv-send", "--no-status-check", "C.DAT", "--commands", "graphics", "--fast", "--no-print"}
            << QByteArray(
                   "stopped after 104 bytes while waiting for the printer to confirm the image under key 01; the "
                   "printer took every definition sent, whole\n");
        QTest::newRow("bit image nv-send with --confirm")
            << QStringList{"nv-send", "--no-status-check", "C.DAT", "--confirm", "--fast", "--no-print"}
            << QByteArray("stopped after 82 bytes while waiting for the printer to confirm the batch; the printer "
                          "took the whole FS q\n");
    }

    void stopInAnAnswerWaitEndsAtOnce()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, reason);
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering; // and never answers
        LoopbackPrinter printer(options);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.start(Tool, arguments + QStringList{"--to", to, "--timing", "60"});
        QVERIFY(printer.waitForBytes(3));
        QTest::qWait(500);
        QElapsedTimer stopped;
        stopped.start();
        ::kill(pid_t(tool.processId()), SIGINT);
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(stopped.elapsed() < 1000, qPrintable(QString::number(stopped.elapsed())));
        QCOMPARE(tool.exitCode(), 1);
        // The status says it on stderr, the sends in their result line.
        const QByteArray out = tool.readAllStandardOutput();
        const QByteArray err = tool.readAllStandardError();
        QVERIFY2(out == "stopped\t" + to.toUtf8() + "\t" + reason ||
                     (out.isEmpty() && err.endsWith("status: " + to.toUtf8() + ": " + reason)),
                 (out + err).constData());
    }

    // Ctrl+C is taken from the tool's first instant to its last: a paced nv-send to a network
    // printer and to a file, stopped at any moment, ends within a second with its whole report,
    // and each row says what its destination really has.
    void stopAtAnyMomentIsTakenAndToldTruly_data()
    {
        QTest::addColumn<int>("afterMs"); // -1: while the tool waits for its list from a pipe
        QTest::newRow("while the list is read") << -1;
        QTest::newRow("0.05 s") << 50;
        QTest::newRow("0.2 s") << 200;
        QTest::newRow("1 s") << 1000;
        QTest::newRow("5 s") << 5000;
    }

    void stopAtAnyMomentIsTakenAndToldTruly()
    {
        QFETCH(int, afterMs);
        TestWorkFolder folder;
        // 384 columns: about ten seconds of pacing to either destination.
        const BitImage dots = chessboard(384, 24);
        folder.write(QStringLiteral("LOGO.DAT"), BitImageFileText(dots, QDate(2026, 12, 1)));
        const QByteArray batch = bytes({0x1C, 0x71, 0x01, 48, 0, 3, 0}) + dots.columns;
        LoopbackPrinter printer;
        const QString tcp = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        const QString file = folder.filePath(QStringLiteral("out.bin"));
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        QElapsedTimer run;
        run.start();
        const QString list = folder.filePath(QStringLiteral("shops.txt"));
        if (afterMs < 0) {
            // The list comes from a pipe, as from a shell's <(...): the tool is surely under way,
            // reading its arguments, when the signal comes.
            QVERIFY(::mkfifo(QFile::encodeName(list).constData(), 0600) == 0);
            tool.start(Tool, {"nv-send", "--no-status-check", "LOGO.DAT", "--to-list", list, "--report", "r.csv"});
        } else {
            tool.start(Tool, {"nv-send", "--no-status-check", "LOGO.DAT", "--to", tcp, "--to", "file:" + file,
                              "--report", "r.csv"});
        }
        QVERIFY(tool.waitForStarted());
        const pid_t pid = pid_t(tool.processId());
        QVERIFY(pid > 0);
        int writer = -1;
        if (afterMs < 0) {
            // Open for writing once the tool has opened the pipe for reading.
            QDeadlineTimer deadline(10000);
            while (writer < 0 && !deadline.hasExpired()) {
                writer = ::open(QFile::encodeName(list).constData(), O_WRONLY | O_NONBLOCK);
                if (writer < 0)
                    QThread::msleep(1);
            }
            QVERIFY(writer >= 0);
        } else {
            // The tool takes the signal from its first instruction on; before that the system is
            // still loading its libraries (tens of milliseconds on a busy machine), where any
            // program ends.
            QVERIFY(catchesSigint(pid));
            QThread::msleep(std::max<qint64>(afterMs - run.elapsed(), 0));
        }
        QElapsedTimer stopped;
        stopped.start();
        ::kill(pid, SIGINT);
        if (afterMs < 0) {
            QVERIFY2(!tool.waitForFinished(100), "the tool ended at the signal, with nothing said");
            const QByteArray text = (tcp + "\nfile:" + file + "\n").toUtf8();
            QCOMPARE(::write(writer, text.constData(), size_t(text.size())), ssize_t(text.size()));
            ::close(writer);
            stopped.restart();
        }
        QVERIFY(tool.waitForFinished(30000));
        const qint64 ms = stopped.elapsed();
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QCOMPARE(tool.exitCode(), 1);

        const QList<QByteArray> rows = folder.read(QStringLiteral("r.csv")).split('\n');
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[3], QByteArray());
        // The reason a stop must give for what the destination has.
        auto reasonFor = [&](qint64 has, bool toFile) -> QList<QByteArray> {
            const QByteArray after = "stopped after " + QByteArray::number(has) + (has == 1 ? " byte; " : " bytes; ");
            if (has == 0)
                return {"stopped before anything was sent",
                        toFile ? "stopped after 0 bytes; nothing was written to the file"
                               : "stopped after 0 bytes; the printer took nothing"};
            if (has < batch.size())
                return {after + (toFile ? "the file holds an FS q cut short" : "the printer took an FS q cut short")};
            return {after + "the printer took the whole FS q, the NV print was not sent"};
        };
        auto check = [&](const QByteArray& row, const QString& destination, const QByteArray& has, bool toFile) {
            const QByteArray start = ("," + destination + ",stopped," + QString::number(has.size()) + ",").toUtf8();
            QVERIFY2(row.startsWith(start), (row + " / " + start).constData());
            QVERIFY2(batch.startsWith(has), row.constData());
            const QByteArray reason = row.mid(row.indexOf(',', start.size()) + 1).chopped(1);
            QVERIFY2(reasonFor(has.size(), toFile).contains(reason), row.constData());
            QVERIFY2(!toFile || !reason.contains("printer"), row.constData());
        };
        // What the printer read by now is all it took: the connection was dropped at the stop.
        QVERIFY(printer.waitForClosed(printer.connectionCount(), std::chrono::seconds(5)));
        check(rows[1], tcp, printer.received(), false);
        check(rows[2], "file:" + file, folder.read(QStringLiteral("out.bin")), true);
        // The result lines say the same.
        const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("stopped\t" + tcp.toUtf8() + "\t"));
        QVERIFY(lines[1].startsWith("stopped\tfile:" + file.toUtf8() + "\t"));
    }

    // A stop once the printer has the whole FS q, before its NV print: the images are stored, and
    // the reason says so, over the network and on a printer device alike.
    void killedSenderLeavesThePrinterServingTheNext_data()
    {
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QString>("when"); // early, data (half the definition), answer (the confirmation awaited)
        QTest::addColumn<bool>("reset");   // the killed sender's connection is reset, not closed
        QTest::newRow("early, bit image set") << "bit-image"
                                              << "early" << false;
        QTest::newRow("early, graphics set") << "graphics"
                                             << "early" << false;
        QTest::newRow("during the FS q") << "bit-image"
                                         << "data" << false;
        QTest::newRow("during the FS q, reset") << "bit-image"
                                                << "data" << true;
        QTest::newRow("mid-data, graphics set") << "graphics"
                                                << "data" << false;
        QTest::newRow("during the confirm wait, bit image set") << "bit-image"
                                                                << "answer" << false;
        QTest::newRow("during the confirm wait, graphics set") << "graphics"
                                                               << "answer" << false;
    }

    // A sender killed (SIGKILL) anywhere in an NV send with --confirm: the virtual printer ends that
    // connection with the bytes that came, and the next send leaves the NV memory and the receipt a
    // printer that never saw the killed one has.
    void killedSenderLeavesThePrinterServingTheNext()
    {
        QFETCH(QString, commands);
        QFETCH(QString, when);
        QFETCH(bool, reset);
        TestWorkFolder folder;
        folder.write(QStringLiteral("LOGO.DAT"), BitImageFileText(chessboard(576, 96), QDate(2026, 12, 1)));
        const QStringList send{"nv-send", "LOGO.DAT", "--commands", commands, "--confirm", "--fast", "--timing", "60"};
        auto to = [](quint16 port) { return QStringList{"--to", QStringLiteral("tcp:127.0.0.1:%1").arg(port)}; };
        // The tool runs beside the relay, which needs the event loop.
        auto run = [&](QProcess& tool, quint16 port) {
            tool.setWorkingDirectory(folder.path());
            tool.start(Tool, send + to(port));
            return tool.waitForStarted();
        };

        // What an untouched printer holds after the send, and where the send's parts lie.
        PrinterProcess reference(folder.filePath(QStringLiteral("reference")));
        QVERIFY(reference.port() != 0);
        KillingRelay recorder(reference.port());
        QProcess whole;
        QVERIFY(run(whole, recorder.port()));
        QTRY_VERIFY_WITH_TIMEOUT(whole.state() == QProcess::NotRunning, 60000);
        QVERIFY2(whole.exitCode() == 0, whole.readAllStandardError().constData());
        const QStringList referenceReceipts = reference.waitForReceipts(1);
        QCOMPARE(referenceReceipts.size(), 1);
        QVERIFY(reference.stop());
        const QByteArray sent = recorder.forwarded();
        const qsizetype definition = definitionAt(sent);
        QVERIFY(definition > 0);
        // The confirmation: the printer's first answer after the definition began.
        qint64 confirmAt = -1;
        for (const qint64 at : recorder.answeredAt()) {
            if (at > definition) {
                confirmAt = at;
                break;
            }
        }
        QVERIFY(confirmAt > definition + 1000 && confirmAt < sent.size());

        const qint64 killAt = when == u"early"  ? 0
                              : when == u"data" ? definition + (confirmAt - definition) / 2
                                                : confirmAt;
        const QString out = folder.filePath(QStringLiteral("printer"));
        PrinterProcess printer(out);
        QVERIFY(printer.port() != 0);
        KillingRelay relay(printer.port(), killAt, when == u"answer", reset);
        QProcess killed;
        QVERIFY(run(killed, relay.port()));
        relay.setTool(killed.processId());
        QTRY_VERIFY_WITH_TIMEOUT(killed.state() == QProcess::NotRunning, 60000);
        QVERIFY(relay.killed());
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        QCOMPARE(relay.forwarded(), sent.left(killAt));
        QTRY_VERIFY_WITH_TIMEOUT(relay.printerSideClosed(), 10000);
        // The printer ended that connection with every byte that came of it; a reset takes with it
        // what the printer had not read yet.
        const QRegularExpressionMatch took = printer.waitForMatch(
            QRegularExpression(QStringLiteral("\nconnection 1 from 127\\.0\\.0\\.1:[0-9]+, ([0-9]+) bytes?\n")));
        QVERIFY2(took.hasMatch(), printer.output().constData());
        if (reset)
            QVERIFY(took.captured(1).toLongLong() <= killAt);
        else
            QCOMPARE(took.captured(1).toLongLong(), killAt);

        QProcess again;
        QVERIFY(run(again, printer.port()));
        QVERIFY(again.waitForFinished(60000));
        const QByteArray result = again.readAllStandardOutput();
        QVERIFY2(again.exitCode() == 0 && result.startsWith("ok\t"),
                 (result + again.readAllStandardError()).constData());
        const QStringList receipts = printer.waitForReceipts(1);
        QVERIFY(printer.stop());
        QVERIFY2(printer.output().contains("connection 2 from 127.0.0.1:"), printer.output().constData());
        // One receipt, the next send's, numbered as on a printer that never saw the killed one.
        QCOMPARE(receipts.size(), 1);
        QCOMPARE(QFileInfo(receipts[0]).fileName(), QStringLiteral("receipt-0001.png"));
        auto read = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(read(receipts[0]), read(referenceReceipts[0]));
        for (const char* kept : {"nv-memory/images.bin", "nv-memory/graphics.bin"}) {
            const QString name = QString::fromLatin1(kept);
            QCOMPARE(folder.read(QStringLiteral("printer/") + name), folder.read(QStringLiteral("reference/") + name));
        }
        QVERIFY(!folder
                     .read(QStringLiteral("printer/nv-memory/") +
                           (commands == u"graphics" ? QStringLiteral("graphics.bin") : QStringLiteral("images.bin")))
                     .isEmpty());
    }

    void stopBetweenTheBatchAndItsPrintSaysTheBatchIsWhole_data()
    {
        QTest::addColumn<bool>("device");
        QTest::newRow("network printer") << false;
        QTest::newRow("printer device") << true;
    }

    void stopBetweenTheBatchAndItsPrintSaysTheBatchIsWhole()
    {
        QFETCH(bool, device);
        TestWorkFolder folder;
        const BitImage dots = chessboard(64, 24);
        folder.write(QStringLiteral("LOGO.DAT"), BitImageFileText(dots, QDate(2026, 12, 1)));
        const QByteArray batch = bytes({0x1C, 0x71, 0x01, 8, 0, 3, 0}) + dots.columns;
        LoopbackPrinter printer;
        const QString fifo = folder.filePath(QStringLiteral("lp0"));
        int reader = -1;
        if (device) {
            QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
            reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        }
        const QString to = device ? "device:" + fifo : QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.start(Tool, {"nv-send", "--no-status-check", "LOGO.DAT", "--to", to});
        QVERIFY(tool.waitForStarted());
        QByteArray has;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && has.size() < batch.size()) {
            if (device) {
                char buffer[4096];
                const ssize_t n = ::read(reader, buffer, sizeof buffer);
                if (n > 0)
                    has.append(buffer, n);
            } else {
                has = printer.received();
            }
            QThread::msleep(5);
        }
        QCOMPARE(has, batch);
        QThread::msleep(100);
        const pid_t pid = pid_t(tool.processId());
        QVERIFY2(pid > 0, "the send ended before the stop");
        ::kill(pid, SIGINT);
        QVERIFY(tool.waitForFinished(30000));
        if (reader >= 0)
            ::close(reader);
        QCOMPARE(tool.exitCode(), 1);
        QCOMPARE(tool.readAllStandardOutput(), "stopped\t" + to.toUtf8() + "\tstopped after " +
                                                   QByteArray::number(batch.size()) +
                                                   " bytes; the printer took the whole FS q, the NV print was "
                                                   "not sent\n");
    }

    // A stop that comes once the destination has every byte of the job, its print included, cuts
    // nothing short: the send is ok, and a retry of the report's unfinished rows has nothing to do.
    void stopAfterTheDestinationTookEverythingIsOk_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("network printer") << false;
        QTest::newRow("file") << true;
    }

    void stopAfterTheDestinationTookEverythingIsOk()
    {
        QFETCH(bool, toFile);
        TestWorkFolder folder;
        const BitImage dots = chessboard(384, 24);
        folder.write(QStringLiteral("LOGO.DAT"), BitImageFileText(dots, QDate(2026, 12, 1)));
        const QByteArray download =
            bytes({0x1D, 0x2A, 48, 3}) + dots.columns + bytes({0x0A, 0x0A, 0x1D, 0x2F, 0x00}) + QByteArray(8, '\x0a');
        LoopbackPrinter printer;
        const QString to =
            toFile ? QStringLiteral("file:out.bin") : QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.start(Tool, {"download", "--no-status-check", "LOGO.DAT", "--to", to, "--report", "r.csv"});
        QVERIFY(tool.waitForStarted());
        QDeadlineTimer deadline(20000);
        auto has = [&] { return toFile ? folder.read(QStringLiteral("out.bin")) : printer.received(); };
        while (!deadline.hasExpired() && has().size() < download.size())
            QThread::msleep(5);
        QCOMPARE(has(), download);
        QThread::msleep(50);
        const pid_t pid = pid_t(tool.processId());
        QVERIFY2(pid > 0, "the send ended before the stop; nothing was tried");
        ::kill(pid, SIGINT);
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        const QByteArray out = tool.readAllStandardOutput();
        QCOMPARE(out, "ok\t" + to.toUtf8() + "\tdownload image of 384 x 24 dots and its print " +
                          (toFile ? "written" : "sent") + ", 1169 bytes\n");
        QVERIFY(folder.read(QStringLiteral("r.csv")).contains("," + to.toUtf8() + ",ok,1169,"));
        const ToolRun retry =
            runTool({"download", "--no-status-check", "LOGO.DAT", "--failed-from", "r.csv"}, folder.path());
        QCOMPARE(retry.exitCode, 0);
        QCOMPARE(retry.err, QByteArray("quellomandrite-cli: download: every destination in r.csv ended ok; nothing is "
                                       "sent\n"));
    }

    // A second Ctrl+C ends the tool at once, and the report of what is known is written first:
    // here a printer device, whose send has not taken in the first stop when the second one comes
    // (the two arrive together: sent while the tool is held, it takes them as it goes on).
    void secondStopStillWritesTheReport()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        const QString fifo = folder.filePath(QStringLiteral("lp0"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QProcess tool;
        tool.setWorkingDirectory(folder.path());
        tool.start(Tool, {"nv-send", "C.DAT", "--to", "device:" + fifo, "--report", "run.csv"});
        QVERIFY(tool.waitForStarted());
        QTest::qWait(1000);
        const pid_t pid = pid_t(tool.processId());
        QVERIFY(pid > 0);
        ::kill(pid, SIGSTOP);
        ::kill(pid, SIGINT);
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        QVERIFY(tool.waitForFinished(30000));
        ::close(reader);
        QCOMPARE(tool.exitCode(), 130);
        const QList<QByteArray> rows = folder.read(QStringLiteral("run.csv")).split('\n');
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1], ",device:" + fifo.toUtf8() +
                              ",stopped,0,0.00,stopped; the tool was ended by a second Ctrl+C before this send had "
                              "ended\r");
    }

    // A printer that reads 8 KB a second is slow, not silent: the time allowed for an answer runs
    // from the moment it has taken the bytes before the question.
    void aSteadySlowReaderIsGivenTheTimeItNeeds()
    {
        TestWorkFolder folder;
        // 48 KB: six seconds for the printer, twice the time allowed for an answer.
        folder.write(QStringLiteral("BIG.DAT"), BitImageFileText(chessboard(384, 1024), QDate(2026, 12, 1)));
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.bytesPerRound = 80; // every 10 ms: 8 KB a second
        options.readRound = std::chrono::milliseconds(10);
        options.receiveBuffer = 4096;
        options.answers = {
            {bytes({0x1d, 0x28, 0x4c, 0x02, 0x00, 0x30, 0x33}), bytes({0x37, 0x31, '9', '9', 0x00})},
            {bytes({0x1d, 0x28, 0x4c, 0x04, 0x00, 0x30, 0x40, 0x4b, 0x43}), bytes({0x37, 0x72, 0x40, '0', '1', 0x00})}};
        LoopbackPrinter printer(options);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        QElapsedTimer took;
        took.start();
        const ToolRun run = runTool(
            {"nv-send", "BIG.DAT", "--commands", "graphics", "--to", to, "--fast", "--no-print", "--timing", "3"},
            folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QVERIFY2(took.elapsed() > 3000, "the printer read slower than the time allowed for an answer");
    }

    // A GS r answer that is no GS r answer fails the send with a reason that says what came.
    void garbageForAConfirmationIsNamed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("two bytes of garbage")
            << bytes({0xff, 0x80})
            << QByteArray("the printer did not confirm the batch: the printer sent 2 byte(s) that answer no question "
                          "(FF 80)\n");
        QTest::newRow("a real-time status instead")
            << bytes({0x12})
            << QByteArray("the printer did not confirm the batch: the printer did not answer within 1 seconds; it "
                          "sent only 1 byte(s) that answer no question (12)\n");
    }

    void garbageForAConfirmationIsNamed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, reason);
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.answers = {{bytes({0x1d, 0x72, 0x01}), answer}};
        LoopbackPrinter printer(options);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        const ToolRun run =
            runTool({"nv-send", "--no-status-check", "C.DAT", "--confirm", "--to", to, "--fast", "--timing", "1"},
                    folder.path());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, "failed\t" + to.toUtf8() + "\t" + reason);
    }

    // The report's bytes are those the printer took: a printer that reads 1000 bytes and closes
    // took no more than it acknowledged, far less than the download. (It may have acknowledged less
    // than it read: an acknowledgement held back for a moment is lost to its reset.)
    void bytesAreWhatThePrinterTook()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("DL.DAT"), BitImageFileText(chessboard(256, 384), QDate(2026, 12, 1)));
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::ReadThenClose;
        options.limit = 1000;
        options.receiveBuffer = 2048;
        LoopbackPrinter printer(options);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        const ToolRun run = runTool({"download", "DL.DAT", "--to", to, "--fast", "--report", "r.csv"}, folder.path());
        QCOMPARE(run.exitCode, 1);
        const QList<QByteArray> fields = folder.read(QStringLiteral("r.csv")).split('\n').value(1).split(',');
        QVERIFY(fields.size() >= 6);
        const qint64 taken = fields[3].toLongLong();
        QVERIFY2(taken >= 9 && taken <= 1000 + 2 * 2 * 2048, fields[3].constData());
    }

    // GS * takes at most 1536 units of 8 x 8 dots, and a printer ignores a larger image: in the bit
    // image set such a download is refused before any destination is opened. The graphics set
    // prints it with GS v 0, dot for dot on the virtual printer's receipt.
    void downloadLargerThanGsStarTakes()
    {
        TestWorkFolder folder;
        // Dots no shift of a row or a column leaves unchanged.
        BitImage dots(576, 232);
        for (int x = 0; x < 576; ++x) {
            for (int y = 0; y < 232; ++y)
                dots.setDot(x, y, (x * 7 + y * 3 + x * y / 13) % 11 < 4);
        }
        folder.write(QStringLiteral("WIDE.DAT"), BitImageFileText(dots, QDate(2026, 12, 1)));
        LoopbackPrinter printer;
        const QString tcp = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        const ToolRun refused =
            runTool({"download", "WIDE.DAT", "--to", tcp, "--to", "file:out.bin", "--report", "r.csv"}, folder.path());
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.out, QByteArray());
        QCOMPARE(refused.err,
                 QByteArray("quellomandrite-cli: download: WIDE.DAT: a download bit image of 576 x 232 dots is 72 x 29 "
                            "= 2088 units of 8 x 8 dots; GS * takes at most 255 units across, 48 down (384 dots) and "
                            "1536 in all, and a printer ignores a larger one; nothing was sent: make the image "
                            "smaller, or send it with --commands graphics, whose GS v 0 takes it\n"));
        QTest::qWait(200);
        QCOMPARE(printer.connectionCount(), 0);
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("out.bin"))));

        PrinterProcess virtualPrinter(folder.filePath(QStringLiteral("printer")));
        QVERIFY(virtualPrinter.port() != 0);
        const ToolRun sent = runTool({"download", "WIDE.DAT", "--commands", "graphics", "--fast", "--to",
                                      QStringLiteral("tcp:127.0.0.1:%1").arg(virtualPrinter.port())},
                                     folder.path());
        QVERIFY2(sent.exitCode == 0, qPrintable(describe(sent)));
        const QStringList receipts = virtualPrinter.waitForReceipts(1);
        QVERIFY(virtualPrinter.stop());
        QCOMPARE(receipts.size(), 1);
        const QImage receipt(receipts.constFirst());
        // Two line feeds of 30 dots above the image, eight below it.
        QCOMPARE(receipt.size(), QSize(576, 60 + 232 + 240));
        const QString difference = artDifference(art(receipt), graphicsDownloadArt(dots));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A printer that holds more keys than one block of its key list takes (those of earlier sends
    // too) lists them in two blocks: the send reads both, asks for the second with one ACK and
    // ends the list with one, and finds every key of its batch.
    void keyListOfTwoBlocksIsReadWhole()
    {
        TestWorkFolder folder;
        QStringList args{"nv-send"};
        QByteArray firstKeys;
        QByteArray lastKeys;
        for (int i = 1; i <= 45; ++i) {
            if (i <= 20) {
                const QString name = QStringLiteral("I%1.DAT").arg(i, 2, 10, QChar(u'0'));
                folder.write(name, Diagonal24);
                args << name;
            }
            // The printer lists its keys in its own order.
            (i <= 40 ? firstKeys : lastKeys) += QByteArray::number(46 - i).rightJustified(2, '0');
        }
        const QByteArray keyList = bytes({0x1d, 0x28, 0x4c, 0x04, 0x00, 0x30, 0x40, 0x4b, 0x43});
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        for (int i = 0; i < 20; ++i)
            options.answers.append({bytes({0x1d, 0x28, 0x4c, 0x02, 0x00, 0x30, 0x33}), bytes({0x37, 0x31, '9', 0x00})});
        options.answers.append({keyList, bytes({0x37, 0x72, 0x41}) + firstKeys + bytes({0x00})});
        options.answers.append({bytes({0x06}), bytes({0x37, 0x72, 0x40}) + lastKeys + bytes({0x00})});
        LoopbackPrinter printer(options);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        args << "--commands"
             << "graphics"
             << "--to" << to << "--fast"
             << "--no-print"
             << "--timing"
             << "10";
        const ToolRun run = runTool(args, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QVERIFY(printer.waitForClosed(1));
        const QByteArray got = printer.received();
        QCOMPARE(got.mid(got.lastIndexOf(keyList)), keyList + bytes({0x06, 0x06}));
    }

    // ---- The graphics set and the printer's answers ------------------------------------------

    void graphicsNvSendToAFileWritesOnlyTheDefinitions()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("A.DAT"), Diagonal24);
        folder.write(QStringLiteral("B.DAT"), Diagonal24);
        const ToolRun run =
            runTool({"nv-send", "A.DAT", "B.DAT", "--commands", "graphics", "--to", "file:OUT"}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(folder.read(QStringLiteral("OUT")).toHex(' '),
                 (diagonal24Definition("01") + diagonal24Definition("02")).toHex(' '));
        QVERIFY2(run.out.contains("2 images as NV graphics under keys 01, 02"), run.out.constData());

        const ToolRun keys =
            runTool({"nv-send", "A.DAT", "B.DAT", "--commands", "graphics", "--keys", "zZ,A9", "--to", "file:OUT"},
                    folder.path());
        QVERIFY2(keys.exitCode == 0, qPrintable(describe(keys)));
        QCOMPARE(folder.read(QStringLiteral("OUT")), diagonal24Definition("zZ") + diagonal24Definition("A9"));
    }

    // Definitions, capacity answers, the key list and the NV print over TCP; the keys are still
    // there after the printer restarts.
    void graphicsEndToEndOverTcp()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("A.DAT"), Diagonal24);
        folder.write(QStringLiteral("B.DAT"), Diagonal24);
        const QString out = folder.filePath(QStringLiteral("printer"));
        {
            PrinterProcess printer(out);
            QVERIFY(printer.port() != 0);
            const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
            const ToolRun send =
                runTool({"nv-send", "A.DAT", "B.DAT", "--commands", "graphics", "--to", to, "--fast"}, folder.path());
            QVERIFY2(send.exitCode == 0, qPrintable(describe(send)));
            QVERIFY2(send.out.contains("keys 01, 02") && send.out.contains("confirmed by the printer"),
                     send.out.constData());
            const QStringList receipts = printer.waitForReceipts(1);
            QVERIFY(printer.stop());
            const QByteArray report = printer.output();
            for (const char* line :
                 {"GS ( L function 67: NV graphics \"01\" defined, 24 x 24 dots, 72 bytes, 262072 bytes free",
                  "GS ( L function 51 (remaining NV graphics capacity: 262072 bytes): answered 37 31 32 36 32 30 37 "
                  "32 00",
                  "GS ( L function 67: NV graphics \"02\" defined, 24 x 24 dots, 72 bytes, 262000 bytes free",
                  "GS ( L function 64 (key code list, block 1 of 1: 2 key(s)): answered 37 72 40 30 31 30 32 00",
                  "ACK: key code list ended", "GS ( L function 69: NV graphics \"02\" printed"})
                QVERIFY2(report.contains(line), (QByteArray(line) + "\n--- in ---\n" + report).constData());
            QCOMPARE(receipts.size(), 1);
            const QImage receipt(receipts.constFirst());
            // Feed, then per image its caption (30) and the image (24) and two feeds, then 11 feeds.
            QCOMPARE(receipt.size(), QSize(576, 30 + 2 * (30 + 24 + 60) + 11 * 30));
            QCOMPARE(art(receipt, QRect(0, 60, 576, 24)), diagonal24Art());
            QCOMPARE(art(receipt, QRect(0, 60 + 24 + 60 + 30, 576, 24)), diagonal24Art());
        }
        PrinterProcess restarted(out);
        QVERIFY(restarted.port() != 0);
        const ToolRun print = runTool({"nv-print", "2", "2", "--commands", "graphics", "--mode", "3", "--to",
                                       QStringLiteral("tcp:127.0.0.1:%1").arg(restarted.port()), "--confirm"},
                                      folder.path());
        QVERIFY2(print.exitCode == 0, qPrintable(describe(print)));
        const QStringList receipts = restarted.waitForReceipts(1);
        QVERIFY(restarted.stop());
        QVERIFY2(restarted.output().contains("GS r 1 (paper sensor: paper present): answered 00"),
                 restarted.output().constData());
        QCOMPARE(receipts.size(), 1);
        const QImage receipt(receipts.constFirst());
        QStringList quadruple;
        for (const QString& row : diagonal24Art()) {
            QString wide(576, u'.');
            for (int x = 0; x < 24; ++x)
                wide[2 * x] = wide[2 * x + 1] = row[x];
            quadruple << wide << wide;
        }
        QCOMPARE(art(receipt, QRect(0, 60, 576, 48)), quadruple);
    }

    void graphicsSendFailsWithoutTheConfirmation_data()
    {
        QTest::addColumn<QStringList>("printerOptions");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("never answers") << QStringList{"--answers", "none"}
                                       << QByteArray("no confirmation of the image under key 01: the printer did "
                                                     "not answer within 10 seconds");
        QTest::newRow("answers garbage")
            << QStringList{"--answers", "garbage"}
            << QByteArray("no confirmation of the image under key 01: the remaining NV graphics capacity holds other "
                          "characters than digits (37 31 7A 7A 00)");
        QTest::newRow("has no room for the second image")
            << QStringList{"--nv-graphics-capacity", "100"}
            << QByteArray("the printer does not hold the image under key 02");
    }

    void graphicsSendFailsWithoutTheConfirmation()
    {
        QFETCH(QStringList, printerOptions);
        QFETCH(QByteArray, reason);
        TestWorkFolder folder;
        folder.write(QStringLiteral("A.DAT"), Diagonal24);
        folder.write(QStringLiteral("B.DAT"), Diagonal24);
        PrinterProcess printer(folder.filePath(QStringLiteral("printer")), printerOptions);
        QVERIFY(printer.port() != 0);
        const ToolRun send = runTool({"nv-send", "A.DAT", "B.DAT", "--commands", "graphics", "--to",
                                      QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port()), "--fast"},
                                     folder.path());
        QVERIFY2(send.exitCode == 1, qPrintable(describe(send)));
        QVERIFY2(send.err.contains(reason), qPrintable(describe(send)));
        QVERIFY2(send.out.startsWith("failed\t"), qPrintable(describe(send)));
        // Within the communication error timing of 10 seconds, and the connection's own waits.
        QVERIFY2(send.ms < 20000, qPrintable(QString::number(send.ms)));
        QVERIFY(printer.stop());
    }

    // The program in the graphics set over LAN, through its menu items, against the virtual printer.
    void programInGraphicsOverLan()
    {
        TestWorkFolder printerFolder;
        PrinterProcess printer(printerFolder.filePath(QStringLiteral("printer")));
        QVERIFY(printer.port() != 0);
        MainFixture f;
        // The printer answers in real time; the program's polls wait for it.
        f.clock.onPoll = [] { QThread::msleep(1); };
        f.folder.write(QStringLiteral("LOGO.DAT"), Diagonal24);
        f.main().refreshFileList();
        f.state().AppSettings.IfType = 3;
        f.state().AppSettings.LanIp = {127, 0, 0, 1};
        f.state().AppSettings.LanSendPort = printer.port();

        f.trigger("SetGraphicsCommands");
        QVERIFY(f.action("SetGraphicsCommands")->isChecked());
        QVERIFY(!f.action("SetBitImageCommands")->isChecked());
        QCOMPARE(f.state().AppSettings.PrinterCommands, PrinterCommandSet::Graphics);
        QVERIFY2(f.ui().LblInterface->toolTip().endsWith(QStringLiteral("Printer commands: Graphics (GS ( L, GS v 0)")),
                 qPrintable(f.ui().LblInterface->toolTip()));

        clickEntry(f, f.ui().FileList, QStringLiteral("LOGO.DAT"));
        QTest::mouseClick(f.ui().CmdAddFile, Qt::LeftButton);
        f.messages.setNextAnswer(QMessageBox::Ok);
        f.trigger("FileOutput");
        QCOMPARE(f.main().statusText(), QStringLiteral("NV graphics print was sent."));
        QVERIFY2(printer.waitForOutput("GS ( L function 69: NV graphics \"01\" printed"), printer.output().constData());
        QVERIFY(printer.output().contains("GS ( L function 67: NV graphics \"01\" defined, 24 x 24 dots"));
        QVERIFY(printer.output().contains("ACK: key code list ended"));

        f.messages.clearAsked();
        f.trigger("FilePrinterStatus");
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().first().title, QStringLiteral("Printer Status"));
        QCOMPARE(f.messages.asked().first().text,
                 QStringLiteral("Printer: on line\nCover: closed\nPaper: present\nError: none\n"
                                "NV graphics: 1 image (01), 262,072 of 262,144 bytes free"));

        WhenDialogOpens<DlgNVOut> driver([](DlgNVOut* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdSet")), Qt::LeftButton);
        });
        f.trigger("FileNVBIPrint");
        QVERIFY(driver.seen());
        QCOMPARE(f.main().statusText(), QStringLiteral("NV graphics print was sent."));

        f.messages.setNextAnswer(QMessageBox::Yes); // clear all NV bit images?
        f.trigger("FileNVBIClear");
        QCOMPARE(f.main().statusText(), QStringLiteral("Clear data for NV BitImage was sent."));
        QVERIFY2(printer.waitForOutput("every NV graphics image deleted, 1 in all"), printer.output().constData());

        f.messages.clearAsked();
        f.trigger("FilePrinterStatus");
        QCOMPARE(f.messages.asked().first().text,
                 QStringLiteral("Printer: on line\nCover: closed\nPaper: present\nError: none\n"
                                "NV graphics: 0 images, 262,144 of 262,144 bytes free"));

        // In download mode the NV items are off, but the printer's status is still one item away.
        f.trigger("SetDLBI");
        QVERIFY(!f.action("FileNVBIPrint")->isEnabled());
        QVERIFY(f.ui().FileAssist->menuAction()->isEnabled() && f.action("FilePrinterStatus")->isEnabled());
        f.messages.clearAsked();
        f.trigger("FilePrinterStatus");
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().first().text,
                 QStringLiteral("Printer: on line\nCover: closed\nPaper: present\nError: none\n"
                                "NV graphics: 0 images, 262,144 of 262,144 bytes free"));
        QCOMPARE(f.main().statusText(), QStringLiteral("Printer Status was read."));
        QVERIFY(printer.stop());
    }

    void confirmationInTheBitImageSet()
    {
        TestWorkFolder folder;
        PrinterProcess silent(folder.filePath(QStringLiteral("printer")), {"--answers", "none"});
        QVERIFY(silent.port() != 0);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(silent.port());
        // Without --confirm the bytes are all the bit image set sends, and nothing is asked.
        const ToolRun plain = runTool({"nv-print", "1", "1", "--to", to, "--fast"}, folder.path());
        QVERIFY2(plain.exitCode == 0, qPrintable(describe(plain)));
        const ToolRun confirmed = runTool({"nv-print", "1", "1", "--to", to, "--fast", "--confirm"}, folder.path());
        QVERIFY2(confirmed.exitCode == 1, qPrintable(describe(confirmed)));
        QVERIFY2(confirmed.err.contains("the printer did not answer within 10 seconds"), confirmed.err.constData());
        QVERIFY(silent.stop());
    }

    // A printer as the makers describe it: automatic status on, real-time commands answered inside
    // image data. A graphics NV send of an image whose rows hold 10 04 01, 10 04 02 and 10 05 01 is
    // confirmed and printed dot for dot, and status reports the automatic status.
    void graphicsSendMeetsAutomaticStatusAndRealTimeAnswersInItsData()
    {
        TestWorkFolder folder;
        PrinterProcess printer(folder.filePath(QStringLiteral("printer")), {"--asb", "--realtime-in-data", "on"});
        QVERIFY(printer.port() != 0);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        // 24 x 24, columns written out by hand: rows 0 to 2 are 10 04 01, 10 04 02 and 10 05 01.
        QByteArray columns;
        for (int x = 0; x < 24; ++x) {
            const char* column = x == 3 || x == 13 ? "E00000"
                                 : x == 15         ? "200000"
                                 : x == 22         ? "400000"
                                 : x == 23         ? "A00000"
                                                   : "000000";
            columns += QByteArray(column) + "\r\n";
        }
        folder.write(QStringLiteral("RT.DAT"), "Quellomandrite    12-01-2026\r\n0303\r\n" + columns);
        const ToolRun send =
            runTool({"nv-send", "RT.DAT", "--commands", "graphics", "--confirm", "--to", to}, folder.path());
        QVERIFY2(send.exitCode == 0, qPrintable(describe(send)));
        QVERIFY2(send.out.contains("confirmed by the printer"), qPrintable(describe(send)));
        const QStringList receipts = printer.waitForReceipts(1);
        QCOMPARE(receipts.size(), 1);
        const QStringList dots = art(QImage(receipts[0]));
        QStringList wanted(3, QString(576, u'.'));
        for (const int x : {3, 13, 23})
            wanted[0][x] = u'#';
        for (const int x : {3, 13, 22})
            wanted[1][x] = u'#';
        for (const int x : {3, 13, 15, 23})
            wanted[2][x] = u'#';
        QVERIFY2(dots.join(u'\n').contains(wanted.join(u'\n')), "the rows of the image are not printed as sent");
        const ToolRun status = runTool({"status", "--commands", "graphics", "--to", to}, folder.path());
        QVERIFY2(status.exitCode == 0, qPrintable(describe(status)));
        QVERIFY2(status.out.contains("automatic status: on line, no fault"), qPrintable(describe(status)));
        QVERIFY(printer.stop());
    }

    // A printer that says it is not ready (its real-time status, and its automatic status where it
    // has it on) is not written to: the send fails at once in the printer's own words, and the
    // printer stores nothing. The status report says so without waiting for answers that cannot come.
    void notReadyPrinterIsNotWrittenTo_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("asb");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said"); // in the result line

        const QList<std::pair<QString, QString>> states = {
            {"paper-end", "the printer is off line: paper end; load paper and send again"},
            {"cover-open", "the printer is off line: cover open; close the cover and send again"},
            {"offline", "the printer is off line; put it on line and send again"}};
        const QList<std::pair<const char*, QStringList>> commands = {
            {"bit image nv-send", {"nv-send", "C.DAT", "--fast"}},
            {"graphics nv-send", {"nv-send", "C.DAT", "--fast", "--commands", "graphics"}},
            {"bit image download", {"download", "C.DAT", "--fast"}},
            {"graphics download", {"download", "C.DAT", "--fast", "--commands", "graphics"}},
            {"bit image status", {"status"}},
            {"graphics status", {"status", "--commands", "graphics"}}};
        for (const auto& [state, words] : states) {
            for (const bool asb : {false, true}) {
                for (const auto& [name, arguments] : commands) {
                    const bool status = arguments.first() == u"status";
                    const QString said = !status ? words
                                         : arguments.contains(QStringLiteral("graphics"))
                                             ? QStringLiteral("NV graphics: not asked, the printer is off line")
                                             : QStringLiteral("printer: off line");
                    QTest::addRow("%s, %s%s", qPrintable(state), name, asb ? ", ASB on" : "")
                        << state << asb << arguments << said;
                }
            }
        }
    }

    void notReadyPrinterIsNotWrittenTo()
    {
        QFETCH(QString, state);
        QFETCH(bool, asb);
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);

        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        QStringList options{"--status", state};
        if (asb)
            options << "--asb";
        PrinterProcess printer(folder.filePath(QStringLiteral("printer")), options);
        QVERIFY(printer.port() != 0);
        QElapsedTimer timer;
        timer.start();
        const ToolRun run = runTool(
            arguments + QStringList{"--to", QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port())}, folder.path());
        const qint64 took = timer.elapsed();
        QVERIFY2(run.out.contains(said.toUtf8()) || run.err.contains(said.toUtf8()), qPrintable(describe(run)));
        QCOMPARE(run.exitCode, arguments.first() == u"status" ? 0 : 1);
        // Told at once, not after the 10 s a printer that does not answer is waited for.
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("took %1 ms").arg(took)));
        QVERIFY(printer.stop());
        QVERIFY2(!QRegularExpression(QStringLiteral("[1-9][0-9]* NV write"))
                      .match(QString::fromUtf8(printer.output()))
                      .hasMatch(),
                 printer.output().constData());
        QVERIFY2(!printer.output().contains("receipt(s)") || printer.output().contains(" 0 receipt(s)"),
                 printer.output().constData());
    }

    // A printer that says XOFF amid its answers still gets what it waits for: the next real-time
    // status question, and the ACK that ends its key code list.
    void questionsAndRepliesGoPastXoff_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("status") << QStringList{"status"};
        QTest::newRow("graphics nv-send")
            << QStringList{"nv-send", "--no-status-check", "C.DAT", "--commands", "graphics", "--fast", "--no-print"};
    }
    void questionsAndRepliesGoPastXoff()
    {
        QFETCH(QStringList, arguments);
        const bool status = arguments.first() == u"status";
        TestWorkFolder folder;
        folder.write(QStringLiteral("C.DAT"), Diagonal24);
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.answers = status ? LoopbackPrinter::statusWithXoff() : LoopbackPrinter::keyListWithXoff();
        LoopbackPrinter printer(options);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        const ToolRun run = runTool(arguments + QStringList{"--to", to, "--timing", "1"}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QVERIFY(printer.waitForClosed(1));
        QVERIFY(printer.received().endsWith(options.answers.last().question + (status ? QByteArray() : bytes({0x06}))));
    }

    // A printer whose buffer is full says XOFF: as the connection opens, in the middle of the data,
    // or between the image and its print. Nothing but questions goes out once the sender has read
    // the XOFF, until the XON; one that comes after half a second lets the send end ok. Without one,
    // a send held from the start fails within the timing, naming XOFF and the bytes taken. A fast
    // send hands a small job to the system at once, so a later XOFF may find all of it on its way:
    // then the send may end ok, but only once the printer has every byte and answered the
    // confirmation after them; otherwise it fails naming XOFF.
    void xoffHoldsEverySend_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("image");       // an image stored or downloaded before its print
        QTest::addColumn<QByteArray>("print"); // where its print begins in the job; empty: at its end
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("xonAfterMs"); // 0: never
        // In a file an NV write is not followed by its print; over the network it is.
        const QList<std::tuple<const char*, QStringList, bool, QByteArray>> sends = {
            {"bit image nv-send", {"nv-send", "BAKERY.DAT"}, true, {}},
            {"graphics nv-send", {"nv-send", "BAKERY.DAT", "--commands", "graphics"}, true, {}},
            {"bit image download", {"download", "BAKERY.DAT"}, true, "\x1d\x2f"},
            {"graphics download", {"download", "BAKERY.DAT", "--commands", "graphics"}, false, {}},
            {"bit image nv-print", {"nv-print", "1", "1"}, false, {}},
            {"graphics nv-print", {"nv-print", "1", "1", "--commands", "graphics"}, false, {}},
            {"nv-clear", {"nv-clear"}, false, {}}};
        for (const auto& [name, arguments, image, print] : sends) {
            QStringList whens{"at connect", "mid-data"};
            if (image)
                whens << "after the image";
            for (const QString& when : whens) {
                for (const int xonAfterMs : {500, 0})
                    QTest::addRow("%s, %s, %s", name, qPrintable(when), xonAfterMs ? "XON after 0.5 s" : "no XON")
                        << arguments << image << print << when << xonAfterMs;
            }
        }
    }

    void xoffHoldsEverySend()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, image);
        QFETCH(QByteArray, print);
        QFETCH(QString, when);
        QFETCH(int, xonAfterMs);
        TestWorkFolder folder;
        QVERIFY(QFile::copy(Samples + QStringLiteral("/BAKERY.DAT"), folder.filePath(QStringLiteral("BAKERY.DAT"))));
        // The confirmation's question after the image is what a fast send waits on before its print.
        const QStringList options{"--fast", "--confirm", "--timing", "1"};
        // The job's bytes, as they go into a file: where its middle and its image's end are.
        const ToolRun toFile = runTool(arguments + options + QStringList{"--to", "file:job.bin"}, folder.path());
        QVERIFY2(toFile.exitCode == 0, qPrintable(describe(toFile)));
        const QByteArray job = folder.read(QStringLiteral("job.bin"));
        QVERIFY(job.size() > 2);
        const qint64 questions = 9; // DLE EOT 1, 2 and 4 before the job
        XoffRelay::Options relay;
        if (when == u"mid-data")
            relay.xoffAfter = questions + job.size() / 2;
        if (when == u"after the image") {
            QVERIFY(image);
            const qsizetype at = print.isEmpty() ? job.size() : job.lastIndexOf(print);
            QVERIFY(at > 0);
            relay.xoffAfter = questions + at;
        }
        relay.xonAfter = std::chrono::milliseconds(xonAfterMs);

        PrinterProcess printer(folder.filePath(QStringLiteral("printer")));
        QVERIFY(printer.port() != 0);
        XoffRelay holder(printer.port(), relay);
        const ToolRun run =
            runTool(arguments + options + QStringList{"--to", QStringLiteral("tcp:127.0.0.1:%1").arg(holder.port())},
                    folder.path());
        QVERIFY(holder.waitForQuiet(std::chrono::seconds(10)));
        QVERIFY(holder.xoffSaid());
        QCOMPARE(holder.bytesWhileHeld(), 0);
        if (xonAfterMs > 0 || (when != u"at connect" && run.exitCode == 0)) {
            QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
            QVERIFY(holder.received() >= questions + job.size());
        } else {
            QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
            QVERIFY2(run.out.contains("XOFF"), qPrintable(describe(run)));
            QVERIFY2(QRegularExpression(QStringLiteral("after taking \\d+ byte"))
                         .match(QString::fromUtf8(run.out))
                         .hasMatch(),
                     qPrintable(describe(run)));
        }
    }

    // A printer that answers every DLE EOT n as it reads it, with its automatic status ahead: each
    // status question gets its one answer, none is taken for an answer to a question in data.
    void statusReadsEachAnswerOnce()
    {
        TestWorkFolder folder;
        LoopbackPrinter::Options options;
        options.behaviour = LoopbackPrinter::Options::Behaviour::Answering;
        options.greeting = bytes({0x14, 0x00, 0x0c, 0x00});
        options.realTimeAnswer = 0x1e; // off line, cover open, paper near end
        LoopbackPrinter printer(options);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        const ToolRun status = runTool({"status", "--to", to, "--timing", "3"}, folder.path());
        QVERIFY2(status.exitCode == 0, qPrintable(describe(status)));
        QCOMPARE(status.out, QByteArray("printer: off line\ncover: open\npaper: near end\nerror: none\n"
                                        "automatic status: paper end\n"));
        QCOMPARE(printer.received(), bytes({0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x04}));
    }

    void statusAsksThePrinter()
    {
        TestWorkFolder folder;
        folder.write(QStringLiteral("A.DAT"), Diagonal24);
        PrinterProcess printer(folder.filePath(QStringLiteral("printer")));
        QVERIFY(printer.port() != 0);
        const QString to = QStringLiteral("tcp:127.0.0.1:%1").arg(printer.port());
        const ToolRun send =
            runTool({"nv-send", "A.DAT", "--commands", "graphics", "--to", to, "--fast", "--no-print", "--keys", "LG"},
                    folder.path());
        QVERIFY2(send.exitCode == 0, qPrintable(describe(send)));
        const ToolRun status = runTool({"status", "--to", to, "--commands", "graphics"}, folder.path());
        QVERIFY2(status.exitCode == 0, qPrintable(describe(status)));
        QCOMPARE(status.out, QByteArray("printer: on line\ncover: closed\npaper: present\nerror: none\n"
                                        "NV graphics: 1 image (LG), 262,072 of 262,144 bytes free\n"));
        const ToolRun plain = runTool({"status", "--to", to}, folder.path());
        QCOMPARE(plain.out, QByteArray("printer: on line\ncover: closed\npaper: present\nerror: none\n"));
        QVERIFY(printer.stop());

        const ToolRun toFile = runTool({"status", "--to", "file:status.bin"}, folder.path());
        QVERIFY2(toFile.exitCode == 1, qPrintable(describe(toFile)));
        QVERIFY2(toFile.err.contains("cannot come back over file destinations"), toFile.err.constData());
    }

    void badInputIsRefusedAndLosesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");

        auto row = [](const char* name, const QStringList& arguments, int exitCode, const char* message) {
            QTest::newRow(name) << arguments << exitCode << QByteArray(message);
        };
        const QString keep = QStringLiteral("file:keep.bin");
        row("no command", {}, 2, "quellomandrite-cli: a command is missing");
        row("unknown command", {"send"}, 2, "quellomandrite-cli: there is no command \"send\"");
        row("unknown option", {"convert", "logo.png", "--colour"}, 2, "quellomandrite-cli: convert: Unknown option");
        row("text file as a picture", {"convert", "notes.png"}, 1,
            "quellomandrite-cli: convert: notes.png is not a picture that can be opened");
        row("empty picture", {"convert", "empty.bmp"}, 1, "quellomandrite-cli: convert: empty.bmp is not a picture");
        row("picture cut short", {"convert", "cut.png"}, 1,
            "quellomandrite-cli: convert: cut.png is not a picture that can be opened (BMP, JPEG, GIF, icon, cursor or "
            "PNG): the picture file is cut short");
        row("missing picture", {"convert", "gone.png"}, 1,
            "quellomandrite-cli: convert: gone.png: there is no such file");
        row("folder as a picture", {"convert", "sub"}, 1, "quellomandrite-cli: convert: sub: there is no such file");
        row("name with a blank", {"convert", "logo.png", "-o", "MY LOGO"}, 2,
            "quellomandrite-cli: convert: -o \"MY LOGO\"");
        row("name too long", {"convert", "logo.png", "-o", "ABCDEFGHIJKLMNOPQ"}, 2, "-o \"ABCDEFGHIJKLMNOPQ\"");
        row("size not of 8", {"convert", "logo.png", "--size", "100x50"}, 2, "--size \"100x50\"");
        row("size too wide", {"convert", "logo.png", "--size", "840x64"}, 2, "--size \"840x64\"");
        row("size and no auto size", {"convert", "logo.png", "--size", "104x56", "--no-auto-size"}, 2,
            "--size and --no-auto-size exclude each other");
        row("two pictures", {"convert", "logo.png", "logo.png"}, 2, "give only one picture");
        row("unknown dots", {"convert", "logo.png", "--dots", "dither"}, 2,
            "quellomandrite-cli: convert: --dots \"dither\": give rule, threshold:N (N 1 to 255), floyd-steinberg, "
            "atkinson or ordered");
        row("threshold 0", {"convert", "logo.png", "--dots", "threshold:0"}, 2,
            "--dots \"threshold:0\": the threshold level is 1 to 255");
        row("threshold 256", {"convert", "logo.png", "--dots", "threshold:256"}, 2, "the threshold level is 1 to 255");
        row("threshold as a word", {"convert", "logo.png", "--dots", "threshold:half"}, 2, "--dots \"threshold:half\"");
        row("fit too narrow", {"convert", "logo.png", "--fit", "23"}, 2,
            "--fit \"23\": give a width in dots, 24 to 832, or paper58 (384) or paper80 (576)");
        row("fit too wide", {"convert", "logo.png", "--fit", "833"}, 2, "--fit \"833\"");
        row("fit as a word", {"convert", "logo.png", "--fit", "wide"}, 2, "--fit \"wide\"");
        row("huge picture without a fit", {"convert", "huge.png"}, 1,
            "quellomandrite-cli: convert: huge.png is 30000 x 30000 dots; use --fit to scale it to the paper");
        row("huge picture sent without a fit", {"nv-send", "huge.png", "--to", keep}, 1,
            "quellomandrite-cli: nv-send: huge.png is 30000 x 30000 dots; use --fit to scale it to the paper");
        row("picture cut short, sent", {"nv-send", "A.DAT", "cut.png", "--to", keep}, 1,
            "quellomandrite-cli: nv-send: cut.png is not a picture that can be opened (BMP, JPEG, GIF, icon, cursor or "
            "PNG): the picture file is cut short");
        row("picture cut short, downloaded", {"download", "cut.png", "--to", keep, "--keep", "CUT"}, 1,
            "quellomandrite-cli: download: cut.png is not a picture that can be opened");
        row("dots for bit image files", {"nv-send", "A.DAT", "--to", keep, "--dots", "atkinson"}, 2,
            "quellomandrite-cli: nv-send: --dots is for pictures, and none is given");
        row("keep without a picture", {"download", "A.DAT", "--to", keep, "--keep", "X"}, 2,
            "--keep is for pictures, and none is given");
        row("keep names not one a picture", {"nv-send", "logo.png", "A.DAT", "--to", keep, "--keep", "X,Y"}, 2,
            "--keep gives 2 name(s) for 1 picture(s)");
        row("keep name with a blank", {"download", "logo.png", "--to", keep, "--keep", "MY LOGO"}, 2,
            "--keep \"MY LOGO\": a bit image name is 1 to 16 letters");
        row("fit too wide, sent", {"nv-send", "logo.png", "--to", keep, "--fit", "833"}, 2, "--fit \"833\"");
        row("no --to", {"nv-send", "A.DAT"}, 2, "quellomandrite-cli: nv-send: give the printer with --to DEST");
        row("unknown destination", {"nv-send", "A.DAT", "--to", "lpt1"}, 2, "\"lpt1\" is not a destination");
        row("unknown scheme", {"nv-send", "A.DAT", "--to", "usb:/dev/usb/lp0"}, 2, "is not a destination");
        row("tcp without port", {"nv-send", "A.DAT", "--to", "tcp:printer"}, 2, "tcp:HOST:PORT");
        row("tcp port 0", {"nv-send", "A.DAT", "--to", "tcp:127.0.0.1:0"}, 2, "the port is a number from 1 to 65535");
        row("tcp IPv6", {"nv-send", "A.DAT", "--to", "tcp:[::1]:9100"}, 2, "printers are reached over IPv4");
        row("serial baud", {"nv-send", "A.DAT", "--to", "serial:/dev/ttyS0,300"}, 2, "\"300\" is no baud rate");
        row("serial flow", {"nv-send", "A.DAT", "--to", "serial:/dev/ttyS0,,,,,rts"}, 2, "\"rts\" is no flow control");
        row("fast on serial", {"nv-send", "A.DAT", "--to", "serial:/dev/ttyS0", "--fast"}, 2,
            "--fast is refused for serial and device destinations");
        row("fast on a device", {"nv-print", "1", "1", "--to", keep, "--to", "device:/dev/usb/lp0", "--fast"}, 2,
            "--fast is refused for serial and device destinations (device:/dev/usb/lp0)");
        row("mode 4", {"nv-send", "A.DAT", "--to", keep, "--mode", "4"}, 2, "--mode \"4\": give 0 (normal)");
        row("mode as a word", {"download", "A.DAT", "--to", keep, "--mode", "wide"}, 2, "--mode \"wide\"");
        row("mode twice", {"download", "A.DAT", "--to", keep, "--mode", "1", "--mode", "2"}, 2,
            "--mode is given more than once");
        row("missing bit image file", {"nv-send", "A.DAT", "gone.DAT", "--to", keep}, 1,
            "quellomandrite-cli: nv-send: gone.DAT: there is no such file");
        row("bit image file refused", {"nv-send", "A.DAT", "broken.DAT", "--to", keep}, 1,
            "quellomandrite-cli: nv-send: broken.DAT is not accepted as a bit image file");
        row("text as a bit image file", {"download", "notes.png", "--to", keep}, 1,
            "quellomandrite-cli: download: notes.png is not accepted as a bit image file");
        row("destination over a file to send", {"nv-send", "A.DAT", "--to", "file:./a/../A.DAT"}, 2,
            "file:./a/../A.DAT would write over A.DAT, which is to be sent");
        row("21 files", QStringList{"nv-send"} + QStringList(21, "A.DAT") + QStringList{"--to", keep}, 2,
            "one batch takes at most 20 files; 21 are given");
        row("batch too big", {"nv-send", "A.DAT", "BIG.DAT", "BIG.DAT", "--to", keep}, 1,
            "the images up to BIG.DAT hold 416072 bytes of dots; one FS q takes fewer than 255000");
        row("print range upside down", {"nv-print", "5", "3", "--to", keep}, 2,
            "\"5 3\": NV image numbers are 1 to 20");
        row("print beyond 20", {"nv-print", "1", "21", "--to", keep}, 2, "NV image numbers are 1 to 20");
        row("print of nothing", {"nv-print", "0", "0", "--to", keep}, 2, "NV image numbers are 1 to 20");
        row("keys without the graphics set", {"nv-send", "A.DAT", "--to", keep, "--keys", "01"}, 2,
            "--keys needs --commands graphics");
        row("too few keys", {"nv-send", "A.DAT", "A.DAT", "--to", keep, "--commands", "graphics", "--keys", "01"}, 2,
            "--keys gives 1 key(s) for 2 file(s)");
        row("key of three characters", {"nv-send", "A.DAT", "--to", keep, "--commands", "graphics", "--keys", "012"}, 2,
            "--keys: \"012\" is no key");
        row("key with a blank", {"nv-send", "A.DAT", "--to", keep, "--commands", "graphics", "--keys", "0 "}, 2,
            "--keys: \"0 \" is no key");
        row("key twice", {"nv-send", "A.DAT", "A.DAT", "--to", keep, "--commands", "graphics", "--keys", "AB,AB"}, 2,
            "--keys: \"AB\" is given twice");
        row("unknown command set", {"download", "A.DAT", "--to", keep, "--commands", "escpos"}, 2,
            "--commands \"escpos\": give bit-image");
        row("status of two printers", {"status", "--to", keep, "--to", "file:other.bin"}, 2, "status asks one printer");
        row("clear key too short", {"nv-clear", "--to", keep, "--key", "SHORT"}, 2,
            "--key: the NV clear key is 19 printable ASCII characters");
        row("export of a broken file", {"export-bmp", "broken.DAT"}, 1,
            "broken.DAT is not accepted as a bit image file");
        row("render without --out", {"render", "keep.bin"}, 2, "give the folder for the receipts with --out DIR");
        row("render of nothing", {"render", "gone.bin", "--out", "receipts"}, 1, "gone.bin: there is no such file");
        row("render of a folder", {"render", "sub", "--out", "receipts"}, 1,
            "quellomandrite-cli: render: sub is a folder; give a file of printer bytes");
        row("receipts below 0", {"render", "keep.bin", "--out", "receipts", "--max-receipts", "-1"}, 2,
            "--max-receipts \"-1\": give the number of receipts to draw, 0 to 1000000");
        row("timing of 0 seconds", {"nv-print", "1", "1", "--to", keep, "--timing", "0"}, 2,
            "--timing \"0\": give the seconds, 1 to 60");
        row("paper too narrow", {"render", "keep.bin", "--out", "receipts", "--paper-width", "8"}, 2,
            "--paper-width \"8\"");
        row("no such model", {"printer", "--out", "receipts", "--model", "57mm"}, 2,
            "--model \"57mm\": give one of 58mm, 80mm, 80mm-2colour, 80mm-512, 3inch");
        row("jobs 0", {"nv-send", "A.DAT", "--to", keep, "--jobs", "0"}, 2,
            "--jobs \"0\": give how many printers at a time, 1 to 10000");
        row("jobs as a word", {"nv-clear", "--to", keep, "--jobs", "many"}, 2, "--jobs \"many\"");
        row("list that is not there", {"nv-send", "A.DAT", "--to-list", "gone.txt"}, 2,
            "quellomandrite-cli: nv-send: the list gone.txt cannot be read");
        row("tab in a listed name", {"nv-send", "A.DAT", "--to-list", "tabs.txt"}, 2,
            "tabs.txt line 3: more than one tab; give DEST or NAME<TAB>DEST (a name cannot hold a tab)");
        row("empty list", {"nv-print", "1", "1", "--to-list", "empty.txt"}, 2, "the list names no destination");
        row("retry from no report", {"nv-send", "A.DAT", "--failed-from", "keep.bin"}, 2,
            "keep.bin is no report of this tool");
        row("report under a file", {"nv-send", "A.DAT", "--to", keep, "--report", "keep.bin/run.csv"}, 1,
            "quellomandrite-cli: nv-send: the report keep.bin/run.csv cannot be written");
        row("report is a folder", {"download", "A.DAT", "--to", keep, "--report", "sub"}, 1,
            "quellomandrite-cli: download: the report sub cannot be written: it is a folder");
        row("printer on ports upside down", {"printer", "--out", "receipts", "--listen", "127.0.0.1:9200-9100"}, 2,
            "--listen \"127.0.0.1:9200-9100\": \"9200-9100\": give the first and the last port");
        row("idle timeout below 0", {"printer", "--out", "receipts", "--idle-timeout", "-5"}, 2,
            "--idle-timeout \"-5\": give the seconds, 1 to 86400, or 0 for never");
        row("printer on no address", {"printer", "--out", "receipts", "--listen", "printer:9100"}, 2,
            "--listen \"printer:9100\"");
        row("web page for every computer", {"printer", "--out", "receipts", "--web", "0.0.0.0:8080"}, 2,
            "--web \"0.0.0.0:8080\": 0.0.0.0 is not a loopback address: the page would be open to other computers; "
            "give 127.0.0.1 or ::1, or add --web-allow-remote");
        row("web page on a LAN address", {"printer", "--out", "receipts", "--web", "192.168.1.20:8080"}, 2,
            "192.168.1.20 is not a loopback address");
        row("web page allowed without a page", {"printer", "--out", "receipts", "--web-allow-remote"}, 2,
            "--web-allow-remote goes with --web ADDRESS:PORT");
        row("a web page name without remote",
            {"printer", "--out", "receipts", "--web", "127.0.0.1:0", "--web-host", "shop"}, 2,
            "--web-host goes with --web-allow-remote");
        row("a web page name with a port",
            {"printer", "--out", "receipts", "--web", "127.0.0.1:0", "--web-allow-remote", "--web-host", "shop:8080"},
            2, "--web-host \"shop:8080\": give a host name or an address, without a port");
        row("printer in no known state", {"printer", "--out", "receipts", "--status", "jammed"}, 2,
            "--status \"jammed\": give ready, cover-open, paper-end or offline");
        row("real-time in data neither on nor off", {"printer", "--out", "receipts", "--realtime-in-data", "yes"}, 2,
            "--realtime-in-data \"yes\": give on or off");
    }

    void badInputIsRefusedAndLosesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);

        TestWorkFolder folder;
        QVERIFY(TestPictures::write(TestPictures::pattern(30, 20), folder.filePath(QStringLiteral("logo.png")), "png"));
        const QByteArray png = folder.read(QStringLiteral("logo.png"));
        folder.write(QStringLiteral("cut.png"), png.left(60));
        folder.write(QStringLiteral("notes.png"), "Remember the milk.\n");
        folder.write(QStringLiteral("empty.bmp"), QByteArray());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        folder.write(QStringLiteral("A.DAT"), Diagonal24);
        folder.write(QStringLiteral("broken.DAT"), QByteArray(Diagonal24).replace("0303", "0304"));
        folder.write(QStringLiteral("BIG.DAT"), BitImageFileText(chessboard(832, 2000), QDate(2026, 12, 1)));
        folder.write(QStringLiteral("keep.bin"), "what an earlier send left");
        if (arguments.contains(QStringLiteral("huge.png")))
            folder.write(QStringLiteral("huge.png"), TestPictures::blackPng(30000, 30000));
        folder.write(QStringLiteral("tabs.txt"), "Shop 1\tfile:one.bin\n# next\nShop\t2\tfile:two.bin\n");
        folder.write(QStringLiteral("empty.txt"), "# no shops yet\n");
        const QStringList before = folder.files();

        const ToolRun run = runTool(arguments, folder.path());
        QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(message), run.err.constData());
        if (exitCode == 2)
            QVERIFY(run.err.endsWith("--help'.\n"));
        else
            QCOMPARE(run.err.count('\n'), 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(folder.files(), before);
        QCOMPARE(folder.read(QStringLiteral("keep.bin")), QByteArray("what an earlier send left"));
    }

private:
    // The manual page and the completion, made once for the tests that read them.
    bool haveToolDocs()
    {
        if (manualPage_.isEmpty() && docsError_.isEmpty() &&
            !makeToolDocs(docs_.path(), &manualPage_, &completion_, &docsError_) && docsError_.isEmpty())
            docsError_ = QStringLiteral("no manual page");
        return docsError_.isEmpty();
    }

    TestWorkFolder docs_;
    QByteArray manualPage_;
    QString completion_;
    QString docsError_;
};

QTEST_MAIN(TestCli)
#include "tst_cli.moc"

#include "virtualprinter/VirtualPrinterOutput.h"

#include "app/AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRegularExpression>

namespace {

constexpr qint64 ReadPiece = 64 * 1024;
constexpr qint64 MostReceiptNumber = Q_INT64_C(999999999999);

} // namespace

ReceiptFolder::ReceiptFolder(QString folder) : folder_(std::move(folder)) {}

QString ReceiptFolder::nvFolder(const QString& outFolder)
{
    return QDir(outFolder).filePath(QStringLiteral("nv-memory"));
}

bool ReceiptFolder::open(QString* error)
{
    if (!QDir().mkpath(folder_)) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1").arg(folder_);
        return false;
    }
    static const QRegularExpression numbered(QStringLiteral("^receipt-(\\d+)"));
    next_ = 1;
    const QStringList existing = QDir(folder_).entryList({QStringLiteral("receipt-*.png")}, QDir::Files);
    for (const QString& name : existing) {
        const QRegularExpressionMatch match = numbered.match(name);
        bool ok = false;
        // A number too large to go on from is passed over; the check for an existing file below
        // still keeps every receipt there.
        const qint64 number = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        if (ok && number < MostReceiptNumber)
            next_ = std::max(next_, number + 1);
    }
    return true;
}

QString ReceiptFolder::write(const Receipt& receipt, QString* error)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(receipt.image)) {
        if (error)
            *error = writer.errorString();
        return {};
    }
    const QDir dir(folder_);
    QString path;
    do {
        path = dir.filePath(QStringLiteral("receipt-%1%2.png")
                                .arg(next_++, 4, 10, QLatin1Char('0'))
                                .arg(receipt.cut ? QString() : QStringLiteral("-unfinished")));
    } while (QFile::exists(path) && next_ <= MostReceiptNumber);
    if (QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("no free receipt number is left in %1").arg(folder_);
        return {};
    }
    if (!WriteFileAtomically(path, png, error))
        return {};
    return path;
}

RenderResult RenderStreamFile(const QString& streamPath, const QString& outFolder, const VirtualPrinterOptions& options,
                              NvStore::Now now)
{
    RenderResult result;
    QFile stream(streamPath);
    if (!stream.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot read %1: %2").arg(streamPath, stream.errorString());
        return result;
    }
    ReceiptFolder receipts(outFolder);
    QString error;
    if (!receipts.open(&error)) {
        result.error = error;
        return result;
    }
    NvStore nv(std::move(now));
    if (!nv.open(ReceiptFolder::nvFolder(outFolder), &error)) {
        result.error = error;
        return result;
    }
    if (!nv.damage().isEmpty())
        result.notes.append(nv.damage());

    VirtualPrinter printer(nv, options);
    QString writeError;
    printer.setReceiptSink([&](Receipt&& receipt) {
        QString why;
        const QString path = receipts.write(receipt, &why);
        if (path.isEmpty()) {
            if (writeError.isEmpty())
                writeError = QStringLiteral("cannot write a receipt in %1: %2").arg(outFolder, why);
            return;
        }
        result.receipts.append(path);
    });
    QByteArray piece;
    QString readError;
    while (!stream.atEnd()) {
        piece = stream.read(ReadPiece);
        if (piece.isEmpty()) {
            readError = QStringLiteral("cannot read %1 to its end: %2").arg(streamPath, stream.errorString());
            break;
        }
        printer.feed(piece);
    }
    printer.finish();
    result.report = printer.report();
    result.error = !readError.isEmpty() ? readError : writeError;
    result.ok = result.error.isEmpty();
    return result;
}

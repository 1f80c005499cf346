// The code commands: GS k's barcodes and the functions of GS ( k for QR code, PDF417, MaxiCode,
// DataMatrix and Aztec code. Each code keeps its settings and its stored data apart; a value out
// of range is refused and the setting stays as it was.

#include "virtualprinter/ReceiptComposer.h"

#include "virtualprinter/ComposerWords.h"

namespace {

using Kind = ReceiptComposer::Kind;
using Outcome = ReceiptComposer::Outcome;
using namespace ComposerWords;

QString byteCount(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
}

const char* const CodeNames[] = {"PDF417",           "QR code",    "MaxiCode",  "GS1 DataBar",
                                 "composite symbol", "Aztec code", "DataMatrix"};

QString codeName(int cn)
{
    return QLatin1String(CodeNames[cn - 48]);
}

// Byte i of the bytes after fn, or -1 where the command has fewer.
struct Params
{
    QByteArrayView rest;
    int operator()(qsizetype i) const { return i < rest.size() ? int((unsigned char)rest[i]) : -1; }
};

Outcome notKnown(const QString& text)
{
    return {Kind::NotUnderstood, text};
}

QString automaticOr(int n)
{
    return n == 0 ? QStringLiteral("as the data needs") : QString::number(n);
}

} // namespace

ReceiptComposer::Outcome ReceiptComposer::barcode(int m, QByteArrayView data)
{
    const ReceiptCodes::Printed printed = ReceiptCodes::barcode(m, data, barcode_, area().width);
    if (!printed.ok)
        return refused(printed.problem + QStringLiteral("; nothing printed"));
    placeBlock(printed.image);
    return done(printed.what);
}

ReceiptComposer::Outcome ReceiptComposer::twoDimensionalCode(int cn, int fn, QByteArrayView rest)
{
    switch (cn) {
    case 48:
        return pdf417Function(fn, rest);
    case 49:
        return qrFunction(fn, rest);
    case 50:
        return maxiCodeFunction(fn, rest);
    case 53:
        return aztecFunction(fn, rest);
    case 54:
        return dataMatrixFunction(fn, rest);
    case 51:
    case 52:
        return refused(
            QStringLiteral("%1 is not printed by this printer; its bytes are read and dropped").arg(codeName(cn)));
    default:
        return notKnown(
            QStringLiteral("symbol %1: not understood by this printer; its bytes are read and dropped").arg(cn));
    }
}

ReceiptCodes::Printed ReceiptComposer::makeCode(int cn) const
{
    const QByteArray& data = codeData_[cn - 48];
    const int width = area().width;
    switch (cn) {
    case 48:
        return ReceiptCodes::pdf417(data, pdf417_, width);
    case 49:
        return ReceiptCodes::qrCode(data, qr_, width);
    case 50:
        return ReceiptCodes::maxiCode(data, maxiCode_, width, dotsPerInch_);
    case 53:
        return ReceiptCodes::aztec(data, aztec_, width);
    default:
        return ReceiptCodes::dataMatrix(data, dataMatrix_, width);
    }
}

ReceiptComposer::Outcome ReceiptComposer::codeData(int cn, int fn, QByteArrayView rest)
{
    const QString name = codeName(cn);
    QByteArray& stored = codeData_[cn - 48];
    const Params param{rest};
    if (fn == 80) {
        if (param(0) != 48)
            return refused(QStringLiteral("%1 data: m must be 48; the stored data stays as it was").arg(name));
        stored = rest.sliced(1).toByteArray();
        return done(QStringLiteral("%1 data stored, %2").arg(name, byteCount(stored.size())));
    }
    if (param(0) != 48)
        return refused(QStringLiteral("%1 function %2: m must be 48; nothing done").arg(name).arg(fn));
    const ReceiptCodes::Printed printed = makeCode(cn);
    if (fn == 81) {
        if (!printed.ok)
            return refused(printed.problem + QStringLiteral("; nothing printed"));
        placeBlock(printed.image);
        return done(printed.what);
    }
    // The printer would answer with the size; this one tells it in the report.
    QString text = QStringLiteral("%1 size information asked for: this printer does not answer").arg(name);
    if (printed.ok)
        text += QStringLiteral("; the stored data prints %1 x %2 dots")
                    .arg(printed.image.width())
                    .arg(printed.image.height());
    return {Kind::Warning, text};
}

ReceiptComposer::Outcome ReceiptComposer::qrFunction(int fn, QByteArrayView rest)
{
    const Params param{rest};
    switch (fn) {
    case 65: {
        if (param(0) != 49 && param(0) != 50)
            return refused(
                QStringLiteral("QR code model must be 49 (model 1) or 50 (model 2); it stays %1").arg(qr_.model));
        qr_.model = param(0) - 48;
        if (qr_.model == 1)
            return {Kind::Warning, QStringLiteral("QR code model 1: printed as model 2 by this printer")};
        return done(QStringLiteral("QR code model 2"));
    }
    case 67:
        if (param(0) < 1 || param(0) > 16)
            return refused(QStringLiteral("QR code module size must be 1 to 16 dots; it stays %1").arg(qr_.moduleSize));
        qr_.moduleSize = param(0);
        return done(QStringLiteral("QR code module size %1").arg(dots(qr_.moduleSize)));
    case 69: {
        if (param(0) < 48 || param(0) > 51)
            return refused(QStringLiteral("QR code error correction must be 48 to 51 (L, M, Q, H); it stays %1")
                               .arg(QLatin1Char(qr_.level)));
        qr_.level = "LMQH"[param(0) - 48];
        return done(QStringLiteral("QR code error correction level %1").arg(QLatin1Char(qr_.level)));
    }
    case 80:
    case 81:
    case 82:
        return codeData(49, fn, rest);
    default:
        return notKnown(QStringLiteral("QR code function %1: not understood by this printer").arg(fn + 100));
    }
}

ReceiptComposer::Outcome ReceiptComposer::pdf417Function(int fn, QByteArrayView rest)
{
    const Params param{rest};
    const int n = param(0);
    switch (fn) {
    case 65:
        if (n < 0 || n > 30)
            return refused(QStringLiteral("PDF417 columns must be 0 (as the data needs) to 30; they stay %1")
                               .arg(automaticOr(pdf417_.columns)));
        pdf417_.columns = n;
        return done(QStringLiteral("PDF417 columns %1").arg(automaticOr(n)));
    case 66:
        if (n < 0 || (n > 0 && n < 3) || n > 90)
            return refused(QStringLiteral("PDF417 rows must be 0 (as the data needs) or 3 to 90; they stay %1")
                               .arg(automaticOr(pdf417_.rows)));
        pdf417_.rows = n;
        return done(QStringLiteral("PDF417 rows %1").arg(automaticOr(n)));
    case 67:
        if (n < 2 || n > 8)
            return refused(
                QStringLiteral("PDF417 module width must be 2 to 8 dots; it stays %1").arg(pdf417_.moduleWidth));
        pdf417_.moduleWidth = n;
        return done(QStringLiteral("PDF417 module width %1").arg(dots(n)));
    case 68:
        if (n < 2 || n > 8)
            return refused(
                QStringLiteral("PDF417 row height must be 2 to 8 module widths; it stays %1").arg(pdf417_.rowHeight));
        pdf417_.rowHeight = n;
        return done(QStringLiteral("PDF417 row height %1 module widths").arg(n));
    case 69: {
        const int v = param(1);
        if (n == 48 && v >= 48 && v <= 56) {
            pdf417_.byRatio = false;
            pdf417_.level = v - 48;
            return done(QStringLiteral("PDF417 error correction level %1").arg(v - 48));
        }
        if (n == 49 && v >= 1 && v <= 40) {
            pdf417_.byRatio = true;
            pdf417_.level = v;
            return done(QStringLiteral("PDF417 error correction %1% of the data").arg(v * 10));
        }
        return refused(QStringLiteral("PDF417 error correction must be 48 with a level of 48 to 56, or 49 with "
                                      "a ratio of 1 to 40; it stays as it was"));
    }
    case 70:
        if (n != 0 && n != 1)
            return refused(
                QStringLiteral("PDF417 options must be 0 (standard) or 1 (truncated); they stay as they were"));
        pdf417_.truncated = n == 1;
        return done(n == 1 ? QStringLiteral("PDF417 truncated") : QStringLiteral("PDF417 standard"));
    case 80:
    case 81:
    case 82:
        return codeData(48, fn, rest);
    default:
        return notKnown(QStringLiteral("PDF417 function %1: not understood by this printer").arg(fn));
    }
}

ReceiptComposer::Outcome ReceiptComposer::maxiCodeFunction(int fn, QByteArrayView rest)
{
    const Params param{rest};
    switch (fn) {
    case 65:
        if (param(0) < 50 || param(0) > 54)
            return refused(
                QStringLiteral("MaxiCode mode must be 50 to 54 (modes 2 to 6); it stays %1").arg(maxiCode_.mode));
        maxiCode_.mode = param(0) - 48;
        return done(QStringLiteral("MaxiCode mode %1").arg(maxiCode_.mode));
    case 80:
    case 81:
    case 82:
        return codeData(50, fn, rest);
    default:
        return notKnown(QStringLiteral("MaxiCode function %1: not understood by this printer").arg(fn));
    }
}

ReceiptComposer::Outcome ReceiptComposer::dataMatrixFunction(int fn, QByteArrayView rest)
{
    const Params param{rest};
    switch (fn) {
    case 66: {
        const int m = param(0);
        const bool known = m == 0 || m == 1 || m == 48 || m == 49;
        const bool rectangle = m == 1 || m == 49;
        if (!known || !ReceiptCodes::dataMatrixSize(rectangle, param(1), param(2)))
            return refused(QStringLiteral("DataMatrix type and size: m must be 0 (square) or 1 (rectangle), with "
                                          "rows and columns of a DataMatrix size; they stay as they were"));
        dataMatrix_.rectangle = rectangle;
        dataMatrix_.rows = param(1);
        dataMatrix_.columns = param(2);
        return done(QStringLiteral("DataMatrix %1, %2 x %3")
                        .arg(rectangle ? QStringLiteral("rectangle") : QStringLiteral("square"))
                        .arg(automaticOr(param(1)), automaticOr(param(2))));
    }
    case 67:
        if (param(0) < 2 || param(0) > 16)
            return refused(
                QStringLiteral("DataMatrix module size must be 2 to 16 dots; it stays %1").arg(dataMatrix_.moduleSize));
        dataMatrix_.moduleSize = param(0);
        return done(QStringLiteral("DataMatrix module size %1").arg(dots(param(0))));
    case 80:
    case 81:
    case 82:
        return codeData(54, fn, rest);
    default:
        return notKnown(QStringLiteral("DataMatrix function %1: not understood by this printer").arg(fn));
    }
}

ReceiptComposer::Outcome ReceiptComposer::aztecFunction(int fn, QByteArrayView rest)
{
    const Params param{rest};
    switch (fn) {
    case 66: {
        const int m = param(0);
        const int layers = param(1);
        const bool compact = m == 1 || m == 49;
        const bool known = m == 0 || m == 1 || m == 48 || m == 49;
        const bool fits = layers == 0 || (compact ? layers >= 1 && layers <= 4 : layers >= 4 && layers <= 32);
        if (!known || !fits)
            return refused(QStringLiteral("Aztec code type and layers: 0 (full range) with 0 or 4 to 32 layers, or "
                                          "1 (compact) with 0 to 4; they stay as they were"));
        aztec_.compact = compact;
        aztec_.layers = layers;
        return done(QStringLiteral("Aztec code %1, layers %2")
                        .arg(compact ? QStringLiteral("compact") : QStringLiteral("full range"))
                        .arg(automaticOr(layers)));
    }
    case 67:
        if (param(0) < 2 || param(0) > 16)
            return refused(
                QStringLiteral("Aztec code module size must be 2 to 16 dots; it stays %1").arg(aztec_.moduleSize));
        aztec_.moduleSize = param(0);
        return done(QStringLiteral("Aztec code module size %1").arg(dots(param(0))));
    case 69:
        if (param(0) < 5 || param(0) > 95)
            return refused(QStringLiteral("Aztec code error correction must be 5 to 95 percent; it stays %1")
                               .arg(aztec_.errorPercent));
        aztec_.errorPercent = param(0);
        return done(QStringLiteral("Aztec code error correction %1%").arg(param(0)));
    case 80:
    case 81:
    case 82:
        return codeData(53, fn, rest);
    default:
        return notKnown(QStringLiteral("Aztec code function %1: not understood by this printer").arg(fn));
    }
}

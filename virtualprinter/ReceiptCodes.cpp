#include "virtualprinter/ReceiptCodes.h"

#include "virtualprinter/ReceiptCodesDetail.h"

namespace ReceiptCodes {

namespace Detail {

DotImage modules(const zint_symbol& symbol, int module, int rowHeight)
{
    const int height = rowHeight > 0 ? rowHeight : module;
    DotImage out(symbol.width * module, symbol.rows * height);
    for (int r = 0; r < symbol.rows; ++r) {
        for (int c = 0; c < symbol.width; ++c) {
            if (moduleSet(symbol, r, c))
                out.fill(c * module, r * height, module, height);
        }
    }
    return out;
}

bool encode(zint_symbol& symbol, QByteArrayView data, QString& reason)
{
    const int error = ZBarcode_Encode(&symbol, reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    if (error >= ZINT_ERROR) {
        reason = zintReason(symbol);
        return false;
    }
    return true;
}

bool allDigits(QByteArrayView data)
{
    for (char c : data) {
        if (c < '0' || c > '9')
            return false;
    }
    return !data.isEmpty();
}

char checkDigit(QByteArrayView digits)
{
    int sum = 0;
    int weight = 3;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += (digits[i] - '0') * weight;
        weight = 4 - weight;
    }
    return char('0' + (10 - sum % 10) % 10);
}

QString shown(QByteArrayView data)
{
    QString out;
    for (char c : data.first(std::min<qsizetype>(data.size(), 40)))
        out += (uchar(c) >= 0x20 && uchar(c) < 0x7F) ? QLatin1Char(c) : QLatin1Char('?');
    if (data.size() > 40)
        out += QStringLiteral("...");
    return out;
}

QString bytes(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
}

QString zintReason(const zint_symbol& symbol)
{
    QString text = QString::fromLatin1(symbol.errtxt);
    // Zint writes "Error 123: why"; the reason is enough.
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    if (text.startsWith(QStringLiteral("Error")) && colon > 0)
        text = text.sliced(colon + 2);
    return text;
}

} // namespace Detail

namespace {

using namespace Detail;

QString characters(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 character") : QStringLiteral("%1 characters").arg(n);
}

// A UPC-A number (11 digits, number system first) written short as UPC-E, or empty where the
// zeros do not allow it.
QByteArray upcAToE(QByteArrayView a)
{
    const QByteArrayView x = a.sliced(1, 5); // manufacturer
    const QByteArrayView p = a.sliced(6, 5); // product
    QByteArray e;
    if (x[3] == '0' && x[4] == '0' && x[2] <= '2' && p[0] == '0' && p[1] == '0')
        e = x.first(2).toByteArray() + p.sliced(2).toByteArray() + x[2];
    else if (x[3] == '0' && x[4] == '0' && p.first(3) == "000")
        e = x.first(3).toByteArray() + p.sliced(3).toByteArray() + '3';
    else if (x[4] == '0' && p.first(4) == "0000")
        e = x.first(4).toByteArray() + p[4] + '4';
    else if (p.first(4) == "0000" && p[4] >= '5')
        e = x.toByteArray() + p[4];
    return e;
}

Prepared prepareEanUpc(int kind, QByteArrayView data)
{
    Prepared out;
    static const char* const Names[] = {"UPC-A", "UPC-E", "EAN-13", "EAN-8"};
    const QString name = QLatin1String(Names[kind]);
    if (!allDigits(data)) {
        out.problem = name + QStringLiteral(" takes digits only");
        return out;
    }
    const qsizetype n = data.size();
    auto verify = [&](qsizetype body) {
        if (n == body + 1 && checkDigit(data.first(body)) != data[body]) {
            out.problem =
                QStringLiteral("%1: the check digit is %2, it should be %3")
                    .arg(name, QString(QLatin1Char(data[body])), QString(QLatin1Char(checkDigit(data.first(body)))));
            return false;
        }
        return true;
    };
    switch (kind) {
    case 0:
        if (n != 11 && n != 12)
            out.problem = QStringLiteral("UPC-A takes 11 or 12 digits, not %1").arg(n);
        else if (verify(11))
            out = {BARCODE_UPCA, DATA_MODE, data.toByteArray(), {}, {}};
        break;
    case 1: {
        if (n == 11 || n == 12) {
            if (!verify(11))
                break;
            const QByteArray e = upcAToE(data.first(11));
            if (data[0] != '0')
                out.problem =
                    QStringLiteral("UPC-E needs number system 0, the first digit is %1").arg(QLatin1Char(data[0]));
            else if (e.isEmpty())
                out.problem =
                    QStringLiteral("UPC-E: the UPC-A number %1 has not the zeros to be written short").arg(shown(data));
            else
                out = {BARCODE_UPCE, DATA_MODE, "0" + e, {}, {}};
        } else if (n == 6) {
            out = {BARCODE_UPCE, DATA_MODE, "0" + data.toByteArray(), {}, {}};
        } else if (n == 7 || n == 8) {
            if (data[0] != '0')
                out.problem =
                    QStringLiteral("UPC-E needs number system 0, the first digit is %1").arg(QLatin1Char(data[0]));
            else
                out = {BARCODE_UPCE, DATA_MODE, data.toByteArray(), {}, {}};
        } else {
            out.problem = QStringLiteral("UPC-E takes 6, 7, 8, 11 or 12 digits, not %1").arg(n);
        }
        break;
    }
    case 2:
        if (n != 12 && n != 13)
            out.problem = QStringLiteral("EAN-13 takes 12 or 13 digits, not %1").arg(n);
        else if (verify(12))
            out = {BARCODE_EANX, DATA_MODE, data.toByteArray(), {}, {}};
        break;
    default:
        if (n != 7 && n != 8)
            out.problem = QStringLiteral("EAN-8 takes 7 or 8 digits, not %1").arg(n);
        else if (verify(7))
            // Zint takes 8 digits for an EAN-13; the check digit, verified, is its own to add.
            out = {BARCODE_EANX, DATA_MODE, data.first(7).toByteArray(), {}, {}};
        break;
    }
    return out;
}

Prepared prepareCode128(QByteArrayView data)
{
    Prepared out;
    if (data.size() < 2 || data[0] != '{' || (data[1] != 'A' && data[1] != 'B' && data[1] != 'C')) {
        out.problem = QStringLiteral("CODE128 data must start with its code set: {A, {B or {C");
        return out;
    }
    char set = 'B';
    QByteArray encoded;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const uchar c = uchar(data[i]);
        if (c == '{') {
            if (i + 1 >= data.size()) {
                out.problem = QStringLiteral("CODE128: a lone { at the end of the data");
                return out;
            }
            const char next = data[++i];
            if (next == 'A' || next == 'B' || next == 'C') {
                set = next;
                continue;
            }
            if (next == 'S')
                continue; // the next character comes from the other set; Zint picks sets itself
            if (next == '{') {
                encoded += '{';
                continue;
            }
            if (next >= '1' && next <= '4') {
                out.problem = QStringLiteral("CODE128: the function character FNC%1 is not printed by this printer")
                                  .arg(QLatin1Char(next));
                return out;
            }
            out.problem = QStringLiteral("CODE128: {%1 is no code set or function").arg(QLatin1Char(next));
            return out;
        }
        if (set == 'C') {
            if (c > 99) {
                out.problem = QStringLiteral("CODE128: code set C takes values 0 to 99, not %1").arg(c);
                return out;
            }
            encoded += char('0' + c / 10);
            encoded += char('0' + c % 10);
        } else if (set == 'A' ? c > 95 : (c < 32 || c > 127)) {
            out.problem = QStringLiteral("CODE128: code set %1 has no character %2").arg(QLatin1Char(set)).arg(c);
            return out;
        } else {
            encoded += char(c);
        }
    }
    if (encoded.isEmpty()) {
        out.problem = QStringLiteral("CODE128: no data after the code set");
        return out;
    }
    QByteArray hri = encoded;
    for (char& ch : hri) {
        if (uchar(ch) < 0x20 || uchar(ch) >= 0x7F)
            ch = ' ';
    }
    return {BARCODE_CODE128, DATA_MODE, encoded, hri, {}};
}

Prepared prepare(int m, QByteArrayView data)
{
    const int kind = m >= 65 ? m - 65 : m;
    Prepared out;
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
        return prepareEanUpc(kind, data);
    case 4: {
        QByteArrayView body = data;
        // A leading and a trailing * are the start and stop characters, which the printer adds itself.
        if (body.startsWith('*'))
            body = body.sliced(1);
        if (body.endsWith('*'))
            body.chop(1);
        for (char c : body) {
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '$' || c == '%' || c == '+' ||
                  c == '-' || c == '.' || c == '/')) {
                out.problem = QStringLiteral("CODE39 has no character %1").arg(uchar(c));
                return out;
            }
        }
        if (body.isEmpty())
            out.problem = QStringLiteral("CODE39: no data");
        else
            out = {BARCODE_CODE39, DATA_MODE, body.toByteArray(), {}, {}};
        return out;
    }
    case 5:
        if (!allDigits(data))
            out.problem = QStringLiteral("ITF takes digits only");
        else if (data.size() % 2 != 0)
            out.problem = QStringLiteral("ITF takes an even number of digits, not %1").arg(data.size());
        else
            out = {BARCODE_C25INTER, DATA_MODE, data.toByteArray(), {}, {}};
        return out;
    case 6: {
        const QByteArray upper = data.toByteArray().toUpper();
        auto startStop = [](char c) { return c >= 'A' && c <= 'D'; };
        if (upper.size() < 2 || !startStop(upper.front()) || !startStop(upper.back())) {
            out.problem = QStringLiteral("CODABAR must begin and end with a start/stop character A to D");
            return out;
        }
        for (char c : upper.sliced(1, upper.size() - 2)) {
            if (!((c >= '0' && c <= '9') || c == '-' || c == '$' || c == ':' || c == '/' || c == '.' || c == '+')) {
                out.problem = QStringLiteral("CODABAR has no character %1 inside the code").arg(uchar(c));
                return out;
            }
        }
        return {BARCODE_CODABAR, DATA_MODE, upper, {}, {}};
    }
    case 7:
        for (char c : data) {
            if (uchar(c) > 127) {
                out.problem = QStringLiteral("CODE93 takes characters 0 to 127, not %1").arg(uchar(c));
                return out;
            }
        }
        if (data.isEmpty())
            out.problem = QStringLiteral("CODE93: no data");
        else
            out = {BARCODE_CODE93, DATA_MODE, data.toByteArray(), {}, {}};
        return out;
    case 8:
        return prepareCode128(data);
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return prepareGs1(kind, data);
    default:
        out.problem = QStringLiteral("no barcode system %1").arg(m);
        return out;
    }
}

void drawText(DotImage& out, const QByteArray& text, ReceiptGlyphs::Font font, int top)
{
    const int w = ReceiptGlyphs::cellWidth(font);
    const int left = (out.width() - int(text.size()) * w) / 2;
    DotImage cell;
    for (qsizetype i = 0; i < text.size(); ++i) {
        ReceiptGlyphs::draw(char32_t(uchar(text[i])), font, cell);
        out.draw(cell, left + int(i) * w, top);
    }
}

} // namespace

QString symbologyName(int m)
{
    static const char* const Names[] = {"UPC-A",
                                        "UPC-E",
                                        "EAN-13",
                                        "EAN-8",
                                        "CODE39",
                                        "ITF",
                                        "CODABAR",
                                        "CODE93",
                                        "CODE128",
                                        "GS1-128",
                                        "GS1 DataBar Omnidirectional",
                                        "GS1 DataBar Truncated",
                                        "GS1 DataBar Limited",
                                        "GS1 DataBar Expanded"};
    if (m >= 0 && m <= 6)
        return QLatin1String(Names[m]);
    if (m >= 65 && m <= 78)
        return QLatin1String(Names[m - 65]);
    return {};
}

bool nulTerminated(int m)
{
    return m >= 0 && m <= 6;
}

Printed barcode(int m, QByteArrayView data, const BarcodeSettings& settings, int maxWidth)
{
    Printed out;
    const QString name = symbologyName(m);
    if (name.isEmpty()) {
        out.problem = QStringLiteral("no barcode system %1").arg(m);
        return out;
    }
    const Prepared prepared = prepare(m, data);
    if (!prepared.problem.isEmpty()) {
        out.problem = prepared.problem;
        return out;
    }
    Symbol symbol(ZBarcode_Create());
    if (!symbol) {
        out.problem = QStringLiteral("out of memory");
        return out;
    }
    symbol->symbology = prepared.symbology;
    symbol->input_mode = prepared.inputMode;
    const int error = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(prepared.data.constData()),
                                      int(prepared.data.size()));
    if (error >= ZINT_ERROR) {
        out.problem = QStringLiteral("%1: %2").arg(name, zintReason(*symbol));
        return out;
    }
    const int module = settings.moduleWidth;
    const int barsWidth = symbol->width * module;
    const QByteArray hri =
        prepared.hri.isEmpty() ? QByteArray(reinterpret_cast<const char*>(symbol->text)) : prepared.hri;
    const int textHeight = ReceiptGlyphs::cellHeight(settings.hriFont);
    const int textWidth = int(hri.size()) * ReceiptGlyphs::cellWidth(settings.hriFont);
    const bool above = settings.hri == Hri::Above || settings.hri == Hri::Both;
    const bool below = settings.hri == Hri::Below || settings.hri == Hri::Both;
    const int width = std::max(barsWidth, (above || below) ? textWidth : 0);
    if (width > maxWidth) {
        out.problem =
            QStringLiteral("%1: the barcode is %2 dots wide, the print area %3").arg(name).arg(width).arg(maxWidth);
        return out;
    }
    const int top = above ? textHeight : 0;
    out.image = DotImage(width, settings.height + (above ? textHeight : 0) + (below ? textHeight : 0));
    const int left = (width - barsWidth) / 2;
    for (int c = 0; c < symbol->width; ++c) {
        if (moduleSet(*symbol, 0, c))
            out.image.fill(left + c * module, top, module, settings.height);
    }
    if (above)
        drawText(out.image, hri, settings.hriFont, 0);
    if (below)
        drawText(out.image, hri, settings.hriFont, top + settings.height);
    out.ok = true;
    out.what = QStringLiteral("%1 \"%2\", %3, %4 x %5 dots")
                   .arg(name, shown(hri), characters(data.size()))
                   .arg(out.image.width())
                   .arg(out.image.height());
    return out;
}

Printed qrCode(QByteArrayView data, const QrSettings& settings, int maxWidth)
{
    Printed out;
    static const QString Levels = QStringLiteral("LMQH");
    const qsizetype level = Levels.indexOf(QLatin1Char(settings.level));
    if (data.isEmpty()) {
        out.problem = QStringLiteral("no QR code data is stored");
        return out;
    }
    Symbol symbol(ZBarcode_Create());
    if (!symbol) {
        out.problem = QStringLiteral("out of memory");
        return out;
    }
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = DATA_MODE;
    symbol->option_1 = int(std::max<qsizetype>(0, level)) + 1;
    const int error =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    if (error >= ZINT_ERROR) {
        out.problem =
            QStringLiteral("%1 do not make a QR code at level %2: %3")
                .arg(data.size() == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(data.size()))
                .arg(QString(QLatin1Char(settings.level)), zintReason(*symbol));
        return out;
    }
    const int modules = symbol->width;
    const int size = modules * settings.moduleSize;
    if (size > maxWidth) {
        out.problem =
            QStringLiteral("the QR code of %1 x %1 modules is %2 dots wide at %3 dots a module, the print area %4")
                .arg(modules)
                .arg(size)
                .arg(settings.moduleSize)
                .arg(maxWidth);
        return out;
    }
    out.image = DotImage(size, size);
    for (int r = 0; r < symbol->rows; ++r) {
        for (int c = 0; c < modules; ++c) {
            if (moduleSet(*symbol, r, c))
                out.image.fill(c * settings.moduleSize, r * settings.moduleSize, settings.moduleSize,
                               settings.moduleSize);
        }
    }
    out.ok = true;
    out.what = QStringLiteral("QR code, %1 x %1 modules, level %2, %3")
                   .arg(modules)
                   .arg(QLatin1Char(settings.level))
                   .arg(data.size() == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(data.size()));
    return out;
}

} // namespace ReceiptCodes

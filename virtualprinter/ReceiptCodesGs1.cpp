// GS k 74 to 78: GS1-128 and the GS1 DataBar kinds. GS1-128 and DataBar Expanded take element
// strings, each an application identifier and its data; the printer reads the identifiers in
// parentheses (printed, not encoded), a space (printed only), {1 between elements, and, in GS1-128,
// * where the check digit of the data before it goes. Omnidirectional, Truncated and Limited take
// the 13 digits of a trade item number without its check digit, which the printer adds.
#include "virtualprinter/ReceiptCodesDetail.h"

namespace ReceiptCodes::Detail {

namespace {

struct Elements
{
    QByteArray zint; // "[01]95012345678903[3102]000400"
    QByteArray hri;
    QString problem;
};

// Splits the data into elements for Zint's GS1 input, where each element starts with its
// identifier in square brackets and Zint adds the FNC1 characters the variable-length ones need.
Elements readElements(bool expanded, QByteArrayView data)
{
    const QString name = expanded ? QStringLiteral("GS1 DataBar Expanded") : QStringLiteral("GS1-128");
    Elements out;
    std::vector<QByteArray> elements(1);
    qsizetype dataStart = -1; // where the data after the last ')' of this element begins
    bool inParentheses = false;
    auto fail = [&](const QString& why) {
        out.problem = name + QStringLiteral(": ") + why;
        return out;
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        QByteArray& element = elements.back();
        if (uchar(c) < 0x20 || uchar(c) > 0x7E)
            return fail(QStringLiteral("byte %1 is no character of GS1 data").arg(uchar(c)));
        if (c == '{') {
            if (i + 1 >= data.size())
                return fail(QStringLiteral("a lone { at the end of the data"));
            const char next = data[++i];
            if (next == '1') {
                out.hri += ' ';
                elements.emplace_back();
                dataStart = -1;
            } else if (next == '{' || (!expanded && (next == '(' || next == ')' || next == '*'))) {
                element += next;
                out.hri += next;
            } else if (next == '3' && !expanded) {
                return fail(QStringLiteral("the function character FNC3 is not printed by this printer"));
            } else {
                return fail(QStringLiteral("{%1 is no special character").arg(QLatin1Char(next)));
            }
            continue;
        }
        switch (c) {
        case '(':
            if (inParentheses)
                return fail(QStringLiteral("a ( inside an application identifier"));
            inParentheses = true;
            element += '[';
            out.hri += c;
            break;
        case ')':
            if (!inParentheses)
                return fail(QStringLiteral("a ) with no ( before it"));
            inParentheses = false;
            element += ']';
            out.hri += c;
            dataStart = element.size();
            break;
        case ' ':
            out.hri += c;
            break;
        case '*': {
            if (expanded)
                break; // skipped
            if (dataStart < 0)
                return fail(QStringLiteral("* needs the application identifier before it in parentheses"));
            const QByteArrayView digits = QByteArrayView(element).sliced(dataStart);
            if (!allDigits(digits))
                return fail(QStringLiteral("* stands for a check digit, but the data before it is not digits"));
            const char check = checkDigit(digits);
            element += check;
            out.hri += check;
            break;
        }
        case '[':
        case ']':
            return fail(QStringLiteral("%1 is no character of GS1 data").arg(QLatin1Char(c)));
        default:
            element += c;
            out.hri += c;
            break;
        }
    }
    if (inParentheses)
        return fail(QStringLiteral("an application identifier with no ) after it"));
    for (QByteArray& element : elements) {
        if (element.isEmpty())
            return fail(QStringLiteral("an empty element before or after {1"));
        if (!element.startsWith('[')) {
            if (element.size() < 3 || !allDigits(element.first(2)))
                return fail(QStringLiteral("each element must begin with its application identifier"));
            element = '[' + element.first(2) + ']' + element.sliced(2);
        }
        out.zint += element;
    }
    if (expanded && out.zint.startsWith("[01]")) {
        // The trade item number after 01 carries its check digit when all 14 digits are there.
        const QByteArray gtin = out.zint.sliced(4).first(std::min<qsizetype>(14, out.zint.size() - 4));
        if (gtin.size() == 14 && allDigits(gtin) && checkDigit(gtin.first(13)) != gtin[13])
            return fail(QStringLiteral("the check digit of the trade item number is %1, it should be %2")
                            .arg(QLatin1Char(gtin[13]))
                            .arg(QLatin1Char(checkDigit(gtin.first(13)))));
    }
    return out;
}

} // namespace

Prepared prepareGs1(int kind, QByteArrayView data)
{
    Prepared out;
    if (kind == 9 || kind == 13) {
        const bool expanded = kind == 13;
        if (data.size() < 2) {
            out.problem = QStringLiteral("%1 takes 2 to 255 bytes of data")
                              .arg(expanded ? QStringLiteral("GS1 DataBar Expanded") : QStringLiteral("GS1-128"));
            return out;
        }
        const Elements elements = readElements(expanded, data);
        if (!elements.problem.isEmpty()) {
            out.problem = elements.problem;
            return out;
        }
        out.symbology = expanded ? BARCODE_DBAR_EXP : BARCODE_GS1_128;
        out.inputMode = GS1_MODE | GS1NOCHECK_MODE;
        out.data = elements.zint;
        out.hri = elements.hri;
        return out;
    }
    static const char* const Names[] = {"GS1 DataBar Omnidirectional", "GS1 DataBar Truncated", "GS1 DataBar Limited"};
    const QString name = QLatin1String(Names[kind - 10]);
    if (!allDigits(data) || data.size() != 13) {
        out.problem = QStringLiteral("%1 takes the 13 digits of a trade item number without its check digit").arg(name);
        return out;
    }
    if (kind == 12 && data[0] != '0' && data[0] != '1') {
        out.problem =
            QStringLiteral("%1 takes numbers that begin with 0 or 1, not %2").arg(name, QString(QLatin1Char(data[0])));
        return out;
    }
    out.symbology = kind == 12 ? BARCODE_DBAR_LTD : BARCODE_DBAR_OMN;
    out.data = data.toByteArray();
    out.hri = "(01)" + out.data + checkDigit(data);
    return out;
}

} // namespace ReceiptCodes::Detail

#include "printer/link/HexText.h"

namespace {

// Value of a hex digit, or -1.
constexpr int digitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

constexpr char16_t code(QChar c)
{
    return c.unicode();
}

constexpr char16_t code(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

template <typename Char> char pairValue(Char high, Char low)
{
    const int h = digitValue(code(high));
    if (h < 0)
        return 0;
    const int l = digitValue(code(low));
    return char(l < 0 ? h : h * 16 + l);
}

template <typename Text> void appendPairs(const Text& hex, QByteArray& out)
{
    const qsizetype count = hex.size() / 2;
    const qsizetype start = out.size();
    out.resize(start + count);
    char* to = out.data() + start;
    const auto* from = hex.data();
    for (qsizetype i = 0; i < count; ++i)
        to[i] = pairValue(from[2 * i], from[2 * i + 1]);
}

} // namespace

namespace HexText {

void appendBytes(QStringView hex, QByteArray& out)
{
    appendPairs(hex, out);
}

void appendBytes(QByteArrayView hex, QByteArray& out)
{
    appendPairs(hex, out);
}

QByteArray toBytes(QStringView hex)
{
    QByteArray out;
    appendBytes(hex, out);
    return out;
}

QString fromBytes(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex().toUpper());
}

} // namespace HexText

QString TextToHex(QStringView text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(2 * text.size());
    for (const QChar c : text) {
        const int code = c.unicode() & 0xff;
        out += QLatin1Char(digits[code >> 4]);
        out += QLatin1Char(digits[code & 15]);
    }
    return out;
}

#include "printer/ops/PrinterAnswers.h"

namespace PrinterAnswers {

namespace {

QString hexOf(QByteArrayView bytes)
{
    constexpr int Shown = 16;
    QString text =
        QString::fromLatin1(bytes.first(std::min<qsizetype>(bytes.size(), Shown)).toByteArray().toHex(' ')).toUpper();
    if (bytes.size() > Shown)
        text += QStringLiteral(" ...");
    return text.isEmpty() ? QStringLiteral("nothing") : text;
}

bool refuse(QString* error, const QString& why, QByteArrayView answer)
{
    if (error)
        *error = QStringLiteral("%1 (%2)").arg(why, hexOf(answer));
    return false;
}

bool keyByte(char c)
{
    return uchar(c) >= 0x20 && uchar(c) <= 0x7e;
}

} // namespace

std::optional<qint64> capacity(QByteArrayView answer, char identifier, QString* error)
{
    const QString what = identifier == TotalCapacity ? QStringLiteral("total NV graphics capacity")
                                                     : QStringLiteral("remaining NV graphics capacity");
    if (answer.size() < 4 || answer.back() != '\0') {
        refuse(error, QStringLiteral("the %1 answer is cut short").arg(what), answer);
        return std::nullopt;
    }
    if (answer[0] != '\x37' || answer[1] != identifier) {
        refuse(error, QStringLiteral("the printer did not answer with the %1").arg(what), answer);
        return std::nullopt;
    }
    const QByteArrayView digits = answer.sliced(2, answer.size() - 3);
    if (digits.size() > CapacityMost - 3) {
        refuse(error, QStringLiteral("the %1 has too many digits").arg(what), answer);
        return std::nullopt;
    }
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            refuse(error, QStringLiteral("the %1 holds other characters than digits").arg(what), answer);
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<KeyBlock> keyBlock(QByteArrayView answer, QString* error)
{
    if (answer.size() < 4 || answer.back() != '\0') {
        refuse(error, QStringLiteral("the key code list is cut short"), answer);
        return std::nullopt;
    }
    if (answer[0] != '\x37' || answer[1] != '\x72' || (answer[2] != '\x40' && answer[2] != '\x41')) {
        refuse(error, QStringLiteral("the printer did not answer with its key code list"), answer);
        return std::nullopt;
    }
    const QByteArrayView pairs = answer.sliced(3, answer.size() - 4);
    if (pairs.size() % 2 != 0 || pairs.size() > 2 * KeysPerBlock) {
        refuse(error,
               QStringLiteral("the key code list does not hold whole key pairs of at most %1 keys").arg(KeysPerBlock),
               answer);
        return std::nullopt;
    }
    KeyBlock block;
    block.more = answer[2] == '\x41';
    if (block.more && pairs.isEmpty()) {
        refuse(error, QStringLiteral("the key code list announces more keys but holds none"), answer);
        return std::nullopt;
    }
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        if (!keyByte(pairs[i]) || !keyByte(pairs[i + 1])) {
            refuse(error, QStringLiteral("the key code list holds bytes that are no key code"), answer);
            return std::nullopt;
        }
        block.keys.append(QString::fromLatin1(pairs.sliced(i, 2)));
    }
    return block;
}

std::optional<quint8> realTimeStatus(QByteArrayView answer, QString* error)
{
    if (answer.size() != 1) {
        refuse(error, QStringLiteral("the status answer is not one byte"), answer);
        return std::nullopt;
    }
    const quint8 byte = quint8(answer[0]);
    if ((byte & 0x93) != 0x12) {
        refuse(error, QStringLiteral("the status answer is no status byte"), answer);
        return std::nullopt;
    }
    return byte;
}

std::optional<quint8> paperSensor(QByteArrayView answer, QString* error)
{
    if (answer.size() != 1) {
        refuse(error, QStringLiteral("the paper sensor answer is not one byte"), answer);
        return std::nullopt;
    }
    const quint8 byte = quint8(answer[0]);
    if ((byte & 0x90) != 0) {
        refuse(error, QStringLiteral("the paper sensor answer is no status byte"), answer);
        return std::nullopt;
    }
    return byte;
}

QString groupedNumber(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? u'-' + digits : digits;
}

} // namespace PrinterAnswers

#include "bitimage/BitImageName.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

bool allowed(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
}

} // namespace

namespace BitImageName {

bool hasNameCharacters(QStringView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), allowed);
}

bool isValid(QStringView name)
{
    return name.size() <= MaxLength && hasNameCharacters(name);
}

QString rules()
{
    return QStringLiteral("1 to %1 characters: letters A to Z, digits 0 to 9, \"_\" and \"-\". The program adds "
                          "\".DAT\".")
        .arg(MaxLength);
}

QString refusal(QStringView name)
{
    if (name.isEmpty())
        return QStringLiteral("Type a name to save under.");
    if (name.size() > 4 && name.right(4).compare(u".dat", Qt::CaseInsensitive) == 0 &&
        hasNameCharacters(name.left(name.size() - 4)))
        return QStringLiteral("Leave out \"%1\": the program adds \".DAT\" itself.").arg(name.right(4));
    QStringList refused;
    for (const QChar c : name) {
        if (allowed(c))
            continue;
        const QString shown = c == u' ' ? QStringLiteral("blanks") : QStringLiteral("\"%1\"").arg(c);
        if (!refused.contains(shown))
            refused << shown;
    }
    if (!refused.isEmpty())
        return QStringLiteral("A name cannot hold %1: only letters A to Z, digits, \"_\" and \"-\".")
            .arg(refused.join(QStringLiteral(", ")));
    return {};
}

QString fromPicture(const QString& pictureFileName)
{
    QString name;
    for (const QChar c : QFileInfo(pictureFileName).completeBaseName()) {
        if (name.size() == MaxLength)
            break;
        if (allowed(c))
            name += c.unicode() >= u'a' && c.unicode() <= u'z' ? QChar(c.unicode() - u'a' + u'A') : c;
    }
    return name;
}

} // namespace BitImageName

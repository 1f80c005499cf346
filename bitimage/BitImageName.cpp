#include "bitimage/BitImageName.h"

#include <QFileInfo>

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

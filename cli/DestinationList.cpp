#include "cli/DestinationList.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QStringDecoder>

#include <unordered_map>

namespace {

QString lineOrigin(const QString& source, int line)
{
    return QStringLiteral("%1 line %2").arg(source).arg(line);
}

} // namespace

std::optional<std::vector<NamedDestination>> ParseDestinationList(const QString& text, const QString& source,
                                                                  QString* error)
{
    std::vector<NamedDestination> out;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString origin = lineOrigin(source, i + 1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        auto bad = [&](const QString& why) {
            *error = QStringLiteral("%1: %2").arg(origin, why);
            return std::nullopt;
        };
        const QStringList fields = line.split(u'\t');
        if (fields.size() > 2)
            return bad(QStringLiteral("more than one tab; give DEST or NAME<TAB>DEST (a name cannot hold a tab)"));
        NamedDestination entry;
        entry.origin = origin;
        QString text = fields.constLast();
        if (fields.size() == 2) {
            entry.name = fields.constFirst().trimmed();
            if (entry.name.isEmpty())
                return bad(QStringLiteral("the name before the tab is empty"));
        }
        // Blanks around a destination are the editor's, not the operator's: no destination starts or
        // ends with one that a printer would need.
        text = text.trimmed();
        if (text.isEmpty())
            return bad(QStringLiteral("the destination after the tab is empty"));
        QString why;
        std::optional<Destination> d = ParseDestination(text, &why);
        if (!d)
            return bad(why);
        entry.destination = std::move(*d);
        out.push_back(std::move(entry));
    }
    return out;
}

std::optional<std::vector<NamedDestination>> ReadDestinationList(const QString& path, QString* error)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the list %1 cannot be read: %2")
                     .arg(path, QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("the list %1 cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) {
        *error = QStringLiteral("the list %1 is not UTF-8 text").arg(path);
        return std::nullopt;
    }
    return ParseDestinationList(text, path, error);
}

QString DestinationKey(const Destination& d, std::unordered_map<QString, QString>* resolved)
{
    switch (d.kind) {
    case Destination::Kind::Tcp: {
        // A printer is its address: a name and the address it stands for are one destination.
        const QString host = d.host.toLower();
        QHostAddress literal;
        QString address;
        if (literal.setAddress(host) && literal.protocol() == QAbstractSocket::IPv4Protocol) {
            address = literal.toString();
        } else if (resolved) {
            const auto known = resolved->find(host);
            if (known != resolved->end()) {
                address = known->second;
            } else {
                QString error;
                const std::optional<QHostAddress> v4 = FirstIPv4(QHostInfo::fromName(d.host), d.host, &error);
                // A name that does not resolve stays apart; its send says why it fails.
                address = v4 ? v4->toString() : host;
                resolved->emplace(host, address);
            }
        } else {
            address = host;
        }
        return QStringLiteral("tcp:%1:%2").arg(address).arg(d.port);
    }
    case Destination::Kind::File: {
        const QString canonical = QFileInfo(d.path).canonicalFilePath();
        return QStringLiteral("file:") + (canonical.isEmpty() ? QFileInfo(d.path).absoluteFilePath() : canonical);
    }
    case Destination::Kind::Serial:
    case Destination::Kind::Device: {
        // One port is one printer, whatever format it is given with.
        const QString canonical = QFileInfo(d.path).canonicalFilePath();
        return QStringLiteral("port:") + (canonical.isEmpty() ? d.path : canonical);
    }
    }
    return d.text;
}

std::vector<NamedDestination> WithoutDuplicates(std::vector<NamedDestination> destinations, QStringList* warnings)
{
    std::vector<NamedDestination> out;
    std::unordered_map<QString, size_t> seen;
    std::unordered_map<QString, QString> resolved;
    for (NamedDestination& d : destinations) {
        const QString key = DestinationKey(d.destination, &resolved);
        const auto found = seen.find(key);
        if (found != seen.end()) {
            const NamedDestination& first = out[found->second];
            warnings->append(QStringLiteral("%1 (%2) is the same destination as %3 (%4); it gets the job once")
                                 .arg(d.destination.text, d.origin, first.destination.text, first.origin));
            continue;
        }
        seen.emplace(key, out.size());
        out.push_back(std::move(d));
    }
    return out;
}

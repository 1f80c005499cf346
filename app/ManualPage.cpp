#include "app/ManualPage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <zlib.h>

namespace ManualPage {

namespace {

constexpr auto PageName = "quellomandrite.1.gz";

QByteArray gunzip(const QByteArray& packed)
{
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    QByteArray out;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // A page is small; anything this large is not one.
        if (out.size() > 4 * 1024 * 1024)
            break;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// The roff escapes of a line of text as HTML: fonts, dashes, quotes, and the rest as they are.
QString inline_(const QString& text)
{
    QString out;
    QStringList open; // the font elements open now
    auto closeAll = [&] {
        while (!open.isEmpty())
            out += QStringLiteral("</%1>").arg(open.takeLast());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar e = text[++i];
            if (e == u'f' && i + 1 < text.size()) {
                const QChar font = text[++i];
                closeAll();
                if (font == u'B')
                    open << QStringLiteral("b");
                else if (font == u'I')
                    open << QStringLiteral("i");
                for (const QString& tag : open)
                    out += QStringLiteral("<%1>").arg(tag);
            } else if (e == u'-') {
                out += u'-';
            } else if (e == u'e' || e == u'\\') {
                out += u'\\';
            } else if (e == u'&' || e == u'c') {
            } else if (e == u'(' && i + 2 < text.size()) {
                const QString name = text.mid(i + 1, 2);
                i += 2;
                if (name == u"em")
                    out += QChar(0x2014);
                else if (name == u"en")
                    out += QChar(0x2013);
                else if (name == u"aq")
                    out += u'\'';
                else if (name == u"dq")
                    out += QStringLiteral("&quot;");
                else if (name == u"bu")
                    out += QChar(0x2022);
                else
                    out += name.toHtmlEscaped();
            } else if (e == u' ') {
                out += QStringLiteral("&nbsp;");
            } else {
                out += QString(e).toHtmlEscaped();
            }
            continue;
        }
        out += QString(c).toHtmlEscaped();
    }
    closeAll();
    return out;
}

// The words of a request line: blanks part them, double quotes hold blanks in.
QStringList words(const QString& rest)
{
    QStringList list;
    QString word;
    bool quoted = false;
    bool any = false;
    for (const QChar c : rest) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any)
                list << word;
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        list << word;
    return list;
}

// .B, .I and the pairs that alternate two fonts word by word (.BR, .IR, .RI, ...).
QString fonts(const QString& request, const QStringList& args)
{
    auto wrap = [](QChar font, const QString& text) {
        const QString html = inline_(text);
        if (font == u'B')
            return QStringLiteral("<b>%1</b>").arg(html);
        if (font == u'I')
            return QStringLiteral("<i>%1</i>").arg(html);
        return html;
    };
    if (request.size() == 1)
        return wrap(request[0], args.join(u' '));
    QString out;
    for (qsizetype i = 0; i < args.size(); ++i)
        out += wrap(request[i % 2], args[i]);
    return out;
}

} // namespace

QStringList places(const QString& programFolder)
{
    const QDir program(programFolder);
    return {QDir::cleanPath(program.filePath(QStringLiteral("../share/man/man1/") + QLatin1String(PageName))),
            QDir::cleanPath(program.filePath(QStringLiteral("../packaging/") + QLatin1String(PageName))),
            QStringLiteral("/usr/share/man/man1/") + QLatin1String(PageName)};
}

QByteArray read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("\x1f\x8b"))
        return gunzip(bytes);
    return bytes;
}

QString toHtml(const QByteArray& roff)
{
    QString body;
    QString title;
    bool paragraph = false;   // a <p> is open
    bool definitions = false; // a <dl> is open
    bool termNext = false;    // the next line is a .TP term
    bool pre = false;
    auto endParagraph = [&] {
        if (paragraph)
            body += QStringLiteral("</p>\n");
        paragraph = false;
    };
    auto endBlocks = [&] {
        endParagraph();
        if (definitions)
            body += QStringLiteral("</dl>\n");
        definitions = false;
    };
    auto text = [&](const QString& html) {
        if (termNext) {
            body += QStringLiteral("<dt>%1</dt><dd>").arg(html);
            termNext = false;
            paragraph = false;
            return;
        }
        if (pre) {
            body += html + u'\n';
            return;
        }
        if (!paragraph && !definitions) {
            body += QStringLiteral("<p>");
            paragraph = true;
        }
        body += html + u' ';
    };
    const QStringList lines = QString::fromUtf8(roff).split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(QLatin1String(".\\\"")) || line.startsWith(QLatin1String("'\\\"")) || line == u".")
            continue;
        if (!line.startsWith(u'.')) {
            text(pre ? inline_(line) : inline_(line));
            continue;
        }
        const qsizetype blank = line.indexOf(u' ');
        const QString request = blank < 0 ? line.mid(1) : line.mid(1, blank - 1);
        const QStringList args = blank < 0 ? QStringList() : words(line.mid(blank + 1));
        if (request == u"TH") {
            title = args.value(0);
            if (args.size() > 3)
                title += QStringLiteral(" \u2014 ") + args.value(3);
        } else if (request == u"SH" || request == u"SS") {
            endBlocks();
            const QString tag = request == u"SH" ? QStringLiteral("h2") : QStringLiteral("h3");
            body += QStringLiteral("<%1>%2</%1>\n").arg(tag, inline_(args.join(u' ')));
        } else if (request == u"PP" || request == u"P" || request == u"LP") {
            endBlocks();
        } else if (request == u"TP" || request == u"IP") {
            endParagraph();
            if (!definitions)
                body += QStringLiteral("<dl>\n");
            definitions = true;
            if (request == u"TP") {
                termNext = true;
            } else {
                body += QStringLiteral("<dt>%1</dt><dd>").arg(inline_(args.value(0)));
            }
        } else if (request == u"br") {
            body += QStringLiteral("<br>");
        } else if (request == u"nf") {
            endParagraph();
            body += QStringLiteral("<pre>");
            pre = true;
        } else if (request == u"fi") {
            if (pre)
                body += QStringLiteral("</pre>\n");
            pre = false;
        } else if (request == u"RS" || request == u"RE" || request == u"sp" || request == u"ad" || request == u"na" ||
                   request == u"hy" || request == u"nh" || request == u"in") {
            // Spacing and adjustment: the browser lays the text out.
        } else if (static const QRegularExpression fontRequest(QStringLiteral("^[BIR]{1,2}$"));
                   fontRequest.match(request).hasMatch()) {
            text(fonts(request, args));
        } else {
            text(inline_(line));
        }
    }
    endBlocks();
    if (pre)
        body += QStringLiteral("</pre>\n");
    return QStringLiteral("<html><head><title>%1</title></head><body><h1>%1</h1>\n%2</body></html>")
        .arg(title.toHtmlEscaped(), body);
}

} // namespace ManualPage

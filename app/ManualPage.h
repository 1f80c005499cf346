#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Help > Manual shows the program's installed manual page. The page is kept as Debian keeps
// manual pages (roff, gzipped); this reads it and turns the few requests a manual page uses
// (.TH, .SH, .SS, .PP, .TP, .IP, .B, .I and their pairs, .br, .nf/.fi, font escapes) into HTML for
// a text browser. Anything else is shown as text, never dropped.
namespace ManualPage {

// Where the page may lie, in order: beside an installed program (../share/man/man1), in the
// build tree beside the program's folder (../packaging), and the system's manual folder.
QStringList places(const QString& programFolder);

// The page's text: gunzipped when it starts as a gzip file. Empty when it cannot be read.
QByteArray read(const QString& path);

// The HTML of a page in roff.
QString toHtml(const QByteArray& roff);

} // namespace ManualPage

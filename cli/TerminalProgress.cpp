#include "cli/TerminalProgress.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr int BarWidth = 30;
constexpr int LineWidth = 79;

} // namespace

TerminalProgress::TerminalProgress() : enabled_(::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress()
{
    clear();
}

void TerminalProgress::show(int permille, const QString& label)
{
    if (!enabled_)
        return;
    permille = std::clamp(permille, 0, 1000);
    const int filled = permille * BarWidth / 1000;
    QString line = QStringLiteral("[%1%2] %3%  %4")
                       .arg(QString(filled, u'#'), QString(BarWidth - filled, u' '))
                       .arg(permille / 10, 3)
                       .arg(label);
    line = line.left(LineWidth).leftJustified(LineWidth);
    std::fputs(("\r" + line).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

void TerminalProgress::clear()
{
    if (!shown_)
        return;
    std::fputs(("\r" + QString(LineWidth, u' ') + "\r").toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    shown_ = false;
}

QString TerminalProgress::countLine(int done, int total, int failed)
{
    return QStringLiteral("%1 of %2 done, %3 failed").arg(done).arg(total).arg(failed);
}

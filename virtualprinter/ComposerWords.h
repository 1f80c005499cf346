#pragma once

#include "virtualprinter/ReceiptComposer.h"

#include <QString>

// The words the composer's report lines are made of, shared by the files that make up the composer.
namespace ComposerWords {

inline ReceiptComposer::Outcome done(const QString& text)
{
    return {ReceiptComposer::Kind::Done, text};
}

inline ReceiptComposer::Outcome refused(const QString& text)
{
    return {ReceiptComposer::Kind::Refused, text};
}

inline QString dots(int n)
{
    return n == 1 ? QStringLiteral("1 dot") : QStringLiteral("%1 dots").arg(n);
}

inline QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace ComposerWords

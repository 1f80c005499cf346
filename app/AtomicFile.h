#pragma once

#include <QByteArray>
#include <QString>

// Replaces path with bytes, whole or not at all: the bytes go to a temporary file beside it, which
// is renamed over the target only when every byte reached the disk. On failure the previous file
// stays as it was and error (when given) says why.
//
// Written unbuffered on purpose: a buffered QSaveFile flushes at commit, where a short write (a full
// disk, a file size limit) is not reported and a truncated file would replace the old one.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

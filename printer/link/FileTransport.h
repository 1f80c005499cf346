#pragma once

#include "printer/link/ChannelTransport.h"

#include <memory>

class QSaveFile;

// Output to File: the bytes go into one file, which replaces the old one only once it is complete,
// so that a failed or stopped operation leaves the old file whole.
class FileTransport final : public ChannelTransport
{
public:
    FileTransport(ChannelHost& host, QString path);
    ~FileTransport() override;

    void open() override;
    void send(const QByteArray& bytes, Flow flow) override;
    void close() override;
    bool recordsAnswers() const override { return file_ != nullptr; }

    QString printerName() const override;
    QString answerless() const override { return QStringLiteral("the output file"); }

private:
    QString path_;
    std::unique_ptr<QSaveFile> file_;
    bool failed_ = false;
};

#pragma once

#include <QList>
#include <QQueue>
#include <QString>

class QWidget;

// The open-file chooser. Tests queue the chosen paths and read back what was asked.
class FileDialogFacade final
{
public:
    struct Request
    {
        QString title;
        QString filter; // Qt's form: "Name (*.a *.b);;Other (*.c)"
        QString directory;
        QString presetName;
    };

    // The chosen file's full path, or an empty text when nothing was chosen.
    QString getOpenFileName(QWidget* parent, const Request& request);

    void setScripted(bool scripted) { scripted_ = scripted; }
    void setNextFileName(const QString& path) { answers_.enqueue(path); }
    const QList<Request>& requests() const { return requests_; }

private:
    bool scripted_ = false;
    QQueue<QString> answers_;
    QList<Request> requests_;
};

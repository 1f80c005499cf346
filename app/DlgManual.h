#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

// Help > Manual: the installed manual page, rendered, in a window of its own that fits the screen.
class DlgManual final : public QDialog
{
    Q_OBJECT

public:
    explicit DlgManual(QWidget* parent = nullptr);

    // False when no manual page was found in any of its places.
    bool found() const { return found_; }
    // The places looked in, one a line, for a message that none was found.
    QString whereLooked() const { return places_.join(u'\n'); }

private:
    QTextBrowser* text_;
    QStringList places_;
    bool found_ = false;
};

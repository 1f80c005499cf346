#pragma once

#include <QDialog>

class QPushButton;
class QTimer;

// The title box: a two-second cyan splash at start-up, the light green version box from Help.
class DlgTitle final : public QDialog
{
    Q_OBJECT

public:
    DlgTitle(bool splash, QWidget* parent = nullptr);

    static QString versionText(int major, int minor);
    static QPixmap logo(const QSize& size);

public Q_SLOTS:
    void reject() override;
};

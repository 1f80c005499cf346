#include "app/DlgTitle.h"

#include "app/Forms.h"
#include "app/Keyboard.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using Forms::timesNewRoman;
using Forms::twips;

DlgTitle::DlgTitle(bool splash, QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("DlgTitle"));
    setModal(true);
    setFixedSize(5925 / 15, 2325 / 15);
    setFont(timesNewRoman(11.25, false, false));
    setAutoFillBackground(true);

    auto label = [this](const char* name, const QString& text, const QRect& place, const QFont& font) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(place);
        l->setFont(font);
        return l;
    };

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("ImgLogo"));
    image->setGeometry(twips(240, 240, 780, 900));
    image->setFrameStyle(QFrame::Box | QFrame::Plain);
    image->setScaledContents(true);
    image->setPixmap(logo(image->size()));

    QLabel* title = label("LblTitle", QStringLiteral("Quellomandrite"), twips(1200, 120, 4215, 735),
                          timesNewRoman(26.25, true, true));
    QPalette bluePalette = title->palette();
    bluePalette.setColor(QPalette::WindowText, Qt::blue);
    title->setPalette(bluePalette);

    label("LblTitle2", QStringLiteral("for Orvane Printers"), twips(2400, 720, 3135, 375),
          timesNewRoman(14.25, true, true))
        ->setAlignment(Qt::AlignCenter);

    QLabel* version = label("LblVersion", versionText(QM_VERSION_MAJOR, QM_VERSION_MINOR), twips(1800, 1080, 2535, 375),
                            timesNewRoman(18, true, true));
    version->setAlignment(Qt::AlignCenter);
    QPalette redPalette = version->palette();
    redPalette.setColor(QPalette::WindowText, Qt::red);
    version->setPalette(redPalette);

    label("LblCopyright", QStringLiteral("Copyright (C) 2026 Quellomandrite"), twips(2160, 1680, 3735, 255),
          timesNewRoman(11.25, false, true));
    label("LblProgrammer", QStringLiteral("Receipt printer logo tools, 12-2026"), twips(2160, 2040, 3735, 255),
          timesNewRoman(9.75, false, true));

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CmdClose"));
    close->setGeometry(twips(240, 1800, 855, 375));
    close->setDefault(true);
    close->hide();
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("TmrTitle"));
    timer->setInterval(2000);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->stop();
        accept();
    });

    QPalette palette = this->palette();
    if (splash) {
        palette.setColor(QPalette::Window, QColor(0x00, 0xff, 0xff));
        timer->start();
    } else {
        palette.setColor(QPalette::Window, QColor(0xc0, 0xff, 0xc0));
        close->show();
    }
    setPalette(palette);

    if (parent) {
        const QRect area = parent->screen() ? parent->screen()->availableGeometry() : parent->geometry();
        move(area.center() - rect().center());
    }
    Keyboard::arrange(this);
}

void DlgTitle::reject()
{
    // The splash has no way out but its timer; the version box closes on Esc.
    if (findChild<QPushButton*>(QStringLiteral("CmdClose"))->isHidden())
        return;
    QDialog::reject();
}

QString DlgTitle::versionText(int major, int minor)
{
    return QStringLiteral("Version %1.%2").arg(major, 0, 16).arg(QString::number(minor + 100).right(2));
}

QPixmap DlgTitle::logo(const QSize& size)
{
    // A receipt coming out of a printer, with a few rows of dots on it.
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 60));
    p.drawRoundedRect(QRectF(w * 0.08, h * 0.55, w * 0.84, h * 0.3), 4, 4);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(40, 40, 60), 1.5));
    p.drawRect(QRectF(w * 0.22, h * 0.1, w * 0.56, h * 0.55));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const qreal dot = w * 0.07;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 5; ++col) {
            if ((row + col) % 2 == 0)
                p.drawRect(QRectF(w * 0.28 + col * dot * 1.2, h * 0.16 + row * dot * 1.2, dot, dot));
        }
    }
    p.setBrush(QColor(0, 160, 0));
    p.drawEllipse(QRectF(w * 0.75, h * 0.65, w * 0.08, w * 0.08));
    return pixmap;
}

#include "app/DlgManual.h"

#include "app/ManualPage.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

DlgManual::DlgManual(QWidget* parent) : QDialog(parent), text_(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("DlgManual"));
    setWindowTitle(QStringLiteral("Quellomandrite Manual"));
    text_->setObjectName(QStringLiteral("TxtManual"));
    text_->setOpenExternalLinks(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("CmdClose"));
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);

    places_ = ManualPage::places(QCoreApplication::applicationDirPath());
    for (const QString& place : places_) {
        const QByteArray page = ManualPage::read(place);
        if (page.isEmpty())
            continue;
        text_->setHtml(ManualPage::toHtml(page));
        found_ = true;
        break;
    }
    // A reading size, within the screen.
    QSize size(640, 560);
    if (const QScreen* screen = parent ? parent->screen() : this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

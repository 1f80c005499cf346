#include "bitimage/DlgSave.h"

#include "app/AppState.h"
#include "app/MessageBoxFacade.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageFile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

DlgSave::DlgSave(AppState& state, MessageBoxFacade& messages, QWidget* parent)
    : QDialog(parent)
    , state_(state)
    , messages_(messages)
    , name_(new QLineEdit(this))
    , files_(new QListWidget(this))
    , bmp_(new QCheckBox(QStringLiteral("BMP File"), this))
    , save_(new QPushButton(QStringLiteral("Save"), this))
{
    setObjectName(QStringLiteral("DlgSave"));
    setWindowTitle(QStringLiteral("Save the BitImage Data"));
    setModal(true);

    name_->setObjectName(QStringLiteral("TxtFileName"));
    name_->setMaxLength(16);
    files_->setObjectName(QStringLiteral("FileList"));
    bmp_->setObjectName(QStringLiteral("ChkBMPSet"));
    save_->setObjectName(QStringLiteral("CmdSet"));
    save_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CmdCancel"));

    auto* nameLabel = new QLabel(QStringLiteral("File name"), this);
    nameLabel->setBuddy(name_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(name_);
    layout->addWidget(files_);
    layout->addWidget(bmp_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { save_->setEnabled(isValidName(text)); });
    // A click, or the arrow keys, copy the entry's name; a double click or Enter on an entry saves.
    // Selection, not the current item: tabbing into the list must not overwrite a typed name.
    connect(files_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = files_->selectedItems();
        if (!selected.isEmpty())
            name_->setText(BitImageNameOf(selected.constFirst()->text()));
    });
    connect(files_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        name_->setText(BitImageNameOf(item->text()));
    });
    connect(files_, &QListWidget::itemActivated, this, &DlgSave::confirm);
    connect(bmp_, &QCheckBox::toggled, this, &DlgSave::showFiles);
    connect(save_, &QPushButton::clicked, this, &DlgSave::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    state_.DialogResult.clear();
    showFiles();
    name_->setText(state_.DatFileName);
    save_->setEnabled(isValidName(name_->text()));
    name_->selectAll();
    name_->setFocus();
}

QString DlgSave::trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

bool DlgSave::isValidName(const QString& text)
{
    // ASCII only: Unicode upper-casing would let "ß" or "ﬁ" through as letters.
    static const QRegularExpression allowed(QStringLiteral("^[0-9A-Za-z_-]+$"));
    return allowed.match(trimBlanks(text)).hasMatch();
}

void DlgSave::showFiles()
{
    const QSignalBlocker blocker(files_);
    files_->clear();
    files_->addItems(
        WorkFolderFiles::list(state_.WorkFolder, bmp_->isChecked() ? QStringLiteral("*.BMP") : QStringLiteral("*.DAT")));
}

void DlgSave::confirm()
{
    const QString extension = bmp_->isChecked() ? QStringLiteral(".BMP") : QStringLiteral(".DAT");
    const QString name = trimBlanks(name_->text()).toUpper();
    if (name.isEmpty())
        return;
    const QString fileName = name + extension;
    for (int row = 0; row < files_->count(); ++row) {
        if (files_->item(row)->text().toUpper() == fileName) {
            if (!messages_.askYesNo(this, QStringLiteral("Overwrite the File?"), QStringLiteral("Overwrite")))
                return;
            break;
        }
    }
    state_.DatFileName = name;
    state_.DialogCancelled = false;
    state_.DialogResult = bmp_->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    accept();
}

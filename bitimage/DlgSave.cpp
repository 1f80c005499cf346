#include "bitimage/DlgSave.h"

#include "app/AppState.h"
#include "app/Keyboard.h"
#include "app/MessageBoxFacade.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageFile.h"
#include "bitimage/BitImageName.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

// Limits what the operator types or pastes, as a text box's typing limit does: a longer name that the
// program puts in (the loaded file's, or a clicked entry's) stays whole and may be shortened, never
// lengthened. QLineEdit::setMaxLength would cut the program's own text as well.
class DlgSave::TypingLimit final : public QValidator
{
public:
    TypingLimit(qsizetype limit, QObject* parent) : QValidator(parent), limit_(limit) {}

    // The program is about to put text in; it, and whatever is left of it, is taken whole.
    void allow(const QString& text) { allowed_ = text; }

    // Past the limit the text is let in for a moment: the dialog cuts it and says so.
    State validate(QString& input, int&) const override { return tooLong(input) ? Intermediate : Acceptable; }

    bool tooLong(const QString& input) const { return input.size() > limit_ && !isLeftOf(input, allowed_); }
    qsizetype limit() const { return limit_; }

private:
    // Whether text is what remains of from once some of its characters are taken away.
    static bool isLeftOf(const QString& text, const QString& from)
    {
        qsizetype at = 0;
        for (const QChar c : text) {
            at = from.indexOf(c, at);
            if (at < 0)
                return false;
            ++at;
        }
        return true;
    }

    qsizetype limit_;
    QString allowed_;
};

DlgSave::DlgSave(AppState& state, MessageBoxFacade& messages, QWidget* parent)
    : QDialog(parent)
    , state_(state)
    , messages_(messages)
    , name_(new QLineEdit(this))
    , files_(new QListWidget(this))
    , bmp_(new QCheckBox(QStringLiteral("BMP File"), this))
    , save_(new QPushButton(QStringLiteral("Save"), this))
    , limit_(new TypingLimit(BitImageName::MaxLength, this))
    , rules_(new QLabel(BitImageName::rules(), this))
    , reason_(new QLabel(this))
{
    setObjectName(QStringLiteral("DlgSave"));
    setWindowTitle(QStringLiteral("Save the BitImage Data"));
    setModal(true);

    name_->setObjectName(QStringLiteral("TxtFileName"));
    // Save stays greyed out for any other name; this says why.
    name_->setToolTip(QStringLiteral("1 to %1 characters: letters A to Z, digits 0 to 9, \"_\" and \"-\" "
                                     "(no blanks, dots or other characters)")
                          .arg(BitImageName::MaxLength));
    name_->setValidator(limit_);
    files_->setObjectName(QStringLiteral("FileList"));
    bmp_->setObjectName(QStringLiteral("ChkBMPSet"));
    save_->setObjectName(QStringLiteral("CmdSet"));
    save_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CmdCancel"));

    auto* nameLabel = new QLabel(QStringLiteral("File name"), this);
    nameLabel->setBuddy(name_);
    // The rules stand under the name, and the reason when Save cannot be pressed under them.
    rules_->setObjectName(QStringLiteral("LblNameRules"));
    rules_->setWordWrap(true);
    rules_->setTextFormat(Qt::PlainText);
    reason_->setObjectName(QStringLiteral("LblNameReason"));
    reason_->setWordWrap(true);
    reason_->setTextFormat(Qt::PlainText);
    {
        QPalette palette = reason_->palette();
        palette.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
        reason_->setPalette(palette);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(name_);
    layout->addWidget(rules_);
    layout->addWidget(reason_);
    layout->addWidget(files_);
    layout->addWidget(bmp_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        save_->setEnabled(isValidName(text));
        showReason();
    });
    // What is typed or pasted past 16 characters is not taken, and that is said: a name typed over is
    // cut to 16; a longer name the program put in is only ever shortened, so the edit is undone.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        cut_ = limit_->tooLong(text);
        if (cut_)
            name_->setText(before_.size() > limit_->limit() ? before_ : text.left(limit_->limit()));
        before_ = name_->text();
        showReason();
    });
    // Enter on a name Save does not take: the reason stands under it already; the bell says so.
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        if (!save_->isEnabled())
            QApplication::beep();
    });
    // A click, or the arrow keys, copy the entry's name; a double click or Enter on an entry saves.
    // Selection, not the current item: tabbing into the list must not overwrite a typed name.
    connect(files_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = files_->selectedItems();
        if (!selected.isEmpty())
            setName(BitImageNameOf(selected.constFirst()->text()));
    });
    connect(files_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { setName(BitImageNameOf(item->text())); });
    connect(files_, &QListWidget::itemActivated, this, &DlgSave::confirm);
    connect(bmp_, &QCheckBox::toggled, this, &DlgSave::showFiles);
    connect(save_, &QPushButton::clicked, this, &DlgSave::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    state_.DialogResult.clear();
    showFiles();
    // An opened picture has no file name yet: its own name, cleaned to the rules, is proposed.
    if (state_.DatFileName.isEmpty() && !state_.PictureFileName.isEmpty())
        setName(BitImageName::fromPicture(state_.PictureFileName));
    else
        setName(state_.DatFileName);
    save_->setEnabled(isValidName(name_->text()));
    showReason();
    name_->selectAll();
    name_->setFocus();
    Keyboard::arrange(this);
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
    // The typing limit keeps typed names to 16; a longer name the program proposes stays valid.
    return BitImageName::hasNameCharacters(trimBlanks(text));
}

QString DlgSave::reason() const
{
    const QString refused = BitImageName::refusal(trimBlanks(name_->text()));
    if (!refused.isEmpty())
        return refused;
    if (cut_)
        return QStringLiteral("A name holds at most %1 characters: what went past them was not taken.")
            .arg(BitImageName::MaxLength);
    return {};
}

void DlgSave::showReason()
{
    const QString text = reason();
    reason_->setText(text);
    reason_->setVisible(!text.isEmpty());
}

void DlgSave::showFiles()
{
    const QSignalBlocker blocker(files_);
    files_->clear();
    files_->addItems(WorkFolderFiles::list(state_.WorkFolder,
                                           bmp_->isChecked() ? QStringLiteral("*.BMP") : QStringLiteral("*.DAT")));
}

void DlgSave::setName(const QString& text)
{
    limit_->allow(text);
    before_ = text;
    name_->setText(text);
}

QString DlgSave::pickedEntry() const
{
    const auto selected = files_->selectedItems();
    if (selected.isEmpty() || name_->text() != BitImageNameOf(selected.constFirst()->text()))
        return {};
    return selected.constFirst()->text();
}

void DlgSave::confirm()
{
    const QString extension = bmp_->isChecked() ? QStringLiteral(".BMP") : QStringLiteral(".DAT");
    // A picked entry, and the proposed name left as it was, name an existing file as Load read it: its outer
    // blanks stay, or the save would go to a second file beside it. Only a typed name loses them.
    const QString picked = pickedEntry();
    QString name = trimBlanks(name_->text()).toUpper();
    if (!picked.isEmpty())
        name = BitImageNameOf(picked).toUpper();
    else if (name_->text() == state_.DatFileName)
        name = state_.DatFileName;
    if (name.isEmpty())
        return;
    const QString fileName = name + extension;
    bool exists = !picked.isEmpty();
    for (int row = 0; row < files_->count() && !exists; ++row)
        exists = files_->item(row)->text().toUpper() == fileName;
    if (exists && !messages_.askYesNo(this, QStringLiteral("Overwrite the File?"), QStringLiteral("Overwrite")))
        return;
    chosenEntry_ = picked;
    state_.DatFileName = name;
    state_.DialogCancelled = false;
    state_.DialogResult = bmp_->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    accept();
}

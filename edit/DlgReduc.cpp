#include "edit/DlgReduc.h"

#include "app/AppState.h"
#include "app/Forms.h"
#include "app/Keyboard.h"
#include "edit/Rescale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

DlgReduc::DlgReduc(AppState& state, std::function<void(const QString&)> statusText, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , state_(state)
    , statusText_(std::move(statusText))
    , horizontal_(new QComboBox(this))
    , vertical_(new QComboBox(this))
    , changeSize_(new QCheckBox(QStringLiteral("Changing the Size together"), this))
{
    setObjectName(QStringLiteral("DlgReduc"));
    setWindowTitle(QStringLiteral("Reduction of Bit Image"));
    setModal(true);
    setFont(Forms::timesNewRoman(11.25));
    setFixedSize(Forms::twips(0, 0, 4290, 3495).size());

    auto place = [](QWidget* widget, const char* name, const QRect& rect) {
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(rect);
    };

    auto* message = new QLabel(QStringLiteral("Before setting, Bit Image data recommends saving in the file because "
                                              "this software does not return to the previous data."),
                               this);
    place(message, "LblMessage", Forms::twips(120, 0, 3975, 1095));
    message->setWordWrap(true);
    message->setFont(Forms::timesNewRoman(12));
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    message->setPalette(palette);

    auto* horizontalLabel = new QLabel(QStringLiteral("Horizontal direction"), this);
    place(horizontalLabel, "LblHDirection", Forms::twips(360, 1200, 2055, 255));
    place(horizontal_, "CboHReduct", Forms::twips(600, 1560, 1335, 375));
    auto* verticalLabel = new QLabel(QStringLiteral("Vertical direction"), this);
    place(verticalLabel, "LblVDirection", Forms::twips(360, 2160, 1815, 255));
    place(vertical_, "CboVReduct", Forms::twips(600, 2520, 1335, 375));
    place(changeSize_, "ChkChgSize", Forms::twips(360, 3120, 3495, 255));
    changeSize_->setChecked(true);

    auto* set = new QPushButton(QStringLiteral("Set"), this);
    place(set, "CmdSet", Forms::twips(2880, 1680, 975, 495));
    set->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cancel, "CmdCancel", Forms::twips(2880, 2400, 975, 495));
    connect(set, &QPushButton::clicked, this, &DlgReduc::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Blanks line the percentages up; a fixed-pitch face keeps them lined up.
    QFont fixed = horizontal_->font();
    fixed.setFamily(QStringLiteral("Liberation Mono"));
    const bool expansion = state_.DialogResult == QStringLiteral("E");
    if (expansion)
        setWindowTitle(QStringLiteral("Expand of Bit Image"));
    const int count = expansion ? Rescale::ExpansionCount : Rescale::ReductionCount;
    for (QComboBox* list : {horizontal_, vertical_}) {
        list->setFont(fixed);
        for (int index = 0; index < count; ++index)
            list->addItem(expansion ? Rescale::ExpansionItem(index) : Rescale::ReductionItem(index));
        list->setCurrentIndex(0);
    }
    state_.DialogResult.clear();
    horizontal_->setFocus();
    Keyboard::arrange(this);
}

void DlgReduc::confirm()
{
    const int h = horizontal_->currentIndex();
    const int v = vertical_->currentIndex();
    if (h == 0 && v == 0) {
        reject();
        return;
    }
    state_.DialogCancelled = false;
    state_.DialogResult = QString::number(h, 16).toUpper() + QString::number(v, 16).toUpper() +
                          (changeSize_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    if (statusText_) {
        statusText_(QStringLiteral("Percentage :  ") + horizontal_->currentText() + QStringLiteral("(W) x ") +
                    vertical_->currentText() + QStringLiteral("(H)"));
    }
    accept();
}

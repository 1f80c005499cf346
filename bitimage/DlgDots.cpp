#include "bitimage/DlgDots.h"

#include "app/AppState.h"
#include "app/Forms.h"
#include "app/Keyboard.h"
#include "app/MessageBoxFacade.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The entries of CboDots, in the order of DotMethod.
const char* const DotEntries[] = {"Colour rule", "Threshold", "Floyd-Steinberg", "Atkinson", "Ordered (8 x 8 Bayer)"};

// The entries of CboFit: natural size, the three fixed widths, then a width of the operator's.
constexpr int FitWidths[] = {PictureFit::Natural, PictureFit::Paper58, PictureFit::Paper80, PictureFit::MaxWidth};
const char* const FitEntries[] = {"Natural size", "384 (58 mm paper)", "576 (80 mm paper)", "832", "Width in dots"};
constexpr int OwnWidthEntry = 4;

// A whole number typed into a text box, or nothing.
std::optional<int> typedNumber(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

DlgDots::DlgDots(AppState& state, MessageBoxFacade& messages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , state_(state)
    , messages_(messages)
    , dots_(new QComboBox(this))
    , level_(new QLineEdit(this))
    , fit_(new QComboBox(this))
    , width_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("DlgDots"));
    setWindowTitle(QStringLiteral("Picture Dots"));
    setModal(true);
    setFont(Forms::timesNewRoman(11.25));

    const SettingsRecord& settings = state_.AppSettings;
    dots_->setObjectName(QStringLiteral("CboDots"));
    for (const char* entry : DotEntries)
        dots_->addItem(QLatin1String(entry));
    dots_->setCurrentIndex(int(settings.PictureDots.method));
    level_->setObjectName(QStringLiteral("TxtLevel"));
    level_->setMaxLength(3);
    level_->setText(QString::number(settings.PictureDots.level));

    fit_->setObjectName(QStringLiteral("CboFit"));
    for (const char* entry : FitEntries)
        fit_->addItem(QLatin1String(entry));
    const auto known = std::find(std::begin(FitWidths), std::end(FitWidths), settings.PictureFit);
    fit_->setCurrentIndex(known != std::end(FitWidths) ? int(known - std::begin(FitWidths)) : OwnWidthEntry);
    width_->setObjectName(QStringLiteral("TxtFitWidth"));
    width_->setMaxLength(3);
    width_->setText(settings.PictureFit != PictureFit::Natural ? QString::number(settings.PictureFit)
                                                               : QString::number(PictureFit::Paper80));

    auto* set = new QPushButton(QStringLiteral("OK"), this);
    set->setObjectName(QStringLiteral("CmdOK"));
    set->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(set, &QPushButton::clicked, this, &DlgDots::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(dots_, &QComboBox::currentIndexChanged, this, &DlgDots::enableEntries);
    connect(fit_, &QComboBox::currentIndexChanged, this, &DlgDots::enableEntries);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Dots"), dots_);
    form->addRow(QStringLiteral("Level (1 to 255)"), level_);
    form->addRow(QStringLiteral("Fit"), fit_);
    form->addRow(QStringLiteral("Width (24 to 832)"), width_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(set);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    enableEntries();
    dots_->setFocus();
    Keyboard::arrange(this);
}

void DlgDots::enableEntries()
{
    level_->setEnabled(dots_->currentIndex() == int(DotMethod::Threshold));
    width_->setEnabled(fit_->currentIndex() == OwnWidthEntry);
}

void DlgDots::confirm()
{
    // The level belongs to the threshold alone; other methods keep the default.
    DotChoice choice{DotMethod(dots_->currentIndex()), DotChoice::DefaultLevel};
    if (choice.method == DotMethod::Threshold) {
        const std::optional<int> level = typedNumber(level_);
        if (!level || *level < DotChoice::MinLevel || *level > DotChoice::MaxLevel) {
            messages_.tell(this, QStringLiteral("The threshold level is a number from 1 to 255."),
                           QStringLiteral("Picture Dots"), QMessageBox::Warning);
            level_->setFocus();
            level_->selectAll();
            return;
        }
        choice.level = *level;
    }
    int fit = FitWidths[0];
    if (fit_->currentIndex() == OwnWidthEntry) {
        const std::optional<int> width = typedNumber(width_);
        if (!width || *width < PictureFit::MinWidth || *width > PictureFit::MaxWidth) {
            messages_.tell(this, QStringLiteral("The width is a number of dots from 24 to 832."),
                           QStringLiteral("Picture Dots"), QMessageBox::Warning);
            width_->setFocus();
            width_->selectAll();
            return;
        }
        fit = *width;
    } else {
        fit = FitWidths[fit_->currentIndex()];
    }
    state_.AppSettings.PictureDots = choice;
    state_.AppSettings.PictureFit = fit;
    state_.DialogCancelled = false;
    accept();
}

#include "printer/ops/RegistrationCommands.h"

#include "app/CommandContext.h"
#include "app/UpDown.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <array>

namespace {

// The controls of the list, shown exactly in NV mode.
std::array<QWidget*, 6> listControls(const MainUi& ui)
{
    return {ui.CmdAddFile, ui.LblNum, ui.LstNVBI, ui.CmdFileUp, ui.CmdFileDown, ui.CmdFileDel};
}

} // namespace

RegistrationCommands::RegistrationCommands(CommandContext& context) : QObject(context.window()), ctx_(context) {}

void RegistrationCommands::connectTo(const MainUi& ui)
{
    connect(ui.CmdAddFile, &QPushButton::clicked, this, &RegistrationCommands::add);
    connect(ui.CmdFileDel, &QPushButton::clicked, this, &RegistrationCommands::del);
    connect(ui.CmdFileUp, &QPushButton::clicked, this, &RegistrationCommands::up);
    connect(ui.CmdFileDown, &QPushButton::clicked, this, &RegistrationCommands::down);
    // Every change of the selection, by mouse, keyboard or the program, a click on the empty
    // area that clears it included.
    connect(ui.LstNVBI, &QListWidget::itemSelectionChanged, this, &RegistrationCommands::listClick);
    connect(ui.SetNVBI, &QAction::triggered, this, &RegistrationCommands::setNvMode);
    connect(ui.SetDLBI, &QAction::triggered, this, &RegistrationCommands::setDownloadMode);
    // The first click of the double click has loaded the file already.
    connect(ui.FileList, &QListWidget::itemDoubleClicked, this, [this] {
        if (ctx_.ui().CmdAddFile->isEnabled())
            add();
    });
}

bool RegistrationCommands::nvMode() const
{
    return !ctx_.ui().CmdAddFile->isHidden();
}

QStringList RegistrationCommands::entries() const
{
    QStringList names;
    const QListWidget* list = ctx_.ui().LstNVBI;
    for (int row = 0; row < list->count(); ++row)
        names.append(list->item(row)->text().trimmed());
    return names;
}

void RegistrationCommands::add()
{
    const MainUi& ui = ctx_.ui();
    const AppState& s = ctx_.state();
    const bool listed = entries().contains(s.DatFileName);
    if (listed && !ctx_.services().messages.askYesNo(ctx_.window(),
                                                     QStringLiteral("This file is already registered. Add the file?"),
                                                     QStringLiteral("Add file")))
        return;

    ui.LstNVBI->addItem(QStringLiteral(" ") + s.DatFileName);
    ui.FileOutput->setEnabled(true);
    listClick();
    ui.ScrUD->setEnabled(false);
    ui.ScrLR->setEnabled(false);
    ui.SetBISize->setEnabled(false);
    ui.SetDefaultBISize->setEnabled(false);
    if (ui.LstNVBI->count() >= MaxEntries)
        ui.CmdAddFile->setEnabled(false);
    ui.LstNVBI->setToolTip(QString());
    // A registered image is fixed in the frame: what is listed is what goes to the printer.
    ctx_.setCanvasDraggable(false);
}

void RegistrationCommands::listClick()
{
    const MainUi& ui = ctx_.ui();
    const QList<QListWidgetItem*> selected = ui.LstNVBI->selectedItems();
    const int sel = selected.isEmpty() ? 0 : ui.LstNVBI->row(selected.first()) + 1;
    const int count = ui.LstNVBI->count();
    if (sel == 0) {
        ui.CmdFileDel->setEnabled(false);
        ui.CmdFileUp->setEnabled(false);
        ui.CmdFileDown->setEnabled(false);
    } else {
        ui.CmdFileDel->setEnabled(true);
        ui.CmdFileUp->setEnabled(sel != 1 && count != 1);
        ui.CmdFileDown->setEnabled(sel != count && count != 1);
    }
    ui.LblNum->setText(QStringLiteral("%1 / %2").arg(sel).arg(count));
}

void RegistrationCommands::select(int row)
{
    QListWidget* list = ctx_.ui().LstNVBI;
    list->clearSelection();
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row);
        list->item(row)->setSelected(true);
    }
    listClick();
}

void RegistrationCommands::del()
{
    const MainUi& ui = ctx_.ui();
    const QList<QListWidgetItem*> selected = ui.LstNVBI->selectedItems();
    if (selected.isEmpty())
        return;
    int idx = ui.LstNVBI->row(selected.first());
    delete ui.LstNVBI->takeItem(idx);
    if (idx + 1 > ui.LstNVBI->count())
        idx = ui.LstNVBI->count() - 1;
    select(idx);
    if (ui.LstNVBI->count() == 0) {
        ui.FileOutput->setEnabled(false);
        ui.LstNVBI->setToolTip(QStringLiteral("Sending Files to NV Memory"));
    }
    if (!ui.FileList->selectedItems().isEmpty())
        ui.CmdAddFile->setEnabled(true);
}

void RegistrationCommands::up()
{
    QListWidget* list = ctx_.ui().LstNVBI;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    const int idx = list->row(selected.first());
    if (idx < 1)
        return;
    list->insertItem(idx - 1, list->takeItem(idx));
    select(idx - 1);
}

void RegistrationCommands::down()
{
    QListWidget* list = ctx_.ui().LstNVBI;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    const int idx = list->row(selected.first());
    if (idx + 1 >= list->count())
        return;
    list->insertItem(idx + 1, list->takeItem(idx));
    select(idx + 1);
}

void RegistrationCommands::setNvItemsEnabled(const MainUi& ui, bool enabled)
{
    ui.FileNVBIClear->setEnabled(enabled);
    ui.FileNVBIPrint->setEnabled(enabled);
}

void RegistrationCommands::setNvMode()
{
    const MainUi& ui = ctx_.ui();
    ui.SetNVBI->setChecked(true);
    ui.SetDLBI->setChecked(false);
    for (QWidget* control : listControls(ui))
        control->show();
    setNvItemsEnabled(ui, true);
    if (ui.LstNVBI->count() == 0)
        ui.FileOutput->setEnabled(false);
    ctx_.StatusText(QStringLiteral("Set to NV BitImage"));
    ctx_.ClearUndo();
}

void RegistrationCommands::setDownloadMode()
{
    const MainUi& ui = ctx_.ui();
    const AppState& s = ctx_.state();
    ui.SetNVBI->setChecked(false);
    ui.SetDLBI->setChecked(true);
    for (QWidget* control : listControls(ui))
        control->hide();
    // Only the NV items are of no use here; the printer's status still is.
    setNvItemsEnabled(ui, false);
    if (!s.DatFileName.isEmpty() && !s.Edited)
        ui.FileOutput->setEnabled(true);
    ctx_.StatusText(QStringLiteral("Set to Download BitImage"));
    ctx_.ClearUndo();
}

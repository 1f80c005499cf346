#include "app/FileDialogFacade.h"

#include <QDir>
#include <QFileDialog>

QString FileDialogFacade::getOpenFileName(QWidget* parent, const Request& request)
{
    requests_.append(request);
    if (!answers_.isEmpty())
        return answers_.dequeue();
    if (scripted_)
        return {};

    QFileDialog dialog(parent, request.title, request.directory, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!request.presetName.isEmpty())
        dialog.selectFile(request.presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

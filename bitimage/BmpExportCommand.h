#pragma once

#include <QObject>

class CommandContext;

// Save as with "BMP File" checked: the bit image area, in its own colours, as a BMP file.
class BmpExportCommand final : public QObject
{
    Q_OBJECT

public:
    explicit BmpExportCommand(CommandContext& context);

    // entry: the work folder's file to write, when the operator picked one in DlgSave; else DatFileName + ".BMP".
    bool run(const QString& entry = QString());

private:
    CommandContext& ctx_;
};

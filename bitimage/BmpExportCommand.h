#pragma once

#include <QObject>

class Main;

// Save as with "BMP File" checked: the bit image area, in its own colours, as a BMP file.
class BmpExportCommand final : public QObject
{
    Q_OBJECT

public:
    explicit BmpExportCommand(Main& main);

    // entry: the work folder's file to write, when the operator picked one in DlgSave; else DatFileName + ".BMP".
    bool run(const QString& entry = QString());

private:
    Main& main_;
};

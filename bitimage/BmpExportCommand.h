#pragma once

#include <QObject>

class Main;

// Save as with "BMP File" checked: the bit image area, in its own colours, as a BMP file.
class BmpExportCommand final : public QObject
{
    Q_OBJECT

public:
    explicit BmpExportCommand(Main& main);

    bool run();

private:
    Main& main_;
};

#pragma once

#include "app/Settings.h"
#include "bitimage/Canvas.h"
#include "bitimage/UndoStack.h"

#include <QImage>
#include <QString>

#include <array>

// What the program hands to the serial port when it opens it: the format text, the
// handshaking (0 none, 1 Xon/Xoff) and the port number.
struct SerialControlParams
{
    QString Settings = QStringLiteral("19200,N,8,1");
    int Handshaking = 0;
    int CommPort = 1;
};

// The program's shared state, from start-up to exit. One instance, owned by the application and
// passed by reference; the names are the ones the commands speak of.
struct AppState
{
    static constexpr int MaxColumns = 832;

    QString WorkFolder;
    SettingsRecord AppSettings;

    // The modal-dialog convention: the caller sets DialogCancelled, only a confirming button clears it.
    bool DialogCancelled = true;
    QString DialogResult;

    bool SplashMode = true;
    bool ShowDisplaySize = true;
    bool TallLayout = false;
    quint8 ScrollValue = 4;
    qint16 ViewWidth = 0;
    qint16 ViewHeight = 0;
    // The canvas on screen, in percent: every dot is a square of ZoomPercent / 100 pixels. Sizes and
    // positions of the bit image stay in dots; only the views scale.
    int ZoomPercent = 100;
    double zoom() const { return ZoomPercent / 100.0; }

    // The current bit image.
    qint16 ImgWidth = 256;
    qint16 ImgHeight = 192;
    quint8 PrintSizeMode = 0;
    std::array<QString, MaxColumns> ColumnHex{};
    QString DatFileName;
    QString PictureFileName;
    QImage LoadedPicture;
    bool Edited = false;
    Canvas PicGRArea;
    UndoStack Undo;

    // The output channel.
    SerialControlParams MSComm;
    bool SendError = false;
    bool StopRequest = false;

    // The starting values of everything but WorkFolder and Edited.
    void setDefaults()
    {
        AppSettings = SettingsRecord{};
        SplashMode = true;
        DialogCancelled = true;
        ShowDisplaySize = true;
        DatFileName.clear();
        PictureFileName.clear();
        TallLayout = false;
        ScrollValue = 4;
        PrintSizeMode = 0;
        DialogResult.clear();
    }

    bool holdsOpenedPicture() const { return !PictureFileName.isEmpty() && DatFileName.isEmpty(); }
    void clearColumnHex() { ColumnHex.fill(QString()); }
};

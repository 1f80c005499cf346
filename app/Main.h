#pragma once

#include "app/AppState.h"
#include "app/CommandContext.h"
#include "app/Forms.h"
#include "app/MainUi.h"
#include "app/Services.h"

#include <QMainWindow>

#include <memory>

class BitImageCommands;
class DesktopCommands;
class BitImageFileCommands;
class BmpExportCommand;
class EditCommands;
class OpenPictureCommand;
class PrinterLinkCommands;
class RegistrationCommands;
class TransferCommands;
class PictureDotsCommands;

class Main final : public QMainWindow, public WindowSteps
{
    Q_OBJECT

public:
    static constexpr int TwipsPerPixel = Forms::TwipsPerPixel;

    Main(AppState& state, Services& services, QWidget* parent = nullptr);
    ~Main() override;

    // Defaults, settings file, the first bit image, the interface line and the window size.
    // False when another instance already runs: the caller ends without showing the window.
    bool startUp();

    AppState& state() { return state_; }
    Services& services() { return services_; }
    const MainUi& ui() const { return ui_; }
    BitImageCommands& bitImageCommands() { return *bitImage_; }
    BitImageFileCommands& bitImageFiles() { return *bitImageFiles_; }
    OpenPictureCommand& openPicture() { return *openPicture_; }
    BmpExportCommand& bmpExport() { return *bmpExport_; }
    PrinterLinkCommands& printerLink() { return *printerLink_; }
    RegistrationCommands& registration() { return *registration_; }
    TransferCommands& transfers() { return *transfers_; }
    EditCommands& editCommands() { return *edit_; }

    // The context the commands hold instead of the window.
    CommandContext& context() { return *context_; }

    // Panel 1 of the status bar, painted at once: the event loop runs once.
    void StatusText(const QString& text);
    QString statusText() const;
    void WaitMs(int ms);

    void layoutStep() override;
    void showSize() override;
    void setFrameSize() override;
    void canvasChanged() override;
    void refreshFileList() override;
    QPoint framePosition() const override;
    // The canvas's pointer tells whether the picture may be dragged: its own pointer when it may,
    // the no-drop pointer when it is fixed.
    void setCanvasDraggable(bool draggable) override;
    bool canvasDraggable() const override;
    void growToImage() override;

    // View > Zoom: the canvas at percent (25 to 800) of its dots, nearest neighbour.
    // The width the window grows to, within the screen, when a picture is opened.
    static constexpr int WorkingWidth = 960;
    static constexpr int MinZoom = 10;
    static constexpr int MaxZoom = 800;
    void setZoom(int percent);
    void fitToWindow();
    // The next zoom step up (direction > 0) or down from percent.
    static int ZoomStep(int percent, int direction);
    DesktopCommands& desktop() { return *desktop_; }

    // Hourglass pointer on the window while busy.
    void setBusy(bool busy);
    void ClearUndo();
    void PushUndo(const QString& code);

    // Outer size in twips (1/1440 inch), 15 to a pixel. The normal size is the one the window
    // returns to from maximised or minimised.
    void setSizeTwips(int width, int height);
    QSize sizeTwips() const;
    QSize normalSizeTwips() const;

    void showTitleBox();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenus();
    void connectCommands();
    void arrangeLeftColumn(bool tall);
    void onStartTimer();
    QSize innerSize() const;

    // View menu and the size items of this window.
    void viewScrollBar();
    void viewDisplaySize();
    void viewInitDisplay();
    void viewAutoBISize();
    void viewWorkFolder();
    void setDefaultSize();
    void helpVersion();
    void helpManual();

    AppState& state_;
    Services& services_;
    MainUi ui_;
    std::unique_ptr<CommandContext> context_;
    // Owned through the Qt parent, the window.
    BitImageCommands* bitImage_ = nullptr;
    BitImageFileCommands* bitImageFiles_ = nullptr;
    OpenPictureCommand* openPicture_ = nullptr;
    BmpExportCommand* bmpExport_ = nullptr;
    PrinterLinkCommands* printerLink_ = nullptr;
    RegistrationCommands* registration_ = nullptr;
    TransferCommands* transfers_ = nullptr;
    EditCommands* edit_ = nullptr;
    PictureDotsCommands* pictureDots_ = nullptr;
    DesktopCommands* desktop_ = nullptr;
};

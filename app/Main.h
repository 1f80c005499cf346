#pragma once

#include "app/AppState.h"
#include "app/Forms.h"
#include "app/Services.h"

#include <QMainWindow>

class BitImageCommands;
class BitImageFileCommands;
class BmpExportCommand;
class EditCommands;
class OpenPictureCommand;
class PrinterLinkCommands;
class RegistrationCommands;
class TransferCommands;
class CanvasView;
class DotsView;
class PictureDotsCommands;
class FrameView;
class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTimer;
class UpDown;

// The controls of the main window under the names the commands use, like a designer form's Ui.
struct MainUi
{
    QListWidget* FileList = nullptr;
    QPushButton* CmdAddFile = nullptr;
    QLabel* LblNum = nullptr;
    QListWidget* LstNVBI = nullptr;
    QPushButton* CmdFileUp = nullptr;
    QPushButton* CmdFileDown = nullptr;
    QPushButton* CmdFileDel = nullptr;
    UpDown* ScrUD = nullptr;
    UpDown* ScrLR = nullptr;
    QLabel* LblBISize = nullptr;
    QFrame* PicGRMax = nullptr;
    QWidget* PicGRMaxInside = nullptr;
    FrameView* PicSelBI = nullptr;
    CanvasView* PicGRArea = nullptr;
    DotsView* PicDots = nullptr;
    QScrollBar* VScroll = nullptr;
    QScrollBar* HScroll = nullptr;
    QLabel* LblInterface = nullptr;
    QLabel* StatusPanel = nullptr;
    QLabel* StatusPanel2 = nullptr;
    QProgressBar* PrBar = nullptr;
    QTimer* TmrStart = nullptr;

    QMenu* MenuFile = nullptr;
    QMenu* MenuSet = nullptr;
    QMenu* MenuEdit = nullptr;
    QMenu* MenuView = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* FileAssist = nullptr;
    QMenu* SetPrinterCommands = nullptr;

    QAction* FileNew = nullptr;
    QAction* FileOpen = nullptr;
    QAction* FileSave = nullptr;
    QAction* FileSaveNew = nullptr;
    QAction* FileOutput = nullptr;
    QAction* FileNVBIClear = nullptr;
    QAction* FileNVBIPrint = nullptr;
    QAction* FilePrinterStatus = nullptr;
    QAction* PrgEnd = nullptr;
    QAction* SetNVBI = nullptr;
    QAction* SetDLBI = nullptr;
    QAction* SetBISize = nullptr;
    QAction* SetScrValue = nullptr;
    QAction* SetPictureDots = nullptr;
    QAction* SetInterface = nullptr;
    QAction* SetBitImageCommands = nullptr;
    QAction* SetGraphicsCommands = nullptr;
    QAction* SetDefaultSize = nullptr;
    QAction* SetDefaultBISize = nullptr;
    QAction* SetBIMode[4] = {};
    QAction* EditRestore = nullptr;
    QAction* EditReverse = nullptr;
    QAction* Edit90turn = nullptr;
    QAction* Edit180turn = nullptr;
    QAction* Edit270turn = nullptr;
    QAction* EditHturn = nullptr;
    QAction* EditVturn = nullptr;
    QAction* EditReduction = nullptr;
    QAction* EditExpand = nullptr;
    QAction* ViewScrollBar = nullptr;
    QAction* ViewDisplaySize = nullptr;
    QAction* ViewInitDisplay = nullptr;
    QAction* ViewAutoBISize = nullptr;
    QAction* ViewShowDots = nullptr;
    QAction* ViewWorkFolder = nullptr;
    QAction* HelpVersion = nullptr;
};

class Main final : public QMainWindow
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

    // Panel 1 of the status bar, painted at once: the event loop runs once.
    void StatusText(const QString& text);
    QString statusText() const;
    void WaitMs(int ms);

    // Places the viewport, scroll bars and left column for the current window and bit image size.
    void layoutStep();
    // Caption of LblBISize from ImgWidth x ImgHeight, then the layout step.
    void showSize();
    // Outer size of the frame for ImgWidth x ImgHeight.
    void setFrameSize();
    // Moves the canvas view to CanvasOffset and repaints it.
    void canvasChanged();
    // Hourglass pointer on the window while busy.
    void setBusy(bool busy);
    // The canvas's pointer tells whether the picture may be dragged: its own pointer when it may,
    // the no-drop pointer when it is fixed.
    void setCanvasDraggable(bool draggable);
    bool canvasDraggable() const;

    void ClearUndo();
    void PushUndo(const QString& code);
    // Frame position in the viewport.
    QPoint framePosition() const;

    // Re-reads the "*.Dat" files of the work folder into FileList.
    void refreshFileList();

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

    AppState& state_;
    Services& services_;
    MainUi ui_;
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
};

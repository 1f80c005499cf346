#pragma once

class CanvasView;
class DotsView;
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
class QWidget;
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
    // What the operator should know about the opened picture (cut by the frame, ink the dots
    // lose), beside the status text; hidden when there is nothing to say.
    QLabel* StatusNote = nullptr;
    // During a download send: its bytes of the total and the time left, beside PrBar.
    QLabel* StatusSend = nullptr;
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
    QMenu* FileOpenRecent = nullptr;
    QAction* FilePaste = nullptr;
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
    QAction* EditRedo = nullptr;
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
    QAction* ViewZoomIn = nullptr;
    QAction* ViewZoomOut = nullptr;
    QAction* ViewActualSize = nullptr;
    QAction* ViewFitToWindow = nullptr;
    QAction* HelpManual = nullptr;
    QAction* HelpVersion = nullptr;
};

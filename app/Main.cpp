#include "app/Main.h"

#include "app/DesktopCommands.h"
#include "app/DlgManual.h"
#include "app/DlgTitle.h"
#include "app/Forms.h"
#include "app/ScreenFit.h"
#include "app/UpDown.h"
#include "app/WorkFolder.h"
#include "bitimage/BitImageCommands.h"
#include "bitimage/BitImageFileCommands.h"
#include "bitimage/BmpExportCommand.h"
#include "bitimage/CanvasView.h"
#include "bitimage/OpenPictureCommand.h"
#include "bitimage/PictureDotsCommands.h"
#include "edit/EditCommands.h"
#include "printer/link/PrinterLinkCommands.h"
#include "printer/ops/RegistrationCommands.h"
#include "printer/ops/SendHistoryCommand.h"
#include "printer/ops/TransferCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

using Forms::timesNewRoman;
using Forms::twips;

constexpr int MinWidthTwips = 5400;
constexpr int MinHeightTwips = 5010;
constexpr int TallLayoutTwips = 8000;
constexpr int StatusBarHeight = 25;
constexpr int PicGRMaxLeft = 184;
constexpr int PicGRMaxTop = 32;

struct LeftColumn
{
    int fileListHeight, addTop, numTop, listTop, listHeight, buttonsTop, vScrollTop;
};
constexpr LeftColumn ShortColumn{123, 144, 152, 176, 89, 272, 120};
constexpr LeftColumn TallColumn{226, 245, 260, 285, 140, 430, 320};

} // namespace

Main::Main(AppState& state, Services& services, QWidget* parent)
    : QMainWindow(parent), state_(state), services_(services)
{
    setObjectName(QStringLiteral("Main"));
    // Every window of the program opens within its screen, at any scale.
    ScreenFit::install();
    setWindowTitle(QStringLiteral("Quellomandrite to Flash Memory for Orvane Printers"));
    setFont(timesNewRoman(11.25));
    setMinimumSize(MinWidthTwips / TwipsPerPixel, MinHeightTwips / TwipsPerPixel);
    resize(7890 / TwipsPerPixel, 4860 / TwipsPerPixel);

    createControls();
    createMenus();
    context_ = std::make_unique<CommandContext>(state_, services_, ui_, *this, *this);
    CommandContext& context = *context_;
    // Each command gets the commands it calls when it is made; none reaches another through the window.
    bitImage_ = new BitImageCommands(context);
    bmpExport_ = new BmpExportCommand(context);
    bitImageFiles_ = new BitImageFileCommands(context, *bitImage_, *bmpExport_);
    openPicture_ = new OpenPictureCommand(context, *bitImage_);
    printerLink_ = new PrinterLinkCommands(context);
    registration_ = new RegistrationCommands(context);
    transfers_ = new TransferCommands(context, *registration_, printerLink_->channel());
    edit_ = new EditCommands(context, *bitImage_);
    pictureDots_ = new PictureDotsCommands(context, *openPicture_);
    desktop_ = new DesktopCommands(context, *openPicture_, *bitImageFiles_, *registration_);
    new SendHistoryCommand(*this, *ui_.MenuView, [this] {
        return SendHistory::ProgramLocation(state_.WorkFolder, state_.AppSettings.History);
    });
    connectCommands();
}

Main::~Main()
{
    // The commands go before the controls they watch, while the context they hold still stands.
    for (QObject* command :
         std::initializer_list<QObject*>{desktop_, pictureDots_, edit_, transfers_, registration_, printerLink_,
                                         openPicture_, bitImageFiles_, bmpExport_, bitImage_})
        delete command;
}

void Main::createControls()
{
    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("InnerArea"));
    setCentralWidget(inner);

    auto place = [](QWidget* widget, const char* name, const QRect& rect) {
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(rect);
    };

    ui_.FileList = new QListWidget(inner);
    place(ui_.FileList, "FileList", twips(240, 240, 2055, 1875));

    ui_.CmdAddFile = new QPushButton(QStringLiteral("Add"), inner);
    place(ui_.CmdAddFile, "CmdAddFile", twips(1440, 2160, 735, 375));
    ui_.CmdAddFile->setEnabled(false);

    ui_.LblNum = new QLabel(QStringLiteral("0 / 99"), inner);
    place(ui_.LblNum, "LblNum", twips(240, 2280, 975, 375));
    ui_.LblNum->setAlignment(Qt::AlignCenter);
    ui_.LblNum->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui_.LblNum->setFont(timesNewRoman(14.25, true, true));
    ui_.LblNum->setAutoFillBackground(true);
    {
        QPalette palette = ui_.LblNum->palette();
        palette.setColor(QPalette::Window, QColor(0xff, 0xff, 0xc0));
        palette.setColor(QPalette::WindowText, Qt::blue);
        ui_.LblNum->setPalette(palette);
    }

    ui_.LstNVBI = new QListWidget(inner);
    place(ui_.LstNVBI, "LstNVBI", twips(240, 2640, 2055, 1335));
    ui_.LstNVBI->setToolTip(QStringLiteral("Sending files to NV Memory"));

    ui_.CmdFileUp = new QPushButton(QStringLiteral("Up"), inner);
    place(ui_.CmdFileUp, "CmdFileUp", twips(240, 4080, 735, 375));
    ui_.CmdFileDown = new QPushButton(QStringLiteral("Down"), inner);
    place(ui_.CmdFileDown, "CmdFileDown", twips(1080, 4080, 735, 375));
    ui_.CmdFileDel = new QPushButton(QStringLiteral("Del"), inner);
    place(ui_.CmdFileDel, "CmdFileDel", twips(1920, 4080, 735, 375));
    for (QPushButton* button : {ui_.CmdFileUp, ui_.CmdFileDown, ui_.CmdFileDel})
        button->setEnabled(false);

    ui_.ScrUD = new UpDown(Qt::Vertical, inner);
    place(ui_.ScrUD, "ScrUD", twips(2520, 600, 240, 855));
    ui_.ScrLR = new UpDown(Qt::Horizontal, inner);
    place(ui_.ScrLR, "ScrLR", twips(2880, 240, 855, 240));

    ui_.LblBISize = new QLabel(QStringLiteral("256 x 192"), inner);
    place(ui_.LblBISize, "LblBISize", twips(3840, 240, 1095, 255));
    ui_.LblBISize->setAlignment(Qt::AlignCenter);

    ui_.PicGRMax = new QFrame(inner);
    place(ui_.PicGRMax, "PicGRMax", twips(2760, 480, 4080, 3180));
    ui_.PicGRMax->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ui_.PicGRMax->setLineWidth(2);
    // The viewport's inside clips the frame when the bit image is larger than the window shows.
    ui_.PicGRMaxInside = new QWidget(ui_.PicGRMax);
    ui_.PicGRMaxInside->setObjectName(QStringLiteral("PicGRMaxInside"));

    ui_.PicSelBI = new FrameView(ui_.PicGRMaxInside);
    ui_.PicSelBI->setObjectName(QStringLiteral("PicSelBI"));
    ui_.PicGRArea = new CanvasView(state_.PicGRArea, ui_.PicSelBI);
    ui_.PicGRArea->setObjectName(QStringLiteral("PicGRArea"));
    ui_.PicDots = new DotsView(state_, ui_.PicSelBI);
    ui_.PicDots->setObjectName(QStringLiteral("PicDots"));

    ui_.VScroll = new QScrollBar(Qt::Vertical, inner);
    place(ui_.VScroll, "VScroll", twips(2520, 1800, 255, 1215));
    ui_.VScroll->hide();
    ui_.HScroll = new QScrollBar(Qt::Horizontal, inner);
    place(ui_.HScroll, "HScroll", twips(2760, 3720, 2415, 255));
    ui_.HScroll->hide();
    for (QScrollBar* bar : {ui_.VScroll, ui_.HScroll}) {
        bar->setRange(0, 0);
        bar->setSingleStep(8);
        bar->setPageStep(64);
    }

    ui_.LblInterface = new QLabel(QStringLiteral("Interface"), inner);
    place(ui_.LblInterface, "LblInterface", twips(2760, 4080, 4935, 375));
    ui_.LblInterface->setTextFormat(Qt::PlainText);
    ui_.LblInterface->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui_.LblInterface->setFont(timesNewRoman(12));
    ui_.LblInterface->setAutoFillBackground(true);
    {
        QPalette palette = ui_.LblInterface->palette();
        palette.setColor(QPalette::Window, Qt::white);
        ui_.LblInterface->setPalette(palette);
    }

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StBar"));
    bar->setFixedHeight(StatusBarHeight);
    bar->setSizeGripEnabled(false);
    ui_.StatusPanel = new QLabel(bar);
    ui_.StatusPanel->setObjectName(QStringLiteral("StBarPanel1"));
    ui_.StatusPanel->setTextFormat(Qt::PlainText);
    ui_.StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(ui_.StatusPanel, 1);
    ui_.StatusNote = new QLabel(bar);
    ui_.StatusNote->setObjectName(QStringLiteral("StBarNote"));
    ui_.StatusNote->setTextFormat(Qt::PlainText);
    ui_.StatusNote->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    {
        QPalette palette = ui_.StatusNote->palette();
        palette.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
        ui_.StatusNote->setPalette(palette);
    }
    ui_.StatusNote->hide();
    bar->addWidget(ui_.StatusNote);
    ui_.StatusSend = new QLabel(bar);
    ui_.StatusSend->setObjectName(QStringLiteral("StBarSend"));
    ui_.StatusSend->setTextFormat(Qt::PlainText);
    ui_.StatusSend->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ui_.StatusSend->hide();
    bar->addWidget(ui_.StatusSend);
    ui_.StatusPanel2 = new QLabel(bar);
    ui_.StatusPanel2->setObjectName(QStringLiteral("StBarPanel2"));
    ui_.StatusPanel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ui_.StatusPanel2->setFixedWidth(185);
    bar->addPermanentWidget(ui_.StatusPanel2);

    ui_.PrBar = new QProgressBar(this);
    place(ui_.PrBar, "PrBar", twips(4200, 4560, 2655, 255));
    ui_.PrBar->setTextVisible(false);
    ui_.PrBar->hide();

    ui_.TmrStart = new QTimer(this);
    ui_.TmrStart->setObjectName(QStringLiteral("TmrStart"));
    ui_.TmrStart->setInterval(200);
    ui_.TmrStart->setSingleShot(true);
}

void Main::createMenus()
{
    auto menu = [this](QMenu* parent, const char* name, const QString& title) {
        QMenu* m = parent ? parent->addMenu(title) : menuBar()->addMenu(title);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    auto item = [this](QMenu* m, const char* name, const QString& text, bool checked = false, bool checkable = false) {
        QAction* a = m->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable || checked);
        a->setChecked(checked);
        return a;
    };
    auto separator = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(QLatin1String(name)); };

    ui_.MenuFile = menu(nullptr, "MenuFile", QStringLiteral("&File"));
    ui_.FileNew = item(ui_.MenuFile, "FileNew", QStringLiteral("&New"));
    ui_.FileOpen = item(ui_.MenuFile, "FileOpen", QStringLiteral("&Open ..."));
    ui_.FileOpenRecent = menu(ui_.MenuFile, "FileOpenRecent", QStringLiteral("Open &Recent"));
    ui_.FilePaste = item(ui_.MenuFile, "FilePaste", QStringLiteral("&Paste Picture"));
    separator(ui_.MenuFile, "SepaF1");
    ui_.FileSave = item(ui_.MenuFile, "FileSave", QStringLiteral("&Save"));
    ui_.FileSaveNew = item(ui_.MenuFile, "FileSaveNew", QStringLiteral("Save &as ..."));
    separator(ui_.MenuFile, "SepaF2");
    ui_.FileOutput = item(ui_.MenuFile, "FileOutput", QStringLiteral("Send &Data ..."));
    ui_.FileAssist = menu(ui_.MenuFile, "FileAssist", QStringLiteral("Assis&t"));
    ui_.FileNVBIClear = item(ui_.FileAssist, "FileNVBIClear", QStringLiteral("NV&BitImage Clear"));
    separator(ui_.FileAssist, "SepaA1");
    ui_.FileNVBIPrint = item(ui_.FileAssist, "FileNVBIPrint", QStringLiteral("NVBitImage &Print"));
    separator(ui_.FileAssist, "SepaA2");
    ui_.FilePrinterStatus = item(ui_.FileAssist, "FilePrinterStatus", QStringLiteral("Printer &Status"));
    separator(ui_.MenuFile, "SepaF3");
    ui_.PrgEnd = item(ui_.MenuFile, "PrgEnd", QStringLiteral("E&xit"));

    ui_.MenuSet = menu(nullptr, "MenuSet", QStringLiteral("&Set"));
    ui_.SetNVBI = item(ui_.MenuSet, "SetNVBI", QStringLiteral("&NV BitImage"), true);
    ui_.SetDLBI = item(ui_.MenuSet, "SetDLBI", QStringLiteral("&Download BitImage"), false, true);
    separator(ui_.MenuSet, "SepaS1");
    ui_.SetBISize = item(ui_.MenuSet, "SetBISize", QStringLiteral("&BitImage Size ..."));
    ui_.SetScrValue = item(ui_.MenuSet, "SetScrValue", QStringLiteral("Scroll &Value ..."));
    ui_.SetPictureDots = item(ui_.MenuSet, "SetPictureDots", QStringLiteral("&Picture Dots ..."));
    separator(ui_.MenuSet, "SepaS2");
    ui_.SetInterface = item(ui_.MenuSet, "SetInterface", QStringLiteral("&Interface ..."));
    ui_.SetPrinterCommands = menu(ui_.MenuSet, "SetPrinterCommands", QStringLiteral("Printer &Commands"));
    ui_.SetBitImageCommands =
        item(ui_.SetPrinterCommands, "SetBitImageCommands", QStringLiteral("&Bit Image (FS q, GS *)"), true);
    ui_.SetGraphicsCommands =
        item(ui_.SetPrinterCommands, "SetGraphicsCommands", QStringLiteral("&Graphics (GS ( L, GS v 0)"), false, true);
    // One of the two is always checked, as option buttons are.
    auto* commandSets = new QActionGroup(ui_.SetPrinterCommands);
    commandSets->addAction(ui_.SetBitImageCommands);
    commandSets->addAction(ui_.SetGraphicsCommands);
    separator(ui_.MenuSet, "SepaS3");
    ui_.SetDefaultSize = item(ui_.MenuSet, "SetDefaultSize", QStringLiteral("Standard Display &Size"));
    ui_.SetDefaultBISize = item(ui_.MenuSet, "SetDefaultBISize", QStringLiteral("Standard BitI&mage Size"));
    separator(ui_.MenuSet, "SepaS4");
    const QString modes[4] = {QStringLiteral("N&ormal size"), QStringLiteral("Double &Width size"),
                              QStringLiteral("Double &Height size"), QStringLiteral("&Quadruple size")};
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "SetBIMode" + QByteArray::number(i);
        ui_.SetBIMode[i] = item(ui_.MenuSet, name.constData(), modes[i], i == 0, true);
    }

    ui_.MenuEdit = menu(nullptr, "MenuEdit", QStringLiteral("&Edit"));
    ui_.EditRestore = item(ui_.MenuEdit, "EditRestore", QStringLiteral("Re&store"));
    ui_.EditRedo = item(ui_.MenuEdit, "EditRedo", QStringLiteral("Red&o"));
    ui_.EditRedo->setEnabled(false);
    separator(ui_.MenuEdit, "SepaE1");
    ui_.EditReverse = item(ui_.MenuEdit, "EditReverse", QStringLiteral("&Reverse"), false, true);
    separator(ui_.MenuEdit, "SepaE2");
    ui_.Edit90turn = item(ui_.MenuEdit, "Edit90turn", QStringLiteral("&90 degree turn"));
    ui_.Edit180turn = item(ui_.MenuEdit, "Edit180turn", QStringLiteral("&180 degree turn"));
    ui_.Edit270turn = item(ui_.MenuEdit, "Edit270turn", QStringLiteral("&270 degree turn"));
    ui_.EditHturn = item(ui_.MenuEdit, "EditHturn", QStringLiteral("&Horizontal turn"));
    ui_.EditVturn = item(ui_.MenuEdit, "EditVturn", QStringLiteral("&Vertical turn"));
    separator(ui_.MenuEdit, "SepaE3");
    ui_.EditReduction = item(ui_.MenuEdit, "EditReduction", QStringLiteral("Re&duction ..."));
    separator(ui_.MenuEdit, "SepaE4");
    ui_.EditExpand = item(ui_.MenuEdit, "EditExpand", QStringLiteral("&Expand ..."));

    ui_.MenuView = menu(nullptr, "MenuView", QStringLiteral("&View"));
    ui_.ViewScrollBar = item(ui_.MenuView, "ViewScrollBar", QStringLiteral("View of &Scroll bar"), true);
    ui_.ViewDisplaySize = item(ui_.MenuView, "ViewDisplaySize", QStringLiteral("View of &Display Size"), true);
    separator(ui_.MenuView, "SepaV1");
    ui_.ViewInitDisplay = item(ui_.MenuView, "ViewInitDisplay", QStringLiteral("&Init Display Size"));
    separator(ui_.MenuView, "SepaV2");
    ui_.ViewAutoBISize = item(ui_.MenuView, "ViewAutoBISize", QStringLiteral("&Auto Picture size"), true);
    ui_.ViewShowDots = item(ui_.MenuView, "ViewShowDots", QStringLiteral("Show D&ots"), false, true);
    separator(ui_.MenuView, "SepaV3");
    ui_.ViewWorkFolder = item(ui_.MenuView, "ViewWorkFolder", QStringLiteral("View of &Work folder"));
    separator(ui_.MenuView, "SepaV4");
    ui_.ViewZoomIn = item(ui_.MenuView, "ViewZoomIn", QStringLiteral("&Zoom In"));
    ui_.ViewZoomOut = item(ui_.MenuView, "ViewZoomOut", QStringLiteral("Zoom O&ut"));
    ui_.ViewActualSize = item(ui_.MenuView, "ViewActualSize", QStringLiteral("A&ctual Size"));
    ui_.ViewFitToWindow = item(ui_.MenuView, "ViewFitToWindow", QStringLiteral("&Fit to Window"));

    ui_.MenuHelp = menu(nullptr, "MenuHelp", QStringLiteral("&Help"));
    ui_.HelpManual = item(ui_.MenuHelp, "HelpManual", QStringLiteral("&Manual"));
    ui_.HelpVersion = item(ui_.MenuHelp, "HelpVersion", QStringLiteral("&Version Information ..."));
}

void Main::connectCommands()
{
    connect(ui_.PrgEnd, &QAction::triggered, this, &QWidget::close);
    connect(ui_.TmrStart, &QTimer::timeout, this, &Main::onStartTimer);

    connect(ui_.HScroll, &QScrollBar::valueChanged, this,
            [this](int value) { ui_.PicSelBI->move(-value, ui_.PicSelBI->y()); });
    connect(ui_.VScroll, &QScrollBar::valueChanged, this,
            [this](int value) { ui_.PicSelBI->move(ui_.PicSelBI->x(), -value); });

    connect(ui_.ViewScrollBar, &QAction::triggered, this, &Main::viewScrollBar);
    connect(ui_.ViewDisplaySize, &QAction::triggered, this, &Main::viewDisplaySize);
    connect(ui_.ViewInitDisplay, &QAction::triggered, this, &Main::viewInitDisplay);
    connect(ui_.ViewAutoBISize, &QAction::triggered, this, &Main::viewAutoBISize);
    connect(ui_.ViewWorkFolder, &QAction::triggered, this, &Main::viewWorkFolder);
    connect(ui_.SetDefaultSize, &QAction::triggered, this, &Main::setDefaultSize);
    connect(ui_.HelpVersion, &QAction::triggered, this, &Main::helpVersion);
    connect(ui_.HelpManual, &QAction::triggered, this, &Main::helpManual);
    connect(ui_.ViewZoomIn, &QAction::triggered, this, [this] { setZoom(ZoomStep(state_.ZoomPercent, +1)); });
    connect(ui_.ViewZoomOut, &QAction::triggered, this, [this] { setZoom(ZoomStep(state_.ZoomPercent, -1)); });
    connect(ui_.ViewActualSize, &QAction::triggered, this, [this] { setZoom(100); });
    connect(ui_.ViewFitToWindow, &QAction::triggered, this, &Main::fitToWindow);

    // A new image has no file: the file list lets go of its selection.
    connect(bitImage_, &BitImageCommands::cleared, bitImageFiles_, &BitImageFileCommands::clearSelection);
    // A new image or a loaded file has no opened picture to speak of.
    connect(bitImage_, &BitImageCommands::cleared, pictureDots_, &PictureDotsCommands::clearNote);
    connect(bitImageFiles_, &BitImageFileCommands::loaded, pictureDots_, &PictureDotsCommands::clearNote);
    bitImage_->connectTo(ui_);
    bitImageFiles_->connectTo(ui_);
    printerLink_->connectTo(ui_);
    registration_->connectTo(ui_);
    transfers_->connectTo(ui_);
    connect(ui_.FileOpen, &QAction::triggered, openPicture_, &OpenPictureCommand::run);
    edit_->connectTo(ui_);
    pictureDots_->connectTo(ui_);
    desktop_->connectTo(ui_);
}

bool Main::startUp()
{
    state_.Edited = false;
    state_.WorkFolder = services_.workFolder;

    ui_.FileList->hide();
    if (!services_.claimSingleInstance()) {
        close();
        return false;
    }
    ui_.FileList->show();

    state_.setDefaults();
    refreshFileList();
    ui_.LstNVBI->clear();
    ui_.LblNum->setText(QStringLiteral("0 / 0"));

    ReadSettingsFile(QDir(state_.WorkFolder).filePath(QLatin1String(SettingsFileName)), state_.AppSettings);
    pictureDots_->showDots(state_.AppSettings.ShowDots);

    bitImage_->New();
    printerLink_->showInterface();
    setFrameSize();
    setSizeTwips(state_.AppSettings.DspWidth, state_.AppSettings.DspHeight);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    StatusText(QStringLiteral("End of Initialize..."));
    ui_.TmrStart->start();
    return true;
}

void Main::onStartTimer()
{
    ui_.TmrStart->stop();
    if (state_.AppSettings.WinStateMax)
        showMaximized();
    QCoreApplication::processEvents();
    showTitleBox();
    state_.SplashMode = false;
}

void Main::showTitleBox()
{
    DlgTitle box(state_.SplashMode, this);
    box.exec();
}

void Main::closeEvent(QCloseEvent* event)
{
    if (state_.Edited &&
        !services_.messages.askYesNo(this, QStringLiteral("BitImage data is not saved. Finish the program?"),
                                     QStringLiteral("End of Program"))) {
        event->ignore();
        return;
    }
    state_.AppSettings.WinStateMax = isMaximized();
    // The normal geometry is known without restoring the window first.
    const QSize normal = normalSizeTwips();
    if (!ui_.FileList->isHidden()) {
        SettingsSnapshot snapshot{state_.AppSettings, state_.ImgWidth, state_.ImgHeight,
                                  normal.width(),     normal.height(), services_.clock.today()};
        WriteSettingsFile(QDir(state_.WorkFolder).filePath(QLatin1String(SettingsFileName)), snapshot);
    }
    event->accept();
}

void Main::StatusText(const QString& text)
{
    context_->StatusText(text);
}

QString Main::statusText() const
{
    return context_->statusText();
}

void Main::WaitMs(int ms)
{
    context_->WaitMs(ms);
}

QSize Main::innerSize() const
{
    return {width(), height() - menuBar()->height()};
}

void Main::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutStep();
}

void Main::layoutStep()
{
    if (isMinimized())
        return;
    const QSize outer = sizeTwips();
    if (outer.height() < MinHeightTwips || outer.width() < MinWidthTwips) {
        setSizeTwips(std::max(outer.width(), MinWidthTwips), std::max(outer.height(), MinHeightTwips));
        return;
    }

    const QSize inner = innerSize();
    const int maxWidth = inner.width() - 186;
    const int maxHeight = inner.height() - 115;
    state_.ViewWidth = qint16(maxWidth - 6);
    state_.ViewHeight = qint16(maxHeight - 6);

    if (state_.ShowDisplaySize)
        StatusText(QStringLiteral("(%1,%2)").arg(state_.ViewWidth).arg(state_.ViewHeight));

    // The bit image as the screen shows it, zoomed.
    const double zoom = state_.zoom();
    const int shownWidth = qRound(state_.ImgWidth * zoom);
    const int shownHeight = qRound(state_.ImgHeight * zoom);
    // The vertical bar stands beside the viewport, at its right, and takes its width from it: the
    // horizontal bar then reaches the dots it covers.
    const bool vertical = state_.ViewHeight < shownHeight;
    const int barWidth = vertical ? ui_.VScroll->sizeHint().width() : 0;
    const int viewWidth = state_.ViewWidth - barWidth;
    ui_.PicGRMax->setGeometry(PicGRMaxLeft, PicGRMaxTop, maxWidth - barWidth, maxHeight);
    ui_.PicGRMaxInside->setGeometry(2, 2, maxWidth - barWidth - 4, maxHeight - 4);

    if (viewWidth < shownWidth) {
        ui_.HScroll->setMaximum(shownWidth - viewWidth);
        ui_.PicSelBI->move(-ui_.HScroll->value(), ui_.PicSelBI->y());
        ui_.HScroll->show();
    } else {
        ui_.HScroll->hide();
        ui_.HScroll->setValue(0);
        ui_.HScroll->setMaximum(0);
        ui_.PicSelBI->move(0, ui_.PicSelBI->y());
    }
    if (vertical) {
        ui_.VScroll->setMaximum(shownHeight - state_.ViewHeight);
        ui_.PicSelBI->move(ui_.PicSelBI->x(), -ui_.VScroll->value());
        ui_.VScroll->setGeometry(PicGRMaxLeft + maxWidth - barWidth, PicGRMaxTop, barWidth, maxHeight);
        ui_.VScroll->show();
    } else {
        ui_.VScroll->hide();
        ui_.VScroll->setValue(0);
        ui_.VScroll->setMaximum(0);
        ui_.PicSelBI->move(ui_.PicSelBI->x(), 0);
    }
    for (QScrollBar* bar : {ui_.HScroll, ui_.VScroll})
        bar->setPageStep(std::max(8, bar == ui_.HScroll ? viewWidth : int(state_.ViewHeight)));

    QStatusBar* bar = statusBar();
    if (bar->layout())
        bar->layout()->activate();
    ui_.PrBar->move(bar->x() + ui_.StatusPanel2->x() + 2, bar->y() + 5);
    ui_.PrBar->raise();

    ui_.HScroll->move(ui_.HScroll->x(), maxHeight + 35);
    ui_.LblInterface->move(ui_.LblInterface->x(), ui_.HScroll->y() + 24);

    const int heightTwips = sizeTwips().height();
    if (heightTwips < TallLayoutTwips && state_.TallLayout) {
        arrangeLeftColumn(false);
        state_.TallLayout = false;
    } else if (heightTwips > TallLayoutTwips && !state_.TallLayout) {
        arrangeLeftColumn(true);
        state_.TallLayout = true;
    }

    ui_.PicGRArea->update();
}

void Main::arrangeLeftColumn(bool tall)
{
    const LeftColumn& c = tall ? TallColumn : ShortColumn;
    ui_.FileList->resize(ui_.FileList->width(), c.fileListHeight);
    ui_.CmdAddFile->move(ui_.CmdAddFile->x(), c.addTop);
    ui_.LblNum->move(ui_.LblNum->x(), c.numTop);
    ui_.LstNVBI->setGeometry(ui_.LstNVBI->x(), c.listTop, ui_.LstNVBI->width(), c.listHeight);
    for (QPushButton* button : {ui_.CmdFileUp, ui_.CmdFileDown, ui_.CmdFileDel})
        button->move(button->x(), c.buttonsTop);
    Q_UNUSED(c.vScrollTop); // the vertical bar stands beside the canvas, not in the left column
}

void Main::showSize()
{
    ui_.LblBISize->setText(QStringLiteral(" %1 x %2").arg(state_.ImgWidth).arg(state_.ImgHeight));
    layoutStep();
}

void Main::setFrameSize()
{
    ui_.PicSelBI->setImageSize(state_.ImgWidth, state_.ImgHeight, state_.zoom());
    ui_.PicDots->refresh();
}

void Main::canvasChanged()
{
    ui_.PicGRArea->follow(state_.zoom());
    ui_.PicDots->refresh();
}

int Main::ZoomStep(int percent, int direction)
{
    static constexpr int steps[] = {25, 50, 100, 200, 300, 400, 600, 800};
    if (direction > 0) {
        for (const int step : steps) {
            if (step > percent)
                return step;
        }
        return steps[std::size(steps) - 1];
    }
    for (auto it = std::rbegin(steps); it != std::rend(steps); ++it) {
        if (*it < percent)
            return *it;
    }
    return steps[0];
}

void Main::setZoom(int percent)
{
    percent = std::clamp(percent, MinZoom, MaxZoom);
    state_.ZoomPercent = percent;
    // The bars keep the same part of the picture in view.
    const double zoom = state_.zoom();
    ui_.PicDots->setZoom(zoom);
    setFrameSize();
    canvasChanged();
    layoutStep();
    ui_.ViewZoomIn->setEnabled(percent < MaxZoom);
    ui_.ViewZoomOut->setEnabled(percent > MinZoom);
    StatusText(QStringLiteral("Zoom %1 %").arg(percent));
}

void Main::fitToWindow()
{
    // The largest zoom that shows the whole bit image; whole multiples above 100 %, so that each
    // dot stays a square of whole pixels.
    const double across = double(state_.ViewWidth) / std::max<int>(1, state_.ImgWidth);
    const double down = double(state_.ViewHeight) / std::max<int>(1, state_.ImgHeight);
    const double fit = std::min(across, down);
    const int percent = fit >= 1.0 ? int(std::floor(fit)) * 100 : int(std::floor(fit * 100));
    setZoom(percent);
}

void Main::growToImage()
{
    if (isMaximized() || isFullScreen() || isMinimized())
        return;
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // What the window manager adds around the window, and what the layout keeps beside the viewport.
    const QSize decoration = frameGeometry().size() - size();
    const double zoom = state_.zoom();
    // Wide enough, too, for the status bar to show its texts whole (the next step after a save, a
    // note about the picture).
    const int wantWidth =
        std::max(qRound(state_.ImgWidth * zoom) + 6 + 186 + ui_.VScroll->sizeHint().width(), WorkingWidth);
    const int wantHeight = qRound(state_.ImgHeight * zoom) + 6 + 115 + menuBar()->sizeHint().height();
    const int width = std::max(this->width(), std::min(wantWidth, available.width() - decoration.width()));
    const int height = std::max(this->height(), std::min(wantHeight, available.height() - decoration.height()));
    if (width == this->width() && height == this->height())
        return;
    resize(width, height);
    // Kept on the screen as a whole.
    QRect frame(frameGeometry().topLeft(), QSize(width, height) + decoration);
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    if (frame.topLeft() != frameGeometry().topLeft())
        move(frame.topLeft());
}

void Main::helpManual()
{
    StatusText(QStringLiteral("Manual."));
    DlgManual manual(this);
    if (!manual.found()) {
        services_.messages.tell(this, QStringLiteral("The manual is not installed."), QStringLiteral("Manual"),
                                QMessageBox::Warning, manual.whereLooked());
        return;
    }
    manual.exec();
}

void Main::setBusy(bool busy)
{
    context_->setBusy(busy);
}

void Main::setCanvasDraggable(bool draggable)
{
    ui_.PicGRArea->setCursor(draggable ? Qt::OpenHandCursor : Qt::ForbiddenCursor);
}

bool Main::canvasDraggable() const
{
    return ui_.PicGRArea->cursor().shape() != Qt::ForbiddenCursor;
}

void Main::ClearUndo()
{
    context_->ClearUndo();
}

void Main::PushUndo(const QString& code)
{
    context_->PushUndo(code);
}

QPoint Main::framePosition() const
{
    // In dots, whatever the zoom.
    return QPointF(QPointF(ui_.PicSelBI->pos()) / state_.zoom()).toPoint();
}

void Main::refreshFileList()
{
    const QStringList files = WorkFolderFiles::list(state_.WorkFolder, QStringLiteral("*.Dat"));
    const QSignalBlocker blocker(ui_.FileList);
    ui_.FileList->clear();
    ui_.FileList->addItems(files);
}

void Main::setSizeTwips(int width, int height)
{
    resize(qRound(width / double(TwipsPerPixel)), qRound(height / double(TwipsPerPixel)));
}

QSize Main::sizeTwips() const
{
    return size() * TwipsPerPixel;
}

QSize Main::normalSizeTwips() const
{
    if (isMaximized() || isMinimized() || isFullScreen())
        return normalGeometry().size() * TwipsPerPixel;
    return sizeTwips();
}

void Main::viewScrollBar()
{
    const bool on = ui_.ViewScrollBar->isChecked();
    ui_.ScrUD->setVisible(on);
    ui_.ScrLR->setVisible(on);
    StatusText(on ? QStringLiteral("View of Scroll bar") : QStringLiteral("Clear of Scroll bar"));
}

void Main::viewDisplaySize()
{
    state_.ShowDisplaySize = !state_.ShowDisplaySize;
    ui_.ViewDisplaySize->setChecked(state_.ShowDisplaySize);
    StatusText(state_.ShowDisplaySize ? QStringLiteral("View of main display size is set.")
                                      : QStringLiteral("View of main display size is canceled."));
}

void Main::viewInitDisplay()
{
    if (isMaximized())
        showNormal();
    resize(width(), qRound(state_.AppSettings.DspHeight / double(TwipsPerPixel)));
    resize(qRound(state_.AppSettings.DspWidth / double(TwipsPerPixel)), height());
    ClearUndo();
}

void Main::viewAutoBISize()
{
    StatusText(ui_.ViewAutoBISize->isChecked() ? QStringLiteral("Set the auto image size.")
                                               : QStringLiteral("Canceled the auto image size set."));
}

void Main::viewWorkFolder()
{
    StatusText(QStringLiteral("Work Folder:  ") + QDir::toNativeSeparators(state_.WorkFolder));
}

void Main::setDefaultSize()
{
    if (isMaximized())
        showNormal();
    setSizeTwips(8010, 5550);
}

void Main::helpVersion()
{
    StatusText(QStringLiteral("Version Information."));
    showTitleBox();
}

#include "edit/EditCommands.h"

#include "app/Main.h"
#include "app/Settings.h"
#include "app/UpDown.h"
#include "bitimage/BitImageCommands.h"
#include "bitimage/CanvasView.h"
#include "bitimage/PictureDots.h"
#include "edit/DlgReduc.h"
#include "edit/PlacementCommands.h"
#include "edit/Rescale.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace {

// DialogResult of a confirmed DlgReduc: horizontal index, vertical index (hexadecimal digits) and
// "1" when the size changes together. False for anything the dialog cannot have left.
bool parseRequest(const QString& answer, bool expand, Rescale::Request& request)
{
    if (answer.size() != 3)
        return false;
    const int count = expand ? Rescale::ExpansionCount : Rescale::ReductionCount;
    bool horizontalOk = false;
    bool verticalOk = false;
    const int horizontal = answer.mid(0, 1).toInt(&horizontalOk, 16);
    const int vertical = answer.mid(1, 1).toInt(&verticalOk, 16);
    if (!horizontalOk || !verticalOk || horizontal < 0 || horizontal >= count || vertical < 0 || vertical >= count)
        return false;
    request = {horizontal, vertical, answer[2] == u'1'};
    return true;
}

} // namespace

EditCommands::EditCommands(Main& main) : QObject(&main), main_(main), placement_(new PlacementCommands(main, this)) {}

void EditCommands::connectTo(const MainUi& ui)
{
    connect(ui.EditRestore, &QAction::triggered, this, &EditCommands::restore);
    // The item's check mark is the Reverse mark; choosing the item has already turned it over.
    connect(ui.EditReverse, &QAction::triggered, this, &EditCommands::reverseImage);
    connect(ui.EditHturn, &QAction::triggered, this, &EditCommands::horizontalTurn);
    connect(ui.EditVturn, &QAction::triggered, this, &EditCommands::verticalTurn);
    connect(ui.Edit180turn, &QAction::triggered, this, &EditCommands::turn180);
    connect(ui.Edit90turn, &QAction::triggered, this, [this] { turn90(); });
    connect(ui.Edit270turn, &QAction::triggered, this, [this] { turn270(); });
    connect(ui.EditReduction, &QAction::triggered, this, &EditCommands::reduction);
    connect(ui.EditExpand, &QAction::triggered, this, &EditCommands::expansion);
    placement_->connectTo(ui);
}

PassProgress EditCommands::barProgress() const
{
    QProgressBar* bar = main_.ui().PrBar;
    return {[bar](int maximum) {
                bar->setValue(0);
                bar->setMaximum(maximum);
                bar->setValue(0);
                bar->show();
            },
            [bar](int value) { bar->setValue(value); }};
}

void EditCommands::reverse()
{
    main_.ui().EditReverse->toggle();
    reverseImage();
}

void EditCommands::reverseImage()
{
    AppState& s = main_.state();
    const MainUi& ui = main_.ui();
    main_.StatusText(QStringLiteral("Revese of Bit Image"));
    EditPixels::Reverse(s.PicGRArea);
    main_.canvasChanged();
    ui.CmdAddFile->setEnabled(false);
    ui.FileOutput->setEnabled(false);
    s.Edited = true;
    ui.PrBar->hide();
    main_.PushUndo(QStringLiteral("REV"));
}

void EditCommands::horizontalTurn()
{
    flip(Flip::Horizontal);
}

void EditCommands::verticalTurn()
{
    flip(Flip::Vertical);
}

void EditCommands::turn180()
{
    flip(Flip::Half);
}

void EditCommands::flip(Flip kind)
{
    AppState& s = main_.state();
    switch (kind) {
    case Flip::Horizontal:
        main_.StatusText(QStringLiteral("Horizontal turn of Bit Image"));
        break;
    case Flip::Vertical:
        main_.StatusText(QStringLiteral("Vertical turn of Bit Image"));
        break;
    case Flip::Half:
        main_.StatusText(QStringLiteral("180 degree turn of Bit Image"));
        break;
    }
    main_.setBusy(true);
    judgeByChosenDots();
    const int width = s.ImgWidth;
    const int height = s.ImgHeight;
    switch (kind) {
    case Flip::Horizontal:
        EditPixels::TurnHorizontal(s.PicGRArea, width, height, barProgress());
        break;
    case Flip::Vertical:
        EditPixels::TurnVertical(s.PicGRArea, width, height, barProgress());
        break;
    case Flip::Half:
        EditPixels::Turn180(s.PicGRArea, width, height, barProgress());
        break;
    }
    main_.canvasChanged();
    fixImage();
    static const char* const codes[] = {"HTU", "VTU", "180"};
    main_.PushUndo(QLatin1String(codes[int(kind)]));
}

bool EditCommands::turn90()
{
    return quarterTurn(EditPixels::QuarterTurn::Ninety);
}

bool EditCommands::turn270()
{
    return quarterTurn(EditPixels::QuarterTurn::TwoSeventy);
}

bool EditCommands::quarterTurn(EditPixels::QuarterTurn turn)
{
    AppState& s = main_.state();
    // The last guard: the turned width must be a width, also when Restore runs the turn.
    if (!EditPixels::QuarterTurnFits(s.ImgWidth, s.ImgHeight))
        return false;
    main_.StatusText(QStringLiteral("90 degree turn of Bit Image"));
    // The status text let other commands run; the size is read after it.
    const int width = s.ImgWidth;
    const int height = s.ImgHeight;
    if (!EditPixels::QuarterTurnFits(width, height))
        return false;
    main_.setBusy(true);
    judgeByChosenDots();
    const BitImage before = EditPixels::ReadDotColumns(s.PicGRArea, width, height, barProgress());
    s.PicGRArea.clear();
    main_.canvasChanged();
    QCoreApplication::processEvents();

    showNewSize(height, width);
    s.PicGRArea.clear();
    EditPixels::DrawQuarterTurn(s.PicGRArea, before, turn, barProgress());
    main_.canvasChanged();
    fixImage();
    // The code names the step that takes this one back.
    main_.PushUndo(turn == EditPixels::QuarterTurn::Ninety ? QStringLiteral("270") : QStringLiteral("090"));
    return true;
}

void EditCommands::showNewSize(int width, int height)
{
    AppState& s = main_.state();
    s.ImgWidth = qint16(std::clamp(width, BitImageLimits::MinSize, BitImageLimits::MaxWidth));
    s.ImgHeight = qint16(std::clamp(height, BitImageLimits::MinSize, BitImageLimits::MaxHeight));
    main_.setFrameSize();
    main_.showSize();
    main_.bitImageCommands().enableQuarterTurns();
}

// The flips and turns judge each dot by the colour rule. With another way of making dots chosen,
// the frame takes those dots first, so the turned image holds the dots Show Dots showed.
void EditCommands::judgeByChosenDots()
{
    AppState& s = main_.state();
    const DotChoice choice = s.AppSettings.PictureDots;
    if (choice.method == DotMethod::Rule)
        return;
    Canvas& canvas = s.PicGRArea;
    canvas.alignOriginToOffset();
    const BitImage dots = CanvasDots(canvas, QSize(s.ImgWidth, s.ImgHeight), choice);
    {
        QPainter painter(&canvas.pixels());
        painter.fillRect(QRect(-canvas.CanvasOrigin, QSize(s.ImgWidth, s.ImgHeight)),
                         QColor::fromRgb(canvas.backColor()));
    }
    canvas.drawDots(dots);
}

void EditCommands::fixImage()
{
    const MainUi& ui = main_.ui();
    ui.CmdAddFile->setEnabled(false);
    ui.FileOutput->setEnabled(false);
    ui.SetBISize->setEnabled(false);
    ui.SetDefaultBISize->setEnabled(false);
    ui.ScrUD->setEnabled(false);
    ui.ScrLR->setEnabled(false);
    main_.setCanvasDraggable(false);
    main_.state().Edited = true;
    ui.PrBar->hide();
    main_.setBusy(false);
}

void EditCommands::restore()
{
    AppState& s = main_.state();
    const MainUi& ui = main_.ui();
    const QString entry = s.Undo.pop();
    const QString code = entry.left(3);
    if (code == QStringLiteral("DSP")) {
        auto field = [&entry](int index) {
            return RoundHalfEven(LeadingNumber(QStringView(entry).mid(3 + 5 * index, 5)), -100000, 100000).value_or(0);
        };
        ui.PicSelBI->move(field(0), field(1));
        s.PicGRArea.CanvasOffset = QPoint(field(2), field(3));
        main_.canvasChanged();
        main_.layoutStep();
    } else {
        bool pushed = true;
        if (code == QStringLiteral("REV"))
            reverse();
        else if (code == QStringLiteral("HTU"))
            horizontalTurn();
        else if (code == QStringLiteral("VTU"))
            verticalTurn();
        else if (code == QStringLiteral("180"))
            turn180();
        else if (code == QStringLiteral("270"))
            pushed = turn270();
        else if (code == QStringLiteral("090"))
            pushed = turn90();
        else
            pushed = false;
        // The step just run pushed its own entry: it is not one to take back.
        if (pushed)
            s.Undo.pop();
    }
    if (s.Undo.UndoCount == 0)
        ui.EditRestore->setEnabled(false);
}

void EditCommands::reduction()
{
    rescale(false);
}

void EditCommands::expansion()
{
    rescale(true);
}

void EditCommands::rescale(bool expand)
{
    AppState& s = main_.state();
    main_.StatusText(QStringLiteral("Reduction of Bit Image"));
    s.DialogCancelled = true;
    s.DialogResult = expand ? QStringLiteral("E") : QStringLiteral("R");
    {
        DlgReduc dialog(
            s, [this](const QString& text) { main_.StatusText(text); }, &main_);
        dialog.exec();
    }
    Rescale::Request request;
    if (s.DialogCancelled || !parseRequest(s.DialogResult, expand, request)) {
        main_.StatusText(QStringLiteral("Cancel of Reduction set"));
        return;
    }
    QCoreApplication::processEvents();
    main_.setBusy(true);
    const QSize size(s.ImgWidth, s.ImgHeight);
    const QSize result =
        expand ? Rescale::Expand(s.PicGRArea, size, request, barProgress())
               : Rescale::Reduce(s.PicGRArea, size, request,
                                 main_.ui().EditReverse->isChecked() ? EditPixels::Black : EditPixels::White,
                                 barProgress());
    main_.canvasChanged();
    showNewSize(result.width(), result.height());
    fixImage();
}

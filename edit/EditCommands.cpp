#include "edit/EditCommands.h"

#include "app/CommandContext.h"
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

EditCommands::EditCommands(CommandContext& context, BitImageCommands& bitImage)
    : QObject(context.window()), ctx_(context), bitImage_(bitImage), placement_(new PlacementCommands(context, this))
{}

void EditCommands::connectTo(const MainUi& ui)
{
    connect(ui.EditRestore, &QAction::triggered, this, &EditCommands::restore);
    if (ui.EditRedo)
        connect(ui.EditRedo, &QAction::triggered, this, &EditCommands::redo);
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
    QProgressBar* bar = ctx_.ui().PrBar;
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
    ctx_.ui().EditReverse->toggle();
    reverseImage();
}

void EditCommands::reverseImage()
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
    ctx_.StatusText(QStringLiteral("Revese of Bit Image"));
    EditPixels::Reverse(s.PicGRArea);
    ctx_.canvasChanged();
    ui.CmdAddFile->setEnabled(false);
    ui.FileOutput->setEnabled(false);
    s.Edited = true;
    ui.PrBar->hide();
    ctx_.PushUndo(QStringLiteral("REV"));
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
    AppState& s = ctx_.state();
    switch (kind) {
    case Flip::Horizontal:
        ctx_.StatusText(QStringLiteral("Horizontal turn of Bit Image"));
        break;
    case Flip::Vertical:
        ctx_.StatusText(QStringLiteral("Vertical turn of Bit Image"));
        break;
    case Flip::Half:
        ctx_.StatusText(QStringLiteral("180 degree turn of Bit Image"));
        break;
    }
    ctx_.setBusy(true);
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
    ctx_.canvasChanged();
    fixImage();
    static const char* const codes[] = {"HTU", "VTU", "180"};
    ctx_.PushUndo(QLatin1String(codes[int(kind)]));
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
    AppState& s = ctx_.state();
    // The last guard: the turned width must be a width, also when Restore runs the turn.
    if (!EditPixels::QuarterTurnFits(s.ImgWidth, s.ImgHeight))
        return false;
    ctx_.StatusText(QStringLiteral("90 degree turn of Bit Image"));
    // The status text let other commands run; the size is read after it.
    const int width = s.ImgWidth;
    const int height = s.ImgHeight;
    if (!EditPixels::QuarterTurnFits(width, height))
        return false;
    ctx_.setBusy(true);
    judgeByChosenDots();
    const BitImage before = EditPixels::ReadDotColumns(s.PicGRArea, width, height, barProgress());
    s.PicGRArea.clear();
    ctx_.canvasChanged();
    QCoreApplication::processEvents();

    showNewSize(height, width);
    s.PicGRArea.clear();
    EditPixels::DrawQuarterTurn(s.PicGRArea, before, turn, barProgress());
    ctx_.canvasChanged();
    fixImage();
    // The code names the step that takes this one back.
    ctx_.PushUndo(turn == EditPixels::QuarterTurn::Ninety ? QStringLiteral("270") : QStringLiteral("090"));
    return true;
}

void EditCommands::showNewSize(int width, int height)
{
    AppState& s = ctx_.state();
    s.ImgWidth = qint16(std::clamp(width, BitImageLimits::MinSize, BitImageLimits::MaxWidth));
    s.ImgHeight = qint16(std::clamp(height, BitImageLimits::MinSize, BitImageLimits::MaxHeight));
    ctx_.setFrameSize();
    ctx_.showSize();
    bitImage_.enableQuarterTurns();
}

// The flips and turns judge each dot by the colour rule. With another way of making dots chosen,
// the frame takes those dots first, so the turned image holds the dots Show Dots showed.
void EditCommands::judgeByChosenDots()
{
    AppState& s = ctx_.state();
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
    const MainUi& ui = ctx_.ui();
    ui.CmdAddFile->setEnabled(false);
    ui.FileOutput->setEnabled(false);
    ui.SetBISize->setEnabled(false);
    ui.SetDefaultBISize->setEnabled(false);
    ui.ScrUD->setEnabled(false);
    ui.ScrLR->setEnabled(false);
    ctx_.setCanvasDraggable(false);
    ctx_.state().Edited = true;
    ui.PrBar->hide();
    ctx_.setBusy(false);
}

void EditCommands::restore()
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
    std::vector<QString> redoSteps = s.Undo.takeRedo();
    const QString entry = s.Undo.pop();
    const QString code = entry.left(3);
    // What does the step again: the move back to where the picture stands now, or the step whose
    // opposite the entry names.
    QString again;
    if (code == QStringLiteral("DSP"))
        again = UndoStack::entry(code, ctx_.framePosition(), s.PicGRArea.CanvasOffset);
    else if (code == QStringLiteral("270"))
        again = QStringLiteral("090");
    else if (code == QStringLiteral("090"))
        again = QStringLiteral("270");
    else
        again = code;
    if (code == QStringLiteral("DSP")) {
        auto field = [&entry](int index) {
            return RoundHalfEven(LeadingNumber(QStringView(entry).mid(3 + 5 * index, 5)), -100000, 100000).value_or(0);
        };
        // The entry holds dots; the frame stands in the viewport's pixels.
        ui.PicSelBI->move(QPoint(field(0), field(1)) * s.zoom());
        s.PicGRArea.CanvasOffset = QPoint(field(2), field(3));
        ctx_.canvasChanged();
        ctx_.layoutStep();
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
        else
            again.clear();
    }
    if (!entry.isEmpty() && !again.isEmpty())
        redoSteps.push_back(again);
    s.Undo.setRedo(std::move(redoSteps));
    if (s.Undo.UndoCount == 0)
        ui.EditRestore->setEnabled(false);
    ctx_.showRedo();
}

void EditCommands::redo()
{
    AppState& s = ctx_.state();
    const MainUi& ui = ctx_.ui();
    std::vector<QString> redoSteps = s.Undo.takeRedo();
    if (redoSteps.empty()) {
        ctx_.showRedo();
        return;
    }
    const QString entry = redoSteps.back();
    redoSteps.pop_back();
    const QString code = entry.left(3);
    // Each step pushes its own entry, so Restore takes it back again.
    if (code == QStringLiteral("DSP")) {
        auto field = [&entry](int index) {
            return RoundHalfEven(LeadingNumber(QStringView(entry).mid(3 + 5 * index, 5)), -100000, 100000).value_or(0);
        };
        ctx_.PushUndo(code);
        // The entry holds dots; the frame stands in the viewport's pixels.
        ui.PicSelBI->move(QPoint(field(0), field(1)) * s.zoom());
        s.PicGRArea.CanvasOffset = QPoint(field(2), field(3));
        s.Edited = true;
        ctx_.canvasChanged();
        ctx_.layoutStep();
    } else if (code == QStringLiteral("REV")) {
        reverse();
    } else if (code == QStringLiteral("HTU")) {
        horizontalTurn();
    } else if (code == QStringLiteral("VTU")) {
        verticalTurn();
    } else if (code == QStringLiteral("180")) {
        turn180();
    } else if (code == QStringLiteral("090")) {
        turn90();
    } else if (code == QStringLiteral("270")) {
        turn270();
    }
    s.Undo.setRedo(std::move(redoSteps));
    ctx_.showRedo();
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
    AppState& s = ctx_.state();
    ctx_.StatusText(QStringLiteral("Reduction of Bit Image"));
    s.DialogCancelled = true;
    s.DialogResult = expand ? QStringLiteral("E") : QStringLiteral("R");
    {
        DlgReduc dialog(
            s, [this](const QString& text) { ctx_.StatusText(text); }, ctx_.window());
        dialog.exec();
    }
    Rescale::Request request;
    if (s.DialogCancelled || !parseRequest(s.DialogResult, expand, request)) {
        ctx_.StatusText(QStringLiteral("Cancel of Reduction set"));
        return;
    }
    QCoreApplication::processEvents();
    ctx_.setBusy(true);
    const QSize size(s.ImgWidth, s.ImgHeight);
    const QSize result =
        expand ? Rescale::Expand(s.PicGRArea, size, request, barProgress())
               : Rescale::Reduce(s.PicGRArea, size, request,
                                 ctx_.ui().EditReverse->isChecked() ? EditPixels::Black : EditPixels::White,
                                 barProgress());
    ctx_.canvasChanged();
    showNewSize(result.width(), result.height());
    fixImage();
}

// NV graphics (GS ( L and GS 8 L) and raster images (GS v 0).

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/DotImage.h"
#include "virtualprinter/NvStore.h"
#include "virtualprinter/ReceiptPaper.h"
#include "virtualprinter/VirtualPrinterDetail.h"

#include <algorithm>

using namespace VirtualPrinterDetail;

void VirtualPrinter::graphicsLength()
{
    graphicsBody_ = 0;
    for (int i = graphicsLengthBytes_ - 1; i >= 0; --i)
        graphicsBody_ = graphicsBody_ * 256 + params_[size_t(i)];
    graphicsHead_.clear();
    if (graphicsBody_ == 0) {
        state_ = State::Ground;
        addEvent(
            PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
            QStringLiteral("%1 with no parameters: nothing done").arg(graphicsLengthBytes_ == 4 ? "GS 8 L" : "GS ( L"));
        return;
    }
    state_ = State::GraphicsHead;
}

// The rest of a body that is not kept: read and dropped, then reported as text says.
void VirtualPrinter::graphicsSkipDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    if (graphicsSkipUnknown_)
        notUnderstoodCommand(graphicsSkipText_);
    else
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(), graphicsSkipText_);
}

void VirtualPrinter::graphicsHeadDone()
{
    const QString name = graphicsLengthBytes_ == 4 ? QStringLiteral("GS 8 L") : QStringLiteral("GS ( L");
    const auto head = [this](int i) { return i < graphicsHead_.size() ? uchar(graphicsHead_[i]) : uchar(0); };
    const qint64 rest = graphicsBody_ - graphicsHead_.size();
    auto refuse = [&](const QString& why, bool unknown = false) {
        graphicsSkipText_ = why;
        graphicsSkipUnknown_ = unknown;
        dataLeft_ = rest;
        dataTarget_ = nullptr;
        state_ = State::GraphicsSkip;
        if (dataLeft_ == 0)
            graphicsSkipDone();
    };
    const int m = head(0);
    const int fn = head(1);
    const QString function = QStringLiteral("%1 function %2").arg(name).arg(fn);
    if (graphicsBody_ < 2 || m != 0x30) {
        refuse(QStringLiteral("%1 with m = %2: not understood; its %3 read and dropped")
                   .arg(name)
                   .arg(m)
                   .arg(byteCount(graphicsBody_)),
               true);
        return;
    }
    auto exact = [&](qint64 length) {
        if (graphicsBody_ == length)
            return true;
        refuse(QStringLiteral("%1: %2 parameter bytes where it takes %3; nothing done")
                   .arg(function)
                   .arg(graphicsBody_)
                   .arg(length));
        return false;
    };
    state_ = State::Ground;
    switch (fn) {
    case 0:
    case 0x30:
        if (exact(2))
            answer(QByteArray("\x37\x30", 2) + QByteArray::number(options_.nvGraphicsCapacity) + '\0',
                   function +
                       QStringLiteral(" (total NV graphics capacity: %1)").arg(byteCount(options_.nvGraphicsCapacity)));
        return;
    case 3:
    case 0x33: {
        if (!exact(2))
            return;
        const qsizetype free = std::max<qsizetype>(0, options_.nvGraphicsCapacity - nv_.graphicsBytes());
        answer(QByteArray("\x37\x31", 2) + QByteArray::number(free) + '\0',
               function + QStringLiteral(" (remaining NV graphics capacity: %1)").arg(byteCount(free)));
        return;
    }
    case 0x40:
        if (!exact(4))
            return;
        if (head(2) != 'K' || head(3) != 'C') {
            addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                     function + QStringLiteral(": d1 d2 must be \"KC\"; not answered"));
            return;
        }
        keyBlocks_.clear();
        {
            QByteArray block;
            int inBlock = 0;
            for (const auto& entry : nv_.graphics()) {
                if (inBlock == KeysPerBlock) {
                    keyBlocks_.append(block);
                    block.clear();
                    inBlock = 0;
                }
                block += entry.first;
                ++inBlock;
            }
            keyBlocks_.append(block);
        }
        keyBlockAt_ = 0;
        keyListBlock();
        return;
    case 0x41: {
        if (!exact(5))
            return;
        if (head(2) != 'C' || head(3) != 'L' || head(4) != 'R') {
            addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                     function + QStringLiteral(": d1 d2 d3 must be \"CLR\"; nothing deleted"));
            return;
        }
        const size_t removed = nv_.graphics().size();
        QString error;
        const bool saved = nv_.deleteAllGraphics(&error);
        nvWritten(function + QStringLiteral(": every NV graphics image deleted, %1 in all").arg(removed), saved, error);
        return;
    }
    case 0x42: {
        if (!exact(4))
            return;
        const QByteArray key = graphicsHead_.mid(2, 2);
        if (!nv_.graphics().count(key)) {
            addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
                     function + QStringLiteral(": no NV graphics under key %1, nothing deleted").arg(shownKey(key)));
            return;
        }
        QString error;
        const bool saved = nv_.deleteGraphic(key, &error);
        nvWritten(function + QStringLiteral(": NV graphics %1 deleted").arg(shownKey(key)), saved, error);
        return;
    }
    case 1:
    case 0x31:
        if (exact(4))
            referenceDensity(function);
        return;
    case 2:
    case 0x32:
        if (exact(2))
            printBufferGraphic(function);
        return;
    case 0x70:
    case 0x71: {
        const QString problem = bufferGraphicHead(fn);
        if (!problem.isEmpty())
            refuse(function + QStringLiteral(" refused, nothing stored: ") + problem);
        return;
    }
    case 0x45: {
        if (!exact(6))
            return;
        const QByteArray key = graphicsHead_.mid(2, 2);
        const int x = head(4);
        const int y = head(5);
        if (x < 1 || x > 2 || y < 1 || y > 2) {
            addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                     function + QStringLiteral(" %1: x and y must be 1 or 2; nothing printed").arg(shownKey(key)));
            return;
        }
        const auto found = nv_.graphics().find(key);
        if (found == nv_.graphics().end()) {
            addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                     function + QStringLiteral(": no NV graphics under key %1; nothing printed").arg(shownKey(key)));
            return;
        }
        printPendingLine("the NV graphics");
        const NvGraphic graphic = found->second;
        addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
                 function + QStringLiteral(": NV graphics %1 printed, %2, %3 x %4")
                                .arg(shownKey(key), sizeText(graphic.width, graphic.height))
                                .arg(x)
                                .arg(y));
        printGraphic(graphic, x, y, QStringLiteral("NV graphics %1").arg(shownKey(key)));
        return;
    }
    case 0x43: {
        if (graphicsBody_ < GraphicsHeadMost) {
            refuse(function + QStringLiteral(": %1 parameter bytes, fewer than a definition takes; nothing defined")
                                  .arg(graphicsBody_));
            return;
        }
        const QByteArray key = graphicsHead_.mid(3, 2);
        const int width = head(6) | (head(7) << 8);
        const int height = head(8) | (head(9) << 8);
        const qint64 size = qint64((width + 7) / 8) * height;
        const QString what = function + QStringLiteral(" %1").arg(shownKey(key));
        QString problem;
        if (head(2) != 0x30 || head(5) != 1 || head(10) != 0x31)
            problem = QStringLiteral("only one-colour raster definitions (a = 48, b = 1, c = 49) are taken");
        else if (uchar(key[0]) < 0x20 || uchar(key[0]) > 0x7e || uchar(key[1]) < 0x20 || uchar(key[1]) > 0x7e)
            problem = QStringLiteral("key codes are 32 to 126");
        else if (width < 1 || width > NvGraphicsLimits::MaxWidth || height < 1 || height > NvGraphicsLimits::MaxHeight)
            problem = QStringLiteral("%1 is beyond 1 to 8192 x 1 to 2304 dots").arg(sizeText(width, height));
        else if (rest != size)
            problem = QStringLiteral("%1 take %2 of rows, the command carries %3")
                          .arg(sizeText(width, height), byteCount(size), byteCount(rest));
        if (problem.isEmpty()) {
            const auto old = nv_.graphics().find(key);
            const qsizetype used = nv_.graphicsBytes() - (old != nv_.graphics().end() ? old->second.rows.size() : 0);
            if (used + size > options_.nvGraphicsCapacity)
                problem = QStringLiteral("%1 do not fit: %2 of the NV graphics memory of %3 are free")
                              .arg(byteCount(size), byteCount(options_.nvGraphicsCapacity - used),
                                   byteCount(options_.nvGraphicsCapacity));
        }
        if (!problem.isEmpty()) {
            refuse(what + QStringLiteral(" refused, NV graphics unchanged: ") + problem);
            return;
        }
        graphicsKey_ = key;
        graphicsPending_ = std::make_unique<NvGraphic>();
        graphicsPending_->width = width;
        graphicsPending_->height = height;
        graphicsPending_->rows = QByteArray(qsizetype(size), '\0');
        dataTarget_ = &graphicsPending_->rows;
        dataFilled_ = 0;
        dataLeft_ = rest;
        state_ = State::GraphicsData;
        if (dataLeft_ == 0)
            graphicsDefineDone();
        return;
    }
    default:
        refuse(function + QStringLiteral(" is not understood; its %1 read and dropped").arg(byteCount(graphicsBody_)),
               true);
        return;
    }
}

void VirtualPrinter::graphicsDefineDone()
{
    if (bufferFunction_ != 0) {
        bufferGraphicDone();
        return;
    }
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const QString name = graphicsLengthBytes_ == 4 ? QStringLiteral("GS 8 L") : QStringLiteral("GS ( L");
    NvGraphic graphic = std::move(*graphicsPending_);
    graphicsPending_.reset();
    const QString done =
        QStringLiteral("%1 function 67: NV graphics %2 defined, %3, %4")
            .arg(name, shownKey(graphicsKey_), sizeText(graphic.width, graphic.height), byteCount(graphic.rows.size()));
    QString error;
    const bool saved = nv_.defineGraphic(graphicsKey_, std::move(graphic), &error);
    nvWritten(done + QStringLiteral(", %1 free").arg(byteCount(options_.nvGraphicsCapacity - nv_.graphicsBytes())),
              saved, error);
}

void VirtualPrinter::rasterHeader()
{
    const uchar m = params_[0];
    const int rowBytes = params_[1] | (params_[2] << 8);
    const int rows = params_[3] | (extraParam_ << 8);
    const std::optional<int> mode = printMode(m);
    rasterProblem_.clear();
    if (!mode)
        rasterProblem_ = QStringLiteral("the print mode must be 0 to 3 (or 48 to 51)");
    else if (rowBytes < 1 || rowBytes > RasterMaxRowBytes || rows < 1 || rows > RasterMaxRows)
        rasterProblem_ = QStringLiteral("%1 bytes across and %2 rows are beyond 1 to %3 and 1 to %4")
                             .arg(rowBytes)
                             .arg(rows)
                             .arg(RasterMaxRowBytes)
                             .arg(RasterMaxRows);
    rasterMode_ = mode.value_or(0);
    dataFilled_ = 0;
    dataLeft_ = qint64(rowBytes) * rows;
    if (rasterProblem_.isEmpty()) {
        rasterPending_ = std::make_unique<NvGraphic>();
        rasterPending_->width = rowBytes * 8;
        rasterPending_->height = rows;
        rasterPending_->rows = QByteArray(qsizetype(dataLeft_), '\0');
        dataTarget_ = &rasterPending_->rows;
    } else {
        rasterPending_.reset();
        dataTarget_ = nullptr;
    }
    state_ = State::RasterData;
    if (dataLeft_ == 0)
        rasterDone();
}

void VirtualPrinter::rasterDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const QString name = QStringLiteral("GS v 0 %1").arg(params_[0]);
    if (!rasterPending_) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(" refused: %1; its data read and dropped").arg(rasterProblem_));
        return;
    }
    printPendingLine("the raster image");
    const NvGraphic image = std::move(*rasterPending_);
    rasterPending_.reset();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": raster image printed, %1, %2")
                        .arg(sizeText(image.width, image.height), QLatin1String(ModeNames[rasterMode_])));
    printGraphic(image, (rasterMode_ & 1) ? 2 : 1, (rasterMode_ & 2) ? 2 : 1, QStringLiteral("the raster image"));
}

void VirtualPrinter::printGraphic(const NvGraphic& graphic, int scaleX, int scaleY, const QString& what)
{
    printDots(
        graphic.width, graphic.height, scaleX, scaleY, [&](int x, int y) { return graphic.dot(x, y); },
        [&](int left) { paper_->drawRaster(graphic, scaleX, scaleY, left); }, what);
}

// Graphics in the print buffer: GS ( L / GS 8 L functions 112 (raster) and 113 (column format)
// store one, function 50 prints it; function 49 sets the reference dot density.

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/VirtualPrinterDetail.h"

using namespace VirtualPrinterDetail;

namespace {

// As the references give them for one-colour printing.
constexpr int BufferMaxWidth = 2047;
constexpr int BufferMaxHeight = 1662; // at by = 1; half of it at by = 2
constexpr int BufferHead = 10;        // m fn a bx by c xL xH yL yH

} // namespace

// The head is read; a problem in words, or empty when the data that follows is to be kept.
QString VirtualPrinter::bufferGraphicHead(int fn)
{
    const auto head = [this](int i) { return i < graphicsHead_.size() ? uchar(graphicsHead_[i]) : uchar(0); };
    if (graphicsBody_ < BufferHead)
        return QStringLiteral("%1 parameter bytes, fewer than the %2 of its head").arg(graphicsBody_).arg(BufferHead);
    const int a = head(2);
    const int bx = head(3);
    const int by = head(4);
    const int c = head(5);
    const int width = head(6) | (head(7) << 8);
    const int height = head(8) | (head(9) << 8);
    const bool columns = fn == 0x71;
    const qint64 size = columns ? qint64(width) * ((height + 7) / 8) : qint64((width + 7) / 8) * height;
    const qint64 data = graphicsBody_ - BufferHead;
    if (a != 48)
        return QStringLiteral("a must be 48 (one-bit dots); multiple tones are not printed");
    if (bx < 1 || bx > 2 || by < 1 || by > 2)
        return QStringLiteral("bx and by must be 1 or 2, they are %1 and %2").arg(bx).arg(by);
    if (c != 49)
        return QStringLiteral("c must be 49, the first colour of one-colour paper");
    if (width < 1 || width > BufferMaxWidth)
        return QStringLiteral("%1 dots across are beyond 1 to %2").arg(width).arg(BufferMaxWidth);
    if (height < 1 || height > BufferMaxHeight / by)
        return QStringLiteral("%1 rows are beyond 1 to %2 rows at by = %3")
            .arg(height)
            .arg(BufferMaxHeight / by)
            .arg(by);
    if (data != size)
        return QStringLiteral("%1 take %2, the command carries %3")
            .arg(sizeText(width, height), byteCount(size), byteCount(data));

    bufferFunction_ = fn;
    bufferScaleX_ = bx;
    bufferScaleY_ = by;
    graphicsPending_ = std::make_unique<NvGraphic>();
    graphicsPending_->width = width;
    graphicsPending_->height = height;
    QByteArray* target = &graphicsPending_->rows;
    if (columns) {
        bufferColumns_ = QByteArray(qsizetype(size), '\0');
        target = &bufferColumns_;
    } else {
        graphicsPending_->rows = QByteArray(qsizetype(size), '\0');
    }
    // The head read one byte more than this function's head when there was one: the first of the data.
    dataFilled_ = 0;
    for (qsizetype i = BufferHead; i < graphicsHead_.size(); ++i)
        (*target)[dataFilled_++] = graphicsHead_[i];
    dataTarget_ = target;
    dataLeft_ = graphicsBody_ - graphicsHead_.size();
    state_ = State::GraphicsData;
    if (dataLeft_ == 0)
        bufferGraphicDone();
    return {};
}

void VirtualPrinter::bufferGraphicDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const QString name = graphicsLengthBytes_ == 4 ? QStringLiteral("GS 8 L") : QStringLiteral("GS ( L");
    const int fn = std::exchange(bufferFunction_, 0);
    bufferGraphic_ = std::move(graphicsPending_);
    NvGraphic& g = *bufferGraphic_;
    if (fn == 0x71) {
        // Column format: each column's bytes from the top, bit 7 the top dot, into rows.
        const int perColumn = (g.height + 7) / 8;
        g.rows = QByteArray(qsizetype(g.rowBytes()) * g.height, '\0');
        for (int x = 0; x < g.width; ++x) {
            for (int y = 0; y < g.height; ++y) {
                const uchar byte = uchar(bufferColumns_[qsizetype(x) * perColumn + y / 8]);
                if ((byte >> (7 - y % 8)) & 1)
                    g.rows[qsizetype(y) * g.rowBytes() + x / 8] =
                        char(g.rows[qsizetype(y) * g.rowBytes() + x / 8] | (0x80 >> (x % 8)));
            }
        }
        bufferColumns_.clear();
    }
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             QStringLiteral("%1 function %2: graphic stored in the print buffer, %3, %4, printed %5 x %6")
                 .arg(name)
                 .arg(fn)
                 .arg(sizeText(g.width, g.height))
                 .arg(fn == 0x71 ? QStringLiteral("column format") : QStringLiteral("raster format"))
                 .arg(bufferScaleX_)
                 .arg(bufferScaleY_));
}

void VirtualPrinter::printBufferGraphic(const QString& function)
{
    if (!bufferGraphic_) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 function + QStringLiteral(": no graphic is stored in the print buffer; nothing printed"));
        return;
    }
    printPendingLine("the buffered graphic");
    const std::unique_ptr<NvGraphic> graphic = std::move(bufferGraphic_);
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             function + QStringLiteral(": the buffered graphic printed, %1 as printed")
                            .arg(sizeText(graphic->width * bufferScaleX_, graphic->height * bufferScaleY_)));
    printGraphic(*graphic, bufferScaleX_, bufferScaleY_, QStringLiteral("the buffered graphic"));
}

void VirtualPrinter::referenceDensity(const QString& function)
{
    const int x = graphicsHead_.size() > 2 ? uchar(graphicsHead_[2]) : 0;
    const int y = graphicsHead_.size() > 3 ? uchar(graphicsHead_[3]) : 0;
    if ((x != 50 && x != 51) || y != x) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 function + QStringLiteral(": x and y must be 50 50 or 51 51; the density stays as it was"));
        return;
    }
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             function + QStringLiteral(": reference density %1 x %1 dpi (graphics still print one dot per dot)")
                            .arg(x == 50 ? 180 : 360));
}

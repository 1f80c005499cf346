// NV bit images (FS q, FS p), the download image (GS *, GS /), ESC @ and the NV clear (ESC Z).

#include "virtualprinter/VirtualPrinter.h"

#include "virtualprinter/NvStore.h"
#include "virtualprinter/ReceiptComposer.h"
#include "virtualprinter/VirtualPrinterDetail.h"

#include <algorithm>

using namespace VirtualPrinterDetail;

void VirtualPrinter::initialise()
{
    QString text = QStringLiteral("ESC @: printer initialised");
    if (!composer_->lineEmpty())
        text += QStringLiteral(", %1 character(s) waiting for a line feed dropped").arg(composer_->lineCharacters());
    if (download_)
        text += QStringLiteral(", download image cleared");
    if (bufferGraphic_)
        text += QStringLiteral(", graphic in the print buffer dropped");
    if (pageMode_)
        text += QStringLiteral(", page mode left and its page dropped");
    composer_->initialise();
    download_.reset();
    bufferGraphic_.reset();
    leavePageMode();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(), text);
}

void VirtualPrinter::nvPrint()
{
    state_ = State::Ground;
    const int n = params_[0];
    const uchar m = params_[1];
    const QString name = QStringLiteral("FS p %1 %2").arg(n).arg(m);
    const std::optional<int> mode = printMode(m);
    if (!mode) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": the print mode must be 0 to 3 (or 48 to 51); nothing printed"));
        return;
    }
    if (pageMode_) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": NV bit images do not print in page mode; nothing printed"));
        return;
    }
    const QList<BitImage>& images = nv_.images();
    if (n < 1 || n > images.size()) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name +
                     QStringLiteral(": NV image %1 is not defined (the NV memory holds %2 image(s)); nothing printed")
                         .arg(n)
                         .arg(images.size()));
        return;
    }
    printPendingLine("the NV image");
    const BitImage image = images[n - 1];
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": NV image %1 printed, %2, %3")
                        .arg(n)
                        .arg(sizeText(image.width, image.height), QLatin1String(ModeNames[*mode])));
    printImage(image, *mode, QStringLiteral("NV image %1").arg(n));
}

void VirtualPrinter::nvDefineCount()
{
    const int n = params_[0];
    if (n == 0) {
        state_ = State::Ground;
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("FS q 0: the image count must be 1 to 255; NV memory unchanged"));
        return;
    }
    nvCount_ = n;
    nvIndex_ = 0;
    nvImages_.clear();
    nvStored_ = 0;
    nvProblems_.clear();
    nvProblemsLeftOut_ = 0;
    expectParams(State::NvDefineHeader, 4);
}

void VirtualPrinter::nvDefineHeader()
{
    const int x = params_[0] | (params_[1] << 8);
    const int y = params_[2] | (params_[3] << 8);
    const qint64 size = qint64(x) * y * 8;
    const int number = nvIndex_ + 1;
    auto problem = [this](const QString& text) {
        if (nvProblems_.size() < ProblemsShown)
            nvProblems_.append(text);
        else
            ++nvProblemsLeftOut_;
    };
    if (x < 1 || x > NvLimits::MaxWidthUnits)
        problem(QStringLiteral("image %1 is %2 units of 8 dots wide (1 to 1023)").arg(number).arg(x));
    if (y < 1 || y > NvLimits::MaxHeightUnits)
        problem(QStringLiteral("image %1 is %2 units of 8 dots high (1 to 288)").arg(number).arg(y));
    if (nvProblems_.isEmpty() && nvStored_ + size > options_.nvCapacity) {
        problem(QStringLiteral("from image %1 on the images hold more than the NV capacity of %2")
                    .arg(number)
                    .arg(byteCount(options_.nvCapacity)));
    }
    dataFilled_ = 0;
    dataLeft_ = size;
    if (nvProblems_.isEmpty()) {
        nvImages_.append(BitImage(x * 8, y * 8));
        dataTarget_ = &nvImages_.last().columns;
        nvStored_ += size;
    } else {
        // Refused already: the rest is read without being kept.
        nvImages_ = {};
        dataTarget_ = nullptr;
    }
    state_ = State::NvDefineData;
    if (dataLeft_ == 0)
        nvDefineImageDone();
}

void VirtualPrinter::nvDefineImageDone()
{
    dataTarget_ = nullptr;
    if (++nvIndex_ < nvCount_) {
        expectParams(State::NvDefineHeader, 4);
        return;
    }
    nvDefineDone();
}

void VirtualPrinter::nvDefineDone()
{
    state_ = State::Ground;
    const QString name = QStringLiteral("FS q %1").arg(nvCount_);
    if (!nvProblems_.isEmpty()) {
        QString text =
            name + QStringLiteral(" refused, NV memory unchanged: ") + nvProblems_.join(QStringLiteral("; "));
        if (nvProblemsLeftOut_ > 0)
            text += QStringLiteral("; %1 more").arg(nvProblemsLeftOut_);
        nvProblems_.clear();
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(), text);
        return;
    }
    QStringList sizes;
    for (qsizetype i = 0; i < std::min<qsizetype>(nvImages_.size(), SizesShown); ++i)
        sizes.append(QStringLiteral("%1 x %2").arg(nvImages_[i].width).arg(nvImages_[i].height));
    if (nvImages_.size() > SizesShown)
        sizes.append(QStringLiteral("..."));
    const QString done = name + QStringLiteral(": %1 NV image(s) defined (%2 dots), %3 of data")
                                    .arg(nvImages_.size())
                                    .arg(sizes.join(QStringLiteral(", ")), byteCount(nvStored_));
    QString error;
    const bool saved = nv_.replace(std::exchange(nvImages_, {}), &error);
    nvWritten(done, saved, error);
}

void VirtualPrinter::nvWritten(const QString& done, bool saved, const QString& saveError)
{
    ++report_.nvWrites;
    const int today = nv_.writesInLastDay();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             done + QStringLiteral("; NV write %1 in the last 24 hours, %2 in all").arg(today).arg(nv_.totalWrites()));
    if (!saved) {
        addEvent(PrinterEvent::Kind::Warning, commandOffset_, 0,
                 QStringLiteral("the NV memory could not be kept in %1 (%2): a restart will not have it")
                     .arg(nv_.folder(), saveError));
    }
    if (today >= 10) {
        addEvent(PrinterEvent::Kind::Warning, commandOffset_, 0,
                 QStringLiteral("%1 NV writes in the last 24 hours: printer makers advise fewer than 10 a day, "
                                "as NV memory wears with every write")
                     .arg(today));
    }
}

void VirtualPrinter::downloadHeader()
{
    const int x = params_[0];
    const int y = params_[1];
    const qint64 size = qint64(x) * y * 8;
    downloadProblem_.clear();
    if (x < 1)
        downloadProblem_ = QStringLiteral("the width must be 1 to 255 units of 8 dots");
    else if (y < 1 || y > DownloadLimits::MaxHeightUnits)
        downloadProblem_ = QStringLiteral("the height must be 1 to 48 units of 8 dots");
    else if (x * y > DownloadLimits::MaxUnits)
        downloadProblem_ = QStringLiteral("width times height is %1 units, more than 1536").arg(x * y);
    dataFilled_ = 0;
    dataLeft_ = size;
    if (downloadProblem_.isEmpty()) {
        downloadPending_ = BitImage(x * 8, y * 8);
        dataTarget_ = &downloadPending_->columns;
    } else {
        downloadPending_.reset();
        dataTarget_ = nullptr;
    }
    state_ = State::DownloadData;
    if (dataLeft_ == 0)
        downloadDone();
}

void VirtualPrinter::downloadDone()
{
    state_ = State::Ground;
    dataTarget_ = nullptr;
    const QString name = QStringLiteral("GS * %1 %2").arg(params_[0]).arg(params_[1]);
    if (!downloadProblem_.isEmpty()) {
        QString text = name + QStringLiteral(" refused: ") + downloadProblem_;
        const qint64 data = commandLength() - 4;
        if (data > 0)
            text += QStringLiteral("; its %1 of data read and dropped").arg(byteCount(data));
        text += download_ ? QStringLiteral("; the download image stays as it was")
                          : QStringLiteral("; no download image is defined");
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(), text);
        return;
    }
    download_ = std::move(downloadPending_);
    downloadPending_.reset();
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": download image defined, %1").arg(sizeText(download_->width, download_->height)));
}

void VirtualPrinter::downloadPrint()
{
    state_ = State::Ground;
    const uchar m = params_[0];
    const QString name = QStringLiteral("GS / %1").arg(m);
    const std::optional<int> mode = printMode(m);
    if (!mode) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": the print mode must be 0 to 3 (or 48 to 51); nothing printed"));
        return;
    }
    if (!download_) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 name + QStringLiteral(": no download image is defined; nothing printed"));
        return;
    }
    printPendingLine("the download image");
    addEvent(PrinterEvent::Kind::Done, commandOffset_, commandLength(),
             name + QStringLiteral(": download image printed, %1, %2")
                        .arg(sizeText(download_->width, download_->height), QLatin1String(ModeNames[*mode])));
    printImage(*download_, *mode, QStringLiteral("the download image"));
}

// Neither the key nor the bytes received in its place ever reach the report: the key is a secret.
void VirtualPrinter::clearKeyDone()
{
    state_ = State::Ground;
    const bool match = sameKey(key_, options_.nvClearKey);
    wipe(key_);
    if (!match) {
        addEvent(PrinterEvent::Kind::Refused, commandOffset_, commandLength(),
                 QStringLiteral("NV clear (ESC Z): the key does not match; nothing cleared"));
        return;
    }
    const qsizetype removed = nv_.images().size();
    QString error;
    const bool saved = nv_.clear(&error);
    nvWritten(
        QStringLiteral("NV clear (ESC Z and the key): NV bit image area cleared, %1 image(s) removed").arg(removed),
        saved, error);
}

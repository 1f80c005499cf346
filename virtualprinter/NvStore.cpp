#include "virtualprinter/NvStore.h"

#include "app/AtomicFile.h"
#include "app/WorkFolder.h"

#include <QDir>
#include <QFile>

namespace {

const QString ImagesFile = QStringLiteral("images.bin");
const QString WritesFile = QStringLiteral("writes.log");
const QString GraphicsFile = QStringLiteral("graphics.bin");
const QByteArray GraphicsMagic = QByteArrayLiteral("QMNG");
const QByteArray Magic = QByteArrayLiteral("QMNV");
constexpr char FormatVersion = 1;
const QByteArray WritesHeader = QByteArrayLiteral("Quellomandrite virtual printer NV writes");

// The files are small (the NV capacity bounds the images); anything much bigger is not ours.
constexpr qint64 MaxImagesFileBytes = 64 * 1024 * 1024;
constexpr qint64 MaxWritesFileBytes = 1024 * 1024;

QByteArray readSmallFile(const QString& path, qint64 limit, bool* tooBig = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > limit) {
        if (tooBig)
            *tooBig = true;
        return {};
    }
    return file.readAll();
}

} // namespace

namespace NvStoreFormat {

QByteArray encode(const QList<BitImage>& images)
{
    QByteArray out = Magic;
    out += FormatVersion;
    out += char(images.size());
    for (const BitImage& image : images) {
        const int x = image.width / 8;
        const int y = image.height / 8;
        out += char(x & 0xFF);
        out += char(x >> 8);
        out += char(y & 0xFF);
        out += char(y >> 8);
        out += image.columns;
    }
    return out;
}

std::optional<QList<BitImage>> decode(QByteArrayView bytes)
{
    if (bytes.size() < Magic.size() + 2 || !bytes.startsWith(Magic) || bytes[Magic.size()] != FormatVersion)
        return std::nullopt;
    qsizetype at = Magic.size() + 1;
    const int count = uchar(bytes[at++]);
    QList<BitImage> images;
    for (int i = 0; i < count; ++i) {
        if (bytes.size() - at < 4)
            return std::nullopt;
        const int x = uchar(bytes[at]) | (uchar(bytes[at + 1]) << 8);
        const int y = uchar(bytes[at + 2]) | (uchar(bytes[at + 3]) << 8);
        at += 4;
        if (x < 1 || x > NvLimits::MaxWidthUnits || y < 1 || y > NvLimits::MaxHeightUnits)
            return std::nullopt;
        const qsizetype size = qsizetype(x) * y * 8;
        if (bytes.size() - at < size)
            return std::nullopt;
        BitImage image;
        image.width = x * 8;
        image.height = y * 8;
        image.columns = bytes.sliced(at, size).toByteArray();
        at += size;
        images.append(std::move(image));
    }
    if (at != bytes.size())
        return std::nullopt;
    return images;
}

QByteArray encodeGraphics(const std::map<QByteArray, NvGraphic>& graphics)
{
    QByteArray out = GraphicsMagic;
    out += FormatVersion;
    auto put16 = [&out](int v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    put16(int(graphics.size()));
    for (const auto& [key, graphic] : graphics) {
        out += key;
        put16(graphic.width);
        put16(graphic.height);
        out += graphic.rows;
    }
    return out;
}

std::optional<std::map<QByteArray, NvGraphic>> decodeGraphics(QByteArrayView bytes)
{
    if (bytes.size() < GraphicsMagic.size() + 3 || !bytes.startsWith(GraphicsMagic) ||
        bytes[GraphicsMagic.size()] != FormatVersion)
        return std::nullopt;
    qsizetype at = GraphicsMagic.size() + 1;
    auto get16 = [&](qsizetype i) { return uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8); };
    const int count = get16(at);
    at += 2;
    std::map<QByteArray, NvGraphic> graphics;
    for (int i = 0; i < count; ++i) {
        if (bytes.size() - at < 6)
            return std::nullopt;
        const QByteArray key = bytes.sliced(at, 2).toByteArray();
        NvGraphic graphic;
        graphic.width = get16(at + 2);
        graphic.height = get16(at + 4);
        at += 6;
        if (graphic.width < 1 || graphic.width > NvGraphicsLimits::MaxWidth || graphic.height < 1 ||
            graphic.height > NvGraphicsLimits::MaxHeight || graphics.count(key))
            return std::nullopt;
        const qsizetype size = qsizetype(graphic.rowBytes()) * graphic.height;
        if (bytes.size() - at < size)
            return std::nullopt;
        graphic.rows = bytes.sliced(at, size).toByteArray();
        at += size;
        graphics.emplace(key, std::move(graphic));
    }
    if (at != bytes.size())
        return std::nullopt;
    return graphics;
}

} // namespace NvStoreFormat

NvStore::NvStore(Now now) : now_(std::move(now)) {}

NvStore::~NvStore() = default;

QDateTime NvStore::now() const
{
    return now_ ? now_().toUTC() : QDateTime::currentDateTimeUtc();
}

bool NvStore::open(const QString& folder, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make the folder %1").arg(folder));
    auto lock = std::make_unique<InstanceLock>(folder);
    if (!lock->acquire())
        return fail(QStringLiteral("another virtual printer uses %1").arg(folder));
    lock_ = std::move(lock);
    folder_ = folder;
    damage_.clear();
    images_.clear();
    graphics_.clear();
    writeTimes_.clear();
    totalWrites_ = 0;
    const QDir dir(folder);
    if (!loadImages(dir.filePath(ImagesFile))) {
        const QString aside = dir.filePath(ImagesFile + QStringLiteral(".damaged"));
        QFile::remove(aside);
        QFile::rename(dir.filePath(ImagesFile), aside);
        damage_ = QStringLiteral("the kept NV images were damaged and are moved to %1; the NV memory starts empty")
                      .arg(aside);
    }
    if (!loadGraphics(dir.filePath(GraphicsFile))) {
        const QString aside = dir.filePath(GraphicsFile + QStringLiteral(".damaged"));
        QFile::remove(aside);
        QFile::rename(dir.filePath(GraphicsFile), aside);
        damage_ += QStringLiteral("%1the kept NV graphics were damaged and are moved to %2; the NV graphics memory "
                                  "starts empty")
                       .arg(damage_.isEmpty() ? QString() : QStringLiteral("; "), aside);
    }
    loadWrites(dir.filePath(WritesFile));
    return true;
}

bool NvStore::loadGraphics(const QString& path)
{
    if (!QFile::exists(path))
        return true;
    bool tooBig = false;
    const QByteArray bytes = readSmallFile(path, MaxImagesFileBytes, &tooBig);
    if (tooBig)
        return false;
    std::optional<std::map<QByteArray, NvGraphic>> graphics = NvStoreFormat::decodeGraphics(bytes);
    if (!graphics)
        return false;
    graphics_ = std::move(*graphics);
    return true;
}

qsizetype NvStore::graphicsBytes() const
{
    qsizetype bytes = 0;
    for (const auto& entry : graphics_)
        bytes += entry.second.rows.size();
    return bytes;
}

bool NvStore::defineGraphic(const QByteArray& key, NvGraphic graphic, QString* error)
{
    graphics_[key] = std::move(graphic);
    recordWrite();
    return save(GraphicsChanged, error);
}

bool NvStore::deleteGraphic(const QByteArray& key, QString* error)
{
    graphics_.erase(key);
    recordWrite();
    return save(GraphicsChanged, error);
}

bool NvStore::deleteAllGraphics(QString* error)
{
    graphics_.clear();
    recordWrite();
    return save(GraphicsChanged, error);
}

bool NvStore::loadImages(const QString& path)
{
    if (!QFile::exists(path))
        return true;
    bool tooBig = false;
    const QByteArray bytes = readSmallFile(path, MaxImagesFileBytes, &tooBig);
    if (tooBig)
        return false;
    std::optional<QList<BitImage>> images = NvStoreFormat::decode(bytes);
    if (!images)
        return false;
    images_ = std::move(*images);
    return true;
}

// A damaged log only loses the count of old writes; the images do not depend on it.
void NvStore::loadWrites(const QString& path)
{
    const QByteArray bytes = readSmallFile(path, MaxWritesFileBytes);
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 2 || lines[0].trimmed() != WritesHeader)
        return;
    const QByteArray total = lines[1].trimmed();
    if (total.startsWith("total="))
        totalWrites_ = std::max<qint64>(0, total.mid(6).toLongLong());
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(lines[i].trimmed()), Qt::ISODate);
        if (time.isValid())
            writeTimes_.append(time.toUTC());
    }
    if (writeTimes_.size() > KeptWriteTimes)
        writeTimes_ = writeTimes_.mid(writeTimes_.size() - KeptWriteTimes);
    totalWrites_ = std::max<qint64>(totalWrites_, writeTimes_.size());
}

qsizetype NvStore::dataBytes() const
{
    qsizetype bytes = 0;
    for (const BitImage& image : images_)
        bytes += image.columns.size();
    return bytes;
}

void NvStore::recordWrite()
{
    writeTimes_.append(now());
    if (writeTimes_.size() > KeptWriteTimes)
        writeTimes_.removeFirst();
    ++totalWrites_;
}

bool NvStore::replace(QList<BitImage> images, QString* error)
{
    images_ = std::move(images);
    recordWrite();
    return save(ImagesChanged, error);
}

bool NvStore::clear(QString* error)
{
    return replace({}, error);
}

int NvStore::writesInLastDay() const
{
    const QDateTime since = now().addSecs(-24 * 60 * 60);
    int count = 0;
    for (auto it = writeTimes_.crbegin(); it != writeTimes_.crend() && *it > since; ++it)
        ++count;
    return count;
}

// Writes the part that changed (and any an earlier save could not write), then the log of writes:
// each file is written to the disk whole, so a printer that sends ten thousand writes does not
// write what did not change ten thousand times.
bool NvStore::save(int changed, QString* error)
{
    unsaved_ |= changed;
    if (folder_.isEmpty()) {
        unsaved_ = 0;
        return true;
    }
    const QDir dir(folder_);
    if ((unsaved_ & ImagesChanged) &&
        !WriteFileAtomically(dir.filePath(ImagesFile), NvStoreFormat::encode(images_), error))
        return false;
    // A printer that never had NV graphics keeps no file for them.
    const bool graphicsKept = !graphics_.empty() || QFile::exists(dir.filePath(GraphicsFile));
    if ((unsaved_ & GraphicsChanged) && graphicsKept &&
        !WriteFileAtomically(dir.filePath(GraphicsFile), NvStoreFormat::encodeGraphics(graphics_), error))
        return false;
    unsaved_ = 0;
    QByteArray log = WritesHeader + "\ntotal=" + QByteArray::number(totalWrites_) + '\n';
    for (const QDateTime& time : writeTimes_)
        log += time.toString(Qt::ISODate).toLatin1() + '\n';
    return WriteFileAtomically(dir.filePath(WritesFile), log, error);
}

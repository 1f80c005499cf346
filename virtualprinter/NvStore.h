#pragma once

#include "bitimage/BitImage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class InstanceLock;

// One NV graphics image as GS ( L function 67 defines it: width x height dots, row by row from
// the top, each row ceil(width / 8) bytes, the leftmost dot in bit 7.
struct NvGraphic
{
    int width = 0;
    int height = 0;
    QByteArray rows;

    int rowBytes() const { return (width + 7) / 8; }
    bool dot(int x, int y) const { return (uchar(rows[qsizetype(y) * rowBytes() + x / 8]) >> (7 - x % 8)) & 1; }
    bool operator==(const NvGraphic&) const = default;
};

// What function 67 may define, as printers document it.
namespace NvGraphicsLimits {
inline constexpr int MaxWidth = 8192;
inline constexpr int MaxHeight = 2304;
} // namespace NvGraphicsLimits

// What FS q may define, as printers document it: 1 to 255 images, each 1 to 1023 units of 8 dots
// wide and 1 to 288 units high.
namespace NvLimits {
inline constexpr int MaxImages = 255;
inline constexpr int MaxWidthUnits = 1023;
inline constexpr int MaxHeightUnits = 288;
} // namespace NvLimits

// The virtual printer's NV bit image memory. It outlives connections and, when given a folder,
// restarts too: the images and the times of the NV writes are kept there. A real printer's NV
// memory wears with every write, so the write times are kept with the images and counted.
class NvStore final
{
public:
    using Now = std::function<QDateTime()>;

    // Memory only until open() is called. now tells the time of a write (UTC); the system
    // clock when empty.
    explicit NvStore(Now now = {});
    ~NvStore();
    NvStore(const NvStore&) = delete;
    NvStore& operator=(const NvStore&) = delete;

    // Makes the folder, takes it for this store (a second printer on the same folder is refused)
    // and reads what an earlier run kept there. A damaged images file is moved aside to
    // "images.bin.damaged" and the memory starts empty; damage() says so.
    bool open(const QString& folder, QString* error = nullptr);
    QString folder() const { return folder_; }
    QString damage() const { return damage_; }

    const QList<BitImage>& images() const { return images_; }
    qsizetype dataBytes() const;

    // One NV write each: all images replaced (FS q) or all removed (NV clear). With a folder the
    // result is written at once, each file whole or not at all. False with error when writing
    // failed; the memory holds the new images all the same, as the printer's would.
    bool replace(QList<BitImage> images, QString* error = nullptr);
    bool clear(QString* error = nullptr);

    // The NV graphics memory, beside the NV bit images: images under two-character keys, each
    // defined or deleted on its own. Each change is one NV write, kept like the images.
    const std::map<QByteArray, NvGraphic>& graphics() const { return graphics_; }
    qsizetype graphicsBytes() const;
    bool defineGraphic(const QByteArray& key, NvGraphic graphic, QString* error = nullptr);
    bool deleteGraphic(const QByteArray& key, QString* error = nullptr);
    bool deleteAllGraphics(QString* error = nullptr);

    // NV writes in the 24 hours up to now, and ever (as far as this folder remembers).
    int writesInLastDay() const;
    qint64 totalWrites() const { return totalWrites_; }

    // At most this many write times are kept; more than a day's worth at any advised pace.
    static constexpr int KeptWriteTimes = 1000;

private:
    QDateTime now() const;
    void recordWrite();
    enum Changed { ImagesChanged = 1, GraphicsChanged = 2 };
    bool save(int changed, QString* error);
    bool loadImages(const QString& path);
    bool loadGraphics(const QString& path);
    void loadWrites(const QString& path);

    Now now_;
    QString folder_;
    std::unique_ptr<InstanceLock> lock_;
    QString damage_;
    QList<BitImage> images_;
    std::map<QByteArray, NvGraphic> graphics_;
    QList<QDateTime> writeTimes_; // oldest first
    int unsaved_ = 0;             // parts changed that no save has written yet
    qint64 totalWrites_ = 0;
};

// The images file: "QMNV", format 1, the image count, then per image the four size bytes of an
// FS q record (width and height in 8-dot units, low byte first) and its dot columns.
namespace NvStoreFormat {
QByteArray encode(const QList<BitImage>& images);
// Nothing when the bytes are not a whole, valid images file.
std::optional<QList<BitImage>> decode(QByteArrayView bytes);

// The graphics file: "QMNG", format 1, the count (two bytes, low first), then per image its key,
// width and height (two bytes each, low first) and its rows.
QByteArray encodeGraphics(const std::map<QByteArray, NvGraphic>& graphics);
std::optional<std::map<QByteArray, NvGraphic>> decodeGraphics(QByteArrayView bytes);
} // namespace NvStoreFormat

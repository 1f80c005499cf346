#pragma once

#include "bitimage/BitImage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class InstanceLock;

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

    // NV writes in the 24 hours up to now, and ever (as far as this folder remembers).
    int writesInLastDay() const;
    qint64 totalWrites() const { return totalWrites_; }

    // At most this many write times are kept; more than a day's worth at any advised pace.
    static constexpr int KeptWriteTimes = 1000;

private:
    QDateTime now() const;
    void recordWrite();
    bool save(QString* error) const;
    bool loadImages(const QString& path);
    void loadWrites(const QString& path);

    Now now_;
    QString folder_;
    std::unique_ptr<InstanceLock> lock_;
    QString damage_;
    QList<BitImage> images_;
    QList<QDateTime> writeTimes_; // oldest first
    qint64 totalWrites_ = 0;
};

// The images file: "QMNV", format 1, the image count, then per image the four size bytes of an
// FS q record (width and height in 8-dot units, low byte first) and its dot columns.
namespace NvStoreFormat {
QByteArray encode(const QList<BitImage>& images);
// Nothing when the bytes are not a whole, valid images file.
std::optional<QList<BitImage>> decode(QByteArrayView bytes);
} // namespace NvStoreFormat

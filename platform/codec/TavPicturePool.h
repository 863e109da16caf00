#pragma once

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace TavAV {

/// Buffers for pictures that come one after another: those an export's frame loop hands over,
/// painting into one picture each time, and those a decoder writes. Each picture goes into a
/// buffer that an earlier one has given back, where there is one: a new buffer of a picture's
/// size comes from the system and faults in page by page, which made an MP4 export take half
/// again as long. A buffer comes back when the last copy of its picture goes, on whichever
/// thread that is; the pool keeps at most as many as were out at once, and frees them when it
/// goes itself (a picture that outlives it frees its own).
class PicturePool {
public:
    PicturePool()
        : mShelf(std::make_shared<Shelf>()) {}
    ~PicturePool() {
        std::lock_guard<std::mutex> lock(mShelf->mutex);
        mShelf->open = false;
        mShelf->clear();
    }
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    /// A picture of this size and format that shares its pixels with nothing; null when there is
    /// no memory for it.
    QImage take(QSize size, QImage::Format format) {
        const int depth = QImage::toPixelFormat(format).bitsPerPixel();
        if (size.isEmpty() || depth <= 0)
            return {};
        const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
        const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
        uchar* buffer = nullptr;
        {
            std::lock_guard<std::mutex> lock(mShelf->mutex);
            for (auto it = mShelf->free.begin(); it != mShelf->free.end(); ++it) {
                if (it->bytes == bytes) {
                    buffer = it->buffer;
                    mShelf->free.erase(it);
                    break;
                }
            }
        }
        if (!buffer)
            buffer = static_cast<uchar*>(std::malloc(bytes));
        if (!buffer)
            return {};
        auto* lent = new Lent{mShelf, buffer, bytes};
        return QImage(buffer, size.width(), size.height(), bytesPerLine, format, &giveBack, lent);
    }

    /// A picture with image's pixels that shares nothing with image.
    QImage copyOf(const QImage& image) {
        QImage picture = take(image.size(), image.format());
        if (picture.isNull() || picture.bytesPerLine() != image.bytesPerLine())
            return image.copy();
        std::memcpy(picture.bits(), image.constBits(), size_t(image.sizeInBytes()));
        return picture;
    }

private:
    struct Buffer {
        uchar* buffer;
        size_t bytes;
    };
    struct Shelf {
        std::mutex mutex;
        std::vector<Buffer> free;
        bool open = true;
        void clear() {
            for (const Buffer& kept : free)
                std::free(kept.buffer);
            free.clear();
        }
        ~Shelf() { clear(); }
    };
    struct Lent {
        std::shared_ptr<Shelf> shelf;
        uchar* buffer;
        size_t bytes;
    };

    /// Called by Qt when the last copy of a picture from take() goes.
    static void giveBack(void* info) {
        auto* lent = static_cast<Lent*>(info);
        {
            std::lock_guard<std::mutex> lock(lent->shelf->mutex);
            if (lent->shelf->open) {
                lent->shelf->free.push_back({lent->buffer, lent->bytes});
                lent->buffer = nullptr;
            }
        }
        std::free(lent->buffer);
        delete lent;
    }

    std::shared_ptr<Shelf> mShelf;
};

} // namespace TavAV

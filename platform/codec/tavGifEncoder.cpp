#include "platform/codec/tavGifEncoder.h"

#include "platform/codec/TavAnimationPipeline.h"
#include "platform/codec/TavByteWriter.h"

#include <libimagequant.h>

#include <algorithm>
#include <iterator>
#include <vector>
#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

constexpr int kMaxCode = 4095;
constexpr qint64 kShortestDelay = 2; ///< hundredths
constexpr qint64 kLongestDelay = 65535;

/// The quantizer's best quality for ours (0..100). Its scale drops colours sooner than the other
/// formats' scales lose detail: at 90, what an export asks for, scrolling text came out 4 dB worse
/// than with a full palette (45 against 49 dB) for a file a seventh smaller. 90 and above ask for
/// its best; below, the scale stretches down.
int paletteQuality(int quality) {
    return std::min(100, quality * 10 / 9);
}

/// Owners of the quantizer's handles. Its functions are declared non-null, so a handle that was
/// never made is not handed back.
struct LiqAttr {
    liq_attr* p = liq_attr_create();
    ~LiqAttr() {
        if (p)
            liq_attr_destroy(p);
    }
};
struct LiqImage {
    liq_image* p = nullptr;
    ~LiqImage() {
        if (p)
            liq_image_destroy(p);
    }
};
struct LiqResult {
    liq_result* p = nullptr;
    ~LiqResult() {
        if (p)
            liq_result_destroy(p);
    }
};

/// GIF's variable-length LZW, packed into sub-blocks of at most 255 bytes.
class LzwWriter {
public:
    LzwWriter(QByteArray& out, int minCodeSize)
        : mOut(out)
        , mMinCodeSize(minCodeSize) {
        mClear = 1 << minCodeSize;
        mEnd = mClear + 1;
        reset();
        put(mClear);
    }

    void encode(const uint8_t* pixels, size_t count) {
        if (count == 0)
            return;
        int current = pixels[0];
        for (size_t i = 1; i < count; ++i) {
            const uint8_t pixel = pixels[i];
            const quint32 key = quint32(current) << 8 | pixel;
            quint32 slot = (key * kHashFactor) >> (32 - kHashBits);
            while (mKeys[slot] != kEmpty && mKeys[slot] != key)
                slot = (slot + 1) & (kHashSize - 1);
            if (mKeys[slot] == key) {
                current = mCodes[slot];
                continue;
            }
            put(current);
            if (mNext >= kMaxCode) {
                put(mClear);
                reset();
            } else {
                mKeys[slot] = key;
                mCodes[slot] = quint16(mNext++);
            }
            current = pixel;
        }
        put(current);
    }

    void finish() {
        put(mEnd);
        if (mBits > 0)
            mBlock.append(char(mAccumulator & 0xff));
        flushBlock();
        mOut.append('\0');
    }

private:
    void reset() {
        std::fill(std::begin(mKeys), std::end(mKeys), kEmpty);
        mCodeSize = mMinCodeSize + 1;
        mNext = mEnd + 1;
    }
    void put(int code) {
        mAccumulator |= quint32(code) << mBits;
        mBits += mCodeSize;
        while (mBits >= 8) {
            mBlock.append(char(mAccumulator & 0xff));
            mAccumulator >>= 8;
            mBits -= 8;
            if (mBlock.size() == 255)
                flushBlock();
        }
        if (mNext >= (1 << mCodeSize) && mCodeSize < 12)
            ++mCodeSize;
    }
    void flushBlock() {
        if (mBlock.isEmpty())
            return;
        mOut.append(char(mBlock.size()));
        mOut.append(mBlock);
        mBlock.clear();
    }

    QByteArray& mOut;
    QByteArray mBlock;
    // The strings so far, each a known code followed by a pixel, in a table small enough to stay
    // in the cache: twice the codes there can be, with open addressing.
    static constexpr int kHashBits = 13;
    static constexpr quint32 kHashSize = 1u << kHashBits;
    static constexpr quint32 kHashFactor = 2654435761u; // Knuth's multiplicative hash
    static constexpr quint32 kEmpty = 0xffffffffu;
    quint32 mKeys[kHashSize];
    quint16 mCodes[kHashSize];
    quint32 mAccumulator = 0;
    int mBits = 0;
    int mMinCodeSize;
    int mCodeSize = 0;
    int mClear = 0;
    int mEnd = 0;
    int mNext = 0;
};

void putImageBlock(QByteArray& out, const QRect& rect, const liq_palette* palette, const uint8_t* indices,
                   size_t count) {
    int bits = 1;
    while ((1u << bits) < palette->count)
        ++bits;
    out.append(char(0x2c));
    TavAV::putLe16(out, quint32(rect.x()));
    TavAV::putLe16(out, quint32(rect.y()));
    TavAV::putLe16(out, quint32(rect.width()));
    TavAV::putLe16(out, quint32(rect.height()));
    out.append(char(0x80 | (bits - 1))); // a local colour table of 2^bits entries
    for (int i = 0; i < (1 << bits); ++i) {
        const bool used = i < int(palette->count);
        out.append(char(used ? palette->entries[i].r : 0));
        out.append(char(used ? palette->entries[i].g : 0));
        out.append(char(used ? palette->entries[i].b : 0));
    }
    const int minCodeSize = std::max(2, bits);
    out.append(char(minCodeSize));
    LzwWriter lzw(out, minCodeSize);
    lzw.encode(indices, count);
    lzw.finish();
}

class GifFormat : public TavAV::AnimationFormat {
public:
    GifFormat(int fps, int quality)
        : mFps(fps)
        , mQuality(std::clamp(quality, 0, 100)) {}

    /// Readers show a delay below two hundredths as a tenth of a second: a frame that would
    /// end the picture before it sooner than that is left out, and that picture lasts longer.
    bool showsFrame(qint64 frame, qint64 lastShown) const override {
        return TavAV::frameEnd(frame, mFps, 100) - TavAV::frameEnd(lastShown, mFps, 100) >= kShortestDelay;
    }

    /// The pixels as the quantizer takes them and their palette indices (5), and the quantizer's
    /// own copy in floating point with its dithering and edge maps (about 20): measured, a
    /// 1920 x 1080 export took 52 MB a worker.
    int workBytesPerPixel() const override { return 26; }

    bool encode(const QImage& current, const QImage& previous, const QRect& rect, TavAV::EncodedPicture& out,
                QString& error) const override {
#ifdef _OPENMP
        // The quantizer would start a team of threads on every core from every worker, and they
        // spin between pictures: the pipeline's workers already keep the cores busy.
        omp_set_num_threads(1);
#endif
        const int width = rect.width();
        const int height = rect.height();
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        bool anyTransparent = false;
        for (int y = 0; y < height; ++y) {
            const auto* now = reinterpret_cast<const QRgb*>(current.constScanLine(rect.y() + y)) + rect.x();
            const QRgb* before =
                previous.isNull()
                    ? nullptr
                    : reinterpret_cast<const QRgb*>(previous.constScanLine(rect.y() + y)) + rect.x();
            uint8_t* line = rgba.data() + size_t(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                const QRgb p = now[x];
                line[4 * x] = uint8_t(qRed(p));
                line[4 * x + 1] = uint8_t(qGreen(p));
                line[4 * x + 2] = uint8_t(qBlue(p));
                // What did not change shows through from the picture before.
                const bool same = before && before[x] == p;
                line[4 * x + 3] = same ? 0 : 255;
                anyTransparent |= same;
            }
        }
        LiqAttr attr;
        liq_set_speed(attr.p, 8);
        liq_set_quality(attr.p, 0, paletteQuality(mQuality));
        LiqImage image;
        image.p = liq_image_create_rgba(attr.p, rgba.data(), width, height, 0);
        LiqResult result;
        if (!image.p || liq_image_quantize(image.p, attr.p, &result.p) != LIQ_OK) {
            error = QStringLiteral("Cannot find a palette for a picture");
            return false;
        }
        liq_set_dithering_level(result.p, 1.0f);
        std::vector<uint8_t> indices(size_t(width) * height);
        if (liq_write_remapped_image(result.p, image.p, indices.data(), indices.size()) != LIQ_OK) {
            error = QStringLiteral("Cannot map a picture to its palette");
            return false;
        }
        const liq_palette* palette = liq_get_palette(result.p);
        out.transparentIndex = -1;
        if (anyTransparent) {
            for (unsigned i = 0; i < palette->count; ++i) {
                if (palette->entries[i].a == 0) {
                    out.transparentIndex = int(i);
                    break;
                }
            }
        }
        putImageBlock(out.data, rect, palette, indices.data(), indices.size());
        return true;
    }

    bool begin(TavAV::OutputFile& file, QSize canvas) override {
        if (canvas.width() > 65535 || canvas.height() > 65535)
            return file.fail(
                QStringLiteral("A GIF cannot be %1x%2").arg(canvas.width()).arg(canvas.height()));
        QByteArray header("GIF89a");
        TavAV::putLe16(header, quint32(canvas.width()));
        TavAV::putLe16(header, quint32(canvas.height()));
        header.append(char(0)).append(char(0)).append(char(0)); // no global colour table
        // Loop for ever.
        header.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
        return file.write(header);
    }

    bool write(TavAV::OutputFile& file, const TavAV::EncodedPicture& picture, qint64 first,
               qint64 count) override {
        // Delays are whole hundredths: each picture ends where its last frame ends, rounded. No
        // delay is shorter than readers show: the pictures before the last have that length
        // already (showsFrame), and a last one that would be shorter lasts that long.
        qint64 delay = std::max(kShortestDelay, TavAV::frameEnd(first + count, mFps, 100) -
                                                    TavAV::frameEnd(first, mFps, 100));
        // A picture longer than the longest delay is held by pictures that change nothing.
        const auto nextPart = [&delay] {
            qint64 part = std::min<qint64>(delay, kLongestDelay);
            if (delay > part && delay - part < kShortestDelay)
                part -= kShortestDelay;
            delay -= part;
            return part;
        };
        if (!file.write(control(nextPart(), picture.transparentIndex)) || !file.write(picture.data))
            return false;
        while (delay > 0) {
            static const char kClearPixel[] = {0x2c, 0, 0, 0, 0, 1, 0, 1,    0,    char(0x80), 0,
                                               0,    0, 0, 0, 0, 2, 2, 0x44, 0x01, 0};
            if (!file.write(control(nextPart(), 0)) || !file.write(kClearPixel, sizeof kClearPixel))
                return false;
        }
        return true;
    }

    bool end(TavAV::OutputFile& file) override {
        return file.write(QByteArray(1, char(0x3b)));
    }

private:
    static QByteArray control(qint64 delay, int transparentIndex) {
        QByteArray out("\x21\xf9\x04", 3);
        // Disposal 1: the picture stays, and the next one is drawn over it.
        out.append(char((1 << 2) | (transparentIndex >= 0 ? 1 : 0)));
        TavAV::putLe16(out, quint32(delay));
        out.append(char(transparentIndex >= 0 ? transparentIndex : 0));
        out.append('\0');
        return out;
    }

    int mFps;
    int mQuality;
};

} // namespace

struct tavGifEncoder::Private {
    TavAV::AnimationEncoderState state;
};

tavGifEncoder::tavGifEncoder(const QSize& frameSize, const QString& path, int fps, int quality,
                             const QString& options)
    : d(new Private) {
    Q_UNUSED(options)
    d->state.pipeline = std::make_unique<TavAV::AnimationPipeline>(
        std::make_unique<GifFormat>(std::max(1, fps), quality), frameSize, path);
}

tavGifEncoder::~tavGifEncoder() {
    d->state.drop();
}

bool tavGifEncoder::addFrame(quint64 index, const QImage& image) {
    Q_UNUSED(index)
    return d->state.add(image);
}

bool tavGifEncoder::close() {
    return d->state.close("tavGifEncoder");
}

QString tavGifEncoder::lastError() const {
    return d->state.pipeline->error();
}

#include "platform/codec/webpEncoder.h"

#include "platform/codec/TavAnimationPipeline.h"
#include "platform/codec/TavByteWriter.h"

#include <webp/encode.h>

#include <algorithm>
#include <cmath>

namespace {

/// WebP's effort, 0..6: its default balance of size and time.
constexpr int kMethod = 4;
constexpr int kMaxSide = 16383;
constexpr qint64 kMaxDurationMs = 0xffffff;
/// Shares of a part's pixels kept from the picture before, below which a part is encoded only
/// opaque and above which only over the picture before.
constexpr double kNeverBlendBelow = 0.65;
constexpr double kAlwaysBlendAbove = 0.85;

/// Owner of a picture's buffers and of the encoder's output.
struct Picture {
    WebPPicture p;
    Picture() { WebPPictureInit(&p); }
    ~Picture() { WebPPictureFree(&p); }
};
struct MemoryWriter {
    WebPMemoryWriter w;
    MemoryWriter() { WebPMemoryWriterInit(&w); }
    ~MemoryWriter() { WebPMemoryWriterClear(&w); }
};

QByteArray chunk(const char* type, const QByteArray& body) {
    QByteArray out(type, 4);
    TavAV::putLe32(out, quint32(body.size()));
    out.append(body);
    if (body.size() & 1)
        out.append('\0');
    return out;
}

class WebpFormat : public TavAV::AnimationFormat {
public:
    WebpFormat(int fps, int quality)
        : mFps(fps)
        , mQuality(std::clamp(quality, 0, 100)) {}

    int alignment() const override { return 2; }
    /// A step stricter than libwebp's own animation encoder judges it: 2 at quality 90, 0 at 100.
    int tolerance() const override {
        const double root = std::sqrt(mQuality / 100.0);
        return int(31 * (1 - root) + root + 0.5) - 1;
    }

    bool encode(const QImage& current, const QImage& previous, const QRect& rect, TavAV::EncodedPicture& out,
                QString& error) const override {
        // The part as it is; or, after the first picture, the part with what did not change left
        // transparent over the picture before. Which is smaller follows from the share of pixels
        // kept: on screen videos, measured, the transparent one was larger up to some two thirds
        // kept (scrolling text keeps about 0.6) and always smaller from four fifths. Only in
        // between are both encoded, and the smaller wins; each encoding is the bulk of the time.
        out.blend = false;
        if (previous.isNull())
            return encodePart(current, rect, false, out.data, error);
        QImage part = current.copy(rect).convertToFormat(QImage::Format_ARGB32);
        qint64 kept = 0;
        for (int y = 0; y < rect.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            const auto* before =
                reinterpret_cast<const QRgb*>(previous.constScanLine(rect.y() + y)) + rect.x();
            for (int x = 0; x < rect.width(); ++x) {
                if (TavAV::samePixel(before[x], line[x], tolerance())) {
                    line[x] = 0;
                    ++kept;
                } else {
                    line[x] |= 0xff000000u;
                }
            }
        }
        const double keptShare = double(kept) / (double(rect.width()) * rect.height());
        QByteArray opaque;
        if (keptShare < kAlwaysBlendAbove && !encodePart(current, rect, false, opaque, error))
            return false;
        QByteArray blended;
        if (keptShare >= kNeverBlendBelow && !encodePart(part, part.rect(), true, blended, error))
            return false;
        out.blend = !blended.isEmpty() && (opaque.isEmpty() || blended.size() < opaque.size());
        out.data = out.blend ? blended : opaque;
        return true;
    }

    bool begin(TavAV::OutputFile& file, QSize canvas) override {
        if (canvas.width() > kMaxSide || canvas.height() > kMaxSide)
            return file.fail(
                QStringLiteral("A WebP cannot be %1x%2").arg(canvas.width()).arg(canvas.height()));
        QByteArray header("RIFF");
        TavAV::putLe32(header, 0); // patched at the end
        header.append("WEBP");
        QByteArray features;
        features.append(char(0x02)); // animation
        features.append(3, '\0');
        TavAV::putLe24(features, quint32(canvas.width() - 1));
        TavAV::putLe24(features, quint32(canvas.height() - 1));
        header.append(chunk("VP8X", features));
        QByteArray animation;
        TavAV::putLe32(animation, 0xffffffff); // background: white
        TavAV::putLe16(animation, 0);          // loop for ever
        header.append(chunk("ANIM", animation));
        return file.write(header);
    }

    bool write(TavAV::OutputFile& file, const TavAV::EncodedPicture& picture, qint64 first,
               qint64 count) override {
        const qint64 duration =
            TavAV::frameEnd(first + count, mFps, 1000) - TavAV::frameEnd(first, mFps, 1000);
        QByteArray frame;
        TavAV::putLe24(frame, quint32(picture.rect.x() / 2));
        TavAV::putLe24(frame, quint32(picture.rect.y() / 2));
        TavAV::putLe24(frame, quint32(picture.rect.width() - 1));
        TavAV::putLe24(frame, quint32(picture.rect.height() - 1));
        TavAV::putLe24(frame, quint32(std::min(duration, kMaxDurationMs)));
        // Disposal none: the picture stays. Without blending it replaces what it covers.
        frame.append(char(picture.blend ? 0x00 : 0x02));
        mAnyAlpha |= picture.blend;
        frame.append(picture.data);
        return file.write(chunk("ANMF", frame));
    }

    bool end(TavAV::OutputFile& file) override {
        QByteArray size;
        TavAV::putLe32(size, quint32(file.position() - 8));
        // The features say whether any picture has transparency.
        constexpr qint64 kFeatureFlags = 20;
        return file.patch(4, size) &&
               (!mAnyAlpha || file.patch(kFeatureFlags, QByteArray(1, char(0x02 | 0x10))));
    }

private:
    /// One still WebP of rect of image, without the file's own header.
    bool encodePart(const QImage& image, const QRect& rect, bool withAlpha, QByteArray& out,
                    QString& error) const {
        WebPConfig config;
        if (!WebPConfigInit(&config)) {
            error = QStringLiteral("The WebP library does not match its headers");
            return false;
        }
        config.quality = float(mQuality);
        config.method = kMethod;
        // Transparent pixels may take any colour that codes well; the alpha itself stays exact.
        config.exact = 0;
        config.alpha_quality = 100;
        Picture picture;
        picture.p.width = rect.width();
        picture.p.height = rect.height();
        // Qt's 32-bit pixels are B, G, R, A in memory.
        const uint8_t* start = image.constScanLine(rect.y()) + rect.x() * 4;
        MemoryWriter writer;
        picture.p.writer = WebPMemoryWrite;
        picture.p.custom_ptr = &writer.w;
        const int stride = int(image.bytesPerLine());
        const int imported = withAlpha ? WebPPictureImportBGRA(&picture.p, start, stride)
                                       : WebPPictureImportBGRX(&picture.p, start, stride);
        if (!imported || !WebPEncode(&config, &picture.p)) {
            error = QStringLiteral("Cannot encode a WebP picture (error %1)").arg(picture.p.error_code);
            return false;
        }
        if (writer.w.size < 12) {
            error = QStringLiteral("The WebP encoder gave no picture");
            return false;
        }
        const char* bytes = reinterpret_cast<const char*>(writer.w.mem);
        size_t at = 12;
        while (at + 8 <= writer.w.size) {
            const quint32 length = quint32(uint8_t(bytes[at + 4])) | quint32(uint8_t(bytes[at + 5])) << 8 |
                                   quint32(uint8_t(bytes[at + 6])) << 16 |
                                   quint32(uint8_t(bytes[at + 7])) << 24;
            const size_t whole = 8 + size_t(length) + (length & 1);
            if (at + whole > writer.w.size)
                break;
            if (QByteArray::fromRawData(bytes + at, 4) != "VP8X")
                out.append(bytes + at, int(whole));
            at += whole;
        }
        return true;
    }

    int mFps;
    int mQuality;
    bool mAnyAlpha = false;
};

} // namespace

struct webpEncoder::Private {
    TavAV::AnimationEncoderState state;
};

webpEncoder::webpEncoder(const QSize& frameSize, const QString& path, int fps, int quality,
                         const QString& options)
    : d(new Private) {
    Q_UNUSED(options)
    d->state.pipeline = std::make_unique<TavAV::AnimationPipeline>(
        std::make_unique<WebpFormat>(std::max(1, fps), quality), frameSize, path);
}

webpEncoder::~webpEncoder() {
    d->state.drop();
}

bool webpEncoder::addFrame(quint64 index, const QImage& image) {
    Q_UNUSED(index)
    return d->state.add(image);
}

bool webpEncoder::close() {
    return d->state.close("webpEncoder");
}

QString webpEncoder::lastError() const {
    return d->state.pipeline->error();
}

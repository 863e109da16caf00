/*
 * Converts between Qt pictures and libav frames, in both directions. Towards the encoder, a
 * picture becomes 4:2:0 planes through libyuv, and its edge is repeated to fill a larger frame.
 * From the decoder, the frame's matrix and range tags choose the libyuv constants; a tag or pixel
 * format that libyuv isn't used for, or a failed call, falls through to swscale, whose context the
 * caller keeps between frames.
 */
#include "platform/codec/TavFrameColour.h"

#include <libyuv.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace TavAV {

namespace {

// These three formats share one 32-bit layout, so the picture is returned without copying its
// pixels. A null picture stays null, and the caller rejects it.
QImage asArgb(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

/// The conversion constants for a tag, or null when libyuv has none for it.
const libyuv::YuvConstants* yuvConstants(AVColorSpace matrix, AVColorRange range) {
    // An unspecified range counts as limited.
    const bool full = range == AVCOL_RANGE_JPEG;
    switch (matrix) {
    case AVCOL_SPC_BT709:
        return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_UNSPECIFIED:
        return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    default:
        return nullptr;
    }
}

// Unlike yuvConstants(), this has an answer for every tag: unknown ones get BT.601.
int swsMatrix(AVColorSpace matrix) {
    switch (matrix) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    default:
        return SWS_CS_ITU601;
    }
}

} // namespace

// Writes into planes that the frame must already own. The frame may be larger than the picture,
// never smaller; false means that it can't be used as a picture, though some planes may have been
// written.
bool imageToI420(const QImage& image, AVFrame* frame) {
    const QImage source = asArgb(image);
    const int width = source.width();
    const int height = source.height();
    // Past this check the picture has at least one row and column, which the edge copies below
    // rely on.
    if (source.isNull() || width > frame->width || height > frame->height ||
        frame->format != AV_PIX_FMT_YUV420P)
        return false;
    uint8_t* y = frame->data[0];
    uint8_t* u = frame->data[1];
    uint8_t* v = frame->data[2];
    const int yStride = frame->linesize[0];
    if (libyuv::ARGBToI420(source.constBits(), int(source.bytesPerLine()), y, yStride, u, frame->linesize[1],
                           v, frame->linesize[2], width, height) != 0)
        return false;
    // Chroma already covers the padding (odd sizes round up); luma repeats the edge.
    if (width < frame->width) {
        // A picture 5 wide in a frame 6 wide: column 5 repeats column 4.
        for (int row = 0; row < height; ++row) {
            uint8_t* line = y + row * yStride;
            std::memset(line + width, line[width - 1], size_t(frame->width - width));
        }
    }
    for (int row = height; row < frame->height; ++row)
        std::memcpy(y + row * yStride, y + (height - 1) * yStride, size_t(frame->width));
    const int chromaWidth = (frame->width + 1) / 2;
    const int chromaHeight = (frame->height + 1) / 2;
    // Counted in chroma rows: height 5 fills 3 of them, so a frame 6 high needs no copy, while one
    // 8 high has 4 and row 3 repeats row 2.
    for (int plane = 1; plane <= 2; ++plane) {
        for (int row = (height + 1) / 2; row < chromaHeight; ++row)
            std::memcpy(frame->data[plane] + row * frame->linesize[plane],
                        frame->data[plane] + ((height + 1) / 2 - 1) * frame->linesize[plane],
                        size_t(chromaWidth));
    }
    return true;
}

// The picture is the top left part of the frame, of the given size. cache must point to a context
// or to null; it may be replaced here, and the caller frees it in the end.
QImage frameToImage(const AVFrame* frame, QSize size, SwsContext** cache, PicturePool* pool) {
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return {};
    // An invalid size, or one beyond the frame, means the whole frame.
    if (!size.isValid() || size.width() > frame->width || size.height() > frame->height)
        size = QSize(frame->width, frame->height);
    QImage image = pool ? pool->take(size, QImage::Format_RGB32) : QImage(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int width = size.width();
    const int height = size.height();
    const auto format = AVPixelFormat(frame->format);
    AVColorRange range = frame->color_range;
    // The YUVJ formats are full range by definition, whatever the frame's range field says.
    if (format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ422P)
        range = AVCOL_RANGE_JPEG;
    const libyuv::YuvConstants* constants = yuvConstants(frame->colorspace, range);
    uint8_t* out = image.bits();
    const int outStride = int(image.bytesPerLine());
    // Stays -1 when no conversion below applies, which leads to swscale.
    int result = -1;
    if (constants) {
        switch (format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            result = libyuv::I420ToARGBMatrix(frame->data[0], frame->linesize[0], frame->data[1],
                                              frame->linesize[1], frame->data[2], frame->linesize[2], out,
                                              outStride, constants, width, height);
            break;
        case AV_PIX_FMT_YUV444P:
        case AV_PIX_FMT_YUVJ444P:
            result = libyuv::I444ToARGBMatrix(frame->data[0], frame->linesize[0], frame->data[1],
                                              frame->linesize[1], frame->data[2], frame->linesize[2], out,
                                              outStride, constants, width, height);
            break;
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P:
            result = libyuv::I422ToARGBMatrix(frame->data[0], frame->linesize[0], frame->data[1],
                                              frame->linesize[1], frame->data[2], frame->linesize[2], out,
                                              outStride, constants, width, height);
            break;
        case AV_PIX_FMT_NV12:
            result = libyuv::NV12ToARGBMatrix(frame->data[0], frame->linesize[0], frame->data[1],
                                              frame->linesize[1], out, outStride, constants, width, height);
            break;
        default:
            break;
        }
    }
    if (result == 0)
        return image;

    *cache = sws_getCachedContext(*cache, frame->width, frame->height, format, frame->width, frame->height,
                                  AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    // The call above reuses the context while size and format stay the same, and otherwise frees
    // it and makes another.
    if (!*cache)
        return {};
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // RGB sources have no YUV matrix to set.
    if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB)) {
        const int* coefficients = sws_getCoefficients(swsMatrix(frame->colorspace));
        int* inverse = nullptr;
        int* table = nullptr;
        int srcRange = 0;
        int dstRange = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        // Reads the current settings first, so that only the source matrix and the two ranges
        // change; the output is always full range.
        if (sws_getColorspaceDetails(*cache, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                     &saturation) >= 0) {
            sws_setColorspaceDetails(*cache, coefficients, range == AVCOL_RANGE_JPEG ? 1 : 0, table, 1,
                                     brightness, contrast, saturation);
        }
    }
    // The scaler writes whole frame rows; a cropped picture gets them through a scratch picture.
    const bool whole = size == QSize(frame->width, frame->height);
    QImage scratch;
    // For example, 1920x1080 out of a frame of 1920x1088: all 1088 rows go to the scratch picture
    // and the top 1080 are copied out.
    if (!whole) {
        scratch = QImage(frame->width, frame->height, QImage::Format_RGB32);
        if (scratch.isNull())
            return {};
    }
    QImage& target = whole ? image : scratch;
    uint8_t* dst[4] = {target.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(target.bytesPerLine()), 0, 0, 0};
    // Returns the number of rows written; fewer than the frame's means failure.
    if (sws_scale(*cache, frame->data, frame->linesize, 0, frame->height, dst, dstStride) != frame->height)
        return {};
    return whole ? image : scratch.copy(0, 0, width, height);
}

} // namespace TavAV

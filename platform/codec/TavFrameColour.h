#pragma once

// Colour conversion between Qt's pictures and the planar pictures of the video codecs.
//
// Pictures are written in BT.601, limited range, since that is the matrix of the fast RGB to 4:2:0
// conversion; the files are tagged so. A picture that is read follows the tag of its file.

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/codec/TavPicturePool.h"

#include <QImage>

namespace TavAV {

/// The colour description written into every video file that this library makes.
struct ColourTag {
    AVColorSpace matrix = AVCOL_SPC_SMPTE170M;
    AVColorPrimaries primaries = AVCOL_PRI_BT709;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_IEC61966_2_1;
    AVColorRange range = AVCOL_RANGE_MPEG;
};

/// Fills a 4:2:0 frame (of even size, at least the picture's) from a picture. The picture's
/// alpha is ignored; rows and columns beyond the picture repeat its last ones, so the padding
/// of an odd size does not bleed a colour into the edge.
bool imageToI420(const QImage& image, AVFrame* frame);

/// Converts a decoded frame of any software pixel format into an opaque picture of the given
/// size (at most the frame's; a smaller one crops from the top left), obeying the frame's
/// matrix and range. An untagged frame is taken as BT.601, the matrix that writers use when
/// they are told nothing. cache keeps a scaler between calls for the formats that need one;
/// pool, when given, lends the picture's buffer.
QImage frameToImage(const AVFrame* frame, QSize size, SwsContext** cache, PicturePool* pool = nullptr);

} // namespace TavAV

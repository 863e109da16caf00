#pragma once

#include "platform/codec/TavOutputFile.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

namespace TavAV {

/// One picture of an animation, encoded: the part of the canvas that changed and its bytes.
struct EncodedPicture {
    QRect rect;       ///< empty: nothing changed since the picture before
    qint64 frame = 0; ///< the frame from which it is shown
    QByteArray data;
    int transparentIndex = -1; ///< a palette entry that shows the picture before, or -1
    bool blend = false;        ///< transparent pixels let the picture before show through
};

/// What an animation format adds to the pipeline.
class AnimationFormat {
public:
    virtual ~AnimationFormat() = default;
    /// 2 when a part must start at even coordinates.
    virtual int alignment() const { return 1; }
    /// How far a channel may move and still count as unchanged: a lossy format need not spend
    /// bits on the noise of a decoded screen video.
    virtual int tolerance() const { return 0; }
    /// Whether frame gets a picture of its own when lastShown is the frame that has the picture
    /// on show; one that does not lengthens that picture. Formats with a coarse clock drop the
    /// frames that their readers could not show for long enough.
    virtual bool showsFrame(qint64 frame, qint64 lastShown) const {
        Q_UNUSED(frame)
        Q_UNUSED(lastShown)
        return true;
    }
    /// Bytes that one worker holds for each pixel of the canvas while it encodes, beyond the
    /// pictures it is given; 0 when that is small. Where it is large, fewer pictures are encoded
    /// at once, so that memory stays bounded whatever the number of cores.
    virtual int workBytesPerPixel() const { return 0; }
    /// On any worker thread: encodes rect of current. previous is the picture shown before it
    /// (null for the first), for formats that let unchanged pixels through.
    virtual bool encode(const QImage& current, const QImage& previous, const QRect& rect, EncodedPicture& out,
                        QString& error) const = 0;
    /// On the writer thread, in this order: begin, write for each picture, end.
    virtual bool begin(OutputFile& file, QSize canvas) = 0;
    /// The picture stays from frame first (0-based) for count frames.
    virtual bool write(OutputFile& file, const EncodedPicture& picture, qint64 first, qint64 count) = 0;
    virtual bool end(OutputFile& file) = 0;
};

/// Encodes the pictures of an animation on every core and writes them, in order, as they are
/// done. The queue is bounded, and pictures that repeat the one before only lengthen it.
class AnimationPipeline {
public:
    AnimationPipeline(std::unique_ptr<AnimationFormat> format, QSize canvas, const QString& path);
    ~AnimationPipeline();
    AnimationPipeline(const AnimationPipeline&) = delete;
    AnimationPipeline& operator=(const AnimationPipeline&) = delete;

    /// Waits for room; false once the encoding failed.
    bool add(const QImage& image);
    /// Encodes and writes what is left and puts the file in place; the same answer every time.
    bool finish();
    /// Stops, and leaves the path as it was.
    void abandon();
    QString error() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// The part of b that differs from a by more than tolerance in some channel, its left and top
/// rounded down to a multiple of alignment.
QRect changedRect(const QImage& a, const QImage& b, int alignment, int tolerance = 0);

/// Whether two pixels differ by at most tolerance in each colour channel.
inline bool samePixel(quint32 a, quint32 b, int tolerance) {
    if (tolerance == 0)
        return ((a ^ b) & 0xffffffu) == 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

/// When frame n ends at fps, in units of 1/unitsPerSecond, rounded to the nearest: lengths taken
/// as differences of these never drift from the clock.
qint64 frameEnd(qint64 n, int fps, int unitsPerSecond);

} // namespace TavAV

namespace TavAV {

/// The state that the animation encoders share: a pipeline, closed once.
struct AnimationEncoderState {
    std::unique_ptr<AnimationPipeline> pipeline;
    bool closed = false;
    bool result = false;

    bool add(const QImage& image) { return !closed && pipeline->add(image); }
    /// Finishes once; logs the failure under the encoder's name.
    bool close(const char* name);
    /// Abandons the file unless it was closed.
    void drop() {
        if (!closed)
            pipeline->abandon();
    }
};

} // namespace TavAV

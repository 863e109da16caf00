#pragma once

#include "platform/codec/TavAVCodecEncoder.h"

#include <QSize>
#include <memory>

/// A looping GIF. Each picture holds only the part that changed, with a palette of its own
/// (unchanged pixels inside that part are transparent), and lasts until the end of its last
/// frame rounded to hundredths of a second, so the animation keeps time at any rate.
class TAVAVCODEC_EXPORT tavGifEncoder : public TavAVCodecEncoder {
public:
    /// quality 0..100 bounds the palettes' quality; options is unused and kept for callers.
    tavGifEncoder(const QSize& frameSize, const QString& path, int fps, int quality, const QString& options);
    ~tavGifEncoder() override;

    bool addFrame(quint64 index, const QImage& image) override;
    bool close() override;
    QString lastError() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

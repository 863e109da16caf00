#pragma once

#include "platform/codec/TavAVCodecEncoder.h"

#include <QSize>
#include <memory>

/// A looping animated WebP of lossy pictures. Each picture holds only the part that changed and
/// lasts until the end of its last frame rounded to milliseconds.
class TAVAVCODEC_EXPORT webpEncoder : public TavAVCodecEncoder {
public:
    /// quality 0..100 as WebP's own; options is unused and kept for callers.
    webpEncoder(const QSize& frameSize, const QString& path, int fps, int quality, const QString& options);
    ~webpEncoder() override;

    bool addFrame(quint64 index, const QImage& image) override;
    bool close() override;
    QString lastError() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

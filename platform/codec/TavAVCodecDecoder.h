#pragma once

#include "platform/codec/TavAVCodecExport.h"

#include <QImage>
#include <QString>
#include <memory>

/// Reads the pictures of a video file by number, in any order and exactly.
///
/// Pictures are numbered in the order they are shown, from 0. Asked for in order, the decoder
/// only decodes forward; it seeks to a key frame only to go back or far ahead. A fragmented file
/// whose writer died is read up to its last whole fragment. Colours follow the file's tag.
/// Not thread safe: one thread uses an object.
class TAVAVCODEC_EXPORT TavAVCodecDecoder {
public:
    virtual ~TavAVCodecDecoder();
    TavAVCodecDecoder(const TavAVCodecDecoder&) = delete;
    TavAVCodecDecoder& operator=(const TavAVCodecDecoder&) = delete;

    /// True when the file was opened and holds at least one picture of the decoder's codec.
    virtual bool isValid() const;
    virtual int getFrameCount() const;
    /// The picture with this number (opaque, in the file's picture size), or a null picture when
    /// the number is out of range or the file cannot be decoded there.
    virtual QImage decodeFrame(int index);
    /// Lets go of the file; the decoder is invalid afterwards.
    virtual void close();
    /// Why the decoder is invalid or the last picture failed; empty otherwise.
    QString lastError() const;

protected:
    /// Opens path with the named libav decoder, which must be of the stream's codec. A hardware
    /// device type ("vaapi", "vdpau", "cuda", or "auto" for the first that works) is tried and,
    /// when absent, replaced by software decoding.
    TavAVCodecDecoder(const QString& path, const QString& decoderName, const QString& hardwareDevice);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#pragma once

#include "platform/codec/TavAVCodecExport.h"

#include <QImage>
#include <QString>

/// Writes pictures, numbered in order from 0 and each of the frame size, into one file.
///
/// The file takes its place only when close() succeeds; until then, and after any failure, the
/// path holds what it held before. Deleting an encoder that was not closed abandons the file.
/// Calls come from one thread; the encoders may work on threads of their own.
class TAVAVCODEC_EXPORT TavAVCodecEncoder {
public:
    virtual ~TavAVCodecEncoder();
    TavAVCodecEncoder(const TavAVCodecEncoder&) = delete;
    TavAVCodecEncoder& operator=(const TavAVCodecEncoder&) = delete;

    /// Hands over the next picture; may wait while earlier ones are encoded. False once the
    /// encoding has failed.
    virtual bool addFrame(quint64 index, const QImage& image) = 0;
    /// Encodes what is left and puts the complete, non-empty file in place. False when any
    /// step failed; lastError() says which. Later calls give the same answer.
    virtual bool close() = 0;
    virtual QString lastError() const = 0;

protected:
    TavAVCodecEncoder() = default;
};

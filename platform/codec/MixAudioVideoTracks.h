#pragma once

#include "platform/codec/TavAVCodecExport.h"

#include <QList>
#include <QString>
#include <functional>

/// A sound file to mix in, trimmed to [trimStartMs, trimEndMs) of its own time; -1 leaves that
/// end as it is. When padded and trimEndMs is set, a file that ends sooner is made up with
/// silence, so that the track lasts the whole span. volume is unused and kept for callers.
struct TAVAVCODEC_EXPORT AudioTrack {
    QString path;
    double volume = 0.0;
    double trimStartMs = -1.0;
    double trimEndMs = -1.0;
    bool padded = false;
};

/// Writes outputPath: the video stream of videoPath as it is, and the tracks summed at their own
/// levels (neither divided by their number nor clipped: peaks over full scale are limited) into
/// one AAC stream. The tracks may differ in rate, sample format and channels. A track that cannot
/// be read is left out, and one that cannot be decoded to its end (a last sample frame in part
/// among them) ends where it stops: one damaged track never silences the others. progress, when
/// set, hears 0..100 on the calling thread. True only when the whole file was written, with at
/// least one track; the output path changes only then.
TAVAVCODEC_EXPORT bool MixAudioVideoTracks(const QString& videoPath, const QList<AudioTrack>& tracks,
                                           const QString& outputPath, std::function<void(int)> progress);

/// Where a mix failed: reading its video or sound, or writing the output (a full disk).
enum class MixFailure { None, Input, Output };

/// The same, telling where it failed.
TAVAVCODEC_EXPORT bool MixAudioVideoTracks(const QString& videoPath, const QList<AudioTrack>& tracks,
                                           const QString& outputPath, std::function<void(int)> progress,
                                           MixFailure& failure);
/// The same, also telling why it failed.
TAVAVCODEC_EXPORT bool MixAudioVideoTracks(const QString& videoPath, const QList<AudioTrack>& tracks,
                                           const QString& outputPath, std::function<void(int)> progress,
                                           MixFailure& failure, QString& error);

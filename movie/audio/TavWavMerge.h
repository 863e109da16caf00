#pragma once

#include "platform/utils/TavFolder.h"

#include <QString>
#include <QStringList>

/// Joins WAV segments into one file, block by block, for both sound sources. The segments are
/// removed only once the joined file is known to be whole; otherwise they stay for a later attempt.
namespace TavWavMerge {

/// The log texts of one source.
struct Texts {
    const char* nothingToMerge;
    const char* renameFailed;
    const char* cannotOpenTarget;
    const char* cannotOpenSegment;
    const char* segmentTooShort;
    const char* firstHeaderUnreadable;
    const char* formatMismatch;
    const char* removeFailed;
    const char* cannotOpenResult;
    const char* cannotReadResultHeader;
    const char* resultInvalid;
    const char* segmentsLeft; ///< null: leftover segments are not looked for
};
const Texts& systemAudioTexts();
const Texts& microphoneTexts();

/// Largest block copied at once.
constexpr qint64 kBlockSize = 1048576;

/// Merges segments in order into target (created or overwritten). True when target is whole.
bool merge(const QStringList& segments, const QString& target, const Texts& texts);
/// The same inside folder, by name: the target is made anew, and only regular files of one name
/// are read and renamed (TavFolder).
bool merge(const TavFolder& folder, const QStringList& segments, const QString& targetName,
           const Texts& texts);

} // namespace TavWavMerge

#pragma once

#include <QString>

/// The texts of the record time label, the play time label and the play bar.

/// The text "-m:ss" of a delay (negative time) or "mm:ss" of a recorded time, in ms.
QString tavRecordTimeText(int ms);

/// "mm:ss" of a play time, or "mm:ss/mm:ss" with a duration above 0, both truncated to seconds.
QString tavPlayTimeText(qint64 playTimeMs, qint64 durationMs);

/// "mm:ss/mm:ss" of a play time and a duration in ms, each rounded to the nearest second.
QString tavPlayBarTimeText(qint64 playTimeMs, qint64 durationMs);

#pragma once

#include "movie/record/TavRecordTrack.h"

class TavRecordKeyboardTrackPrivate;

/// Records key presses and releases with the logic frame at which they came, and writes the key
/// log "keyboard.keymeta" at stop. The user may switch capture off and on while recording; each
/// switch is kept as a marker. A pause releases the hook; a resume takes it up again unless the
/// user had switched capture off.
class TavRecordKeyboardTrack : public TavRecordTrack {
    Q_OBJECT
public:
    TavRecordKeyboardTrack(const QRect& area, const TavFolder& folder, QObject* unused = nullptr);
    ~TavRecordKeyboardTrack() override;

    /// Called on the manager's thread while recording.
    void enableKeyRecording();
    void disableKeyRecording();

    void onFrame(int frame) override;
    void start() override;
    void pause() override;
    void stop(qint64 frames, qint64 durationMs) override;

private:
    TavRecordKeyboardTrackPrivate* d;
};

#pragma once

#include "movie/record/TavRecordTrack.h"

class TavRecordMouseTrackPrivate;

/// Records what the mouse does over the area: the cursor sampled on every logic frame, clicks,
/// releases and wheel turns as they come from the global hook. The hook stays on through a pause,
/// so clicks of a pause are kept with the last frame before it.
class TavRecordMouseTrack : public TavRecordTrack {
    Q_OBJECT
public:
    /// The hook types of the mouse: buttons, moves and wheel.
    static constexpr int kMouseHookType = 14;

    TavRecordMouseTrack(const QRect& area, const TavFolder& folder, QObject* unused = nullptr);
    ~TavRecordMouseTrack() override;

    /// Whether clicks, releases and wheel turns are recorded; may change at any time.
    void setMouseActionsEnabled(bool enabled);

    void onFrame(int frame) override;
    void start() override;
    void stop(qint64 frames, qint64 durationMs) override;
    void setArea(const QRect& area) override;

private:
    TavRecordMouseTrackPrivate* d;
};

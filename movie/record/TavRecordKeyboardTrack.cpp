#include "movie/record/TavRecordKeyboardTrack.h"

#include "movie/format/TavKeyLogFile.h"
#include "movie/format/TavRecordFolder.h"
#include "platform/input/TavKeyMouse.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

/// The keyboard track's state, and the hook whose callback feeds it.
class TavRecordKeyboardTrackPrivate : public TavKeyMouseHook {
public:
    ~TavRecordKeyboardTrackPrivate() override { setHookType(TavHookOff); }

    bool OnKeyboardEvent(TavKeyboardEvent event) override {
        QMutexLocker lock(&mutex);
        if (recording)
            events.append({event.key, quint8(event.kind == 1 ? 1 : 0), currentFrame});
        return false;
    }

    /// Switches the hook; never with the mutex held, since the callback takes it.
    void switchHook(bool on) { setHookType(on ? TavHookKeyboard : TavHookOff); }

    /// Pause or stop: no more keys are kept, and the hook is released.
    void endRecording(bool pausing) {
        bool switchOff = false;
        {
            QMutexLocker lock(&mutex);
            recording = false;
            paused = pausing;
            switchOff = hookOn;
            hookOn = false;
        }
        if (switchOff)
            switchHook(false);
    }

    QString folder;
    QSize area;
    QMutex mutex;
    QVector<TavKeyRecord> events;
    bool recording = false;
    bool paused = false;
    bool hookOn = false;
    bool userDisabled = false; ///< the user switched capture off; a resume leaves it off
    int currentFrame = 0;
};

TavRecordKeyboardTrack::TavRecordKeyboardTrack(const QRect& area, const TavFolder& folder, QObject*)
    : TavRecordTrack(area, folder)
    , d(new TavRecordKeyboardTrackPrivate) {
    d->folder = folder.path();
    d->area = area.size();
}

TavRecordKeyboardTrack::~TavRecordKeyboardTrack() {
    delete d;
}

void TavRecordKeyboardTrack::enableKeyRecording() {
    {
        QMutexLocker lock(&d->mutex);
        if (!d->recording) {
            qWarning().noquote() << "TavRecordKeyboardTrack: 无法启用钩子 - 未在录制状态";
            return;
        }
        d->userDisabled = false;
        if (d->hookOn)
            return;
        d->hookOn = true;
    }
    d->switchHook(true);
    QMutexLocker lock(&d->mutex);
    d->events.append({0, 1, d->currentFrame});
}

void TavRecordKeyboardTrack::disableKeyRecording() {
    {
        QMutexLocker lock(&d->mutex);
        d->userDisabled = true;
        if (!d->hookOn)
            return;
        d->events.append({0, 0, d->currentFrame});
        d->hookOn = false;
    }
    d->switchHook(false);
}

void TavRecordKeyboardTrack::onFrame(int frame) {
    QMutexLocker lock(&d->mutex);
    d->currentFrame = frame;
}

void TavRecordKeyboardTrack::start() {
    bool switchOn = false;
    {
        QMutexLocker lock(&d->mutex);
        if (d->paused) {
            d->paused = false;
        } else {
            d->events.clear();
            d->userDisabled = false;
        }
        d->recording = true;
        switchOn = !d->hookOn && !d->userDisabled;
        d->hookOn = d->hookOn || switchOn;
    }
    if (switchOn)
        d->switchHook(true);
}

void TavRecordKeyboardTrack::pause() {
    d->endRecording(true);
}

void TavRecordKeyboardTrack::stop(qint64, qint64) {
    d->endRecording(false);
    QVector<TavKeyRecord> events;
    {
        QMutexLocker lock(&d->mutex);
        events = d->events;
        d->events.clear();
    }
    QString error;
    if (!mFiles.write(TavRecordFolder::kKeyLogFile, TavKeyLogFile::toBytes(events, d->area), &error))
        qWarning().noquote() << "TavRecordKeyboardTrack: 无法写入文件:" << error;
}

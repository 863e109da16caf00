#pragma once

#include "platform/utils/TavFolder.h"

#include <QObject>
#include <QRect>
#include <QString>

/// A track of a recording: it hears of every logic frame, is started, paused and stopped, and
/// writes its files into its folder at stop, through the folder's descriptor (TavFolder), never
/// by path. Record tracks report failures in the log only.
class TavRecordTrack : public QObject {
    Q_OBJECT
public:
    TavRecordTrack(const QRect& area, const TavFolder& folder);
    ~TavRecordTrack() override;

    /// A logic frame has come.
    virtual void onFrame(int frame);
    /// Start or resume.
    virtual void start();
    virtual void pause();
    /// Writes the track's files.
    virtual void stop(qint64 frames, qint64 durationMs) = 0;
    /// Later frames follow the new area.
    virtual void setArea(const QRect& area);

    QRect area() const { return mArea; }
    QString folder() const { return mFolder; }

protected:
    QRect mArea;
    QString mFolder;
    TavFolder mFiles;
};

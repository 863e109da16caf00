#pragma once

#include <QObject>
#include <QString>

class QPainter;

/// One track of a loaded recording: brought to a logic frame, then painted into the export image.
/// A track that failed to load keeps the reason in errorText().
class TavPlaybackTrack : public QObject {
    Q_OBJECT
public:
    TavPlaybackTrack(const QString& name, const QString& folder);
    ~TavPlaybackTrack() override;

    virtual void setFrame(int logicFrame) = 0;
    virtual void paint(QPainter* painter) = 0;
    /// The next logic frame at which the picture changes, -1 for none.
    virtual int nextChangeFrame() = 0;
    virtual bool isVisible() const;

    QString errorText() const { return mError; }
    QString trackName() const { return mName; }
    QString folder() const { return mFolder; }

protected:
    void setErrorText(const QString& error) { mError = error; }

private:
    QString mError;
    QString mName;
    QString mFolder;
};

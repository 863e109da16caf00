#pragma once

#include "notification/TavNotificationExport.h"

#include <QFrame>
#include <QString>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScreen;
class QTimer;

/// A short message strip that fades in, stays for a while, fades out and deletes itself. Inside a
/// parent it is an overlay centred near the parent's top; without one, a top-most window centred
/// near the top of the screen under the cursor. GUI thread only.
class TAVNOTIFICATION_EXPORT TavToastsMessage : public QFrame {
    Q_OBJECT
    Q_PROPERTY(double customOpacity READ customOpacity WRITE setCustomOpacity)
public:
    struct Params {
        /// 0 success, 1 message, 2 warning, 3 error; any other value shows as 1.
        int type = 1;
        QString text;
        /// Auto-close delay in ms; <= 0 never closes by itself, and exactly 0 forces the close button.
        int durationMs = 2000;
        bool showClose = false;
        /// Kept for the callers; the toast never reads it.
        bool spareFlag = false;
    };

    TavToastsMessage(Params params, QWidget* parent);
    ~TavToastsMessage() override;

    /// Creates a toast that owns itself, shows it, fades it in and starts its timer.
    static void showMessage(Params params, QWidget* parent);

    /// Shows a toast built with the constructor: fade in, then the timer when durationMs > 0.
    void popup();
    /// Fades out as a manual close (also the close button's slot).
    void closeToast();
    /// Keeps the toast on this screen and places it again.
    void setDisplayScreen(QScreen* screen);

signals:
    /// The fade-out after the timer (or any fade-out not started by closeToast) ended.
    void sigMessageAutoClosed();
    /// The fade-out started by closeToast ended.
    void sigMessageManuallyClosed();

private slots:
    void onAutoCloseTimeout();
    void onFadeOutFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fadeIn();
    void fadeOut();
    void updateQSS();
    double customOpacity() const;
    void setCustomOpacity(double opacity);

    Params mParams;
    QHBoxLayout* mLayout = nullptr;
    QFrame* mMainFrame = nullptr;
    QHBoxLayout* mFrameLayout = nullptr;
    QLabel* mLblMessage = nullptr;
    QPushButton* mBtnClose = nullptr;
    QTimer* mTimer = nullptr;
    QPropertyAnimation* mAnimation = nullptr;
    QGraphicsOpacityEffect* mOpacityEffect = nullptr;
    double mPixelRatio = 1.0;
    double mCustomOpacity = 1.0;
    bool mManualClose = false;
    QScreen* mScreen = nullptr;
};

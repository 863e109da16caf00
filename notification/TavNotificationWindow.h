#pragma once

#include "notification/TavNotificationExport.h"

#include <QMainWindow>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <functional>

class QPropertyAnimation;
class TavNotificationForm;

/// What a corner notification shows and whom it calls back.
struct TAVNOTIFICATION_EXPORT TavNotificationParams {
    QString title = QObject::tr("Tavro Notification");
    QString message;
    /// Auto-close delay in ms; a value > 0 replaces the window's interval (4000 ms at first).
    int autoCloseMs = -1;
    /// The main button shows only when this is set.
    std::function<void()> onMainButton;
    QString mainButtonText;
    /// Null means the application's window icon.
    QPixmap icon;
    /// The user closed the notification (the x icon or Close).
    std::function<void()> onClosed;
    /// The notification closed by its timer.
    std::function<void()> onTimeout;
};

/// How a corner notification ended.
enum class NotificationCloseType {
    ByUser = 0,
    ByTimeout = 1,
    ByMainButton = 2,
};

/// Shows the corner notification, reusing the live one when there is one.
TAVNOTIFICATION_EXPORT void TavNotificationShow(TavNotificationParams params);
/// Closes a live notification at once, without callbacks, then blocks the calling thread 100 ms.
TAVNOTIFICATION_EXPORT void TavNotificationClear();
/// A notification is alive and visible (false while one fades out).
TAVNOTIFICATION_EXPORT bool TavNotificationExists();

/// The corner notification's window: it slides in at the top-right (or, above a task bar, the
/// bottom-right) corner of the primary screen, plays the notification sound and closes by itself
/// unless the cursor rests on it. Each callback runs at most once. GUI thread only.
class TAVNOTIFICATION_EXPORT TavNotificationWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TavNotificationWindow(QWidget* parent = nullptr);
    ~TavNotificationWindow() override;

    /// Takes the parameters, plays the sound, places the window and starts its timer.
    void applyParams(const TavNotificationParams& params);
    /// Closes the notification as a press of the main button, then calls onMainButton.
    void onBtnMainClicked();
    /// Style and sizes for the pixel ratio under the cursor; once, at construction.
    void updateQSS();

public slots:
    void showAnimated();
    void closeAnimated();
    void closeAnimated(NotificationCloseType closeType);
    void closeImmediately();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    /// Ends the notification's life as a live one: flag, timer, the global pointer.
    bool beginClosing();

    /// The widgets and the drag state.
    TavNotificationForm* ui = nullptr;
    double mPixelRatio = 1.0;
    TavNotificationParams mParams;
    QTimer mTimer;
    QPropertyAnimation* mFadeOut = nullptr;
    QPropertyAnimation* mSlideIn = nullptr;
    bool mClosing = false;
};

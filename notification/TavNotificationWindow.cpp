/*
 * Keeps at most one live corner notification and lets free functions show, clear and query it.
 * TavNotificationShow() reuses the live window or creates one; applyParams() fills it, plays the
 * sound, places it and starts the auto-close timer. Both ways of closing pass through
 * beginClosing(), which lets the first caller through and clears gLiveWindow, so a notification
 * shown during a fade-out gets a new window. The window deletes itself once closed, which is why
 * the shared pointer is a QPointer.
 */
#include "notification/TavNotificationWindow.h"

#include "notification/TavMessagePanel.h"
#include "notification/TavNotificationCorner.h"
#include "notification/TavWindowDrag.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/system/TavSystemUtils.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QString kDevelopmentSheet =
    QStringLiteral("./ThirdParty/TavNotification/res/TavNotificationWindow.qss");
const QString kResourceSheet = QStringLiteral(":/TavNotification/TavNotificationWindow.qss");
const QChar kCloseGlyph(0xE62E);
// Applies until a notification brings a positive autoCloseMs of its own.
const int kDefaultIntervalMs = 4000;
const int kFadeOutMs = 200;
const int kSlideInMs = 250;
const unsigned long kClearPauseMs = 100;

/// The live notification; cleared as soon as it begins to close.
QPointer<TavNotificationWindow> gLiveWindow;

} // namespace

/// The window's widgets: the shared panel, and a button row of a main and a close button.
class TavNotificationForm : public TavMessagePanel {
public:
    QPushButton* btnMain = nullptr;
    QPushButton* btnClose = nullptr;
    TavWindowDrag drag;

    void setupUi(TavNotificationWindow* window) {
        if (window->objectName().isEmpty())
            window->setObjectName(QStringLiteral("TavNotificationWindow"));
        window->resize(454, 212);
        setupPanel(window);

        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnMain = new QPushButton(centralwidget);
        btnMain->setObjectName(QStringLiteral("btnMain"));
        btnMain->setProperty("MainButton", QStringLiteral("1"));
        horizontalLayout_2->addWidget(btnMain);
        btnClose = new QPushButton(centralwidget);
        btnClose->setObjectName(QStringLiteral("btnClose"));
        horizontalLayout_2->addWidget(btnClose);
        // The main window takes ownership of the panel and lays it out; there is no outer layout
        // as in the message box.
        window->setCentralWidget(centralwidget);

        retranslateUi(window);
        // closeAnimated() is overloaded, so the version without arguments is picked explicitly; it
        // closes as ByUser and thus runs onClosed.
        QObject::connect(btnCloseIcon, &QPushButton::clicked, window,
                         qOverload<>(&TavNotificationWindow::closeAnimated));
        QObject::connect(btnClose, &QPushButton::clicked, window,
                         qOverload<>(&TavNotificationWindow::closeAnimated));
    }

    void retranslateUi(QMainWindow* window) {
        window->setWindowTitle(QCoreApplication::translate("TavNotificationWindow", "MainWindow"));
        retranslatePanel("TavNotificationWindow");
        btnMain->setText(QCoreApplication::translate("TavNotificationWindow", "Main button"));
        btnClose->setText(QCoreApplication::translate("TavNotificationWindow", "Close"));
    }
};

TavNotificationWindow::TavNotificationWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new TavNotificationForm)
    , mTimer(this) {
    mTimer.setObjectName(QStringLiteral("autoCloseTimer"));
    mTimer.setSingleShot(true);
    mTimer.setInterval(kDefaultIntervalMs);
    connect(&mTimer, &QTimer::timeout, this, [this] { closeAnimated(NotificationCloseType::ByTimeout); });

    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    // The notification appears without taking the keyboard focus from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // close() schedules the deletion, so nobody has to delete a window that TavNotificationShow()
    // created.
    setAttribute(Qt::WA_DeleteOnClose);

    ui->setupUi(this);
    connect(ui->btnMain, &QPushButton::clicked, this, &TavNotificationWindow::onBtnMainClicked);

    mFadeOut = new QPropertyAnimation(this, "windowOpacity", this);
    mFadeOut->setStartValue(1.0);
    mFadeOut->setEndValue(0.0);
    mFadeOut->setDuration(kFadeOutMs);
    // Qt emits finished when the fade reaches its end, not when stop() interrupts it, so
    // applyParams() can halt a fade without closing the window.
    connect(mFadeOut, &QPropertyAnimation::finished, this, &QWidget::close);

    // Stores the pixel ratio that applyParams() and showAnimated() use later.
    updateQSS();
    SetWindowTopmost(this, true, TavWindowNotification);
}

TavNotificationWindow::~TavNotificationWindow() {
    // The form only points to the widgets; Qt deletes those as children of the window.
    delete ui;
    if (gLiveWindow == this)
        gLiveWindow = nullptr;
}

void TavNotificationWindow::applyParams(const TavNotificationParams& params) {
    // A window may be reused, so the closing flag, timer, fade and opacity all go back to their
    // starting state first.
    mClosing = false;
    mTimer.stop();
    if (mFadeOut->state() == QAbstractAnimation::Running)
        mFadeOut->stop();
    setWindowOpacity(1.0);

    mParams = params;
    ui->lblTitle->setText(mParams.title);
    ui->lblText->setText(mParams.message);
    ui->btnMain->setText(mParams.mainButtonText);
    // Without a callback the main button would do nothing but close, so it is hidden.
    ui->btnMain->setVisible(bool(mParams.onMainButton));

    // The notification's own icon comes first, then the application's; with neither, the label is
    // hidden and the title moves to the left edge.
    if (mParams.icon.isNull()) {
        const QIcon appIcon = QApplication::windowIcon();
        if (!appIcon.isNull()) {
            const int side = int(20 * mPixelRatio);
            ui->lblIcon->setPixmap(appIcon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off));
            ui->lblIcon->show();
        } else {
            ui->lblIcon->hide();
        }
    } else {
        ui->lblIcon->setPixmap(mParams.icon);
        ui->lblIcon->show();
    }

    // Zero or a negative value keeps the interval that the timer already has.
    if (mParams.autoCloseMs > 0)
        mTimer.setInterval(mParams.autoCloseMs);

    // A sound that cannot be played is just logged; the notification still appears.
    switch (TavPlayNotificationSound()) {
    case TavSoundResult::Started:
        break;
    case TavSoundResult::NoSoundFolder:
        qWarning("Failed to get Windows directory.");
        break;
    case TavSoundResult::Failed:
        qWarning("Failed to play sound.");
        break;
    }

    showAnimated();
    // Counting starts together with the slide-in, so its 250 ms are part of the display time. On a
    // reused window the count starts afresh.
    mTimer.start();
}

void TavNotificationWindow::showAnimated() {
    const double r = mPixelRatio;
    const int margin = int(8 * r);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect full = screen ? screen->geometry() : QRect();

    const int width = int(350 * r);
    // The text wraps at the window's width, so its height follows that width.
    QLayout* layout = centralWidget()->layout();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : sizeHint().height();
    // For example, at ratio 1 with a screen of 1920 x 1080 and an available height of 1040, the
    // bottoms differ, so the bottom-right corner is used. The anchor is (1911, 1031); a window of
    // 350 x 150 ends with its left edge at 1562 and starts at 1911.
    const TavNotificationCorner corner = tavNotificationCorner(available, full, QSize(width, height), margin);

    // The animation exists once the window has slid in, so a reused window goes straight to its
    // end position and fits its new text without sliding again.
    if (mSlideIn) {
        if (mSlideIn->state() == QAbstractAnimation::Running)
            mSlideIn->stop();
        setGeometry(corner.end);
        return;
    }
    mSlideIn = new QPropertyAnimation(this, "geometry", this);
    mSlideIn->setEasingCurve(QEasingCurve::OutCubic);
    mSlideIn->setStartValue(corner.start);
    mSlideIn->setEndValue(corner.end);
    mSlideIn->setDuration(kSlideInMs);
    // Puts the window at the start position before TavNotificationShow() makes it visible, so it
    // does not flash up elsewhere.
    setGeometry(corner.start);
    mSlideIn->start();
}

void TavNotificationWindow::closeAnimated() {
    closeAnimated(NotificationCloseType::ByUser);
}

// The single gate for closing: true for the first caller, false for later ones until applyParams()
// resets the flag. Clearing gLiveWindow here, before any callback runs, makes a notification shown
// from a callback open its own window.
bool TavNotificationWindow::beginClosing() {
    if (mClosing)
        return false;
    mClosing = true;
    mTimer.stop();
    if (gLiveWindow == this)
        gLiveWindow = nullptr;
    return true;
}

void TavNotificationWindow::closeAnimated(NotificationCloseType closeType) {
    if (!beginClosing())
        return;
    // A callback may show or clear notifications, or delete this window: it runs from a copy,
    // and the window is touched afterwards only when it still exists.
    std::function<void()> callback;
    // ByMainButton matches neither case, because onBtnMainClicked() runs that callback itself.
    if (closeType == NotificationCloseType::ByUser)
        callback = mParams.onClosed;
    else if (closeType == NotificationCloseType::ByTimeout)
        callback = mParams.onTimeout;
    QPointer<TavNotificationWindow> self(this);
    if (callback)
        callback();
    if (!self)
        return;
    // Stops the slide so that the window fades where it stands.
    if (mSlideIn && mSlideIn->state() == QAbstractAnimation::Running)
        mSlideIn->stop();
    if (mFadeOut->state() == QAbstractAnimation::Running)
        mFadeOut->stop();
    setWindowOpacity(1.0);
    mFadeOut->start();
}

void TavNotificationWindow::onBtnMainClicked() {
    if (mClosing)
        return;
    // Closing comes first, so that a press during the fade-out is ignored and a notification
    // that the callback shows gets a window of its own.
    const std::function<void()> callback = mParams.onMainButton;
    closeAnimated(NotificationCloseType::ByMainButton);
    // Calls the local copy and touches no member afterwards, since the callback may delete the
    // window.
    if (callback)
        callback();
}

// Closes without a fade and runs none of the notification's callbacks.
void TavNotificationWindow::closeImmediately() {
    if (!beginClosing())
        return;
    if (mSlideIn && mSlideIn->state() == QAbstractAnimation::Running)
        mSlideIn->stop();
    if (mFadeOut->state() == QAbstractAnimation::Running)
        mFadeOut->stop();
    close();
}

void TavNotificationWindow::updateQSS() {
    const double r = getPixelRatio(QCursor::pos());
    mPixelRatio = r;
    const QString path = QFileInfo::exists(kDevelopmentSheet) ? kDevelopmentSheet : kResourceSheet;
    TavStyleTheme::instance()->appleStyleTo(this, {{path}, 0.0, true, 0});

    ui->lblText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->lblText->setCursor(Qt::IBeamCursor);
    ui->lblIcon->setFixedSize(int(20 * r), int(20 * r));
    ui->btnCloseIcon->setText(QString(kCloseGlyph));
    ui->btnCloseIcon->setIconSize(QSize(int(16 * r), int(16 * r)));
    const int margin = int(6 * r);
    ui->verticalLayout_2->setContentsMargins(margin, margin, margin, margin);
    ui->verticalLayout_2->setSpacing(int(4 * r));
    ui->horizontalLayout_2->setSpacing(int(8 * r));
    // A little air between the text and the buttons.
    ui->horizontalLayout_2->setContentsMargins(0, int(6 * r), 0, 0);
}

void TavNotificationWindow::enterEvent(QEvent* event) {
    // The notification stays open while the pointer is over it.
    mTimer.stop();
    QMainWindow::enterEvent(event);
}

void TavNotificationWindow::leaveEvent(QEvent* event) {
    // Gives the full interval again, not the remainder. During a fade-out the timer must stay
    // stopped.
    if (!mClosing)
        mTimer.start();
    QMainWindow::leaveEvent(event);
}

void TavNotificationWindow::mousePressEvent(QMouseEvent* event) {
    ui->drag.press(this, event);
}

void TavNotificationWindow::mouseMoveEvent(QMouseEvent* event) {
    ui->drag.move(this, event);
}

// The shape depends on the size, so it is rebuilt on each resize; at a ratio of 1.5 the corner
// radius is 6.
void TavNotificationWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const int radius = qRound(4 * mPixelRatio);
    QPainterPath visible;
    visible.addRoundedRect(QRectF(rect()), radius, radius);
    TavShapeWindow(this, visible);
}

// While a notification is live, a new one replaces its content in the same window, and the
// replaced one's callbacks are not run.
void TavNotificationShow(TavNotificationParams params) {
    if (!gLiveWindow)
        gLiveWindow = new TavNotificationWindow(nullptr);
    TavNotificationWindow* window = gLiveWindow;
    window->applyParams(params);
    window->show();
}

void TavNotificationClear() {
    if (!gLiveWindow)
        return;
    gLiveWindow->closeImmediately();
    gLiveWindow = nullptr;
    // Blocks the calling thread, so no events are handled during the pause. Without a live window
    // the function returns earlier and does not wait.
    QThread::msleep(kClearPauseMs);
}

bool TavNotificationExists() {
    // Turns false as soon as closing begins, even though the window may still be fading on the
    // screen.
    return gLiveWindow && gLiveWindow->isVisible();
}

/*
 * Builds a message strip and drives its life: the constructor prepares a hidden widget at opacity
 * 0, popup shows it and fades it in, and the timer or closeToast starts the fade-out. One
 * animation serves both fades, and its end value tells onFadeOutFinished which of them ended.
 * After a fade-out the toast closes and then reports how it ended. updateQSS applies the style
 * before it measures and places the toast, since the text's width depends on the style.
 */
#include "notification/TavToastsMessage.h"

#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavUtils.h"

#include <QCursor>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// Relative to the working directory and looked up on each updateQSS call; without this file the
// sheet in the resources serves.
const QString kDevelopmentSheet = QStringLiteral("./res/TavToastsMessage.qss");
const QString kResourceSheet = QStringLiteral(":/TavNotification/TavToastsMessage.qss");
const QChar kCloseGlyph(0xE62E);
const int kFadeMs = 300;

struct StyleClasses {
    const char* frame;
    const char* text;
};

StyleClasses styleClasses(int type) {
    switch (type) {
    case 0:
        return {"infoSuccessWiget", "infoSuccessText"};
    case 2:
        return {"infoWarningWiget", "infoWarningText"};
    case 3:
        return {"infoErrorWiget", "infoErrorText"};
    default:
        return {"infoMessageWiget", "infoMessageText"};
    }
}

} // namespace

TavToastsMessage::TavToastsMessage(Params params, QWidget* parent)
    : QFrame(parent)
    , mParams(std::move(params)) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TavToastsMessage"));
    resize(491, 70);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setWindowTitle(QCoreApplication::translate("TavToastsMessage", "Form"));
    mLayout = new QHBoxLayout(this);
    mLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    mMainFrame = new QFrame(this);
    mMainFrame->setObjectName(QStringLiteral("mainFrame"));
    mMainFrame->setFrameShape(QFrame::StyledPanel);
    mMainFrame->setFrameShadow(QFrame::Raised);
    mFrameLayout = new QHBoxLayout(mMainFrame);
    mFrameLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mLblMessage = new QLabel(mMainFrame);
    mLblMessage->setObjectName(QStringLiteral("lblMessage"));
    mLblMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mLblMessage->setText(QCoreApplication::translate("TavToastsMessage", "This is a sample toast message."));
    mFrameLayout->addWidget(mLblMessage);
    mBtnClose = new QPushButton(mMainFrame);
    mBtnClose->setObjectName(QStringLiteral("btnClose"));
    mFrameLayout->addWidget(mBtnClose);
    mLayout->addWidget(mMainFrame);

    mBtnClose->setText(QString(kCloseGlyph));
    mLblMessage->setText(mParams.text);
    mBtnClose->hide();
    // A duration of 0 starts no timer, so the button is forced on. With -1 and showClose false
    // there is neither, and the toast stays until code closes it.
    if (mParams.showClose || mParams.durationMs == 0) {
        mBtnClose->show();
        connect(mBtnClose, &QPushButton::clicked, this, &TavToastsMessage::closeToast);
    }

    setAttribute(Qt::WA_TranslucentBackground);
    if (parent) {
        setWindowFlags(Qt::WindowFlags());
    } else {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

    mTimer = new QTimer(this);
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &TavToastsMessage::onAutoCloseTimeout);

    // windowOpacity works only on top-level windows, so a toast inside a parent fades through a
    // graphics effect. Both start at 0 because popup shows the widget before fadeIn runs.
    if (parent) {
        mOpacityEffect = new QGraphicsOpacityEffect(this);
        mOpacityEffect->setOpacity(0);
        setGraphicsEffect(mOpacityEffect);
        mAnimation = new QPropertyAnimation(mOpacityEffect, "opacity", this);
    } else {
        mAnimation = new QPropertyAnimation(this, "windowOpacity", this);
        setWindowOpacity(0);
    }
    mAnimation->setDuration(kFadeMs);
    connect(mAnimation, &QPropertyAnimation::finished, this, &TavToastsMessage::onFadeOutFinished);

    const StyleClasses classes = styleClasses(mParams.type);
    mMainFrame->setProperty("class", QString::fromLatin1(classes.frame));
    mLblMessage->setProperty("class", QString::fromLatin1(classes.text));

    hide();
    setAttribute(Qt::WA_DeleteOnClose);
    updateQSS();
}

TavToastsMessage::~TavToastsMessage() {
    mTimer->stop();
    mAnimation->stop();
}

void TavToastsMessage::showMessage(Params params, QWidget* parent) {
    auto* toast = new TavToastsMessage(std::move(params), parent);
    toast->popup();
}

void TavToastsMessage::popup() {
    show();
    fadeIn();
    // The delay counts from the start of the fade-in: with 2000 ms the toast is opaque from about
    // 300 ms, begins to fade at 2000 and closes near 2300.
    if (mParams.durationMs > 0)
        mTimer->start(mParams.durationMs);
}

void TavToastsMessage::closeToast() {
    mManualClose = true;
    if (mTimer->isActive())
        mTimer->stop();
    fadeOut();
}

// The pointer is borrowed, and null returns to the screen under the cursor. For a toast inside a
// parent the screen affects only the pixel ratio, since width and place come from the parent.
void TavToastsMessage::setDisplayScreen(QScreen* screen) {
    mScreen = screen;
    updateQSS();
}

void TavToastsMessage::fadeIn() {
    if (!mAnimation)
        return;
    mAnimation->stop();
    mAnimation->setStartValue(0.0);
    mAnimation->setEndValue(1.0);
    mAnimation->start();
}

void TavToastsMessage::fadeOut() {
    if (!mAnimation)
        return;
    mAnimation->stop();
    mAnimation->setStartValue(1.0);
    mAnimation->setEndValue(0.0);
    mAnimation->start();
}

void TavToastsMessage::onAutoCloseTimeout() {
    fadeOut();
}

void TavToastsMessage::onFadeOutFinished() {
    // The fade-in ends here too, with an end value of 1, and must not close the toast.
    if (mAnimation->endValue().toDouble() != 0.0)
        return;
    // WA_DeleteOnClose deletes through the event loop, so the object still lives while the signals
    // below are emitted.
    close();
    if (mManualClose)
        emit sigMessageManuallyClosed();
    else
        emit sigMessageAutoClosed();
}

void TavToastsMessage::updateQSS() {
    QScreen* screen = mScreen;
    if (!screen)
        screen = TavScreenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double r = getPixelRatio(screen);
    mPixelRatio = r;
    const QString path = QFileInfo::exists(kDevelopmentSheet) ? kDevelopmentSheet : kResourceSheet;
    TavStyleTheme::instance()->appleStyleTo(this, {{path}, r, true, 0});
    ensurePolished();

    const QRect available = screen ? screen->availableGeometry() : QRect();
    QWidget* parent = parentWidget();
    // A parent 1000 wide allows the text 800, a screen 1920 wide allows 384: a 500-pixel line
    // stays whole in the first case and wraps at 384 in the second.
    const int cap = parent ? int(0.8 * parent->width()) : int(0.2 * available.width());
    // The label's width for one line; a longer text wraps onto further lines.
    mLblMessage->setWordWrap(false);
    // Measured with wrapping off, which a previous run left on when setDisplayScreen calls again;
    // a wrapping label would report a narrower hint.
    const int oneLine = mLblMessage->sizeHint().width();
    mLblMessage->setFixedWidth(qMin(oneLine, cap));
    mLblMessage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    mLblMessage->setWordWrap(true);

    // Takes in the new label width now instead of at a later layout event, so the size hint below
    // includes it.
    layout()->activate();
    const QSize size = sizeHint();
    int x = 0;
    int y = 0;
    // A child is placed in its parent's coordinates, a window in global ones, hence the available
    // area's offsets: on a screen 1920 wide that starts at x 1920, a toast 400 wide lands at 2680.
    if (parent) {
        x = (parent->width() - size.width()) / 2;
        y = int(0.1 * parent->height());
    } else {
        x = available.x() + (available.width() - size.width()) / 2;
        y = int(available.y() + 0.1 * available.height());
    }
    setGeometry(x, y, size.width(), size.height());
}

double TavToastsMessage::customOpacity() const {
    return mCustomOpacity;
}

void TavToastsMessage::setCustomOpacity(double opacity) {
    mCustomOpacity = opacity;
}

void TavToastsMessage::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
}

void TavToastsMessage::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (!isWindow())
        return;
    // Without a compositing manager the translucent margin would show black: keep the strip only.
    const QMargins margins = layout()->contentsMargins();
    // Follows the scale of the last updateQSS call: a ratio of 1.5 gives 6.
    const int radius = qRound(4 * mPixelRatio);
    QPainterPath visible;
    visible.addRoundedRect(QRectF(rect().marginsRemoved(margins)), radius, radius);
    TavShapeWindow(this, visible);
}

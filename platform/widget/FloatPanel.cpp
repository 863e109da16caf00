#include "platform/widget/FloatPanel.h"

#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace {

const QString kDevelopmentSheet = QStringLiteral("./res/qss/FloatPanel.qss");
const QString kResourceSheet = QStringLiteral(":/TavWidget/FloatPanelQss");
// The darkest the shadow gets right at the balloon's edge, out of 255.
const int kShadowAlpha = 44;

// True when the widget stands on the window or on a window that the window owns (a menu, a list).
bool belongsTo(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget ? widget->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == window)
            return true;
    }
    return false;
}

} // namespace

int floatPanelArrowPosition(int targetX, int width, int inset, int margin) {
    const int low = inset + margin;
    const int high = std::max(low, width - inset - margin);
    return std::clamp(targetX, low, high);
}

FloatPanelPlacement floatPanelPlacement(const QRect& anchor, const QSize& size, const QRect& available,
                                        int inset, int margin) {
    FloatPanelPlacement placement;
    const int targetX = anchor.x() + anchor.width() / 2;
    int x = targetX - size.width() / 2;
    // The arrow's tip touches the anchor; the shadow room may overlap it.
    const int belowTop = anchor.y() + anchor.height() - margin;
    const int aboveTop = anchor.y() + margin - size.height();
    const bool fitsBelow = belowTop + size.height() <= available.y() + available.height();
    const bool fitsAbove = aboveTop >= available.y();
    const bool roomierBelow = available.bottom() - anchor.bottom() >= anchor.top() - available.top();
    placement.side = (fitsBelow || (!fitsAbove && roomierBelow)) ? 1 : 0;
    const int y = placement.side == 1 ? belowTop : aboveTop;
    if (x + size.width() > available.x() + available.width())
        x = available.x() + available.width() - size.width();
    if (x < available.x())
        x = available.x();
    placement.geometry = QRect(QPoint(x, y), size);
    placement.arrowPosition = floatPanelArrowPosition(targetX - x, size.width(), inset, margin);
    return placement;
}

FloatPanel::FloatPanel(QWidget* parent, QssMode mode)
    : QMainWindow(parent)
    , mQssMode(mode) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    updateContentMargins();
    FloatPanel::updateQSS();
}

FloatPanel::~FloatPanel() {
    qApp->removeEventFilter(this);
}

void FloatPanel::setDisplayEnable(bool enable) {
    mDisplayEnable = enable;
    if (!enable && isVisible())
        hideManual();
}

void FloatPanel::setPreventHide(bool prevent) {
    mPreventHide = prevent;
}

void FloatPanel::hideManual() {
    hide();
}

void FloatPanel::autoHide() {
    if (!mPreventHide)
        hide();
}

void FloatPanel::popup() {
    if (!mDisplayEnable)
        return;
    updateQSS();
    show();
    raise();
    activateWindow();
}

void FloatPanel::setAttachParentWidget(QWidget* widget) {
    if (mAttachParent)
        mAttachParent->removeEventFilter(this);
    mAttachParent = widget;
    if (widget)
        widget->installEventFilter(this);
}

void FloatPanel::setPlacementMode(int placement) {
    mPlacement = placement;
}

void FloatPanel::setArrowSide(int side) {
    mArrowSide = side;
    updateContentMargins();
}

void FloatPanel::setArrowPosition(int position) {
    mArrowPosition = position;
    TavShapeWindow(this, balloonPath());
    update();
}

void FloatPanel::setBackgroundColor(const QColor& color) {
    mBackgroundColor = color;
    update();
}

void FloatPanel::setBorderRadius(int pixels) {
    mBorderRadius = std::max(0, pixels);
    updateContentMargins();
}

void FloatPanel::setShadowSize(int pixels) {
    mShadowSize = std::max(0, pixels);
    updateContentMargins();
}

void FloatPanel::setPadding(int pixels) {
    mPadding = std::max(0, pixels);
    updateContentMargins();
}

void FloatPanel::setArrowSize(int pixels) {
    mArrowSize = std::max(0, pixels);
    updateContentMargins();
}

void FloatPanel::updateContentMargins() {
    const int edge = mShadowSize + mPadding;
    setContentsMargins(edge, edge + (mArrowSide == PanelBelow ? mArrowSize : 0), edge,
                       edge + (mArrowSide == PanelAbove ? mArrowSize : 0));
    TavShapeWindow(this, balloonPath());
    update();
}

void FloatPanel::setExtraStyleFiles(const QStringList& files) {
    mExtraStyleFiles = files;
}

void FloatPanel::updateQSS() {
    mPixelRatio = mAttachParent ? getPixelRatio(mAttachParent.data()) : getPixelRatio(QCursor::pos());
    if (mQssMode != QssOwnSheet)
        return;
    const QString path = QFileInfo::exists(kDevelopmentSheet) ? kDevelopmentSheet : kResourceSheet;
    TavStyleTheme::instance()->appleStyleTo(this,
                                            {QStringList{path} + mExtraStyleFiles, mPixelRatio, true, 0});
    ensurePolished();
}

void FloatPanel::setVisible(bool visible) {
    if (visible == isHidden())
        beforeVisible(visible);
    QMainWindow::setVisible(visible);
}

void FloatPanel::beforeVisible(bool visible) {
    Q_UNUSED(visible)
}

QPainterPath FloatPanel::balloonPath() const {
    QRectF body = QRectF(rect()).adjusted(mShadowSize, mShadowSize, -mShadowSize, -mShadowSize);
    if (mArrowSide == PanelBelow)
        body.setTop(body.top() + mArrowSize);
    else if (mArrowSide == PanelAbove)
        body.setBottom(body.bottom() - mArrowSize);
    QPainterPath path;
    path.addRoundedRect(body, mBorderRadius, mBorderRadius);
    if (mArrowSize <= 0 || (mArrowSide != PanelBelow && mArrowSide != PanelAbove))
        return path;

    const int x = floatPanelArrowPosition(mArrowPosition < 0 ? width() / 2 : mArrowPosition, width(),
                                          cornerInset(), edgeMargin());
    const qreal edge = mArrowSide == PanelBelow ? body.top() : body.bottom();
    const qreal tip = mArrowSide == PanelBelow ? edge - mArrowSize : edge + mArrowSize;
    // The base reaches a pixel into the body, so that the two shapes join without a seam.
    const qreal inside = mArrowSide == PanelBelow ? 1 : -1;
    QPainterPath arrow;
    arrow.moveTo(x - mArrowSize, edge + inside);
    arrow.lineTo(x, tip);
    arrow.lineTo(x + mArrowSize, edge + inside);
    arrow.closeSubpath();
    return path.united(arrow);
}

void FloatPanel::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = balloonPath();

    // A soft shadow of stacked strokes, each a little wider and fainter. Without a compositing
    // manager the window is cut to the balloon, and there is nothing to draw it on.
    if (mShadowSize > 0 && TavIsCompositing()) {
        const QPainterPath shadow = path.translated(0, std::max(1, mShadowSize / 6));
        const int alpha = std::max(1, kShadowAlpha / mShadowSize);
        for (int i = mShadowSize; i >= 1; --i) {
            QPen pen(QColor(0, 0, 0, alpha), 2.0 * i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.strokePath(shadow, pen);
        }
    }
    painter.fillPath(path, mBackgroundColor);
    // A hairline keeps the balloon apart from a background of its own colour.
    const bool dark = mBackgroundColor.lightness() < 128;
    painter.strokePath(path, QPen(dark ? QColor(255, 255, 255, 52) : QColor(0, 0, 0, 30), 1.0));
}

void FloatPanel::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    TavShapeWindow(this, balloonPath());
}

void FloatPanel::showEvent(QShowEvent* event) {
    qApp->installEventFilter(this);
    if (mPlacement == PlaceAtAttachParent)
        placeAtAttachParent();
    TavShapeWindow(this, balloonPath());
    QMainWindow::showEvent(event);
    if (!testAttribute(Qt::WA_ShowWithoutActivating)) {
        // Esc reaches the panel only while it is the active window.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible()) {
                    raise();
                    activateWindow();
                }
            },
            Qt::QueuedConnection);
    }
}

void FloatPanel::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QMainWindow::hideEvent(event);
    emit sigPanelHidden();
}

void FloatPanel::placeAtAttachParent() {
    const QRect anchor = mAttachParent
                             ? QRect(mAttachParent->mapToGlobal(QPoint(0, 0)), mAttachParent->size())
                             : QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    const FloatPanelPlacement placement =
        floatPanelPlacement(anchor, size, screen->availableGeometry(), cornerInset(), edgeMargin());
    mArrowSide = placement.side;
    mArrowPosition = placement.arrowPosition;
    updateContentMargins();
    setGeometry(placement.geometry);
}

bool FloatPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mAttachParent && watched) {
        // This runs twice for an event while the panel is open (as the application's filter and as
        // the attach parent's): a press closes the panel, and the release that follows it is ignored.
        const bool isClick =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease;
        const auto* mouse = isClick ? static_cast<QMouseEvent*>(event) : nullptr;
        const bool leftInside =
            mouse && mouse->button() == Qt::LeftButton && mAttachParent->rect().contains(mouse->pos());
        if (leftInside && event->type() == QEvent::MouseButtonPress) {
            if (isVisible()) {
                autoHide();
                mClosedByPress = isHidden();
            }
        } else if (leftInside) {
            if (mClosedByPress)
                mClosedByPress = false;
            else if (!isVisible())
                popup();
        } else if (event->type() == QEvent::Hide && isVisible()) {
            autoHide();
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (!isVisible())
        return QMainWindow::eventFilter(watched, event);

    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        const QWidget* receiver = static_cast<QWidget*>(watched);
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        const bool onAttachParent =
            mAttachParent &&
            QRect(mAttachParent->mapToGlobal(QPoint(0, 0)), mAttachParent->size()).contains(global);
        if (!belongsTo(receiver, this) && !onAttachParent)
            autoHide();
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
               belongsTo(static_cast<QWidget*>(watched), this)) {
        autoHide();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

/*
 * Builds one tutorial window per process, steps the user through its stacked pages and rebuilds
 * its sizes when it moves to a screen of another pixel ratio. Dots, arrows, keys and the Start
 * button all meet in switchToPage, which keeps mCurrentPage, the stack, the dots and the arrows in
 * step. Moves and the first show lead to checkMouseScreen, and from there to updatePixelRatio,
 * which stores mRatio before the size methods read it. Closing by button, Escape or the window
 * system ends in done, which reports first, then applies the start-up choice, then closes.
 * Rebuilding and closing can both run foreign code that deletes the dialog, so they hold a
 * QPointer to it.
 */
#include "tutorial/TavroTutorialDialog.h"

#include "platform/icon/TavIconButton.h"
#include "platform/stat/TavTrack.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "tutorial/TavTutorialDesktopBarPage.h"
#include "tutorial/TavTutorialGeometry.h"
#include "tutorial/TavTutorialPinPage.h"
#include "tutorial/TavTutorialScreenshotPage.h"
#include "tutorial/TavTutorialWelcomePage.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const double kRatioTolerance = 0.01;
// These two indices must match the order of the addPage calls in ShowDialog. The lookups cast the
// widget they find there, so after a reordering they would get null and fall back to defaults.
const int kWelcomeIndex = 0;
const int kDesktopBarIndex = 3;
const char kPageIndexProperty[] = "pageIndex";
const QChar kCloseGlyph(0xE62E);
const QChar kLeftGlyph(0xE658);
const QChar kRightGlyph(0xF303);

// Does not own the dialog. It is cleared by the destroyed signal, which lets a later ShowDialog
// build a new one.
TavroTutorialDialog* gDialog = nullptr;

QString dotSheet(bool current, int radius) {
    return QStringLiteral("background:%1;border-radius:%2px;")
        .arg(current ? QStringLiteral("#3b82f6") : QStringLiteral("#d1d5db"))
        .arg(radius);
}

// Reuses the effect already on the arrow, so a ratio change only rescales it. At ratio 1.5 the
// blur is 12 and the downward offset 3.
void shapeArrowShadow(QWidget* arrow, double ratio) {
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(arrow->graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(arrow);
        shadow->setColor(QColor(0, 0, 0, 60));
        arrow->setGraphicsEffect(shadow);
    }
    shadow->setBlurRadius(8 * ratio);
    shadow->setOffset(0, 2 * ratio);
}

// Uses the available geometry, which leaves out task bars and docks. An 800x600 window on an
// available area of 1920x1040 at the origin lands at (560, 220). The window must have its final
// size before the call.
void centreOn(QWidget* window, const QScreen* screen) {
    if (!screen)
        return;
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace

TavroTutorialDialog* TavroTutorialDialog::ShowDialog() {
    if (!gDialog) {
        auto* dialog = new TavroTutorialDialog(nullptr);
        gDialog = dialog;
        auto* welcome = new TavTutorialWelcomePage;
        auto* screenshot = new TavTutorialScreenshotPage;
        auto* pin = new TavTutorialPinPage;
        auto* desktopBar = new TavTutorialDesktopBarPage;
        dialog->addPage(welcome);
        dialog->addPage(screenshot);
        dialog->addPage(pin);
        dialog->addPage(desktopBar);

        // The direct connection clears the pointer while the object is being destroyed, with no
        // gap in which ShowDialog could return a dead dialog.
        connect(
            dialog, &QObject::destroyed, dialog, [] { gDialog = nullptr; }, Qt::DirectConnection);
        connect(welcome, &TavTutorialWelcomePage::sigAutoStartChanged, dialog,
                &TavroTutorialDialog::sigAutoStartChanged);
        connect(welcome, &TavTutorialWelcomePage::sigShowToolBallChanged, dialog,
                &TavroTutorialDialog::sigShowToolBallChanged);
        // This connection and its mirror below keep the tool ball boxes of the two pages alike,
        // while the dialog passes on a change from either page.
        connect(welcome, &TavTutorialWelcomePage::sigShowToolBallChanged, desktopBar,
                &TavTutorialDesktopBarPage::setShowToolBallChecked);
        connect(desktopBar, &TavTutorialDesktopBarPage::sigShowToolBallChanged, dialog,
                &TavroTutorialDialog::sigShowToolBallChanged);
        connect(desktopBar, &TavTutorialDesktopBarPage::sigShowToolBallChanged, welcome,
                &TavTutorialWelcomePage::setShowToolBallChecked);
        connect(welcome, &TavTutorialWelcomePage::sigStartClicked, dialog,
                &TavroTutorialDialog::goToStartPage);
    }
    gDialog->show();
    gDialog->activateWindow();
    gDialog->raise();
    // switchToPage reports only a change of page, so the view of the page that is up when the
    // dialog appears is reported here.
    gDialog->trackPageView();
    return gDialog;
}

// mRatio has to be set before initUI runs, because the sizes and positions there are computed from
// it.
TavroTutorialDialog::TavroTutorialDialog(QWidget* parent)
    : QDialog(parent)
    , mRatio(getPixelRatio(QGuiApplication::primaryScreen())) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The margin round the panel must be see-through, or the panel's shadow would fall on an
    // opaque rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(tr("Welcome to Tavro"));
    // Closing deletes the object, so an instance must live on the heap.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    initUI();
}

TavroTutorialDialog::~TavroTutorialDialog() = default;

// Only the panel sits in the dialog's layout. The close button, dots and arrows are children of
// the dialog placed by hand over the panel, so a layout pass never moves them and each size method
// has to position and raise them itself.
void TavroTutorialDialog::initUI() {
    const TavTutorialGeometry g = TavTutorialGeometry::at(mRatio);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(g.margin, g.margin, g.margin, g.margin);
    layout->setSpacing(0);
    mCentralWidget = new QWidget(this);
    mCentralWidget->setObjectName(QStringLiteral("centralWidget"));
    mCentralWidget->setFixedSize(g.panel);
    auto* inner = new QVBoxLayout(mCentralWidget);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    mStack = new QStackedWidget(mCentralWidget);
    inner->addWidget(mStack);
    layout->addWidget(mCentralWidget);
    AddShadowToWindow(mCentralWidget);
    setFixedSize(g.dialog);

    createCloseButton();
    createCarouselIndicator();
    createNavigationArrows();
    // The stack is still empty, so this styles the dialog alone; pages receive their sheets in
    // addPage.
    updateQSS();
    centreOn(this, QGuiApplication::primaryScreen());
}

void TavroTutorialDialog::createCloseButton() {
    mCloseButton = new TavIconButton(this);
    mCloseButton->setObjectName(QStringLiteral("closeBtn"));
    mCloseButton->setIconChar(kCloseGlyph);
    mCloseButton->setCursor(Qt::PointingHandCursor);
    // Without focus on the button, key presses keep going to the dialog, where Escape and the
    // arrow keys are handled.
    mCloseButton->setFocusPolicy(Qt::NoFocus);
    connect(mCloseButton, &TavIconButton::clicked, this, [this] {
        // Has to be set before reject, since done reads it to name the source of the closing.
        mCloseSource = QStringLiteral("CloseButton");
        reject();
    });
    updateCloseButtonSize();
}

void TavroTutorialDialog::createCarouselIndicator() {
    mDotRow = new QWidget(this);
    mDotRow->setObjectName(QStringLiteral("carouselIndicator"));
    mDotRow->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(mDotRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignCenter);
    // The dots are made before any page is added, so their number comes from mPageCount. addPage
    // changes neither, so a new page needs mPageCount raised as well, or it has no dot and the
    // arrows stop short of it.
    for (int i = 0; i < mPageCount; ++i) {
        auto* dot = new QLabel(mDotRow);
        dot->setObjectName(QStringLiteral("carouselDot"));
        dot->setProperty(kPageIndexProperty, i);
        // A QLabel has no clicked signal, so the dialog watches the dot's events and reads the
        // index back from the property.
        dot->installEventFilter(this);
        row->addWidget(dot, 0, Qt::AlignCenter);
        mDots.append(dot);
    }
    updateCarouselIndicatorSize();
}

void TavroTutorialDialog::createNavigationArrows() {
    mLeftArrow = new TavIconButton(this);
    mLeftArrow->setObjectName(QStringLiteral("arrowBtnLeft"));
    mLeftArrow->setIconChar(kLeftGlyph);
    mRightArrow = new TavIconButton(this);
    mRightArrow->setObjectName(QStringLiteral("arrowBtnRight"));
    mRightArrow->setIconChar(kRightGlyph);
    for (TavIconButton* arrow : {mLeftArrow, mRightArrow}) {
        arrow->setCursor(Qt::PointingHandCursor);
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    connect(mLeftArrow, &TavIconButton::clicked, this, [this] {
        if (mCurrentPage > 0)
            switchToPage(mCurrentPage - 1);
    });
    connect(mRightArrow, &TavIconButton::clicked, this, [this] {
        if (mCurrentPage < mPageCount - 1)
            switchToPage(mCurrentPage + 1);
    });
    updateNavigationArrowsSize();
    updateNavigationArrows();
}

void TavroTutorialDialog::updateCarouselIndicator() {
    const int radius = TavTutorialGeometry::at(mRatio).dotRadius;
    for (int i = 0; i < mDots.size(); ++i)
        mDots.at(i)->setStyleSheet(dotSheet(i == mCurrentPage, radius));
}

// With four pages, page 0 shows neither arrow, pages 1 and 2 show both, and page 3 shows only the
// left one.
void TavroTutorialDialog::updateNavigationArrows() {
    if (!mLeftArrow || !mRightArrow)
        return;
    // The welcome page leads on by its Start button, so it shows no arrow.
    mLeftArrow->setVisible(mCurrentPage > 0);
    mRightArrow->setVisible(mCurrentPage > 0 && mCurrentPage < mPageCount - 1);
}

void TavroTutorialDialog::updateAllElementSizes() {
    // Rescales the shadow that initUI put on the panel; at ratio 1.5 the blur becomes 24 and the
    // offset 3. A panel without a drop shadow is passed over.
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(mCentralWidget->graphicsEffect())) {
        shadow->setBlurRadius(16 * mRatio);
        shadow->setOffset(0, 2 * mRatio);
    }
    updateCloseButtonSize();
    updateCarouselIndicatorSize();
    updateNavigationArrowsSize();
}

void TavroTutorialDialog::updateCloseButtonSize() {
    const TavTutorialGeometry g = TavTutorialGeometry::at(mRatio);
    mCloseButton->setFixedSize(g.closeSide, g.closeSide);
    mCloseButton->setIconSize(g.closeIconSize);
    mCloseButton->move(g.closePosition);
    mCloseButton->raise();
}

void TavroTutorialDialog::updateCarouselIndicatorSize() {
    const TavTutorialGeometry g = TavTutorialGeometry::at(mRatio);
    mDotRow->layout()->setSpacing(g.dotSpacing);
    for (QLabel* dot : qAsConst(mDots))
        dot->setFixedSize(g.dotSide, g.dotSide);
    // The dot's corner radius is written in pixels into its style sheet, so a new ratio needs new
    // sheets as well as new fixed sizes.
    updateCarouselIndicator();
    // The row's position is worked out from its size, so it must first shrink or grow to fit the
    // resized dots.
    mDotRow->adjustSize();
    mDotRow->move(g.dotRowPosition(mDotRow->size()));
    mDotRow->raise();
}

void TavroTutorialDialog::updateNavigationArrowsSize() {
    const TavTutorialGeometry g = TavTutorialGeometry::at(mRatio);
    for (TavIconButton* arrow : {mLeftArrow, mRightArrow}) {
        arrow->setFixedSize(g.arrowSide, g.arrowSide);
        arrow->setIconSize(g.arrowIconSize);
        shapeArrowShadow(arrow, mRatio);
        // Keeps the arrow above the panel, its sibling, which would otherwise cover it.
        arrow->raise();
    }
    mLeftArrow->move(g.leftArrowPosition);
    mRightArrow->move(g.rightArrowPosition);
}

void TavroTutorialDialog::updateWindowSize() {
    const TavTutorialGeometry g = TavTutorialGeometry::at(mRatio);
    setFixedSize(g.dialog);
    mCentralWidget->setFixedSize(g.panel);
    layout()->setContentsMargins(g.margin, g.margin, g.margin, g.margin);
    layout()->invalidate();
    layout()->activate();
    updateGeometry();
    update();
    // Lets the resize and layout events take effect before the caller goes on. Other pending
    // events run too, so the dialog may be gone on return: touch no member after this line, and
    // have callers check first.
    QCoreApplication::processEvents();
}

void TavroTutorialDialog::updatePixelRatio(double ratio) {
    if (std::abs(ratio - mRatio) < kRatioTolerance)
        return;
    mRatio = ratio;
    // The window takes its new size before the pieces are rebuilt for it. The events that run
    // meanwhile may close the dialog, delete it, or bring it onto another ratio, whose own rebuild
    // then stands: in the last two cases there is nothing left to do here.
    const QPointer<TavroTutorialDialog> self(this);
    // If this rebuild takes number 1 and another begins during the event run, that one takes 2;
    // back here 1 no longer equals 2 and the outer rebuild gives way.
    const int rebuild = ++mRebuilds;
    updateWindowSize();
    if (!self || rebuild != mRebuilds)
        return;
    updateAllElementSizes();
    for (int i = 0; i < mStack->count(); ++i) {
        if (auto* page = qobject_cast<TavTutorialPage*>(mStack->widget(i)))
            page->updatePixelRatio(ratio);
    }
    updateQSS();
    // Centres on the screen under the cursor, which during a drag is the one the user is heading
    // for. The primary screen stands in when the cursor is on none.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    centreOn(this, screen ? screen : QGuiApplication::primaryScreen());
    // A drag that brought the dialog here ends: its offset belongs to the old size, and its next
    // move would take the dialog away from the middle again.
    mDragging = false;
}

// A page that names no sheet is left as it is.
void TavroTutorialDialog::applyPageSheet(TavTutorialPage* page) {
    const QString sheet = page->pageQssFile();
    if (!sheet.isEmpty())
        TavStyleTheme::instance()->appleStyleTo(page, AppleStyleParams{{sheet}, 0.0, false, 1});
}

void TavroTutorialDialog::updateQSS() {
    TavStyleTheme::instance()->appleStyleTo(
        this,
        AppleStyleParams{{TavTutorialPage::sheetPath(QStringLiteral("TavImageDisplay.qss"))}, 0.0, true, 1});
    for (int i = 0; i < mStack->count(); ++i) {
        if (auto* page = qobject_cast<TavTutorialPage*>(mStack->widget(i)))
            applyPageSheet(page);
    }
}

// Despite the name, the screen is chosen by the dialog's centre, not by the mouse. With screens
// meeting at x = 1920, an 800 wide dialog at x = 1520 has its centre at 1919 and belongs to the
// left one; at 1521 it belongs to the right one. If no screen holds the centre, the primary one
// counts.
void TavroTutorialDialog::checkMouseScreen() {
    const QPoint centre = geometry().center();
    const QScreen* screen = QGuiApplication::primaryScreen();
    for (const QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->geometry().contains(centre)) {
            screen = candidate;
            break;
        }
    }
    const double ratio = getPixelRatio(screen);
    if (std::abs(ratio - mRatio) > kRatioTolerance)
        updatePixelRatio(ratio);
}

void TavroTutorialDialog::addPage(TavTutorialPage* page) {
    if (!page || !mStack)
        return;
    // The page is brought to the dialog's ratio before it joins the stack, since it may have been
    // built for another one.
    if (std::abs(page->pixelRatio() - mRatio) > kRatioTolerance)
        page->updatePixelRatio(mRatio);
    mStack->addWidget(page);
    applyPageSheet(page);
}

void TavroTutorialDialog::switchToPage(int index) {
    if (!mStack || index < 0 || index >= mStack->count())
        return;
    // Stops a click on the current dot from reporting a second page view.
    if (index == mCurrentPage && mStack->currentIndex() == index)
        return;
    // Set before the dots and arrows are refreshed, because both read it. The stack must likewise
    // have turned before trackPageView, which takes the class name from the current widget.
    mCurrentPage = index;
    mStack->setCurrentIndex(index);
    updateCarouselIndicator();
    updateNavigationArrows();
    trackPageView();
    // Takes the focus back from whatever control on the old page had it, so that the keys go on
    // working.
    setFocus(Qt::OtherFocusReason);
}

void TavroTutorialDialog::goToStartPage() {
    if (mStack && mStack->count() > 1)
        switchToPage(1);
}

bool TavroTutorialDialog::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* dot = qobject_cast<QLabel*>(object);
        if (dot && mDots.contains(dot)) {
            switchToPage(dot->property(kPageIndexProperty).toInt());
            // Consuming the press keeps it from travelling up to the dialog, where a left press
            // would start a drag.
            return true;
        }
    }
    return QDialog::eventFilter(object, event);
}

void TavroTutorialDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape is handled here rather than left to QDialog so that the closing is reported under
        // its own source.
        mCloseSource = QStringLiteral("EscKey");
        reject();
        return;
    case Qt::Key_Left:
        if (mCurrentPage > 0) {
            switchToPage(mCurrentPage - 1);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Right:
        // The right key also works on page 0, where no right arrow is shown. On the last page the
        // key goes on to QDialog.
        if (mCurrentPage < mPageCount - 1) {
            switchToPage(mCurrentPage + 1);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void TavroTutorialDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mDragging = true;
        // Remembers where inside the window it was gripped. A press at (500, 300) with the frame
        // at (400, 200) gives (100, 100); moving the mouse to (520, 310) then puts the window at
        // (420, 210).
        mDragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void TavroTutorialDialog::mouseMoveEvent(QMouseEvent* event) {
    // Both tests matter: a rebuild clears mDragging while the button may still be down, and the
    // window then stays put until the next press.
    if (mDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - mDragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void TavroTutorialDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mDragging = false;
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void TavroTutorialDialog::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    checkMouseScreen();
}

void TavroTutorialDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    // A rebuild for another ratio runs pending events, which may delete the dialog; Qt is still
    // showing it when this returns, so the check waits until the show is done.
    QMetaObject::invokeMethod(this, &TavroTutorialDialog::checkMouseScreen, Qt::QueuedConnection);
}

void TavroTutorialDialog::done(int r) {
    // The host may delete the dialog from any signal that closing emits.
    const QPointer<TavroTutorialDialog> self(this);
    if (!mCloseReported) {
        // A recorded source wins. A close from the window system records none and arrives through
        // reject, so it is reported as Rejected.
        const QString source = !mCloseSource.isEmpty()  ? mCloseSource
                               : r == QDialog::Accepted ? QStringLiteral("Accepted")
                                                        : QStringLiteral("Rejected");
        trackCloseAction(source);
    }
    // Runs after the report, which still needs the pages to read their boxes. A host slot reached
    // from here may delete the dialog, hence the check that follows.
    applyAutoStartSettingOnClose();
    if (!self)
        return;
    // QDialog::done emits accepted or rejected and then finished without looking whether a slot
    // deleted the dialog in between: it runs with the signals held, and they follow here.
    {
        // The inner scope ends the blocking before the signals below are emitted; without it they
        // would be swallowed too.
        const QSignalBlocker held(this);
        QDialog::done(r);
    }
    // A result code other than these two emits finished alone, as QDialog itself does.
    if (r == QDialog::Accepted)
        emit accepted();
    else if (r == QDialog::Rejected)
        emit rejected();
    if (self)
        emit finished(r);
}

// The class name itself is the reported value, for example TavTutorialWelcomePage, so renaming a
// page class changes the usage data.
QString TavroTutorialDialog::currentPageClassName() const {
    const QWidget* page = mStack ? mStack->currentWidget() : nullptr;
    return page ? QString::fromLatin1(page->metaObject()->className()) : QStringLiteral("UnknownPage");
}

bool TavroTutorialDialog::currentAutoStartChecked() const {
    const auto* welcome =
        qobject_cast<TavTutorialWelcomePage*>(mStack ? mStack->widget(kWelcomeIndex) : nullptr);
    return welcome ? welcome->isAutoStartChecked() : true;
}

// Asks the desktop bar page first, then the welcome page, and reports true when neither stands at
// its index.
bool TavroTutorialDialog::currentShowToolBallChecked() const {
    if (const auto* desktopBar =
            qobject_cast<TavTutorialDesktopBarPage*>(mStack ? mStack->widget(kDesktopBarIndex) : nullptr))
        return desktopBar->isShowToolBallChecked();
    if (const auto* welcome =
            qobject_cast<TavTutorialWelcomePage*>(mStack ? mStack->widget(kWelcomeIndex) : nullptr))
        return welcome->isShowToolBallChecked();
    return true;
}

void TavroTutorialDialog::trackPageView() const {
    trackTutorialEvent(QStringLiteral("Tutorial_PageView"),
                       QJsonObject{{QStringLiteral("PageClassName"), currentPageClassName()}});
}

void TavroTutorialDialog::trackCloseAction(const QString& source) {
    const QJsonObject data{{QStringLiteral("Source"), source},
                           {QStringLiteral("PageClassName"), currentPageClassName()},
                           {QStringLiteral("AutoStartChecked"), currentAutoStartChecked()},
                           {QStringLiteral("ShowToolBallChecked"), currentShowToolBallChecked()}};
    // Set before the event goes out, so a further call to done cannot report the closing again.
    mCloseReported = true;
    trackTutorialEvent(QStringLiteral("Tutorial_Close"), data);
}

void TavroTutorialDialog::trackTutorialEvent(const QString& name, const QJsonObject& data) const {
    TavTrack::instance()->trackEvent(name, data);
}

void TavroTutorialDialog::applyAutoStartSettingOnClose() {
    if (mAutoStartApplied)
        return;
    auto* welcome = qobject_cast<TavTutorialWelcomePage*>(mStack ? mStack->widget(kWelcomeIndex) : nullptr);
    if (!welcome)
        return;
    // Set before the call, because the choice reaches the host from there and a slot may close the
    // dialog again or delete it. No member may be touched after the call.
    mAutoStartApplied = true;
    welcome->applyAutoStartSetting();
}

void TavroTutorialDialog::applyShowToolBallSettingOnClose() {
    if (mShowToolBallApplied)
        return;
    auto* welcome = qobject_cast<TavTutorialWelcomePage*>(mStack ? mStack->widget(kWelcomeIndex) : nullptr);
    if (!welcome)
        return;
    mShowToolBallApplied = true;
    welcome->applyShowToolBallSetting();
}

#include "auth/signin/LoginDialog.h"

#include "auth/session/Application.h"
#include "auth/signin/LoginWidget.h"
#include "platform/icon/TavIconButton.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavUtils.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
LoginDialog* sLoginDialog = nullptr;

constexpr int kCardWidth = 400;
constexpr int kShadow = 24;
constexpr int kCloseSide = 32;
constexpr int kCloseGlyphSize = 16;
constexpr int kCloseInset = 12;
/// The dialog may grow this much past the card before it is laid out again.
constexpr int kHeightSlack = 50;
constexpr uint kCloseGlyph = 0xE62E;
const char kSheet[] = ":/TavAuthOS/qss/LoginDialog.qss";

bool startsDragging(QWidget* hit, const QWidget* dialog) {
    for (QWidget* w = hit; w && w != dialog; w = w->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
            qobject_cast<QComboBox*>(w))
            return false;
    }
    return true;
}
} // namespace

LoginDialog* showLoginDialog() {
    if (!sLoginDialog) {
        sLoginDialog = new LoginDialog;
        QObject::connect(sLoginDialog, &QObject::destroyed, [] { sLoginDialog = nullptr; });
    }
    sLoginDialog->show();
    sLoginDialog->activateWindow();
    sLoginDialog->raise();
    return sLoginDialog;
}

void TavAuth::Application::openLoginDialog(QWidget*, const QString&) {
    showLoginDialog();
}

LoginDialog::LoginDialog()
    : QDialog(nullptr) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    mPixelRatio = getPixelRatio(QCursor::pos());
    mShadowMargin = int(mPixelRatio * kShadow);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(mShadowMargin, mShadowMargin, mShadowMargin, mShadowMargin);
    outer->setSpacing(0);
    mCentralWidget = new QWidget(this);
    mCentralWidget->setObjectName(QStringLiteral("LoginDialogCentral"));
    mCentralWidget->setAttribute(Qt::WA_StyledBackground);
    AddShadowToWindow(mCentralWidget);
    auto* inner = new QVBoxLayout(mCentralWidget);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    mLoginWidget = new LoginWidget(mCentralWidget);
    inner->addWidget(mLoginWidget);
    outer->addWidget(mCentralWidget);

    AppleStyleParams params;
    params.files = QStringList{QString::fromLatin1(kSheet)};
    TavStyleTheme::instance()->appleStyleTo(this, params);

    updateDialogSize();

    if (QScreen* screen = TavScreenAt(QCursor::pos())) {
        const QRect area = screen->availableGeometry();
        move(area.topLeft() + QPoint((area.width() - width()) / 2, (area.height() - height()) / 2));
    }

    mCloseButton = new TavIconButton(this);
    mCloseButton->setObjectName(QStringLiteral("closeButton"));
    const int side = int(mPixelRatio * kCloseSide);
    mCloseButton->setFixedSize(side, side);
    mCloseButton->setIconChar(QChar(kCloseGlyph));
    mCloseButton->setIconSize(int(mPixelRatio * kCloseGlyphSize));
    mCloseButton->setCursor(Qt::PointingHandCursor);
    mCloseButton->setGeometry(
        int((mShadowMargin + int(mPixelRatio * kCardWidth) - side) - mPixelRatio * kCloseInset),
        int(mShadowMargin + mPixelRatio * kCloseInset), side, side);
    mCloseButton->raise();
    connect(mCloseButton, &QPushButton::clicked, this, &QDialog::close);

    connect(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined, this, [this] {
        emit sigLoginSuccess();
        close();
    });
    mLoginWidget->installEventFilter(this);
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::updateDialogSize() {
    if (mResizing)
        return;
    mResizing = true;
    const int w = int(mPixelRatio * kCardWidth);
    mCentralWidget->setFixedWidth(w);
    mLoginWidget->setFixedWidth(w);
    mCentralWidget->adjustSize();
    const QSize s = mCentralWidget->size();
    setFixedWidth(s.width() + 2 * mShadowMargin);
    setMinimumHeight(s.height() + 2 * mShadowMargin);
    setMaximumHeight(s.height() + 2 * mShadowMargin + kHeightSlack);
    resize(s.width() + 2 * mShadowMargin, s.height() + 2 * mShadowMargin);
    // A page that grows past the bottom of the screen pushes the window up, never above the top.
    if (QScreen* screen = TavScreenAt(geometry().center())) {
        const QRect area = screen->availableGeometry();
        if (geometry().bottom() > area.bottom())
            move(x(), qMax(area.top(), area.bottom() + 1 - height()));
    }
    mResizing = false;
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mLoginWidget && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, "updateDialogSize", Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (!startsDragging(childAt(event->pos()), this))
        return;
    mDragging = true;
    mDragOffset = event->globalPos() - frameGeometry().topLeft();
    event->accept();
}

void LoginDialog::mouseMoveEvent(QMouseEvent* event) {
    if (mDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - mDragOffset);
        event->accept();
    }
}

void LoginDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mDragging = false;
        event->accept();
    }
}

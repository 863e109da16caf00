#include "auth/account/BindButton.h"

#include "auth/account/AccountBoxes.h"
#include "auth/account/AccountDialogs.h"
#include "auth/session/Application.h"
#include "auth/session/AuthConfig.h"
#include "auth/session/UserInfo.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>

namespace TavAuth {

BindButton::BindButton(QWidget* parent)
    : QPushButton(parent) {}

void BindButton::setBindInfo(int kind, const QString& value) {
    mKind = kind;
    mValue = value;
    if (!value.isEmpty()) {
        setText(value);
        return;
    }
    const QString what = kind == Phone ? tr("Phone") : kind == Email ? tr("Email") : tr("Wechat");
    setText(tr("Bind %1").arg(what));
}

QString BindButton::dialogFor(int kind, const QString& value, bool requirePhoneBinding) {
    switch (kind) {
    case Phone:
        return QStringLiteral("BindPhoneDialog");
    case Email:
        if (!requirePhoneBinding)
            return QStringLiteral("ChangeEmailDialog");
        return value.isEmpty() ? QStringLiteral("BindEmailDialog") : QStringLiteral("UnBindEmailDialog");
    case Wechat:
        return value.isEmpty() ? QStringLiteral("BingWechatDialog") : QStringLiteral("UnBingWechatDialog");
    default:
        return QString();
    }
}

bool BindButton::phoneFirstPasses(int kind, bool requirePhoneBinding, const QString& phone) {
    return !(requirePhoneBinding && kind != Phone && phone.isEmpty());
}

void BindButton::mouseReleaseEvent(QMouseEvent* event) {
    QPointer<BindButton> self(this);
    QAbstractButton::mouseReleaseEvent(event);
    // Every release is the button's, whichever mouse button it was and wherever it was let go:
    // accepted, it goes no further up to the page.
    event->accept();
    if (!self || mOpening)
        return;
    // The menu and the dialogs run event loops of their own, inside which the login may end and
    // the page go with this button. They open once the release has been delivered, so that
    // nothing of that delivery comes back to a button that is gone; a second release meanwhile
    // opens nothing more.
    mOpening = true;
    const QPoint at = event->globalPos();
    QMetaObject::invokeMethod(
        this,
        [this, at] {
            QPointer<BindButton> alive(this);
            openAt(at);
            if (alive)
                mOpening = false;
        },
        Qt::QueuedConnection);
}

void BindButton::openAt(const QPoint& globalPos) {
    if (mValue.isEmpty()) {
        openDialog();
        return;
    }
    if (!mMenu) {
        mMenu = new QMenu(this);
        mMenu->setWindowFlags(mMenu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        mMenu->setAttribute(Qt::WA_TranslucentBackground);
        if (mKind == Phone)
            mMenu->addAction(tr("Change Phone"));
        else if (mKind == Email)
            mMenu->addAction(config().requirePhoneBinding ? tr("Unbind Email") : tr("Change Email"));
        else if (mKind == Wechat)
            mMenu->addAction(tr("Unbind Wechat"));
        connect(Application::instance(), &Application::sigUserLogout, mMenu, &QMenu::close);
    }
    // The dialog opens once exec() has returned, not from the menu's triggered(): the menu is
    // still working on the click while that signal runs, and when the login ends during the
    // dialog the page goes, and the menu with it, under that work. When the page goes while the
    // menu itself is open, exec() returns null.
    QPointer<BindButton> self(this);
    QAction* chosen = mMenu->exec(globalPos);
    if (self && chosen)
        openDialog();
}

void BindButton::openDialog() {
    const bool require = config().requirePhoneBinding;
    const UserInfo* info = Application::instance()->userInfo();
    const QString phone = info ? info->phone() : QString();
    if (mKind < Phone || mKind > Wechat)
        return;
    if (!phoneFirstPasses(mKind, require, phone)) {
        AccountBoxes::showMessage(
            tr("Please bind mobile number first"),
            tr("To ensure the security and normal use of your account, please bind your "
               "mobile phone number first according to the relevant provisions of the "
               "Cybersecurity Law."));
        return;
    }
    const QString name = dialogFor(mKind, mValue, require);
    QPointer<QDialog> dialog;
    if (name == QLatin1String("BindPhoneDialog"))
        dialog = new BindPhoneDialog(this);
    else if (name == QLatin1String("ChangeEmailDialog"))
        dialog = new ChangeEmailDialog(this);
    else if (name == QLatin1String("UnBindEmailDialog"))
        dialog = new UnBindEmailDialog(this);
    else if (name == QLatin1String("BindEmailDialog"))
        dialog = new BindEmailDialog(this);
    else if (name == QLatin1String("UnBingWechatDialog"))
        dialog = new UnBingWechatDialog(this);
    else
        dialog = new BingWechatDialog(this);
    // On the heap: when the login ends during exec(), the page and this button go, and the
    // dialog with them; exec() then returns and nothing here is touched again. A page that stays
    // sees the dialog rejected.
    connect(Application::instance(), &Application::sigUserLogout, dialog.data(), &QDialog::reject);
    QPointer<BindButton> self(this);
    const int result = dialog->exec();
    if (!self || !dialog)
        return;
    delete dialog;
    if (result == QDialog::Accepted)
        Application::instance()->fetchUserInfo(false);
}

} // namespace TavAuth

#include "auth/account/UserPageWidgetGlobal.h"

#include "auth/account/AccountBoxes.h"
#include "auth/account/BindButton.h"
#include "auth/account/DeleteAccountDialog.h"
#include "auth/account/DeviceManageDialog.h"
#include "auth/common/AvatarImage.h"
#include "auth/session/Application.h"
#include "auth/session/AuthConfig.h"
#include "auth/session/UserInfo.h"
#include "auth/signin/ResetPasswordDialog.h"
#include "platform/style/TavStyleTheme.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

using TavAuth::Application;

namespace {

constexpr int kAvatarSide = 64;
const char kDefaultAvatar[] = ":/TavAuthOS/icon/defaultAvatar.webp";
/// A development copy of the page's sheet, used instead of the resource when it exists.
const char kDevelopmentSheet[] = "/opt/tavro/dev/TavAuthOS/res/UserPageWidgetGlobal.qss";

QFrame* itemFrame(QWidget* parent, const QString& name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setProperty("class", QStringLiteral("ItemFrame"));
    return frame;
}

QSpacerItem* horizontalGap() {
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void fixPolicy(QPushButton* button) {
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

} // namespace

UserPageWidgetGlobal::UserPageWidgetGlobal(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setObjectName(QStringLiteral("UserPageWidgetGlobal"));
    AppleStyleParams params;
    params.files = QStringList{QFile::exists(QLatin1String(kDevelopmentSheet))
                                   ? QString::fromLatin1(kDevelopmentSheet)
                                   : QStringLiteral(":/TavAuthOS/qss/UserPageWidgetGlobal.qss")};
    TavStyleTheme::instance()->appleStyleTo(this, params);
    resize(528, 636);

    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("verticalLayout"));
    QFrame* base = itemFrame(this, QStringLiteral("frameAccountBase"));
    base->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* baseRow = new QHBoxLayout(base);
    baseRow->setObjectName(QStringLiteral("horizontalLayout"));
    baseRow->setSpacing(18);
    lblAvatar = new QLabel(base);
    lblAvatar->setObjectName(QStringLiteral("lblAvatar"));
    lblAvatar->setFixedSize(kAvatarSide, kAvatarSide);
    lblAvatar->setScaledContents(true);
    lblAvatar->setPixmap(QPixmap(QLatin1String(kDefaultAvatar)));
    baseRow->addWidget(lblAvatar);
    auto* info = new QWidget(base);
    info->setObjectName(QStringLiteral("widget"));
    info->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    infoColumn->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setObjectName(QStringLiteral("horizontalLayout_4"));
    lblAccountTitle = new QLabel(tr("Not logged in"), info);
    lblAccountTitle->setObjectName(QStringLiteral("lblAccountTitle"));
    // A nickname is the user's own text, never markup; a long one wraps inside the frame.
    lblAccountTitle->setTextFormat(Qt::PlainText);
    lblAccountTitle->setWordWrap(true);
    lblAccountTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    titleRow->addWidget(lblAccountTitle, 1);
    infoColumn->addLayout(titleRow);
    auto* idRow = new QHBoxLayout;
    idRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    lblAccountID = new QLabel(info);
    lblAccountID->setObjectName(QStringLiteral("lblAccountID"));
    lblAccountID->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    lblAccountID->setTextFormat(Qt::PlainText);
    lblAccountID->setTextInteractionFlags(Qt::TextBrowserInteraction);
    idRow->addWidget(lblAccountID);
    btnRefreshInfo = new QPushButton(tr("Refresh"), info);
    btnRefreshInfo->setObjectName(QStringLiteral("btnRefreshInfo"));
    idRow->addWidget(btnRefreshInfo);
    idRow->addItem(horizontalGap());
    infoColumn->addLayout(idRow);
    baseRow->addWidget(info, 1);
    main->addWidget(base);

    QFrame* manage = itemFrame(this, QStringLiteral("frameAccountManage"));
    auto* rows = new QVBoxLayout(manage);
    rows->setObjectName(QStringLiteral("verticalLayout_3"));
    auto addRow = [manage, rows](QWidget* holder, const QString& layoutName, const QString& labelName,
                                 const QString& text, QPushButton* button) {
        auto* row = new QHBoxLayout;
        row->setObjectName(layoutName);
        auto* label = new QLabel(text, manage);
        label->setObjectName(labelName);
        row->addWidget(label);
        row->addWidget(button);
        if (holder) {
            row->setContentsMargins(0, 0, 0, 0);
            holder->setLayout(row);
            rows->addWidget(holder);
        } else {
            rows->addLayout(row);
        }
    };
    auto makeBind = [manage](const QString& name, const QString& text) {
        auto* button = new TavAuth::BindButton(manage);
        button->setObjectName(name);
        button->setText(text);
        button->setProperty("BindButton", QStringLiteral("1"));
        return button;
    };
    widPhoneBind = new QWidget(manage);
    widPhoneBind->setObjectName(QStringLiteral("widPhoneBind"));
    btnBindPhone = makeBind(QStringLiteral("btnBindPhone"), tr("Bind Phone"));
    btnBindPhone->setParent(widPhoneBind);
    addRow(widPhoneBind, QStringLiteral("horizontalLayout_8"), QStringLiteral("label_3"), tr("Phone"),
           btnBindPhone);
    btnBindEmail = makeBind(QStringLiteral("btnBindEmail"), tr("Bind Email"));
    // Without an e-mail row flag the button still is of the e-mail kind.
    btnBindEmail->setBindInfo(TavAuth::BindButton::Email, QString());
    btnBindEmail->setText(tr("Bind Email"));
    addRow(nullptr, QStringLiteral("horizontalLayout_6"), QStringLiteral("label_4"), tr("Email"),
           btnBindEmail);
    widWechatBind = new QWidget(manage);
    widWechatBind->setObjectName(QStringLiteral("widWechatBind"));
    btnBindWechat = makeBind(QStringLiteral("btnBindWechat"), tr("Bind Wechat"));
    btnBindWechat->setParent(widWechatBind);
    btnBindWechat->setBindInfo(TavAuth::BindButton::Wechat, QString());
    btnBindWechat->setText(tr("Bind Wechat"));
    addRow(widWechatBind, QStringLiteral("horizontalLayout_5"), QStringLiteral("label_5"), tr("Wechat"),
           btnBindWechat);
    btnResetPassword = new QPushButton(tr("Reset Password"), manage);
    btnResetPassword->setObjectName(QStringLiteral("btnResetPassword"));
    addRow(nullptr, QStringLiteral("horizontalLayout_10"), QStringLiteral("label_9"), tr("Password"),
           btnResetPassword);
    btnDeviceManage = new QPushButton(tr("Device Manage"), manage);
    btnDeviceManage->setObjectName(QStringLiteral("btnDeviceManage"));
    addRow(nullptr, QStringLiteral("horizontalLayout_7"), QStringLiteral("label_6"), tr("Login device"),
           btnDeviceManage);
    main->addWidget(manage);

    auto* signOutRow = new QHBoxLayout;
    signOutRow->setObjectName(QStringLiteral("horizontalLayout_9"));
    signOutRow->addItem(horizontalGap());
    btnSignOut = new QPushButton(tr("Sign Out"), this);
    btnSignOut->setObjectName(QStringLiteral("btnSignOut"));
    signOutRow->addWidget(btnSignOut);
    main->addLayout(signOutRow);
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    btnDelete = new QPushButton(tr("Deleting Account"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    main->addWidget(btnDelete, 0, Qt::AlignRight);
    for (QPushButton* button :
         {static_cast<QPushButton*>(btnBindPhone), static_cast<QPushButton*>(btnBindEmail),
          static_cast<QPushButton*>(btnBindWechat), btnResetPassword, btnDeviceManage, btnSignOut, btnDelete})
        fixPolicy(button);

    Application* app = Application::instance();
    connect(btnSignOut, &QPushButton::clicked, app, &Application::logout);
    connect(app, &Application::sigUserInfoRefreshed, this, &UserPageWidgetGlobal::updateUserInfo);
    connect(btnDeviceManage, &QPushButton::clicked, this, &UserPageWidgetGlobal::onDeviceManage);
    connect(btnDelete, &QPushButton::clicked, this, &UserPageWidgetGlobal::onDeleteAccount);
    connect(btnRefreshInfo, &QPushButton::clicked, app, [] { Application::instance()->fetchUserInfo(true); });
    connect(app, &Application::sigStartFetchUserInfo, this, [this] {
        btnRefreshInfo->setText(tr("Refreshing..."));
        btnRefreshInfo->setEnabled(false);
    });
    // However the fetch ends, the button comes back.
    connect(app, &Application::sigFetchUserInfoFinished, this, [this] {
        btnRefreshInfo->setText(tr("Refresh"));
        btnRefreshInfo->setEnabled(true);
    });
    connect(btnResetPassword, &QPushButton::clicked, this, &UserPageWidgetGlobal::onResetPassword);
    updateUserInfo();

    const int flags = TavAuth::config().accountFlags;
    if (!(flags & TavAuth::AccountFlagWechat))
        widWechatBind->hide();
    if (!(flags & TavAuth::AccountFlagPhone))
        widPhoneBind->hide();
}

void UserPageWidgetGlobal::updateUserInfo() {
    const TavAuth::UserInfo* info = Application::instance()->userInfo();
    if (!info || !info->isValid())
        return;
    btnRefreshInfo->setText(tr("Refresh"));
    btnRefreshInfo->setEnabled(true);
    lblAccountTitle->setText(info->nickname());
    lblAccountID->setText(tr("ID: %1").arg(info->userId()));
    lblAccountID->setCursor(Qt::IBeamCursor);
    lblAvatar->setPixmap(QPixmap(QLatin1String(kDefaultAvatar)));
    if (!info->avatar().isEmpty())
        loadRemoteImage(lblAvatar, info->avatar(), true);
    const int flags = TavAuth::config().accountFlags;
    if (flags & TavAuth::AccountFlagEmail)
        btnBindEmail->setBindInfo(TavAuth::BindButton::Email, info->email());
    if (flags & TavAuth::AccountFlagPhone)
        btnBindPhone->setBindInfo(TavAuth::BindButton::Phone, info->phone());
    if (flags & TavAuth::AccountFlagWechat)
        btnBindWechat->setBindInfo(TavAuth::BindButton::Wechat, info->wechat());
}

QString UserPageWidgetGlobal::resetAccount(const QString& phone, const QString& email) {
    return !phone.isEmpty() ? phone : email;
}

void UserPageWidgetGlobal::onResetPassword() {
    const TavAuth::UserInfo* info = Application::instance()->userInfo();
    if (!info || !info->isValid())
        return;
    const QString account = resetAccount(info->phone(), info->email());
    if (account.isEmpty()) {
        AccountBoxes::showMessage(
            tr("Unable to Reset Password"),
            tr("Please bind a phone number or email address first to reset your password."), this);
        return;
    }
    QPointer<ResetPasswordDialog> dialog = new ResetPasswordDialog(this);
    dialog->setAccount(account);
    dialog->setBackToSignInVisible(false);
    connect(Application::instance(), &Application::sigUserLogout, dialog.data(), &QDialog::reject);
    dialog->exec();
    if (dialog)
        dialog->deleteLater();
}

void UserPageWidgetGlobal::onDeviceManage() {
    auto* dialog = new DeviceManageDialog(this);
    // It deletes itself when closed.
    connect(Application::instance(), &Application::sigUserLogout, dialog, &QWidget::close);
    dialog->exec();
}

void UserPageWidgetGlobal::onDeleteAccount() {
    QPointer<DeleteAccountDialog> dialog = new DeleteAccountDialog(this);
    connect(Application::instance(), &Application::sigUserLogout, dialog.data(), &QDialog::reject);
    const int result = dialog->exec();
    if (result == QDialog::Accepted)
        Application::instance()->clearLoginInfo();
    if (dialog)
        dialog->deleteLater();
}

#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace TavAuth {
class BindButton;
}

/// The account page shown while a user is signed in: the profile, the binding rows and the way
/// into every account dialog. Its dialogs and boxes live on the heap, so that the page may be
/// replaced while one is open (the login ended): they go with the page and nothing is freed twice.
class UserPageWidgetGlobal : public QWidget {
    Q_OBJECT
public:
    explicit UserPageWidgetGlobal(QWidget* parent = nullptr);

    /// Refreshes the shown profile; a profile without a user id changes nothing.
    void updateUserInfo();

    /// The account that a password reset from the page is for: the phone, else the e-mail.
    static QString resetAccount(const QString& phone, const QString& email);

private:
    void onResetPassword();
    void onDeviceManage();
    void onDeleteAccount();

    QLabel* lblAvatar;
    QLabel* lblAccountTitle;
    QLabel* lblAccountID;
    QPushButton* btnRefreshInfo;
    TavAuth::BindButton* btnBindPhone;
    TavAuth::BindButton* btnBindEmail;
    TavAuth::BindButton* btnBindWechat;
    QPushButton* btnResetPassword;
    QPushButton* btnDeviceManage;
    QPushButton* btnSignOut;
    QPushButton* btnDelete;
    QWidget* widPhoneBind;
    QWidget* widWechatBind;
};

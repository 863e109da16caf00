#pragma once

#include "auth/TavAuthExport.h"

#include <QWidget>

namespace Ui {
class LoginWidget;
}

/// The page switcher of sign-in: shows one page at a time (sign-in, social sign-in, password
/// reset, registration), hands every login that a page reports to the session, and carries the
/// link that switches between the China-mainland and the global service region.
class TAVAUTH_EXPORT LoginWidget : public QWidget {
    Q_OBJECT
public:
    explicit LoginWidget(QWidget* parent = nullptr);
    ~LoginWidget() override;

    enum LoginState {
        StateSignIn = 0,
        StateSignInWith = 1,
        StateResetPassword = 2,
        StateCreateAccount = 3,
    };

private:
    void setLoginState(LoginState state);
    void setMainWidget(QWidget* widget);
    void updateQSS();
    void updateRegionLabel();

    Ui::LoginWidget* ui;
    QWidget* mMainWidget = nullptr;
    LoginState mLoginState = StateSignIn;
    QString mSignInWithType;
};

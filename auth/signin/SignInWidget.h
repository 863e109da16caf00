#pragma once

#include <QJsonObject>
#include <QWidget>

#include <memory>

namespace Ui {
class SignInWidget;
}
class GetCodeLink;
class SubmitButton;

/// The first page of the sign-in dialog: the account with a verification code or a password,
/// the social sign-in buttons of the region, and the links to password reset and registration.
class SignInWidget : public QWidget {
    Q_OBJECT
public:
    explicit SignInWidget(QWidget* parent = nullptr);
    ~SignInWidget() override;

    /// The session could not take the login that this page reported: the page stays, says so,
    /// and its button can be pressed again.
    void loginRefused();

signals:
    void sigForgotPassword();
    void sigCreateAccount();
    /// "Wechat", "Google" or "Apple".
    void sigSignInWith(const QString& type);
    /// The service's "loginInfo" object.
    void sigSignInSuccess(const QJsonObject& loginInfo);

private slots:
    void onAccountInputChanged(const QString& text);
    void onPasswordInputChanged(const QString& text);
    void onCodeInputChanged(const QString& text);
    void onGetCodeClicked();
    void onSignInClicked();
    void onCountdownTick();

private:
    /// What the sign-in button and the get-code link are for.
    enum LoginMode { PasswordMode = 0, CodeMode = 1 };

    void setMode(int segment);
    void updateControls();
    void showError(const QString& text);
    void signInWithCode(const QString& account, const QString& code);
    void signInWithPassword(const QString& account, const QString& password);
    void onSignInReply(const QJsonObject& reply);
    void onSignInFailed(const QString& error, const char* logPrefix);

    Ui::SignInWidget* ui;
    /// "Sign in", for both modes.
    std::unique_ptr<SubmitButton> mSubmit;
    int mLoginMode = PasswordMode;
    QString mSessionId;
    QString mAccount;
    GetCodeLink* mCodeLink;
    double mPixelRatio = 1.0;
};

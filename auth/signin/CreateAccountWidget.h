#pragma once

#include <QJsonObject>
#include <QWidget>

namespace Ui {
class CreateAccountWidget;
}
class NewPasswordForm;

/// The registration page: an account, a code sent to it and a new password twice. The service
/// signs the new account in at once and answers with its login info.
class CreateAccountWidget : public QWidget {
    Q_OBJECT
public:
    explicit CreateAccountWidget(QWidget* parent = nullptr);
    ~CreateAccountWidget() override;

    /// The session could not take the login that this page reported: the page stays, says so,
    /// and its button can be pressed again.
    void loginRefused();

signals:
    void sigBackToSignIn();
    void sigCreateAccountSuccess(const QJsonObject& loginInfo);

private slots:
    void onAccountInputChanged(const QString& text);
    void onPasswordInputChanged(const QString& text);
    void onConfirmPasswordInputChanged(const QString& text);
    void onCodeInputChanged(const QString& text);
    void onSendCodeClicked();
    void onCreateAccountClicked();
    void onCountdownTick();
    void onAccountFocusLost();
    void onPasswordFocusLost();
    void onConfirmPasswordFocusLost();
    void onCodeFocusLost();

private:
    void showError(const QString& text);
    void createAccount(const QString& account, const QString& password, const QString& code);

    Ui::CreateAccountWidget* ui;
    /// The account, its code session, the field rules, the get-code link and the main button.
    NewPasswordForm* mForm;
    double mPixelRatio = 1.0;
};

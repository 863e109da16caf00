#pragma once

#include <QWidget>

namespace Ui {
class ResetPasswordWidget;
}
class NewPasswordForm;

/// Sets a new password with a code sent to the account. Needs no signed-in session; shown in the
/// sign-in dialog and, with the account preset, in ResetPasswordDialog.
class ResetPasswordWidget : public QWidget {
    Q_OBJECT
public:
    explicit ResetPasswordWidget(QWidget* parent = nullptr);
    ~ResetPasswordWidget() override;

    /// Presets the account and makes its field read-only.
    void setAccount(const QString& account);
    void setBackToSignInVisible(bool visible);

signals:
    void sigBackToSignIn();
    void sigResetPasswordSuccess();

private slots:
    void onAccountInputChanged(const QString& text);
    void onPasswordInputChanged(const QString& text);
    void onConfirmPasswordInputChanged(const QString& text);
    void onCodeInputChanged(const QString& text);
    void onSendCodeClicked();
    void onResetPasswordClicked();
    void onCountdownTick();
    void onAccountFocusLost();
    void onPasswordFocusLost();
    void onConfirmPasswordFocusLost();
    void onCodeFocusLost();

private:
    void updateFormState();
    void showError(const QString& text);

    Ui::ResetPasswordWidget* ui;
    /// The account, its code session, the field rules, the get-code link and the main button.
    NewPasswordForm* mForm;
};

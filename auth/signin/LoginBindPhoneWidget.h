#pragma once

#include <QJsonObject>
#include <QWidget>

#include <memory>

namespace Ui {
class LoginBindPhoneWidget;
}
class GetCodeLink;
class SubmitButton;

/// The step that binds a mainland mobile number before a sign-in or a registration may finish.
/// The page that embeds it hands over the session of its last code request and the account;
/// the step sends a code to the phone, verifies it and reports the service's login info.
class LoginBindPhoneWidget : public QWidget {
    Q_OBJECT
public:
    explicit LoginBindPhoneWidget(QWidget* parent = nullptr);
    ~LoginBindPhoneWidget() override;

    /// Takes over the page's session id and account, empties both fields and the message. A
    /// running countdown and the session of a code sent before are kept.
    void setLoginSession(const QString& sessionId, const QString& account);
    /// The session could not take the login that this page reported: the page stays, says so,
    /// and its button can be pressed again.
    void loginRefused();

signals:
    void sigSignInSuccess(const QJsonObject& loginInfo);
    void sigBack();

private slots:
    void onPhoneNumberChanged(const QString& text);
    void onVerifyCodeChanged(const QString& text);
    void onGetCodeClicked();
    void onBindClicked();
    void onBackClicked();
    void onCountdownTick();

private:
    void updateControls();
    void showError(const QString& text);

    Ui::LoginBindPhoneWidget* ui;
    /// "Bind".
    std::unique_ptr<SubmitButton> mSubmit;
    QString mLoginSessionId;
    QString mAccount;
    QString mBindSessionId;
    GetCodeLink* mCodeLink;
    double mPixelRatio = 1.0;
};

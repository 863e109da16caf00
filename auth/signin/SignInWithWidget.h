#pragma once

#include <QJsonObject>
#include <QTimer>
#include <QWidget>

namespace Ui {
class SignInWithWidget;
}

/// Sign-in with WeChat, Google or Apple. The service opens a social session for a challenge made
/// here; its login address is shown as a QR code or opened in the browser, and the page asks
/// once a second, one request at a time, whether the user has confirmed.
class SignInWithWidget : public QWidget {
    Q_OBJECT
public:
    /// `type` is "Wechat", "Google" or "Apple".
    SignInWithWidget(const QString& type, QWidget* parent = nullptr);
    ~SignInWithWidget() override;

    /// The session could not take the login that this page reported: the error view says so, and
    /// "Retry" starts a new social session.
    void loginRefused();

signals:
    void sigBackSignIn();
    void sigSignInSuccess(const QJsonObject& loginInfo);

private:
    void setCenterView(QWidget* view);
    void createSession();
    void showLogin();
    void checkSession();
    void showErrorView(const QString& text);
    void showBrowserTips(const QString& headline);
    void openLoginUrl();
    QWidget* makeConnectingView();
    QWidget* makeQrCodeView();
    QWidget* makeConfirmView();
    QWidget* makeErrorView(const QString& text);

    Ui::SignInWithWidget* ui;
    QString mType;
    QString mVerifier;
    QString mChallenge;
    QTimer mPollTimer;
    QWidget* mCenterView = nullptr;
    QString mLoginUrl;
    bool mIsQrCode = false;
    QString mSessionId;
    bool mConfirming = false;
    QWidget* mQrCodeView = nullptr;
};

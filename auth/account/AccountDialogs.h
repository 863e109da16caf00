#pragma once

// The six dialogs that change what is bound to the account; each is a description of pages,
// endpoint and texts on AccountBindDialog.

#include "auth/account/AccountBindDialog.h"

class CodeVerifyWidget;
class QWidget;
class VerifyNewPhoneWidget;
class VerifyOldPhoneWidget;
class VerifyWechatWidget;

/// Binds a first e-mail address.
class BindEmailDialog : public AccountBindDialog {
    Q_OBJECT
public:
    explicit BindEmailDialog(QWidget* parent = nullptr);
public slots:
    void onEmailVerified(const QString& sessionId);
    void onBindEmailCompleted();
    void onBindError(const QString& error);
    void onSuccessPageCloseRequested();

private:
    QString mVerifySession;
};

/// Binds a phone number or replaces the bound one: the current phone (or, without one, a WeChat
/// scan) first, then the new number, which its page binds itself.
class BindPhoneDialog : public AccountBindDialog {
    Q_OBJECT
public:
    explicit BindPhoneDialog(QWidget* parent = nullptr);
    ~BindPhoneDialog() override;
public slots:
    void onOldSessionVerified(const QString& sessionId);
    void onNewPhoneVerified(const QString& sessionId);
    void onBindPhoneCompleted(const QString& phone);
    void onBindError(const QString& error);
    void onSuccessPageCloseRequested();

private:
    QWidget* mFirstPage;
    VerifyNewPhoneWidget* mNewPhone;
    QString mOldSession;
};

class BingWechatDialog : public AccountBindDialog {
    Q_OBJECT
public:
    explicit BingWechatDialog(QWidget* parent = nullptr);
public slots:
    void onWechatVerified(const QString& sessionId);
    void onVerifyError(const QString& error);
    void onSuccessPageCloseRequested();

private:
    QString mVerifySession;
};

/// Replaces the bound address: the current one first, then the new one.
class ChangeEmailDialog : public AccountBindDialog {
    Q_OBJECT
public:
    explicit ChangeEmailDialog(QWidget* parent = nullptr);
public slots:
    void onOldEmailVerified(const QString& sessionId);
    void onNewEmailVerified(const QString& sessionId);
    void onChangeEmailCompleted();
    void onChangeError(const QString& error);
    void onSuccessPageCloseRequested();

private:
    QString mOldSession;
    QString mNewSession;
};

/// Removes the address, proved by the phone.
class UnBindEmailDialog : public AccountBindDialog {
    Q_OBJECT
public:
    explicit UnBindEmailDialog(QWidget* parent = nullptr);
public slots:
    void onPhoneVerified(const QString& sessionId);
    void onUnbindEmailCompleted();
    void onUnbindError(const QString& error);
    void onSuccessPageCloseRequested();

private:
    QString mVerifySession;
};

/// Removes the WeChat account, proved by the phone.
class UnBingWechatDialog : public AccountBindDialog {
    Q_OBJECT
public:
    explicit UnBingWechatDialog(QWidget* parent = nullptr);
public slots:
    void onPhoneVerified(const QString& sessionId);
    void onVerifyError(const QString& error);
    void onSuccessPageCloseRequested();

private:
    QString mVerifySession;
};

#pragma once

#include <QDialog>
#include <QJsonObject>

class QLabel;
class QPushButton;
class QStackedWidget;
class VerifyEmailWidget;
class VerifyOldPhoneWidget;
class VerifyWechatWidget;

/// How a "DestroyAccount" reply ends.
struct DeletionOutcome {
    bool completed = false;
    QString error;
};

/// Reads a reply body: "state" 2 completes; a JSON object with none of "state", "message" and
/// "error" completes too; anything else, a body that is no JSON object included, fails with the
/// service's "message", else its "error", else "Failed to delete account".
DeletionOutcome deletionOutcome(const QByteArray& body, const QString& failedText);

/// Proves control of the account by the phone, else WeChat, else an e-mail address typed in.
class DeleteAccountVerifyWidget : public QWidget {
    Q_OBJECT
public:
    explicit DeleteAccountVerifyWidget(QWidget* parent = nullptr);
    QWidget* verifier() const;

signals:
    void verificationCompleted(QString sessionId);
    void verificationFailed(QString message);

public slots:
    void onVerificationCompleted(QString sessionId);
    void onVerificationFailed(QString message);

private:
    VerifyOldPhoneWidget* mPhone = nullptr;
    VerifyWechatWidget* mWechat = nullptr;
    VerifyEmailWidget* mEmail = nullptr;
};

/// Asks for confirmation and posts "DestroyAccount" with the verification's session.
class DeleteAccountConfirmWidget : public QWidget {
    Q_OBJECT
public:
    explicit DeleteAccountConfirmWidget(QWidget* parent = nullptr);
    void setVerifySession(const QString& sessionId) { mSessionId = sessionId; }

signals:
    void deletionCompleted();
    void deletionFailed(QString message);

public slots:
    void onDeleteButtonClicked();

private:
    void fail(const QString& text);

    QLabel* errorLabel;
    QPushButton* deleteButton;
    QString mSessionId;
};

/// The two steps of deleting the account for good; accepted when the service deleted it.
class DeleteAccountDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteAccountDialog(QWidget* parent = nullptr);
    QStackedWidget* stack() const { return stackedWidget; }

public slots:
    void onVerificationCompleted(QString sessionId);
    void onVerificationFailed(QString message);
    void onDeletionCompleted();
    void onDeletionFailed(QString message);

private:
    QStackedWidget* stackedWidget;
    DeleteAccountVerifyWidget* mVerify;
    DeleteAccountConfirmWidget* mConfirm;
    QString mSessionId;
};

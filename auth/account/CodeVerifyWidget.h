#pragma once

#include <QJsonObject>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

/// What the code-proof widgets share: "Get Code" asks the service to send a six-digit code
/// ("UserVerifySend"), "Verify" submits it ("UserVerifyCode"), and an accepted code yields the
/// verify session id that the owning dialog quotes in its final request. Each request names its
/// purpose ("verifyFor"). The three kinds differ in the account proved, their texts and the
/// countdown's wording; the new-phone kind also binds the number itself.
class CodeVerifyWidget : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Email, OldPhone, NewPhone };

    QString verifyFor() const { return mVerifyFor; }
    QString sessionId() const { return mSessionId; }

signals:
    void verificationCompleted(const QString& sessionId);
    /// Only the new-phone kind emits it, for its binding step; the others report inline.
    void verificationFailed(const QString& error);

public slots:
    void onSendCodeClicked();
    void onVerifyClicked();
    void updateCountdown();

protected:
    CodeVerifyWidget(Kind kind, QWidget* parent);
    void setPurpose(const QString& purpose) { mVerifyFor = purpose; }
    void setTitleText(const QString& text);
    /// The account that the requests name, read at each request.
    QString account() const;
    void applySendRule();
    void showError(const QString& text);

    QLabel* title;
    QLineEdit* edtAccount;
    QLineEdit* edtVerifyCode;
    QPushButton* btnSendCode;
    QLabel* lblError;
    QPushButton* btnVerify;
    QString mOldSessionId;

private:
    void onSendReply(const QJsonObject& reply);
    void onVerifyReply(const QJsonObject& reply);
    void bindNewPhone();
    void restoreSend();
    void restoreVerify();

    Kind mKind;
    QTimer* mTimer;
    int mCountdown = 0;
    QString mSessionId;
    QString mVerifyFor;
};

/// Proves an e-mail address typed into the widget, or preset and read-only.
class VerifyEmailWidget : public CodeVerifyWidget {
    Q_OBJECT
public:
    explicit VerifyEmailWidget(QWidget* parent = nullptr);
    void setVerifyFor(const QString& purpose) { setPurpose(purpose); }
    void setTitle(const QString& text) { setTitleText(text); }
    /// Puts the address into the field and makes it read-only.
    void setEmail(const QString& email);
};

/// Binds a first address ("BindEmailVey").
class VerifyNewEmailWidget : public VerifyEmailWidget {
    Q_OBJECT
public:
    explicit VerifyNewEmailWidget(QWidget* parent = nullptr);
};

/// The new address of a change ("BindEmailVeyNew").
class VerifyNewEmailWidgetForChange : public VerifyEmailWidget {
    Q_OBJECT
public:
    explicit VerifyNewEmailWidgetForChange(QWidget* parent = nullptr);
};

/// The current address of a change ("BindEmailVeyOld"), preset from the profile.
class VerifyOldEmailWidget : public VerifyEmailWidget {
    Q_OBJECT
public:
    explicit VerifyOldEmailWidget(QWidget* parent = nullptr);
};

/// Proves the account's current phone number; the number always comes from the profile.
class VerifyOldPhoneWidget : public CodeVerifyWidget {
    Q_OBJECT
public:
    explicit VerifyOldPhoneWidget(QWidget* parent = nullptr);
    void setVerifyFor(const QString& purpose) { setPurpose(purpose); }
    void setTitle(const QString& text) { setTitleText(text); }
};

/// Proves a new phone number ("BindPhoneVeyNew") and, once the code is accepted, binds it
/// ("UserBindPhone") with the first step's session as "verifySessionOld".
class VerifyNewPhoneWidget : public CodeVerifyWidget {
    Q_OBJECT
public:
    explicit VerifyNewPhoneWidget(QWidget* parent = nullptr);
    void setOldSessionId(const QString& sessionId) { mOldSessionId = sessionId; }
    QString phoneNumber() const;

public slots:
    void onPhoneNumberChanged();
};

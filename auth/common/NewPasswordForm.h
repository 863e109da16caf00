#pragma once

#include "auth/common/AccountFieldRules.h"
#include "auth/common/GetCodeLink.h"
#include "auth/common/SubmitButton.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

/// The mechanism of the two forms that set a new password with a code sent to the account (the
/// registration and the password-reset form): the field rules, the get-code link with its
/// countdown, the form's message line and its main button. Each form keeps its slots, its own
/// translations and what its replies mean; requests are children of the form, so closing it
/// ends them without an answer.
class NewPasswordForm : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        AccountFieldRules::Fields fields;
        QLabel* sendCode;
        QLabel* message;
        QPushButton* submit;
    };
    /// The form's own translations.
    struct Texts {
        GetCodeLink::Texts link;
        AccountFieldRules::Texts rules;
        /// "Please enter a valid ..." for e-mail or phone, e-mail only, phone only, and neither.
        QString invalidEmailOrPhone;
        QString invalidEmailOnly;
        QString invalidPhoneOnly;
        QString invalidNone;
        QString passwordLength; ///< the message when the new password is not 8 to 32 characters
        QString mismatch;       ///< "Passwords do not match"
        QString invalidCode;    ///< "Please enter a valid 6-digit verification code"
        QString sendCodeFirst;  ///< "Please send verification code first"
        QString submitIdle;     ///< the main button's text while no request runs
    };
    /// What a form does with a code reply that lacks "session_id" or "expireTimeS".
    using RefusedHandler = std::function<void(int state, const QJsonObject& reply)>;

    NewPasswordForm(QWidget* form, const Widgets& widgets, const Texts& texts);

    const QString& account() const { return mAccount; }
    const QString& sessionId() const { return mSessionId; }
    AccountFieldRules& rules() { return mRules; }
    GetCodeLink* codeLink() const { return mCodeLink; }

    /// The field was edited: its own message goes, the message line is cleared, and the link and
    /// the button are judged again.
    void accountEdited(const QString& text);
    void passwordEdited();
    void confirmPasswordEdited();
    void codeEdited();
    /// The link is active for a valid account while no countdown runs; the button is enabled for
    /// valid fields while no request of it runs.
    void updateControls();

    /// Shows a text on the message line, or clears the line for an empty text.
    void showError(const QString& text);

    /// Asks the service to send a code to the account, `fields` added to {"account": ...}. A reply
    /// with "session_id" and "expireTimeS" starts the countdown; any other reply brings the link
    /// back and goes to `onRefused`; a failure brings it back and shows its text.
    void requestCode(const QString& endpoint, const QJsonObject& fields, const RefusedHandler& onRefused);

    /// The first rule that the filled-in form breaks, in the order account, password length,
    /// repetition, code, and a code not yet asked for; empty when the form may be sent.
    QString submitProblem();
    /// Sends the form: the button is disabled with `busyText` until `restoreSubmit()`. A failure
    /// restores the button, shows its text and logs it after `logPrefix`.
    void submit(const QString& endpoint, const QJsonObject& body, const QString& busyText,
                const std::function<void(const QJsonObject&)>& onReply, const char* logPrefix);
    /// The request of the main button ended without success: the button is usable again.
    void restoreSubmit();

private:
    QString invalidAccountText() const;

    QWidget* mForm;
    Widgets mWidgets;
    Texts mTexts;
    AccountFieldRules mRules;
    GetCodeLink* mCodeLink;
    SubmitButton mSubmit;
    QString mAccount;
    QString mSessionId;
};

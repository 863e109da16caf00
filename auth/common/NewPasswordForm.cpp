#include "auth/common/NewPasswordForm.h"

#include "auth/common/AccountTextRules.h"
#include "auth/common/AuthFormText.h"
#include "auth/common/AuthRequest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <QtDebug>

NewPasswordForm::NewPasswordForm(QWidget* form, const Widgets& widgets, const Texts& texts)
    : QObject(form)
    , mForm(form)
    , mWidgets(widgets)
    , mTexts(texts)
    , mRules(widgets.fields, texts.rules)
    , mCodeLink(new GetCodeLink(widgets.sendCode, texts.link, this))
    , mSubmit(widgets.submit, texts.submitIdle) {
    setUpMessageLabel(mWidgets.message);
    mCodeLink->showInactive();
}

void NewPasswordForm::accountEdited(const QString& text) {
    mAccount = text;
    mRules.accountEdited();
    showError(QString());
    updateControls();
}

void NewPasswordForm::passwordEdited() {
    mRules.passwordEdited();
    showError(QString());
    updateControls();
}

void NewPasswordForm::confirmPasswordEdited() {
    mRules.confirmPasswordEdited();
    showError(QString());
    updateControls();
}

void NewPasswordForm::codeEdited() {
    mRules.codeEdited();
    showError(QString());
    updateControls();
}

void NewPasswordForm::updateControls() {
    const bool accountValid = mRules.accountValid();
    mCodeLink->refresh(accountValid);
    mSubmit.setReady(accountValid && mRules.passwordsOk() && mRules.codeOk());
}

void NewPasswordForm::showError(const QString& text) {
    showMessage(mWidgets.message, text);
}

QString NewPasswordForm::invalidAccountText() const {
    return byAccountKinds(currentAccountKinds(), mTexts.invalidEmailOrPhone, mTexts.invalidEmailOnly,
                          mTexts.invalidPhoneOnly, mTexts.invalidNone);
}

void NewPasswordForm::requestCode(const QString& endpoint, const QJsonObject& fields,
                                  const RefusedHandler& onRefused) {
    mAccount = mWidgets.fields.account->text();
    if (!isValidAccountText(mAccount)) {
        showError(invalidAccountText());
        return;
    }
    showError(QString());
    mCodeLink->showSending();
    // Ends the editing of the focused field, which runs its focus-lost rule.
    mForm->setFocus(Qt::OtherFocusReason);
    QJsonObject body = fields;
    body.insert(QStringLiteral("account"), mAccount);
    postJson(
        mForm, endpoint, body,
        [this, onRefused](const QJsonObject& reply) {
            if (reply.contains(QLatin1String("session_id")) && reply.contains(QLatin1String("expireTimeS"))) {
                mSessionId = reply.value(QLatin1String("session_id")).toString();
                mCodeLink->startCountdown();
                return;
            }
            mCodeLink->showActive();
            onRefused(reply.value(QLatin1String("state")).toInt(), reply);
        },
        [this](const QString& error) {
            mCodeLink->showActive();
            showError(error);
            qWarning() << "Send code failed:" << error;
        });
}

QString NewPasswordForm::submitProblem() {
    mAccount = mWidgets.fields.account->text();
    const QString password = mWidgets.fields.password->text();
    if (!isValidAccountText(mAccount))
        return invalidAccountText();
    if (!hasNewPasswordLength(password))
        return mTexts.passwordLength;
    if (password != mWidgets.fields.confirmPassword->text())
        return mTexts.mismatch;
    if (!isSixDigitCode(mWidgets.fields.code->text()))
        return mTexts.invalidCode;
    if (mSessionId.isEmpty())
        return mTexts.sendCodeFirst;
    return QString();
}

void NewPasswordForm::submit(const QString& endpoint, const QJsonObject& body, const QString& busyText,
                             const std::function<void(const QJsonObject&)>& onReply, const char* logPrefix) {
    showError(QString());
    mSubmit.start(busyText);
    mForm->setFocus(Qt::OtherFocusReason);
    postJson(mForm, endpoint, body, onReply, [this, logPrefix](const QString& error) {
        restoreSubmit();
        showError(error);
        qWarning() << logPrefix << error;
    });
}

void NewPasswordForm::restoreSubmit() {
    mSubmit.restore();
}

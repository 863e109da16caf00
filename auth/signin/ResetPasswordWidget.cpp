#include "auth/signin/ResetPasswordWidget.h"

#include "ui_ResetPasswordWidget.h"

#include "auth/common/AccountFieldRules.h"
#include "auth/common/AccountTextRules.h"
#include "auth/common/AuthFormText.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/AuthSession.h"
#include "auth/common/FormBehaviour.h"
#include "auth/common/GetCodeLink.h"
#include "platform/style/TavStyle.h"
#include "platform/utils/TavMetaDataClass.h"

#include <QRegularExpressionValidator>
#include <QtDebug>

namespace {
/// "state" values of the password-reset replies.
enum ResetState {
    StateReset = 2,
    StateWrongCode = 4,
    StateTooFrequent = 6,
    StateWeakPassword = 8,
    StateNoAccount = 9,
};
} // namespace

ResetPasswordWidget::ResetPasswordWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ResetPasswordWidget) {
    ui->setupUi(this);
    scaleFormLayouts(this, getPixelRatio(window()));
    mCodeLink = new GetCodeLink(ui->lblSendCode, {tr("Get code"), tr("Sending..."), tr("Resend (%1)")}, this);
    mRules.reset(new AccountFieldRules(
        {ui->edtAccount, ui->lblAccountError, ui->edtVerificationCode, ui->lblCodeError, ui->edtPassword,
         ui->lblPasswordError, ui->edtConfirmPassword, ui->lblConfirmPasswordError},
        {tr("Must be a valid email address or phone number"), tr("Must be a valid email address"),
         tr("Must be a valid phone number"), tr("Invalid account format"),
         tr("Must be at least 8 characters"), tr("Passwords do not match"), tr("Must be 6 digits")}));
    ui->logoLabel->hide();

    ui->title->setText(tr("Reset your Tavro password"));
    ui->subtitle->setText(tr("Enter your email to reset password."));
    ui->lblAccount->setText(TavMetaDataClass::instance()->region() == RegionGlobal ? tr("Email")
                                                                                   : tr("Email/Phone"));
    ui->lblVerificationCode->setText(tr("Verification code"));
    ui->lblPassword->setText(tr("New password"));
    ui->lblConfirmPassword->setText(tr("Confirm password"));
    ui->btnResetPassword->setText(tr("Reset password"));
    setUpLinkLabel(ui->lblBackToSignIn);
    ui->lblBackToSignIn->setText(
        QStringLiteral("<p>%1 <a href=\"http://signIn\"><span style=\"color: #3388ff; text-decoration: "
                       "none;\">%2</span></a></p>")
            .arg(tr("Remember your password?").toHtmlEscaped(), tr("Sign in").toHtmlEscaped()));
    ui->edtAccount->setPlaceholderText(
        byAccountKinds(currentAccountKinds(), tr("Enter email or phone number"), tr("Enter email address"),
                       tr("Enter phone number"), tr("Enter account")));
    ui->edtVerificationCode->setPlaceholderText(tr("Enter 6-digit code"));
    ui->edtPassword->setPlaceholderText(tr("At least 8 characters"));
    ui->edtConfirmPassword->setPlaceholderText(tr("Enter password again"));
    setUpAgreementLabel(ui->lblAgree);
    ui->lblAgree->setText(
        agreementHtml({tr("Please read the "), tr("Terms of Service"), tr(" and "), tr("Privacy Policy"),
                       tr(" carefully. By continuing, you are indicating your agreement.")},
                      currentTermsUrl(), currentPrivacyUrl()));
    mCodeLink->showInactive();
    ui->edtVerificationCode->setMaxLength(6);
    ui->edtVerificationCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    setUpMessageLabel(ui->lblErrorLabel);
    ui->btnResetPassword->setEnabled(false);

    connect(ui->lblBackToSignIn, &QLabel::linkActivated, this, &ResetPasswordWidget::sigBackToSignIn);
    connect(ui->edtAccount, &QLineEdit::textChanged, this, &ResetPasswordWidget::onAccountInputChanged);
    connect(ui->edtPassword, &QLineEdit::textChanged, this, &ResetPasswordWidget::onPasswordInputChanged);
    connect(ui->edtConfirmPassword, &QLineEdit::textChanged, this,
            &ResetPasswordWidget::onConfirmPasswordInputChanged);
    connect(ui->edtVerificationCode, &QLineEdit::textChanged, this, &ResetPasswordWidget::onCodeInputChanged);
    connect(ui->edtAccount, &QLineEdit::editingFinished, this, &ResetPasswordWidget::onAccountFocusLost);
    connect(ui->edtPassword, &QLineEdit::editingFinished, this, &ResetPasswordWidget::onPasswordFocusLost);
    connect(ui->edtConfirmPassword, &QLineEdit::editingFinished, this,
            &ResetPasswordWidget::onConfirmPasswordFocusLost);
    connect(ui->edtVerificationCode, &QLineEdit::editingFinished, this,
            &ResetPasswordWidget::onCodeFocusLost);
    connect(mCodeLink, &GetCodeLink::sigActivated, this, &ResetPasswordWidget::onSendCodeClicked);
    connect(ui->btnResetPassword, &QPushButton::clicked, this, &ResetPasswordWidget::onResetPasswordClicked);
    connect(mCodeLink, &GetCodeLink::sigCountdownFinished, this, &ResetPasswordWidget::onCountdownTick);
    submitOnEnter({ui->edtAccount, ui->edtVerificationCode, ui->edtPassword, ui->edtConfirmPassword},
                  ui->btnResetPassword);
    setTabChain({ui->edtAccount, ui->lblSendCode, ui->edtVerificationCode, ui->edtPassword,
                 ui->edtConfirmPassword, ui->btnResetPassword, ui->lblAgree, ui->lblBackToSignIn});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

ResetPasswordWidget::~ResetPasswordWidget() {
    delete ui;
}

void ResetPasswordWidget::setAccount(const QString& account) {
    ui->edtAccount->setText(account);
    ui->edtAccount->setReadOnly(true);
    // Nothing to type in a fixed account: the form starts at the code.
    ui->edtVerificationCode->setFocus();
}

void ResetPasswordWidget::setBackToSignInVisible(bool visible) {
    ui->lblBackToSignIn->setVisible(visible);
}

void ResetPasswordWidget::showError(const QString& text) {
    showMessage(ui->lblErrorLabel, text);
}

void ResetPasswordWidget::updateFormState() {
    const bool accountValid = mRules->accountValid();
    mCodeLink->refresh(accountValid);
    ui->btnResetPassword->setEnabled(accountValid && mRules->passwordsOk() && mRules->codeOk());
    // A request in flight keeps its button until it ends, whatever the fields say.
    if (mSubmitting)
        ui->btnResetPassword->setEnabled(false);
}

void ResetPasswordWidget::onAccountInputChanged(const QString& text) {
    mAccount = text;
    mRules->accountEdited();
    showError(QString());
    updateFormState();
}

void ResetPasswordWidget::onPasswordInputChanged(const QString&) {
    mRules->passwordEdited();
    showError(QString());
    updateFormState();
}

void ResetPasswordWidget::onConfirmPasswordInputChanged(const QString&) {
    mRules->confirmPasswordEdited();
    showError(QString());
    updateFormState();
}

void ResetPasswordWidget::onCodeInputChanged(const QString&) {
    mRules->codeEdited();
    showError(QString());
    updateFormState();
}

void ResetPasswordWidget::onAccountFocusLost() {
    mRules->accountFocusLost();
}
void ResetPasswordWidget::onPasswordFocusLost() {
    mRules->passwordFocusLost();
}
void ResetPasswordWidget::onConfirmPasswordFocusLost() {
    mRules->confirmPasswordFocusLost();
}
void ResetPasswordWidget::onCodeFocusLost() {
    mRules->codeFocusLost();
}

QString ResetPasswordWidget::invalidAccountText() const {
    return byAccountKinds(currentAccountKinds(), tr("Please enter a valid email address or phone number"),
                          tr("Please enter a valid email address"), tr("Please enter a valid phone number"),
                          tr("Please enter a valid account"));
}

void ResetPasswordWidget::onSendCodeClicked() {
    mAccount = ui->edtAccount->text();
    if (!isValidAccountText(mAccount)) {
        showError(invalidAccountText());
        return;
    }
    showError(QString());
    mCodeLink->showSending();
    setFocus(Qt::OtherFocusReason);
    postJson(
        this, QStringLiteral("ResetPasswordSend"), {{"account", mAccount}},
        [this](const QJsonObject& reply) {
            if (reply.contains(QLatin1String("session_id")) && reply.contains(QLatin1String("expireTimeS"))) {
                mSessionId = reply.value(QLatin1String("session_id")).toString();
                mCodeLink->startCountdown();
                return;
            }
            mCodeLink->showActive();
            switch (reply.value(QLatin1String("state")).toInt()) {
            case StateNoAccount:
                showError(tr("Account not found. Please check your email or phone number."));
                qWarning() << "Account not found";
                break;
            case StateTooFrequent:
                showError(tr("Sending too frequently. Please wait a moment and try again."));
                qWarning() << "Send code too frequently";
                break;
            default:
                showError(tr("Failed to send verification code. Please try again."));
                qWarning() << "Send code failed" << reply;
                break;
            }
        },
        [this](const QString& error) {
            mCodeLink->showActive();
            showError(error);
            qWarning() << "Send code failed:" << error;
        });
}

void ResetPasswordWidget::onCountdownTick() {
    updateFormState();
}

void ResetPasswordWidget::restoreResetButton() {
    mSubmitting = false;
    ui->btnResetPassword->setEnabled(true);
    ui->btnResetPassword->setText(tr("Reset password"));
}

void ResetPasswordWidget::onResetPasswordClicked() {
    mAccount = ui->edtAccount->text();
    const QString password = ui->edtPassword->text();
    const QString confirm = ui->edtConfirmPassword->text();
    const QString code = ui->edtVerificationCode->text();
    if (!isValidAccountText(mAccount)) {
        showError(invalidAccountText());
        return;
    }
    if (!hasNewPasswordLength(password)) {
        showError(tr("Password must be at least 8 characters"));
        return;
    }
    if (password != confirm) {
        showError(tr("Passwords do not match"));
        return;
    }
    if (!isSixDigitCode(code)) {
        showError(tr("Please enter a valid 6-digit verification code"));
        return;
    }
    if (mSessionId.isEmpty()) {
        showError(tr("Please send verification code first"));
        return;
    }
    showError(QString());
    ui->btnResetPassword->setEnabled(false);
    ui->btnResetPassword->setText(tr("Resetting password..."));
    mSubmitting = true;
    setFocus(Qt::OtherFocusReason);
    postJson(
        this, QStringLiteral("ResetPasswordVerify"),
        {{"sid", mSessionId},
         {"account", mAccount},
         {"verifyCode", code},
         {"password", passwordDigest(password)}},
        [this](const QJsonObject& reply) {
            const int state = reply.value(QLatin1String("state")).toInt();
            if (state == StateReset) {
                emit sigResetPasswordSuccess();
                return;
            }
            restoreResetButton();
            switch (state) {
            case StateWrongCode:
                showError(tr("Invalid verification code"));
                qWarning() << "Invalid verification code";
                break;
            case StateWeakPassword:
                showError(tr("Password is too simple. Please use a stronger password."));
                qWarning() << "Password too simple";
                break;
            default:
                showError(tr("Password reset failed. Please try again."));
                qWarning() << "Password reset failed with state:" << state;
                break;
            }
        },
        [this](const QString& error) {
            restoreResetButton();
            showError(error);
            qWarning() << "Reset password failed:" << error;
        });
}

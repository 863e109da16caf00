#include "auth/signin/ResetPasswordWidget.h"

#include "ui_ResetPasswordWidget.h"

#include "auth/common/AccountTextRules.h"
#include "auth/common/AuthFormText.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/AuthSession.h"
#include "auth/common/FormBehaviour.h"
#include "auth/common/NewPasswordForm.h"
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
    NewPasswordForm::Texts texts;
    texts.link = {tr("Get code"), tr("Sending..."), tr("Resend (%1)")};
    texts.rules = {tr("Must be a valid email address or phone number"),
                   tr("Must be a valid email address"),
                   tr("Must be a valid phone number"),
                   tr("Invalid account format"),
                   tr("Must be at least 8 characters"),
                   tr("Passwords do not match"),
                   tr("Must be 6 digits")};
    texts.invalidEmailOrPhone = tr("Please enter a valid email address or phone number");
    texts.invalidEmailOnly = tr("Please enter a valid email address");
    texts.invalidPhoneOnly = tr("Please enter a valid phone number");
    texts.invalidNone = tr("Please enter a valid account");
    texts.passwordLength = tr("Password must be at least 8 characters");
    texts.mismatch = tr("Passwords do not match");
    texts.invalidCode = tr("Please enter a valid 6-digit verification code");
    texts.sendCodeFirst = tr("Please send verification code first");
    texts.submitIdle = tr("Reset password");
    mForm = new NewPasswordForm(
        this,
        {{ui->edtAccount, ui->lblAccountError, ui->edtVerificationCode, ui->lblCodeError, ui->edtPassword,
          ui->lblPasswordError, ui->edtConfirmPassword, ui->lblConfirmPasswordError},
         ui->lblSendCode,
         ui->lblErrorLabel,
         ui->btnResetPassword},
        texts);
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
    ui->edtVerificationCode->setMaxLength(6);
    ui->edtVerificationCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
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
    connect(mForm->codeLink(), &GetCodeLink::sigActivated, this, &ResetPasswordWidget::onSendCodeClicked);
    connect(ui->btnResetPassword, &QPushButton::clicked, this, &ResetPasswordWidget::onResetPasswordClicked);
    connect(mForm->codeLink(), &GetCodeLink::sigCountdownFinished, this,
            &ResetPasswordWidget::onCountdownTick);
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
    mForm->showError(text);
}

void ResetPasswordWidget::updateFormState() {
    mForm->updateControls();
}

void ResetPasswordWidget::onAccountInputChanged(const QString& text) {
    mForm->accountEdited(text);
}

void ResetPasswordWidget::onPasswordInputChanged(const QString&) {
    mForm->passwordEdited();
}

void ResetPasswordWidget::onConfirmPasswordInputChanged(const QString&) {
    mForm->confirmPasswordEdited();
}

void ResetPasswordWidget::onCodeInputChanged(const QString&) {
    mForm->codeEdited();
}

void ResetPasswordWidget::onAccountFocusLost() {
    mForm->rules().accountFocusLost();
}
void ResetPasswordWidget::onPasswordFocusLost() {
    mForm->rules().passwordFocusLost();
}
void ResetPasswordWidget::onConfirmPasswordFocusLost() {
    mForm->rules().confirmPasswordFocusLost();
}
void ResetPasswordWidget::onCodeFocusLost() {
    mForm->rules().codeFocusLost();
}

void ResetPasswordWidget::onSendCodeClicked() {
    mForm->requestCode(QStringLiteral("ResetPasswordSend"), {}, [this](int state, const QJsonObject& reply) {
        switch (state) {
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
    });
}

void ResetPasswordWidget::onCountdownTick() {
    updateFormState();
}

void ResetPasswordWidget::onResetPasswordClicked() {
    const QString problem = mForm->submitProblem();
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }
    mForm->submit(
        QStringLiteral("ResetPasswordVerify"),
        {{"sid", mForm->sessionId()},
         {"account", mForm->account()},
         {"verifyCode", ui->edtVerificationCode->text()},
         {"password", passwordDigest(ui->edtPassword->text())}},
        tr("Resetting password..."),
        [this](const QJsonObject& reply) {
            const int state = reply.value(QLatin1String("state")).toInt();
            if (state == StateReset) {
                emit sigResetPasswordSuccess();
                return;
            }
            mForm->restoreSubmit();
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
        "Reset password failed:");
}

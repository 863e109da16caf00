#include "auth/signin/CreateAccountWidget.h"

#include "ui_CreateAccountWidget.h"

#include "auth/common/AccountFieldRules.h"
#include "auth/common/AccountTextRules.h"
#include "auth/common/AuthFormText.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/AuthSession.h"
#include "auth/common/FormBehaviour.h"
#include "auth/common/GetCodeLink.h"
#include "platform/style/TavStyle.h"
#include "platform/utils/TavMetaDataClass.h"

#include <QJsonDocument>
#include <QRegularExpressionValidator>
#include <QtDebug>

namespace {
/// "state" values of the registration replies.
enum RegisterState {
    StateRegistered = 2,
    StateWrongCode = 4,
    StateTooFrequent = 6,
    StateAccountExists = 7,
    StateWeakPassword = 8,
};
} // namespace

CreateAccountWidget::CreateAccountWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::CreateAccountWidget) {
    ui->setupUi(this);
    mPixelRatio = getPixelRatio(window());
    scaleFormLayouts(this, mPixelRatio);
    mCodeLink = new GetCodeLink(ui->lblSendCode, {tr("Get code"), tr("Sending..."), tr("Resend (%1)")}, this);
    mRules.reset(new AccountFieldRules(
        {ui->edtAccount, ui->lblAccountError, ui->edtVerificationCode, ui->lblCodeError, ui->edtPassword,
         ui->lblPasswordError, ui->edtConfirmPassword, ui->lblConfirmPasswordError},
        {tr("Must be a valid email address or phone number"), tr("Must be a valid email address"),
         tr("Must be a valid phone number"), tr("Invalid account format"),
         tr("Must be at least 8 characters"), tr("Passwords do not match"), tr("Must be 6 digits")}));

    connect(ui->widLoginBindPhone, &LoginBindPhoneWidget::sigSignInSuccess, this,
            &CreateAccountWidget::sigCreateAccountSuccess);
    connect(ui->widLoginBindPhone, &LoginBindPhoneWidget::sigBack, this,
            &CreateAccountWidget::sigBackToSignIn);
    ui->widLoginBindPhone->hide();
    ui->widAccountInputs->show();

    ui->title->setText(tr("Create your Tavro account"));
    ui->btnCreateAccount->setText(tr("Create account"));
    ui->lblAccount->setText(TavMetaDataClass::instance()->region() == RegionGlobal ? tr("Email")
                                                                                   : tr("Email/Phone"));
    setUpLinkLabel(ui->lblBackToSignIn);
    ui->lblBackToSignIn->setText(
        QStringLiteral("<p>%1 <a href=\"http://signIn\"><span style=\"color: #3388ff; text-decoration: "
                       "none;\">%2</span></a></p>")
            .arg(tr("Already have an account?").toHtmlEscaped(), tr("Sign in").toHtmlEscaped()));
    setUpAgreementLabel(ui->lblAgree);
    ui->lblAgree->setText(
        agreementHtml({tr("Please read the "), tr("Terms of Service"), tr(" and "), tr("Privacy Policy"),
                       tr(" carefully. By continuing, you are indicating your agreement.")},
                      currentTermsUrl(), currentPrivacyUrl()));
    mCodeLink->showInactive();
    for (QLineEdit* field : {ui->edtPassword, ui->edtConfirmPassword}) {
        field->setEchoMode(QLineEdit::Password);
        field->setMaxLength(32);
    }
    ui->edtVerificationCode->setMaxLength(6);
    ui->edtVerificationCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    setUpMessageLabel(ui->lblErrorLabel);

    connect(ui->edtAccount, &QLineEdit::textChanged, this, &CreateAccountWidget::onAccountInputChanged);
    connect(ui->edtPassword, &QLineEdit::textChanged, this, &CreateAccountWidget::onPasswordInputChanged);
    connect(ui->edtConfirmPassword, &QLineEdit::textChanged, this,
            &CreateAccountWidget::onConfirmPasswordInputChanged);
    connect(ui->edtVerificationCode, &QLineEdit::textChanged, this, &CreateAccountWidget::onCodeInputChanged);
    connect(mCodeLink, &GetCodeLink::sigActivated, this, &CreateAccountWidget::onSendCodeClicked);
    connect(ui->btnCreateAccount, &QPushButton::clicked, this, &CreateAccountWidget::onCreateAccountClicked);
    connect(mCodeLink, &GetCodeLink::sigCountdownFinished, this, &CreateAccountWidget::onCountdownTick);
    connect(ui->edtAccount, &QLineEdit::editingFinished, this, &CreateAccountWidget::onAccountFocusLost);
    connect(ui->edtPassword, &QLineEdit::editingFinished, this, &CreateAccountWidget::onPasswordFocusLost);
    connect(ui->edtConfirmPassword, &QLineEdit::editingFinished, this,
            &CreateAccountWidget::onConfirmPasswordFocusLost);
    connect(ui->edtVerificationCode, &QLineEdit::editingFinished, this,
            &CreateAccountWidget::onCodeFocusLost);
    connect(ui->lblBackToSignIn, &QLabel::linkActivated, this, &CreateAccountWidget::sigBackToSignIn);
    submitOnEnter({ui->edtAccount, ui->edtVerificationCode, ui->edtPassword, ui->edtConfirmPassword},
                  ui->btnCreateAccount);
    setTabChain({ui->edtAccount, ui->lblSendCode, ui->edtVerificationCode, ui->edtPassword,
                 ui->edtConfirmPassword, ui->btnCreateAccount, ui->lblAgree, ui->lblBackToSignIn});

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

CreateAccountWidget::~CreateAccountWidget() {
    delete ui;
}

void CreateAccountWidget::showError(const QString& text) {
    showMessage(ui->lblErrorLabel, text);
}

void CreateAccountWidget::updateControls() {
    const bool accountValid = mRules->accountValid();
    mCodeLink->refresh(accountValid);
    ui->btnCreateAccount->setEnabled(accountValid && mRules->passwordsOk() && mRules->codeOk());
    // A request in flight keeps its button until it ends, whatever the fields say.
    if (mSubmitting)
        ui->btnCreateAccount->setEnabled(false);
}

void CreateAccountWidget::onAccountInputChanged(const QString& text) {
    mAccount = text;
    mRules->accountEdited();
    showError(QString());
    updateControls();
}

void CreateAccountWidget::onPasswordInputChanged(const QString&) {
    mRules->passwordEdited();
    showError(QString());
    updateControls();
}

void CreateAccountWidget::onConfirmPasswordInputChanged(const QString&) {
    mRules->confirmPasswordEdited();
    showError(QString());
    updateControls();
}

void CreateAccountWidget::onCodeInputChanged(const QString&) {
    mRules->codeEdited();
    showError(QString());
    updateControls();
}

void CreateAccountWidget::onAccountFocusLost() {
    mRules->accountFocusLost();
}
void CreateAccountWidget::onPasswordFocusLost() {
    mRules->passwordFocusLost();
}
void CreateAccountWidget::onConfirmPasswordFocusLost() {
    mRules->confirmPasswordFocusLost();
}
void CreateAccountWidget::onCodeFocusLost() {
    mRules->codeFocusLost();
}

QString CreateAccountWidget::invalidAccountText() const {
    return byAccountKinds(currentAccountKinds(), tr("Please enter a valid email address or phone number"),
                          tr("Please enter a valid email address"), tr("Please enter a valid phone number"),
                          tr("Please enter a valid account"));
}

void CreateAccountWidget::onSendCodeClicked() {
    mAccount = ui->edtAccount->text();
    if (!isValidAccountText(mAccount)) {
        showError(invalidAccountText());
        return;
    }
    showError(QString());
    mCodeLink->showSending();
    setFocus(Qt::OtherFocusReason);
    postJson(
        this, QStringLiteral("LoginSendCode"), {{"account", mAccount}, {"isregister", true}},
        [this](const QJsonObject& reply) {
            if (reply.contains(QLatin1String("session_id")) && reply.contains(QLatin1String("expireTimeS"))) {
                mSessionId = reply.value(QLatin1String("session_id")).toString();
                mCodeLink->startCountdown();
                return;
            }
            mCodeLink->showActive();
            switch (reply.value(QLatin1String("state")).toInt()) {
            case StateAccountExists:
                showError(tr("Account already exists. Please try signing in instead."));
                qWarning() << "Account already registered";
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

void CreateAccountWidget::onCountdownTick() {
    updateControls();
}

void CreateAccountWidget::onCreateAccountClicked() {
    mAccount = ui->edtAccount->text();
    const QString password = ui->edtPassword->text();
    const QString confirm = ui->edtConfirmPassword->text();
    const QString code = ui->edtVerificationCode->text();
    if (!isValidAccountText(mAccount)) {
        showError(invalidAccountText());
        return;
    }
    if (!hasNewPasswordLength(password)) {
        showError(tr("Password must be 8-32 characters and contain both letters and numbers"));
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
    createAccount(mAccount, password, code);
}

void CreateAccountWidget::restoreCreateButton() {
    mSubmitting = false;
    ui->btnCreateAccount->setEnabled(true);
    ui->btnCreateAccount->setText(tr("Create account"));
}

void CreateAccountWidget::createAccount(const QString& account, const QString& password,
                                        const QString& code) {
    if (mSessionId.isEmpty()) {
        showError(tr("Please send verification code first"));
        return;
    }
    showError(QString());
    ui->btnCreateAccount->setEnabled(false);
    ui->btnCreateAccount->setText(tr("Creating account..."));
    mSubmitting = true;
    setFocus(Qt::OtherFocusReason);
    postJson(
        this, QStringLiteral("LoginVerifyCode"),
        {{"sid", mSessionId},
         {"account", account},
         {"verifyCode", code},
         {"osinfo", currentOsInfo()},
         {"registerPassword", passwordDigest(password)}},
        [this](const QJsonObject& reply) {
            const int state = reply.value(QLatin1String("state")).toInt();
            if (reply.contains(QLatin1String("needBindPhone"))) {
                ui->widLoginBindPhone->setLoginSession(mSessionId, mAccount);
                ui->widAccountInputs->hide();
                ui->widLoginBindPhone->show();
                ui->widLoginBindPhone->setFocus(Qt::OtherFocusReason);
                return;
            }
            if (state == StateRegistered && reply.contains(QLatin1String("loginInfo"))) {
                emit sigCreateAccountSuccess(reply.value(QLatin1String("loginInfo")).toObject());
                return;
            }
            restoreCreateButton();
            switch (state) {
            case StateAccountExists:
                showError(tr("Account already exists. Please try signing in instead."));
                qWarning() << "Account already registered";
                break;
            case StateWrongCode:
                showError(tr("Invalid verification code"));
                qWarning() << "Invalid verification code";
                break;
            case StateWeakPassword:
                showError(tr("Password is too simple. Please use a stronger password."));
                qWarning() << "Password too simple";
                break;
            default:
                showError(tr("Account creation failed. Please try again."));
                qWarning() << "Account creation failed with state:" << state;
                break;
            }
        },
        [this](const QString& error) {
            restoreCreateButton();
            showError(error);
            qWarning() << "Create account failed:" << error;
        });
}

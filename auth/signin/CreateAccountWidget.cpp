#include "auth/signin/CreateAccountWidget.h"

#include "ui_CreateAccountWidget.h"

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
    texts.passwordLength = tr("Password must be 8-32 characters and contain both letters and numbers");
    texts.mismatch = tr("Passwords do not match");
    texts.invalidCode = tr("Please enter a valid 6-digit verification code");
    texts.sendCodeFirst = tr("Please send verification code first");
    texts.submitIdle = tr("Create account");
    mForm = new NewPasswordForm(
        this,
        {{ui->edtAccount, ui->lblAccountError, ui->edtVerificationCode, ui->lblCodeError, ui->edtPassword,
          ui->lblPasswordError, ui->edtConfirmPassword, ui->lblConfirmPasswordError},
         ui->lblSendCode,
         ui->lblErrorLabel,
         ui->btnCreateAccount},
        texts);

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
    for (QLineEdit* field : {ui->edtPassword, ui->edtConfirmPassword}) {
        field->setEchoMode(QLineEdit::Password);
        field->setMaxLength(32);
    }
    ui->edtVerificationCode->setMaxLength(6);
    ui->edtVerificationCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));

    connect(ui->edtAccount, &QLineEdit::textChanged, this, &CreateAccountWidget::onAccountInputChanged);
    connect(ui->edtPassword, &QLineEdit::textChanged, this, &CreateAccountWidget::onPasswordInputChanged);
    connect(ui->edtConfirmPassword, &QLineEdit::textChanged, this,
            &CreateAccountWidget::onConfirmPasswordInputChanged);
    connect(ui->edtVerificationCode, &QLineEdit::textChanged, this, &CreateAccountWidget::onCodeInputChanged);
    connect(mForm->codeLink(), &GetCodeLink::sigActivated, this, &CreateAccountWidget::onSendCodeClicked);
    connect(ui->btnCreateAccount, &QPushButton::clicked, this, &CreateAccountWidget::onCreateAccountClicked);
    connect(mForm->codeLink(), &GetCodeLink::sigCountdownFinished, this,
            &CreateAccountWidget::onCountdownTick);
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

void CreateAccountWidget::loginRefused() {
    if (ui->widLoginBindPhone->isVisibleTo(this)) {
        ui->widLoginBindPhone->loginRefused();
        return;
    }
    // The service has made the account; only the sign-in that goes with it failed.
    mForm->restoreSubmit();
    showError(tr("Your account has been created, but signing in failed. Please sign in."));
}

void CreateAccountWidget::showError(const QString& text) {
    mForm->showError(text);
}

void CreateAccountWidget::onAccountInputChanged(const QString& text) {
    mForm->accountEdited(text);
}

void CreateAccountWidget::onPasswordInputChanged(const QString&) {
    mForm->passwordEdited();
}

void CreateAccountWidget::onConfirmPasswordInputChanged(const QString&) {
    mForm->confirmPasswordEdited();
}

void CreateAccountWidget::onCodeInputChanged(const QString&) {
    mForm->codeEdited();
}

void CreateAccountWidget::onAccountFocusLost() {
    mForm->rules().accountFocusLost();
}
void CreateAccountWidget::onPasswordFocusLost() {
    mForm->rules().passwordFocusLost();
}
void CreateAccountWidget::onConfirmPasswordFocusLost() {
    mForm->rules().confirmPasswordFocusLost();
}
void CreateAccountWidget::onCodeFocusLost() {
    mForm->rules().codeFocusLost();
}

void CreateAccountWidget::onSendCodeClicked() {
    mForm->requestCode(QStringLiteral("LoginSendCode"), {{"isregister", true}},
                       [this](int state, const QJsonObject& reply) {
                           switch (state) {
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
                       });
}

void CreateAccountWidget::onCountdownTick() {
    mForm->updateControls();
}

void CreateAccountWidget::onCreateAccountClicked() {
    const QString problem = mForm->submitProblem();
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }
    createAccount(mForm->account(), ui->edtPassword->text(), ui->edtVerificationCode->text());
}

void CreateAccountWidget::createAccount(const QString& account, const QString& password,
                                        const QString& code) {
    mForm->submit(
        QStringLiteral("LoginVerifyCode"),
        {{"sid", mForm->sessionId()},
         {"account", account},
         {"verifyCode", code},
         {"osinfo", currentOsInfo()},
         {"registerPassword", passwordDigest(password)}},
        tr("Creating account..."),
        [this](const QJsonObject& reply) {
            const int state = reply.value(QLatin1String("state")).toInt();
            if (reply.contains(QLatin1String("needBindPhone"))) {
                ui->widLoginBindPhone->setLoginSession(mForm->sessionId(), mForm->account());
                ui->widAccountInputs->hide();
                ui->widLoginBindPhone->show();
                ui->widLoginBindPhone->setFocus(Qt::OtherFocusReason);
                return;
            }
            if (state == StateRegistered && reply.contains(QLatin1String("loginInfo"))) {
                emit sigCreateAccountSuccess(reply.value(QLatin1String("loginInfo")).toObject());
                return;
            }
            mForm->restoreSubmit();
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
        "Create account failed:");
}

#include "auth/signin/LoginBindPhoneWidget.h"

#include "ui_LoginBindPhoneWidget.h"

#include "auth/common/AccountTextRules.h"
#include "auth/common/AuthFormText.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/AuthSession.h"
#include "auth/common/FormBehaviour.h"
#include "auth/common/GetCodeLink.h"
#include "auth/common/SubmitButton.h"
#include "platform/style/TavStyle.h"

#include <QRegularExpressionValidator>
#include <QtDebug>

namespace {
/// "state" values of the two phone-binding replies.
enum BindPhoneState {
    StateCodeSent = 1,
    StateBound = 2,
    StateWrongCode = 4,
    StatePhoneTaken = 5,
    StateTooFrequent = 6,
    StatePhoneRegistered = 7,
};
} // namespace

LoginBindPhoneWidget::LoginBindPhoneWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::LoginBindPhoneWidget) {
    ui->setupUi(this);
    mSubmit = std::make_unique<SubmitButton>(ui->btnBind, tr("Bind"));
    mPixelRatio = getPixelRatio(window());
    mCodeLink = new GetCodeLink(ui->lblSendCode, {tr("Get code"), tr("Sending..."), tr("Resend (%1)")}, this);

    setUpLinkLabel(ui->lblBackSignIn);
    ui->lblBackSignIn->setText(
        QStringLiteral(
            "<p><a href=\"back\"><span style=\"color: #3388ff; text-decoration: none;\">%1</span></a></p>")
            .arg(tr("Back to Sign In").toHtmlEscaped()));
    ui->edtPhoneNumber->setMaxLength(11);
    ui->edtVerifyCode->setMaxLength(6);
    ui->edtVerifyCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    mCodeLink->showInactive();
    ui->btnBind->setText(tr("Bind"));
    setUpMessageLabel(ui->lblErrorLabel);
    updateControls();

    connect(ui->edtPhoneNumber, &QLineEdit::textChanged, this, &LoginBindPhoneWidget::onPhoneNumberChanged);
    connect(ui->edtVerifyCode, &QLineEdit::textChanged, this, &LoginBindPhoneWidget::onVerifyCodeChanged);
    connect(mCodeLink, &GetCodeLink::sigActivated, this, &LoginBindPhoneWidget::onGetCodeClicked);
    connect(ui->btnBind, &QPushButton::clicked, this, &LoginBindPhoneWidget::onBindClicked);
    connect(ui->lblBackSignIn, &QLabel::linkActivated, this, &LoginBindPhoneWidget::onBackClicked);
    connect(mCodeLink, &GetCodeLink::sigCountdownFinished, this, &LoginBindPhoneWidget::onCountdownTick);
    submitOnEnter({ui->edtPhoneNumber, ui->edtVerifyCode}, ui->btnBind);
    // Focus given to the step goes to its first field.
    setFocusProxy(ui->edtPhoneNumber);
    setTabChain({ui->edtPhoneNumber, ui->edtVerifyCode, ui->lblSendCode, ui->btnBind, ui->lblBackSignIn});
}

LoginBindPhoneWidget::~LoginBindPhoneWidget() {
    delete ui;
}

void LoginBindPhoneWidget::setLoginSession(const QString& sessionId, const QString& account) {
    mLoginSessionId = sessionId;
    mAccount = account;
    ui->edtPhoneNumber->clear();
    ui->edtVerifyCode->clear();
    showError(QString());
    updateControls();
}

void LoginBindPhoneWidget::loginRefused() {
    mSubmit->restore();
    showError(tr("Login failed. Please try again."));
}

void LoginBindPhoneWidget::showError(const QString& text) {
    showMessage(ui->lblErrorLabel, text);
}

void LoginBindPhoneWidget::updateControls() {
    const bool phoneValid = isValidPhoneNumber(ui->edtPhoneNumber->text());
    mCodeLink->refresh(phoneValid);
    mSubmit->setReady(phoneValid && isSixDigitCode(ui->edtVerifyCode->text()));
    ui->edtVerifyCode->setEnabled(phoneValid);
}

void LoginBindPhoneWidget::onPhoneNumberChanged(const QString&) {
    showError(QString());
    updateControls();
}

void LoginBindPhoneWidget::onVerifyCodeChanged(const QString&) {
    showError(QString());
    updateControls();
}

void LoginBindPhoneWidget::onGetCodeClicked() {
    const QString phone = ui->edtPhoneNumber->text();
    if (!isValidPhoneNumber(phone)) {
        showError(tr("Please enter a valid phone number"));
        return;
    }
    showError(QString());
    mCodeLink->showSending();
    clearFocus();
    postJson(
        this, QStringLiteral("LoginBindPhoneSend"), {{"sid", mLoginSessionId}, {"phoneNumber", phone}},
        [this](const QJsonObject& reply) {
            const int state = reply.value(QLatin1String("state")).toInt();
            if (state == StateCodeSent && reply.contains(QLatin1String("session_id"))) {
                mBindSessionId = reply.value(QLatin1String("session_id")).toString();
                mCodeLink->startCountdown();
                return;
            }
            mCodeLink->showActive();
            switch (state) {
            case StateTooFrequent:
                showError(tr("Sending too frequently. Please try again later."));
                break;
            case StatePhoneTaken:
                showError(tr("This phone number is already bound to another account"));
                break;
            case StatePhoneRegistered:
                showError(tr("This phone number is already registered"));
                break;
            default:
                showError(tr("Failed to send verification code. Please try again."));
                break;
            }
        },
        [this](const QString& error) {
            mCodeLink->showActive();
            showError(error);
            qWarning() << "Send bind phone code failed:" << error;
        });
}

void LoginBindPhoneWidget::onCountdownTick() {
    updateControls();
}

void LoginBindPhoneWidget::onBindClicked() {
    const QString phone = ui->edtPhoneNumber->text();
    const QString code = ui->edtVerifyCode->text();
    if (!isValidPhoneNumber(phone)) {
        showError(tr("Please enter a valid phone number"));
        return;
    }
    if (!isSixDigitCode(code)) {
        showError(tr("Please enter a valid verification code"));
        return;
    }
    if (mBindSessionId.isEmpty()) {
        showError(tr("Please get verification code first"));
        return;
    }
    showError(QString());
    mSubmit->start(tr("Binding..."));
    postJson(
        this, QStringLiteral("LoginBindPhoneVerify"),
        {{"sid", mBindSessionId}, {"phoneNumber", phone}, {"verifyCode", code}, {"osinfo", currentOsInfo()}},
        [this](const QJsonObject& reply) {
            const int state = reply.value(QLatin1String("state")).toInt();
            if (state == StateBound && reply.contains(QLatin1String("loginInfo"))) {
                emit sigSignInSuccess(reply.value(QLatin1String("loginInfo")).toObject());
                return;
            }
            mSubmit->restore();
            switch (state) {
            case StateWrongCode:
                showError(tr("Invalid verification code"));
                break;
            case StatePhoneTaken:
                showError(tr("This phone number is already bound to another account"));
                break;
            default:
                showError(tr("Bind failed. Please try again."));
                break;
            }
            qWarning() << "Bind phone failed with state:" << state;
        },
        [this](const QString& error) {
            mSubmit->restore();
            showError(error);
            qWarning() << "Bind phone failed:" << error;
        });
}

void LoginBindPhoneWidget::onBackClicked() {
    emit sigBack();
}

/*
 * Builds one form for three kinds of account proof and drives its exchange with the service.
 * Sending a code stores the session id from the reply and starts the resend countdown; verifying
 * quotes that id with the typed code, so a send must succeed first. Once the code is accepted, two
 * kinds report completion at once, while the new-phone kind binds the number before it reports.
 * Each request disables its button beforehand, and the reply handler, the error handler or the end
 * of the countdown must bring it back. The subclasses add a purpose, a title, a preset account or
 * a live check of the input.
 */
#include "auth/account/CodeVerifyWidget.h"

#include "auth/common/AccountTextRules.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/VerifyCodeLineEdit.h"
#include "auth/session/Application.h"
#include "auth/session/UserInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

namespace {

constexpr int kResendSeconds = 60;
// The kState values are compared with the "state" number of a reply. Of these only kStateDone
// means success, for the verify request as well as for the bind request.
constexpr int kStateDone = 2;
constexpr int kStateTimeout = 3;
constexpr int kStateWrongCode = 4;
constexpr int kStateTooFrequent = 6;
constexpr int kStateRegistered = 7;

// A missing profile reads as an empty number. The profile is looked up at each call, so one that
// was refreshed while the form is open is taken into account.
QString userPhone() {
    const TavAuth::UserInfo* info = TavAuth::Application::instance()->userInfo();
    return info ? info->phone() : QString();
}

QString userEmail() {
    const TavAuth::UserInfo* info = TavAuth::Application::instance()->userInfo();
    return info ? info->email() : QString();
}

} // namespace

CodeVerifyWidget::CodeVerifyWidget(Kind kind, QWidget* parent)
    : QWidget(parent)
    , mKind(kind) {
    mTimer = new QTimer(this);
    mTimer->setInterval(1000);
    const bool email = kind == Kind::Email;
    // These are default purposes. A subclass or an owner may replace them through setPurpose, and
    // both the send and the verify request carry whatever is stored when they are made.
    mVerifyFor = email ? QStringLiteral("BindEmailVey") : QStringLiteral("BindPhoneVeyOld");
    if (kind == Kind::NewPhone)
        mVerifyFor = QStringLiteral("BindPhoneVeyNew");

    setObjectName(email                    ? QStringLiteral("VerifyEmailWidget")
                  : kind == Kind::OldPhone ? QStringLiteral("VerifyOldPhoneWidget")
                                           : QStringLiteral("VerifyNewPhoneWidget"));
    resize(400, kind == Kind::NewPhone ? 290 : 278);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* outer = new QHBoxLayout;
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    auto* column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->addLayout(column);
    layout->addLayout(outer);

    edtAccount = new QLineEdit(this);
    column->addWidget(edtAccount);
    auto* codeRow = new QHBoxLayout;
    codeRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    // The phone kinds take digits only and at most six of them. The validator's pattern sets no
    // length, so setMaxLength has to supply that limit.
    if (email) {
        edtVerifyCode = new VerifyCodeLineEdit(this);
    } else {
        edtVerifyCode = new QLineEdit(this);
        edtVerifyCode->setMaxLength(6);
        edtVerifyCode->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    }
    edtVerifyCode->setObjectName(QStringLiteral("edtVerifyCode"));
    edtVerifyCode->setMinimumWidth(200);
    codeRow->addWidget(edtVerifyCode);
    btnSendCode = new QPushButton(this);
    btnSendCode->setObjectName(QStringLiteral("btnSendCode"));
    btnSendCode->setProperty("MainButton", QStringLiteral("1"));
    codeRow->addWidget(btnSendCode);
    column->addLayout(codeRow);
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setAlignment(Qt::AlignCenter);
    lblError->setWordWrap(true);
    lblError->setTextFormat(Qt::PlainText);
    lblError->setProperty("InputErrorTips", QStringLiteral("1"));
    lblError->hide();
    column->addWidget(lblError);
    btnVerify = new QPushButton(this);
    btnVerify->setObjectName(kind == Kind::NewPhone ? QStringLiteral("btnBind")
                                                    : QStringLiteral("btnVerify"));
    btnVerify->setProperty("MainButton", QStringLiteral("1"));
    column->addWidget(btnVerify);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    switch (kind) {
    case Kind::Email:
        edtAccount->setObjectName(QStringLiteral("edtEmail"));
        edtAccount->setPlaceholderText(tr("Enter email address"));
        title->setText(tr("Verify Email"));
        break;
    case Kind::OldPhone:
        edtAccount->setObjectName(QStringLiteral("edtOldPhone"));
        edtAccount->setReadOnly(true);
        edtAccount->setPlaceholderText(tr("Current phone number"));
        if (!userPhone().isEmpty())
            edtAccount->setText(userPhone());
        title->setText(tr("Verify Old Phone Number"));
        break;
    case Kind::NewPhone:
        edtAccount->setObjectName(QStringLiteral("edtNewPhone"));
        edtAccount->setMinimumWidth(200);
        edtAccount->setMaxLength(11);
        edtAccount->setPlaceholderText(tr("Enter new phone number"));
        title->setText(tr("Verify New Phone Number"));
        break;
    }
    edtVerifyCode->setPlaceholderText(tr("Enter verification code"));
    btnSendCode->setText(tr("Get Code"));
    btnVerify->setText(tr("Verify"));

    connect(btnSendCode, &QPushButton::clicked, this, &CodeVerifyWidget::onSendCodeClicked);
    connect(btnVerify, &QPushButton::clicked, this, &CodeVerifyWidget::onVerifyClicked);
    connect(mTimer, &QTimer::timeout, this, &CodeVerifyWidget::updateCountdown);
}

void CodeVerifyWidget::setTitleText(const QString& text) {
    title->setText(text);
}

// The old-phone field only displays the number, so its text is bypassed here. The other kinds use
// the typed text without the spaces around it, which a pasted address or number may bring along.
QString CodeVerifyWidget::account() const {
    return mKind == Kind::OldPhone ? userPhone() : edtAccount->text().trimmed();
}

// The account is judged as a phone number, so this rule fits the phone kinds and not the e-mail
// kind.
void CodeVerifyWidget::applySendRule() {
    btnSendCode->setEnabled(isValidPhoneNumber(account()) && mCountdown == 0);
}

void CodeVerifyWidget::showError(const QString& text) {
    lblError->setText(text);
    lblError->show();
}

// Enables the button without consulting applySendRule. The new number may have been edited in the
// meantime, which is why onSendCodeClicked checks it again.
void CodeVerifyWidget::restoreSend() {
    btnSendCode->setText(tr("Get Code"));
    btnSendCode->setEnabled(true);
}

void CodeVerifyWidget::restoreVerify() {
    btnVerify->setText(tr("Verify"));
    btnVerify->setEnabled(true);
}

void CodeVerifyWidget::onSendCodeClicked() {
    // The slot is public and can be reached without the button, so a disabled button alone would
    // not hold back a resend during the countdown.
    if (mCountdown > 0)
        return;
    const QString target = account();
    if (mKind == Kind::Email && target.isEmpty()) {
        showError(tr("Please enter email address"));
        return;
    }
    // Both checks come before the request, so an invalid number, or the one already bound, never
    // leads to a code being sent.
    if (mKind == Kind::NewPhone) {
        if (!isValidPhoneNumber(target)) {
            showError(tr("Please enter a valid phone number"));
            return;
        }
        if (target == userPhone()) {
            showError(tr("New phone number cannot be the same as current phone number"));
            return;
        }
    }
    lblError->hide();
    btnSendCode->setText(tr("Sending..."));
    btnSendCode->setEnabled(false);
    postJson(
        this, QStringLiteral("UserVerifySend"),
        {{QStringLiteral("verifyFor"), mVerifyFor},
         {QStringLiteral("verifyType"),
          mKind == Kind::Email ? QStringLiteral("Email") : QStringLiteral("Phone")},
         {QStringLiteral("account"), target}},
        [this](const QJsonObject& reply) { onSendReply(reply); },
        [this](const QString& error) {
            // On an error no session id is stored and no countdown starts, so the user can try
            // again at once.
            restoreSend();
            showError(error);
        });
}

void CodeVerifyWidget::onSendReply(const QJsonObject& reply) {
    // A reply that carries "state" is a refusal even if it also has a "session_id", so this test
    // comes first. State 6 gives the frequency text, and 7 has its own text for the e-mail and
    // new-phone kinds; 7 for the old phone, like other values, ends in the general failure.
    if (reply.contains(QLatin1String("state"))) {
        restoreSend();
        const int state = reply.value(QLatin1String("state")).toInt();
        if (state == kStateTooFrequent)
            showError(tr("Sending too frequently. Please try again later."));
        else if (state == kStateRegistered && mKind == Kind::Email)
            showError(tr("Account already registered"));
        else if (state == kStateRegistered && mKind == Kind::NewPhone)
            showError(tr("This phone number is already bound to another account"));
        else
            showError(tr("Failed to send verification code"));
        return;
    }
    if (reply.contains(QLatin1String("session_id"))) {
        // A resend replaces the id, so onVerifyClicked submits the latest one. The direct call of
        // updateCountdown below changes the button at once instead of after the timer's first
        // second.
        mSessionId = reply.value(QLatin1String("session_id")).toString();
        mCountdown = kResendSeconds;
        mTimer->start();
        updateCountdown();
        return;
    }
    restoreSend();
    showError(tr("Failed to send verification code"));
}

void CodeVerifyWidget::updateCountdown() {
    // The direct call from onSendReply takes the counter from 60 to 59, and 59 ticks bring it to
    // 0. The next tick, 60 seconds after the reply, lands here, stops the timer and frees the
    // button, so the last number stays visible for a full second.
    if (mCountdown <= 0) {
        mTimer->stop();
        restoreSend();
        return;
    }
    // The new-phone form counts "Resend (60s)" down to "Resend (1s)"; the others "Resend (59)" to 0.
    if (mKind == Kind::NewPhone) {
        btnSendCode->setText(tr("Resend (%1s)").arg(mCountdown));
        --mCountdown;
    } else {
        --mCountdown;
        btnSendCode->setText(tr("Resend (%1)").arg(mCountdown));
    }
    btnSendCode->setEnabled(false);
}

void CodeVerifyWidget::onVerifyClicked() {
    // The checks follow the form from top to bottom and the first that fails is reported. The
    // session check comes last: a code typed without an earlier successful send has no id to go
    // with it.
    const QString code = edtVerifyCode->text().trimmed();
    const QString target = account();
    if (mKind == Kind::Email && target.isEmpty()) {
        showError(tr("Please enter email address"));
        return;
    }
    if (mKind == Kind::NewPhone && !isValidPhoneNumber(target)) {
        showError(tr("Please enter a valid phone number"));
        return;
    }
    if (code.isEmpty()) {
        showError(tr("Please enter verification code"));
        return;
    }
    if (mSessionId.isEmpty()) {
        showError(tr("Please get verification code first"));
        return;
    }
    lblError->hide();
    btnVerify->setText(tr("Verifying..."));
    btnVerify->setEnabled(false);
    postJson(
        this, QStringLiteral("UserVerifyCode"),
        {{QStringLiteral("account"), target},
         {QStringLiteral("verifyCode"), code},
         {QStringLiteral("verifyFor"), mVerifyFor},
         {QStringLiteral("verifyType"),
          mKind == Kind::Email ? QStringLiteral("Email") : QStringLiteral("Phone")},
         {QStringLiteral("sessionID"), mSessionId}},
        [this](const QJsonObject& reply) { onVerifyReply(reply); },
        [this](const QString& error) {
            restoreVerify();
            showError(error);
        });
}

void CodeVerifyWidget::onVerifyReply(const QJsonObject& reply) {
    const bool newPhone = mKind == Kind::NewPhone;
    const bool hasState = reply.contains(QLatin1String("state"));
    // A missing "state" also reads as 0, so hasState is kept apart to tell a reply without a state
    // from a refusal.
    const int state = reply.value(QLatin1String("state")).toInt();
    if (hasState && state == kStateDone) {
        // For a new phone the button stays disabled, because bindNewPhone goes on with a second
        // request and restores it in both of its handlers. For the other kinds the accepted code
        // ends the work, so the button is restored before the signal goes out.
        if (newPhone)
            bindNewPhone();
        else {
            restoreVerify();
            emit verificationCompleted(mSessionId);
        }
        return;
    }
    restoreVerify();
    // The text depends on the kind as well as on the state: 7 tells an e-mail user that the
    // account is registered, while the phone kinds get the general "Verification failed".
    if (!hasState)
        showError(newPhone ? tr("Verification failed") : tr("Network error"));
    else if (state == kStateTimeout)
        showError(tr("Session timeout"));
    else if (state == kStateRegistered && mKind == Kind::Email)
        showError(tr("Account already registered"));
    else
        showError(tr("Verification failed"));
}

// Sends both proofs in one request: the id that the owner must have set through setOldSessionId
// before the user verifies, and the id from this form's own send. Only state 2 counts as bound; a
// reply without a state is reported as a failure.
void CodeVerifyWidget::bindNewPhone() {
    btnVerify->setText(tr("Binding..."));
    postJson(
        this, QStringLiteral("UserBindPhone"),
        {{QStringLiteral("verifySessionOld"), mOldSessionId},
         {QStringLiteral("verifySessionNew"), mSessionId}},
        [this](const QJsonObject& reply) {
            restoreVerify();
            if (reply.contains(QLatin1String("state")) &&
                reply.value(QLatin1String("state")).toInt() == kStateDone)
                emit verificationCompleted(mSessionId);
            else
                emit verificationFailed(tr("Phone binding failed"));
        },
        [this](const QString& error) {
            restoreVerify();
            emit verificationFailed(error);
        });
}

VerifyEmailWidget::VerifyEmailWidget(QWidget* parent)
    : CodeVerifyWidget(Kind::Email, parent) {}

void VerifyEmailWidget::setEmail(const QString& email) {
    edtAccount->setText(email);
    edtAccount->setReadOnly(true);
    // A long address reads from its start, not from where typing would go on.
    edtAccount->setCursorPosition(0);
}

VerifyNewEmailWidget::VerifyNewEmailWidget(QWidget* parent)
    : VerifyEmailWidget(parent) {
    // This equals the default purpose of the e-mail kind, so the title is the only difference from
    // the base widget.
    setVerifyFor(QStringLiteral("BindEmailVey"));
    setTitle(tr("Verify New Email"));
}

VerifyNewEmailWidgetForChange::VerifyNewEmailWidgetForChange(QWidget* parent)
    : VerifyEmailWidget(parent) {
    setVerifyFor(QStringLiteral("BindEmailVeyNew"));
    setTitle(tr("Verify New Email"));
}

VerifyOldEmailWidget::VerifyOldEmailWidget(QWidget* parent)
    : VerifyEmailWidget(parent) {
    setVerifyFor(QStringLiteral("BindEmailVeyOld"));
    setTitle(tr("Verify Current Email"));
    // setEmail also locks the field, so it is called only when there is an address. Without one in
    // the profile the field stays open for typing.
    if (!userEmail().isEmpty())
        setEmail(userEmail());
}

VerifyOldPhoneWidget::VerifyOldPhoneWidget(QWidget* parent)
    : CodeVerifyWidget(Kind::OldPhone, parent) {}

VerifyNewPhoneWidget::VerifyNewPhoneWidget(QWidget* parent)
    : CodeVerifyWidget(Kind::NewPhone, parent) {
    // textChanged fires for changes made by code as well as for typing, so a number set by the
    // program passes through the same rule.
    connect(edtAccount, &QLineEdit::textChanged, this, &VerifyNewPhoneWidget::onPhoneNumberChanged);
    // No change signal has come yet, so the rule is applied once by hand to give the button its
    // state for the empty field.
    applySendRule();
}

QString VerifyNewPhoneWidget::phoneNumber() const {
    return edtAccount->text().trimmed();
}

void VerifyNewPhoneWidget::onPhoneNumberChanged() {
    applySendRule();
    // An error still on display refers to the number before the edit.
    lblError->hide();
}

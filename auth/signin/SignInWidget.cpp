/*
 * Runs the sign-in page, where one account field and one button serve two modes, verification code
 * and password. Edits and mode changes lead to updateControls, which decides whether the button
 * and the get-code link can be used. Requests go out through postJson and come back in lambdas;
 * both ways of signing in share onSignInReply and onSignInFailed. A code sign-in depends on an
 * earlier step: the reply to LoginSendCode fills mSessionId, without which signInWithCode sends
 * nothing. An account that still needs a phone number is handed to the embedded widLoginBindPhone,
 * which covers the form until it succeeds or the user goes back.
 */
#include "auth/signin/SignInWidget.h"

#include "ui_SignInWidget.h"

#include "auth/common/AccountTextRules.h"
#include "auth/common/AuthFormText.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/AuthSession.h"
#include "auth/common/FormBehaviour.h"
#include "auth/common/GetCodeLink.h"
#include "auth/common/SubmitButton.h"
#include "platform/icon/TavroIcon.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavMetaDataClass.h"

#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QtDebug>

namespace {
/// "state" values of a sign-in reply.
enum SignInState { StateSignedIn = 2, StateRefused = 4 };
/// Code points of the icon font.
constexpr uint kWechatGlyph = 0xE656;
// The least length that makes the button ready in password mode: five characters leave it off, the
// sixth turns it on if the account is valid too.
constexpr int kMinPasswordLength = 6;
} // namespace

SignInWidget::SignInWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::SignInWidget) {
    ui->setupUi(this);
    // Must exist before setMode below, because updateControls calls it straight away.
    mSubmit = std::make_unique<SubmitButton>(ui->btnSignInWithPassword, tr("Sign in"));
    mPixelRatio = getPixelRatio(window());
    mCodeLink = new GetCodeLink(ui->lblSendCode, {tr("Get code"), tr("Sending..."), tr("Resend (%1)")}, this);

    connect(ui->widLoginBindPhone, &LoginBindPhoneWidget::sigSignInSuccess, this,
            &SignInWidget::sigSignInSuccess);
    connect(ui->widLoginBindPhone, &LoginBindPhoneWidget::sigBack, this, [this] {
        ui->widLoginBindPhone->hide();
        ui->widPassOrCode->show();
        // onSignInReply opens the phone page without restoring the button, so it is still in the
        // state that start() gave it. Without this call the user would come back to a form that
        // still says it is signing in.
        mSubmit->restore();
    });
    ui->widLoginBindPhone->hide();
    ui->widPassOrCode->show();

    ui->title->setText(tr("Sign in to Tavro"));
    ui->signWithWechat->setText(QStringLiteral("  %1").arg(tr("Sign in with WeChat")));
    ui->signWithGoogle->setText(QStringLiteral("  %1").arg(tr("Sign in with Google")));
    ui->signWithApple->setText(QStringLiteral("  %1").arg(tr("Sign in with Apple")));
    ui->lblAccount->setText(TavMetaDataClass::instance()->region() == RegionGlobal ? tr("Email")
                                                                                   : tr("Email/Phone"));
    setUpLinkLabel(ui->lblForgotPass);
    // The address in the link is only there to make the text clickable: linkActivated is wired to
    // a signal without arguments, which drops it. The translation is escaped so that a "<" or "&"
    // in it stays text.
    ui->lblForgotPass->setText(
        QStringLiteral(
            "<a href=\"http://forgotPassword\" style=\"color: #71717a; text-decoration: none;\">%1</a>")
            .arg(tr("Forgot Password?").toHtmlEscaped()));
    setUpLinkLabel(ui->lblCreteAccount);
    ui->lblCreteAccount->setText(
        QStringLiteral(
            "<p>%1 <a href=\"http://createAccount\"><span style=\"color: #3388ff; text-decoration: "
            "none;\">%2</span></a></p>")
            .arg(tr("Don't have an account?").toHtmlEscaped(), tr("Create an Account").toHtmlEscaped()));
    setUpAgreementLabel(ui->lblAgree);
    ui->lblAgree->setText(
        agreementHtml({tr("Please read the "), tr("Terms of Service"), tr(" and "), tr("Privacy Policy"),
                       tr(" carefully. By continuing, you are indicating your agreement.")},
                      currentTermsUrl(), currentPrivacyUrl()));

    mCodeLink->showInactive();
    ui->edtSignInPass->setEchoMode(QLineEdit::Password);
    // QLineEdit enforces this limit itself, so a longer paste is cut to 32 characters before
    // onPasswordInputChanged sees it.
    ui->edtSignInPass->setMaxLength(32);
    ui->segmentedControl->addSegment(tr("Verification Code"));
    ui->segmentedControl->addSegment(tr("Password"));
    // Runs before currentIndexChanged is connected, so setMode is not entered from here while the
    // page is half built; the explicit setMode(0) further down does that work.
    ui->segmentedControl->setCurrentIndex(0);
    ui->segmentedControl->updateGeometry();
    ui->segmentedControl->adjustSize();
    setUpMessageLabel(ui->lblErrorLabel);

    // Sizes are given for a ratio of 1 and scaled: at 1.5 the icons are 24 pixels, the shadow
    // below blurs over 3 and is offset by 1.5.
    const int iconSize = int(mPixelRatio * 16);
    ui->signWithWechat->setIcon(QIcon(TavroIcon::Pixmap(kWechatGlyph, Qt::white, iconSize)));
    ui->signWithApple->setIcon(QIcon(TavStyleTheme::instance()->mThemeType == TavStyleTheme::Dark
                                         ? QStringLiteral(":/TavAuthOS/icon/apple_dark.webp")
                                         : QStringLiteral(":/TavAuthOS/icon/apple.webp")));
    ui->signWithGoogle->setIcon(QIcon(QStringLiteral(":/TavAuthOS/icon/google.webp")));
    for (QPushButton* button : {ui->signWithWechat, ui->signWithGoogle, ui->signWithApple})
        button->setIconSize(QSize(iconSize, iconSize));
    for (QPushButton* button : {ui->signWithGoogle, ui->signWithApple}) {
        // One effect per button, since a QGraphicsEffect can be installed on a single widget only;
        // giving it to the second would take it from the first. The button owns its effect.
        auto* shadow = new QGraphicsDropShadowEffect(button);
        shadow->setBlurRadius(2 * mPixelRatio);
        shadow->setColor(QColor(0, 0, 0, 25));
        shadow->setOffset(0, mPixelRatio);
        button->setGraphicsEffect(shadow);
    }

    connect(ui->segmentedControl, &SegmentedControl::currentIndexChanged, this, &SignInWidget::setMode);
    connect(ui->lblForgotPass, &QLabel::linkActivated, this, &SignInWidget::sigForgotPassword);
    connect(ui->lblCreteAccount, &QLabel::linkActivated, this, &SignInWidget::sigCreateAccount);
    connect(ui->signWithGoogle, &QPushButton::clicked, this,
            [this] { emit sigSignInWith(QStringLiteral("Google")); });
    connect(ui->signWithApple, &QPushButton::clicked, this,
            [this] { emit sigSignInWith(QStringLiteral("Apple")); });
    connect(ui->signWithWechat, &QPushButton::clicked, this,
            [this] { emit sigSignInWith(QStringLiteral("Wechat")); });
    connect(ui->edtSignInAccount, &QLineEdit::textChanged, this, &SignInWidget::onAccountInputChanged);
    connect(ui->edtSignInPass, &QLineEdit::textChanged, this, &SignInWidget::onPasswordInputChanged);
    connect(ui->edtSignInCode, &QLineEdit::textChanged, this, &SignInWidget::onCodeInputChanged);
    connect(ui->btnSignInWithPassword, &QPushButton::clicked, this, &SignInWidget::onSignInClicked);
    connect(mCodeLink, &GetCodeLink::sigActivated, this, &SignInWidget::onGetCodeClicked);
    connect(mCodeLink, &GetCodeLink::sigCountdownFinished, this, &SignInWidget::onCountdownTick);
    submitOnEnter({ui->edtSignInAccount, ui->edtSignInPass, ui->edtSignInCode}, ui->btnSignInWithPassword);

    // Moves mLoginMode from its initial PasswordMode to CodeMode and sets the first state of the
    // button and link. It has to follow the creation of both mSubmit and mCodeLink.
    setMode(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    for (QPushButton* button : {ui->signWithWechat, ui->signWithGoogle, ui->signWithApple})
        button->setCursor(Qt::PointingHandCursor);

    // A bit set: each social button is shown if its own bit is set, independently of the other
    // two. Hidden buttons may stay in the tab chain below, as Qt skips them.
    const int flags = currentAccountFlags();
    ui->signWithWechat->setVisible(flags & TavAuth::AccountFlagWechat);
    ui->signWithApple->setVisible(flags & TavAuth::AccountFlagApple);
    ui->signWithGoogle->setVisible(flags & TavAuth::AccountFlagGoogle);

    setTabChain({ui->signWithWechat, ui->signWithGoogle, ui->signWithApple, ui->segmentedControl,
                 ui->edtSignInAccount, ui->lblForgotPass, ui->edtSignInPass, ui->edtSignInCode,
                 ui->lblSendCode, ui->btnSignInWithPassword, ui->lblAgree, ui->lblCreteAccount});
}

// Defined here and not in the header, because the unique_ptr to SubmitButton needs the complete
// type to delete it. mSubmit is destroyed after this body but before QWidget deletes its children,
// so the button it was built on is still alive then.
SignInWidget::~SignInWidget() {
    delete ui;
}

void SignInWidget::loginRefused() {
    // isVisibleTo(this) asks whether the phone page would show if this page did, so the answer is
    // right even while the whole dialog is hidden. Whichever form reported the login gets to show
    // the refusal.
    if (ui->widLoginBindPhone->isVisibleTo(this)) {
        ui->widLoginBindPhone->loginRefused();
        return;
    }
    mSubmit->restore();
    showError(tr("Login failed. Please try again."));
}

// Segment numbers and LoginMode values run opposite ways: segment 0 is the code form, yet CodeMode
// is 1 and PasswordMode is 0. Never cast one to the other. Painting is off during the swap so that
// the page does not flash with both forms or neither; both branches reach the line that turns it
// on again.
void SignInWidget::setMode(int segment) {
    setUpdatesEnabled(false);
    if (segment == 0) {
        mLoginMode = CodeMode;
        ui->widget->hide();
        ui->widSignInCode->show();
        ui->segmentedControl->setCurrentIndex(0);
    } else {
        mLoginMode = PasswordMode;
        ui->widSignInCode->hide();
        ui->widget->show();
        ui->segmentedControl->setCurrentIndex(1);
        ui->lblPassword->setText(tr("Password"));
    }
    updateControls();
    setUpdatesEnabled(true);
}

// Recomputes readiness from the fields and keeps no state of its own, so it can be called at any
// time and more than once. Whatever changes the account, the code, the password or the mode has to
// end here, or the button keeps an outdated state.
void SignInWidget::updateControls() {
    const QString account = ui->edtSignInAccount->text();
    const bool valid = isValidAccountText(account);
    if (account.isEmpty()) {
        mSubmit->setReady(false);
        mCodeLink->showInactive();
        ui->edtSignInCode->setEnabled(true);
        return;
    }
    bool enabled = false;
    if (mLoginMode == CodeMode) {
        // Counts characters without looking at what they are: with a valid account, five leave the
        // button off and six turn it on. A wrong code is found out by the service.
        enabled = valid && ui->edtSignInCode->text().size() == 6;
        mCodeLink->refresh(valid);
        ui->edtSignInCode->setEnabled(true);
    } else {
        enabled = valid && ui->edtSignInPass->text().size() >= kMinPasswordLength;
    }
    mSubmit->setReady(enabled);
}

void SignInWidget::showError(const QString& text) {
    showMessage(ui->lblErrorLabel, text);
}

void SignInWidget::onAccountInputChanged(const QString& text) {
    mAccount = text;
    showError(QString());
    updateControls();
}

void SignInWidget::onPasswordInputChanged(const QString&) {
    // The field of the other mode has no say in the button, so a change there must not clear the
    // message that belongs to the form on show.
    if (mLoginMode != PasswordMode)
        return;
    showError(QString());
    updateControls();
}

void SignInWidget::onCodeInputChanged(const QString&) {
    if (mLoginMode != CodeMode)
        return;
    showError(QString());
    updateControls();
}

void SignInWidget::onGetCodeClicked() {
    mAccount = ui->edtSignInAccount->text();
    if (!isValidAccountText(mAccount)) {
        showError(tr("Please enter a valid email address or phone number"));
        return;
    }
    showError(QString());
    // The greyed link gives up the focus; a keyboard user goes on in the code field.
    const bool linkHadFocus = ui->lblSendCode->hasFocus();
    mCodeLink->showSending();
    if (linkHadFocus)
        ui->edtSignInCode->setFocus(Qt::OtherFocusReason);
    postJson(
        this, QStringLiteral("LoginSendCode"), {{"account", mAccount}},
        [this](const QJsonObject& reply) {
            // Both keys are required before the reply counts as success. Otherwise mSessionId
            // keeps its earlier value, and the link becomes active again so that the user can ask
            // once more.
            if (reply.contains(QLatin1String("session_id")) && reply.contains(QLatin1String("expireTimeS"))) {
                mSessionId = reply.value(QLatin1String("session_id")).toString();
                mCodeLink->startCountdown();
                return;
            }
            mCodeLink->showActive();
            showError(tr("Failed to send verification code. Please try again."));
            qWarning() << "Send code failed: invalid response";
        },
        [this](const QString& error) {
            mCodeLink->showActive();
            showError(tr("Failed to send verification code. Please try again."));
            qWarning() << "Send code failed:" << error;
        });
}

void SignInWidget::onCountdownTick() {
    // The account may have been edited during the countdown, so the link is set from the text as
    // it is now, not from the account the code was sent to.
    updateControls();
}

void SignInWidget::onSignInClicked() {
    mAccount = ui->edtSignInAccount->text();
    showError(QString());
    if (mLoginMode == CodeMode)
        signInWithCode(mAccount, ui->edtSignInCode->text());
    else
        signInWithPassword(mAccount, ui->edtSignInPass->text());
}

// For requests that failed as such; a reply that says no is handled in onSignInReply. The button
// is restored first, so the user can try again while the message is on show.
void SignInWidget::onSignInFailed(const QString& error, const char* logPrefix) {
    mSubmit->restore();
    showError(error);
    qWarning() << logPrefix << error;
}

void SignInWidget::signInWithCode(const QString& account, const QString& code) {
    // Checked before start(), because no request follows and so no reply would come to end the
    // busy state of the button.
    if (mSessionId.isEmpty()) {
        qWarning() << "No session ID available";
        return;
    }
    mSubmit->start(tr("Signing in..."));
    postJson(
        this, QStringLiteral("LoginVerifyCode"),
        {{"sid", mSessionId}, {"account", account}, {"verifyCode", code}, {"osinfo", currentOsInfo()}},
        [this](const QJsonObject& reply) { onSignInReply(reply); },
        [this](const QString& error) { onSignInFailed(error, "Code login failed:"); });
}

void SignInWidget::signInWithPassword(const QString& account, const QString& password) {
    mSubmit->start(tr("Signing in..."));
    postJson(
        this, QStringLiteral("LoginPassword"),
        {{"account", account}, {"password", passwordDigest(password)}, {"osinfo", currentOsInfo()}},
        [this](const QJsonObject& reply) { onSignInReply(reply); },
        [this](const QString& error) { onSignInFailed(error, "Password login failed:"); });
}

void SignInWidget::onSignInReply(const QJsonObject& reply) {
    // A reply with no numeric "state" gives 0, which matches neither constant and so ends in the
    // general failure message below.
    const int state = reply.value(QLatin1String("state")).toInt();
    // Tested before the state and by the presence of the key alone, so it wins even when the state
    // is 2. The phone page takes over the session and account from here.
    if (reply.contains(QLatin1String("needBindPhone"))) {
        ui->widLoginBindPhone->setLoginSession(mSessionId, mAccount);
        ui->widPassOrCode->hide();
        ui->widLoginBindPhone->show();
        ui->widLoginBindPhone->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (state == StateSignedIn && reply.contains(QLatin1String("loginInfo"))) {
        // The button stays busy on success, as the login still has to be accepted by the session;
        // if it is not, loginRefused restores the button.
        emit sigSignInSuccess(reply.value(QLatin1String("loginInfo")).toObject());
        return;
    }
    mSubmit->restore();
    if (state == StateRefused && mLoginMode == CodeMode) {
        showError(tr("Invalid verification code"));
        qWarning() << "Invalid verification code";
    } else if (state == StateRefused) {
        showError(tr("Invalid account or password"));
        qWarning() << "Invalid account or password";
    } else {
        showError(tr("Login failed. Please try again."));
        qWarning() << "Login failed with state:" << state;
    }
}

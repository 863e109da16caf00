/*
 * Each constructor fills the base's stack with verification pages, adds the status page and
 * connects the signals. A completed verification delivers a session id, which the dialog keeps for
 * a later step or sends at once through postFinal(); a failed one opens an error box and leaves
 * the current page in place. BindPhoneDialog differs: its second page finishes the binding, so the
 * dialog posts nothing and only shows the result.
 */
#include "auth/account/AccountDialogs.h"

#include "auth/account/BindStatusWidget.h"
#include "auth/account/CodeVerifyWidget.h"
#include "auth/account/VerifyWechatWidget.h"
#include "auth/session/Application.h"
#include "auth/session/UserInfo.h"

#include <QStackedWidget>
#include <QVariant>

namespace {

// The body of the requests that quote one verification: id "abc" gives {"verifySession": "abc"}.
// ChangeEmailDialog builds its own body because it quotes two.
QJsonObject sessionBody(const QString& sessionId) {
    return QJsonObject{{QStringLiteral("verifySession"), sessionId}};
}

} // namespace

// ---- BindEmailDialog ----

BindEmailDialog::BindEmailDialog(QWidget* parent)
    : AccountBindDialog(parent, QStringLiteral("BindEmailDialog"), tr("Verify New Email"), true, false) {
    auto* page = new VerifyNewEmailWidget(this);
    stackedWidget->addWidget(page);
    // Has to come before the connection to statusPage() below, which needs the page that this call
    // creates.
    finishPages();
    connect(page, &CodeVerifyWidget::verificationCompleted, this, &BindEmailDialog::onEmailVerified);
    connect(page, &CodeVerifyWidget::verificationFailed, this, &BindEmailDialog::onBindError);
    connect(statusPage(), &BindStatusWidget::closeRequested, this,
            &BindEmailDialog::onSuccessPageCloseRequested);
}

void BindEmailDialog::onEmailVerified(const QString& sessionId) {
    mVerifySession = sessionId;
    // Also switches to the status page. The empty last text means that a refused request is not
    // logged.
    postFinal(
        QStringLiteral("UserBindEmail"), sessionBody(sessionId),
        {tr("Binding email..."), tr("Email successfully bound"), tr("Failed to bind email"), QString()});
}

void BindEmailDialog::onBindEmailCompleted() {
    showSuccess(tr("Email successfully bound"));
}

void BindEmailDialog::onBindError(const QString& error) {
    showErrorBox(error);
}

void BindEmailDialog::onSuccessPageCloseRequested() {
    closeOnStatusPage();
}

// ---- BindPhoneDialog ----

BindPhoneDialog::BindPhoneDialog(QWidget* parent)
    : AccountBindDialog(parent, QStringLiteral("BindPhoneDialog"), tr("Bind Phone Number"), true, true) {
    // The base sets this policy only for dialogs that are not fixed; here it keeps the stack from
    // growing taller than its size hint inside the fixed window.
    stackedWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // No user information and an empty phone number are treated alike: both lead to the WeChat
    // scan.
    const TavAuth::UserInfo* info = TavAuth::Application::instance()->userInfo();
    if (info && !info->phone().isEmpty()) {
        auto* page = new VerifyOldPhoneWidget(this);
        connect(page, &CodeVerifyWidget::verificationCompleted, this, &BindPhoneDialog::onOldSessionVerified);
        connect(page, &CodeVerifyWidget::verificationFailed, this, &BindPhoneDialog::onBindError);
        // Held as a plain QWidget because the two branches create unrelated page types; the
        // destructor needs no more than that.
        mFirstPage = page;
    } else {
        auto* page = new VerifyWechatWidget(this);
        // The scan ends in the same slots as the phone check, so the later steps need not know
        // which first page was chosen.
        connect(page, &VerifyWechatWidget::verificationCompleted, this,
                &BindPhoneDialog::onOldSessionVerified);
        connect(page, &VerifyWechatWidget::verificationFailed, this, &BindPhoneDialog::onBindError);
        mFirstPage = page;
    }
    // The order of adding fixes the indices: first page 0, new number 1, status page 2.
    stackedWidget->addWidget(mFirstPage);
    mNewPhone = new VerifyNewPhoneWidget(this);
    stackedWidget->addWidget(mNewPhone);
    connect(mNewPhone, &CodeVerifyWidget::verificationCompleted, this, &BindPhoneDialog::onNewPhoneVerified);
    connect(mNewPhone, &CodeVerifyWidget::verificationFailed, this, &BindPhoneDialog::onBindError);
    finishPages();
    connect(statusPage(), &BindStatusWidget::closeRequested, this,
            &BindPhoneDialog::onSuccessPageCloseRequested);
}

// A deleted child leaves its parent's list of children, so the base destructor does not delete the
// page a second time.
BindPhoneDialog::~BindPhoneDialog() {
    // The first page may still poll; it goes before the rest of the form.
    delete mFirstPage;
}

void BindPhoneDialog::onOldSessionVerified(const QString& sessionId) {
    mOldSession = sessionId;
    // Handed over before the switch, so that the page has the id by the time the user can work
    // with it.
    mNewPhone->setOldSessionId(sessionId);
    stackedWidget->setCurrentIndex(1);
}

void BindPhoneDialog::onNewPhoneVerified(const QString& sessionId) {
    // No request follows that would quote this id; the number for the message is read from the
    // page instead.
    Q_UNUSED(sessionId)
    onBindPhoneCompleted(mNewPhone->phoneNumber());
}

void BindPhoneDialog::onBindPhoneCompleted(const QString& phone) {
    // postFinal() is not used here, so the dialog sets the text and switches the page by itself.
    statusPage()->setStatus(BindStatusWidget::Success,
                            tr("Successfully bound new phone number: %1").arg(phone));
    // With three pages this is 3 - 1 = 2, the status page.
    stackedWidget->setCurrentIndex(stackedWidget->count() - 1);
    adjustSize();
}

void BindPhoneDialog::onBindError(const QString& error) {
    showErrorBox(error);
}

void BindPhoneDialog::onSuccessPageCloseRequested() {
    closeOnStatusPage();
}

// ---- BingWechatDialog ----

BingWechatDialog::BingWechatDialog(QWidget* parent)
    : AccountBindDialog(parent, QStringLiteral("BingWechatDialog"), tr("Bind WeChat"), false, false) {
    auto* page = new VerifyWechatWidget(this);
    // BindPhoneDialog uses the same page without setting this value; here the scan serves a
    // different operation, so it is set before the page is shown.
    page->setVerifyFor(QStringLiteral("BindWxVey"));
    stackedWidget->addWidget(page);
    connect(page, &VerifyWechatWidget::verificationCompleted, this, &BingWechatDialog::onWechatVerified);
    connect(page, &VerifyWechatWidget::verificationFailed, this, &BingWechatDialog::onVerifyError);
    // The page goes into the stack first, because this call also fits the dialog to its contents
    // and makes page 0 current.
    finishPages();
    connect(statusPage(), &BindStatusWidget::closeRequested, this,
            &BingWechatDialog::onSuccessPageCloseRequested);
}

void BingWechatDialog::onWechatVerified(const QString& sessionId) {
    mVerifySession = sessionId;
    // The last text is not empty, so a refusal is logged together with the service's reply.
    postFinal(QStringLiteral("UserBindWeChat"), sessionBody(sessionId),
              {tr("Binding WeChat account..."),
               tr("Your WeChat account has been successfully bound to this account."),
               tr("Failed to bind WeChat. Please try again."), QStringLiteral("Failed to bind WeChat:")});
}

void BingWechatDialog::onVerifyError(const QString& error) {
    // The stack is left alone, so the scan page is still there once the box closes.
    showErrorBox(error);
}

void BingWechatDialog::onSuccessPageCloseRequested() {
    closeOnStatusPage();
}

// ---- ChangeEmailDialog ----

ChangeEmailDialog::ChangeEmailDialog(QWidget* parent)
    : AccountBindDialog(parent, QStringLiteral("ChangeEmailDialog"), tr("Change Email"), true, false) {
    auto* oldPage = new VerifyOldEmailWidget(this);
    auto* newPage = new VerifyNewEmailWidgetForChange(this);
    // The old address takes index 0 and the new one index 1, the index onOldEmailVerified()
    // switches to.
    stackedWidget->addWidget(oldPage);
    stackedWidget->addWidget(newPage);
    finishPages();
    connect(oldPage, &CodeVerifyWidget::verificationCompleted, this, &ChangeEmailDialog::onOldEmailVerified);
    connect(newPage, &CodeVerifyWidget::verificationCompleted, this, &ChangeEmailDialog::onNewEmailVerified);
    connect(oldPage, &CodeVerifyWidget::verificationFailed, this, &ChangeEmailDialog::onChangeError);
    connect(newPage, &CodeVerifyWidget::verificationFailed, this, &ChangeEmailDialog::onChangeError);
    connect(statusPage(), &BindStatusWidget::closeRequested, this,
            &ChangeEmailDialog::onSuccessPageCloseRequested);
}

// Nothing is posted yet: the id waits in mOldSession until the new address is verified too.
void ChangeEmailDialog::onOldEmailVerified(const QString& sessionId) {
    mOldSession = sessionId;
    stackedWidget->setCurrentIndex(1);
}

void ChangeEmailDialog::onNewEmailVerified(const QString& sessionId) {
    mNewSession = sessionId;
    // mOldSession is already set, because the new-address page is reached only through
    // onOldEmailVerified(). With ids "a1" and "b2" the body is {"verifySessionOld": "a1",
    // "verifySessionNew": "b2"}.
    postFinal(
        QStringLiteral("UserChangeEmail"),
        {{QStringLiteral("verifySessionOld"), mOldSession},
         {QStringLiteral("verifySessionNew"), mNewSession}},
        {tr("Changing email..."), tr("Email successfully changed"), tr("Failed to change email"), QString()});
}

void ChangeEmailDialog::onChangeEmailCompleted() {
    showSuccess(tr("Email successfully changed"));
}

void ChangeEmailDialog::onChangeError(const QString& error) {
    showErrorBox(error);
}

void ChangeEmailDialog::onSuccessPageCloseRequested() {
    closeOnStatusPage();
}

// ---- UnBindEmailDialog ----

UnBindEmailDialog::UnBindEmailDialog(QWidget* parent)
    : AccountBindDialog(parent, QStringLiteral("UnBindEmailDialog"), tr("Unbind Email"), true, false) {
    // The phone page is borrowed to approve an e-mail change, so it gets a title and a
    // verification purpose of its own.
    auto* page = new VerifyOldPhoneWidget(this);
    page->setTitle(tr("Verify Phone Number"));
    page->setVerifyFor(QStringLiteral("UnbindEmailVey"));
    stackedWidget->addWidget(page);
    finishPages();
    connect(page, &CodeVerifyWidget::verificationCompleted, this, &UnBindEmailDialog::onPhoneVerified);
    connect(page, &CodeVerifyWidget::verificationFailed, this, &UnBindEmailDialog::onUnbindError);
    connect(statusPage(), &BindStatusWidget::closeRequested, this,
            &UnBindEmailDialog::onSuccessPageCloseRequested);
}

void UnBindEmailDialog::onPhoneVerified(const QString& sessionId) {
    mVerifySession = sessionId;
    // The id stands for the verified phone; it is the endpoint name that makes the request remove
    // the e-mail address.
    postFinal(QStringLiteral("UserUnbindEmail"), sessionBody(sessionId),
              {tr("Unbinding email..."), tr("Email successfully unbound"), tr("Failed to unbind email"),
               QString()});
}

void UnBindEmailDialog::onUnbindEmailCompleted() {
    showSuccess(tr("Email successfully unbound"));
}

void UnBindEmailDialog::onUnbindError(const QString& error) {
    showErrorBox(error);
}

void UnBindEmailDialog::onSuccessPageCloseRequested() {
    closeOnStatusPage();
}

// ---- UnBingWechatDialog ----

UnBingWechatDialog::UnBingWechatDialog(QWidget* parent)
    : AccountBindDialog(parent, QStringLiteral("UnBingWechatDialog"), tr("Unbind WeChat"), false, false) {
    auto* page = new VerifyOldPhoneWidget(this);
    page->setTitle(tr("Verify Phone Number"));
    // The one difference in page setup from UnBindEmailDialog; the two values must not be swapped,
    // as each belongs to its own operation.
    page->setVerifyFor(QStringLiteral("UnbindWxVey"));
    stackedWidget->addWidget(page);
    connect(page, &CodeVerifyWidget::verificationCompleted, this, &UnBingWechatDialog::onPhoneVerified);
    connect(page, &CodeVerifyWidget::verificationFailed, this, &UnBingWechatDialog::onVerifyError);
    // This dialog is not fixed, so its height is fitted here, with the phone page already in the
    // stack.
    finishPages();
    connect(statusPage(), &BindStatusWidget::closeRequested, this,
            &UnBingWechatDialog::onSuccessPageCloseRequested);
}

void UnBingWechatDialog::onPhoneVerified(const QString& sessionId) {
    mVerifySession = sessionId;
    // Follows the same path as unbinding the e-mail address, but with a warning text, so a refusal
    // is logged with the reply.
    postFinal(QStringLiteral("UserUnbindWeChat"), sessionBody(sessionId),
              {tr("Unbinding WeChat account..."),
               tr("Your WeChat account has been successfully unbound from this account."),
               tr("Failed to unbind WeChat. Please try again."), QStringLiteral("Failed to unbind WeChat:")});
}

void UnBingWechatDialog::onVerifyError(const QString& error) {
    // Only a failed verification comes here; a failure of the final request is shown on the status
    // page by postFinal().
    showErrorBox(error);
}

void UnBingWechatDialog::onSuccessPageCloseRequested() {
    // Accepts the dialog after a failed request as well, so the user information is fetched again
    // in either case.
    closeOnStatusPage();
}

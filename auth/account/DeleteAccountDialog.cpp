/*
 * Leads the user through two pages that end in the deletion of the account: an identity proof,
 * then a confirmation. The first page picks a verifier from the profile and relays its signals.
 * The dialog takes the verify session id from there, hands it to the confirm page and turns to
 * that page, which refuses to send without an id. The confirm page posts the id and lets
 * deletionOutcome judge the raw reply. A completed deletion accepts the dialog, while a failure
 * leaves the confirm page open for another try.
 */
#include "auth/account/DeleteAccountDialog.h"

#include "auth/account/AccountBoxes.h"
#include "auth/account/CodeVerifyWidget.h"
#include "auth/account/VerifyWechatWidget.h"
#include "auth/session/Application.h"
#include "auth/session/UserInfo.h"
#include "network/TavNetwork.h"
#include "network/TavNetworkReply.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

// Declared here by hand and not through a header, so it must be kept in step with the definition.
QString accountStyleSheetPath();

namespace {

constexpr int kStateDone = 2;
constexpr int kDesignWidth = 500;

// Both pages show this text. The explicit context lets them share one translation entry, where
// tr() in each class would look it up under that class's own name.
QString deletionWarning() {
    return QCoreApplication::translate(
        "DeleteAccountDialog",
        "Account deletion is a permanent and irreversible operation. Once the account is deleted, all "
        "related "
        "information will be completely removed and cannot be recovered. This includes the configuration "
        "information that you uploaded.");
}

} // namespace

// Sorts a reply body into done or failed, with the text to show. {"state":2} is done even if a
// message comes with it; {"state":5,"message":"x"} fails with "x"; {"state":5} fails with
// failedText. When both are present, "message" wins over "error".
DeletionOutcome deletionOutcome(const QByteArray& body, const QString& failedText) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    // A JSON array parses without an error, so the check for an object is needed as well.
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return {false, failedText};
    const QJsonObject reply = document.object();
    if (reply.contains(QLatin1String("state")) && reply.value(QLatin1String("state")).toInt() == kStateDone)
        return {true, QString()};
    QString text = failedText;
    if (reply.contains(QLatin1String("message")))
        text = reply.value(QLatin1String("message")).toString();
    else if (reply.contains(QLatin1String("error")))
        text = reply.value(QLatin1String("error")).toString();
    // An object with none of the three keys, such as {}, counts as completed. Any one of them
    // makes the reply a failure, unless the state test above has already matched.
    if (!reply.contains(QLatin1String("message")) && !reply.contains(QLatin1String("error")) &&
        !reply.contains(QLatin1String("state")))
        return {true, QString()};
    return {false, text};
}

// ---- DeleteAccountVerifyWidget ----

DeleteAccountVerifyWidget::DeleteAccountVerifyWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DeleteAccountVerifyWidget"));
    resize(400, 350);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* title = new QLabel(tr("Permanently Delete Account"), this);
    title->setObjectName(QStringLiteral("delAccountTitle"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(title);
    auto* message = new QLabel(deletionWarning(), this);
    message->setObjectName(QStringLiteral("delAccountMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("verifyWidget"));
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder);

    // The profile is read once, here, so the choice holds for the life of the page. A phone comes
    // first, then WeChat; e-mail is the fallback, also when there is no profile. An account with
    // both a phone and WeChat is therefore verified by phone.
    const TavAuth::UserInfo* info = TavAuth::Application::instance()->userInfo();
    const QString phone = info ? info->phone() : QString();
    const QString wechat = info ? info->wechat() : QString();
    if (!phone.isEmpty()) {
        mPhone = new VerifyOldPhoneWidget(holder);
        // Replaces the default purpose of the old-phone kind, "BindPhoneVeyOld". It has to be set
        // before the first send, since the send and verify requests each carry the purpose stored
        // at that time.
        mPhone->setVerifyFor(QStringLiteral("DeleteAccount"));
        mPhone->setTitle(tr("Use phone number to verify"));
        connect(mPhone, &CodeVerifyWidget::verificationCompleted, this,
                &DeleteAccountVerifyWidget::onVerificationCompleted);
        connect(mPhone, &CodeVerifyWidget::verificationFailed, this,
                &DeleteAccountVerifyWidget::onVerificationFailed);
        holderLayout->addWidget(mPhone);
    } else if (!wechat.isEmpty()) {
        mWechat = new VerifyWechatWidget(holder);
        mWechat->setVerifyFor(QStringLiteral("DeleteAccount"));
        mWechat->setTitle(tr("Use WeChat to verify"));
        connect(mWechat, &VerifyWechatWidget::verificationCompleted, this,
                &DeleteAccountVerifyWidget::onVerificationCompleted);
        connect(mWechat, &VerifyWechatWidget::verificationFailed, this,
                &DeleteAccountVerifyWidget::onVerificationFailed);
        holderLayout->addWidget(mWechat);
    } else {
        mEmail = new VerifyEmailWidget(holder);
        mEmail->setVerifyFor(QStringLiteral("DeleteAccount"));
        mEmail->setTitle(tr("Use email to verify"));
        connect(mEmail, &CodeVerifyWidget::verificationCompleted, this,
                &DeleteAccountVerifyWidget::onVerificationCompleted);
        connect(mEmail, &CodeVerifyWidget::verificationFailed, this,
                &DeleteAccountVerifyWidget::onVerificationFailed);
        holderLayout->addWidget(mEmail);
    }
}

// The constructor creates exactly one of the three verifiers, so the order of these tests does not
// affect the result.
QWidget* DeleteAccountVerifyWidget::verifier() const {
    if (mPhone)
        return mPhone;
    if (mWechat)
        return mWechat;
    return mEmail;
}

// Passes the id on under this widget's own signal, so the dialog needs one connection whichever
// verifier was chosen.
void DeleteAccountVerifyWidget::onVerificationCompleted(QString sessionId) {
    emit verificationCompleted(sessionId);
}

void DeleteAccountVerifyWidget::onVerificationFailed(QString message) {
    emit verificationFailed(message);
}

// ---- DeleteAccountConfirmWidget ----

DeleteAccountConfirmWidget::DeleteAccountConfirmWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DeleteAccountConfirmWidget"));
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* title = new QLabel(tr("Are you sure to delete this account?"), this);
    title->setObjectName(QStringLiteral("delAccountTitle"));
    title->setWordWrap(true);
    title->setProperty("DeleteAccountTips", QStringLiteral("1"));
    layout->addWidget(title);
    auto* message = new QLabel(deletionWarning(), this);
    message->setObjectName(QStringLiteral("delAccountMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);
    deleteButton = new QPushButton(tr("Confirm Account Deletion"), this);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->setProperty("DeleteAccountButton", QStringLiteral("1"));
    layout->addWidget(deleteButton);
    errorLabel = new QLabel(this);
    errorLabel->setObjectName(QStringLiteral("errorLabel"));
    errorLabel->setWordWrap(true);
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setProperty("InputErrorTips", QStringLiteral("1"));
    errorLabel->hide();
    layout->addWidget(errorLabel);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    connect(deleteButton, &QPushButton::clicked, this, &DeleteAccountConfirmWidget::onDeleteButtonClicked);
}

// The common end of a failed request. The button returns with its first text, so the user can
// retry with the same session id, and the reason is already on the page when the signal goes out.
void DeleteAccountConfirmWidget::fail(const QString& text) {
    deleteButton->setEnabled(true);
    deleteButton->setText(tr("Confirm Account Deletion"));
    errorLabel->setText(text);
    errorLabel->show();
    emit deletionFailed(text);
}

void DeleteAccountConfirmWidget::onDeleteButtonClicked() {
    // Without an id nothing is posted. The button stays enabled and deletionFailed is not emitted,
    // as no attempt was made.
    if (mSessionId.isEmpty()) {
        errorLabel->setText(tr("Verification session expired. Please restart the process."));
        errorLabel->show();
        return;
    }
    errorLabel->clear();
    errorLabel->hide();
    // Disabled before the post, so a second click cannot send a second request while the first is
    // running. Only fail() enables it again; after a success the dialog closes instead.
    deleteButton->setEnabled(false);
    deleteButton->setText(tr("Deleting..."));
    TavNetwork::PostParams params;
    params.url = QStringLiteral("DestroyAccount");
    params.body = QJsonDocument(QJsonObject{{QStringLiteral("verifySession"), mSessionId}}).toJson();
    params.timeoutMs = 60000;
    TavNetworkReply* reply = TavNetwork::instance()->post(params, this);
    // Without a reply object no signal will arrive, so the failure is handled here. Otherwise the
    // button would stay on "Deleting..." for good.
    if (!reply) {
        fail(tr("Failed to delete account"));
        return;
    }
    // The raw body decides: a body that is no JSON object is a failure, not a deletion.
    connect(reply, &TavNetworkReply::replyFinished, this, [this](const QByteArray& body) {
        const DeletionOutcome outcome = deletionOutcome(body, tr("Failed to delete account"));
        if (outcome.completed)
            emit deletionCompleted();
        else
            fail(outcome.error);
    });
    // As in the connection above, this is the context object, so Qt drops the connection when the
    // widget is destroyed and a late reply cannot reach a deleted page.
    connect(reply, &TavNetworkReply::replyError, this, [this](const QString& message) { fail(message); });
}

// ---- DeleteAccountDialog ----

DeleteAccountDialog::DeleteAccountDialog(QWidget* parent)
    : QDialog(parent) {
    // The design width is scaled by the pixel ratio and loses its fraction: a ratio of 1.25 turns
    // 500 into 625.
    setFixedWidth(int(kDesignWidth * getPixelRatio(static_cast<QWidget*>(this))));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    AppleStyleParams params;
    params.files = QStringList{accountStyleSheetPath()};
    TavStyleTheme::instance()->appleStyleTo(this, params);
    setObjectName(QStringLiteral("DeleteAccountDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(stackedWidget);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    setWindowTitle(tr("Permanently Delete Account"));
    mVerify = new DeleteAccountVerifyWidget(this);
    mConfirm = new DeleteAccountConfirmWidget(this);
    // The order of these two calls fixes the page numbers, 0 for the proof and 1 for the
    // confirmation, and the setCurrentIndex calls rely on it.
    stackedWidget->addWidget(mVerify);
    stackedWidget->addWidget(mConfirm);
    connect(mVerify, &DeleteAccountVerifyWidget::verificationCompleted, this,
            &DeleteAccountDialog::onVerificationCompleted);
    connect(mVerify, &DeleteAccountVerifyWidget::verificationFailed, this,
            &DeleteAccountDialog::onVerificationFailed);
    connect(mConfirm, &DeleteAccountConfirmWidget::deletionCompleted, this,
            &DeleteAccountDialog::onDeletionCompleted);
    connect(mConfirm, &DeleteAccountConfirmWidget::deletionFailed, this,
            &DeleteAccountDialog::onDeletionFailed);
    stackedWidget->setCurrentIndex(0);
}

void DeleteAccountDialog::onVerificationCompleted(QString sessionId) {
    mSessionId = sessionId;
    // The id must reach the confirm page before the user can click there, since its delete handler
    // turns down an empty one.
    mConfirm->setVerifySession(sessionId);
    stackedWidget->setCurrentIndex(1);
}

// The first page stays current, so the user can try again. The phone and e-mail verifiers created
// here never emit this signal; they show their errors in their own label.
void DeleteAccountDialog::onVerificationFailed(QString message) {
    AccountBoxes::showMessage(tr("Verification Failed"), message);
}

void DeleteAccountDialog::onDeletionCompleted() {
    // Ends the dialog with the accepted result, which tells the caller that the deletion went
    // through.
    accept();
}

// Nothing is left to do here: fail() has already shown the text on the confirm page and enabled
// its button, and the dialog stays open.
void DeleteAccountDialog::onDeletionFailed(QString) {}

/*
 * Builds the common frame of the binding dialogs and runs their last step. A derived constructor
 * adds its pages to the stack and then calls finishPages(), which creates the status page; until
 * then statusPage() is null and postFinal() cannot be used. Once the pages have done their work,
 * postFinal() shows the progress text and replaces it with the outcome.
 */
#include "auth/account/AccountBindDialog.h"

#include "auth/account/AccountBoxes.h"
#include "auth/account/BindStatusWidget.h"
#include "auth/common/AuthRequest.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"

#include <QDebug>
#include <QFile>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// The reply's "state" value that counts as success.
constexpr int kStateDone = 2;
// Scaled by the pixel ratio: at 1.5 the dialog is 600 wide.
constexpr int kDesignWidth = 400;
constexpr int kFixedWidth = 480;
constexpr int kFixedHeight = 400;

} // namespace

/// The account style sheet, or its development copy beside the program when there is one.
QString accountStyleSheetPath() {
    // A relative path, so it is looked up from the current directory of the process.
    const QString development = QStringLiteral("./ThirdParty/TavAuthOS/res/LoginWidget.qss");
    return QFile::exists(development) ? development : QStringLiteral(":/TavAuthOS/qss/LoginWidget.qss");
}

AccountBindDialog::AccountBindDialog(QWidget* parent, const QString& objectName, const QString& title,
                                     bool fixed, bool defaultMargins)
    : QDialog(parent)
    , mFixed(fixed) {
    // Holds for the dialogs that are not fixed; for the others setFixedSize() below replaces this
    // width.
    setFixedWidth(int(getPixelRatio(window()) * kDesignWidth));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    AppleStyleParams params;
    params.files = QStringList{accountStyleSheetPath()};
    params.pixelRatio = 0.0;
    params.baseLook = true;
    params.themeOverride = 0;
    TavStyleTheme::instance()->appleStyleTo(this, params);
    setObjectName(objectName);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    if (!defaultMargins) {
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
    }
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    verticalLayout->addWidget(stackedWidget);
    setWindowTitle(title);
    if (fixed)
        setFixedSize(kFixedWidth, kFixedHeight);
    else
        stackedWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void AccountBindDialog::finishPages() {
    mStatus = new BindStatusWidget(this);
    // Being last, the status page has index count() - 1, which BindPhoneDialog relies on.
    stackedWidget->addWidget(mStatus);
    stackedWidget->setCurrentIndex(0);
    if (!mFixed)
        adjustSize();
}

void AccountBindDialog::postFinal(const QString& endpoint, const QJsonObject& body, const FinalTexts& texts) {
    mStatus->setStatus(BindStatusWidget::Loading, texts.progress);
    stackedWidget->setCurrentWidget(mStatus);
    if (!mFixed)
        adjustSize();
    // The reply handler chooses between the success and failure texts; the error handler shows the
    // error string it receives instead of texts.failure.
    postJson(
        this, endpoint, body,
        [this, texts](const QJsonObject& reply) {
            // {"state": 2} succeeds. A missing state, another number or the string "2" fails,
            // since toInt() gives 0 for a value that is not a number.
            if (reply.contains(QLatin1String("state")) &&
                reply.value(QLatin1String("state")).toInt() == kStateDone) {
                showSuccess(texts.success);
                return;
            }
            if (!texts.warning.isEmpty())
                qWarning().noquote() << texts.warning << reply;
            mStatus->setStatus(BindStatusWidget::Error, texts.failure);
        },
        [this](const QString& error) { mStatus->setStatus(BindStatusWidget::Error, error); });
}

// Changes the content of the status page but does not switch to it; the caller must have made it
// the current page.
void AccountBindDialog::showSuccess(const QString& text) {
    mStatus->setStatus(BindStatusWidget::Success, text);
    adjustSize();
}

void AccountBindDialog::showErrorBox(const QString& error) {
    // No parent is passed, so the box is not a child of this dialog and keeps its own buttons.
    AccountBoxes::showMessage(tr("Error"), error);
}

void AccountBindDialog::closeOnStatusPage() {
    // BindButton reads the accepted result as the cue to fetch the user information again.
    accept();
}

#include "auth/signin/ResetPasswordDialog.h"

#include "auth/signin/ResetPasswordSuccessWidget.h"
#include "auth/signin/ResetPasswordWidget.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"

#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
/// Design width of the dialog and its margins.
constexpr int kDialogWidth = 400;
constexpr int kMargin = 11;
} // namespace

ResetPasswordDialog::ResetPasswordDialog(QWidget* parent)
    : QDialog(parent)
    , mStack(new QStackedWidget(this))
    , mForm(new ResetPasswordWidget(mStack))
    , mSuccess(new ResetPasswordSuccessWidget(mStack)) {
    setWindowTitle(tr("Reset Password"));
    setWindowModality(Qt::WindowModal);
    const double ratio = getPixelRatio(parent ? parent : static_cast<QWidget*>(this));
    TavStyleTheme::instance()->setWindowTitleStyle(this);
    setFixedWidth(int(kDialogWidth * ratio));

    auto* layout = new QVBoxLayout(this);
    const int margin = int(kMargin * ratio);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    layout->addWidget(mStack);
    mStack->addWidget(mForm);
    mStack->addWidget(mSuccess);
    mStack->setCurrentWidget(mForm);

    connect(mForm, &ResetPasswordWidget::sigResetPasswordSuccess, this,
            &ResetPasswordDialog::onResetPasswordSuccess);
    connect(mForm, &ResetPasswordWidget::sigBackToSignIn, this, &ResetPasswordDialog::onBackToSignIn);
    connect(mSuccess, &ResetPasswordSuccessWidget::sigReturnClicked, this,
            &ResetPasswordDialog::onReturnButtonClicked);
    // Messages that appear under the fields change the page's height.
    mForm->installEventFilter(this);
    fitHeight();
}

void ResetPasswordDialog::setAccount(const QString& account) {
    mAccount = account;
    mForm->setAccount(account);
}

void ResetPasswordDialog::setBackToSignInVisible(bool visible) {
    mForm->setBackToSignInVisible(visible);
    fitHeight();
}

void ResetPasswordDialog::onResetPasswordSuccess() {
    mStack->setCurrentWidget(mSuccess);
    fitHeight();
}

void ResetPasswordDialog::onBackToSignIn() {
    reject();
}

void ResetPasswordDialog::onReturnButtonClicked() {
    accept();
}

bool ResetPasswordDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mForm && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ResetPasswordDialog::fitHeight, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void ResetPasswordDialog::fitHeight() {
    // Only the page shown counts: a stack otherwise asks for room for its tallest page.
    for (int i = 0; i < mStack->count(); ++i) {
        QWidget* page = mStack->widget(i);
        page->setSizePolicy(page->sizePolicy().horizontalPolicy(),
                            page == mStack->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    ensurePolished();
    mStack->currentWidget()->ensurePolished();
    QLayout* outer = layout();
    outer->activate();
    const int height =
        outer->hasHeightForWidth() ? outer->totalHeightForWidth(width()) : outer->totalSizeHint().height();
    setFixedHeight(qMax(height, outer->totalMinimumSize().height()));
}

void ResetPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only now do the fields carry the looks of the sheets around the dialog.
    QMetaObject::invokeMethod(this, &ResetPasswordDialog::fitHeight, Qt::QueuedConnection);
}

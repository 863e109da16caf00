#include "auth/common/GetCodeLink.h"

#include <QLabel>
#include <QTimer>

namespace {
const char kActiveLook[] =
    "<a href=\"http://getCode\" style=\"color: #3388ff; text-decoration: none; font-size: 12pt;\">%1</a>";
const char kGreyLook[] = "<span style=\"color: #888888; font-size: 12pt;\">%1</span>";
constexpr int kTickMs = 1000;
} // namespace

GetCodeLink::GetCodeLink(QLabel* label, const Texts& texts, QObject* parent)
    : QObject(parent)
    , mLabel(label)
    , mTexts(texts)
    , mCountdownTimer(new QTimer(this)) {
    mLabel->setTextFormat(Qt::RichText);
    mLabel->setOpenExternalLinks(false);
    mLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    mLabel->setFocusPolicy(Qt::TabFocus);
    mCountdownTimer->setInterval(kTickMs);
    connect(mCountdownTimer, &QTimer::timeout, this, &GetCodeLink::onCountdownTick);
    // The link's address is not looked at: the label holds only this one link.
    connect(mLabel, &QLabel::linkActivated, this, [this] {
        if (mLabel->isEnabled())
            emit sigActivated();
    });
}

void GetCodeLink::showActive() {
    mLabel->setText(QString::fromLatin1(kActiveLook).arg(mTexts.getCode.toHtmlEscaped()));
    mLabel->setEnabled(true);
}

void GetCodeLink::showInactive() {
    mLabel->setText(QString::fromLatin1(kGreyLook).arg(mTexts.getCode.toHtmlEscaped()));
    mLabel->setEnabled(false);
}

void GetCodeLink::showBusy(const QString& text) {
    mLabel->setText(QString::fromLatin1(kGreyLook).arg(text.toHtmlEscaped()));
    mLabel->setEnabled(false);
}

void GetCodeLink::showSending() {
    showBusy(mTexts.sending);
}

void GetCodeLink::startCountdown() {
    mCountdown = kResendSeconds;
    showBusy(mTexts.resend.arg(mCountdown));
    mCountdownTimer->start();
}

void GetCodeLink::refresh(bool codeAllowed) {
    if (codeAllowed && !isCountingDown()) {
        showActive();
        return;
    }
    mLabel->setEnabled(false);
    if (!isCountingDown())
        showInactive();
}

void GetCodeLink::onCountdownTick() {
    --mCountdown;
    if (mCountdown < 1) {
        mCountdown = 0;
        mCountdownTimer->stop();
        showActive();
        emit sigCountdownFinished();
        return;
    }
    showBusy(mTexts.resend.arg(mCountdown));
}

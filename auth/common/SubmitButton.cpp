#include "auth/common/SubmitButton.h"

#include <QPushButton>

SubmitButton::SubmitButton(QPushButton* button, const QString& idleText)
    : mButton(button)
    , mIdleText(idleText) {}

void SubmitButton::setReady(bool fieldsAllow) {
    mButton->setEnabled(fieldsAllow && !mBusy);
}

void SubmitButton::start(const QString& busyText) {
    mBusy = true;
    mButton->setEnabled(false);
    mButton->setText(busyText);
}

void SubmitButton::restore() {
    mBusy = false;
    mButton->setEnabled(true);
    mButton->setText(mIdleText);
}

#include "auth/common/AccountFieldRules.h"

#include "auth/common/AccountTextRules.h"
#include "auth/common/AuthFormText.h"

#include <QLabel>
#include <QLineEdit>

AccountFieldRules::AccountFieldRules(const Fields& fields, const Texts& texts)
    : f(fields)
    , t(texts) {
    for (QLabel* label : {f.accountError, f.codeError, f.passwordError, f.confirmPasswordError})
        setUpMessageLabel(label);
}

bool AccountFieldRules::accountValid() const {
    return isValidAccountText(f.account->text());
}

bool AccountFieldRules::passwordsOk() const {
    const QString password = f.password->text();
    return !password.isEmpty() && password == f.confirmPassword->text() && hasNewPasswordLength(password);
}

bool AccountFieldRules::codeOk() const {
    return isSixDigitCode(f.code->text());
}

void AccountFieldRules::accountEdited() {
    showMessage(f.accountError, QString());
}

void AccountFieldRules::passwordEdited() {
    showMessage(f.passwordError, QString());
    const QString confirm = f.confirmPassword->text();
    if (!confirm.isEmpty())
        showMessage(f.confirmPasswordError, confirm == f.password->text() ? QString() : t.mismatch);
}

void AccountFieldRules::confirmPasswordEdited() {
    showMessage(f.confirmPasswordError, QString());
}

void AccountFieldRules::codeEdited() {
    showMessage(f.codeError, QString());
}

void AccountFieldRules::accountFocusLost() {
    const QString account = f.account->text();
    if (!account.isEmpty() && !isValidAccountText(account))
        showMessage(f.accountError, byAccountKinds(currentAccountKinds(), t.accountEmailOrPhone,
                                                   t.accountEmailOnly, t.accountPhoneOnly, t.accountNone));
}

void AccountFieldRules::passwordFocusLost() {
    const QString password = f.password->text();
    if (!password.isEmpty() && !hasNewPasswordLength(password))
        showMessage(f.passwordError, t.passwordLength);
}

void AccountFieldRules::confirmPasswordFocusLost() {
    const QString password = f.password->text();
    const QString confirm = f.confirmPassword->text();
    if (!password.isEmpty() && !confirm.isEmpty() && password != confirm)
        showMessage(f.confirmPasswordError, t.mismatch);
}

void AccountFieldRules::codeFocusLost() {
    const QString code = f.code->text();
    if (!code.isEmpty() && !isSixDigitCode(code))
        showMessage(f.codeError, t.codeDigits);
}

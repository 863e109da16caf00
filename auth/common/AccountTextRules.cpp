#include "auth/common/AccountTextRules.h"

#include "auth/common/AuthSession.h"

#include <QRegularExpression>

namespace {
constexpr int kCodeLength = 6;
constexpr int kPasswordMin = 8;
constexpr int kPasswordMax = 32;

// Anchored to the whole text: "$" alone would also accept a final line break.
const QRegularExpression& emailPattern() {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}")));
    return pattern;
}

const QRegularExpression& phonePattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("1[3-9][0-9]{9}")));
    return pattern;
}
} // namespace

AccountKinds accountKindsOf(int accountFlags) {
    const bool email = accountFlags & TavAuth::AccountFlagEmail;
    const bool phone = accountFlags & TavAuth::AccountFlagPhone;
    if (email && phone)
        return AccountKinds::EmailOrPhone;
    if (email)
        return AccountKinds::EmailOnly;
    if (phone)
        return AccountKinds::PhoneOnly;
    return AccountKinds::None;
}

AccountKinds currentAccountKinds() {
    return accountKindsOf(currentAccountFlags());
}

const QString& byAccountKinds(AccountKinds kinds, const QString& emailOrPhone, const QString& emailOnly,
                              const QString& phoneOnly, const QString& none) {
    switch (kinds) {
    case AccountKinds::EmailOrPhone:
        return emailOrPhone;
    case AccountKinds::EmailOnly:
        return emailOnly;
    case AccountKinds::PhoneOnly:
        return phoneOnly;
    case AccountKinds::None:
        break;
    }
    return none;
}

bool isEmailAddress(const QString& text) {
    return emailPattern().match(text).hasMatch();
}

bool isValidPhoneNumber(const QString& text) {
    return !text.isEmpty() && phonePattern().match(text).hasMatch();
}

bool isValidAccountText(const QString& text, int accountFlags) {
    if (text.isEmpty())
        return false;
    const bool email = isEmailAddress(text);
    const bool phone = isValidPhoneNumber(text);
    switch (accountKindsOf(accountFlags)) {
    case AccountKinds::EmailOrPhone:
        return email || phone;
    case AccountKinds::EmailOnly:
        return email;
    case AccountKinds::PhoneOnly:
        return phone;
    case AccountKinds::None:
        break;
    }
    return false;
}

bool isValidAccountText(const QString& text) {
    return isValidAccountText(text, currentAccountFlags());
}

bool isSixDigitCode(const QString& code) {
    return code.size() == kCodeLength && code.toInt(nullptr, 10) > 0;
}

bool hasNewPasswordLength(const QString& password) {
    return password.size() >= kPasswordMin && password.size() <= kPasswordMax;
}

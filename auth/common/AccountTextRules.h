#pragma once

#include <QString>

/// Which kinds of account text the current region accepts, from its account flags.
enum class AccountKinds { None, EmailOnly, PhoneOnly, EmailOrPhone };

/// The kinds that a set of account flags allows (bits 0x02 e-mail, 0x04 phone).
AccountKinds accountKindsOf(int accountFlags);
/// The kinds that the current region's configuration allows.
AccountKinds currentAccountKinds();

/// The one of four texts that fits the kinds; each form passes its own translations.
const QString& byAccountKinds(AccountKinds kinds, const QString& emailOrPhone, const QString& emailOnly,
                              const QString& phoneOnly, const QString& none);

/// A whole text that is an e-mail address: name, "@", a domain, a dot and two or more letters.
bool isEmailAddress(const QString& text);
/// A whole text that is a mainland mobile number: "1", a digit 3-9 and nine more digits.
bool isValidPhoneNumber(const QString& text);
/// An e-mail address or a mobile number, as the flags allow; an empty text never is.
bool isValidAccountText(const QString& text, int accountFlags);
/// The same with the current region's flags.
bool isValidAccountText(const QString& text);

/// Six characters whose decimal value is above 0: "000000" is not a code the service sends.
bool isSixDigitCode(const QString& code);
/// The length that a new password must have: 8 to 32 characters.
bool hasNewPasswordLength(const QString& password);

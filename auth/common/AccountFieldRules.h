#pragma once

#include <QString>

class QLabel;
class QLineEdit;

/// The field rules of a form that asks for an account, a code and a new password twice (the
/// registration and the password-reset form): one inline message under each field, written when
/// the field loses focus and hidden while it is edited.
class AccountFieldRules {
public:
    struct Fields {
        QLineEdit* account;
        QLabel* accountError;
        QLineEdit* code;
        QLabel* codeError;
        QLineEdit* password;
        QLabel* passwordError;
        QLineEdit* confirmPassword;
        QLabel* confirmPasswordError;
    };
    /// The form's own translations.
    struct Texts {
        QString accountEmailOrPhone; ///< "Must be a valid email address or phone number"
        QString accountEmailOnly;
        QString accountPhoneOnly;
        QString accountNone;
        QString passwordLength; ///< "Must be at least 8 characters"
        QString mismatch;       ///< "Passwords do not match"
        QString codeDigits;     ///< "Must be 6 digits"
    };

    AccountFieldRules(const Fields& fields, const Texts& texts);

    bool accountValid() const;
    /// Not empty, equal to the repetition, 8 to 32 characters.
    bool passwordsOk() const;
    bool codeOk() const;

    // While typing: hide the field's own message.
    void accountEdited();
    /// Also checks a non-empty repetition against the new text at once.
    void passwordEdited();
    void confirmPasswordEdited();
    void codeEdited();

    // When a field loses focus: show its message when its text breaks its rule.
    void accountFocusLost();
    void passwordFocusLost();
    void confirmPasswordFocusLost();
    void codeFocusLost();

private:
    Fields f;
    Texts t;
};

#pragma once

#include <QString>

class QLabel;

/// The texts of the agreement line under each sign-in form, in the form's own translations.
struct AgreementTexts {
    QString pleaseRead;  ///< "Please read the "
    QString terms;       ///< "Terms of Service"
    QString conjunction; ///< " and "
    QString privacy;     ///< "Privacy Policy"
    QString tail;        ///< " carefully. By continuing, ..."
};

/// The agreement line as rich text: the terms page first, the privacy page second. Filled in one
/// step, so an address that holds "%20" or "%1" stays as it is; addresses and texts are escaped.
QString agreementHtml(const AgreementTexts& texts, const QString& termsUrl, const QString& privacyUrl);

/// Makes a label a form's message line: plain text (a service's words are never markup),
/// word-wrapped, with the "InputErrorTips" look, hidden while empty.
void setUpMessageLabel(QLabel* label);
/// Shows a text on a message line, or hides and clears the line for an empty text.
void showMessage(QLabel* label, const QString& text);

/// A label that holds one or two links of the form's own (rich text, reachable by Tab and Enter,
/// links not opened by the label itself).
void setUpLinkLabel(QLabel* label);
/// The agreement line's label: rich text whose links open in the browser.
void setUpAgreementLabel(QLabel* label);

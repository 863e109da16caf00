#include "auth/common/AuthFormText.h"

#include <QLabel>
#include <QStyle>
#include <QVariant>

namespace {
const char kAgreement[] =
    "<html><head><body><p><span style=\"color:#6e757c;\">%1</span><a href=\"%2\"><span "
    "style=\"color:#3388ff;\">%3</span></a><span style=\"color:#6e757c;\">%4</span><a href=\"%5\"><span "
    "style=\"color:#3388ff;\">%6</span></a><span style=\"color:#6e757c;\">%7</span></p></body></html>";
}

QString agreementHtml(const AgreementTexts& texts, const QString& termsUrl, const QString& privacyUrl) {
    // One multi-argument fill: a placeholder inside a filled-in value is never filled again.
    return QString::fromLatin1(kAgreement)
        .arg(texts.pleaseRead.toHtmlEscaped(), termsUrl.toHtmlEscaped(), texts.terms.toHtmlEscaped(),
             texts.conjunction.toHtmlEscaped(), privacyUrl.toHtmlEscaped(), texts.privacy.toHtmlEscaped(),
             texts.tail.toHtmlEscaped());
}

void setUpMessageLabel(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("InputErrorTips", QStringLiteral("1"));
    // A label polished before the property was set would keep the plain look.
    label->style()->unpolish(label);
    label->style()->polish(label);
    label->clear();
    label->hide();
}

void showMessage(QLabel* label, const QString& text) {
    if (text.isEmpty()) {
        label->clear();
        label->hide();
        return;
    }
    label->setText(text);
    label->show();
}

void setUpLinkLabel(QLabel* label) {
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setFocusPolicy(Qt::TabFocus);
}

void setUpAgreementLabel(QLabel* label) {
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setFocusPolicy(Qt::TabFocus);
}

#include "auth/common/VerifyCodeLineEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace {
constexpr int kCodeLength = 6;
}

QString verifyCodeDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits.append(c);
            if (digits.size() == kCodeLength)
                break;
        }
    }
    return digits;
}

VerifyCodeLineEdit::VerifyCodeLineEdit(QWidget* parent)
    : QLineEdit(parent) {
    setMaxLength(kCodeLength);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    installEventFilter(this);
}

bool VerifyCodeLineEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        const QString digits = verifyCodeDigits(QApplication::clipboard()->text());
        if (!digits.isEmpty())
            setText(digits);
        return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

#pragma once

#include <QLineEdit>

/// A field for a six-digit verification code: only digits are typed, and a paste keeps the first
/// six digits of whatever the clipboard holds ("Code: 123-456" pastes as 123456).
class VerifyCodeLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit VerifyCodeLineEdit(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// The digits of a text in order, at most six; what a paste puts into the field.
QString verifyCodeDigits(const QString& text);

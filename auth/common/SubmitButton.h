#pragma once

#include <QString>

class QPushButton;

/// A form's main button and the request it sends: while the request runs the button stays
/// disabled with its busy text, whatever the fields say; when the request ends without success
/// the button is usable again with its own text.
class SubmitButton {
public:
    SubmitButton(QPushButton* button, const QString& idleText);

    /// Enabled when the fields allow it and no request runs.
    void setReady(bool fieldsAllow);
    /// The request starts: disabled, with `busyText`.
    void start(const QString& busyText);
    /// The request ended without success.
    void restore();

private:
    QPushButton* mButton;
    QString mIdleText;
    bool mBusy = false;
};

#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QTimer;

/// The "Get code" link of a form, with its three looks and the resend countdown that follows a
/// sent code. The form decides when a code may be asked for; the link only shows it.
///
/// - active: a blue link, enabled; activating it emits sigActivated;
/// - inactive: grey, disabled;
/// - busy: grey with "Sending..." or "Resend (N)", disabled.
class GetCodeLink : public QObject {
    Q_OBJECT
public:
    /// The form's own translations; `resend` holds "%1" for the seconds left.
    struct Texts {
        QString getCode;
        QString sending;
        QString resend;
    };

    /// Seconds between a sent code and the next request.
    static constexpr int kResendSeconds = 60;

    /// The label becomes a keyboard-reachable link; the link is a child of `parent` (the form).
    GetCodeLink(QLabel* label, const Texts& texts, QObject* parent);

    void showActive();
    void showInactive();
    void showSending();
    /// A code was sent: "Resend (60)", then one tick a second down to the active look.
    void startCountdown();

    /// The look after an edit: active when a code may be asked for and no countdown runs;
    /// otherwise disabled, inactive unless the countdown keeps its resend text.
    void refresh(bool codeAllowed);

    bool isCountingDown() const { return mCountdown > 0; }

signals:
    /// The user activated the active link.
    void sigActivated();
    /// The countdown ended; the link shows its active look, for the form to judge again.
    void sigCountdownFinished();

private:
    void onCountdownTick();
    void showBusy(const QString& text);

    QLabel* mLabel;
    Texts mTexts;
    QTimer* mCountdownTimer;
    int mCountdown = 0;
};

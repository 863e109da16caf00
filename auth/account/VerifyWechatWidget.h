#pragma once

#include <QJsonObject>
#include <QTimer>
#include <QWidget>

class LoadingIndicator;
class QLabel;

/// Proves an operation with a WeChat scan: fetches a verification QR code ("UserVerifyWxNew"),
/// shows it and polls ("UserVerifyWxCheck") until the user confirmed it. Starts by itself 100 ms
/// after construction; at most one check is in flight, one second after the previous reply.
class VerifyWechatWidget : public QWidget {
    Q_OBJECT
public:
    explicit VerifyWechatWidget(QWidget* parent = nullptr);

    void setVerifyFor(const QString& purpose) { mVerifyFor = purpose; }
    void setTitle(const QString& text);
    QString verifyFor() const { return mVerifyFor; }

signals:
    void verificationCompleted(const QString& sessionId);
    void verificationFailed(const QString& error);

public slots:
    void startVerification();
    void checkVerificationResult();

private:
    void clearContent();
    void onQrReply(const QJsonObject& reply, LoadingIndicator* spinner);
    void onCheckReply(const QJsonObject& reply);

    QTimer mPollTimer;
    QString mSessionId;
    QWidget* contentWidget;
    QLabel* title;
    QLabel* lblStatus;
    QLabel* mScanLabel = nullptr;
    QString mVerifyFor;
};

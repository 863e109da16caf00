#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>

/// tavro-service as a child process of the test, on a free port of 127.0.0.1.
class TavServiceProcess : public QObject {
    Q_OBJECT
public:
    ~TavServiceProcess() override;

    /// Starts the service with the options and waits for its URL.
    bool start(const QStringList& options = {});
    void stop();
    QString url() const { return mUrl; }

    /// Waits for the code that the service printed for this account and purpose.
    QString waitForCode(const QString& account, const QString& purpose);
    /// How many requests to the named endpoint the service has seen.
    int requestCount(const QString& endpoint) const;
    QStringList lines() const { return mLines; }

private:
    QProcess mProcess;
    QString mUrl;
    QStringList mLines;
    QByteArray mPartial;
};

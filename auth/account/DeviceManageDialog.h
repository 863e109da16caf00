#pragma once

#include <QDateTime>
#include <QDialog>
#include <QFrame>
#include <QJsonObject>
#include <QList>

class LoadingIndicator;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// One login session of the account as the service lists it.
struct LoginSessionInfo {
    QString sessionId;
    QString osType;
    int osMajor = 0;
    int osMinor = 0;
    int osPatch = 0;
    QString hostName;
    QDateTime updateAt;
    bool isCurrent = false;

    /// Active within the last day.
    bool isActive() const;
};

/// One element of the "sessions" array; members of the wrong type keep their defaults.
LoginSessionInfo parseLoginSession(const QJsonObject& object);
/// Other sessions first, least recently active first; the current session last.
void sortLoginSessions(QList<LoginSessionInfo>& sessions);
QString osDisplayText(const LoginSessionInfo& session);
/// "Just now", "%1 minutes ago" ... "%1 years ago", from `then` to `now`.
QString relativeTimeText(const QDateTime& then, const QDateTime& now);

/// A row of the list: host name, system, tags, last activity and "Sign out".
class DeviceItem : public QFrame {
    Q_OBJECT
public:
    DeviceItem(const LoginSessionInfo& session, QWidget* parent = nullptr);
    QString sessionId() const { return mSessionId; }

signals:
    /// The service confirmed the sign-out.
    void deviceDeleted();

private:
    void signOut();

    QString mSessionId;
    QPushButton* btnDelete;
};

/// The account's login sessions, loaded when the dialog opens; at most one is open, and it
/// deletes itself when closed.
class DeviceManageDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeviceManageDialog(QWidget* parent = nullptr);
    ~DeviceManageDialog() override;

private:
    void onLoaded(const QByteArray& body);
    void onLoadFailed(const QString& message);

    QVBoxLayout* mLayout;
    QVBoxLayout* mRows;
    LoadingIndicator* mSpinner;
    static DeviceManageDialog* sOpen;
};

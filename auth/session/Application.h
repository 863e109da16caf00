#pragma once

#include "auth/TavAuthExport.h"
#include "auth/session/Token.h"
#include "auth/session/UserInfo.h"

#include <QJsonObject>
#include <QObject>

#include <optional>

class QWidget;

namespace TavAuth {

class AccessTokenManage;

/// The process-wide session of the account library: the signed-in user's profile, sign-in and
/// sign-out, the profile fetch, and the handling of the service's session-ended errors. Created on
/// first use, after TavAuth::init; GUI thread only.
class TAVAUTH_EXPORT Application : public QObject {
    Q_OBJECT
public:
    static Application* instance();
    /// Takes the stored profile while the stored refresh token is still valid.
    Application();

    bool isLogined() const;
    const UserInfo* userInfo() const;

    void loadUserInfo();
    /// Asks the service for the profile while a user is signed in; one request at a time.
    void fetchUserInfo(bool active);
    /// Signs out at the service and clears the login 100 ms later, whatever the reply; how the
    /// service answered comes in sigLogoutRequestFinished.
    void logout();
    void clearLoginInfo();
    /// Stores the tokens and the profile of a sign-in. False, changing nothing, without "token",
    /// without "userInfo", or for a profile without a user id.
    bool onReceiveLoginInfo(const QJsonObject& loginInfo);

    /// The error handler of the signed-in endpoints: one of the service's four session-ended
    /// states becomes a user message, signs the user out and shows a corner notification; any
    /// other text passes unchanged.
    static QString onSessionError(QString& errorText);

    /// Shows the one sign-in dialog: made when none is open, then shown, activated and raised.
    /// Both arguments are for the host and not used.
    void openLoginDialog(QWidget* parent, const QString& source);

signals:
    void sigUserLogined();
    void sigUserLogout();
    void sigStartFetchUserInfo();
    void sigUserInfoRefreshed();
    /// For the host; the library never emits it.
    void sigLoginInfoExpired();
    /// A profile fetch ended, however it ended (after sigUserInfoRefreshed when it brought one).
    void sigFetchUserInfoFinished();
    /// The sign-out request of logout() ended. `failure` is empty when the service ended the
    /// session, or had ended it already; otherwise it tells why the service did not (not reached,
    /// no answer in time, refused), and the session may still be open there. It may come before or
    /// after sigUserLogout, which does not wait for it.
    void sigLogoutRequestFinished(const QString& failure);

private:
    friend class AccessTokenManage;
    Token getAccessToken() const;
    Token getRefreshToken() const;
    /// Changes with every sign-in and sign-out, so that a late reply can tell that the login it
    /// was made for is gone.
    quint64 loginGeneration() const { return mLoginGeneration; }
    /// Whether the login-data file still holds this login, read again before the login is used
    /// for a refresh or written: another process (a second run of the host, a command at a
    /// terminal) may have refreshed it, signed out or signed in another user since. Renewed tokens
    /// are taken (`renewed`), as the service takes only the refresh token that it gave last. A
    /// login that the file no longer holds ends here, without a word and without touching the
    /// file, which keeps what the other process left.
    bool keepsStoredLogin(bool* renewed = nullptr);
    /// The message for one of the service's four session-ended states; a null text for any other.
    static QString sessionEndedMessage(const QString& text);
    /// Ends the login `login` (its generation), which the service (`atService`) or its run-out
    /// refresh token has ended, and tells the user with `message`; nothing when that login is gone
    /// already, or when the login-data file holds other tokens of it (keepsStoredLogin), with which
    /// it goes on. A login that the user is signing out of ends without the notification.
    void endLogin(quint64 login, const QString& message, bool atService);

    UserInfo mUserInfo;
    quint64 mLoginGeneration = 0;
    /// The login that logout() was last called for, and the last one that the service ended.
    std::optional<quint64> mSigningOut;
    std::optional<quint64> mEndedByService;
};

} // namespace TavAuth

#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>

/// Everything the account service knows, in memory: accounts, verification codes tied to their
/// account and purpose, login sessions with expiring tokens, and social and WeChat scan sessions.
/// Plain logic without HTTP, so that it can be driven directly. Not thread-safe: the server
/// serialises the calls.
class ServiceState {
public:
    struct Options {
        qint64 accessTtlSec = 3600;
        qint64 refreshTtlSec = 30 * 24 * 3600;
        int maxDevices = 5;
        /// Code sign-in and registration of an account without a phone ask for a phone binding.
        bool requirePhone = false;
    };

    struct Request {
        QString endpoint; ///< the path below "/auth3", such as "/login/password"
        QJsonObject body;
        QString bearer; ///< the token of an "Authorization: Bearer" header, or empty
    };

    explicit ServiceState(const Options& options);

    /// The service's base URL, from which the social and WeChat pages are linked.
    void setBaseUrl(const QString& url) { mBaseUrl = url; }
    /// Called with every verification code in place of sending it.
    std::function<void(const QString& account, const QString& purpose, const QString& code)> onCode;
    /// The clock in ms since the epoch; replaceable so that expiry can be driven.
    std::function<qint64()> now;

    /// Whether the endpoint path is one of the service's, and the name it is known by.
    static QString endpointName(const QString& endpoint);
    /// The reply body of one API request.
    QJsonObject handle(const Request& request);

    /// The page of a social sign-in or WeChat scan: opening it counts as the scan.
    QString scanPage(const QString& sessionId);
    /// The confirmation of that page with the identity the user gave (WeChat name or e-mail).
    QString confirmScan(const QString& sessionId, const QString& identity);

    /// The integrity tag the client must have sent for this request target and body.
    static QByteArray expectedTag(const QByteArray& target, const QByteArray& body, quint64 seed);
    static QString sha1Hex(const QString& text);

private:
    struct Account {
        QString userId;
        QString email;
        QString phone;
        QString wechat;
        QString passwordSha1;
        QString nickname;
        QJsonObject config;
    };
    struct CodeSession {
        QString id;
        QString kind; ///< "Login", "Register", "Reset", "BindPhoneLogin", "Verify"
        QString account;
        QString purpose;
        QString userId;
        QString code;
        qint64 codeExpiresAt = 0;
        qint64 useBefore = 0;
        int failedAttempts = 0;
        bool verified = false;
        bool consumed = false;
        bool scan = false;     ///< a WeChat scan in place of a code
        QString pendingUserId; ///< signed in, waiting for a phone binding
    };
    struct LoginSession {
        QString id;
        QString userId;
        QString access;
        QString refresh;
        qint64 accessExpiresAt = 0;
        /// Access tokens that a refresh replaced, with their expiry: each serves until it runs out,
        /// as the programs that share a login use the one that each was given.
        QHash<QString, qint64> earlierAccess;
        qint64 refreshExpiresAt = 0;
        qint64 updateAt = 0;
        QJsonObject osinfo;
        QString endedState; ///< empty while the session is alive
    };
    struct ScanSession {
        QString id;
        QString type; ///< "Wechat", "Google", "Apple"
        QByteArray challengeDigest;
        int state = 0; ///< 0 waiting, 1 opened, 2 confirmed
        QString identity;
        bool verification = false; ///< a WeChat verification of a signed-in user
        QString userId;
        QString purpose;
        int outcome = 2; ///< the check state once confirmed: 2, 5 or 17
        bool consumed = false;
    };

    using Handler = QJsonObject (ServiceState::*)(const QJsonObject& body, LoginSession* session);

    // Signed out.
    QJsonObject loginSendCode(const QJsonObject& body, LoginSession*);
    QJsonObject loginVerifyCode(const QJsonObject& body, LoginSession*);
    QJsonObject loginBindPhoneSend(const QJsonObject& body, LoginSession*);
    QJsonObject loginBindPhoneVerify(const QJsonObject& body, LoginSession*);
    QJsonObject resetPasswordSend(const QJsonObject& body, LoginSession*);
    QJsonObject resetPasswordVerify(const QJsonObject& body, LoginSession*);
    QJsonObject loginPassword(const QJsonObject& body, LoginSession*);
    QJsonObject newAccessToken(const QJsonObject& body, LoginSession*);
    QJsonObject createSocialSession(const QJsonObject& body, LoginSession*);
    QJsonObject checkSocialSession(const QJsonObject& body, LoginSession*);
    // Signed in.
    QJsonObject logout(const QJsonObject& body, LoginSession* session);
    QJsonObject fetchUserInfo(const QJsonObject& body, LoginSession* session);
    QJsonObject verifySend(const QJsonObject& body, LoginSession* session);
    QJsonObject verifyCode(const QJsonObject& body, LoginSession* session);
    QJsonObject verifyWxNew(const QJsonObject& body, LoginSession* session);
    QJsonObject verifyWxCheck(const QJsonObject& body, LoginSession* session);
    QJsonObject bindPhone(const QJsonObject& body, LoginSession* session);
    QJsonObject unbindWechat(const QJsonObject& body, LoginSession* session);
    QJsonObject bindWechat(const QJsonObject& body, LoginSession* session);
    QJsonObject changeEmail(const QJsonObject& body, LoginSession* session);
    QJsonObject bindEmail(const QJsonObject& body, LoginSession* session);
    QJsonObject unbindEmail(const QJsonObject& body, LoginSession* session);
    QJsonObject loginSessionList(const QJsonObject& body, LoginSession* session);
    QJsonObject logoutLoginSession(const QJsonObject& body, LoginSession* session);
    QJsonObject destroyAccount(const QJsonObject& body, LoginSession* session);
    QJsonObject configGet(const QJsonObject& body, LoginSession* session);
    QJsonObject configUpdate(const QJsonObject& body, LoginSession* session);

    Account* findAccount(const QString& accountText);
    Account* accountById(const QString& userId);
    Account& createAccount(const QString& accountText);
    bool accountTextTaken(const QString& accountText, const QString& exceptUserId = QString());
    QJsonObject profile(const Account& account) const;
    QJsonObject signIn(const Account& account, const QJsonObject& osinfo);
    void endSessions(const QString& userId, const QString& state);

    /// Starts a code session and hands the code out; 0 on success, else the refusing state.
    int sendCode(CodeSession session, QString* id);
    /// Checks a code; 2 when accepted, else the state to answer.
    int checkCode(CodeSession* session, const QString& code);
    /// A verified, unused verification of `userId` for `purpose`, or null.
    CodeSession* usableVerification(const QString& id, const QString& userId, const QString& purpose);
    /// Replaces a value of the account after proofs of the old and the new one.
    QJsonObject changeBinding(const QJsonObject& body, LoginSession* session, const QString& oldPurpose,
                              const QString& newPurpose, QString Account::*field);
    /// Sets a value of the account to what a proof verified.
    QJsonObject bindWithProof(const QJsonObject& body, LoginSession* session, const QString& purpose,
                              QString Account::*field);
    /// Clears a value of the account after a proof.
    QJsonObject unbindWithProof(const QJsonObject& body, LoginSession* session, const QString& purpose,
                                QString Account::*field);

    QString randomToken() const;
    QString isoTime(qint64 ms) const;

    Options mOptions;
    QString mBaseUrl;
    QHash<QString, Account> mAccounts;      ///< by user id
    QHash<QString, CodeSession> mCodes;     ///< by session id
    QHash<QString, LoginSession> mSessions; ///< by session id
    QHash<QString, ScanSession> mScans;     ///< by session id
    QHash<QString, qint64> mLastSend;       ///< by account and purpose
    int mNextUserId = 10001;
};

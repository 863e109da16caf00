#pragma once

#include "auth/TavAuthExport.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

/// Kinds of TavAuthException; the library neither sets nor reads a particular one.
enum TavAuthExceptions {
    TavAuthExceptionUnknown = 0,
    TavAuthExceptionNetwork = 1,
    TavAuthExceptionService = 2,
    TavAuthExceptionStorage = 3,
};

/// The exception type exported for the host. Every constructor that takes a message also keeps it
/// as the last error, which PopError() hands out after the exception object is gone.
class TAVAUTH_EXPORT TavAuthException : public std::exception {
public:
    TavAuthException(TavAuthExceptions kind, const QString& message);
    TavAuthException(TavAuthExceptions kind, QNetworkReply::NetworkError error, const QString& message);
    TavAuthException(const TavAuthException& other);
    TavAuthException(TavAuthException&& other) noexcept;
    TavAuthException& operator=(const TavAuthException& other);
    TavAuthException& operator=(TavAuthException&& other) noexcept;
    ~TavAuthException() override;

    const char* what() const noexcept override;

    TavAuthExceptions kind() const { return mKind; }
    QNetworkReply::NetworkError networkError() const { return mNetworkError; }
    const QString& message() const { return mMessage; }

    /// The last message and clears it.
    static QString PopError();

    static QString mLastError;

private:
    TavAuthExceptions mKind;
    QNetworkReply::NetworkError mNetworkError;
    QString mMessage;
    mutable QByteArray mWhatText;
};

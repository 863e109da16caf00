/*
 * Carries a kind, a network error and a message, and leaves the newest message in one static
 * string that PopError() empties; copying or moving an exception does not set that string again.
 */
#include "auth/session/TavAuthException.h"

QString TavAuthException::mLastError;

TavAuthException::TavAuthException(TavAuthExceptions kind, const QString& message)
    : TavAuthException(kind, QNetworkReply::NoError, message) {}

TavAuthException::TavAuthException(TavAuthExceptions kind, QNetworkReply::NetworkError error,
                                   const QString& message)
    : mKind(kind)
    , mNetworkError(error)
    , mMessage(message) {
    mLastError = message;
}

TavAuthException::TavAuthException(const TavAuthException& other) = default;
TavAuthException::TavAuthException(TavAuthException&& other) noexcept = default;
TavAuthException& TavAuthException::operator=(const TavAuthException& other) = default;
TavAuthException& TavAuthException::operator=(TavAuthException&& other) noexcept = default;
TavAuthException::~TavAuthException() = default;

const char* TavAuthException::what() const noexcept {
    // Converted on the first call and kept in the object, because the returned pointer must stay
    // valid after this function ends.
    if (mWhatText.isEmpty())
        mWhatText = mMessage.toUtf8();
    return mWhatText.constData();
}

QString TavAuthException::PopError() {
    // Copied before the clear, so a second call in a row returns an empty string.
    QString last = mLastError;
    mLastError.clear();
    return last;
}

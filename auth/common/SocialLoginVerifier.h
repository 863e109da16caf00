#pragma once

#include <QPair>
#include <QString>

/// A fresh (verifier, challenge) pair for a social sign-in. The verifier is 64 lower-case
/// hexadecimal digits of randomness; the challenge is the Base64url text, without padding, of the
/// verifier's SHA-256 followed by the current time in ms as 8 bytes little-endian (54 characters).
/// The service learns the challenge when the session is made and the verifier when it is checked.
QPair<QString, QString> createSocialLoginVerifier();

/// The challenge of a verifier at a time in ms since the epoch.
QString socialLoginChallenge(const QString& verifier, qint64 msecsSinceEpoch);

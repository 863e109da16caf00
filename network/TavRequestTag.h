#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

/// The "user-agent" text of every request, from the application's version and its properties
/// "AppLanguage", "AppDistRegion" and "AppDistLanguage".
QString tavUserAgent();

/// The request-integrity tag that every request carries in its "x-hash" header.
namespace TavRequestTag {

/// What the tag covers besides the body: the fully decoded path, then "?" and the query in Qt's
/// default form when the URL has a query.
QString signedText(const QUrl& url);

/// XXH64 of the UTF-8 of signedText(url) followed by the body, seeded with the build's
/// request-integrity seed, as lower-case hexadecimal without leading zeros.
QByteArray tag(const QUrl& url, const QByteArray& body);

/// The seed the library was built with.
quint64 seed();

} // namespace TavRequestTag

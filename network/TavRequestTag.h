#pragma once

#include "network/TavNetworkExport.h"

#include <QByteArray>
#include <QString>

class QUrl;

/// The request-integrity tag that every request carries in its "x-hash" header.
namespace TavRequestTag {

/// What the tag covers besides the body: the fully decoded path, then "?" and the query in Qt's
/// default form when the URL has a query.
TAVNETWORK_EXPORT QString signedText(const QUrl& url);

/// XXH64 of the UTF-8 of signedText(url) followed by the body, seeded with the build's
/// request-integrity seed, as lower-case hexadecimal without leading zeros.
TAVNETWORK_EXPORT QByteArray tag(const QUrl& url, const QByteArray& body);

/// The seed the library was built with.
TAVNETWORK_EXPORT quint64 seed();

} // namespace TavRequestTag

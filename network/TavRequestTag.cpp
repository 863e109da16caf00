#include "network/TavRequestTag.h"

#include <QUrl>

#include <xxhash.h>

namespace TavRequestTag {

QString signedText(const QUrl& url) {
    QString text = url.path(QUrl::FullyDecoded);
    if (url.hasQuery())
        text += QLatin1Char('?') + url.query();
    return text;
}

QByteArray tag(const QUrl& url, const QByteArray& body) {
    const QByteArray covered = signedText(url).toUtf8() + body;
    const XXH64_hash_t digest = XXH64(covered.constData(), size_t(covered.size()), seed());
    return QByteArray::number(quint64(digest), 16);
}

quint64 seed() {
    return quint64(TAV_REQUEST_HASH_SEED);
}

} // namespace TavRequestTag

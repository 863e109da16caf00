#include "auth/common/AvatarImage.h"

#include "network/TavNetwork.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QtDebug>

QPixmap makeRoundedPixmap(const QPixmap& source, double radius, bool rounded) {
    if (source.isNull())
        return QPixmap();
    const int side = qRound(radius * 2);
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    if (rounded) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, side, side), radius, radius, Qt::AbsoluteSize);
        painter.fillPath(path, QBrush(Qt::black));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    }
    painter.drawPixmap(QRect(0, 0, side, side), source);
    painter.end();
    return result;
}

bool isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

void loadRemoteImage(QLabel* label, const QString& url, bool rounded) {
    if (!label)
        return;
    const QUrl address(url);
    if (!isWebUrl(address)) {
        qWarning() << "[loadRemoteImage] Not an http or https address; the picture stays.";
        return;
    }
    QNetworkReply* reply = TavNetwork::instance()->networkAccessManager()->get(QNetworkRequest(address));
    reply->setParent(label);
    QObject::connect(reply, &QNetworkReply::finished, label, [label, reply, rounded] {
        if (reply->error() == QNetworkReply::NoError) {
            QPixmap picture;
            // A whole-pixel radius, so that the picture fills a square of whole pixels.
            const int radius = label->height() / 2;
            if (picture.loadFromData(reply->readAll()))
                label->setPixmap(makeRoundedPixmap(picture, radius, rounded));
        }
        reply->deleteLater();
    });
}

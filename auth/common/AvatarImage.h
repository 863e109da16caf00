#pragma once

#include <QPixmap>

class QLabel;

/// The source scaled into a square of side 2 x radius (rounded to whole pixels), its aspect ratio
/// not kept; with `rounded` the corners outside a rounded square of that radius are transparent.
/// A null source gives a null pixmap.
QPixmap makeRoundedPixmap(const QPixmap& source, double radius, bool rounded);

/// Downloads a picture through the shared access manager and shows it on the label, made by
/// makeRoundedPixmap with half the label's height as radius. The download is a child of the label
/// and dies with it. Only http and https addresses are fetched; on any failure (another scheme,
/// a network or TLS error, data that is no picture) the label keeps its picture.
void loadRemoteImage(QLabel* label, const QString& url, bool rounded);

/// Whether an address may leave the program: an absolute http or https URL with a host.
bool isWebUrl(const QUrl& url);

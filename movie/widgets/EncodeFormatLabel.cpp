/*
 * Offers the export formats as a list and shows the chosen one as a glyph on the label. Both work
 * from the same global setting, so the label is refreshed after a choice is written.
 */
#include "movie/widgets/EncodeFormatLabel.h"

#include "movie/TavMovieConfig.h"
#include "movie/widgets/TavSettingControls.h"

namespace {
// These numbers are what the setting stores, and they do not follow the list's order. 2 is not
// offered: it falls to the default case below and gives a null character instead of a glyph.
constexpr int kMp4 = 0;
constexpr int kGif = 1;
constexpr int kWebp = 3;

QChar formatGlyph(int format) {
    switch (format) {
    case kMp4:
        return QChar(0xE64E);
    case kGif:
        return QChar(0xE64F);
    case kWebp:
        return QChar(0xE64D);
    default:
        return QChar(0);
    }
}
} // namespace

FloatPlaneEncodeFormat::FloatPlaneEncodeFormat(EncodeFormatLabel* owner)
    : TavListPanel(owner, QStringLiteral("EncodeFormatListWidget"),
                   {{tr("GIF") + " - " + tr("Image, highly compatible, lower quality."), kGif},
                    {tr("WEBP") + " - " + tr("Image, good quality, moderate compatibility."), kWebp},
                    {tr("MP4") + " - " + tr("Video, small size, good quality."), kMp4}},
                   gTavMovieConfig.playbackEncodeFormat, false, ListOnly, [owner](const QVariant& value) {
                       TavSettingControls::write(QStringLiteral("TavMovie.playback.encodeFormat"),
                                                 gTavMovieConfig.playbackEncodeFormat, value.toInt());
                       // The glyph is looked up from the setting, so this has to follow the write.
                       owner->updateFormatIcon();
                   }) {}

EncodeFormatLabel::EncodeFormatLabel(QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("EncodeFormatLabel"));
    updateFormatIcon();
    setPanel(new FloatPlaneEncodeFormat(this));
}

void EncodeFormatLabel::updateFormatIcon() {
    setText(QString(formatGlyph(gTavMovieConfig.playbackEncodeFormat)));
}

#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

class EncodeFormatLabel;

/// The export formats on offer: GIF, WEBP and MP4.
class TAVMOVIE_EXPORT FloatPlaneEncodeFormat : public TavListPanel {
    Q_OBJECT
public:
    explicit FloatPlaneEncodeFormat(EncodeFormatLabel* owner);
};

/// The label that shows the export format's glyph and opens the format list.
class TAVMOVIE_EXPORT EncodeFormatLabel : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    explicit EncodeFormatLabel(QWidget* parent = nullptr);
    /// The glyph of the current export format; none for a format the list does not offer.
    void updateFormatIcon();
};

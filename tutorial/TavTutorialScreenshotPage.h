#pragma once

#include "tutorial/TavTutorialFeaturePage.h"

/// The tutorial page that introduces the host's screenshot feature.
class TavTutorialScreenshotPage : public TavTutorialFeaturePage {
    Q_OBJECT
public:
    explicit TavTutorialScreenshotPage(QWidget* parent = nullptr);

    QString pageQssFile() const override;

protected:
    TavTutorialFeatureContent featureContent() const override;
};

#pragma once

#include "platform/utils/TavUtilsExport.h"

#include <QObject>

/// Which of the account service's two regions the user is in.
enum RegionType {
    RegionChinaMainland = 0,
    RegionGlobal = 1,
};

/// Facts about this installation that several libraries read. GUI thread only.
class TAVUTILS_EXPORT TavMetaDataClass : public QObject {
    Q_OBJECT
public:
    static TavMetaDataClass* instance();

    /// The service region, kept in the local settings store; RegionGlobal until one is chosen.
    RegionType region() const;
    /// Changes and stores the region; emits sigRegionChanged when it differs.
    void setRegion(const RegionType& region);

signals:
    void sigRegionChanged(int region);

private:
    explicit TavMetaDataClass(QObject* parent = nullptr);
};

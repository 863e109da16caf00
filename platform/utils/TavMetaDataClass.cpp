#include "platform/utils/TavMetaDataClass.h"

#include "platform/utils/TavLocalStorage.h"

#include <QCoreApplication>

namespace {

const QString kRegionKey = QStringLiteral("Tavro/region");

} // namespace

TavMetaDataClass::TavMetaDataClass(QObject* parent)
    : QObject(parent) {}

TavMetaDataClass* TavMetaDataClass::instance() {
    static TavMetaDataClass* metaData = new TavMetaDataClass(QCoreApplication::instance());
    return metaData;
}

RegionType TavMetaDataClass::region() const {
    const int stored = LocalStorage.get(kRegionKey, int(RegionGlobal)).toInt();
    return stored == RegionChinaMainland ? RegionChinaMainland : RegionGlobal;
}

void TavMetaDataClass::setRegion(const RegionType& region) {
    if (region == this->region())
        return;
    LocalStorage.set(kRegionKey, int(region));
    LocalStorage.save();
    emit sigRegionChanged(region);
}

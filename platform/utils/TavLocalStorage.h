#pragma once

#include "platform/utils/TavUtilsExport.h"

#include <QMutex>
#include <QVariantMap>

/// A small store of the user's choices (a guide not to show again, the service region), kept in
/// one JSON file of the user's data folder. Values are read from the file on first use; set()
/// changes memory only and save() writes the file in one step. Safe to use from any thread.
class TAVUTILS_EXPORT TavLocalStorage {
public:
    TavLocalStorage() = default;
    TavLocalStorage(const TavLocalStorage&) = delete;
    TavLocalStorage& operator=(const TavLocalStorage&) = delete;

    QVariant get(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    /// Writes every value; false, with a logged warning, when the file cannot be written.
    bool save();

    /// The file: "Tavro/LocalStorage.json" in the user's data folder unless set otherwise.
    QString filePath() const;
    /// Uses another file from now on and forgets what was read from the previous one.
    void setFilePath(const QString& path);

private:
    QString pathLocked() const;
    void loadLocked() const;

    mutable QMutex mMutex;
    mutable bool mLoaded = false;
    mutable QVariantMap mValues;
    QString mPath;
};

/// The process's store.
extern TAVUTILS_EXPORT TavLocalStorage LocalStorage;

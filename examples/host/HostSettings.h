/*
 * Keeps configuration fields and stored settings in step, with QSettings as the lasting copy.
 * Binding a field loads its stored value and remembers a writer for its key; a later set stores
 * the value first and then passes it through that writer to the field.
 */
#pragma once

#include "movie/TavMovieConfig.h"

#include <QHash>
#include <QSettings>
#include <QVariant>

#include <functional>

/// The host's settings back end: every bound field mirrors a QSettings value, so the settings are
/// there again after a restart.
class HostSettings final : public TavConfigIO {
public:
    void bindFont(const QString& key, QFont* field) override { bind(key, field); }
    void bindString(const QString& key, QString* field) override { bind(key, field); }
    void bindColor(const QString& key, QColor* field) override { bind(key, field); }
    void bindBool(const QString& key, bool* field) override { bind(key, field); }
    void bindInt(const QString& key, int* field) override { bind(key, field); }
    void setFont(const QString& key, const QFont& value) override { set(key, value); }
    void setString(const QString& key, const QString& value) override { set(key, value); }
    void setColor(const QString& key, const QColor& value) override { set(key, value); }
    void setBool(const QString& key, bool value) override { set(key, value); }
    void setInt(const QString& key, int value) override { set(key, value); }
    /// Writes what is still held in memory to the file.
    void sync() { mSettings.sync(); }

private:
    template <typename T> void bind(const QString& key, T* field) {
        // The writer holds the bare pointer, so the field must stay alive as long as its key can
        // be set. Binding a key again replaces the writer, and the earlier field no longer
        // follows.
        mFields.insert(key, [field](const QVariant& value) { *field = value.value<T>(); });
        // With nothing stored the field keeps what it holds, so a default assigned before binding
        // stands.
        if (mSettings.contains(key))
            *field = mSettings.value(key).value<T>();
    }
    template <typename T> void set(const QString& key, const T& value) {
        mSettings.setValue(key, QVariant::fromValue(value));
        // A key without a bound field is still stored; only the mirroring is skipped.
        if (auto it = mFields.find(key); it != mFields.end())
            (*it)(QVariant::fromValue(value));
    }

    QSettings mSettings;
    QHash<QString, std::function<void(const QVariant&)>> mFields;
};

#pragma once

// What the recorder-control tests share: a settings back end that remembers every call, and ways to
// reach the controls of a panel as a user would.

#include "movie/TavMovieConfig.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <functional>

class FloatPanel;
class QAbstractButton;
class QListWidget;

namespace WidgetTest {

/// One set call: "bool", "int" or "color", the key and the value.
struct Call {
    QString op;
    QString key;
    QVariant value;
};

/// A back end in memory: it keeps the bindings, updates the bound field on a set call, and logs the
/// set calls in order.
class MemoryConfigIO : public TavConfigIO {
public:
    QList<Call> calls;
    /// The bound field of a key, read as a variant.
    QVariant field(const QString& key) const { return mRead.value(key) ? mRead.value(key)() : QVariant(); }

    void bindFont(const QString& key, QFont* field) override { bind(key, field); }
    void bindString(const QString& key, QString* field) override { bind(key, field); }
    void bindColor(const QString& key, QColor* field) override { bind(key, field); }
    void bindBool(const QString& key, bool* field) override { bind(key, field); }
    void bindInt(const QString& key, int* field) override { bind(key, field); }
    void setFont(const QString& key, const QFont& value) override { set("font", key, value); }
    void setString(const QString& key, const QString& value) override { set("string", key, value); }
    void setColor(const QString& key, const QColor& value) override { set("color", key, value); }
    void setBool(const QString& key, bool value) override { set("bool", key, value); }
    void setInt(const QString& key, int value) override { set("int", key, value); }

private:
    template <typename T> void bind(const QString& key, T* field) {
        mWrite.insert(key, [field](const QVariant& v) { *field = v.value<T>(); });
        mRead.insert(key, [field] { return QVariant::fromValue(*field); });
    }
    template <typename T> void set(const char* op, const QString& key, const T& value) {
        calls.append({QString::fromLatin1(op), key, QVariant::fromValue(value)});
        if (mWrite.contains(key))
            mWrite.value(key)(QVariant::fromValue(value));
    }
    QHash<QString, std::function<void(const QVariant&)>> mWrite;
    QHash<QString, std::function<QVariant()>> mRead;
};

/// Puts every field back to its default and binds a fresh back end (or none).
void resetSettings(TavConfigIO* io);
/// The check box, radio or button of a panel with this text.
QAbstractButton* button(FloatPanel* panel, const QString& text);
/// Opens the panel (if needed) and clicks the list row with this text, as a user would.
void clickRow(FloatPanel* panel, QListWidget* list, const QString& text);
/// Opens the panel and clicks a button of it.
void clickButton(FloatPanel* panel, QAbstractButton* button);

} // namespace WidgetTest

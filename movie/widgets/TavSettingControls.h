#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QCheckBox;
class QLayout;
class QListWidget;
class QWidget;
class ColorSelectButton;
class TavSlider;

/// What the settings panels share: how a control writes a setting, the controls that do it, and the
/// three spacing rules of a restyled panel.
namespace TavSettingControls {

/// Called after a control has written its setting (the panels emit sigConfigUpdated there).
using Written = std::function<void()>;

/// Assigns the value to its field of gTavMovieConfig, then hands it to the settings back end under
/// the key when one is set. Without a back end the field alone changes.
void write(const QString& key, bool& field, bool value);
void write(const QString& key, int& field, int value);
void write(const QString& key, QColor& field, const QColor& value);

/// The mask with the bit set or cleared.
int withBit(int mask, int bit, bool on);

/// A check box showing a bool setting; a change writes checked (only Qt::Checked counts).
QCheckBox* boolBox(const QString& text, const QString& key, bool& field, const Written& written,
                   QWidget* parent);
/// A check box showing one bit of an int mask setting; a change writes the mask's current field
/// with only that bit changed.
QCheckBox* maskBox(const QString& text, const QString& key, int& field, int bit, const Written& written,
                   QWidget* parent);
/// A slider of whole numbers showing an int setting; a move writes the value.
TavSlider* intSlider(int minimum, int maximum, const QString& key, int& field, const Written& written,
                     QWidget* parent);
/// A colour button showing a colour setting; a picked colour is written as it came.
ColorSelectButton* colorButton(const QString& text, const QString& key, QColor& field, const Written& written,
                               QWidget* parent);

/// The grid and box rule: spacing int(6 x ratio) and margins int(8 x ratio) on every side.
void applyLayoutRule(QLayout* layout, double ratio);
/// A fixed size that shows every row: height int(6 x ratio) plus the rows' heights, width the
/// column's width, or int(6 x ratio + the column's width) when wider is set.
void applyListRule(QListWidget* list, double ratio, bool wider = false);

/// The style sheet of the recorder controls: the development file when it exists, else the resource.
QString sheetPath();

} // namespace TavSettingControls

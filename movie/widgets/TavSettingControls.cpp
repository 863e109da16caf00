/*
 * Binds check boxes, sliders and colour buttons to configuration fields, and holds the size rules
 * and sheet path the panels share. Each factory loads the field into its control before
 * connecting, so building a control writes nothing. Later changes go through write to the field
 * and the back end, then to the optional callback. The controls refer to their fields by
 * reference, so a field must outlive its control.
 */
#include "movie/widgets/TavSettingControls.h"

#include "movie/TavMovieConfig.h"
#include "platform/widget/ColorSelectButton.h"
#include "platform/widget/TavSlider.h"

#include <QCheckBox>
#include <QFile>
#include <QLayout>
#include <QListWidget>

namespace TavSettingControls {

namespace {
constexpr double kSpacing = 6.0;
constexpr double kMargin = 8.0;
const char* const kDevelopmentSheet = "./ThirdParty/TavMovie/res/TavPlayCtrlWidget.qss";
const char* const kResourceSheet = ":/TavMovie/TavPlayCtrlWidget";

void notify(const Written& written) {
    // Calling an empty std::function throws, so this test is what lets callers pass none.
    if (written)
        written();
}
} // namespace

void write(const QString& key, bool& field, bool value) {
    field = value;
    if (gTavMovieConfigIO)
        gTavMovieConfigIO->setBool(key, value);
}

void write(const QString& key, int& field, int value) {
    field = value;
    if (gTavMovieConfigIO)
        gTavMovieConfigIO->setInt(key, value);
}

void write(const QString& key, QColor& field, const QColor& value) {
    field = value;
    if (gTavMovieConfigIO)
        gTavMovieConfigIO->setColor(key, value);
}

// The bit is a mask value, not an index: mask 5 with bit 2 on gives 7, and with bit 4 off gives 1.
int withBit(int mask, int bit, bool on) {
    return on ? (mask | bit) : (mask & ~bit);
}

QCheckBox* boolBox(const QString& text, const QString& key, bool& field, const Written& written,
                   QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(field);
    QObject::connect(box, &QCheckBox::stateChanged, box, [key, &field, written](int state) {
        // Compared, not converted: the partially checked state is non-zero too and would otherwise
        // count as true.
        write(key, field, state == Qt::Checked);
        notify(written);
    });
    return box;
}

QCheckBox* maskBox(const QString& text, const QString& key, int& field, int bit, const Written& written,
                   QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(field & bit);
    QObject::connect(box, &QCheckBox::stateChanged, box, [key, &field, bit, written](int state) {
        // The mask is read at the time of the change, so boxes sharing one field keep each other's
        // bits.
        write(key, field, withBit(field, bit, state == Qt::Checked));
        notify(written);
    });
    return box;
}

TavSlider* intSlider(int minimum, int maximum, const QString& key, int& field, const Written& written,
                     QWidget* parent) {
    auto* slider = new TavSlider(parent);
    slider->setRange(minimum, maximum);
    slider->setValue(field);
    QObject::connect(slider, &TavSlider::valueChanged, slider, [key, &field, written](double value) {
        // The conversion drops the fraction: 7.9 is written as 7.
        write(key, field, int(value));
        notify(written);
    });
    return slider;
}

ColorSelectButton* colorButton(const QString& text, const QString& key, QColor& field, const Written& written,
                               QWidget* parent) {
    auto* button = new ColorSelectButton(parent);
    button->setText(text);
    button->setColor(field);
    QObject::connect(button, &ColorSelectButton::sigColorChanged, button,
                     [key, &field, written](const QColor& color) {
                         write(key, field, color);
                         notify(written);
                     });
    return button;
}

void applyLayoutRule(QLayout* layout, double ratio) {
    // At ratio 1.25 the margins are 10 and the spacing is int(7.5) = 7.
    const int margin = int(kMargin * ratio);
    layout->setSpacing(int(kSpacing * ratio));
    layout->setContentsMargins(margin, margin, margin, margin);
}

void applyListRule(QListWidget* list, double ratio, bool wider) {
    // Applies the style to the list first, so that the rows are measured with the fonts and
    // padding it will be drawn with.
    list->ensurePolished();
    int height = int(kSpacing * ratio);
    for (int row = 0; row < list->count(); ++row)
        height += list->sizeHintForRow(row);
    const int column = list->sizeHintForColumn(0);
    list->setFixedSize(wider ? int(kSpacing * ratio + column) : column, height);
}

QString sheetPath() {
    // The development path is relative, so the result depends on the working directory; it is
    // tested anew on each call.
    return QFile::exists(QLatin1String(kDevelopmentSheet)) ? QString::fromLatin1(kDevelopmentSheet)
                                                           : QString::fromLatin1(kResourceSheet);
}

} // namespace TavSettingControls

#pragma once

#include "platform/widget/TavWidgetExport.h"

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QPushButton>

/// A button that shows a colour as a swatch beside its text and lets the user pick another one,
/// alpha included, in Qt's own colour dialog (opened window-modal by a click, Space or Return).
/// GUI thread only.
class TAVWIDGET_EXPORT ColorSelectButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorSelectButton(QWidget* parent = nullptr);

    /// Shows the colour; emits nothing.
    void setColor(const QColor& color);
    QColor color() const { return mColor; }
    /// The open colour dialog, or null.
    QColorDialog* dialog() const { return mDialog; }

signals:
    /// The user picked a colour that differs from the shown one.
    void sigColorChanged(const QColor& color);

private:
    void openDialog();
    void updateSwatch();

    QColor mColor = Qt::white;
    QPointer<QColorDialog> mDialog;
};

#pragma once

#include <QList>

class QAbstractButton;
class QLineEdit;
class QWidget;

/// Multiplies the spacing and margins of every layout inside a form by the pixel ratio, so a
/// form laid out with design values in Designer keeps its proportions on a denser screen.
void scaleFormLayouts(QWidget* form, double pixelRatio);

/// Enter in any of the fields presses the button, when the button is enabled and shown.
void submitOnEnter(const QList<QLineEdit*>& fields, QAbstractButton* button);

/// Tab moves through the widgets in this order.
void setTabChain(const QList<QWidget*>& widgets);

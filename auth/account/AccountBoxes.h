#pragma once

#include <QString>

class QWidget;

/// The account area's message boxes. Each lives on the heap and closes by itself when the login
/// ends while it is open, so that a page deleted under it frees nothing twice; none opens once
/// the login has ended (a reply that ended it may still be reporting its error). The text is plain.
namespace AccountBoxes {

/// A box with a title and a text, run modally: parentless with its own buttons, or owned by
/// `parent` with an Ok button.
void showMessage(const QString& title, const QString& text, QWidget* parent = nullptr);

/// A warning with an Ok button, owned by `parent`; returns false when `parent` went away
/// while the box was open.
bool showWarning(QWidget* parent, const QString& title, const QString& text);

} // namespace AccountBoxes

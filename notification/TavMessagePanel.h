#pragma once

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

/// The panel that the message box and the corner notification share, built in code with the
/// object names their style sheets select on: a title row (icon, title, close button), a
/// word-wrapped text, and a button row that each window fills with its own buttons.
struct TavMessagePanel {
    QWidget* centralwidget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* lblIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QPushButton* btnCloseIcon = nullptr;
    QLabel* lblText = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;

    /// Builds the panel as a child of window, with an empty button row.
    void setupPanel(QWidget* window);
    /// Sets the texts of the shared widgets in a translation context.
    void retranslatePanel(const char* context);
};

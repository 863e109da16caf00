#pragma once

#include "notification/TavNotificationExport.h"

#include <QDialog>
#include <QMessageBox>

#include <memory>

class TavMsgBoxPrivate;

/// The frameless, modal message box: a title row with an icon and a close button, a word-wrapped
/// text, an optional don't-ask-again box, a confirm button (hidden until set up) and a cancel
/// button. It opens centred on the screen under the cursor. GUI thread only.
class TAVNOTIFICATION_EXPORT TavMsgBox : public QDialog {
    Q_OBJECT
public:
    enum ButtonType {
        Cancel = 0,
        Confirm = 1,
    };
    enum ButtonTypeColor {
        /// No colour property.
        Default = 0,
        /// The dynamic property "MainButton" = 1.
        Main = 1,
        /// The dynamic property "DangerButton" = 1.
        Danger = 2,
    };
    enum MsgType {
        Info = 0,
        Error = 1,
    };

    explicit TavMsgBox(QWidget* parent = nullptr);
    ~TavMsgBox() override;

    /// Styles, sizes and shows the box modally; 1 when confirmed, 0 otherwise.
    int exec() override;

    void setTitle(const QString& title);
    /// Plain or rich text, as Qt detects it.
    void setMessage(const QString& message);
    /// Rich text whose links open in the system browser.
    void setRichMessage(const QString& message);
    void setIcon(const QPixmap& icon);
    /// Shows and sets up one button; a colour property once set stays. Other types are ignored.
    void setButton(ButtonType type, const QString& text, ButtonTypeColor color);
    /// Accepted for the callers' sake; it changes nothing.
    void setMsgType(MsgType type);
    /// Whether exec() keeps a box without a parent above other windows (true unless set).
    void setIsTopmost(bool topmost);
    void setNotAskAgainVisible(bool visible);
    void setNotAskAgainText(QString text);
    void setNotAskAgainChecked(bool checked);
    /// The don't-ask-again box was checked at its last change.
    bool isNotAskAgain() const;
    /// The cancel button ended the last exec(); the x button and Esc do not count.
    bool isClosedByCancel() const;

    /// Style, sizes and position for the pixel ratio under the cursor.
    void updateQSS();

    static QMessageBox::StandardButton
    information(QWidget* parent, const QString& title, const QString& text,
                QFlags<QMessageBox::StandardButton> buttons = QMessageBox::Ok,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    question(QWidget* parent, const QString& title, const QString& text,
             QFlags<QMessageBox::StandardButton> buttons = QMessageBox::StandardButtons(QMessageBox::Yes |
                                                                                        QMessageBox::No),
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    warning(QWidget* parent, const QString& title, const QString& text,
            QFlags<QMessageBox::StandardButton> buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    critical(QWidget* parent, const QString& title, const QString& text,
             QFlags<QMessageBox::StandardButton> buttons = QMessageBox::Ok,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    /// The two-button form: button0 confirms, button1 (or "Cancel" when it is NoButton) cancels.
    /// Returns button0 when confirmed, else button1, or button0 when button1 is NoButton.
    static int warning(QWidget* parent, const QString& title, const QString& text,
                       QMessageBox::StandardButton button0, QMessageBox::StandardButton button1);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<TavMsgBoxPrivate> d;
};

#pragma once

#include <QDialog>
#include <QJsonObject>

class BindStatusWidget;
class QStackedWidget;
class QVBoxLayout;

/// What the bind, change and unbind dialogs share: one or two verification pages in a stack,
/// then the status page. After the last page the dialog posts its final request, quoting the
/// verify session ids, shows the progress text and then the outcome; "Close" accepts the dialog,
/// whatever the outcome, and closing the window otherwise rejects it. A dialog says only its
/// pages, its endpoint and its texts.
class AccountBindDialog : public QDialog {
    Q_OBJECT
public:
    /// The texts of the final request.
    struct FinalTexts {
        QString progress;
        QString success;
        QString failure;
        /// Logged with the reply when the service refuses; empty for none.
        QString warning;
    };

    BindStatusWidget* statusPage() const { return mStatus; }
    QStackedWidget* stack() const { return stackedWidget; }

protected:
    /// `fixed`: 480 x 400 design pixels; otherwise the width follows the pixel ratio and the
    /// height the page shown.
    AccountBindDialog(QWidget* parent, const QString& objectName, const QString& title, bool fixed,
                      bool defaultMargins);
    /// Adds the status page last and shows page 0.
    void finishPages();
    /// Switches to the status page and posts the final request.
    void postFinal(const QString& endpoint, const QJsonObject& body, const FinalTexts& texts);
    void showSuccess(const QString& text);
    /// The "Error" box; the dialog stays on the page that failed.
    void showErrorBox(const QString& error);
    void closeOnStatusPage();

    QVBoxLayout* verticalLayout;
    QStackedWidget* stackedWidget;

private:
    BindStatusWidget* mStatus = nullptr;
    bool mFixed;
};

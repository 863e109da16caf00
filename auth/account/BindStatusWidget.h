#pragma once

#include <QWidget>

class LoadingIndicator;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// The last page of the account dialogs: a spinner over a progress text while the final request
/// runs, then the outcome with a "Close" button. It knows nothing of the requests.
class BindStatusWidget : public QWidget {
    Q_OBJECT
public:
    enum Status { Loading = 0, Error = 1, Success = 2 };

    explicit BindStatusWidget(QWidget* parent = nullptr);

    /// Stores both and refreshes the page; a status other than the three changes nothing shown.
    void setStatus(int status, const QString& message);

signals:
    void closeRequested();

public slots:
    void onCloseClicked();

private:
    void refresh();

    QVBoxLayout* mLayout;
    QLabel* lblMessage;
    QPushButton* btnClose;
    LoadingIndicator* mSpinner;
    bool mSpinnerPlaced = false;
    int mStatus = Success;
    QString mMessage;
};

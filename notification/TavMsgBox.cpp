/*
 * Runs a frameless modal dialog and turns the way it ended into a result. The setters write
 * straight into the widgets; exec() then handles pending events, has updateQSS() style the box and
 * measure its text, and enters the dialog's event loop, which a click handler ends with done(1) or
 * done(0). Texts and buttons therefore have to be set before exec(). The static functions each
 * wrap one box in an OwnedBox, set it up, run it and map confirmed or not confirmed to a standard
 * button.
 */
#include "notification/TavMsgBox.h"

#include "notification/TavMessagePanel.h"
#include "notification/TavWindowDrag.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/system/TavSystemUtils.h"
#include "platform/utils/TavUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A path relative to the working directory; updateQSS() prefers this file to the built-in resource
// whenever it exists.
const QString kDevelopmentSheet = QStringLiteral("./ThirdParty/TavNotification/res/TavMsgBox.qss");
const QString kResourceSheet = QStringLiteral(":/TavNotification/TavMsgBox.qss");
// A code point from Unicode's private use area, so it appears as a symbol only in a font that
// defines it.
const QChar kCloseGlyph(0xE62E);

} // namespace

/// The box's widgets: the shared panel, and a button row of a check box and two buttons.
struct TavMsgBoxForm : TavMessagePanel {
    // The dialog's outer layout. Its margins form the translucent border around centralwidget.
    QVBoxLayout* verticalLayout = nullptr;
    QCheckBox* chkNoAskAgain = nullptr;
    QPushButton* btnConfirm = nullptr;
    QPushButton* btnClose = nullptr;

    // setupPanel() has to come before the button row, because the check box and buttons are
    // children of centralwidget and go into horizontalLayout_2. The size given here is
    // provisional: updateQSS() fixes the real one from the text.
    void setupUi(QDialog* dialog) {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("TavMsgBox"));
        dialog->resize(469, 219);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        setupPanel(dialog);

        chkNoAskAgain = new QCheckBox(centralwidget);
        chkNoAskAgain->setObjectName(QStringLiteral("chkNoAskAgain"));
        horizontalLayout_2->addWidget(chkNoAskAgain);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnConfirm = new QPushButton(centralwidget);
        btnConfirm->setObjectName(QStringLiteral("btnConfirm"));
        horizontalLayout_2->addWidget(btnConfirm);
        btnClose = new QPushButton(centralwidget);
        btnClose->setObjectName(QStringLiteral("btnClose"));
        horizontalLayout_2->addWidget(btnClose);

        verticalLayout->addWidget(centralwidget);
        // Tab goes from confirm to cancel, then to the check box and last to the close icon.
        QWidget::setTabOrder(btnConfirm, btnClose);
        QWidget::setTabOrder(btnClose, chkNoAskAgain);
        QWidget::setTabOrder(chkNoAskAgain, btnCloseIcon);

        retranslateUi(dialog);
        // The close icon has no other handler, so closedByCancel stays false, as exec() left it.
        // Cancel gets a second handler in the constructor that sets the flag.
        QObject::connect(btnCloseIcon, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(btnClose, &QPushButton::clicked, dialog, &QDialog::reject);
    }

    void retranslateUi(QDialog* dialog) {
        dialog->setWindowTitle(QCoreApplication::translate("TavMsgBox", "Dialog"));
        retranslatePanel("TavMsgBox");
        chkNoAskAgain->setText(QCoreApplication::translate("TavMsgBox", "Don't ask again"));
        btnConfirm->setText(QCoreApplication::translate("TavMsgBox", "Confirm"));
        btnClose->setText(QCoreApplication::translate("TavMsgBox", "Cancel"));
    }
};

class TavMsgBoxPrivate {
public:
    TavWindowDrag drag;
    // Read by exec(), and only for a box without a parent.
    bool topmost = true;
    bool closedByCancel = false;
    // Stored by updateQSS() and read by exec() to size the application's icon.
    double pixelRatio = 1.0;
    // Mirrors the check box through its stateChanged signal; both start out unchecked.
    bool notAskAgain = false;
    TavMsgBoxForm ui;
};

TavMsgBox::TavMsgBox(QWidget* parent)
    : QDialog(parent)
    , d(new TavMsgBoxPrivate) {
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    // With a parent the box blocks just that window and its ancestors; without one it blocks the
    // whole application.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setAttribute(Qt::WA_TranslucentBackground);

    d->ui.setupUi(this);
    // The cancel button is not hidden here, so it shows the text from retranslateUi() until
    // setButton() gives it another.
    d->ui.btnConfirm->hide();
    d->ui.chkNoAskAgain->hide();
    // Without an icon the title starts at the left edge; setIcon or the application's icon shows it.
    d->ui.lblIcon->hide();

    connect(d->ui.btnConfirm, &QPushButton::clicked, this, [this] {
        // The result 1 is what OwnedBox::confirmed() tests for; each other way of ending gives 0.
        d->closedByCancel = false;
        done(1);
    });
    // Runs after the form's reject() in the same emission, so exec() returns 0 with the flag set.
    connect(d->ui.btnClose, &QPushButton::clicked, this, [this] {
        d->closedByCancel = true;
        done(0);
    });
    // Runs for a click and for setNotAskAgainChecked() alike, but not when the state stays the
    // same.
    connect(d->ui.chkNoAskAgain, &QCheckBox::stateChanged, this,
            [this](int state) { d->notAskAgain = state == Qt::Checked; });
}

// Defined here rather than in the header because unique_ptr needs the complete TavMsgBoxPrivate to
// delete it.
TavMsgBox::~TavMsgBox() = default;

int TavMsgBox::exec() {
    // Whatever is pending runs here and may delete the box (its parent went): then it was not confirmed.
    QPointer<TavMsgBox> self(this);
    QCoreApplication::processEvents();
    if (!self)
        return 0;
    // Comes after the pending events and before the box is shown, so the size is measured from the
    // current text and the pixel ratio used below is fresh.
    updateQSS();

    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) {
        // Matches the fixed size that updateQSS() gives the label: at a ratio of 1.5 both are 30
        // pixels.
        const int side = int(20 * d->pixelRatio);
        d->ui.lblIcon->setPixmap(appIcon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off));
        d->ui.lblIcon->show();
    }
    if (d->topmost && !parentWidget())
        SetWindowTopmost(this, true, TavWindowNotification);
    // Clears what an earlier run left, so a box that is run twice reports its latest ending.
    d->closedByCancel = false;

    // The zero timer fires once QDialog::exec() below is running its loop and has shown the box.
    // Run directly, isVisible() would still be false for both buttons and neither would get the
    // focus. With the box as context object, the call is dropped if the box is deleted first.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
        setFocus(Qt::ActiveWindowFocusReason);
        // The first button that is visible and enabled becomes the default: confirm if it was set
        // up, otherwise cancel. Enter then presses that one.
        for (QPushButton* button : {d->ui.btnConfirm, d->ui.btnClose}) {
            if (button->isVisible() && button->isEnabled()) {
                button->setDefault(true);
                button->setAutoDefault(true);
                button->setFocus(Qt::ActiveWindowFocusReason);
                break;
            }
        }
    });
    // QDialog::exec() returns a rejection when the box is deleted inside its loop.
    return QDialog::exec();
}

void TavMsgBox::setTitle(const QString& title) {
    d->ui.lblTitle->setText(title);
}

void TavMsgBox::setMessage(const QString& message) {
    d->ui.lblText->setText(message);
}

// The label stays in rich-text mode afterwards, so a later setMessage() is read as rich text too.
void TavMsgBox::setRichMessage(const QString& message) {
    d->ui.lblText->setTextFormat(Qt::RichText);
    d->ui.lblText->setOpenExternalLinks(true);
    d->ui.lblText->setText(message);
}

void TavMsgBox::setIcon(const QPixmap& icon) {
    d->ui.lblIcon->setPixmap(icon);
    d->ui.lblIcon->show();
}

// Confirm takes the default role and the focus at once, while cancel loses auto-default; exec()
// gives it back to cancel when confirm is hidden.
void TavMsgBox::setButton(ButtonType type, const QString& text, ButtonTypeColor color) {
    QPushButton* button = nullptr;
    if (type == Confirm) {
        button = d->ui.btnConfirm;
        button->setDefault(true);
        button->setFocus(Qt::OtherFocusReason);
    } else if (type == Cancel) {
        button = d->ui.btnClose;
    } else {
        return;
    }
    button->show();
    button->setAutoDefault(type == Confirm);
    button->setText(text);
    // Style sheets can select on these dynamic properties. Qt does not re-evaluate such selectors
    // when a property changes later, so the colour has to be set before updateQSS() applies the
    // sheet.
    if (color == Main)
        button->setProperty("MainButton", 1);
    else if (color == Danger)
        button->setProperty("DangerButton", 1);
}

void TavMsgBox::setMsgType(MsgType type) {
    Q_UNUSED(type)
}

void TavMsgBox::setIsTopmost(bool topmost) {
    d->topmost = topmost;
}

void TavMsgBox::setNotAskAgainVisible(bool visible) {
    d->ui.chkNoAskAgain->setVisible(visible);
}

void TavMsgBox::setNotAskAgainText(QString text) {
    d->ui.chkNoAskAgain->setText(text);
}

// A change of state also updates what isNotAskAgain() returns, through the stateChanged handler.
void TavMsgBox::setNotAskAgainChecked(bool checked) {
    d->ui.chkNoAskAgain->setChecked(checked);
}

bool TavMsgBox::isNotAskAgain() const {
    return d->notAskAgain;
}

bool TavMsgBox::isClosedByCancel() const {
    return d->closedByCancel;
}

// Order matters here: the sheet and the sizes come first because they affect the text's height,
// the height then decides the box's size, and the size decides its position and shape. All lengths
// are scaled by the ratio: at 1.5 the margin is 9, the width 600 and the text width 600 - 60 =
// 540.
void TavMsgBox::updateQSS() {
    const double r = getPixelRatio(QCursor::pos());
    d->pixelRatio = r;
    const QString path = QFileInfo::exists(kDevelopmentSheet) ? kDevelopmentSheet : kResourceSheet;
    TavStyleTheme::instance()->appleStyleTo(this, {{path}, r, true, 0});

    // Text can be selected, and links stay usable by mouse and keyboard, which setRichMessage()
    // relies on.
    d->ui.lblText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    d->ui.lblText->setCursor(Qt::IBeamCursor);
    d->ui.lblIcon->setFixedSize(int(20 * r), int(20 * r));
    d->ui.btnCloseIcon->setText(QString(kCloseGlyph));
    d->ui.btnCloseIcon->setIconSize(QSize(int(16 * r), int(16 * r)));

    const int margin = int(6 * r);
    d->ui.verticalLayout->setContentsMargins(margin, margin, margin, margin);
    d->ui.verticalLayout->setSpacing(int(4 * r));

    const int width = int(400 * r);
    const int textWidth = int(width - 40 * r);
    // A word-wrapped label's height depends on its width, so the width is fixed before the height
    // is asked for.
    d->ui.lblText->setFixedWidth(textWidth);
    layout()->activate();
    // Qt returns -1 when a widget has no height for a width; the minimum is then left as it was.
    const int textHeight = d->ui.lblText->heightForWidth(textWidth);
    if (textHeight > 0)
        d->ui.lblText->setMinimumHeight(textHeight);
    // Recomputes the layout with the new minimum height, so that the size hint below covers the
    // whole wrapped text.
    layout()->activate();
    const int height = int(20 * r + layout()->sizeHint().height());
    setFixedSize(width, height);

    QScreen* screen = TavScreenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint centre = screen ? screen->availableGeometry().center() : QPoint();
    // Centres the box in the area that task bars leave free. For an area of 1920 x 1040 at the
    // origin the centre is (959, 519), so a box of 400 x 200 goes to (759, 419).
    move(centre.x() - width / 2, centre.y() - height / 2);

    // The panel's rounded rectangle, for desktops that cannot blend the translucent margin.
    const int radius = qRound(6 * r);
    QPainterPath visible;
    // Leaves out the layout's margin on all four sides: a width of 600 with a margin of 9 gives a
    // shape 582 wide.
    visible.addRoundedRect(QRectF(margin, margin, width - 2 * margin, height - 2 * margin), radius, radius);
    TavShapeWindow(this, visible);
}

// Without a frame there is no title bar to drag, so presses that no child widget takes are passed
// to the drag helper.
void TavMsgBox::mousePressEvent(QMouseEvent* event) {
    d->drag.press(this, event);
}

void TavMsgBox::mouseMoveEvent(QMouseEvent* event) {
    d->drag.move(this, event);
}

namespace {

/// A box of the static functions. It lives on the heap: when the parent is deleted while the box
/// is open, the parent deletes the box with it, and the function reports the box as not confirmed.
class OwnedBox {
public:
    explicit OwnedBox(QWidget* parent)
        : mBox(new TavMsgBox(parent)) {}
    // The pointer is null when the parent has already deleted the box, and deleting null does
    // nothing, so the box is not deleted twice.
    ~OwnedBox() { delete mBox.data(); }
    OwnedBox(const OwnedBox&) = delete;
    OwnedBox& operator=(const OwnedBox&) = delete;

    // To be used before confirmed() runs: the box may be gone afterwards, and this dereferences
    // the pointer unchecked.
    TavMsgBox& box() { return *mBox; }
    /// True when the box was confirmed; false however else it ended, its deletion included.
    bool confirmed() { return mBox->exec() == 1; }

private:
    // Becomes null by itself when the box is destroyed.
    QPointer<TavMsgBox> mBox;
};

// Confirm as main: default, focused, shown with auto-default, the text and "MainButton" = 1.
void setMain(TavMsgBox& box, const QString& text, TavMsgBox::ButtonTypeColor color = TavMsgBox::Main) {
    box.setButton(TavMsgBox::Confirm, text, color);
}

void setCancel(TavMsgBox& box, const QString& text) {
    box.setButton(TavMsgBox::Cancel, text, TavMsgBox::Default);
}

void setTexts(TavMsgBox& box, const QString& title, const QString& text) {
    box.setTitle(title);
    box.setMessage(text);
}

// information and critical: "OK" confirms in the given colour, "Cancel" cancels.
QMessageBox::StandardButton execOkCancel(QWidget* parent, const QString& title, const QString& text,
                                         QFlags<QMessageBox::StandardButton> buttons,
                                         TavMsgBox::ButtonTypeColor color) {
    OwnedBox owned(parent);
    TavMsgBox& box = owned.box();
    setTexts(box, title, text);
    // Without the Ok flag the confirm button stays hidden, and the box can then end only as
    // cancelled.
    if (buttons & QMessageBox::Ok)
        setMain(box, TavMsgBox::tr("OK"), color);
    if (buttons & QMessageBox::Cancel)
        setCancel(box, TavMsgBox::tr("Cancel"));
    // Esc, the close icon and the deletion of the box all count as Cancel, even when the flags
    // hold just Ok.
    return owned.confirmed() ? QMessageBox::Ok : QMessageBox::Cancel;
}

// question and warning, once the confirm button is set up: "No" or "Cancel" cancels, and the
// result names the buttons that the flags hold.
QMessageBox::StandardButton execYesNo(OwnedBox& owned, QFlags<QMessageBox::StandardButton> buttons) {
    setCancel(owned.box(), (buttons & QMessageBox::No) ? TavMsgBox::tr("No") : TavMsgBox::tr("Cancel"));
    // With Yes and No set, confirming gives Yes and anything else No. With just Ok set, the
    // results are Ok and Cancel. The box is not touched after this call.
    if (owned.confirmed())
        return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    return (buttons & QMessageBox::No) ? QMessageBox::No : QMessageBox::Cancel;
}

} // namespace

QMessageBox::StandardButton TavMsgBox::information(QWidget* parent, const QString& title, const QString& text,
                                                   QFlags<QMessageBox::StandardButton> buttons,
                                                   QMessageBox::StandardButton defaultButton) {
    // The argument has no effect on the box: the confirm button takes the default role whenever it
    // is shown.
    Q_UNUSED(defaultButton)
    return execOkCancel(parent, title, text, buttons, Main);
}

QMessageBox::StandardButton TavMsgBox::critical(QWidget* parent, const QString& title, const QString& text,
                                                QFlags<QMessageBox::StandardButton> buttons,
                                                QMessageBox::StandardButton defaultButton) {
    Q_UNUSED(defaultButton)
    return execOkCancel(parent, title, text, buttons, Danger);
}

QMessageBox::StandardButton TavMsgBox::question(QWidget* parent, const QString& title, const QString& text,
                                                QFlags<QMessageBox::StandardButton> buttons,
                                                QMessageBox::StandardButton defaultButton) {
    Q_UNUSED(defaultButton)
    OwnedBox owned(parent);
    TavMsgBox& box = owned.box();
    setTexts(box, title, text);
    // Yes wins when both flags are set, which agrees with the result that execYesNo() returns.
    // With neither flag the confirm button stays hidden.
    if (buttons & QMessageBox::Yes)
        setMain(box, tr("Yes"));
    else if (buttons & QMessageBox::Ok)
        setMain(box, tr("OK"));
    return execYesNo(owned, buttons);
}

QMessageBox::StandardButton TavMsgBox::warning(QWidget* parent, const QString& title, const QString& text,
                                               QFlags<QMessageBox::StandardButton> buttons,
                                               QMessageBox::StandardButton defaultButton) {
    Q_UNUSED(defaultButton)
    OwnedBox owned(parent);
    TavMsgBox& box = owned.box();
    setTexts(box, title, text);
    if (buttons & QMessageBox::Ok)
        setMain(box, tr("OK"));
    // Runs after the Ok case, so with both flags set the button ends up as "Yes", the value that
    // execYesNo() then returns.
    if (buttons & QMessageBox::Yes)
        setMain(box, tr("Yes"));
    return execYesNo(owned, buttons);
}

namespace {

QString buttonText(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Yes:
        return TavMsgBox::tr("Yes");
    case QMessageBox::No:
        return TavMsgBox::tr("No");
    case QMessageBox::Abort:
        return TavMsgBox::tr("Abort");
    case QMessageBox::Retry:
        return TavMsgBox::tr("Retry");
    case QMessageBox::Ignore:
        return TavMsgBox::tr("Ignore");
    case QMessageBox::Cancel:
        return TavMsgBox::tr("Cancel");
    // Covers Ok and each button not listed above, so Save, for example, is also labelled "OK".
    default:
        return TavMsgBox::tr("OK");
    }
}

} // namespace

int TavMsgBox::warning(QWidget* parent, const QString& title, const QString& text,
                       QMessageBox::StandardButton button0, QMessageBox::StandardButton button1) {
    OwnedBox owned(parent);
    TavMsgBox& box = owned.box();
    setTexts(box, title, text);
    setMain(box, buttonText(button0));
    setCancel(box, button1 == QMessageBox::NoButton ? tr("Cancel") : buttonText(button1));
    // confirmed() has to stand first, because it is what runs the box: the other way round, a
    // NoButton would return before anything was shown. With Retry and Abort, confirming returns
    // Retry and Esc returns Abort.
    if (owned.confirmed() || button1 == QMessageBox::NoButton)
        return button0;
    return button1;
}

/*
 * Runs modal boxes that may lose their owner or the login while they are open. Both functions
 * connect the logout signal to the box's reject() and hold what may vanish during exec() in a
 * QPointer, which they test afterwards.
 */
#include "auth/account/AccountBoxes.h"

#include "auth/session/Application.h"
#include "notification/TavMsgBox.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QVariant>

namespace AccountBoxes {

void showMessage(const QString& title, const QString& text, QWidget* parent) {
    if (!TavAuth::Application::instance()->isLogined())
        return;
    // Becomes null if the parent is destroyed during exec() and takes the box along; only a
    // surviving box is scheduled for deletion below.
    QPointer<TavMsgBox> box = new TavMsgBox(parent);
    box->setTitle(title);
    box->setMessage(text);
    // Plain text whatever the service wrote.
    if (QLabel* label = box->findChild<QLabel*>(QStringLiteral("lblText")))
        label->setTextFormat(Qt::PlainText);
    if (parent)
        box->setButton(TavMsgBox::Confirm, QObject::tr("OK"), TavMsgBox::Main);
    // Rejecting the box ends its exec(), so a logout does not leave the caller waiting for a
    // click.
    QObject::connect(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogout, box.data(),
                     &QDialog::reject);
    box->exec();
    if (box)
        box->deleteLater();
}

bool showWarning(QWidget* parent, const QString& title, const QString& text) {
    QPointer<QWidget> owner(parent);
    // Without a login no box appears, yet a living parent still gives true. A null parent gives
    // false on either path.
    if (!TavAuth::Application::instance()->isLogined())
        return !owner.isNull();
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::NoButton);
    QObject::connect(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogout, box.data(),
                     &QDialog::reject);
    box->exec();
    if (box)
        box->deleteLater();
    // On false the caller must not touch the parent again.
    return !owner.isNull();
}

} // namespace AccountBoxes

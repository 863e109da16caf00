#include "tests/support/TavTestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <sys/stat.h>

#include <utility>
#include <vector>

namespace TavTest {
namespace {

QMutex gMutex;
std::vector<std::pair<QtMsgType, QString>> gMessages;
QtMessageHandler gPrevious = nullptr;
int gLogs = 0;

int severity(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 4;
    }
    return 0;
}

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        QMutexLocker lock(&gMutex);
        gMessages.emplace_back(type, text);
    }
    if (gPrevious)
        gPrevious(type, context, text);
}

} // namespace

MessageLog::MessageLog() {
    QMutexLocker lock(&gMutex);
    if (gLogs++ == 0) {
        gMessages.clear();
        gPrevious = qInstallMessageHandler(collect);
    }
}

MessageLog::~MessageLog() {
    QMutexLocker lock(&gMutex);
    if (--gLogs == 0)
        qInstallMessageHandler(gPrevious);
}

QStringList MessageLog::messages(QtMsgType atLeast) const {
    QMutexLocker lock(&gMutex);
    QStringList found;
    for (const auto& message : gMessages) {
        if (severity(message.first) >= severity(atLeast))
            found << message.second;
    }
    return found;
}

bool MessageLog::contains(const QString& text, QtMsgType atLeast) const {
    for (const QString& message : messages(atLeast)) {
        if (message.contains(text))
            return true;
    }
    return false;
}

void MessageLog::clear() {
    QMutexLocker lock(&gMutex);
    gMessages.clear();
}

bool waitForExposed(QWidget* window) {
    return QTest::qWaitForWindowExposed(window, kDisplayWaitMs);
}

bool waitForActive(QWidget* window) {
    return QTest::qWaitForWindowActive(window, kDisplayWaitMs);
}

ScopedUmask::ScopedUmask(int mask)
    : mPrevious(int(::umask(mode_t(mask)))) {}

ScopedUmask::~ScopedUmask() {
    ::umask(mode_t(mPrevious));
}

int fileMode(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QString outputFolder(const QString& testName) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/output/") + testName;
    QDir().mkpath(folder);
    return folder;
}

QString saveScreenshot(const QWidget* window, const QString& testName, const QString& name) {
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QString();
    // The frame comes from the window manager, which a loaded machine may not have heard from
    // yet: the window's own geometry is always inside the picture.
    QRect area = window ? window->frameGeometry().united(window->geometry()) : screen->geometry();
    area.adjust(-24, -24, 24, 24);
    area &= screen->geometry();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = outputFolder(testName) + QLatin1Char('/') + name + QStringLiteral(".png");
    shot.save(path);
    return path;
}

QStringList clippedWidgets(QWidget* root) {
    QStringList clipped;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() == 0)
            continue;
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        auto report = [&](const QSize& needs) {
            clipped << QStringLiteral("%1 (%2x%3, needs %4x%5)")
                           .arg(name, QString::number(w->width()), QString::number(w->height()),
                                QString::number(needs.width()), QString::number(needs.height()));
        };
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty())
                continue;
            const int needed =
                label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            if (needed > label->height() ||
                (!label->wordWrap() && label->minimumSizeHint().width() > label->width()))
                report({label->minimumSizeHint().width(), needed});
        } else if (auto* button = qobject_cast<QAbstractButton*>(w);
                   button && button->text().isEmpty() && w->minimumSize() == w->maximumSize()) {
            // A button of an icon alone, given its size by its owner, needs room for the icon (or
            // the glyph of an icon font), whatever size its style would ask for.
            const QVariant icon = button->property("iconSize");
            const QSize needs =
                icon.type() == QVariant::Size ? icon.toSize() : QSize(icon.toInt(), icon.toInt());
            if (needs.width() > w->width() || needs.height() > w->height())
                report(needs);
        } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) {
            // A line edit's own size hint is the height its frame and text need.
            QSize hint = w->minimumSizeHint();
            if (qobject_cast<QLineEdit*>(w))
                hint.setHeight(w->sizeHint().height());
            if (hint.width() > w->width() || hint.height() > w->height())
                report(hint);
        }
    }
    return clipped;
}

ColourWindow::ColourWindow(const QRect& geometry, const QColor& colour, bool onTop)
    : mColour(colour) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint;
    if (onTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setGeometry(geometry);
    show();
}

void ColourWindow::setColour(const QColor& colour) {
    mColour = colour;
    repaint();
}

void ColourWindow::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), mColour);
}

} // namespace TavTest

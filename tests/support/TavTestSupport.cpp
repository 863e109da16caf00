#include "tests/support/TavTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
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

} // namespace TavTest

#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

namespace TavTest {

/// Collects the messages that Qt's logger receives while it lives, and passes them on.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    /// Messages of at least this type: QtWarningMsg gives warnings, critical and fatal ones.
    QStringList messages(QtMsgType atLeast = QtDebugMsg) const;
    bool contains(const QString& text, QtMsgType atLeast = QtDebugMsg) const;
    void clear();
};

/// The bound on a wait for the display: a window's first exposure, the window manager's answer, an
/// animation's end. A loaded machine running several suites at once can take seconds for what an
/// idle one does at once; what never happens still fails, after this long.
constexpr int kDisplayWaitMs = 30000;

/// QTest::qWaitForWindowExposed and qWaitForWindowActive, bounded by kDisplayWaitMs.
bool waitForExposed(QWidget* window);
bool waitForActive(QWidget* window);

/// Sets the process's umask while it lives: what the user's shell would have given the host.
class ScopedUmask {
public:
    explicit ScopedUmask(int mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    int mPrevious;
};

/// The permission bits of a file as the system keeps them (0644), or -1 when it is missing.
int fileMode(const QString& path);

/// A frameless window of one colour at a place of the display, which the window manager leaves
/// alone; `onTop` keeps it above every other.
class ColourWindow : public QWidget {
public:
    ColourWindow(const QRect& geometry, const QColor& colour, bool onTop = false);
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor mColour;
};

/// Where a test may write files: a folder of its own below the build's test folder.
QString outputFolder(const QString& testName);

/// Texts and controls under `root` that do not get the room they ask for, each with its size and
/// the size it needs; empty when every one fits.
QStringList clippedWidgets(QWidget* root);

/// Saves what the screen shows of a widget's window, frame and shadow included, as a PNG in the
/// test's output folder, and returns its path. Screenshots are for people to look at.
QString saveScreenshot(const QWidget* window, const QString& testName, const QString& name);

} // namespace TavTest

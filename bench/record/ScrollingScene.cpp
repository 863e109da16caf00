// A full-screen page of text that scrolls on every frame, 60 frames a second, or stands still.
//   tavro-bench-scene [--still]
// SIGUSR1 makes it print, on a line of its own, how many pictures it has drawn so far, so that a
// bench can tell what the scene itself managed while something recorded it.

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

constexpr int kFrameMs = 16;
constexpr int kStepPx = 3;
constexpr int kLines = 200;

std::atomic<long> gPictures{0};

extern "C" void printPictures(int) {
    // Only what is safe in a signal handler: digits by hand, one write.
    char digits[24];
    int length = 0;
    long value = gPictures.load();
    do {
        digits[length++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    char line[25];
    for (int i = 0; i < length; ++i)
        line[i] = digits[length - 1 - i];
    line[length] = '\n';
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line, size_t(length) + 1);
}

class Scene : public QWidget {
public:
    explicit Scene(bool still) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        mFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mFont.setPixelSize(14);
        for (int i = 0; i < kLines; ++i)
            mLines << QStringLiteral("%1  The recorder keeps small text crisp while the page scrolls: "
                                     "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ")
                          .arg(i, 4);
        if (!still) {
            mTimer.setTimerType(Qt::PreciseTimer);
            connect(&mTimer, &QTimer::timeout, this, [this] {
                mOffset += kStepPx;
                repaint();
            });
            mTimer.start(kFrameMs);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ++gPictures;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setFont(mFont);
        painter.setPen(Qt::black);
        const int lineHeight = 18;
        const int first = mOffset / lineHeight;
        for (int row = 0; row * lineHeight < height() + lineHeight; ++row) {
            const int y = row * lineHeight - mOffset % lineHeight + 14;
            painter.drawText(10, y, mLines.at((first + row) % kLines));
        }
    }

private:
    QTimer mTimer;
    QFont mFont;
    QStringList mLines;
    int mOffset = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::signal(SIGUSR1, printPictures);
    Scene scene(QCoreApplication::arguments().contains(QStringLiteral("--still")));
    scene.setGeometry(QGuiApplication::primaryScreen()->geometry());
    scene.show();
    return app.exec();
}

// The screen seam on X11: MIT-SHM capture (plain GetImage where the server has none), DAMAGE for
// change reports, XFIXES for the cursor.

#include "platform/screen/TavScreenManager.h"

#include "platform/screen/TavScreenLayout.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr quint32 kOpaque = 0xFF000000u;

struct DisplayCloser {
    void operator()(Display* display) const {
        if (display)
            XCloseDisplay(display);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Xlib reports protocol errors through one process-wide handler. Calls that may fail set the
// display they watch for their own thread; other errors go to the handler that was there before.
thread_local Display* tWatchedDisplay = nullptr;
thread_local int tLastError = 0;
int (*gPreviousHandler)(Display*, XErrorEvent*) = nullptr;

int recordError(Display* display, XErrorEvent* event) {
    if (display == tWatchedDisplay) {
        tLastError = event->error_code;
        return 0;
    }
    return gPreviousHandler ? gPreviousHandler(display, event) : 0;
}

void installErrorHandler() {
    static QMutex mutex;
    static bool installed = false;
    QMutexLocker lock(&mutex);
    if (!installed) {
        gPreviousHandler = XSetErrorHandler(recordError);
        installed = true;
    }
}

/// Runs call and reports whether the server answered it without an error.
template <typename Call> bool succeeds(Display* display, Call call) {
    tWatchedDisplay = display;
    tLastError = 0;
    const bool result = call();
    XSync(display, False);
    tWatchedDisplay = nullptr;
    return result && tLastError == 0;
}

double ratioNear(const QRect& area) {
    if (!qGuiApp)
        return 1.0;
    const QPoint centre = area.center();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(centre))
            return screen->devicePixelRatio();
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1.0;
}

/// Shared memory that the server writes captures into. The segment is marked for removal as soon
/// as both sides are attached, so nothing is left behind even when the process dies.
class SharedImage {
public:
    SharedImage(Display* display, Visual* visual, int depth, QSize size)
        : mDisplay(display) {
        mInfo.shmid = -1;
        mInfo.shmaddr = reinterpret_cast<char*>(-1);
        mImage =
            XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &mInfo, size.width(), size.height());
        if (!mImage)
            return;
        mInfo.shmid = shmget(IPC_PRIVATE, size_t(mImage->bytes_per_line) * mImage->height, IPC_CREAT | 0600);
        if (mInfo.shmid < 0)
            return;
        mInfo.shmaddr = static_cast<char*>(shmat(mInfo.shmid, nullptr, 0));
        if (mInfo.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(mInfo.shmid, IPC_RMID, nullptr);
            mInfo.shmid = -1;
            return;
        }
        mImage->data = mInfo.shmaddr;
        mInfo.readOnly = False;
        mAttached = succeeds(display, [&] { return XShmAttach(display, &mInfo) != 0; });
        shmctl(mInfo.shmid, IPC_RMID, nullptr);
    }
    ~SharedImage() {
        if (mAttached) {
            XShmDetach(mDisplay, &mInfo);
            XSync(mDisplay, False);
        }
        if (mInfo.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(mInfo.shmaddr);
        if (mImage) {
            mImage->data = nullptr;
            XDestroyImage(mImage);
        }
    }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    bool valid() const { return mImage && mAttached; }
    XImage* image() const { return mImage; }
    QSize size() const { return mImage ? QSize(mImage->width, mImage->height) : QSize(); }

private:
    Display* mDisplay;
    XShmSegmentInfo mInfo{};
    XImage* mImage = nullptr;
    bool mAttached = false;
};

int lowestBit(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

/// Copies a line of 32-bit pixels, opaque. In blocks of a fixed length and with the two lines
/// known apart, so that the compiler turns it into vector code: a whole screen goes through
/// here on every capture.
void copyOpaque(const quint32* __restrict source, quint32* __restrict target, int width) {
    constexpr int kBlock = 16;
    int x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        for (int i = 0; i < kBlock; ++i)
            target[x + i] = source[x + i] | kOpaque;
    }
    for (; x < width; ++x)
        target[x] = source[x] | kOpaque;
}

/// Copies an X image into the picture at offset, opaque.
void copyImage(const XImage* from, QImage& to, QPoint offset) {
    const int width = from->width;
    const int height = from->height;
    const bool direct = from->bits_per_pixel == 32 && from->byte_order == LSBFirst &&
                        from->red_mask == 0xFF0000 && from->green_mask == 0xFF00 && from->blue_mask == 0xFF;
    uchar* bits = to.bits(); // detaches once, not on every line
    const qsizetype stride = to.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        auto* target = reinterpret_cast<quint32*>(bits + (y + offset.y()) * stride) + offset.x();
        if (direct) {
            copyOpaque(reinterpret_cast<const quint32*>(from->data + size_t(y) * from->bytes_per_line),
                       target, width);
            continue;
        }
        // Other visuals: slow but right.
        const int rs = lowestBit(from->red_mask), gs = lowestBit(from->green_mask),
                  bs = lowestBit(from->blue_mask);
        const unsigned long rm = from->red_mask >> rs, gm = from->green_mask >> gs,
                            bm = from->blue_mask >> bs;
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(const_cast<XImage*>(from), x, y);
            const auto scale = [](unsigned long value, unsigned long max) {
                return max ? quint32(value * 255 / max) : 0u;
            };
            target[x] = kOpaque | scale((pixel >> rs) & rm, rm) << 16 | scale((pixel >> gs) & gm, gm) << 8 |
                        scale((pixel >> bs) & bm, bm);
        }
    }
}

/// The part of the area that one monitor shows: where the server has it, and where it goes in
/// the picture.
struct Piece {
    QRect source;
    QRect target;
    /// At the picture's ratio: copied pixel for pixel.
    bool exact = false;
};

/// The pieces of a logical area in a picture at ratio, monitor by monitor. What no monitor shows is
/// in no piece.
QVector<Piece> piecesOf(const QRect& area, double ratio, const TavScreenLayout& layout) {
    QVector<Piece> pieces;
    const QRect picture(QPoint(0, 0), QSize(qRound(area.width() * ratio), qRound(area.height() * ratio)));
    const auto scaled = [ratio](int value) { return int(std::lround(value * ratio)); };
    for (const TavMonitor& monitor : layout.monitors) {
        const QRect shown = area.intersected(monitor.logical());
        if (shown.isEmpty())
            continue;
        const QPoint from = shown.topLeft() - area.topLeft();
        const QPoint to = shown.bottomRight() + QPoint(1, 1) - area.topLeft();
        Piece piece;
        piece.target =
            QRect(QPoint(scaled(from.x()), scaled(from.y())), QPoint(scaled(to.x()) - 1, scaled(to.y()) - 1))
                .intersected(picture);
        piece.source = monitor.toNative(shown);
        // At the picture's own ratio a piece is copied pixel for pixel.
        if (monitor.ratio == ratio) {
            const QSize size = piece.source.size().boundedTo(piece.target.size());
            piece.source.setSize(size);
            piece.target.setSize(size);
        }
        piece.exact = monitor.ratio == ratio;
        if (!piece.source.isEmpty() && !piece.target.isEmpty())
            pieces.append(piece);
    }
    // Monitors that mirror one another at two ratios overlap in logical pixels: the pieces at the
    // picture's own ratio are copied last, so that where they overlap a scaled one, theirs stay.
    std::stable_partition(pieces.begin(), pieces.end(), [](const Piece& piece) { return !piece.exact; });
    return pieces;
}

class X11Streamer final : public TavScreenStreamer {
public:
    explicit X11Streamer(DisplayPtr display, const QRect& area, double ratio)
        : mDisplay(std::move(display))
        , mRatio(ratio) {
        Display* dpy = mDisplay.get();
        mRoot = DefaultRootWindow(dpy);
        mVisual = DefaultVisual(dpy, DefaultScreen(dpy));
        mDepth = DefaultDepth(dpy, DefaultScreen(dpy));
        int major = 0, minor = 0;
        Bool pixmaps = False;
        mShmAvailable = XShmQueryVersion(dpy, &major, &minor, &pixmaps);
        int error = 0;
        if (XDamageQueryExtension(dpy, &mDamageEvent, &error) && XFixesQueryExtension(dpy, &error, &error)) {
            XDamageQueryVersion(dpy, &major, &minor);
            XFixesQueryVersion(dpy, &major, &minor);
            mDamage = XDamageCreate(dpy, mRoot, XDamageReportNonEmpty);
        }
        mArea = area;
        mLayout = TavScreenLayout::query(dpy);
    }

    ~X11Streamer() override {
        QMutexLocker lock(&mMutex);
        mShared.clear();
        if (mDamage)
            XDamageDestroy(mDisplay.get(), mDamage);
        XSync(mDisplay.get(), False);
    }

    bool hasFrameChanged() override {
        QMutexLocker lock(&mMutex);
        if (!mDamage)
            return true; // without change reports, every frame counts as changed
        Display* dpy = mDisplay.get();
        bool damaged = false;
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == mDamageEvent + XDamageNotify)
                damaged = true;
        }
        // A monitor that came, went, moved or changed its size changes what the area shows.
        if (!mChanged && TavScreenLayout::query(dpy) != mLayout)
            mChanged = true;
        if (damaged && !mChanged) {
            const QVector<Piece> pieces = piecesOf(mArea, mRatio, mLayout);
            XserverRegion parts = XFixesCreateRegion(dpy, nullptr, 0);
            XDamageSubtract(dpy, mDamage, None, parts);
            int count = 0;
            XRectangle* rects = XFixesFetchRegion(dpy, parts, &count);
            for (int i = 0; i < count && !mChanged; ++i) {
                const QRect changed(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
                for (const Piece& piece : pieces) {
                    if (changed.intersects(piece.source)) {
                        mChanged = true;
                        break;
                    }
                }
            }
            if (rects)
                XFree(rects);
            XFixesDestroyRegion(dpy, parts);
        } else if (damaged) {
            // Already changed: only re-arm the report.
            XDamageSubtract(dpy, mDamage, None, None);
        }
        return mChanged;
    }

    bool captureTo(QImage& picture) override {
        QMutexLocker lock(&mMutex);
        Display* dpy = mDisplay.get();
        if (mDamage) {
            // Changes up to this point are in the picture; later ones report anew.
            while (XPending(dpy) > 0) {
                XEvent event;
                XNextEvent(dpy, &event);
            }
            XDamageSubtract(dpy, mDamage, None, None);
        }
        mChanged = false;
        mLayout = TavScreenLayout::query(dpy);
        const QSize size(qRound(mArea.width() * mRatio), qRound(mArea.height() * mRatio));
        if (picture.size() != size ||
            (picture.format() != QImage::Format_ARGB32_Premultiplied &&
             picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32))
            picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull())
            return false;
        const QVector<Piece> pieces = piecesOf(mArea, mRatio, mLayout);
        if (pieces.size() != 1 || pieces.first().target != picture.rect())
            picture.fill(QColor(Qt::black));
        if (int(mShared.size()) < pieces.size())
            mShared.resize(size_t(pieces.size()));
        bool whole = true;
        for (int i = 0; i < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            if (piece.source.size() == piece.target.size()) {
                if (!capture(i, piece.source, picture, piece.target.topLeft()))
                    whole = false;
                continue;
            }
            // A monitor at another ratio than the picture's: its pixels are scaled into place.
            QImage part(piece.source.size(), QImage::Format_ARGB32_Premultiplied);
            if (part.isNull() || !capture(i, piece.source, part, QPoint(0, 0))) {
                whole = false;
                continue;
            }
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(piece.target, part);
        }
        if (!whole) {
            // The layout changed between the question and the capture: ask again next time.
            mChanged = true;
        }
        return whole;
    }

    void updateArea(const QRect& area) override {
        QMutexLocker lock(&mMutex);
        mArea = area;
        mChanged = true;
    }

    bool usesSharedMemory() const override { return mShmAvailable && !mShmFailed; }

private:
    /// Copies the server's rectangle into the picture at offset; false, with that part black, when
    /// the server has no such rectangle (any more).
    bool capture(int slot, const QRect& source, QImage& picture, const QPoint& offset) {
        Display* dpy = mDisplay.get();
        if (mShmAvailable && !mShmFailed) {
            std::unique_ptr<SharedImage>& shared = mShared[size_t(slot)];
            if (!shared || shared->size() != source.size()) {
                shared.reset();
                shared = std::make_unique<SharedImage>(dpy, mVisual, mDepth, source.size());
                if (!shared->valid()) {
                    shared.reset();
                    mShmFailed = true;
                }
            }
            if (shared && succeeds(dpy, [&] {
                    return XShmGetImage(dpy, mRoot, shared->image(), source.x(), source.y(), AllPlanes) != 0;
                })) {
                copyImage(shared->image(), picture, offset);
                return true;
            }
        }
        XImage* image = nullptr;
        succeeds(dpy, [&] {
            image = XGetImage(dpy, mRoot, source.x(), source.y(), unsigned(source.width()),
                              unsigned(source.height()), AllPlanes, ZPixmap);
            return image != nullptr;
        });
        if (!image) {
            QPainter(&picture).fillRect(QRect(offset, source.size()), Qt::black);
            return false;
        }
        copyImage(image, picture, offset);
        XDestroyImage(image);
        return true;
    }

    QMutex mMutex;
    DisplayPtr mDisplay;
    /// The picture's ratio, fixed when the streamer is made: that of the video it feeds.
    double mRatio = 1.0;
    Window mRoot = 0;
    Visual* mVisual = nullptr;
    int mDepth = 24;
    bool mShmAvailable = false;
    bool mShmFailed = false;
    std::vector<std::unique_ptr<SharedImage>> mShared;
    Damage mDamage = 0;
    int mDamageEvent = 0;
    QRect mArea;
    /// The monitors as the last capture found them.
    TavScreenLayout mLayout;
    bool mChanged = true;
};

/// The connection for cursor queries, shared by every thread under its mutex.
struct CursorDisplay {
    QMutex mutex;
    DisplayPtr display;
    bool tried = false;
    unsigned long lastSerial = 0;
    double lastRatio = 0;
    std::shared_ptr<TavCursorPixmap> last;
};

CursorDisplay& cursorDisplay() {
    static CursorDisplay instance;
    return instance;
}

} // namespace

TavScreenStreamer::~TavScreenStreamer() = default;

TavScreenManager* TavScreenManager::instance() {
    static TavScreenManager manager;
    return &manager;
}

TavScreenStreamer* TavScreenManager::createScreenStreamer(const QRect& area, bool withCursor) {
    Q_UNUSED(withCursor)
    installErrorHandler();
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display)
        return nullptr;
    TavScreenLayout::followQtScreens();
    return new X11Streamer(std::move(display), area, ratioNear(area));
}

namespace {

/// File-name-safe id of a cursor shape from its premultiplied ARGB pixels, hotspot and ratio.
QString TavCursorShapeId(const QImage& shape, const QPoint& hotspot, double ratio) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QImage pixels = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qint32 header[4] = {pixels.width(), pixels.height(), hotspot.x(), hotspot.y()};
    hash.addData(reinterpret_cast<const char*>(header), sizeof header);
    // The same shape on monitors of two ratios is two pictures: each is drawn at its own size.
    // At ratio 1 the id is what it always was.
    if (ratio != 1.0)
        hash.addData(reinterpret_cast<const char*>(&ratio), sizeof ratio);
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4);
    return QStringLiteral("cursor_") + QString::fromLatin1(hash.result().toHex().left(16));
}

} // namespace

std::shared_ptr<TavCursorPixmap> TavCursorPixmap::GetCursor(const QRect& near) {
    Q_UNUSED(near)
    CursorDisplay& shared = cursorDisplay();
    QMutexLocker lock(&shared.mutex);
    if (!shared.tried) {
        shared.tried = true;
        installErrorHandler();
        shared.display.reset(XOpenDisplay(nullptr));
        int event = 0, error = 0;
        if (shared.display && !XFixesQueryExtension(shared.display.get(), &event, &error))
            shared.display.reset();
    }
    auto cursor = std::make_shared<TavCursorPixmap>();
    if (!shared.display)
        return cursor;
    XFixesCursorImage* image = XFixesGetCursorImage(shared.display.get());
    if (!image)
        return cursor;
    // The server's cursor is one picture in its pixels, whichever monitor it is on: its logical
    // size and place are those of the monitor under its hotspot.
    const QPoint native(image->x, image->y);
    const TavScreenLayout layout = TavScreenLayout::query(shared.display.get());
    const TavMonitor* monitor = layout.atNative(native);
    const double ratio = monitor ? monitor->ratio : 1.0;
    if (shared.last && image->cursor_serial == shared.lastSerial && ratio == shared.lastRatio) {
        *cursor = *shared.last;
    } else if (image->width > 0 && image->height > 0) {
        QImage shape(image->width, image->height, QImage::Format_ARGB32_Premultiplied);
        bool visible = false;
        for (int y = 0; y < image->height; ++y) {
            auto* line = reinterpret_cast<quint32*>(shape.scanLine(y));
            for (int x = 0; x < image->width; ++x) {
                // XFIXES hands 32-bit ARGB values in longs.
                line[x] = quint32(image->pixels[size_t(y) * image->width + x]);
                visible = visible || (line[x] >> 24) != 0;
            }
        }
        cursor->mHasCursor = visible;
        cursor->mHotspot = QPoint(image->xhot, image->yhot);
        cursor->mId = TavCursorShapeId(shape, cursor->mHotspot, ratio);
        cursor->mPixmap = QPixmap::fromImage(shape);
        cursor->mPixmap.setDevicePixelRatio(ratio);
        shared.last = std::make_shared<TavCursorPixmap>(*cursor);
        shared.lastSerial = image->cursor_serial;
        shared.lastRatio = ratio;
    }
    cursor->mPosition = monitor ? monitor->toLogical(native) : native;
    XFree(image);
    return cursor;
}

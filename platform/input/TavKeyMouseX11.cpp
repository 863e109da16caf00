// The input seam on X11: the RECORD extension, read on a thread of its own.

#include "platform/input/TavKeyMouse.h"

#include "platform/screen/TavScreenLayout.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kWheelNotch = 120;
constexpr int kButtonWheelUp = 4;
constexpr int kButtonWheelDown = 5;
constexpr int kFirstHorizontalButton = 6;
constexpr auto kStartTimeout = std::chrono::seconds(3);

/// Every hook of the process and the one RECORD thread that serves them. The thread runs while at
/// least one hook is on.
class HookEngine {
public:
    static HookEngine& instance() {
        static HookEngine engine;
        return engine;
    }

    bool setTypes(TavKeyMouseHook* hook, int types) {
        std::lock_guard<std::mutex> life(mLifeMutex);
        {
            std::lock_guard<std::mutex> lock(mDispatchMutex);
            mHooks.erase(
                std::remove_if(mHooks.begin(), mHooks.end(), [&](const Entry& e) { return e.hook == hook; }),
                mHooks.end());
            if (types != TavHookOff)
                mHooks.push_back({hook, types});
        }
        if (types != TavHookOff && !mThread.joinable()) {
            if (!startThread()) {
                std::lock_guard<std::mutex> lock(mDispatchMutex);
                mHooks.clear();
                return false;
            }
        }
        bool anyOn = false;
        {
            std::lock_guard<std::mutex> lock(mDispatchMutex);
            anyOn = !mHooks.empty();
        }
        if (!anyOn && mThread.joinable())
            stopThread();
        return true;
    }

    int types(const TavKeyMouseHook* hook) {
        std::lock_guard<std::mutex> lock(mDispatchMutex);
        for (const Entry& entry : mHooks) {
            if (entry.hook == hook)
                return entry.types;
        }
        return TavHookOff;
    }

private:
    struct Entry {
        TavKeyMouseHook* hook;
        int types;
    };

    bool startThread() {
        mWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (mWake < 0)
            return false;
        mState = State::Starting;
        mThread = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(mStateMutex);
        mStateChanged.wait_for(lock, kStartTimeout, [this] { return mState != State::Starting; });
        const bool running = mState == State::Running;
        lock.unlock();
        if (!running)
            stopThread();
        return running;
    }

    void stopThread() {
        const quint64 one = 1;
        if (write(mWake, &one, sizeof one) < 0) {
            // The thread still ends: it also stops when its connection breaks.
        }
        mThread.join();
        close(mWake);
        mWake = -1;
    }

    void setState(int state) {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mState = state;
        mStateChanged.notify_all();
    }

    void run() {
        Display* control = XOpenDisplay(nullptr);
        Display* data = XOpenDisplay(nullptr);
        int major = 0, minor = 0;
        XRecordContext context = 0;
        XRecordRange* range = nullptr;
        if (control && data && XRecordQueryVersion(control, &major, &minor)) {
            range = XRecordAllocRange();
            if (range) {
                range->device_events.first = KeyPress;
                range->device_events.last = ButtonRelease;
                XRecordClientSpec clients = XRecordAllClients;
                context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
                XSync(control, False);
            }
        }
        mControl = control;
        if (context && XRecordEnableContextAsync(data, context, &HookEngine::intercept,
                                                 reinterpret_cast<XPointer>(this))) {
            setState(State::Running);
            pollfd fds[2] = {{ConnectionNumber(data), POLLIN, 0}, {mWake, POLLIN, 0}};
            while (true) {
                XRecordProcessReplies(data);
                if (poll(fds, 2, -1) < 0 && errno != EINTR)
                    break;
                if (fds[1].revents & POLLIN)
                    break;
                if (fds[0].revents & (POLLERR | POLLHUP))
                    break;
            }
            XRecordDisableContext(control, context);
            XSync(control, False);
        }
        setState(State::Stopped);
        if (context)
            XRecordFreeContext(control, context);
        if (range)
            XFree(range);
        if (data)
            XCloseDisplay(data);
        if (control)
            XCloseDisplay(control);
        mControl = nullptr;
    }

    static void intercept(XPointer closure, XRecordInterceptData* record) {
        auto* engine = reinterpret_cast<HookEngine*>(closure);
        if (record->category == XRecordFromServer && record->data)
            engine->dispatch(*reinterpret_cast<const xEvent*>(record->data));
        XRecordFreeData(record);
    }

    void dispatch(const xEvent& event) {
        const int type = event.u.u.type & 0x7F;
        const int detail = event.u.u.detail;
        if (type == KeyPress || type == KeyRelease) {
            const KeySym keysym = XkbKeycodeToKeysym(mControl, KeyCode(detail), 0, 0);
            TavKeyboardEvent key;
            key.key = TavQtKeyFromKeysym(keysym);
            key.kind = type == KeyPress ? 1 : 0;
            deliver(TavHookKeyboard, [&](TavKeyMouseHook* hook) { hook->OnKeyboardEvent(key); });
            return;
        }
        if (type != ButtonPress && type != ButtonRelease)
            return;
        // In logical pixels, by the monitor that the press is on: monitors may differ in ratio,
        // and move while the hook is on.
        const QPoint position = TavScreenLayout::query(mControl).toLogical(
            QPoint(event.u.keyButtonPointer.rootX, event.u.keyButtonPointer.rootY));
        if (detail == kButtonWheelUp || detail == kButtonWheelDown) {
            if (type != ButtonPress)
                return; // a notch is a press and a release; count it once
            TavMouseWheelEvent wheel;
            wheel.delta = detail == kButtonWheelUp ? kWheelNotch : -kWheelNotch;
            wheel.position = position;
            deliver(TavHookMouseWheel, [&](TavKeyMouseHook* hook) { hook->OnMouseWheelEvent(wheel); });
            return;
        }
        if (detail >= kFirstHorizontalButton && detail <= kFirstHorizontalButton + 1)
            return; // sideways scrolling has no place in the events
        TavMouseEvent mouse;
        mouse.button = detail == Button1 ? 1 : detail == Button3 ? 2 : detail == Button2 ? 4 : 0;
        mouse.position = position;
        mouse.kind = type == ButtonPress ? 1 : 0;
        deliver(TavHookMouseButtons, [&](TavKeyMouseHook* hook) { hook->OnMouseEvent(mouse); });
    }

    template <typename Call> void deliver(int kind, Call call) {
        // Held while calling back, so that setHookType cannot return during a callback.
        std::lock_guard<std::mutex> lock(mDispatchMutex);
        for (const Entry& entry : mHooks) {
            if (entry.types & kind)
                call(entry.hook);
        }
    }

    struct State {
        enum : int { Starting, Running, Stopped };
    };

    std::mutex mLifeMutex;
    std::mutex mDispatchMutex;
    std::vector<Entry> mHooks;
    std::thread mThread;
    int mWake = -1;
    Display* mControl = nullptr;
    std::mutex mStateMutex;
    std::condition_variable mStateChanged;
    int mState = State::Stopped;
};

} // namespace

TavKeyMouseHook::TavKeyMouseHook() {
    // Qt's ratios are read on its own thread; a hook is made there, and switched on anywhere.
    TavScreenLayout::followQtScreens();
}

TavKeyMouseHook::~TavKeyMouseHook() {
    HookEngine::instance().setTypes(this, TavHookOff);
}

bool TavKeyMouseHook::setHookType(int types) {
    return HookEngine::instance().setTypes(this, types);
}

int TavKeyMouseHook::hookType() const {
    return HookEngine::instance().types(this);
}

bool TavKeyMouseHook::OnKeyboardEvent(TavKeyboardEvent) {
    return false;
}

bool TavKeyMouseHook::OnMouseEvent(const TavMouseEvent&) {
    return false;
}

bool TavKeyMouseHook::OnMouseWheelEvent(const TavMouseWheelEvent&) {
    return false;
}

int TavQtKeyFromKeysym(unsigned long keysym) {
    struct Pair {
        unsigned long keysym;
        int key;
    };
    static const Pair named[] = {
        {XK_Escape, Qt::Key_Escape},
        {XK_Tab, Qt::Key_Tab},
        {XK_ISO_Left_Tab, Qt::Key_Backtab},
        {XK_BackSpace, Qt::Key_Backspace},
        {XK_Return, Qt::Key_Return},
        {XK_KP_Enter, Qt::Key_Enter},
        {XK_Insert, Qt::Key_Insert},
        {XK_Delete, Qt::Key_Delete},
        {XK_Pause, Qt::Key_Pause},
        {XK_Print, Qt::Key_Print},
        {XK_Home, Qt::Key_Home},
        {XK_End, Qt::Key_End},
        {XK_Left, Qt::Key_Left},
        {XK_Up, Qt::Key_Up},
        {XK_Right, Qt::Key_Right},
        {XK_Down, Qt::Key_Down},
        {XK_Prior, Qt::Key_PageUp},
        {XK_Next, Qt::Key_PageDown},
        {XK_Shift_L, Qt::Key_Shift},
        {XK_Shift_R, Qt::Key_Shift},
        {XK_Control_L, Qt::Key_Control},
        {XK_Control_R, Qt::Key_Control},
        {XK_Meta_L, Qt::Key_Meta},
        {XK_Meta_R, Qt::Key_Meta},
        {XK_Alt_L, Qt::Key_Alt},
        {XK_Alt_R, Qt::Key_Alt},
        {XK_Super_L, Qt::Key_Super_L},
        {XK_Super_R, Qt::Key_Super_R},
        {XK_ISO_Level3_Shift, Qt::Key_AltGr},
        {XK_Caps_Lock, Qt::Key_CapsLock},
        {XK_Num_Lock, Qt::Key_NumLock},
        {XK_Scroll_Lock, Qt::Key_ScrollLock},
        {XK_Menu, Qt::Key_Menu},
        {XK_KP_Add, Qt::Key_Plus},
        {XK_KP_Subtract, Qt::Key_Minus},
        {XK_KP_Multiply, Qt::Key_Asterisk},
        {XK_KP_Divide, Qt::Key_Slash},
        {XK_KP_Decimal, Qt::Key_Period},
        {XK_KP_Home, Qt::Key_Home},
        {XK_KP_End, Qt::Key_End},
        {XK_KP_Left, Qt::Key_Left},
        {XK_KP_Right, Qt::Key_Right},
        {XK_KP_Up, Qt::Key_Up},
        {XK_KP_Down, Qt::Key_Down},
        {XK_KP_Insert, Qt::Key_Insert},
        {XK_KP_Delete, Qt::Key_Delete},
    };
    if (keysym >= XK_a && keysym <= XK_z)
        return Qt::Key_A + int(keysym - XK_a);
    if (keysym >= XK_space && keysym <= XK_asciitilde)
        return int(keysym); // Qt's keys for ASCII are the ASCII codes, letters upper case
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return Qt::Key_0 + int(keysym - XK_KP_0);
    if (keysym >= XK_F1 && keysym <= XK_F35)
        return Qt::Key_F1 + int(keysym - XK_F1);
    if (keysym >= XK_nobreakspace && keysym <= XK_ydiaeresis)
        return int(keysym >= XK_agrave && keysym <= XK_thorn && keysym != XK_division ? keysym - 0x20
                                                                                      : keysym);
    for (const Pair& pair : named) {
        if (pair.keysym == keysym)
            return pair.key;
    }
    return Qt::Key_unknown;
}

#pragma once

#include "platform/input/TavKeyMouseExport.h"

#include <QPoint>
#include <QtGlobal>

// The input seam of the recorder: global keys, mouse buttons and wheel turns, whoever has the focus.
//
// A hook is an object that derives from TavKeyMouseHook and overrides the callbacks it wants.
// setHookType switches kinds of events on and off. The callbacks run on a thread of this layer's
// own, one at a time, never on the caller's thread. After setHookType(0) (or any call that takes a
// kind away) has returned, no callback for the removed kinds is running or will run.
// Rules for callers: do not call setHookType from inside a callback, and do not hold a lock that a
// callback takes while calling setHookType. A derived class switches the hook off in its own
// destructor, before its members go away. The return value of a callback is kept for systems that
// can swallow events; here events always reach other programs as well.

/// The kinds of events, combined as bits for setHookType.
enum TavHookType : int {
    TavHookOff = 0,
    TavHookKeyboard = 1,
    TavHookMouseButtons = 2,
    TavHookMouseMove = 4, ///< accepted; moves are sampled by the caller, no callback is made for them
    TavHookMouseWheel = 8,
};

/// A key event: the key as a Qt::Key value and its kind (1 press, 0 release), in this order, so that
/// the key fills the low and the kind the high 32 bits.
struct TavKeyboardEvent {
    qint32 key = 0;
    qint32 kind = 0;
};

/// A mouse button event: button 1 left, 2 right, 4 middle; global position in logical pixels, as
/// the monitor under it has them; kind 1 press, 0 release.
struct TavMouseEvent {
    int button = 0;
    QPoint position;
    int kind = 0;
};

/// A wheel turn: 120 per notch, positive away from the user. The delta comes first.
struct TavMouseWheelEvent {
    qint32 delta = 0;
    QPoint position;
};

class TAVKEYMOUSE_EXPORT TavKeyMouseHook {
public:
    TavKeyMouseHook();
    virtual ~TavKeyMouseHook();
    TavKeyMouseHook(const TavKeyMouseHook&) = delete;
    TavKeyMouseHook& operator=(const TavKeyMouseHook&) = delete;

    /// Bits of TavHookType; 0 switches the hook off. Returns once events of the new kinds flow
    /// (false when the display offers no global input, the hook then stays off).
    bool setHookType(int types);
    int hookType() const;

    virtual bool OnKeyboardEvent(TavKeyboardEvent event);
    virtual bool OnMouseEvent(const TavMouseEvent& event);
    virtual bool OnMouseWheelEvent(const TavMouseWheelEvent& event);
};

/// The Qt::Key for an X keysym; Qt::Key_unknown for those without one.
TAVKEYMOUSE_EXPORT int TavQtKeyFromKeysym(unsigned long keysym);

// Linked first into every program of a thread-sanitized build: it tells the sanitizer about the
// ordering that Qt's locks and queued calls give, which it cannot see because Qt is not built
// with it. Without this every QMutex of ours looks like no lock at all.
//
// Each function below takes the place of Qt's own for calls that come from outside Qt (ours),
// calls the real one and marks the edge: an unlock, a wake or a post releases, the matching lock,
// wait or delivery acquires. Qt's calls inside its own library are bound there and stay as they
// are; races inside Qt are for the suppressions.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>
#include <QtCore/private/qobject_p.h>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

#define TAV_INTERPOSE __attribute__((visibility("default")))

namespace {

template <typename Function> Function real(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "TavTsanQtSync: Qt has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

/// What queued calls without a sender (invokeMethod) release and acquire.
char gAnonymousCalls;

bool onEvent(void** data) {
    auto* event = static_cast<QEvent*>(data[1]);
    __tsan_acquire(event);
    if (event->type() == QEvent::MetaCall) {
        const QObject* sender = static_cast<QAbstractMetaCallEvent*>(event)->sender();
        __tsan_acquire(sender ? const_cast<QObject*>(sender) : static_cast<void*>(&gAnonymousCalls));
    }
    return false; // the event goes on as usual
}

const bool gRegistered = QInternal::registerCallback(QInternal::EventNotifyCallback, onEvent);

} // namespace

TAV_INTERPOSE void QMutex::lock() {
    static const auto call = real<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    call(this);
    __tsan_acquire(this);
}

TAV_INTERPOSE bool QMutex::tryLock(int timeout) {
    static const auto call = real<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = call(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

TAV_INTERPOSE void QMutex::unlock() noexcept {
    static const auto call = real<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    call(this);
}

TAV_INTERPOSE bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline) {
    static const auto call = real<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(mutex);
    const bool woken = call(this, mutex, deadline);
    __tsan_acquire(this);
    __tsan_acquire(mutex);
    return woken;
}

TAV_INTERPOSE bool QWaitCondition::wait(QMutex* mutex, unsigned long ms) {
    static const auto call =
        real<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(mutex);
    const bool woken = call(this, mutex, ms);
    __tsan_acquire(this);
    __tsan_acquire(mutex);
    return woken;
}

TAV_INTERPOSE void QWaitCondition::wakeOne() {
    static const auto call = real<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    call(this);
}

TAV_INTERPOSE void QWaitCondition::wakeAll() {
    static const auto call = real<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    call(this);
}

TAV_INTERPOSE void QSemaphore::acquire(int n) {
    static const auto call = real<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    call(this, n);
    __tsan_acquire(this);
}

TAV_INTERPOSE bool QSemaphore::tryAcquire(int n) {
    static const auto call = real<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = call(this, n);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

TAV_INTERPOSE bool QSemaphore::tryAcquire(int n, int timeout) {
    static const auto call = real<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = call(this, n, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

TAV_INTERPOSE void QSemaphore::release(int n) {
    static const auto call = real<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    call(this, n);
}

TAV_INTERPOSE void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int index, void** argv) {
    static const auto call = real<void (*)(QObject*, const QMetaObject*, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(sender);
    call(sender, meta, index, argv);
}

TAV_INTERPOSE bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                                 Qt::ConnectionType type, void* ret) {
    static const auto call = real<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    __tsan_release(&gAnonymousCalls);
    return call(object, slot, type, ret);
}

TAV_INTERPOSE void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority) {
    static const auto call =
        real<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(event);
    call(receiver, event, priority);
}

// A thread's end: Qt's threads are detached and finish under Qt's own lock, so the sanitizer does
// not see that what a thread did comes before the wait for it that returned.
TAV_INTERPOSE void QThread::start(Priority priority) {
    static const auto call = real<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    static const char kHooked[] = "tavTsanFinishReleases";
    if (!property(kHooked).toBool()) {
        setProperty(kHooked, true);
        // Direct: runs on the finishing thread, after run() and before the waiters wake.
        connect(this, &QThread::finished, [this] { __tsan_release(this); });
    }
    __tsan_release(this);
    call(this, priority);
}

TAV_INTERPOSE bool QThread::wait(QDeadlineTimer deadline) {
    static const auto call = real<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool finished = call(this, deadline);
    if (finished)
        __tsan_acquire(this);
    return finished;
}

TAV_INTERPOSE bool QThread::wait(unsigned long ms) {
    static const auto call = real<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool finished = call(this, ms);
    if (finished)
        __tsan_acquire(this);
    return finished;
}

// Keeps the registration from being dropped as unused.
TAV_INTERPOSE bool tavTsanQtSyncRegistered() {
    return gRegistered;
}

// Win32-style threads, mutexes and events over the standard library.
#include "sound/winthreads.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Every event shares one lock and one condition, so a wait for any of
// several events needs nothing more. The sound drivers own a handful.
std::mutex eventlock;
std::condition_variable eventchanged;

using clock_type = std::chrono::steady_clock;

// Turns a relative wait into a fixed moment on the steady clock, so a loop that wakes early keeps
// its deadline instead of starting its full time again.
clock_type::time_point deadlineof(uint32_t milliseconds)
{
    return clock_type::now() + std::chrono::milliseconds(milliseconds);
}

}  // namespace

// Both fields are filled in before the pointer is handed out; after that, set is read and written
// only under eventlock.
struct winevent {
    bool manualreset = false;
    bool set = false;
};

winevent* wincreateevent(bool manualreset, bool initiallyset)
{
    auto* event = new (std::nothrow) winevent;
    if (!event)
        return nullptr;
    event->manualreset = manualreset;
    event->set = initiallyset;
    return event;
}

void winsetevent(winevent* event)
{
    if (!event)
        return;
    {
        // Setting the flag under the lock closes the gap between a waiter's scan and its sleep,
        // where the change would otherwise go unnoticed.
        std::lock_guard<std::mutex> guard(eventlock);
        event->set = true;
    }
    // Waiters for different events sleep on this one condition, so waking a single thread could
    // pick one that waits for something else.
    eventchanged.notify_all();
}

void winresetevent(winevent* event)
{
    if (!event)
        return;
    std::lock_guard<std::mutex> guard(eventlock);
    event->set = false;
}

// Takes no lock, so the caller must make sure that no thread still waits on the event or sets it.
void wincloseevent(winevent* event)
{
    delete event;
}

uint32_t winwaitforevent(winevent* event, uint32_t milliseconds)
{
    return winwaitforany(1, &event, milliseconds);
}

uint32_t winwaitforany(int32_t count, winevent* const* events, uint32_t milliseconds)
{
    if (count <= 0 || !events)
        return WIN_WAIT_FAILED;
    for (int32_t i = 0; i < count; i++)
        if (!events[i])
            return WIN_WAIT_FAILED;
    auto deadline = deadlineof(milliseconds == WIN_INFINITE ? 0 : milliseconds);
    std::unique_lock<std::mutex> guard(eventlock);
    for (;;) {
        // At most one event is consumed per wait. With auto-reset events 0 and 2 both set, the
        // wait answers index 0 and clears it, and event 2 stays set for the next wait.
        for (int32_t i = 0; i < count; i++)
            if (events[i]->set) {
                if (!events[i]->manualreset)
                    events[i]->set = false;
                return WIN_WAIT_OBJECT_0 + uint32_t(i);
            }
        if (milliseconds == WIN_INFINITE)
            eventchanged.wait(guard);
        else if (eventchanged.wait_until(guard, deadline) == std::cv_status::timeout) {
            // An event may be set between the timeout and the lock being taken again, so one last
            // scan comes before giving up.
            for (int32_t i = 0; i < count; i++)
                if (events[i]->set) {
                    if (!events[i]->manualreset)
                        events[i]->set = false;
                    return WIN_WAIT_OBJECT_0 + uint32_t(i);
                }
            return WIN_WAIT_TIMEOUT;
        }
    }
}

// The inner lock is held only while the fields are read or changed; ownership itself is a depth
// above 0 together with owner.
struct winmutex {
    std::mutex lock;
    std::condition_variable released;
    std::thread::id owner;
    int32_t depth = 0;
};

winmutex* wincreatemutex(bool initiallyowned)
{
    auto* mutex = new (std::nothrow) winmutex;
    if (mutex && initiallyowned) {
        mutex->owner = std::this_thread::get_id();
        mutex->depth = 1;
    }
    return mutex;
}

void winclosemutex(winmutex* mutex)
{
    delete mutex;
}

uint32_t winwaitformutex(winmutex* mutex, uint32_t milliseconds)
{
    if (!mutex)
        return WIN_WAIT_FAILED;
    auto self = std::this_thread::get_id();
    auto deadline = deadlineof(milliseconds == WIN_INFINITE ? 0 : milliseconds);
    std::unique_lock<std::mutex> guard(mutex->lock);
    // Loops because another thread can take the mutex between the wake and this check. A timeout
    // counts only if someone else still holds the mutex, so one freed right at the deadline is
    // taken.
    while (mutex->depth > 0 && mutex->owner != self) {
        if (milliseconds == WIN_INFINITE)
            mutex->released.wait(guard);
        else if (mutex->released.wait_until(guard, deadline) == std::cv_status::timeout
                 && mutex->depth > 0 && mutex->owner != self)
            return WIN_WAIT_TIMEOUT;
    }
    mutex->owner = self;
    mutex->depth++;
    return WIN_WAIT_OBJECT_0;
}

bool winreleasemutex(winmutex* mutex)
{
    if (!mutex)
        return false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(mutex->lock);
        if (mutex->depth <= 0 || mutex->owner != std::this_thread::get_id())
            return false;
        // Only the last release frees the mutex: after two waits the first release leaves depth at
        // 1 and other threads keep waiting.
        if (--mutex->depth == 0) {
            mutex->owner = std::thread::id();
            wake = true;
        }
    }
    if (wake)
        mutex->released.notify_one();
    return true;
}

bool winmutexownedbycaller(const winmutex* mutex)
{
    if (!mutex)
        return false;
    auto* m = const_cast<winmutex*>(mutex);
    std::lock_guard<std::mutex> guard(m->lock);
    return m->depth > 0 && m->owner == std::this_thread::get_id();
}

namespace {

// What the thread and its handle share; the last of the two frees it.
struct threadstate {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    uint32_t exitcode = 0;
};

}  // namespace

struct winthread {
    std::thread thread;
    std::shared_ptr<threadstate> state;
    int32_t priority = WIN_THREAD_PRIORITY_NORMAL;
};

winthread* wincreatethread(winthreadproc routine, void* argument)
{
    if (!routine)
        return nullptr;
    auto* handle = new (std::nothrow) winthread;
    if (!handle)
        return nullptr;
    handle->state = std::make_shared<threadstate>();
    try {
        // The lambda holds its own reference to the state, so a detached thread can still store
        // its result after the handle is deleted.
        handle->thread = std::thread([routine, argument, state = handle->state] {
            uint32_t code = routine(argument);
            {
                std::lock_guard<std::mutex> guard(state->lock);
                state->done = true;
                state->exitcode = code;
            }
            state->ended.notify_all();
        });
    } catch (...) {
        delete handle;
        return nullptr;
    }
    return handle;
}

bool winsetthreadpriority(winthread* thread, int32_t priority)
{
    if (!thread)
        return false;
    thread->priority = priority;
    return true;
}

int32_t wingetthreadpriority(const winthread* thread)
{
    return thread ? thread->priority : WIN_THREAD_PRIORITY_NORMAL;
}

uint32_t winwaitthread(winthread* thread, uint32_t milliseconds)
{
    // A thread already joined by an earlier wait answers WIN_WAIT_OBJECT_0 again. Null fails, and
    // so does a thread waiting for itself, which could not end.
    if (!thread || !thread->thread.joinable() || thread->thread.get_id() == std::this_thread::get_id())
        return thread && !thread->thread.joinable() ? WIN_WAIT_OBJECT_0 : WIN_WAIT_FAILED;
    {
        std::unique_lock<std::mutex> guard(thread->state->lock);
        if (milliseconds == WIN_INFINITE)
            thread->state->ended.wait(guard, [&] { return thread->state->done; });
        else if (!thread->state->ended.wait_until(guard, deadlineof(milliseconds),
                                                  [&] { return thread->state->done; }))
            return WIN_WAIT_TIMEOUT;
    }
    // done is set just before the thread function ends, so this join is short. Waiting on ended
    // first gives the time limit that std::thread::join lacks.
    thread->thread.join();
    return WIN_WAIT_OBJECT_0;
}

bool wingetexitcode(const winthread* thread, uint32_t* exitcode)
{
    if (!thread)
        return false;
    std::lock_guard<std::mutex> guard(thread->state->lock);
    if (thread->state->done && exitcode)
        *exitcode = thread->state->exitcode;
    return thread->state->done;
}

void winclosethread(winthread* thread)
{
    if (!thread)
        return;
    // Destroying a joinable std::thread terminates the program, so it must be joined or detached
    // before the delete. A thread closing its own handle is detached, as it cannot join itself.
    if (thread->thread.joinable()) {
        bool done;
        {
            std::lock_guard<std::mutex> guard(thread->state->lock);
            done = thread->state->done;
        }
        if (done && thread->thread.get_id() != std::this_thread::get_id())
            thread->thread.join();
        else
            thread->thread.detach();
    }
    delete thread;
}

uint64_t wincurrentthreadid()
{
    return std::hash<std::thread::id>{}(std::this_thread::get_id());
}

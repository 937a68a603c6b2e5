// Win32-style threads, re-entrant mutexes and events for the sound drivers,
// over the standard library. Waits answer the Win32 result codes; a time of
// WIN_INFINITE waits without limit.
//
// - Events are auto-reset (a satisfied wait clears them) or manual-reset.
//   winwaitforany takes the lowest-numbered signalled event, as
//   WaitForMultipleObjects does without "wait all".
// - Mutexes are owned by a thread and re-entrant: each wait that returns
//   WIN_WAIT_OBJECT_0 needs one release by the same thread.
// - A thread runs its routine once; winwaitthread waits for it to end,
//   winclosethread drops the handle (the thread runs on if it has not ended).
#pragma once
#include <cstdint>

constexpr uint32_t WIN_INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WIN_WAIT_OBJECT_0 = 0;
constexpr uint32_t WIN_WAIT_TIMEOUT = 0x102;
constexpr uint32_t WIN_WAIT_FAILED = 0xFFFFFFFFu;

// Thread priorities as the drivers set them; only recorded here.
constexpr int32_t WIN_THREAD_PRIORITY_NORMAL = 0;
constexpr int32_t WIN_THREAD_PRIORITY_HIGHEST = 2;
constexpr int32_t WIN_THREAD_PRIORITY_TIME_CRITICAL = 15;

struct winevent;
struct winmutex;
struct winthread;

// A new event; null when it cannot be made.
winevent* wincreateevent(bool manualreset, bool initiallyset);
void winsetevent(winevent* event);
void winresetevent(winevent* event);
void wincloseevent(winevent* event);
// Waits for one event: WIN_WAIT_OBJECT_0, WIN_WAIT_TIMEOUT, or WIN_WAIT_FAILED
// for a null event.
uint32_t winwaitforevent(winevent* event, uint32_t milliseconds);
// Waits until any of count events is set: WIN_WAIT_OBJECT_0 + its index
// (the lowest set one), WIN_WAIT_TIMEOUT, or WIN_WAIT_FAILED for bad arguments.
uint32_t winwaitforany(int32_t count, winevent* const* events, uint32_t milliseconds);

// A new mutex, owned by the calling thread when initiallyowned is set.
winmutex* wincreatemutex(bool initiallyowned);
void winclosemutex(winmutex* mutex);
// Takes the mutex (re-entrant): WIN_WAIT_OBJECT_0, WIN_WAIT_TIMEOUT or
// WIN_WAIT_FAILED for a null mutex.
uint32_t winwaitformutex(winmutex* mutex, uint32_t milliseconds);
// Gives one level of ownership back; false when the caller does not own it.
bool winreleasemutex(winmutex* mutex);
// True while the calling thread owns the mutex.
bool winmutexownedbycaller(const winmutex* mutex);

using winthreadproc = uint32_t (*)(void* argument);

// Starts routine(argument) on a new thread; null when it cannot be started.
winthread* wincreatethread(winthreadproc routine, void* argument);
// Records the priority (threads here run at the process's priority); true.
bool winsetthreadpriority(winthread* thread, int32_t priority);
int32_t wingetthreadpriority(const winthread* thread);
// Waits for the thread to end: WIN_WAIT_OBJECT_0 or WIN_WAIT_TIMEOUT
// (WIN_WAIT_FAILED for a null thread or a thread waiting for itself).
uint32_t winwaitthread(winthread* thread, uint32_t milliseconds);
// True once the thread's routine has returned; its result in *exitcode.
bool wingetexitcode(const winthread* thread, uint32_t* exitcode);
// Drops the handle. A thread that has ended is joined; one still running is
// detached and frees its record when it ends.
void winclosethread(winthread* thread);
// Identity of the calling thread, comparable between threads.
uint64_t wincurrentthreadid();

// Win32-style events, re-entrant mutexes and threads.
#include "sound/winthreads.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(WinEvents, WaitForAnyTakesLowestSetAndAutoResets)
{
    // The first argument asks for manual reset, the second for the starting state. So the first
    // two events reset themselves when a wait takes them, and the third does not.
    winevent* e[3] = {wincreateevent(false, false), wincreateevent(false, false), wincreateevent(true, false)};
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_TIMEOUT);
    // The higher index is set first, to show that the wait goes by index and not by the order of
    // setting. Taking event 1 clears it, which uncovers event 2.
    winsetevent(e[2]);
    winsetevent(e[1]);
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_OBJECT_0 + 1);
    // The manual-reset event stays set until reset.
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_OBJECT_0 + 2);
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_OBJECT_0 + 2);
    winresetevent(e[2]);
    EXPECT_EQ(winwaitforevent(e[2], 0), WIN_WAIT_TIMEOUT);
    // An empty list or a null handle is a failure and not a timeout, even when the wait would not
    // block.
    EXPECT_EQ(winwaitforany(0, e, 0), WIN_WAIT_FAILED);
    EXPECT_EQ(winwaitforevent(nullptr, 0), WIN_WAIT_FAILED);
    for (auto* x : e)
        wincloseevent(x);
}

// The return value becomes the exit code of the thread.
uint32_t setandreturn(void* argument)
{
    winsetevent(static_cast<winevent*>(argument));
    return 42;
}

TEST(WinThreads, ThreadRunsSignalsAndEnds)
{
    winevent* started = wincreateevent(false, false);
    winthread* t = wincreatethread(setandreturn, started);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(winsetthreadpriority(t, WIN_THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(winwaitforevent(started, WIN_INFINITE), WIN_WAIT_OBJECT_0);
    // The event shows that the thread has started, not that it has ended, so the exit code is read
    // after this second wait.
    EXPECT_EQ(winwaitthread(t, WIN_INFINITE), WIN_WAIT_OBJECT_0);
    uint32_t code = 0;
    EXPECT_TRUE(wingetexitcode(t, &code));
    EXPECT_EQ(code, 42u);
    winclosethread(t);
    wincloseevent(started);
}

// Carries the mutex into the second thread and its findings back; the fields are atomic because
// two threads use them.
struct MutexProbe {
    winmutex* mutex;
    std::atomic<uint32_t> result{0};
    std::atomic<bool> released{false};
};

uint32_t trymutex(void* argument)
{
    auto* probe = static_cast<MutexProbe*>(argument);
    // Tried before the wait, while this thread cannot be the owner, so it has to fail in both
    // rounds.
    probe->released = winreleasemutex(probe->mutex);  // not the owner
    // A timeout of 0 asks without blocking; otherwise a mutex held by the test would hang both
    // threads.
    probe->result = winwaitformutex(probe->mutex, 0);
    if (probe->result == WIN_WAIT_OBJECT_0)
        winreleasemutex(probe->mutex);
    return 0;
}

TEST(WinMutexes, ReentrantForOwnerOnly)
{
    MutexProbe probe;
    probe.mutex = wincreatemutex(false);
    ASSERT_EQ(winwaitformutex(probe.mutex, WIN_INFINITE), WIN_WAIT_OBJECT_0);
    ASSERT_EQ(winwaitformutex(probe.mutex, WIN_INFINITE), WIN_WAIT_OBJECT_0);
    EXPECT_TRUE(winmutexownedbycaller(probe.mutex));
    // Two waits need two releases, so after this one the mutex is still held.
    EXPECT_TRUE(winreleasemutex(probe.mutex));

    // Still held once: another thread cannot take it, nor release it.
    winthread* t = wincreatethread(trymutex, &probe);
    // The results are read after the thread has ended, and probe, a local of the test, outlives
    // its use there.
    winwaitthread(t, WIN_INFINITE);
    winclosethread(t);
    EXPECT_EQ(probe.result.load(), WIN_WAIT_TIMEOUT);
    EXPECT_FALSE(probe.released.load());

    EXPECT_TRUE(winreleasemutex(probe.mutex));
    // The count is back at zero, so the caller no longer owns anything to release.
    EXPECT_FALSE(winreleasemutex(probe.mutex));
    t = wincreatethread(trymutex, &probe);
    winwaitthread(t, WIN_INFINITE);
    winclosethread(t);
    EXPECT_EQ(probe.result.load(), WIN_WAIT_OBJECT_0);
    winclosemutex(probe.mutex);
}

}  // namespace

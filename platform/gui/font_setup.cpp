// The fonts' set-up thread of a program's start (rules in font_setup.h).
#include "platform/gui/font_setup.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

#include <QFontDatabase>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/gui/Application.h"
#include "platform/os/pages.h"

namespace gui {

namespace {

// The thread's state, under `gMutex` (gFontsReady is also read without it, once set).
std::mutex gMutex;
std::condition_variable gChanged;
pthread_t gThread;
bool gStarted = false;          // the thread runs, or has ended and is not joined yet
bool gApplicationMade = false;  // step 2 may go on
bool gAbandoned = false;        // no QApplication will come: the thread ends after step 1
bool gTakingJobs = false;       // runWithFonts queues jobs for the thread
std::deque<std::packaged_task<void()>> gJobs;
std::atomic<bool> gFontsReady{false};
thread_local bool tOnSetUpThread = false;

// The heap the thread starts with: fontconfig's configuration, Qt's font database and the jobs
// fill about 1 MB of it.
constexpr std::size_t kSetUpHeapReserve = std::size_t(4) << 20;

// The CPUs the process may run on, which the thread takes back once it runs.
cpu_set_t gProcessCpus;
bool gKnowsProcessCpus = false;

void markFontsReady() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gFontsReady.store(true, std::memory_order_release);
    }
    gChanged.notify_all();
}

void* setUpFonts(void*) {
    tOnSetUpThread = true;
    if (gKnowsProcessCpus) pthread_setaffinity_np(pthread_self(), sizeof gProcessCpus, &gProcessCpus);
    // The thread's heap grows a 4 KB page at a time, each a fault, while the main thread faults
    // in its own pages: a few huge pages instead.
    os_thread_heap_offer_huge_pages(kSetUpHeapReserve);
    // 1. fontconfig's configuration, the larger part of the set-up.
    FcInit();
    // 2. Qt's font database needs the application object.
    bool abandoned = false;
    {
        std::unique_lock<std::mutex> lock(gMutex);
        gChanged.wait(lock, [] { return gApplicationMade || gAbandoned; });
        abandoned = !gApplicationMade;
    }
    // 3. Qt's font database, under Qt's own lock: a font the main thread makes meanwhile waits
    // for it.  Should it fail, the main thread's first font populates the database itself.
    if (!abandoned) {
        try {
            QFontDatabase::families();
        } catch (...) {
        }
    }
    markFontsReady();
    // 4. The jobs, until none waits; later ones run on their callers.
    for (;;) {
        std::packaged_task<void()> job;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (gJobs.empty() || abandoned) {
                gTakingJobs = false;
                // Jobs left over (only without an application object) are dropped: their
                // futures report a broken promise.
                gJobs.clear();
                break;
            }
            job = std::move(gJobs.front());
            gJobs.pop_front();
        }
        job();  // what it throws stays in its future
    }
    return nullptr;
}

}  // namespace

void startFontSetUp() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gStarted || gFontsReady.load(std::memory_order_acquire)) return;
    gKnowsProcessCpus = sched_getaffinity(0, sizeof gProcessCpus, &gProcessCpus) == 0;
    // A new thread waits on its creator's CPU until the scheduler next balances the load, which
    // on an idle machine takes some milliseconds while the creator keeps that CPU busy: the
    // thread starts on another of the process's CPUs instead (when it has one) and takes the
    // whole set back itself.
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    const int here = sched_getcpu();
    cpu_set_t elsewhere = gProcessCpus;
    if (here >= 0 && here < CPU_SETSIZE) CPU_CLR(here, &elsewhere);
    if (gKnowsProcessCpus && CPU_COUNT(&elsewhere) > 0)
        pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere);
    gStarted = pthread_create(&gThread, &attributes, setUpFonts, nullptr) == 0;
    gTakingJobs = gStarted;
    pthread_attr_destroy(&attributes);
}

void fontSetUpApplicationMade() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gApplicationMade = true;
    }
    gChanged.notify_all();
}

void awaitFontSetUp() {
    if (gFontsReady.load(std::memory_order_acquire) || tOnSetUpThread) return;
    std::unique_lock<std::mutex> lock(gMutex);
    if (!gStarted || !gApplicationMade) return;
    gChanged.wait(lock, [] { return gFontsReady.load(std::memory_order_acquire); });
}

void finishFontSetUp() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gStarted) return;
        if (!gApplicationMade) gAbandoned = true;
    }
    gChanged.notify_all();
    pthread_join(gThread, nullptr);
    std::lock_guard<std::mutex> lock(gMutex);
    gStarted = false;
}

std::future<void> runWithFonts(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gTakingJobs) {
            gJobs.push_back(std::move(task));
            return done;
        }
    }
    task();
    return done;
}

}  // namespace gui

#include "engine/ThreadPriority.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine {

void raiseAudioThreadPriority() {
    const auto tid = static_cast<Sint64>(::syscall(SYS_gettid));
    SDL_LinuxSetThreadPriorityAndPolicy(tid, SDL_THREAD_PRIORITY_HIGH, SCHED_OTHER);
}

void lowerToIdlePriority() {
    // Both are per thread on Linux; the nice also counts where SCHED_IDLE is not available.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 19);
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace engine

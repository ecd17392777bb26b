#include "engine/ThreadPriority.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine {

void raiseAudioThreadPriority() {
    const auto tid = static_cast<Sint64>(::syscall(SYS_gettid));
    SDL_LinuxSetThreadPriorityAndPolicy(tid, SDL_THREAD_PRIORITY_HIGH, SCHED_OTHER);
}

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace engine

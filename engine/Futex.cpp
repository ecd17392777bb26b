#include "engine/Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace engine {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void Futex::wait(uint32_t seen) {
    if (value_.load(std::memory_order_acquire) != seen) return;
    sleepers_.fetch_add(1, std::memory_order_relaxed);
    // Either notify() sees the sleeper, or this sees the new value (the two fences pair).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The kernel sleeps only while the word still holds `seen`, so a change
    // made after the load above is never missed.
    while (value_.load(std::memory_order_acquire) == seen)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&value_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void Futex::notify() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_relaxed) != 0)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&value_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace engine

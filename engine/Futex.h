#pragma once
// A 32-bit counter a thread can sleep on until it changes: a bare futex.
// std::atomic::wait spins and calls sched_yield a dozen times before it
// sleeps, which an offline render, whose threads wait on each other thousands
// of times a second, paid for in CPU. Here a waiter goes straight to sleep, and
// notify() makes a system call only while a thread sleeps.
#include <atomic>
#include <cstdint>

namespace engine {

class Futex {
public:
    uint32_t load(std::memory_order order = std::memory_order_seq_cst) const { return value_.load(order); }
    void store(uint32_t v, std::memory_order order = std::memory_order_seq_cst) { value_.store(v, order); }
    uint32_t fetch_add(uint32_t v, std::memory_order order = std::memory_order_seq_cst) {
        return value_.fetch_add(v, order);
    }

    // Returns once the value is no longer `seen` (at once if it is not now).
    // What the changer wrote before it is visible after.
    void wait(uint32_t seen);
    // After a change: wakes whoever waits, if anyone does.
    void notify();

private:
    std::atomic<uint32_t> value_{0};
    std::atomic<uint32_t> sleepers_{0};
};

}  // namespace engine

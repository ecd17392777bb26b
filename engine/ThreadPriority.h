#pragma once
// The audio threads' scheduling: on a busy desktop a thread of normal priority
// may wait 100 ms and more for a core.

namespace engine {

// The calling thread: raised as SDL raises its own audio thread (a lower nice
// value, through RealtimeKit where the process may not set it itself). Best
// effort: where neither is allowed the thread stays as it was.
void raiseAudioThreadPriority();

// The calling thread: runs only when nothing else wants the core (SCHED_IDLE,
// and the lowest nice where that is refused). For background work that
// may take all cores for a while.
void lowerToIdlePriority();

// Names the calling thread (15 characters at most) for top -H, perf and
// bench/live_cost.sh, which otherwise see every thread as "corvane".
void nameThread(const char* name);

}  // namespace engine

#pragma once
#include <pthread.h>
#include <sched.h>

namespace velkaro {

// Puts the calling thread under SCHED_FIFO at `priority`, so ordinary
// programs cannot hold it off. False where this process has no right to
// real-time scheduling; the thread then stays as it was.
inline bool RaiseThisThreadToRealtime(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace velkaro

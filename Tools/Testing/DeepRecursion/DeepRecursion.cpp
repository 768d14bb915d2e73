// deep-recursion: a test tool preloaded into a program (LD_PRELOAD). A game's script reaches it
// through the runtime's calls into the program itself ([DllImport("__Internal")]):
// ZanthRecurseForGood recurses on the calling thread until its stack is used up;
// ZanthRecurseOnThreadNamed(name) makes the thread of this process whose kernel name is `name`
// (/proc/self/task/*/comm) do the same, from a signal's handler that runs on that thread's own
// stack, and answers 1, or 0 when no thread has the name.

#include "Tools/Testing/RunOnThreadNamed.h"

namespace deeprecursion
{
volatile int g_NeverThisDeep = -1;

__attribute__((noinline)) int RecurseForGood(int depth)
{
    volatile char room[512];
    room[0] = static_cast<char>(depth);
    if (depth == g_NeverThisDeep)
        return 0;
    return RecurseForGood(depth + 1) + room[0];
}

void RecurseOnSignal(int)
{
    RecurseForGood(0);
}
} // namespace deeprecursion

extern "C" __attribute__((visibility("default"))) void ZanthRecurseForGood()
{
    deeprecursion::RecurseForGood(0);
}

extern "C" __attribute__((visibility("default"))) int ZanthRecurseOnThreadNamed(const char* name)
{
    return threadnamed::RunOnThreadNamed(name, &deeprecursion::RecurseOnSignal) ? 1 : 0;
}

// deep-recursion: a test tool preloaded into a program (LD_PRELOAD). A game's script reaches it
// through the runtime's calls into the program itself ([DllImport("__Internal")]):
// ZanthRecurseForGood recurses on the calling thread until its stack is used up;
// ZanthRecurseOnThreadNamed(name) makes the thread of this process whose kernel name is `name`
// (/proc/self/task/*/comm) do the same, from a signal's handler that runs on that thread's own
// stack, and answers 1, or 0 when no thread has the name.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// A signal no part of the player uses.
int RecursionSignal()
{
    return SIGRTMAX - 1;
}

long ThreadNamed(const char* name)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    long found = 0;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char path[300];
        snprintf(path, sizeof(path), "/proc/self/task/%s/comm", entry->d_name);
        FILE* comm = fopen(path, "r");
        if (comm == nullptr)
            continue;
        char kernelName[32] = {};
        const bool read = fgets(kernelName, sizeof(kernelName), comm) != nullptr;
        fclose(comm);
        kernelName[strcspn(kernelName, "\n")] = '\0';
        if (read && strcmp(kernelName, name) == 0)
        {
            found = strtol(entry->d_name, nullptr, 10);
            break;
        }
    }
    closedir(tasks);
    return found;
}
} // namespace deeprecursion

extern "C" __attribute__((visibility("default"))) void ZanthRecurseForGood()
{
    deeprecursion::RecurseForGood(0);
}

extern "C" __attribute__((visibility("default"))) int ZanthRecurseOnThreadNamed(const char* name)
{
    const long thread = name != nullptr ? deeprecursion::ThreadNamed(name) : 0;
    if (thread == 0)
        return 0;
    // Without SA_ONSTACK: the handler runs on the thread's own stack, as its own code would.
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = &deeprecursion::RecurseOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(deeprecursion::RecursionSignal(), &action, nullptr);
    return syscall(SYS_tgkill, getpid(), thread, deeprecursion::RecursionSignal()) == 0 ? 1 : 0;
}

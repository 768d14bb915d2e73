#pragma once
// For the test tools preloaded into a player: makes the thread of this process whose kernel name is
// given (/proc/self/task/*/comm) run a tool's code, from the handler of a signal no part of the
// player uses. The handler runs on that thread's own stack (no SA_ONSTACK), as its own code would.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace threadnamed
{
inline int RunSignal()
{
    return SIGRTMAX - 1;
}

// The thread's kernel id, 0 when no thread has the name.
inline long ThreadNamed(const char* name)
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

// False when no thread has the name, or the signal could not be sent.
inline bool RunOnThreadNamed(const char* name, void (*code)(int))
{
    const long thread = name != nullptr ? ThreadNamed(name) : 0;
    if (thread == 0)
        return false;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = code;
    sigemptyset(&action.sa_mask);
    sigaction(RunSignal(), &action, nullptr);
    return syscall(SYS_tgkill, getpid(), thread, RunSignal()) == 0;
}
} // namespace threadnamed

#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Zero-initialised static storage: no constructor runs, so registrations from static initialisers
// that run before this file's own are kept.
RuntimeInitCleanupTable g_RuntimeInitCleanupTable;
}

void RegisterRuntimeInitCleanup(RuntimeInitCleanupFunction init, RuntimeInitCleanupFunction cleanup, int order,
                                void* userData)
{
    RuntimeInitCleanupTable& table = g_RuntimeInitCleanupTable;
    if (table.count > kMaxRuntimeInitCleanupEntries - 1)
        exit(-1);

    RuntimeInitCleanupEntry& entry = table.entries[table.count];
    entry.order = order;
    entry.userData = userData;
    entry.init = init;
    entry.cleanup = cleanup;
    entry.done = 0;
    ++table.count;
}

void ExecuteRuntimeInitializations()
{
    RuntimeInitCleanupTable& table = g_RuntimeInitCleanupTable;
    if (table.count != 0)
    {
        std::sort(table.entries, table.entries + table.count,
                  [](const RuntimeInitCleanupEntry& a, const RuntimeInitCleanupEntry& b) { return a.order < b.order; });
    }

    // An init may register further entries; they land behind the sorted ones and run in this walk.
    for (int32_t i = 0; i < table.count; ++i)
    {
        RuntimeInitCleanupEntry& entry = table.entries[i];
        if (entry.init == nullptr || entry.done != 0)
            continue;
        entry.init(entry.userData);
        entry.done = 1;
    }
}

void ExecuteRuntimeCleanups()
{
    RuntimeInitCleanupTable& table = g_RuntimeInitCleanupTable;
    for (int32_t i = table.count - 1; i >= 0; --i)
    {
        const RuntimeInitCleanupEntry& entry = table.entries[i];
        if (entry.cleanup != nullptr)
            entry.cleanup(entry.userData);
    }
}

const RuntimeInitCleanupTable& GetRuntimeInitCleanupTable()
{
    return g_RuntimeInitCleanupTable;
}

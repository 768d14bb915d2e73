#pragma once
// The runtime initialisation table: a source file asks, from its static initialiser, for an init
// function to run once the core services exist and for a cleanup function to run at the very end
// of the process. Static initialisers only append records here; start-up runs the table.
//
// The table is plain static storage, zero before the first static initialiser runs, so a
// registration from any translation unit is valid whatever the link order. It has no lock:
// registration happens on the start-up thread, execution and cleanup on the main thread.

#include <cstdint>

typedef void (*RuntimeInitCleanupFunction)(void* userData);

// One registration. `done` turns 1 right after `init` has returned; cleanups ignore it.
struct RuntimeInitCleanupEntry
{
    int32_t order;
    void* userData;
    RuntimeInitCleanupFunction init;
    RuntimeInitCleanupFunction cleanup;
    uint8_t done;
};

enum { kMaxRuntimeInitCleanupEntries = 400 };

struct RuntimeInitCleanupTable
{
    RuntimeInitCleanupEntry entries[kMaxRuntimeInitCleanupEntries];
    int32_t count;
};

// Appends one entry; a 401st registration ends the process with exit code -1 (nothing can be
// logged this early). Null functions are allowed and skipped when the table runs.
void RegisterRuntimeInitCleanup(RuntimeInitCleanupFunction init, RuntimeInitCleanupFunction cleanup, int order,
                                void* userData);

// A static object whose constructor performs one registration.
struct RuntimeInitCleanupRegistrar
{
    RuntimeInitCleanupRegistrar(RuntimeInitCleanupFunction init, RuntimeInitCleanupFunction cleanup, int order,
                                void* userData)
    {
        RegisterRuntimeInitCleanup(init, cleanup, order, userData);
    }
};

// Sorts the table by ascending order (not stable: equal orders run in no defined order) and runs
// every init that has not run yet. Safe to call again: only entries added since run then.
void ExecuteRuntimeInitializations();
// Runs every cleanup, last entry of the sorted table first, whether or not its init ran.
void ExecuteRuntimeCleanups();

// The table as it stands, for start-up diagnostics and tests.
const RuntimeInitCleanupTable& GetRuntimeInitCleanupTable();

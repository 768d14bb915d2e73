#pragma once
// A shader property name as one 32-bit index: names are strings in assets and scripts, indices
// everywhere else, and two names are the same property exactly when their indices are equal.
// One process-wide registry gives the indices. Names registered before the registry exists (by
// static initialisers) are queued and get their indices, in registration order, when the registry
// starts; until then the index holds -1. Any thread may register once the registry is live.

#include <cstdint>

struct FastPropertyName
{
    // -1: not initialised ("<noninit>").
    int32_t index = -1;

    // Gives this property the index of `name`, registering the name when it is new. Before the
    // registry exists the call is queued and `name` must stay valid until then (pass literals).
    void Init(const char* name);
    // The registered text, "<noninit>" for an index that names nothing.
    const char* GetName() const;
};

// True once the registry has started: names given at run time (not literals) may only be passed to
// Init then, since a queued name must outlive the queue.
bool IsFastPropertyNameRegistryLive();

// The registry's start-up and shutdown pair, run from the runtime initialisation table (order 0).
void InitializeFastPropertyNames();
void CleanupFastPropertyNames();

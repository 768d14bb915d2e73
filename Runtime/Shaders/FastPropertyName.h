#pragma once
// A shader property name as one 32-bit index: names are strings in assets and scripts, indices
// everywhere else, and two names are the same property exactly when their indices are equal.
//
// The top two bits of the index say where it points: 00 a user name (dense, in order of first
// registration), 01 a built-in vector, 10 a built-in matrix, 11 a built-in texture (the slot in the
// low 30 bits; the kinds are kBuiltinProperty* of BuiltinShaderParams.h), so that device code addresses built-in values without a
// lookup. -1 is no name ("<noninit>"). Indices differ from run to run: stored files hold the text.
//
// One process-wide registry gives the indices. Names registered before it exists (by static
// initialisers) are queued and get their indices, in registration order, when it starts; until then
// the index holds -1. Any thread may register and look up once the registry is live: lookups take
// the read side of its spin lock, a new name the write side. A name is never removed before
// shutdown, so returned texts stay valid until then.

#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

struct FastPropertyName
{
    // -1: not initialised ("<noninit>").
    int32_t index = -1;

    // Gives this property the index of `name`, registering the name when it is new; a name that is
    // no built-in always gets a user index, whatever the index held before. Before the registry
    // exists the call is queued and `name` must stay valid until then (pass literals).
    void Init(const char* name);
    // The registered text; "<noninit>" for an index that names nothing.
    const char* GetName() const;

    // Stored as a "FastPropertyName" node holding the text as "name" ("string"); reading registers
    // the text (the checked reader only when the text was stored).
    static const char* GetTypeName() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

inline bool operator==(FastPropertyName a, FastPropertyName b)
{
    return a.index == b.index;
}

// True once the registry has started: names given at run time (not literals) may only be passed to
// Init then, since a queued name must outlive the queue.
bool IsFastPropertyNameRegistryLive();

// The index FastPropertyName::Init would store, registering the name when it is new; -1 before the
// registry starts.
int32_t PropertyNameToIndex(const char* name);

// The standard CRC-32 of the name's bytes with the top four bits cleared: the key animated material
// properties are bound by.
uint32_t ComputePropertyNameHash(const char* name);
// The index of a registered name (built-in names only once they were looked up) whose hash is
// `hash`, or -1. Of two names with one hash, the one that sorts last by strcmp wins.
int32_t FindPropertyNameByHash(uint32_t hash);

// The registry's start-up and shutdown pair, run from the runtime initialisation table (order 0).
// Start-up builds the built-in parameter tables first and registers the queued names; shutdown frees
// the names, then the tables.
void InitializeFastPropertyNames();
void CleanupFastPropertyNames();

template<class TransferFunction>
void FastPropertyName::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsWriting)
    {
        InlineString text(GetName(), kMemTempAlloc);
        transfer.Transfer(text, "name");
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        InlineString text(kMemShader);
        transfer.Transfer(text, "name");
        if constexpr (requires { transfer.DidReadLastField(); })
        {
            if (!transfer.DidReadLastField())
                return;
        }
        // A text read before start-up could not outlive the queue: the index stays as it is.
        if (IsFastPropertyNameRegistryLive())
            Init(text.c_str());
    }
    else
    {
        InlineString text(kMemTempAlloc);
        transfer.Transfer(text, "name");
    }
}

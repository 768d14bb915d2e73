#pragma once
// The shared base of the caches that turn a vertex channel layout (32 bytes: stream, offset, format
// and dimension of each of the eight shader channels) into a device vertex declaration, once per
// layout. Lookups come from any thread that records draws: the committed entries are read without
// a lock, entries created since the last commit sit in a pending list under the mutex. The owner
// commits at points where no lookup runs (the device client at its render-jobs sync and in its
// destructor), and a subclass creates and releases the declarations.

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class VertexDeclaration;

class VertexDeclarationCache
{
public:
    enum { kKeySize = 32 };
    struct Key
    {
        uint8_t bytes[kKeySize];
    };

    VertexDeclarationCache();
    // Frees both lists without releasing their declarations: subclasses call ReleaseAll first.
    virtual ~VertexDeclarationCache();
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // The declaration of the layout, created through CreateDeclaration when neither list has it.
    virtual VertexDeclaration* GetOrCreate(const Key& key);
    // Moves every pending entry into the committed list (a key already committed keeps its value).
    void CommitPending();
    // Commits, then releases every committed declaration once in key order and empties both lists.
    void ReleaseAll();

    size_t GetCommittedCount() const { return m_Committed.size(); }
    size_t GetPendingCount() const { return m_Pending.size(); }

protected:
    virtual VertexDeclaration* CreateDeclaration(const Key& key) = 0;
    virtual void ReleaseDeclaration(VertexDeclaration* declaration) = 0;

private:
    struct Entry
    {
        Key key;
        VertexDeclaration* declaration;
    };
    // Sorted by memcmp of the keys.
    dynamic_array<Entry> m_Committed{kMemVertexData};
    dynamic_array<Entry> m_Pending{kMemVertexData};
    Mutex m_PendingMutex;
};

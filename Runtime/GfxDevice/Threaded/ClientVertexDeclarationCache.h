#pragma once
// The process-wide vertex-declaration cache of the device clients: its entries are client records
// handed out at once, whose real declarations the render thread (or a client without thread)
// creates on first use. The first client creates the cache, every further client adds a
// reference, and the last one destroys it, releasing every record.

#include "Runtime/GfxDevice/Threaded/GfxClientRecords.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <atomic>

class ClientVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ClientVertexDeclarationCache() = default;
    // Releases every record (committed and pending).
    ~ClientVertexDeclarationCache() override;

    std::atomic<int32_t> m_ReferenceCount{1};

protected:
    VertexDeclaration* CreateDeclaration(const Key& key) override;
    void ReleaseDeclaration(VertexDeclaration* declaration) override;
};

// Called by each client's construction and destruction (creation and destruction on the main thread).
void AcquireClientVertexDeclarationCache();
void ReleaseClientVertexDeclarationCache();
// The record of the 32-byte layout from the shared cache; null while no client exists.
ClientVertexDeclaration* GetClientVertexDeclaration(const void* channelLayout);
// Commits the entries created since the last commit; no lookup may run meanwhile.
void CommitClientVertexDeclarations();
// The shared cache, for tests; null while no client exists.
ClientVertexDeclarationCache* GetClientVertexDeclarationCache();

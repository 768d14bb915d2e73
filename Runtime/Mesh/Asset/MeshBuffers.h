#pragma once
// The device buffers a mesh draws from, in a reference-counted record that draw data holds as it
// holds the geometry: the mesh copies the record (the handles, not the buffers) before it changes
// it while someone else holds it. Releasing the buffers is the owner's call, never the destructor's.
//
// Created with one reference; the holder that drops the last one destroys it (label VertexData).
// Buffers are created and deleted through the calling thread's device, else the main one.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/VertexLayout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class VertexLayout;

struct MeshBufferStream
{
    GfxBuffer* buffer = nullptr;
    // The stride of the data written into the buffer.
    uint32_t stride = 0;
};

// The descriptor the last plain draw of a buffer record built (index buffer, streams, declaration),
// kept with what it was built from: draws of one mesh repeat the shader's channels, so a draw takes
// the descriptor it finds here instead of building it again. What it was built from is three words:
// the record's change count and the declaration caches' generation, the geometry record drawn with
// it, the channels asked for and the installed default channels. Render threads draw one record at
// once: a sequence count, odd while one of them writes, gives a reader a whole entry or a miss.
// Starts empty, also as a copy.
class MeshDrawEntryMemo
{
public:
    MeshDrawEntryMemo() = default;
    MeshDrawEntryMemo(const MeshDrawEntryMemo&) {}
    MeshDrawEntryMemo& operator=(const MeshDrawEntryMemo&) = delete;

    struct Key
    {
        uint64_t words[3];
    };

    // True, with out filled, when the entry was built from the key; out may be written either way.
    // The words go straight into out: gathered on the stack first, the copy out of them waited on
    // the stores that put them there.
    // The key comes as three values, not a Key: built on the stack, its words were read back
    // before the stores that wrote them had gone, which cost a node's draw a quarter of its time.
    bool Find(uint64_t key0, uint64_t key1, uint64_t key2, MeshDrawBuffers& out) const
    {
        const uint32_t seen = m_Sequence.load(std::memory_order_acquire);
        const bool sameKey = m_Key[0].load(std::memory_order_relaxed) == key0 &&
                             m_Key[1].load(std::memory_order_relaxed) == key1 &&
                             m_Key[2].load(std::memory_order_relaxed) == key2;
        if (!sameKey || (seen & 1u) != 0)
            return false;
        // The index buffer, the count, the first stream and the declaration, then the other streams
        // only when the count says they are read: most meshes have one. Unrolled: as a loop the copy
        // was a fifth of a node's draw.
#pragma GCC unroll 8
        for (int w = 0; w < kSecondStreamWord; ++w)
            CopyValueWord(w, out);
        CopyValueWord(kDeclarationWord, out);
        if (out.streamCount > 1)
        {
#pragma GCC unroll 8
            for (int w = kSecondStreamWord; w < kDeclarationWord; ++w)
                CopyValueWord(w, out);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        return m_Sequence.load(std::memory_order_relaxed) == seen && out.vertexDeclaration != nullptr;
    }

    // Keeps the descriptor built from the key; a descriptor without a declaration is not kept, and
    // a writer that meets another leaves the entry to it.
    void Remember(const Key& key, const MeshDrawBuffers& built) const;

private:
    // The descriptor's bytes, as words.
    enum
    {
        kValueWords = sizeof(MeshDrawBuffers) / sizeof(uint64_t),
        // Everything before the second stream: the index buffer, the count and the first stream.
        kSecondStreamWord = (offsetof(MeshDrawBuffers, streams) + sizeof(VertexStream)) / sizeof(uint64_t),
        kDeclarationWord = offsetof(MeshDrawBuffers, vertexDeclaration) / sizeof(uint64_t),
    };
    static_assert(sizeof(MeshDrawBuffers) % sizeof(uint64_t) == 0, "the descriptor is kept as whole words");
    static_assert((offsetof(MeshDrawBuffers, streams) + sizeof(VertexStream)) % sizeof(uint64_t) == 0 &&
                      offsetof(MeshDrawBuffers, vertexDeclaration) % sizeof(uint64_t) == 0 &&
                      offsetof(MeshDrawBuffers, vertexDeclaration) > offsetof(MeshDrawBuffers, streams),
                  "the second stream and the declaration start words, the declaration after the streams");
    void CopyValueWord(int w, MeshDrawBuffers& out) const
    {
        const uint64_t word = m_Value[w].load(std::memory_order_relaxed);
        memcpy(reinterpret_cast<char*>(&out) + w * sizeof(word), &word, sizeof(word));
    }
    mutable std::atomic<uint32_t> m_Sequence{0};
    mutable std::atomic<uint64_t> m_Key[3] = {};
    mutable std::atomic<uint64_t> m_Value[kValueWords] = {};
};

class MeshBuffers : public GfxSharedObject
{
public:
    MeshBuffers() = default;
    // The same handles, strides and layout as the source, with one reference.
    explicit MeshBuffers(const MeshBuffers& source);
    ~MeshBuffers() override = default;

    // Drops one reference; the last destroys the record (its buffers stay with the device).
    void Release();

    // Deletes the index buffer and every vertex buffer, clears the strides and the layout.
    void ReleaseAll();
    void ReleaseIndexBuffer();
    // Stream 0-3; others are ignored.
    void ReleaseVertexBuffer(int stream);
    void CreateIndexBuffer();
    // Bytes of every buffer present.
    size_t GetTotalSize() const;
    // Whoever writes the fields below, or the mesh's geometry these buffers are drawn with, calls
    // this, so that no draw takes a descriptor built from what they held before (the mutators above
    // call it themselves, the mesh before it writes its geometry).
    void NoteChanged() { m_ChangeCount.fetch_add(1, std::memory_order_relaxed); }
    uint32_t GetChangeCount() const { return m_ChangeCount.load(std::memory_order_relaxed); }

    GfxBuffer* indexBuffer = nullptr;
    MeshBufferStream streams[4];
    // The shared layout of the uploaded channels; null before the first vertex upload.
    VertexLayout* vertexLayout = nullptr;
    // The declaration the last draw of these buffers used: draws of one mesh repeat the layout
    // and the shader's channels, and a draw reads this record only through const references.
    mutable VertexDeclarationMemo declarationMemo;
    // The descriptor the last plain draw of these buffers built.
    MeshDrawEntryMemo drawEntry;

private:
    // Advanced while render threads may be drawing the record: the mesh's geometry changes in
    // place while the buffers are still shared.
    std::atomic<uint32_t> m_ChangeCount{0};
};

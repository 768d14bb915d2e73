#pragma once
// GL buffer objects of the OpenGL device. Every vertex, index, uniform and compute buffer is a
// DataBufferGLES handed out by the one BufferPoolGLES. Released buffers wait per usage kind for a
// request of similar size; a buffer the GPU may still read waits in a pending list until a fence
// (or, without fences, the frame count) shows that its frame has finished, so no write ever waits
// for the GPU and no storage is re-specified to orphan it. Buffers idle for long enough are deleted
// every tenth frame, large ones sooner.
//
// Device thread with the device's GL context current; nothing here locks.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class BufferPoolGLES;
class GLStateCache;

// Usage kinds 0..10: static, dynamic and streamed vertex data (0-2), vertex data written by the GPU
// (3), static, dynamic and streamed indices (4-6), 7 unused, uniform buffers (8), compute buffers
// (9), the shared atomic-counter buffer (10).
enum DataBufferUsage
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex,
    kDataBufferStreamVertex,
    kDataBufferGPUVertex,
    kDataBufferStaticIndex,
    kDataBufferDynamicIndex,
    kDataBufferStreamIndex,
    kDataBufferStaticOther,
    kDataBufferUniform,
    kDataBufferCompute,
    kDataBufferAtomicCounter,
    kDataBufferUsageCount
};

// The GL usage hint of a kind; a kind outside 0..10 prints "ERROR: Invalid DataBufferGLES usage: %d"
// and answers GL_DYNAMIC_DRAW.
uint32_t GetDataBufferUsageHint(int usage);
// The state cache's buffer-target index through which a kind is created and written (0 element
// array, 1 array, 2 copy write); callers pass kinds 0..10 only.
int GetDataBufferTarget(const GLStateCache& cache, int usage);

class DataBufferGLES
{
public:
    // Used by the pool only: no GL object yet unless zero-fill asks for storage at once.
    void Init(BufferPoolGLES* pool, int size, int usage, bool zeroFill);

    // Storage when there is none or when size exceeds the current size.
    void Reserve(int size);
    void AllocateStorage(int size, const void* data);
    // A whole-buffer upload into a buffer without storage specifies the storage with the data.
    void Upload(int offset, int size, const void* data);
    void* Map(int offset, int length, uint32_t access);
    void FlushMappedRange(int offset, int length);
    void Unmap();
    void CopyFrom(const DataBufferGLES& source, int sourceOffset, int offset, int size);

    void RecordWrite();
    // Inline: every draw records its buffers.
    void RecordUse();
    // True while the frame that last used the buffer may still run on the GPU.
    bool IsInFlight() const;
    // Gives the buffer back to its pool; the caller must not touch it afterwards.
    void Release();

    uint32_t GetName() const { return m_Name; }
    int GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    uint32_t GetUsageHint() const { return m_UsageHint; }
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetAllocationFrame() const { return m_AllocationFrame; }
    uint32_t GetWriteFrame() const { return m_WriteFrame; }
    uint32_t GetUseFrame() const { return m_UseFrame; }
    BufferPoolGLES* GetPool() const { return m_Pool; }

private:
    friend class BufferPoolGLES;
    GLStateCache& Cache() const;
    int Target() const;

    BufferPoolGLES* m_Pool;
    uint32_t m_Name;
    int32_t m_Size;
    int32_t m_Usage;
    uint32_t m_UsageHint;
    bool m_Allocated;
    bool m_MappedReadOnly;
    uint32_t m_AllocationFrame;
    uint32_t m_WriteFrame;
    uint32_t m_UseFrame;
};

class BufferPoolGLES
{
public:
    explicit BufferPoolGLES(GLStateCache& cache);
    ~BufferPoolGLES();
    BufferPoolGLES(const BufferPoolGLES&) = delete;
    BufferPoolGLES& operator=(const BufferPoolGLES&) = delete;

    // A free buffer of the kind at least size bytes and less than one and a half times that, else a
    // new one (GL storage only with zero-fill, otherwise on first write). Null for a negative size,
    // a kind outside 0..10 or when memory runs out.
    DataBufferGLES* Acquire(int size, int usage, bool zeroFill);
    // Free at once when the GPU is done with it, else pending.
    void Release(DataBufferGLES* buffer);
    // The per-frame step after a buffer swap: fences polled without waiting, frame advanced,
    // finished pending buffers freed, every tenth frame the idle ones collected.
    void AdvanceFrame();
    // After a context loss: frees every buffer object without GL calls (the names died with it).
    void Clear();
    // At device destruction: deletes the GL names of every pending and free buffer and frees them.
    void DeleteAll();

    uint32_t GetFrame() const { return m_Frame; }
    // Where the frame is kept, for a reader that compares it on every draw.
    const uint32_t* GetFrameCounter() const { return &m_Frame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    GLStateCache& GetCache() const { return m_Cache; }
    // The word the frame step raises kGLDirtyNewBufferFrame in (null: none), the device's.
    void SetFrameFlags(uint32_t* flags) { m_FrameFlags = flags; }
    const uint32_t* GetFrameFlags() const { return m_FrameFlags; }
    int GetPendingCount() const { return static_cast<int>(m_Pending.size()); }
    int GetFreeCount(int usage) const;
    int GetFenceCount() const { return static_cast<int>(m_Fences.size()); }

private:
    struct FreeEntry
    {
        int32_t size;
        DataBufferGLES* buffer;
    };
    struct Fence
    {
        void* sync;
        uint32_t frame;
    };

    static int SizeClassOf(int size);
    void InsertFree(DataBufferGLES* buffer);
    void Collect();
    void DestroyBuffer(DataBufferGLES* buffer, bool deleteName);

    GLStateCache& m_Cache;
    uint32_t* m_FrameFlags = nullptr;
    // Frame starts 4 ahead of the completed frame: without fences a buffer used in a frame is taken
    // as finished four swaps later.
    uint32_t m_Frame = 4;
    dynamic_array<DataBufferGLES*> m_Pending;
    // Per kind and size class, each class ordered by size with equal sizes in release order: a
    // release or reuse moves only its class's entries. A class is an eighth of a power of two
    // (sizes below 8 have one each), so that a class holds few buffers even when a kind's sizes
    // crowd into one power of two.
    enum
    {
        kSubClassBits = 3,
        kSizeClassCount = (32 - kSubClassBits) << kSubClassBits
    };
    dynamic_array<FreeEntry> m_Free[kDataBufferUsageCount][kSizeClassCount];
    dynamic_array<Fence> m_Fences;
    uint32_t m_CompletedFrame = 0;
};

inline void DataBufferGLES::RecordUse()
{
    m_UseFrame = m_Pool->GetFrame();
}

// The process-wide pool: made by CreateBufferPool for the device's state cache, freed by
// DestroyBufferPool (GL names deleted) at device destruction. Null in between.
BufferPoolGLES* CreateBufferPool(GLStateCache& cache);
BufferPoolGLES* GetBufferPool();
void DestroyBufferPool();
// The per-swap step of the process-wide pool; nothing while there is none.
void AdvanceBufferPoolFrame();

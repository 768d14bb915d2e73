#pragma once
// The process-wide pool of temporary render textures: rendering code asks for a texture by
// description for a few passes and hands it back; a free texture that matches exactly is reused,
// else a new one is made ("TempBuffer <n> <w>x<h>"), and free textures nobody asked for during the
// last maxAge frames are destroyed. Entries hold the textures, and each texture records its entry:
// the pool finds it without a lookup, and a texture destroyed behind the pool's back leaves the pool
// as it goes. Every entry is on the list of all entries for as long as the pool has its texture, and
// on the free list while free, so a steady Get/Release pair only moves an entry off and onto the
// free list; entries come from a fixed-size block pool, so such a pair allocates nothing.
//
// Main thread only; not locked.

#include <cstdint>

class MemoryPool;
class RenderTexture;

// Request flags.
enum : uint32_t
{
    kTempTextureCube = 1,
    // A script's request: the device surfaces are not made now, and a reused texture becomes the
    // script's and has its contents discarded.
    kTempTextureDeferCreation = 2,
    // The new texture's depth surface gets the creation option.
    kTempTextureCreationOption = 4,
};

// What a free texture must match to be handed out again: depth format, colour format (after the
// default-format substitution), dimension, sRGB, VR usage, sample count, the creation option and
// the size. Two descriptions match when every field is equal. The fields are packed into three
// words so that matching is three compares; nothing is lost: the 32-bit fields keep every bit, and
// the sample count (1, 2, 4 or 8) and dimension (2 or 4) are checked before a description is made.
class TempTextureDesc
{
public:
    TempTextureDesc(int32_t depth, int32_t format, int32_t dimension, bool sRGB, int32_t vrUsage, int32_t antiAliasing,
                    bool option, int32_t width, int32_t height)
        : m_Size(Pair(width, height)), m_Formats(Pair(depth, format)),
          m_Usage(Pair(vrUsage, static_cast<int32_t>(static_cast<uint32_t>(antiAliasing) |
                                                     static_cast<uint32_t>(dimension) << kDimensionShift |
                                                     static_cast<uint32_t>(sRGB) << kSRGBBit |
                                                     static_cast<uint32_t>(option) << kOptionBit)))
    {
    }

    int32_t GetWidth() const { return Low(m_Size); }
    int32_t GetHeight() const { return High(m_Size); }
    int32_t GetDepth() const { return Low(m_Formats); }
    int32_t GetFormat() const { return High(m_Formats); }
    int32_t GetVRUsage() const { return Low(m_Usage); }
    int32_t GetAntiAliasing() const { return High(m_Usage) & kAntiAliasingMask; }
    int32_t GetDimension() const { return (High(m_Usage) >> kDimensionShift) & kDimensionMask; }
    bool GetSRGB() const { return ((High(m_Usage) >> kSRGBBit) & 1) != 0; }
    bool GetOption() const { return ((High(m_Usage) >> kOptionBit) & 1) != 0; }

    bool operator==(const TempTextureDesc& other) const
    {
        // One branch instead of three: the scan compares a request against every free entry.
        return ((m_Size ^ other.m_Size) | (m_Formats ^ other.m_Formats) | (m_Usage ^ other.m_Usage)) == 0;
    }

private:
    // Sample counts up to 8 take four bits, dimensions up to 4 three.
    static constexpr uint32_t kAntiAliasingMask = 0xF;
    static constexpr int kDimensionShift = 4;
    static constexpr uint32_t kDimensionMask = 0x7;
    static constexpr int kSRGBBit = 7;
    static constexpr int kOptionBit = 8;

    static uint64_t Pair(int32_t low, int32_t high)
    {
        return static_cast<uint64_t>(static_cast<uint32_t>(low)) | static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32;
    }
    static int32_t Low(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair)); }
    static int32_t High(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair >> 32)); }

    uint64_t m_Size;
    uint64_t m_Formats;
    uint64_t m_Usage;
};

class TempRenderTexturePool
{
public:
    TempRenderTexturePool();
    ~TempRenderTexturePool();
    TempRenderTexturePool(const TempRenderTexturePool&) = delete;
    TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;

    // A free texture of the description or a new one; null for a sample count other than 1, 2, 4
    // or 8, a cube whose side is not a power of two or whose sides differ, or a size of 0 or less
    // without a current camera (or for a cube). readWrite 1 asks for linear reads and writes.
    // New or reused, the texture comes bilinear (or as its format allows), clamped, without
    // anisotropy or mip bias, whatever a caller set while it last had it.
    RenderTexture* Get(int width, int height, int depth, int format, uint32_t flags, int readWrite, int vrUsage,
                       int antiAliasing);
    // Back to the free list; a texture not in use logs "Attempting to release RenderTexture that
    // were not gotten as a temp buffer".
    void Release(RenderTexture* texture);
    // One frame: free textures older than maxAge frames are destroyed.
    void Update(int maxAge);
    // Destroys every temporary, in use or free.
    void DestroyAll();

    // The VR usage of requests that name none (scripts'): eye textures are not pooled unless asked.
    int32_t GetDefaultVRUsage() const { return 0; }
    int GetCreatedCount() const { return m_CreatedCount; }
    int GetFreeCount() const;
    // Both count by walking their lists (tests and tools ask, requests do not).
    int GetInUseCount() const;
    // A temporary being destroyed leaves the pool (RenderTexture calls it).
    void Forget(RenderTexture& texture);

private:
    // A texture's entry from the moment the pool has it: on the list of all entries throughout,
    // on the free list while free, so that a Get/Release pair moves it and copies nothing.
    struct FreeEntry
    {
        // Read by every scan of the free list, so together at the front.
        FreeEntry* next;
        TempTextureDesc desc;
        // Null once the texture was destroyed elsewhere while free; Update drops the entry.
        RenderTexture* texture;
        FreeEntry* previous;
        int32_t releaseFrame;
        bool inUse;
        FreeEntry* allPrevious;
        FreeEntry* allNext;
    };
    // Empties the bookkeeping and the textures' records of it, destroying nothing.
    void ForgetAll();

    // Takes the entry off the free list.
    void Detach(FreeEntry* entry);
    // Takes the entry off the list of all entries and gives it back to the block pool.
    void Drop(FreeEntry* entry);
    // A free entry: off both lists, back to the block pool, its texture's record of it cleared.
    void Unlink(FreeEntry* entry);
    // The rest of a reuse whose settings must be sent again or whose contents are discarded.
    RenderTexture* FinishReuse(RenderTexture& texture, uint32_t flags);
    // By value, so that a request that finds a free texture never stores its description.
    RenderTexture* Create(TempTextureDesc desc, uint32_t flags);

    // Oldest release first: the oldest matching texture is handed out again.
    FreeEntry* m_FreeFront;
    FreeEntry* m_FreeBack;
    // Newest first; in use or free.
    FreeEntry* m_AllFront;
    MemoryPool* m_FreeNodes;
    int32_t m_CreatedCount;
    int32_t m_Frame;
};

void CreateTempRenderTexturePool();
// Null before creation and after destruction.
TempRenderTexturePool* GetTempRenderTexturePool();
// Empties the bookkeeping without destroying textures and deletes the pool.
void DestroyTempRenderTexturePool();

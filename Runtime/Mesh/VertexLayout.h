#pragma once
// Vertex layouts: every distinct set of eight channel descriptors (the 32-byte layout key) gets one
// shared VertexLayout from the process-wide registry, MeshVertexFormatManager, so meshes, transient
// buffers and built-in draws with the same vertices share one object and its cache of device
// vertex declarations (one per set of channels a shader reads, and per second layout that adds
// streams of its own). Layouts are never removed before shutdown: a layout pointer stays valid for
// the whole run.
//
// The device layer lies above: it installs the hooks through which declarations are created and
// the channels it supplies defaults for are read. Without them no declaration is made (null) and
// no channel has a default. Missing channels with a default read two shared default streams of the
// device; the (kind, offset) table below says where, and AddDefaultChannelStreams in the device
// layer appends those streams in the same order as the declarations number them.
//
// Threads: GetDeviceDeclaration from any thread (a spin reader-writer lock per layout; the device
// call is made without it); FindOrCreateVertexLayout from any thread (the registry's mutex).

#include "Runtime/Mesh/VertexChannels.h"
#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class VertexDeclaration;
class MeshVertexFormatManager;

// --- What the device layer answers ---

struct VertexLayoutDeviceHooks
{
    // The declaration of the eight device channel entries, on the calling thread's device or, with
    // onRealDevice, on the real (render-thread) device; null when there is no device.
    VertexDeclaration* (*createDeclaration)(const VertexChannelLayout channels[kVertexChannelCount], bool onRealDevice);
    // The channels the device supplies default values for (the capabilities' default-channel mask).
    uint32_t (*getDefaultChannelMask)();
};

// Installs the hooks (null removes them); the structure must outlive its installation.
void SetVertexLayoutDeviceHooks(const VertexLayoutDeviceHooks* hooks);
// What SetVertexLayoutDeviceHooks installed.
extern std::atomic<const VertexLayoutDeviceHooks*> g_VertexLayoutDeviceHooks;
// The installed default-channel mask; 0 without hooks. Inline: every mesh draw asks.
inline uint32_t GetDefaultVertexChannelMask()
{
    const VertexLayoutDeviceHooks* hooks = g_VertexLayoutDeviceHooks.load(std::memory_order_acquire);
    return hooks != nullptr && hooks->getDefaultChannelMask != nullptr ? hooks->getDefaultChannelMask() : 0u;
}

// --- Default streams ---

// The two shared default streams of a device, 8 bytes a vertex: kind A holds four bytes 255 (white)
// then four bytes 0; kind B the normal (0, 0, 1, 0) then the tangent (1, 0, 0, 0) as normalised
// bytes. The kinds are the device's default-buffer indices.
enum
{
    kDefaultStreamKindA = 0,
    kDefaultStreamKindB = 1,
    kDefaultStreamKindCount = 2,
    kDefaultStreamStride = 8,
};

// Where a missing channel reads its default: position, colour and texture coordinates from kind A
// (offset 4, colour 0), normal and tangent from kind B (offset 0 and 4). Read as UNorm8 x 4.
struct DefaultChannelSource
{
    uint8_t kind;
    uint8_t offset;
};
DefaultChannelSource GetDefaultChannelSource(int channel);

// The stream index of a default kind: the first time a kind is needed it takes nextStream, which
// then advances, so the first kind needed in channel order has the lower index. streamOfKind
// starts as {-1, -1}. Declarations and draw stream lists both number default streams through it.
inline int TakeDefaultChannelStream(int kind, int streamOfKind[kDefaultStreamKindCount], int& nextStream)
{
    if (streamOfKind[kind] < 0)
        streamOfKind[kind] = nextStream++;
    return streamOfKind[kind];
}

// --- Layouts ---

class VertexLayout
{
public:
    // The four texture-coordinate channels, which a declaration always keeps: a shader reading more
    // sets than the mesh has reads the last one present again.
    static constexpr uint32_t kTexCoordChannels = 0x78;

    // The mask is computed from the descriptors' dimensions; the declaration cache starts empty.
    VertexLayout(uint32_t id, const VertexChannelLayout channels[kVertexChannelCount], bool onRealDevice);
    // Copies id, channels and cache; the copy's lock starts free.
    VertexLayout(const VertexLayout& other);
    VertexLayout& operator=(const VertexLayout&) = delete;
    // Frees the cache, not the declarations (the device owns them).
    ~VertexLayout();

    // The declaration for the channels a shader reads (reduced to the channels this layout has,
    // those with a device default and the texture coordinates), with the second layout's streams
    // after this one's; created once through the device and then cached. Null without a device.
    VertexDeclaration* GetDeviceDeclaration(uint32_t requestedChannels, const VertexLayout* second);
    // The same for a request already reduced with the default-channel mask the caller read.
    VertexDeclaration* GetDeviceDeclarationOfReducedMask(uint32_t channelMask, const VertexLayout* second);
    // The request reduced as GetDeviceDeclaration reduces it, for a default-channel mask read once.
    uint32_t ReduceRequestedChannels(uint32_t requestedChannels, uint32_t defaultChannelMask) const
    {
        return requestedChannels & (m_ChannelMask | defaultChannelMask | kTexCoordChannels);
    }
    // Builds the eight device entries for the mask and asks the device; nothing is cached.
    VertexDeclaration* CreateDeviceDeclaration(uint32_t channelMask, const VertexLayout* second) const;
    // The eight device entries CreateDeviceDeclaration hands the device.
    void BuildDeviceChannels(uint32_t channelMask, const VertexLayout* second,
                             VertexChannelLayout outChannels[kVertexChannelCount]) const;
    // 1 + the largest stream index of a present channel; 1 without channels.
    int GetStreamCount() const;
    // Empties the cache without releasing its declarations.
    void ClearDeclarationCache();

    uint32_t GetID() const { return m_ID; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const VertexChannelLayout* GetChannels() const { return m_Channels; }
    bool UsesRealDevice() const { return m_UseRealDevice; }
    size_t GetDeclarationCacheSize() const { return m_DeclarationCache.size(); }

private:
    // Sorted by (second layout id, channel mask), both unsigned.
    struct CacheEntry
    {
        uint32_t channelMask;
        uint32_t secondLayoutID;
        VertexDeclaration* declaration;
    };
    const CacheEntry* LowerBound(uint64_t key) const;
    const CacheEntry* FindCacheEntry(uint32_t secondLayoutID, uint32_t channelMask) const;
    // The miss: made without the lock, then inserted under the writer's lock.
    [[gnu::noinline]] VertexDeclaration* CreateAndCacheDeclaration(uint32_t channelMask, const VertexLayout* second);

    uint32_t m_ID;
    uint32_t m_ChannelMask;
    VertexChannelLayout m_Channels[kVertexChannelCount];
    dynamic_array<CacheEntry> m_DeclarationCache{kMemGeometry};
    ReadWriteSpinLock m_CacheLock;
    // Declarations come from the real device even when the calling thread has a device of its own.
    bool m_UseRealDevice;
};

// --- The registry ---

// Null before the runtime initialisation pass created it and after the cleanup pass destroyed it.
MeshVertexFormatManager* GetVertexLayoutRegistry();
// The registry's life (the initialisation table's entry calls these; tests make their own).
MeshVertexFormatManager* CreateMeshVertexFormatManager();
void DestroyMeshVertexFormatManager(MeshVertexFormatManager* registry);

// One declaration remembered by a holder that draws through the same layout again and again (a
// mesh's device buffers), so that a repeated draw skips the layout's lock and search. It answers
// only for the layout, second layout and reduced channel mask it was filled for, and only while no
// declaration cache has been emptied or layout destroyed since: the device may have freed what it
// held. Readers and the filler may run on any threads at once; a reader that meets a fill in
// progress, and a filler that meets another, go to the layout instead. Starts empty, also as a copy.
class VertexDeclarationMemo
{
public:
    VertexDeclarationMemo() = default;
    VertexDeclarationMemo(const VertexDeclarationMemo&) {}
    VertexDeclarationMemo& operator=(const VertexDeclarationMemo&) = delete;

    // The layout's GetDeviceDeclaration for the request, with defaultChannelMask the installed
    // default-channel mask the caller read for this draw.
    VertexDeclaration* Get(VertexLayout& layout, uint32_t requestedChannels, uint32_t defaultChannelMask,
                           const VertexLayout* second)
    {
        const uint32_t channelMask = layout.ReduceRequestedChannels(requestedChannels, defaultChannelMask);
        // Read before the look-up, so that a cache emptied while it runs leaves the memo stale.
        const uint32_t generation = s_Generation.load(std::memory_order_acquire);
        const uint32_t seen = m_Sequence.load(std::memory_order_acquire);
        if ((seen & 1u) == 0)
        {
            const VertexLayout* memoLayout = m_Layout.load(std::memory_order_relaxed);
            const VertexLayout* memoSecond = m_Second.load(std::memory_order_relaxed);
            const uint32_t memoMask = m_ChannelMask.load(std::memory_order_relaxed);
            const uint32_t memoGeneration = m_Generation.load(std::memory_order_relaxed);
            VertexDeclaration* declaration = m_Declaration.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (m_Sequence.load(std::memory_order_relaxed) == seen && memoLayout == &layout && memoSecond == second &&
                memoMask == channelMask && memoGeneration == generation && declaration != nullptr)
                return declaration;
        }
        return LookUpAndRemember(layout, channelMask, second, generation);
    }

    // Makes every memo stale: a declaration cache was emptied or a layout destroyed.
    static void ForgetAll() { s_Generation.fetch_add(1, std::memory_order_acq_rel); }
    // Advanced by each ForgetAll: a holder remembering a declaration of its own stores the value
    // read before its look-up and trusts it only while the value is unchanged.
    static uint32_t Generation() { return s_Generation.load(std::memory_order_acquire); }

private:
    [[gnu::noinline]] VertexDeclaration* LookUpAndRemember(VertexLayout& layout, uint32_t channelMask,
                                                           const VertexLayout* second, uint32_t generation);

    // Advanced by ForgetAll: a memo filled before it holds a declaration the device may have freed,
    // or a layout address another layout may now have.
    static std::atomic<uint32_t> s_Generation;
    // Even while the fields below are stable, odd while one filler writes them.
    std::atomic<uint32_t> m_Sequence{0};
    std::atomic<uint32_t> m_ChannelMask{0};
    std::atomic<uint32_t> m_Generation{0};
    std::atomic<const VertexLayout*> m_Layout{nullptr};
    std::atomic<const VertexLayout*> m_Second{nullptr};
    std::atomic<VertexDeclaration*> m_Declaration{nullptr};
};

// The layout with that key; a miss inserts one with the next id (the first is 1). Null for a null
// registry.
VertexLayout* FindOrCreateVertexLayout(MeshVertexFormatManager* registry,
                                       const VertexChannelLayout channels[kVertexChannelCount]);
// The layout of the mask in the default formats, every channel in stream 0 packed in order.
VertexLayout* FindOrCreateVertexLayoutForMask(MeshVertexFormatManager* registry, uint32_t channelMask);
// Empties every layout's declaration cache (the declarations are not released).
void ClearDeclarationCaches(MeshVertexFormatManager* registry);

// --- Per-stream type descriptions ---

// One channel's format and dimension as one code: 0 none, 1-4 float x 1-4, 5 half x 2, 6 half x 4,
// 7 UNorm8 x 4.
enum VertexDataType : uint8_t
{
    kVertexDataTypeNone = 0,
    kVertexDataTypeFloat1 = 1,
    kVertexDataTypeFloat2 = 2,
    kVertexDataTypeFloat3 = 3,
    kVertexDataTypeFloat4 = 4,
    kVertexDataTypeHalf2 = 5,
    kVertexDataTypeHalf4 = 6,
    kVertexDataTypeByte4 = 7,
    kVertexDataTypeCount = 8,
};

// (0, 0) and "Unknown VertexDataType" for a code above 7.
VertexChannelFormatInfo VertexDataTypeToFormat(uint32_t code);
// 0 and "Format does not match a VertexDataType" for a pair no code names (float with dimension 0
// is code 0 without a message).
uint8_t FormatToVertexDataType(uint8_t format, uint8_t dimension);
// Per-stream channel masks and per-channel formats from up to four streams of eight codes each
// (the outputs are cleared first). False, with the message, for a stream count outside 1-4, an
// unknown code, a channel in two streams ("Channel was already defined in another vertex stream:
// normal"), or positions that are not float x 3 or x 4.
bool BuildLayoutFromStreamTypes(const uint8_t streamTypes[][kVertexChannelCount], int streamCount,
                                uint32_t outStreamMasks[4], VertexChannelFormatInfo outFormats[kVertexChannelCount]);
// The codes of a layout, each present channel at [its stream][the channel]; the stream count is 1
// + the largest stream index of a present channel, 0 without channels. Channels of streams past 3
// are left out.
void GetStreamTypesFromLayout(const VertexChannelLayout channels[kVertexChannelCount],
                              uint8_t outStreamTypes[4][kVertexChannelCount], int& outStreamCount);

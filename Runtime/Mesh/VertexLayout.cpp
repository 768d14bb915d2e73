#include "Runtime/Mesh/VertexLayout.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
// Every text the layouts report.
const char kUnknownVertexDataType[] = "Unknown VertexDataType";
const char kFormatWithoutVertexDataType[] = "Format does not match a VertexDataType";
const char kInvalidStreamCount[] = "Invalid number of vertex streams";
const char kChannelInTwoStreamsFormat[] = "Channel was already defined in another vertex stream: %s";
const char kPositionsNotFloat[] = "Vertex layout requires Float3 or Float4 positions";
const char* const kLayoutChannelNames[kVertexChannelCount] = {"vertex",    "normal",    "color",     "texcoord",
                                                              "texcoord1", "texcoord2", "texcoord3", "tangent"};

void ReportLayoutError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

constexpr DefaultChannelSource kDefaultChannelSources[kVertexChannelCount] = {
    {kDefaultStreamKindA, 4}, {kDefaultStreamKindB, 0}, {kDefaultStreamKindA, 0}, {kDefaultStreamKindA, 4},
    {kDefaultStreamKindA, 4}, {kDefaultStreamKindA, 4}, {kDefaultStreamKindA, 4}, {kDefaultStreamKindB, 4},
};

constexpr VertexChannelFormatInfo kVertexDataTypeFormats[kVertexDataTypeCount] = {
    {kVertexFormatFloat, 0},   {kVertexFormatFloat, 1},   {kVertexFormatFloat, 2},  {kVertexFormatFloat, 3},
    {kVertexFormatFloat, 4},   {kVertexFormatFloat16, 2}, {kVertexFormatFloat16, 4}, {kVertexFormatUNorm8, 4},
};

uint32_t MaskOfChannels(const VertexChannelLayout channels[kVertexChannelCount])
{
    uint32_t mask = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
        mask |= channels[c].dimension != 0 ? 1u << c : 0u;
    return mask;
}

int StreamCountOf(const VertexChannelLayout channels[kVertexChannelCount])
{
    int largest = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (channels[c].dimension != 0 && channels[c].stream > largest)
            largest = channels[c].stream;
    }
    return largest + 1;
}

bool IsChannelPresent(const VertexChannelLayout& channel)
{
    return channel.dimension != 0;
}
} // namespace

// --- Device hooks and default streams ---

std::atomic<const VertexLayoutDeviceHooks*> g_VertexLayoutDeviceHooks{nullptr};

void SetVertexLayoutDeviceHooks(const VertexLayoutDeviceHooks* hooks)
{
    g_VertexLayoutDeviceHooks.store(hooks, std::memory_order_release);
}


DefaultChannelSource GetDefaultChannelSource(int channel)
{
    return kDefaultChannelSources[channel];
}

// --- Layouts ---

VertexLayout::VertexLayout(uint32_t id, const VertexChannelLayout channels[kVertexChannelCount], bool onRealDevice)
    : m_ID(id), m_ChannelMask(MaskOfChannels(channels)), m_UseRealDevice(onRealDevice)
{
    memcpy(m_Channels, channels, sizeof(m_Channels));
}

VertexLayout::VertexLayout(const VertexLayout& other)
    : m_ID(other.m_ID), m_ChannelMask(other.m_ChannelMask), m_DeclarationCache(other.m_DeclarationCache),
      m_UseRealDevice(other.m_UseRealDevice)
{
    memcpy(m_Channels, other.m_Channels, sizeof(m_Channels));
}

VertexLayout::~VertexLayout()
{
    // A memo may still name this address, which a later layout can take.
    VertexDeclarationMemo::ForgetAll();
}

int VertexLayout::GetStreamCount() const
{
    return StreamCountOf(m_Channels);
}

namespace
{
// The cache order, (second layout id, channel mask), as one number.
inline uint64_t CacheKey(uint32_t secondLayoutID, uint32_t channelMask)
{
    return static_cast<uint64_t>(secondLayoutID) << 32 | channelMask;
}
} // namespace

inline const VertexLayout::CacheEntry* VertexLayout::LowerBound(uint64_t key) const
{
    const CacheEntry* first = m_DeclarationCache.data();
    size_t count = m_DeclarationCache.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (CacheKey(first[half].secondLayoutID, first[half].channelMask) < key)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

inline const VertexLayout::CacheEntry* VertexLayout::FindCacheEntry(uint32_t secondLayoutID, uint32_t channelMask) const
{
    const CacheEntry* found = LowerBound(CacheKey(secondLayoutID, channelMask));
    if (found != m_DeclarationCache.end() && found->secondLayoutID == secondLayoutID && found->channelMask == channelMask)
        return found;
    return nullptr;
}

VertexDeclaration* VertexLayout::GetDeviceDeclaration(uint32_t requestedChannels, const VertexLayout* second)
{
    return GetDeviceDeclarationOfReducedMask(ReduceRequestedChannels(requestedChannels, GetDefaultVertexChannelMask()),
                                             second);
}

VertexDeclaration* VertexLayout::GetDeviceDeclarationOfReducedMask(uint32_t channelMask, const VertexLayout* second)
{
    const uint32_t secondID = second != nullptr ? second->m_ID : 0;
    // Every draw comes here: the hit is a shared lock, a binary search and the release.
    m_CacheLock.ReadLock();
    if (const CacheEntry* hit = FindCacheEntry(secondID, channelMask))
    {
        VertexDeclaration* declaration = hit->declaration;
        m_CacheLock.ReadUnlock();
        return declaration;
    }
    m_CacheLock.ReadUnlock();
    return CreateAndCacheDeclaration(channelMask, second);
}

VertexDeclaration* VertexLayout::CreateAndCacheDeclaration(uint32_t channelMask, const VertexLayout* second)
{
    const uint32_t secondID = second != nullptr ? second->m_ID : 0;
    // The device call may block (a threaded device waits for its worker): no lock is held.
    VertexDeclaration* created = CreateDeviceDeclaration(channelMask, second);
    // Nothing is cached while no device answers: one made later must not be hidden by a null.
    if (created == nullptr)
        return nullptr;
    ReadWriteSpinLock::AutoWriteLock lock(m_CacheLock);
    // Another thread may have created the same declaration meanwhile: its entry stays, and this
    // caller uses the one it made.
    if (FindCacheEntry(secondID, channelMask) == nullptr)
        m_DeclarationCache.insert(LowerBound(CacheKey(secondID, channelMask)), CacheEntry{channelMask, secondID, created});
    return created;
}

void VertexLayout::BuildDeviceChannels(uint32_t channelMask, const VertexLayout* second,
                                       VertexChannelLayout outChannels[kVertexChannelCount]) const
{
    const int firstFreeStream = GetStreamCount();
    VertexChannelLayout shifted[kVertexChannelCount] = {};
    int nextStream = firstFreeStream;
    if (second != nullptr)
    {
        memcpy(shifted, second->m_Channels, sizeof(shifted));
        for (VertexChannelLayout& channel : shifted)
        {
            if (IsChannelPresent(channel))
                channel.stream = static_cast<uint8_t>(channel.stream + firstFreeStream);
        }
        nextStream = firstFreeStream + second->GetStreamCount();
    }
    auto sourceOf = [&](int c) -> const VertexChannelLayout* {
        if (IsChannelPresent(shifted[c]))
            return &shifted[c];
        if (IsChannelPresent(m_Channels[c]))
            return &m_Channels[c];
        return nullptr;
    };

    const uint32_t defaultMask = GetDefaultVertexChannelMask();
    int streamOfKind[kDefaultStreamKindCount] = {-1, -1};
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        outChannels[c] = VertexChannelLayout{0, 0, 0, 0};
        if ((channelMask & (1u << c)) == 0)
            continue;
        const VertexChannelLayout* source = sourceOf(c);
        // A shader reading more coordinate sets than the vertices have reads the last one again.
        for (int lower = c - 1; source == nullptr && c > kVertexChannelTexCoord0 && c <= kVertexChannelTexCoord3 &&
                                lower >= kVertexChannelTexCoord0;
             --lower)
            source = sourceOf(lower);
        if (source != nullptr)
        {
            outChannels[c] = *source;
            continue;
        }
        if ((defaultMask & (1u << c)) == 0)
            continue;
        const DefaultChannelSource fallback = kDefaultChannelSources[c];
        const int stream = TakeDefaultChannelStream(fallback.kind, streamOfKind, nextStream);
        outChannels[c] = VertexChannelLayout{static_cast<uint8_t>(stream), fallback.offset, kVertexFormatUNorm8, 4};
    }
}

VertexDeclaration* VertexLayout::CreateDeviceDeclaration(uint32_t channelMask, const VertexLayout* second) const
{
    const VertexLayoutDeviceHooks* hooks = g_VertexLayoutDeviceHooks.load(std::memory_order_acquire);
    if (hooks == nullptr || hooks->createDeclaration == nullptr)
        return nullptr;
    VertexChannelLayout channels[kVertexChannelCount];
    BuildDeviceChannels(channelMask, second, channels);
    return hooks->createDeclaration(channels, m_UseRealDevice);
}

void VertexLayout::ClearDeclarationCache()
{
    ReadWriteSpinLock::AutoWriteLock lock(m_CacheLock);
    m_DeclarationCache.clear();
    VertexDeclarationMemo::ForgetAll();
}

// --- Declaration memos ---

std::atomic<uint32_t> VertexDeclarationMemo::s_Generation{0};

VertexDeclaration* VertexDeclarationMemo::LookUpAndRemember(VertexLayout& layout, uint32_t channelMask,
                                                            const VertexLayout* second, uint32_t generation)
{
    VertexDeclaration* declaration = layout.GetDeviceDeclarationOfReducedMask(channelMask, second);
    // Null is not remembered, as the layout's cache does not keep it.
    if (declaration == nullptr)
        return nullptr;
    uint32_t expected = m_Sequence.load(std::memory_order_relaxed);
    if ((expected & 1u) != 0 ||
        !m_Sequence.compare_exchange_strong(expected, expected + 1, std::memory_order_acquire, std::memory_order_relaxed))
        return declaration;
    std::atomic_thread_fence(std::memory_order_release);
    m_Layout.store(&layout, std::memory_order_relaxed);
    m_Second.store(second, std::memory_order_relaxed);
    m_ChannelMask.store(channelMask, std::memory_order_relaxed);
    m_Generation.store(generation, std::memory_order_relaxed);
    m_Declaration.store(declaration, std::memory_order_relaxed);
    m_Sequence.store(expected + 2, std::memory_order_release);
    return declaration;
}

// --- The registry ---

class MeshVertexFormatManager
{
public:
    ~MeshVertexFormatManager()
    {
        for (VertexLayout* layout : m_Layouts)
            ZANTH_DELETE(layout, kMemGeometry);
    }

    VertexLayout* FindOrCreate(const VertexChannelLayout channels[kVertexChannelCount])
    {
        Mutex::AutoLock lock(m_Mutex);
        VertexLayout** position =
            std::lower_bound(m_Layouts.begin(), m_Layouts.end(), channels, [](const VertexLayout* layout, const void* key) {
                return memcmp(layout->GetChannels(), key, kLayoutKeySize) < 0;
            });
        if (position != m_Layouts.end() && memcmp((*position)->GetChannels(), channels, kLayoutKeySize) == 0)
            return *position;
        VertexLayout* created = ZANTH_NEW(VertexLayout, kMemGeometry)(++m_LastID, channels, false);
        m_Layouts.insert(position, created);
        return created;
    }

    void ClearDeclarationCaches()
    {
        Mutex::AutoLock lock(m_Mutex);
        for (VertexLayout* layout : m_Layouts)
            layout->ClearDeclarationCache();
    }

private:
    static const size_t kLayoutKeySize = sizeof(VertexChannelLayout) * kVertexChannelCount;

    // Ordered by the bytes of their keys; ids are never reused.
    dynamic_array<VertexLayout*> m_Layouts{kMemGeometry};
    uint32_t m_LastID = 0;
    Mutex m_Mutex;
};

namespace
{
MeshVertexFormatManager* g_VertexLayoutRegistry = nullptr;

void CreateVertexLayoutRegistry(void*)
{
    if (g_VertexLayoutRegistry == nullptr)
        g_VertexLayoutRegistry = CreateMeshVertexFormatManager();
}

void DestroyVertexLayoutRegistry(void*)
{
    DestroyMeshVertexFormatManager(g_VertexLayoutRegistry);
    g_VertexLayoutRegistry = nullptr;
}

RuntimeInitCleanupRegistrar g_VertexLayoutRegistryRegistrar(CreateVertexLayoutRegistry, DestroyVertexLayoutRegistry,
                                                             0, nullptr);
} // namespace

MeshVertexFormatManager* GetVertexLayoutRegistry()
{
    return g_VertexLayoutRegistry;
}

MeshVertexFormatManager* CreateMeshVertexFormatManager()
{
    return ZANTH_NEW(MeshVertexFormatManager, kMemDefault)();
}

void DestroyMeshVertexFormatManager(MeshVertexFormatManager* registry)
{
    ZANTH_DELETE(registry, kMemDefault);
}

VertexLayout* FindOrCreateVertexLayout(MeshVertexFormatManager* registry,
                                       const VertexChannelLayout channels[kVertexChannelCount])
{
    return registry != nullptr ? registry->FindOrCreate(channels) : nullptr;
}

VertexLayout* FindOrCreateVertexLayoutForMask(MeshVertexFormatManager* registry, uint32_t channelMask)
{
    VertexChannelLayout channels[kVertexChannelCount] = {};
    BuildChannelLayout(channelMask, GetDefaultVertexChannelFormats(), channels);
    return FindOrCreateVertexLayout(registry, channels);
}

void ClearDeclarationCaches(MeshVertexFormatManager* registry)
{
    if (registry != nullptr)
        registry->ClearDeclarationCaches();
}

// --- Per-stream type descriptions ---

VertexChannelFormatInfo VertexDataTypeToFormat(uint32_t code)
{
    if (code >= kVertexDataTypeCount)
    {
        ReportLayoutError(kUnknownVertexDataType);
        return VertexChannelFormatInfo{0, 0};
    }
    return kVertexDataTypeFormats[code];
}

uint8_t FormatToVertexDataType(uint8_t format, uint8_t dimension)
{
    if (format == kVertexFormatFloat && dimension <= 4)
        return dimension;
    if (format == kVertexFormatFloat16 && (dimension == 2 || dimension == 4))
        return dimension == 2 ? kVertexDataTypeHalf2 : kVertexDataTypeHalf4;
    if (format == kVertexFormatUNorm8)
        return kVertexDataTypeByte4;
    ReportLayoutError(kFormatWithoutVertexDataType);
    return kVertexDataTypeNone;
}

bool BuildLayoutFromStreamTypes(const uint8_t streamTypes[][kVertexChannelCount], int streamCount,
                                uint32_t outStreamMasks[4], VertexChannelFormatInfo outFormats[kVertexChannelCount])
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        outStreamMasks[s] = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
        outFormats[c] = VertexChannelFormatInfo{0, 0};
    if (streamCount < 1 || streamCount > kMaxVertexStreams)
    {
        ReportLayoutError(kInvalidStreamCount);
        return false;
    }
    for (int s = 0; s < streamCount; ++s)
    {
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            const uint8_t code = streamTypes[s][c];
            if (code == kVertexDataTypeNone)
                continue;
            if (outFormats[c].dimension != 0)
            {
                char message[128];
                snprintf(message, sizeof(message), kChannelInTwoStreamsFormat, kLayoutChannelNames[c]);
                ReportLayoutError(message);
                return false;
            }
            // An unknown code names no format: the description cannot be built.
            if (code >= kVertexDataTypeCount)
            {
                ReportLayoutError(kUnknownVertexDataType);
                return false;
            }
            outStreamMasks[s] |= 1u << c;
            outFormats[c] = kVertexDataTypeFormats[code];
        }
    }
    const VertexChannelFormatInfo position = outFormats[kVertexChannelVertex];
    if (position.format != kVertexFormatFloat || (position.dimension != 3 && position.dimension != 4))
    {
        ReportLayoutError(kPositionsNotFloat);
        return false;
    }
    return true;
}

void GetStreamTypesFromLayout(const VertexChannelLayout channels[kVertexChannelCount],
                              uint8_t outStreamTypes[4][kVertexChannelCount], int& outStreamCount)
{
    outStreamCount = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const VertexChannelLayout& channel = channels[c];
        if (!IsChannelPresent(channel) || channel.stream >= kMaxVertexStreams)
            continue;
        outStreamTypes[channel.stream][c] = FormatToVertexDataType(channel.format, channel.dimension);
        outStreamCount = std::max(outStreamCount, channel.stream + 1);
    }
}

#include "Platform/GIKit/GIKitInternal.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace GIKit
{
namespace
{
std::atomic<AnsiAllocator*> gKitAllocator{nullptr};
std::atomic<LogHandler> gKitLogHandler{nullptr};

const char* const kSetGpuTextureMessage = "SetGpuTexture: incompatible texture format";

template<class T>
void SwapRecords(void* data, size_t bytes)
{
    // Every record of the kit is a run of 32-bit words, so swapping word by word serves them all.
    static_assert(sizeof(T) % 4 == 0, "kit records are made of 32-bit words");
    uint8_t* p = static_cast<uint8_t*>(data);
    for (size_t i = 0; i + 4 <= bytes; i += 4)
    {
        const uint8_t a = p[i], b = p[i + 1];
        p[i] = p[i + 3];
        p[i + 1] = p[i + 2];
        p[i + 2] = b;
        p[i + 3] = a;
    }
}

void SwapBlocks(DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
        if (blocks[i].m_Data != nullptr && blocks[i].m_Length > 0)
            SwapRecords<int32_t>(blocks[i].m_Data, static_cast<size_t>(blocks[i].m_Length));
}

void FreeBlocks(DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (blocks[i].m_Data != nullptr)
            GIKIT_FREE(blocks[i].m_Data, "block->m_Data");
        blocks[i].m_Data = nullptr;
    }
}

void ClearBlocks(DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
        blocks[i] = DataBlock{nullptr, 0, 0, 0};
}

// The first index whose value is not below `value` in a sorted run.
int32_t LowerBoundU64(const uint64_t* values, int32_t count, uint64_t value)
{
    int32_t lo = 0, hi = count;
    while (lo < hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (values[mid] < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const InputHeaderRecord* InputHeader(const InputWorkspace* workspace)
{
    return workspace == nullptr ? nullptr : BlockRecords<InputHeaderRecord>(workspace->m_Blocks[0], kBlockInputHeader, 1);
}
} // namespace

// ---- Memory and log ----

AnsiAllocator::AnsiAllocator(int memoryLabel) : m_Label(memoryLabel), m_Live(0) {}

AnsiAllocator::~AnsiAllocator() {}

void* AnsiAllocator::AllocateAligned(size_t size, size_t alignment, const char* file, int line, const char*)
{
    void* p = MallocWithLabel(size == 0 ? 1 : size, alignment < 16 ? 16 : alignment, static_cast<MemoryLabel>(m_Label),
                              kAllocateOptionReturnNullIfOutOfMemory, file, line);
    if (p != nullptr)
        __atomic_add_fetch(&m_Live, 1, __ATOMIC_RELAXED);
    return p;
}

void AnsiAllocator::FreeAligned(void* p, const char*, int, const char*)
{
    if (p == nullptr)
        return;
    FreeWithLabel(p, static_cast<MemoryLabel>(m_Label));
    __atomic_sub_fetch(&m_Live, 1, __ATOMIC_RELAXED);
}

int64_t AnsiAllocator::GetLiveAllocationCount() const
{
    return __atomic_load_n(&m_Live, __ATOMIC_RELAXED);
}

void SetAllocator(AnsiAllocator* allocator)
{
    gKitAllocator.store(allocator, std::memory_order_release);
}

AnsiAllocator* GetAllocator()
{
    return gKitAllocator.load(std::memory_order_acquire);
}

void* GeoAlignedMalloc(size_t size, size_t alignment, const char* file, int line, const char* description)
{
    AnsiAllocator* allocator = GetAllocator();
    return allocator == nullptr ? nullptr : allocator->AllocateAligned(size, alignment, file, line, description);
}

void GeoAlignedFree(void* p, const char* file, int line, const char* description)
{
    AnsiAllocator* allocator = GetAllocator();
    if (allocator != nullptr && p != nullptr)
        allocator->FreeAligned(p, file, line, description);
}

void SetLogHandler(LogHandler handler)
{
    gKitLogHandler.store(handler, std::memory_order_release);
}

void GeoLog(int level, const char* message)
{
    LogHandler handler = gKitLogHandler.load(std::memory_order_acquire);
    if (handler != nullptr)
        handler(level, message);
    else
        std::fprintf(stderr, "%s\n", message);
}

// ---- Structures ----

GeoGuid GuidFromBytes(const uint8_t bytes[16])
{
    GeoGuid guid;
    std::memcpy(&guid.a, bytes, 8);
    std::memcpy(&guid.b, bytes + 8, 8);
    return guid;
}

int32_t LowerBoundGuid(const KitArray<GeoGuid>& items, GeoGuid guid)
{
    int32_t lo = 0, hi = items.Size();
    while (lo < hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (items[mid] < guid)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

RadSystemCore::RadSystemCore()
{
    std::memset(m_Fixed, 0, sizeof(m_Fixed));
    ClearBlocks(m_Blocks, 3);
}

RadProbeSetCore::RadProbeSetCore()
{
    std::memset(m_Fixed, 0, sizeof(m_Fixed));
    ClearBlocks(m_Blocks, 5);
}

GeoGuid GetGuid(const InputWorkspace& s) { return GuidFromBytes(s.m_Guid); }
GeoGuid GetGuid(const RadSystemCore& s) { return GuidFromBytes(s.m_Fixed); }
GeoGuid GetGuid(const RadProbeSetCore& s) { return GuidFromBytes(s.m_Fixed); }

void ConvertEndian(ByteOrder order, InputWorkspace& s)
{
    if (order == kByteOrderSwapped)
        SwapBlocks(s.m_Blocks, 4);
}

void ConvertEndian(ByteOrder order, ClusterAlbedoWorkspaceMaterialData& s)
{
    if (order == kByteOrderSwapped)
        SwapBlocks(s.m_Blocks, 2);
}

void ConvertEndian(ByteOrder order, RadSystemCore& s)
{
    if (order == kByteOrderSwapped)
        SwapBlocks(s.m_Blocks, 2);
}

void ConvertEndian(ByteOrder order, RadProbeSetCore& s)
{
    if (order == kByteOrderSwapped)
        SwapBlocks(s.m_Blocks, 5);
}

void ConvertEndianFixedPart(ByteOrder order, RadSystemCore& s)
{
    // The GUID is bytes; the counts after it are words.
    if (order == kByteOrderSwapped)
        SwapRecords<int32_t>(s.m_Fixed + 16, sizeof(s.m_Fixed) - 16);
}

void ConvertEndianFixedPart(ByteOrder order, RadProbeSetCore& s)
{
    if (order == kByteOrderSwapped)
        SwapRecords<int32_t>(s.m_Fixed + 32, sizeof(s.m_Fixed) - 32);
}

bool ConvertEndianVisibilityData(ByteOrder order, void* data, size_t length)
{
    // A block shorter than its header cannot even be marked: the reader refuses it.
    if (data == nullptr || length < sizeof(VisibilityHeaderRecord))
        return false;
    if (order == kByteOrderSwapped)
        SwapRecords<int32_t>(data, length & ~static_cast<size_t>(3));
    // The block is kept without its length, so the conversion, which sees the length, marks a block
    // whose header claims more points than it holds: the system allocated from it then fails.
    VisibilityHeaderRecord header;
    std::memcpy(&header, data, sizeof(header));
    if (length != sizeof(header) + static_cast<uint64_t>(header.pointCount) * sizeof(VisibilityPointRecord))
    {
        header.directionCount = 0;
        std::memcpy(data, &header, sizeof(header));
    }
    return true;
}

void ReleaseInputWorkspace(InputWorkspace* s)
{
    if (s == nullptr)
        return;
    FreeBlocks(s->m_Blocks, 4);
    GIKIT_FREE(s, "InputWorkspace");
}

void ReleaseMaterialData(ClusterAlbedoWorkspaceMaterialData* s)
{
    if (s == nullptr)
        return;
    FreeBlocks(s->m_Blocks, 2);
    GIKIT_FREE(s, "ClusterAlbedoWorkspaceMaterialData");
}

void ReleaseRadSystemCore(RadSystemCore* s)
{
    if (s == nullptr)
        return;
    FreeBlocks(s->m_Blocks, 3);
    s->~RadSystemCore();
    GIKIT_FREE(s, "RadSystemCore");
}

void ReleaseRadProbeSetCore(RadProbeSetCore* s)
{
    if (s == nullptr)
        return;
    FreeBlocks(s->m_Blocks, 5);
    s->~RadProbeSetCore();
    GIKIT_FREE(s, "RadProbeSetCore");
}

void ReleaseVisibilityData(void* data)
{
    if (data != nullptr)
        GIKIT_FREE(data, "visLength 16");
}

bool GetTextureSize(const InputWorkspace* workspace, int32_t* width, int32_t* height)
{
    const InputHeaderRecord* header = InputHeader(workspace);
    if (header == nullptr || header->albedoWidth <= 0 || header->albedoHeight <= 0)
        return false;
    *width = header->albedoWidth;
    *height = header->albedoHeight;
    return true;
}

bool GetTextureSize(const RadSystemCore* core, int shift, int32_t* width, int32_t* height)
{
    RadSystemCoreHeader header;
    if (core != nullptr)
        std::memcpy(&header, core->m_Fixed, sizeof(header));
    // The size is the texel block's only when that block holds a record per output texel: the
    // host sizes its images from it.
    if (core == nullptr || shift < 0 || shift > 30 || header.outputWidth <= 0 || header.outputHeight <= 0 ||
        BlockRecords<TexelClusterRecord>(core->m_Blocks[1], kBlockTexelClusters,
                                         static_cast<int64_t>(header.outputWidth) * header.outputHeight) == nullptr)
    {
        GeoLog(kLogError, "GetTextureSize: the system core is missing or unusable");
        *width = -1;
        *height = -1;
        return false;
    }
    *width = header.outputWidth >> shift;
    *height = header.outputHeight >> shift;
    return true;
}

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    const InputHeaderRecord* header = InputHeader(workspace);
    return header == nullptr ? 0 : header->pointCount;
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, float position[3], float normal[3])
{
    const int32_t count = GetNumberOfPointsInInputWorkspace(workspace);
    const InputPointRecord* points =
        count > 0 ? BlockRecords<InputPointRecord>(workspace->m_Blocks[1], kBlockInputPoints, count) : nullptr;
    if (points == nullptr || index < 0 || index >= count)
        return false;
    std::memcpy(position, points[index].position, sizeof(float) * 3);
    std::memcpy(normal, points[index].normal, sizeof(float) * 3);
    return true;
}

// ---- Checks of loaded data ----

bool CheckInputWorkspace(const InputWorkspace* workspace)
{
    const InputHeaderRecord* header = InputHeader(workspace);
    // Every cluster is made of points, so a cluster count above the point count (which the points'
    // blocks hold) is damage: the cluster buffers and the solver's arrays are sized from it.
    if (header == nullptr || header->pointCount <= 0 || header->clusterCount <= 0 ||
        header->clusterCount > header->pointCount || header->albedoWidth <= 0 || header->albedoHeight <= 0 ||
        header->albedoWidth > 65536 || header->albedoHeight > 65536)
        return false;
    const int32_t n = header->pointCount;
    const InputPointRecord* points = BlockRecords<InputPointRecord>(workspace->m_Blocks[1], kBlockInputPoints, n);
    const int32_t* clusters = BlockRecords<int32_t>(workspace->m_Blocks[2], kBlockInputPointClusters, n);
    const InputPointTexelRecord* texels =
        BlockRecords<InputPointTexelRecord>(workspace->m_Blocks[3], kBlockInputPointTexels, n);
    if (points == nullptr || clusters == nullptr || texels == nullptr)
        return false;
    for (int32_t i = 0; i < n; ++i)
    {
        if (clusters[i] < 0 || clusters[i] >= header->clusterCount)
            return false;
        if (texels[i].x < 0 || texels[i].x >= header->albedoWidth || texels[i].y < 0 || texels[i].y >= header->albedoHeight)
            return false;
        // A NaN or infinite coordinate would light the point with NaN, and every texel and probe
        // that reads its cluster after it.
        if (!(points[i].area >= 0.0f) || !std::isfinite(points[i].area))
            return false;
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(points[i].position[k]) || !std::isfinite(points[i].normal[k]))
                return false;
    }
    return true;
}

bool CheckVisibility(const void* visibility, int32_t pointCount)
{
    if (visibility == nullptr)
        return false;
    VisibilityHeaderRecord header;
    std::memcpy(&header, visibility, sizeof(header));
    if (header.directionCount != static_cast<uint32_t>(kOcclusionDirectionCount) ||
        header.pointCount != static_cast<uint32_t>(pointCount))
        return false;
    // The conversion marked a block whose length does not hold its points, so they are all there.
    const uint8_t* records = static_cast<const uint8_t*>(visibility) + sizeof(header);
    for (uint32_t i = 0; i < header.pointCount; ++i)
    {
        VisibilityPointRecord point;
        std::memcpy(&point, records + static_cast<size_t>(i) * sizeof(point), sizeof(point));
        if (!std::isfinite(point.skyVisibility))
            return false;
    }
    return true;
}

bool CheckRadSystemCore(const RadSystemCore* core)
{
    if (core == nullptr)
        return false;
    RadSystemCoreHeader header;
    std::memcpy(&header, core->m_Fixed, sizeof(header));
    if (header.outputWidth <= 0 || header.outputHeight <= 0 || header.outputWidth > 16384 ||
        header.outputHeight > 16384 || header.clusterCount <= 0 || header.formFactorCount < 0)
        return false;
    const DataBlock& ff = core->m_Blocks[0];
    const int64_t offsetBytes = (static_cast<int64_t>(header.clusterCount) + 1) * 4;
    if (ff.m_Type != kBlockFormFactors || ff.m_Data == nullptr ||
        ff.m_Length != offsetBytes + static_cast<int64_t>(header.formFactorCount) * 8)
        return false;
    const int32_t* offsets = static_cast<const int32_t*>(ff.m_Data);
    const FormFactorRecord* entries =
        reinterpret_cast<const FormFactorRecord*>(static_cast<const uint8_t*>(ff.m_Data) + offsetBytes);
    if (offsets[0] != 0 || offsets[header.clusterCount] != header.formFactorCount)
        return false;
    for (int32_t c = 0; c < header.clusterCount; ++c)
        if (offsets[c + 1] < offsets[c])
            return false;
    for (int32_t e = 0; e < header.formFactorCount; ++e)
        if (entries[e].source < 0 || entries[e].source >= header.clusterCount || !std::isfinite(entries[e].factor))
            return false;
    const int64_t texelCount = static_cast<int64_t>(header.outputWidth) * header.outputHeight;
    const TexelClusterRecord* texels = BlockRecords<TexelClusterRecord>(core->m_Blocks[1], kBlockTexelClusters, texelCount);
    if (texels == nullptr)
        return false;
    for (int64_t t = 0; t < texelCount; ++t)
        for (int k = 0; k < 4; ++k)
            if (texels[t].cluster[k] < -1 || texels[t].cluster[k] >= header.clusterCount || !std::isfinite(texels[t].weight[k]))
                return false;
    return true;
}

bool CheckRadProbeSetCore(const RadProbeSetCore* core, int32_t probeCount)
{
    if (core == nullptr)
        return false;
    RadProbeSetCoreHeader header;
    std::memcpy(&header, core->m_Fixed, sizeof(header));
    if (header.probeCount <= 0 || header.probeCount != probeCount || header.entryCount < 0)
        return false;
    const int32_t* offsets = BlockRecords<int32_t>(core->m_Blocks[0], kBlockProbeOffsets, int64_t(header.probeCount) + 1);
    const int32_t* clusters = BlockRecords<int32_t>(core->m_Blocks[1], kBlockProbeEntries, header.entryCount);
    const float* directions = BlockRecords<float>(core->m_Blocks[2], kBlockProbeDirections, int64_t(header.entryCount) * 3);
    const float* weights = BlockRecords<float>(core->m_Blocks[3], kBlockProbeWeights, header.entryCount);
    const float* sky = BlockRecords<float>(core->m_Blocks[4], kBlockProbeSky, header.probeCount);
    // An empty entry list stores no bytes, so its blocks load with null data.
    if (offsets == nullptr || sky == nullptr ||
        (header.entryCount > 0 && (clusters == nullptr || directions == nullptr || weights == nullptr)))
        return false;
    if (offsets[0] != 0 || offsets[header.probeCount] != header.entryCount)
        return false;
    for (int32_t p = 0; p < header.probeCount; ++p)
        if (offsets[p + 1] < offsets[p])
            return false;
    for (int32_t e = 0; e < header.entryCount; ++e)
        if (clusters[e] < 0 || !std::isfinite(weights[e]) || !std::isfinite(directions[e * 3]) ||
            !std::isfinite(directions[e * 3 + 1]) || !std::isfinite(directions[e * 3 + 2]))
            return false;
    for (int32_t p = 0; p < header.probeCount; ++p)
        if (!std::isfinite(sky[p]))
            return false;
    return true;
}

// ---- RGBX texture ----

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    void* memory = GIKIT_ALLOC(sizeof(GeoRGBXTexture), alignof(GeoRGBXTexture), "GeoRGBXTexture");
    return memory == nullptr ? nullptr : new (memory) GeoRGBXTexture();
}

GeoRGBXTexture::~GeoRGBXTexture()
{
    if (m_Texels != nullptr)
        GIKIT_FREE(m_Texels, "GeoRGBXTexture texels");
}

void GeoRGBXTexture::Release()
{
    this->~GeoRGBXTexture();
    GIKIT_FREE(this, "GeoRGBXTexture this");
}

bool GeoRGBXTexture::Resize(int32_t width, int32_t height)
{
    if (m_Texels != nullptr)
        GIKIT_FREE(m_Texels, "GeoRGBXTexture texels");
    m_Texels = nullptr;
    m_Width = m_Height = 0;
    if (width < 0 || height < 0 || width > 16384 || height > 16384)
        return false;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (bytes > 0)
    {
        m_Texels = static_cast<uint8_t*>(GIKIT_ALLOC(bytes, 16, "GeoRGBXTexture texels"));
        if (m_Texels == nullptr)
            return false;
        std::memset(m_Texels, 0, bytes);
    }
    m_Width = width;
    m_Height = height;
    return true;
}

bool GeoRGBXTexture::Load(IGeoStream& stream, int)
{
    int32_t size[2];
    // Four bytes a texel: a size the stream cannot hold fails before the texels are allocated.
    if (stream.Read(size, 4, 2) != 2 || size[0] < 0 || size[1] < 0 ||
        static_cast<uint64_t>(size[0]) * static_cast<uint64_t>(size[1]) > stream.GetRemainingBytes() / 4 ||
        !Resize(size[0], size[1]))
    {
        Resize(0, 0);
        return false;
    }
    const size_t count = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
    if (count > 0 && stream.Read(m_Texels, 4, count) != count)
    {
        Resize(0, 0);
        return false;
    }
    return true;
}

bool GeoRGBXTexture::Save(IGeoStream& stream) const
{
    const int32_t size[2] = {m_Width, m_Height};
    const size_t count = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
    return stream.Write(size, 4, 2) == 2 && (count == 0 || stream.Write(m_Texels, 4, count) == count);
}

// ---- Cluster buffers and emissive overrides ----

ClusterBuffer* ClusterBuffer::Create(const InputWorkspace* workspace)
{
    if (!CheckInputWorkspace(workspace))
        return nullptr;
    const int32_t clusters = InputHeader(workspace)->clusterCount;
    void* memory = GIKIT_ALLOC(sizeof(ClusterBuffer), alignof(ClusterBuffer), "ClusterBuffer");
    float* values = static_cast<float*>(GIKIT_ALLOC(sizeof(float) * 3 * static_cast<size_t>(clusters), 16, "ClusterBuffer values"));
    if (memory == nullptr || values == nullptr)
    {
        GIKIT_FREE(memory, "ClusterBuffer");
        GIKIT_FREE(values, "ClusterBuffer values");
        return nullptr;
    }
    ClusterBuffer* buffer = new (memory) ClusterBuffer();
    buffer->m_ClusterCount = clusters;
    buffer->m_Values = values;
    std::memset(values, 0, sizeof(float) * 3 * static_cast<size_t>(clusters));
    return buffer;
}

void ClusterBuffer::Release()
{
    GIKIT_FREE(m_Values, "ClusterBuffer values");
    this->~ClusterBuffer();
    GIKIT_FREE(this, "ClusterBuffer");
}

namespace
{
// Area-weighted per-cluster average of a per-point colour.
template<class Sample>
bool AverageOverClusters(const InputWorkspace* workspace, ClusterBuffer* buffer, Sample sample)
{
    if (!CheckInputWorkspace(workspace) || buffer == nullptr)
        return false;
    const InputHeaderRecord* header = InputHeader(workspace);
    if (buffer->GetClusterCount() != header->clusterCount)
        return false;
    const InputPointRecord* points = static_cast<const InputPointRecord*>(workspace->m_Blocks[1].m_Data);
    const int32_t* clusters = static_cast<const int32_t*>(workspace->m_Blocks[2].m_Data);
    const InputPointTexelRecord* texels = static_cast<const InputPointTexelRecord*>(workspace->m_Blocks[3].m_Data);
    KitArray<float> area;
    if (!area.Resize(header->clusterCount))
        return false;
    std::memset(area.Data(), 0, sizeof(float) * static_cast<size_t>(header->clusterCount));
    float* values = buffer->GetValues();
    std::memset(values, 0, sizeof(float) * 3 * static_cast<size_t>(header->clusterCount));
    for (int32_t i = 0; i < header->pointCount; ++i)
    {
        float colour[3];
        sample(i, texels[i], colour);
        const int32_t c = clusters[i];
        for (int k = 0; k < 3; ++k)
            values[c * 3 + k] += colour[k] * points[i].area;
        area[c] += points[i].area;
    }
    for (int32_t c = 0; c < header->clusterCount; ++c)
        for (int k = 0; k < 3; ++k)
            values[c * 3 + k] = area[c] > 0.0f ? values[c * 3 + k] / area[c] : 0.0f;
    return true;
}

bool ImageMatches(const InputWorkspace* workspace, int32_t width, int32_t height)
{
    int32_t w = 0, h = 0;
    return GetTextureSize(workspace, &w, &h) && w == width && h == height;
}
} // namespace

bool InitialiseAlbedoBufferFromTexture(const InputWorkspace* workspace, const uint8_t* rgba, int32_t width,
                                       int32_t height, ClusterBuffer* albedo)
{
    if (rgba == nullptr || !ImageMatches(workspace, width, height))
        return false;
    return AverageOverClusters(workspace, albedo, [&](int32_t, const InputPointTexelRecord& t, float colour[3]) {
        const uint8_t* texel = rgba + (static_cast<size_t>(t.y) * static_cast<size_t>(width) + static_cast<size_t>(t.x)) * 4;
        for (int k = 0; k < 3; ++k)
            colour[k] = static_cast<float>(texel[k]) / 255.0f;
    });
}

bool InitialiseEmissiveBufferFromTexture(const InputWorkspace* workspace, const float* rgba, int32_t width,
                                         int32_t height, ClusterBuffer* emission)
{
    if (rgba == nullptr || !ImageMatches(workspace, width, height))
        return false;
    return AverageOverClusters(workspace, emission, [&](int32_t, const InputPointTexelRecord& t, float colour[3]) {
        const float* texel = rgba + (static_cast<size_t>(t.y) * static_cast<size_t>(width) + static_cast<size_t>(t.x)) * 4;
        for (int k = 0; k < 3; ++k)
            colour[k] = texel[k];
    });
}

namespace
{
const MaterialHeaderRecord* MaterialHeader(const ClusterAlbedoWorkspaceMaterialData* material)
{
    if (material == nullptr)
        return nullptr;
    const MaterialHeaderRecord* header = BlockRecords<MaterialHeaderRecord>(material->m_Blocks[0], kBlockMaterialHeader, 1);
    if (header == nullptr || header->pointCount <= 0 || header->instanceCount <= 0 || header->instanceCount > header->pointCount)
        return nullptr;
    if (BlockRecords<uint64_t>(material->m_Blocks[1], kBlockMaterialPointInstances, header->pointCount) == nullptr)
        return nullptr;
    return header;
}
} // namespace

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material)
{
    const MaterialHeaderRecord* header = MaterialHeader(material);
    if (header == nullptr)
        return 0;
    const size_t count = static_cast<size_t>(header->instanceCount);
    return sizeof(DynamicMaterialWorkspace) + 16 + count * sizeof(uint64_t) + count * 3 * sizeof(float);
}

DynamicMaterialWorkspace* InitialiseMaterialEmissiveAsDynamic(const ClusterAlbedoWorkspaceMaterialData* material,
                                                              const InputWorkspace* workspace, void* memory,
                                                              size_t memorySize)
{
    const MaterialHeaderRecord* header = MaterialHeader(material);
    if (header == nullptr || memory == nullptr || memorySize < CalcMaterialGuidsLookupWorkspaceSize(material) ||
        !CheckInputWorkspace(workspace) || GetNumberOfPointsInInputWorkspace(workspace) != header->pointCount)
        return nullptr;
    // The distinct instances, sorted, so that an override finds its slot by binary search.
    const uint64_t* pointInstances = static_cast<const uint64_t*>(material->m_Blocks[1].m_Data);
    KitArray<uint64_t> sorted;
    for (int32_t i = 0; i < header->pointCount; ++i)
    {
        const int32_t lo = LowerBoundU64(sorted.Data(), sorted.Size(), pointInstances[i]);
        if ((lo == sorted.Size() || sorted[lo] != pointInstances[i]) && !sorted.Insert(lo, pointInstances[i]))
            return nullptr;
    }
    if (sorted.Size() > header->instanceCount)
        return nullptr;
    uintptr_t cursor = reinterpret_cast<uintptr_t>(memory);
    DynamicMaterialWorkspace* result = new (reinterpret_cast<void*>(cursor)) DynamicMaterialWorkspace();
    cursor = (cursor + sizeof(DynamicMaterialWorkspace) + 15) & ~static_cast<uintptr_t>(15);
    uint64_t* instances = reinterpret_cast<uint64_t*>(cursor);
    float* colours = reinterpret_cast<float*>(cursor + static_cast<size_t>(sorted.Size()) * sizeof(uint64_t));
    std::memcpy(instances, sorted.Data(), static_cast<size_t>(sorted.Size()) * sizeof(uint64_t));
    std::memset(colours, 0, static_cast<size_t>(sorted.Size()) * 3 * sizeof(float));
    result->m_Material = material;
    result->m_Workspace = workspace;
    result->m_InstanceCount = sorted.Size();
    result->m_Instances = instances;
    result->m_Colours = colours;
    return result;
}

void DynamicMaterialWorkspace::Release()
{
    // The host owns the memory; only the object ends.
    this->~DynamicMaterialWorkspace();
}

bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, uint64_t instanceHash, const float colour[3])
{
    if (workspace == nullptr)
        return false;
    const int32_t lo = LowerBoundU64(workspace->m_Instances, workspace->m_InstanceCount, instanceHash);
    if (lo == workspace->m_InstanceCount || workspace->m_Instances[lo] != instanceHash)
        return false;
    std::memcpy(workspace->m_Colours + lo * 3, colour, sizeof(float) * 3);
    return true;
}

bool AddMaterialEmissionToBuffer(const DynamicMaterialWorkspace* workspace, ClusterBuffer* emission)
{
    if (workspace == nullptr || emission == nullptr)
        return false;
    const InputWorkspace* input = workspace->m_Workspace;
    const uint64_t* pointInstances = static_cast<const uint64_t*>(workspace->m_Material->m_Blocks[1].m_Data);
    ClusterBuffer* overrides = ClusterBuffer::Create(input);
    if (overrides == nullptr)
        return false;
    const bool ok = AverageOverClusters(input, overrides, [&](int32_t point, const InputPointTexelRecord&, float colour[3]) {
        const int32_t lo = LowerBoundU64(workspace->m_Instances, workspace->m_InstanceCount, pointInstances[point]);
        for (int k = 0; k < 3; ++k)
            colour[k] = workspace->m_Colours[lo * 3 + k];
    });
    if (ok && overrides->GetClusterCount() == emission->GetClusterCount())
        for (int32_t i = 0; i < overrides->GetClusterCount() * 3; ++i)
            emission->GetValues()[i] += overrides->GetValues()[i];
    overrides->Release();
    return ok;
}

// ---- Directions and harmonics ----

int OcclusionDirectionIndex(float x, float y, float z)
{
    // Equal-area bands in z keep every direction bin the same solid angle.
    int band = static_cast<int>((z + 1.0f) * 0.5f * 8.0f);
    band = band < 0 ? 0 : (band > 7 ? 7 : band);
    float azimuth = std::atan2(y, x);
    if (azimuth < 0.0f)
        azimuth += 6.2831853f;
    int sector = static_cast<int>(azimuth / 6.2831853f * 8.0f);
    sector = sector < 0 ? 0 : (sector > 7 ? 7 : sector);
    return band * 8 + sector;
}

void OcclusionDirection(int index, float direction[3])
{
    const int band = (index / 8) & 7, sector = index % 8;
    const float z = (static_cast<float>(band) + 0.5f) / 8.0f * 2.0f - 1.0f;
    const float azimuth = (static_cast<float>(sector) + 0.5f) / 8.0f * 6.2831853f;
    const float r = std::sqrt(1.0f - z * z);
    direction[0] = r * std::cos(azimuth);
    direction[1] = r * std::sin(azimuth);
    direction[2] = z;
}

void EvaluateSHBasis(const float d[3], float basis[9])
{
    const float x = d[0], y = d[1], z = d[2];
    basis[0] = 0.282095f;
    basis[1] = 0.488603f * y;
    basis[2] = 0.488603f * z;
    basis[3] = 0.488603f * x;
    basis[4] = 1.092548f * x * y;
    basis[5] = 1.092548f * y * z;
    basis[6] = 0.315392f * (3.0f * z * z - 1.0f);
    basis[7] = 1.092548f * x * z;
    basis[8] = 0.546274f * (x * x - y * y);
}

const char* GetSetGpuTextureMessage()
{
    return kSetGpuTextureMessage;
}
} // namespace GIKit

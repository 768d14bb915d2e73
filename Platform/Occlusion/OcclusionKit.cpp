#include "Platform/Occlusion/OcclusionKit.h"

#include "Platform/Occlusion/OcclusionDataFormat.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/FloatUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Math/Sphere.h"

#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OcclusionKit
{
// The block's records, read in place from the kept copy (its fields are all four bytes wide).
struct BoxRecord
{
    float min[3];
    float max[3];
};
struct GateRecord
{
    int32_t userId;
    uint32_t clusterA;
    uint32_t clusterB;
    BoxRecord box;
};
struct ObjectRecord
{
    BoxRecord box;
    uint32_t cluster;
    int32_t userId;
};
static_assert(sizeof(BoxRecord) == kClusterRecordSize && sizeof(GateRecord) == kGateRecordSize && sizeof(ObjectRecord) == kObjectRecordSize,
              "records are laid out as the block stores them");
static_assert(offsetof(GateRecord, clusterA) == kGateClusterAOffset && offsetof(GateRecord, box) == kGateBoxOffset &&
                  offsetof(ObjectRecord, cluster) == kObjectClusterOffset && offsetof(ObjectRecord, userId) == kObjectUserIdOffset,
              "field offsets match the block");

namespace
{
constexpr size_t kBlockAlignment = 16;

size_t RoundUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
int32_t WordCount(int32_t bits) { return (bits + 31) / 32; }
bool TestBit(const uint32_t* words, int32_t index) { return (words[index >> 5] >> (index & 31)) & 1u; }
void SetBit(uint32_t* words, int32_t index) { words[index >> 5] |= 1u << (index & 31); }

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

MinMaxAABB ToBox(const BoxRecord& record)
{
    return MinMaxAABB(Vector3f(record.min[0], record.min[1], record.min[2]), Vector3f(record.max[0], record.max[1], record.max[2]));
}

bool Overlaps(const MinMaxAABB& a, const BoxRecord& b)
{
    return a.min.x <= b.max[0] && a.max.x >= b.min[0] && a.min.y <= b.max[1] && a.max.y >= b.min[1] && a.min.z <= b.max[2] &&
           a.max.z >= b.min[2];
}

// The run of `count` items that slice `slice` of `sliceCount` covers; empty for a slice outside.
void SliceRange(int32_t count, int32_t slice, int32_t sliceCount, int32_t& begin, int32_t& end)
{
    if (sliceCount < 1 || slice < 0 || slice >= sliceCount)
    {
        begin = end = 0;
        return;
    }
    int64_t perSlice = (int64_t(count) + sliceCount - 1) / sliceCount;
    int64_t first = perSlice * slice;
    begin = int32_t(first < count ? first : count);
    end = int32_t(first + perSlice < count ? first + perSlice : count);
}
}

// The kept block is an allocation of its own, so its bytes stay exactly what was loaded; this header
// carries the cluster-to-gate adjacency built at load behind it, so that reachability walks only the
// gates of each reached cluster.
struct Data
{
    MemoryLabel label;
    uint32_t size;
    int32_t clusterCount;
    int32_t gateCount;
    int32_t objectCount;
    const uint8_t* bytes;
    const BoxRecord* clusters;
    const GateRecord* gates;
    const ObjectRecord* objects;
    // gatesOfCluster[gateStart[c] .. gateStart[c + 1]) are the gates touching cluster c.
    const int32_t* gateStart;
    const int32_t* gatesOfCluster;
};

struct Query
{
    const Data* data;
    const uint32_t* gateStates;
    void* hook;
    MemoryLabel label;
    // Scratch: a cluster bit set and the walk's queue, one cluster each.
    uint32_t* clusterBits;
    int32_t* queue;
};

struct OcclusionBuffer
{
    MemoryLabel label;
    const Data* data;
    bool everyCluster;
    int32_t wordCount;
    uint32_t* bits;
};

struct ShadowCuller
{
    MemoryLabel label;
    Vector3f lightDirection;
    bool prepared;
};

namespace
{
// A handle and its trailing arrays in one allocation of the label; *tail is where the arrays start.
template<class T>
T* CreateWithTail(MemoryLabel label, size_t tailSize, uint8_t** tail)
{
    size_t headSize = RoundUp(sizeof(T), kBlockAlignment);
    auto* memory = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(label, headSize + tailSize, kBlockAlignment));
    if (memory == nullptr)
        return nullptr;
    *tail = memory + headSize;
    T* handle = new (memory) T{};
    handle->label = label;
    return handle;
}

template<class T>
void DestroyWithTail(T* handle)
{
    if (handle == nullptr)
        return;
    MemoryLabel label = handle->label;
    handle->~T();
    ZANTH_FREE(label, handle);
}
}

namespace
{
#if defined(__SSE2__)
// Copies the object records and answers whether each names a cluster below the limit, in one pass:
// the second half of every record, which holds the cluster, is tested in the register it is stored
// from, so the test sees the kept bytes without reading them again.
bool CopyObjectRecordsChecked(uint8_t* target, const uint8_t* source, size_t count, uint32_t clusterLimit)
{
    static_assert(kObjectRecordSize == 32 && offsetof(ObjectRecord, cluster) == 24, "the cluster is lane 2 of a record's second half");
    if (count == 0)
        return true;
    if (clusterLimit == 0)
        return false;
    // Biased by the sign bit, the signed compare orders the clusters as unsigned numbers.
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i lastCluster = _mm_set1_epi32(int32_t((clusterLimit - 1) ^ 0x80000000u));
    __m128i outside = _mm_setzero_si128();
    for (size_t i = 0; i < count; ++i)
    {
        const auto* from = reinterpret_cast<const __m128i*>(source + i * kObjectRecordSize);
        auto* to = reinterpret_cast<__m128i*>(target + i * kObjectRecordSize);
        const __m128i low = _mm_loadu_si128(from);
        const __m128i high = _mm_loadu_si128(from + 1);
        _mm_storeu_si128(to, low);
        _mm_storeu_si128(to + 1, high);
        outside = _mm_or_si128(outside, _mm_cmpgt_epi32(_mm_xor_si128(high, bias), lastCluster));
    }
    return (_mm_movemask_ps(_mm_castsi128_ps(outside)) & 4) == 0;
}
#else
bool CopyObjectRecordsChecked(uint8_t* target, const uint8_t* source, size_t count, uint32_t clusterLimit)
{
    // Run by run, each checked right after its copy while it is still in the cache.
    const size_t kRun = 512;
    const auto* records = reinterpret_cast<const ObjectRecord*>(target);
    for (size_t first = 0; first < count; first += kRun)
    {
        size_t run = count - first < kRun ? count - first : kRun;
        std::memcpy(target + first * kObjectRecordSize, source + first * kObjectRecordSize, run * kObjectRecordSize);
        bool outside = false;
        for (size_t i = first; i < first + run; ++i)
            outside |= records[i].cluster >= clusterLimit;
        if (outside)
            return false;
    }
    return true;
}
#endif

// Copies the block into `block` and checks the copy: counts against the bytes, indices against
// their tables, the header's size against the length. The objects, nearly all of a block, are
// checked as they are copied.
bool CopyAndCheckBlock(uint8_t* block, const uint8_t* source, size_t byteCount)
{
    if (byteCount < kHeaderSize)
        return false;
    std::memcpy(block, source, kHeaderSize);
    if (std::memcmp(block, kDataMagic, 4) != 0 || ReadU32(block + kVersionOffset) != kDataVersion)
        return false;
    uint64_t clusters = ReadU32(block + kClusterCountOffset);
    uint64_t gates = ReadU32(block + kGateCountOffset);
    uint64_t objects = ReadU32(block + kObjectCountOffset);
    uint64_t expected = kHeaderSize + clusters * kClusterRecordSize + gates * kGateRecordSize + objects * kObjectRecordSize;
    if (ReadU32(block + kBlockSizeOffset) != byteCount || expected != byteCount)
        return false;
    // Counts are used as int32 everywhere above the kit.
    if (clusters > INT32_MAX || gates > INT32_MAX || objects > INT32_MAX)
        return false;

    size_t objectsOffset = kHeaderSize + size_t(clusters) * kClusterRecordSize + size_t(gates) * kGateRecordSize;
    std::memcpy(block + kHeaderSize, source + kHeaderSize, objectsOffset - kHeaderSize);
    const auto* gateRecords = reinterpret_cast<const GateRecord*>(block + kHeaderSize + clusters * kClusterRecordSize);
    uint32_t clusterLimit = uint32_t(clusters);
    for (uint64_t i = 0; i < gates; ++i)
        if (gateRecords[i].clusterA >= clusterLimit || gateRecords[i].clusterB >= clusterLimit)
            return false;

    return CopyObjectRecordsChecked(block + objectsOffset, source + objectsOffset, size_t(objects), clusterLimit);
}

void BuildAdjacency(const Data& data, int32_t* gateStart, int32_t* gatesOfCluster)
{
    std::memset(gateStart, 0, sizeof(int32_t) * (size_t(data.clusterCount) + 1));
    for (int32_t g = 0; g < data.gateCount; ++g)
    {
        ++gateStart[data.gates[g].clusterA + 1];
        ++gateStart[data.gates[g].clusterB + 1];
    }
    for (int32_t c = 0; c < data.clusterCount; ++c)
        gateStart[c + 1] += gateStart[c];
    // Each cluster's start serves as its fill cursor and ends at the next cluster's start; one
    // shift then restores the starts, so no cursor array is needed.
    for (int32_t g = 0; g < data.gateCount; ++g)
    {
        gatesOfCluster[gateStart[data.gates[g].clusterA]++] = g;
        gatesOfCluster[gateStart[data.gates[g].clusterB]++] = g;
    }
    for (int32_t c = data.clusterCount; c > 0; --c)
        gateStart[c] = gateStart[c - 1];
    gateStart[0] = 0;
}

bool IsFiniteCamera(const Camera& camera)
{
    if (camera.clip == nullptr || camera.position == nullptr)
        return false;
    for (float value : camera.clip->m_Data)
        if (!IsFinite(value))
            return false;
    return IsFinite(camera.position->x) && IsFinite(camera.position->y) && IsFinite(camera.position->z);
}

bool IsGateOpen(const Query& query, int32_t gate) { return query.gateStates == nullptr || TestBit(query.gateStates, gate); }

// Marks in query.clusterBits the clusters reachable from the camera's over open gates; every cluster
// when the camera is in none.
void MarkVisibleClusters(Query& query, const Vector3f& position)
{
    const Data& data = *query.data;
    int32_t words = WordCount(data.clusterCount);
    int32_t start = FindCameraCluster(&data, position);
    if (start < 0)
    {
        std::memset(query.clusterBits, 0xff, sizeof(uint32_t) * size_t(words));
        return;
    }
    std::memset(query.clusterBits, 0, sizeof(uint32_t) * size_t(words));
    SetBit(query.clusterBits, start);
    int32_t head = 0, tail = 0;
    query.queue[tail++] = start;
    while (head < tail)
    {
        int32_t cluster = query.queue[head++];
        for (int32_t k = data.gateStart[cluster]; k < data.gateStart[cluster + 1]; ++k)
        {
            int32_t gate = data.gatesOfCluster[k];
            if (!IsGateOpen(query, gate))
                continue;
            const GateRecord& record = data.gates[gate];
            int32_t next = int32_t(record.clusterA) == cluster ? int32_t(record.clusterB) : int32_t(record.clusterA);
            if (!TestBit(query.clusterBits, next))
            {
                SetBit(query.clusterBits, next);
                query.queue[tail++] = next;
            }
        }
    }
}

bool InFrontOfExtraPlanes(const AABB& box, const float* extraPlanes, int32_t extraPlaneCount)
{
    for (int32_t i = 0; i < extraPlaneCount; ++i)
    {
        const float* p = extraPlanes + 4 * i;
        Plane plane(p[0], p[1], p[2], p[3]);
        if (!TestAABBPlanes(box, &plane, 1))
            return false;
    }
    return true;
}

// Appends to `out` the objects begin..end of a visible cluster that lie in front of every plane;
// false when `out` cannot hold them all, its size then left as it was.
// The list's fields and the camera's extra planes are held in locals: an int32 store into the list
// could otherwise be the list's own size or capacity, and the compiler would reload both, with every
// pointer above them, once per object.
bool CollectVisibleObjects(const Data& data, const uint32_t* clusterBits, const PlaneBlock* clipBlocks, int packedCount,
                           const Camera& camera, int32_t begin, int32_t end, IndexList& out)
{
    const ObjectRecord* objects = data.objects;
    const float* extraPlanes = camera.extraPlanes;
    const int32_t extraPlaneCount = camera.extraPlaneCount;
    int32_t* indices = out.indices;
    const int32_t capacity = out.capacity;
    int32_t size = out.size;
    for (int32_t i = begin; i < end; ++i)
    {
        const ObjectRecord& object = objects[i];
        if (!TestBit(clusterBits, int32_t(object.cluster)))
            continue;
        const AABB box(ToBox(object.box));
        if (!TestAABBPackedPlanes(box, clipBlocks, packedCount) || !InFrontOfExtraPlanes(box, extraPlanes, extraPlaneCount))
            continue;
        if (size >= capacity)
            return false;
        indices[size++] = i;
    }
    out.size = size;
    return true;
}

bool Append(IndexList& list, int32_t index)
{
    if (list.size >= list.capacity)
        return false;
    list.indices[list.size++] = index;
    return true;
}

void ResetBuffer(OcclusionBuffer& buffer)
{
    buffer.everyCluster = false;
    std::memset(buffer.bits, 0, sizeof(uint32_t) * size_t(buffer.wordCount));
}

// A failed query hides nothing.
Status FailQuery(Visibility& out, Status status)
{
    out.objects->size = 0;
    out.clusters->size = 0;
    ResetBuffer(*out.buffer);
    out.buffer->everyCluster = true;
    return status;
}
}

Status LoadData(const void* bytes, size_t byteCount, MemoryLabel label, Data** out)
{
    *out = nullptr;
    if (bytes == nullptr || byteCount < kHeaderSize || byteCount > UINT32_MAX)
        return kStatusInvalidData;
    size_t blockSize = RoundUp(byteCount, kBlockAlignment);
    // Checked on the kept copy, so bytes the caller changes meanwhile cannot slip past the checks.
    auto* block = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(label, blockSize, kBlockAlignment));
    if (block == nullptr)
        return kStatusOutOfMemory;
    if (!CopyAndCheckBlock(block, static_cast<const uint8_t*>(bytes), byteCount))
    {
        ZANTH_FREE(label, block);
        return kStatusInvalidData;
    }
    // The adjacency is sized from counts that are only now known to be sound.
    int32_t clusterCount = int32_t(ReadU32(block + kClusterCountOffset));
    int32_t gateCount = int32_t(ReadU32(block + kGateCountOffset));
    size_t adjacencySize = sizeof(int32_t) * (size_t(clusterCount) + 1 + 2 * size_t(gateCount));
    uint8_t* tail = nullptr;
    Data* data = CreateWithTail<Data>(label, adjacencySize, &tail);
    if (data == nullptr)
    {
        ZANTH_FREE(label, block);
        return kStatusOutOfMemory;
    }
    data->size = uint32_t(byteCount);
    data->clusterCount = clusterCount;
    data->gateCount = gateCount;
    data->objectCount = int32_t(ReadU32(block + kObjectCountOffset));
    data->bytes = block;
    data->clusters = reinterpret_cast<const BoxRecord*>(block + kHeaderSize);
    data->gates = reinterpret_cast<const GateRecord*>(block + kHeaderSize + size_t(clusterCount) * kClusterRecordSize);
    data->objects = reinterpret_cast<const ObjectRecord*>(reinterpret_cast<const uint8_t*>(data->gates) + size_t(gateCount) * kGateRecordSize);
    auto* gateStart = reinterpret_cast<int32_t*>(tail);
    auto* gatesOfCluster = gateStart + clusterCount + 1;
    BuildAdjacency(*data, gateStart, gatesOfCluster);
    data->gateStart = gateStart;
    data->gatesOfCluster = gatesOfCluster;
    *out = data;
    return kStatusOk;
}

void ReleaseData(Data* data)
{
    if (data == nullptr)
        return;
    ZANTH_FREE(data->label, const_cast<uint8_t*>(data->bytes));
    DestroyWithTail(data);
}

const void* GetDataBytes(const Data* data) { return data->bytes; }
uint32_t GetDataSize(const Data* data) { return data->size; }
int32_t GetClusterCount(const Data* data) { return data->clusterCount; }
int32_t GetGateCount(const Data* data) { return data->gateCount; }
int32_t GetObjectCount(const Data* data) { return data->objectCount; }
int32_t GetGateStateWordCount(const Data* data) { return WordCount(data->gateCount); }

int32_t GetObjectUserId(const Data* data, int32_t object)
{
    return object >= 0 && object < data->objectCount ? data->objects[object].userId : -1;
}

int32_t GetGateUserId(const Data* data, int32_t gate) { return gate >= 0 && gate < data->gateCount ? data->gates[gate].userId : -1; }

Query* CreateQuery(const Data* data, const uint32_t* gateStates, void* hook, MemoryLabel label)
{
    size_t bitsSize = RoundUp(sizeof(uint32_t) * size_t(WordCount(data->clusterCount)), kBlockAlignment);
    uint8_t* tail = nullptr;
    Query* query = CreateWithTail<Query>(label, bitsSize + sizeof(int32_t) * size_t(data->clusterCount), &tail);
    if (query == nullptr)
        return nullptr;
    query->data = data;
    query->gateStates = gateStates;
    query->hook = hook;
    query->clusterBits = reinterpret_cast<uint32_t*>(tail);
    query->queue = reinterpret_cast<int32_t*>(tail + bitsSize);
    return query;
}

void ReleaseQuery(Query* query) { DestroyWithTail(query); }

int32_t FindCameraCluster(const Data* data, const Vector3f& position)
{
    MinMaxAABB point(position, position);
    for (int32_t c = 0; c < data->clusterCount; ++c)
        if (Overlaps(point, data->clusters[c]))
            return c;
    return -1;
}

Status QueryPortalVisibility(Query* query, const Camera& camera, int32_t slice, int32_t sliceCount, Visibility& out)
{
    out.objects->size = 0;
    out.clusters->size = 0;
    ResetBuffer(*out.buffer);
    if (!IsFiniteCamera(camera))
        return FailQuery(out, kStatusNonFiniteCamera);
    const Data& data = *query->data;
    MarkVisibleClusters(*query, *camera.position);

    int32_t begin, end;
    SliceRange(data.clusterCount, slice, sliceCount, begin, end);
    for (int32_t c = begin; c < end; ++c)
    {
        if (!TestBit(query->clusterBits, c))
            continue;
        if (!Append(*out.clusters, c))
            return FailQuery(out, kStatusOutputTooSmall);
        if (out.buffer->data == &data)
            SetBit(out.buffer->bits, c);
        else
            out.buffer->everyCluster = true;
    }

    // Packed once per query, the six clip planes are tested four at a time and stay in registers
    // over the whole run of objects; the packed test gives the plane-by-plane test's answers.
    Plane clipPlanes[6];
    PlanesFromMatrix(*camera.clip, clipPlanes);
    PlaneBlock clipBlocks[2];
    const int packedCount = PackPlanesForSimd(clipPlanes, 6, clipBlocks);
    SliceRange(data.objectCount, slice, sliceCount, begin, end);
    if (!CollectVisibleObjects(data, query->clusterBits, clipBlocks, packedCount, camera, begin, end, *out.objects))
        return FailQuery(out, kStatusOutputTooSmall);
    return kStatusOk;
}

int32_t QueryLights(Query* query, const IndexList& visibleClusters, const Sphere* spheres, int32_t* lights, int32_t lightCount)
{
    const Data& data = *query->data;
    if (visibleClusters.size <= 0)
        return lightCount;
    std::memset(query->clusterBits, 0, sizeof(uint32_t) * size_t(WordCount(data.clusterCount)));
    for (int32_t k = 0; k < visibleClusters.size; ++k)
    {
        int32_t cluster = visibleClusters.indices[k];
        if (cluster >= 0 && cluster < data.clusterCount)
            SetBit(query->clusterBits, cluster);
    }
    int32_t kept = 0;
    for (int32_t k = 0; k < lightCount; ++k)
    {
        const Sphere& sphere = spheres[lights[k]];
        Vector3f radius(sphere.m_Radius, sphere.m_Radius, sphere.m_Radius);
        MinMaxAABB box(sphere.m_Center - radius, sphere.m_Center + radius);
        bool touchesAny = false, touchesVisible = false;
        for (int32_t c = 0; c < data.clusterCount && !touchesVisible; ++c)
        {
            if (!Overlaps(box, data.clusters[c]))
                continue;
            touchesAny = true;
            touchesVisible = TestBit(query->clusterBits, c);
        }
        if (touchesVisible || !touchesAny)
            lights[kept++] = lights[k];
    }
    return kept;
}

OcclusionBuffer* CreateOcclusionBuffer(const Data* data, MemoryLabel label)
{
    int32_t words = data != nullptr ? WordCount(data->clusterCount) : 0;
    uint8_t* tail = nullptr;
    OcclusionBuffer* buffer = CreateWithTail<OcclusionBuffer>(label, sizeof(uint32_t) * size_t(words), &tail);
    if (buffer == nullptr)
        return nullptr;
    buffer->data = data;
    buffer->wordCount = words;
    buffer->bits = reinterpret_cast<uint32_t*>(tail);
    ResetBuffer(*buffer);
    // Until a query fills it, a buffer hides nothing.
    buffer->everyCluster = true;
    return buffer;
}

void ReleaseOcclusionBuffer(OcclusionBuffer* buffer) { DestroyWithTail(buffer); }

bool IsClusterVisible(const OcclusionBuffer* buffer, int32_t cluster)
{
    if (buffer->everyCluster)
        return true;
    return cluster >= 0 && cluster < 32 * buffer->wordCount && TestBit(buffer->bits, cluster);
}

void UnionOcclusionBuffers(OcclusionBuffer* into, const OcclusionBuffer* other)
{
    if (into->data != other->data || other->everyCluster)
    {
        into->everyCluster = true;
        return;
    }
    for (int32_t w = 0; w < into->wordCount; ++w)
        into->bits[w] |= other->bits[w];
}

bool TestBox(const OcclusionBuffer*, const MinMaxAABB&) { return true; }
bool TestSphere(const OcclusionBuffer*, const Sphere&) { return true; }

ShadowCuller* CreateShadowCuller(MemoryLabel label)
{
    ShadowCuller* culler = ZANTH_NEW(ShadowCuller, label)();
    if (culler == nullptr)
        return nullptr;
    culler->label = label;
    culler->lightDirection = Vector3f(0.0f, 0.0f, 0.0f);
    culler->prepared = false;
    return culler;
}

void ReleaseShadowCuller(ShadowCuller* culler)
{
    if (culler != nullptr)
        ZANTH_DELETE(culler, culler->label);
}

Status PrepareShadowCuller(const Query*, ShadowCuller* culler, const Visibility&, const Vector3f& lightDirection, const Vector3f*, int32_t)
{
    culler->lightDirection = lightDirection;
    culler->prepared = true;
    return kStatusOk;
}

bool TestShadowCasterBox(const ShadowCuller*, const MinMaxAABB&) { return true; }

Status QueryStaticShadowCasters(const Query* query, const ShadowCuller*, int32_t slice, int32_t sliceCount, IndexList& out)
{
    int32_t begin, end;
    SliceRange(query->data->objectCount, slice, sliceCount, begin, end);
    if (int64_t(out.size) + (end - begin) > out.capacity)
        return kStatusOutputTooSmall;
    for (int32_t i = begin; i < end; ++i)
        out.indices[out.size++] = i;
    return kStatusOk;
}
}

#include "Runtime/Camera/Occlusion/UmbraCullingBackend.h"

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Camera/Occlusion/OcclusionVisibilityRecord.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Sphere.h"

#include <cstring>

// The module's handles are the kit's objects under the interface's opaque names; the visibility is
// the module's own record around the kit's output (OcclusionVisibilityRecord.h).
namespace
{
const char* const kDeprecatedDataMessage =
    "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";
const char* const kInvalidPortalIndexMessage = "Invalid portal index";

// The extra planes reach the kit as four floats each.
static_assert(sizeof(Plane) == 4 * sizeof(float), "planes are handed to the kit as float quadruples");

const OcclusionKit::Data* Kit(const OcclusionData* data)
{
    return reinterpret_cast<const OcclusionKit::Data*>(data);
}

const OcclusionKit::OcclusionBuffer* Kit(const OcclusionBuffer* buffer)
{
    return reinterpret_cast<const OcclusionKit::OcclusionBuffer*>(buffer);
}

OcclusionKit::ShadowCuller* Kit(OcclusionShadowCuller* culler)
{
    return reinterpret_cast<OcclusionKit::ShadowCuller*>(culler);
}

const OcclusionKit::ShadowCuller* Kit(const OcclusionShadowCuller* culler)
{
    return reinterpret_cast<const OcclusionKit::ShadowCuller*>(culler);
}

OcclusionKit::Query* MakeQuery(const OcclusionQueryParameters& parameters)
{
    return OcclusionKit::CreateQuery(Kit(parameters.occlusionData), parameters.portalStates, parameters.queryHook, kMemTempJobAlloc);
}

MinMaxAABB BoxOf(const AABB& box)
{
    return MinMaxAABB(box.m_Center - box.m_Extent, box.m_Center + box.m_Extent);
}

// A zeroed bit set of at least bitCount bits (label TempAlloc).
uint32_t* AllocateBits(int32_t bitCount, size_t& words)
{
    words = (size_t(bitCount < 0 ? 0 : bitCount) + 31) / 32;
    auto* bits = static_cast<uint32_t*>(ZANTH_MALLOC(kMemTempAlloc, (words == 0 ? 1 : words) * sizeof(uint32_t)));
    if (bits != nullptr)
        std::memset(bits, 0, words * sizeof(uint32_t));
    return bits;
}

// Appends what other holds to into, first occurrence kept, with bits over [0, bitCount) marking what
// into already has. Indices outside the bit set are not appended. bitCount is at most into's
// capacity, so a full list already holds every index and the walk stops. The write and the count
// step run for every index: whether one is new follows no pattern a branch would predict.
void AppendFirstOccurrences(int32_t* into, int32_t& size, int32_t capacity, const int32_t* other, int32_t otherSize, uint32_t* bits,
                            uint32_t bitCount)
{
    int32_t count = size;
    for (int32_t i = 0; i < otherSize && count < capacity; ++i)
    {
        const uint32_t index = uint32_t(other[i]);
        if (index >= bitCount)
            continue;
        const uint32_t bit = 1u << (index & 31u);
        const uint32_t word = bits[index >> 5];
        bits[index >> 5] = word | bit;
        into[count] = int32_t(index);
        count += (word & bit) == 0 ? 1 : 0;
    }
    size = count;
}

void MarkAll(const int32_t* indices, int32_t size, uint32_t* bits, uint32_t bitCount)
{
    for (int32_t i = 0; i < size; ++i)
    {
        const uint32_t index = uint32_t(indices[i]);
        if (index < bitCount)
            bits[index >> 5] |= 1u << (index & 31u);
    }
}
}

OcclusionData* UmbraCullingBackend::LoadOcclusionData(const void* bytes, size_t byteCount)
{
    if (bytes == nullptr || byteCount == 0)
        return nullptr;
    OcclusionKit::Data* data = nullptr;
    if (OcclusionKit::LoadData(bytes, byteCount, kMemCulling, &data) != OcclusionKit::kStatusOk || data == nullptr)
    {
        OcclusionKit::ReleaseData(data);
        EmitLogMessage(kDeprecatedDataMessage, 0, "", 0, kLogModeWarning, 0, 0, 0);
        return nullptr;
    }
    return reinterpret_cast<OcclusionData*>(data);
}

void UmbraCullingBackend::ReleaseOcclusionData(OcclusionData* data)
{
    if (data != nullptr)
        OcclusionKit::ReleaseData(reinterpret_cast<OcclusionKit::Data*>(data));
}

size_t UmbraCullingBackend::GetOcclusionDataSize(const OcclusionData* data)
{
    return data == nullptr ? 0 : OcclusionKit::GetDataSize(Kit(data));
}

const void* UmbraCullingBackend::GetOcclusionDataBytes(const OcclusionData* data)
{
    return data == nullptr ? nullptr : OcclusionKit::GetDataBytes(Kit(data));
}

int32_t UmbraCullingBackend::GetStaticObjectCount(const OcclusionData* data)
{
    return data == nullptr ? 0 : OcclusionKit::GetObjectCount(Kit(data));
}

int32_t UmbraCullingBackend::GetStaticObjectUserId(const OcclusionData* data, int32_t object)
{
    return data == nullptr ? -1 : OcclusionKit::GetObjectUserId(Kit(data), object);
}

OcclusionShadowCuller* UmbraCullingBackend::CreateShadowCuller()
{
    return reinterpret_cast<OcclusionShadowCuller*>(OcclusionKit::CreateShadowCuller(kMemTempAlloc));
}

void UmbraCullingBackend::ReleaseShadowCuller(OcclusionShadowCuller* culler)
{
    if (culler != nullptr)
        OcclusionKit::ReleaseShadowCuller(Kit(culler));
}

OcclusionBuffer* UmbraCullingBackend::GetOcclusionBuffer(OcclusionVisibility* visibility)
{
    return visibility == nullptr ? nullptr : reinterpret_cast<OcclusionBuffer*>(visibility->kit.buffer);
}

OcclusionVisibility* UmbraCullingBackend::CreateVisibility(const OcclusionData* data, int32_t* indexBuffer, MemoryLabel label)
{
    const int32_t objectCount = GetStaticObjectCount(data);
    const int32_t clusterCount = data == nullptr ? 0 : OcclusionKit::GetClusterCount(Kit(data));
    const bool ownIndexBuffer = indexBuffer == nullptr;
    if (ownIndexBuffer)
        indexBuffer = static_cast<int32_t*>(ZANTH_MALLOC(kMemTempJobAlloc, size_t(objectCount > 0 ? objectCount : 1) * sizeof(int32_t)));
    auto* clusterBuffer = static_cast<int32_t*>(ZANTH_MALLOC(label, size_t(clusterCount > 0 ? clusterCount : 1) * sizeof(int32_t)));
    OcclusionKit::OcclusionBuffer* buffer = OcclusionKit::CreateOcclusionBuffer(Kit(data), label);
    OcclusionVisibility* visibility = ZANTH_NEW(OcclusionVisibility, label)();
    if (indexBuffer == nullptr || clusterBuffer == nullptr || buffer == nullptr || visibility == nullptr)
    {
        if (ownIndexBuffer)
            ZANTH_FREE(kMemTempJobAlloc, indexBuffer);
        ZANTH_FREE(label, clusterBuffer);
        OcclusionKit::ReleaseOcclusionBuffer(buffer);
        ZANTH_DELETE(visibility, label);
        return nullptr;
    }
    visibility->objects = {indexBuffer, objectCount, 0};
    visibility->clusters = {clusterBuffer, clusterCount, 0};
    visibility->kit = {&visibility->objects, &visibility->clusters, buffer};
    return visibility;
}

void UmbraCullingBackend::ReleaseVisibility(OcclusionVisibility* visibility, bool freeIndexBuffer, MemoryLabel label)
{
    if (visibility == nullptr)
        return;
    ZANTH_FREE(label, visibility->clusters.indices);
    OcclusionKit::ReleaseOcclusionBuffer(visibility->kit.buffer);
    if (freeIndexBuffer)
        ZANTH_FREE(label, visibility->objects.indices);
    ZANTH_DELETE(visibility, label);
}

void UmbraCullingBackend::SetPortalState(const OcclusionData* data, uint32_t* portalStates, uint32_t portalIndex, bool open)
{
    if (data == nullptr || portalStates == nullptr)
        return;
    // Unsigned, so that a negative index from a stored portal is out of range rather than a bit
    // before the words.
    const uint32_t gateCount = uint32_t(OcclusionKit::GetGateCount(Kit(data)));
    if (portalIndex >= gateCount)
    {
        EmitLogMessage(kInvalidPortalIndexMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    const uint32_t bit = 1u << (portalIndex & 31u);
    if (open)
        portalStates[portalIndex >> 5] |= bit;
    else
        portalStates[portalIndex >> 5] &= ~bit;
}

uint32_t* UmbraCullingBackend::CreatePortalStates(const OcclusionData* data)
{
    const OcclusionPortalSource* source = GetOcclusionPortalSource();
    if (data == nullptr || source == nullptr || source->gather == nullptr)
        return nullptr;
    const int32_t gateCount = OcclusionKit::GetGateCount(Kit(data));
    int32_t staticRendererCount = 0;
    const int32_t* table = nullptr;
    int32_t tableSize = 0;
    if (!source->gather(staticRendererCount, table, tableSize, source->userData))
        return nullptr;
    uint32_t* states = nullptr;
    if (gateCount > 0 && table != nullptr && tableSize > 0)
    {
        const size_t words = (size_t(gateCount) + 31) / 32;
        states = static_cast<uint32_t*>(ZANTH_MALLOC(kMemCulling, words * sizeof(uint32_t)));
        if (states != nullptr)
        {
            // Every gate starts open, and the bits past the last gate stay set.
            std::memset(states, 0xFF, words * sizeof(uint32_t));
            for (int32_t gate = 0; gate < gateCount; ++gate)
            {
                const int64_t slot = int64_t(OcclusionKit::GetGateUserId(Kit(data), gate)) - int64_t(staticRendererCount);
                if (slot < 0 || slot >= tableSize || table[slot] == 0 || source->assign == nullptr)
                    continue;
                bool open = true;
                if (!source->assign(table[slot], gate, open, source->userData))
                    continue;
                if (!open)
                    states[gate >> 5] &= ~(1u << (gate & 31));
            }
        }
    }
    if (source->release != nullptr)
        source->release(source->userData);
    return states;
}

void UmbraCullingBackend::CullLocalLights(const OcclusionLightCullData& data, int32_t first, int32_t& count)
{
    if (!data.useOcclusionCulling || data.visibility == nullptr || count <= 0)
        return;
    const OcclusionKit::OcclusionBuffer* buffer = data.visibility->kit.buffer;
    int32_t* slice = data.lightIndices + first;
    auto* setAside = static_cast<int32_t*>(ZANTH_MALLOC(kMemTempAlloc, size_t(count) * sizeof(int32_t)));
    if (setAside == nullptr)
        return;
    int32_t staying = 0;
    int32_t setAsideCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t light = slice[i];
        if (!OcclusionKit::TestSphere(buffer, data.lightSpheres[light]))
            continue;
        if (data.lightFlags[light] == 0)
            setAside[setAsideCount++] = light;
        else
            slice[staying++] = light;
    }
    int32_t kept = staying;
    if (staying > 0)
    {
        OcclusionKit::Query* query = MakeQuery(*data.parameters);
        if (query != nullptr)
        {
            kept = OcclusionKit::QueryLights(query, data.visibility->clusters, data.lightSpheres, slice, staying);
            OcclusionKit::ReleaseQuery(query);
        }
    }
    std::memcpy(slice + kept, setAside, size_t(setAsideCount) * sizeof(int32_t));
    count = kept + setAsideCount;
    ZANTH_FREE(kMemTempAlloc, setAside);
}

int32_t UmbraCullingBackend::CullShadowCasters(const OcclusionShadowCullData& data, int32_t first, int32_t count, int32_t batchCount,
                                               int32_t jobIndex)
{
    OcclusionKit::IndexList out{data.casterIndices + first, count, 0};
    OcclusionKit::Query* query = MakeQuery(*data.parameters);
    if (data.sceneList == kSceneListStatic)
    {
        if (query != nullptr)
            OcclusionKit::QueryStaticShadowCasters(query, Kit(data.culler), jobIndex, batchCount, out);
    }
    else
    {
        for (int32_t j = 0; j < count; ++j)
        {
            if (OcclusionKit::TestShadowCasterBox(Kit(data.culler), BoxOf(data.sceneListBounds[first + j])))
                out.indices[out.size++] = first + j;
        }
    }
    OcclusionKit::ReleaseQuery(query);
    return out.size;
}

void UmbraCullingBackend::MergeVisibilities(IndexList& visibleStatic, const OcclusionData* data, OcclusionVisibility* const* visibilities,
                                            int32_t count)
{
    if (count < 1 || visibilities[0] == nullptr)
        return;
    OcclusionVisibility& into = *visibilities[0];
    visibleStatic.count = into.objects.size;
    if (count < 2)
        return;

    size_t words = 0;
    const uint32_t objectBits = uint32_t(visibleStatic.capacity < 0 ? 0 : visibleStatic.capacity);
    uint32_t* bits = AllocateBits(int32_t(objectBits), words);
    int32_t clusterCount = data == nullptr ? 0 : OcclusionKit::GetClusterCount(Kit(data));
    clusterCount = clusterCount < into.clusters.capacity ? clusterCount : into.clusters.capacity;
    size_t clusterWords = 0;
    uint32_t* clusterBits = AllocateBits(clusterCount, clusterWords);
    if (bits != nullptr && clusterBits != nullptr)
    {
        int32_t objectCount = visibleStatic.count;
        MarkAll(visibleStatic.indices, objectCount, bits, objectBits);
        MarkAll(into.clusters.indices, into.clusters.size, clusterBits, uint32_t(clusterCount));
        for (int32_t k = 1; k < count; ++k)
        {
            const OcclusionVisibility* other = visibilities[k];
            if (other == nullptr)
                continue;
            AppendFirstOccurrences(visibleStatic.indices, objectCount, visibleStatic.capacity, other->objects.indices, other->objects.size, bits,
                                   objectBits);
            AppendFirstOccurrences(into.clusters.indices, into.clusters.size, into.clusters.capacity, other->clusters.indices,
                                   other->clusters.size, clusterBits, uint32_t(clusterCount));
            OcclusionKit::UnionOcclusionBuffers(into.kit.buffer, other->kit.buffer);
        }
        visibleStatic.count = objectCount;
        into.objects.size = objectCount;
    }
    ZANTH_FREE(kMemTempAlloc, bits);
    ZANTH_FREE(kMemTempAlloc, clusterBits);
}

bool UmbraCullingBackend::QueryPortalVisibility(OcclusionVisibility* visibility, const OcclusionQueryParameters& parameters, uint32_t,
                                                int32_t jobIndex, int32_t jobCount)
{
    const int32_t extraPlaneCount = parameters.cullingPlaneCount > 6 ? parameters.cullingPlaneCount - 6 : 0;
    const OcclusionKit::Camera camera{parameters.clipMatrix, parameters.cameraPosition,
                                      extraPlaneCount > 0 ? &parameters.cullingPlanes[6].normal.x : nullptr, extraPlaneCount};
    OcclusionKit::Query* query = MakeQuery(parameters);
    if (query == nullptr)
        return true;
    const OcclusionKit::Status status = OcclusionKit::QueryPortalVisibility(query, camera, jobIndex, jobCount, visibility->kit);
    OcclusionKit::ReleaseQuery(query);
    // A failed query leaves its lists empty, which would hide every static renderer; any failure
    // therefore sends the camera to cull without occlusion, not only the non-finite camera.
    return status != OcclusionKit::kStatusOk;
}

int32_t UmbraCullingBackend::PrepareShadowCuller(OcclusionShadowCuller* culler, const OcclusionVisibility* cameraVisibility,
                                                 const OcclusionQueryParameters& parameters, const Vector3f& lightDirection,
                                                 const Vector3f* receiverBoxes, int32_t receiverBoxCount)
{
    if (culler == nullptr || cameraVisibility == nullptr)
        return OcclusionKit::kStatusInvalidData;
    OcclusionKit::Query* query = MakeQuery(parameters);
    if (query == nullptr)
        return OcclusionKit::kStatusOutOfMemory;
    const OcclusionKit::Status status =
        OcclusionKit::PrepareShadowCuller(query, Kit(culler), cameraVisibility->kit, lightDirection, receiverBoxes, receiverBoxCount);
    OcclusionKit::ReleaseQuery(query);
    return status;
}

void UmbraCullingBackend::CullBoxesAgainstOcclusion(const AABB* boxes, const OcclusionBuffer* buffer, IndexList& list)
{
    const OcclusionKit::OcclusionBuffer* kitBuffer = Kit(buffer);
    CompactIndexList(list, [&](int32_t index) { return OcclusionKit::TestBox(kitBuffer, BoxOf(boxes[index])); });
}

void UmbraCullingBackend::CullSpheresAgainstOcclusion(const Sphere* spheres, const OcclusionBuffer* buffer, int32_t first, int32_t end,
                                                      uint8_t* flags, uint8_t mask, bool clearHidden)
{
    const OcclusionKit::OcclusionBuffer* kitBuffer = Kit(buffer);
    for (int32_t i = first; i < end; ++i)
    {
        if (OcclusionKit::TestSphere(kitBuffer, spheres[i]))
            flags[i] |= mask;
        else if (clearHidden)
            flags[i] &= uint8_t(~mask);
    }
}

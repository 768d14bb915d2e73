#include "Runtime/Camera/SceneCulling/OcclusionCullingData.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <algorithm>
#include <cstring>
#include <limits>

template<>
struct SerializeTraits<OcclusionScene>
{
    static const char* GetTypeName() { return "OcclusionScene"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 32;

    template<class TransferFunction>
    static void Transfer(OcclusionScene& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.indexRenderers, "indexRenderers");
        transfer.Transfer(data.sizeRenderers, "sizeRenderers");
        transfer.Transfer(data.indexPortals, "indexPortals");
        transfer.Transfer(data.sizePortals, "sizePortals");
        transfer.Transfer(data.scene, "scene");
    }
};

OcclusionCullingData::OcclusionCullingData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_OcclusionData(nullptr), m_Scenes(kMemDynamicArray)
{
}

OcclusionCullingData::~OcclusionCullingData()
{
    // Normally gone already through PrepareForDestruction; an object freed without it must not
    // leave its block behind.
    ReleaseOcclusionData();
}

const ClassRecord* OcclusionCullingData::GetClassRecord() const
{
    return &g_OcclusionCullingDataClassRecord;
}

void OcclusionCullingData::InstallClassHooks()
{
    InstallCoreClassHooks(g_OcclusionCullingDataClassRecord,
                          CoreClassHooks{&ObjectFactory<OcclusionCullingData>, nullptr, nullptr, nullptr});
}

const OcclusionScene* OcclusionCullingData::FindScene(const GUID& scene) const
{
    for (const OcclusionScene& entry : m_Scenes)
        if (entry.scene == scene)
            return &entry;
    return nullptr;
}

uint32_t OcclusionCullingData::GetStaticRendererCount() const
{
    int64_t sum = 0;
    for (const OcclusionScene& entry : m_Scenes)
        sum += std::max<int32_t>(entry.sizeRenderers, 0);
    return static_cast<uint32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

void OcclusionCullingData::ReleaseOcclusionData()
{
    if (m_OcclusionData == nullptr)
        return;
    // A script may destroy this object while a camera culls with the data: the registry then
    // releases it once the cull is over.
    RendererRegistry* registry = GetRendererRegistry();
    const bool deferred = registry != nullptr && registry->RetireOcclusionData(m_OcclusionData);
    OcclusionInterface* occlusion = GetOcclusionInterface();
    if (!deferred && occlusion != nullptr)
        occlusion->ReleaseOcclusionData(m_OcclusionData);
    m_OcclusionData = nullptr;
}

void OcclusionCullingData::SetPVSData(const void* bytes, size_t byteCount)
{
    ReleaseOcclusionData();
    if (byteCount == 0)
        return;
    if (OcclusionInterface* occlusion = GetOcclusionInterface())
        m_OcclusionData = occlusion->LoadOcclusionData(bytes, byteCount);
}

template<class TransferFunction>
void OcclusionCullingData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    dynamic_array<uint8_t> bytes(transfer.kIsReading ? kMemTempAlloc : kMemDynamicArray);
    if constexpr (!TransferFunction::kIsReading)
    {
        OcclusionInterface* occlusion = GetOcclusionInterface();
        if (m_OcclusionData != nullptr && occlusion != nullptr)
        {
            const size_t size = occlusion->GetOcclusionDataSize(m_OcclusionData);
            const uint8_t* start = static_cast<const uint8_t*>(occlusion->GetOcclusionDataBytes(m_OcclusionData));
            if (start != nullptr)
                bytes.assign(start, start + size);
        }
    }
    transfer.Transfer(bytes, "m_PVSData");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        bool stored = true;
        if constexpr (requires { transfer.DidReadLastField(); })
            stored = transfer.DidReadLastField();
        if (stored)
            SetPVSData(bytes.data(), bytes.size());
    }
    transfer.Transfer(m_Scenes, "m_Scenes");
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionCullingData);

void FillCombinedTable(dynamic_array<int32_t>& table, int64_t first, int64_t count, const int32_t* ids, size_t idCount,
                       int64_t limit)
{
    if (ids == nullptr || count <= 0 || limit <= 0)
        return;
    const int64_t end = std::min<int64_t>(first + std::min<int64_t>(count, int64_t(idCount)), limit);
    const int64_t begin = std::max<int64_t>(first, 0);
    if (end <= begin)
        return;
    if (int64_t(table.size()) < end)
        table.resize(size_t(end), 0);
    for (int64_t slot = begin; slot < end; ++slot)
        table[size_t(slot)] = ids[slot - first];
}

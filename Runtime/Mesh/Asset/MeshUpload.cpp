// The mesh's life with the device: after-load upload and the release of the CPU copy, draw
// descriptors, skin buffers for GPU skinning, device loss, the id pool and per-component instances.
#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/HandleAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshInternal.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstring>

namespace
{
const char kEditModeInstance[] = "Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
                                 "Please use MeshFilter.sharedMesh instead.";
const char kInstanceSuffix[] = " Instance";

HandleAllocator* g_MeshIdPool = nullptr;

void CreateMeshIdPool(void*)
{
    if (g_MeshIdPool == nullptr)
        g_MeshIdPool = ZANTH_NEW(HandleAllocator, kMemGeometry)(kMemGeometry);
}

void DestroyMeshIdPool(void*)
{
    if (g_MeshIdPool != nullptr)
        ZANTH_DELETE(g_MeshIdPool, kMemGeometry);
    g_MeshIdPool = nullptr;
}

const RuntimeInitCleanupRegistrar g_MeshIdPoolRegistrar(&CreateMeshIdPool, &DestroyMeshIdPool, 0, nullptr);

// Element sizes of the skin buffers for four, two and one bones a vertex.
const uint32_t kSkinElementSizes[3] = {sizeof(BoneInfluence), sizeof(BoneInfluence2), sizeof(int32_t)};

int SkinBufferSlot(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 4: return 0;
    case 2: return 1;
    case 1: return 2;
    default: return -1;
    }
}
} // namespace

uint32_t TakeMeshId()
{
    // Programs that never ran the start-up table (tools, tests) get the pool on first use.
    CreateMeshIdPool(nullptr);
    return g_MeshIdPool->AllocateIndex();
}

void ReturnMeshId(uint32_t id)
{
    if (id != 0 && g_MeshIdPool != nullptr)
        g_MeshIdPool->FreeIndex(id);
}

void Mesh::AfterLoad(int32_t mode)
{
    NamedObject::AfterLoad(mode);
    UploadMeshData(!m_IsReadable);
    if (m_MeshId == 0)
        m_MeshId = TakeMeshId();
}

void Mesh::AfterLoadThreaded()
{
    NamedObject::AfterLoadThreaded();
    m_CollisionData.CreateFromUsageFlags(*this, m_MeshUsageFlags);
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    DropDerivedData();
    ConvertToDeviceFormats();
    if ((m_Flags & (kMeshVertexDataChanged | kMeshIndexDataChanged)) != 0)
        UpdateGPUBuffers();
    // CPU skinning reads the vertices and indices every frame.
    if (m_IsReadable || !m_SharedData->m_Skin.empty())
        return;
    UnshareDataIfNeeded();
    if (!m_KeepVertices)
        m_SharedData->vertexData.Deallocate();
    if (!m_KeepIndices)
        m_SharedData->m_IndexBuffer.free_memory();
}

bool Mesh::FillDrawBuffers(MeshDrawBuffers& out, uint32_t requestedChannels, Mesh* extraStreamsMesh, bool skipIndexBuffer)
{
    if ((m_IsReadable || m_KeepVertices) && (m_Flags & (kMeshVertexDataChanged | kMeshIndexDataChanged)) != 0)
        UpdateGPUBuffers();
    const MeshDrawSources sources = {m_SharedData,
                                     m_Buffers,
                                     extraStreamsMesh != nullptr ? extraStreamsMesh->m_SharedData : nullptr,
                                     extraStreamsMesh != nullptr ? extraStreamsMesh->m_Buffers : nullptr,
                                     nullptr,
                                     nullptr};
    return FillDrawBuffersFromSources(sources, requestedChannels, out, skipIndexBuffer);
}

GfxBuffer* Mesh::GetSkinBuffer(int bonesPerVertex)
{
    const int slot = SkinBufferSlot(bonesPerVertex);
    const void* influences = GetBoneInfluences(bonesPerVertex);
    if (slot < 0 || influences == nullptr)
        return nullptr;
    MeshDrawBuffers draw = {};
    FillDrawBuffers(draw, GetVertexData().GetChannelMask(), nullptr, false);
    if (draw.indexBuffer == nullptr)
        return nullptr;
    if (m_SkinBuffers[slot] == nullptr)
    {
        GfxDevice& device = *GetGfxDeviceForThreadOrMain();
        m_SkinBuffers[slot] = device.CreateVertexBuffer();
        device.UpdateBuffer(m_SkinBuffers[slot], 0, 0, static_cast<int>(kSkinElementSizes[slot] * m_SharedData->m_Skin.size()),
                            influences, 0);
    }
    return m_SkinBuffers[slot];
}

void Mesh::ReleaseSkinBuffers()
{
    for (GfxBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer == nullptr)
            continue;
        if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

void Mesh::ReleaseGPUBuffers()
{
    MakeBuffersUnique();
    m_Buffers->ReleaseAll();
    ReleaseSkinBuffers();
    m_Flags |= kMeshVertexDataChanged | kMeshIndexDataChanged;
}

void Mesh::ReloadToDevice()
{
    m_Flags |= kMeshVertexDataChanged | kMeshIndexDataChanged;
    if (m_IsReadable || m_SharedData->vertexData.GetData() != nullptr)
        AfterLoad(0);
    else if (PersistentObjectManager* manager = GetPersistentObjectManager())
        manager->ReloadFromDisk(*this);
    ApplyColorSwizzle(true);
}

namespace
{
Mesh* NewRegisteredMesh()
{
    return static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}
} // namespace

Mesh* GetInstantiatedMesh(Mesh* mesh, Object* owner)
{
    const int32_t ownerId = owner != nullptr ? owner->GetInstanceID() : 0;
    if (mesh != nullptr && mesh->m_InstanceOwner == ownerId)
        return mesh;
    if (!GetPlayingFlag())
        EmitLogMessage(kEditModeInstance, 0, __FILE__, __LINE__, kLogModeError, ownerId, 0, 0);
    if (mesh != nullptr && mesh->m_SharedData->vertexData.GetData() != nullptr)
    {
        Mesh* copy = NewRegisteredMesh();
        // The copy starts out sharing the geometry record: its first write makes its own.
        copy->m_SharedData->Release();
        copy->m_SharedData = mesh->AcquireSharedData();
        copy->SetBlendShapeData(mesh->m_Shapes);
        copy->m_LocalAABB = mesh->m_LocalAABB;
        copy->m_Flags = static_cast<uint8_t>(kMeshVertexDataChanged | kMeshIndexDataChanged |
                                             (mesh->m_Flags & (kMeshDynamic | kMeshSecondBufferHint | kMeshColorsSwizzled)));
        copy->m_IsReadable = mesh->m_IsReadable;
        copy->m_KeepVertices = mesh->m_KeepVertices;
        copy->m_KeepIndices = mesh->m_KeepIndices;
        copy->m_MeshUsageFlags = mesh->m_MeshUsageFlags;
        const size_t length = strlen(mesh->GetName());
        dynamic_array<char> name(kMemTempAlloc);
        name.resize(length + sizeof(kInstanceSuffix));
        memcpy(name.data(), mesh->GetName(), length);
        memcpy(name.data() + length, kInstanceSuffix, sizeof(kInstanceSuffix));
        copy->SetName(name.data());
        copy->m_InstanceOwner = ownerId;
        return copy;
    }
    Mesh* target = mesh != nullptr ? mesh : NewRegisteredMesh();
    target->ResetToDefaults();
    target->SetName(owner != nullptr ? owner->GetName() : "");
    target->m_InstanceOwner = ownerId;
    target->AfterLoad(4);
    return target;
}

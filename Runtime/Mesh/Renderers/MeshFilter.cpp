#include "Runtime/Mesh/Renderers/MeshFilter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectSerialization.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/MeshReference.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"

#include <new>

namespace
{
MeshRenderer* FindMeshRenderer(const GameObject& gameObject)
{
    return static_cast<MeshRenderer*>(gameObject.FindComponentOfType(g_MeshRendererClassRecord));
}

void HandleDidAddComponent(Object* receiver, int, MessageData*)
{
    static_cast<MeshFilter*>(receiver)->OnDidAddComponent();
}
} // namespace

MeshFilter::MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_Mesh(0) {}

MeshFilter::~MeshFilter() {}

Object* MeshFilter::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(MeshFilter), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) MeshFilter(label, mode);
}

void MeshFilter::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_MeshFilterClassRecord, kOnDidAddComponent, &HandleDidAddComponent,
                                       &g_ComponentClassRecord);
    // Old files stored the field as a LOD mesh.
    RegisterRenamedField("MeshFilter", "m_LodMesh", "m_Mesh");
}

const ClassRecord* MeshFilter::GetClassRecord() const
{
    return &g_MeshFilterClassRecord;
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    MeshReference mesh = {m_Mesh};
    transfer.Transfer(mesh, "m_Mesh");
    if constexpr (TransferFunction::kIsReading)
        m_Mesh = mesh.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(MeshFilter);

void MeshFilter::SerializeRemap(PPtrRemapper& transfer)
{
    Component::SerializeRemap(transfer);
    MeshReference mesh = {m_Mesh};
    transfer.Transfer(mesh, "m_Mesh");
    if (transfer.IsWritingBack())
        m_Mesh = mesh.instanceID;
}

void MeshFilter::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    NotifyIfRendererDiffers();
}

void MeshFilter::OnDidAddComponent()
{
    NotifyIfRendererDiffers();
}

void MeshFilter::WillDestroyComponent()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer(*gameObject);
    if (renderer != nullptr && renderer->GetCachedMeshReference() != 0)
        renderer->SetCachedMesh(0);
    MessageData none;
    DeliverMessageToGameObject(kOnMeshFilterChanged, none);
}

void MeshFilter::SetSharedMesh(int32_t meshReference)
{
    m_Mesh = meshReference;
    NotifyChanged();
}

void MeshFilter::SetMesh(Mesh* mesh)
{
    m_Mesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
    NotifyChanged();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    // In memory under its id, else loaded from its file (ids of objects made at run time are
    // negative and never loaded).
    Object* object = m_Mesh != 0 ? Object::FindByInstanceID(m_Mesh) : nullptr;
    if (object == nullptr)
        object = ReadObjectByInstanceID(m_Mesh);
    Mesh* shared = object != nullptr && object->IsDerivedFrom(g_MeshClassRecord) ? static_cast<Mesh*>(object) : nullptr;
    Mesh* instance = ::GetInstantiatedMesh(shared, this);
    const int32_t id = instance != nullptr ? instance->GetInstanceID() : 0;
    if (id != m_Mesh)
    {
        m_Mesh = id;
        NotifyChanged();
    }
    return instance;
}

void MeshFilter::NotifyChanged()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    if (MeshRenderer* renderer = FindMeshRenderer(*gameObject))
        renderer->SetCachedMesh(m_Mesh);
    MessageData none;
    DeliverMessageToGameObject(kOnMeshFilterChanged, none);
}

void MeshFilter::NotifyIfRendererDiffers()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer(*gameObject);
    if (renderer != nullptr && renderer->GetCachedMeshReference() != m_Mesh)
        renderer->SetCachedMesh(m_Mesh);
    MessageData none;
    DeliverMessageToGameObject(kOnMeshFilterChanged, none);
}

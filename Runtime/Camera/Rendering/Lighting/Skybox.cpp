#include "Runtime/Camera/Rendering/Lighting/Skybox.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Shaders/Asset/Material.h"

namespace
{
// Stored as "PPtr<Material>" (file id and path id); an instance id in memory.
struct SkyboxMaterialReference
{
    int32_t instanceID;
};

void NoSkyboxClassCallback() {}
} // namespace

template<>
struct SerializeTraits<SkyboxMaterialReference>
{
    static const char* GetTypeName() { return "PPtr<Material>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(SkyboxMaterialReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

Skybox::Skybox(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

Skybox::~Skybox() = default;

const ClassRecord* Skybox::GetClassRecord() const
{
    return &g_SkyboxClassRecord;
}

void Skybox::InstallClassHooks()
{
    InstallCoreClassHooks(g_SkyboxClassRecord,
                          CoreClassHooks{&ObjectFactory<Skybox>, &NoSkyboxClassCallback, nullptr, &NoSkyboxClassCallback});
}

Material* Skybox::GetMaterial() const
{
    if (m_CustomSkybox == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_CustomSkybox);
    if (object == nullptr)
        object = ReadObjectByInstanceID(m_CustomSkybox);
    return object != nullptr && object->IsDerivedFrom(g_MaterialClassRecord) ? static_cast<Material*>(object) : nullptr;
}

void Skybox::SetMaterial(const Material* material)
{
    m_CustomSkybox = material != nullptr ? material->GetInstanceID() : 0;
}

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Align();
    SkyboxMaterialReference material = {m_CustomSkybox};
    transfer.Transfer(material, "m_CustomSkybox");
    m_CustomSkybox = material.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(Skybox);

void DrawSkybox(Material&, Camera&)
{
}

#include "Runtime/Camera/Rendering/RenderNodeMaterials.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The default material is a shaderless one; until the material class registers, its data is one
// record kept here for every empty slot.
SharedMaterialData* g_DefaultMaterialData = nullptr;
}

Object* FindObjectInMemory(int32_t instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
}

void AcquireDefaultRenderNodeMaterial(RenderNodeMaterial& out)
{
    if (g_DefaultMaterialData == nullptr)
        g_DefaultMaterialData = SharedMaterialData::Create();
    g_DefaultMaterialData->AddRef();
    out.sharedMaterialData = g_DefaultMaterialData;
    out.customRenderQueue = -1;
}

void ReleaseDefaultRenderNodeMaterialData()
{
    if (g_DefaultMaterialData != nullptr)
        g_DefaultMaterialData->Release();
    g_DefaultMaterialData = nullptr;
}

RenderNodeMaterialResult AcquireRenderNodeMaterial(int32_t materialID, bool allowLoadAndRebuild, RenderNodeMaterial& out)
{
    if (materialID != 0)
    {
        Object* object = allowLoadAndRebuild ? Object::FindByInstanceID(materialID) : FindObjectInMemory(materialID);
        if (object == nullptr && !allowLoadAndRebuild)
            return kRenderNodeMaterialNotReady;
        // An id naming another class counts as none. The material object itself comes with the
        // materials subsystem: until its class registers no object passes this test.
        (void)(object != nullptr && object->IsDerivedFrom(g_MaterialClassRecord));
    }
    AcquireDefaultRenderNodeMaterial(out);
    return kRenderNodeMaterialDefault;
}

#include "Runtime/Camera/SceneCulling/RenderNodeMaterials.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Utilities/CountedReferenceRun.h"

Object* FindObjectInMemory(int32_t instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
}

void AcquireDefaultRenderNodeMaterial(RenderNodeMaterial& out)
{
    // The default material exists once graphics started; before that a slot has no data.
    Material* material = GetDefaultMaterial();
    out.sharedMaterialData = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
    out.customRenderQueue = -1;
}

RenderNodeMaterialResult AcquireRenderNodeMaterial(int32_t materialID, bool allowLoadAndRebuild, RenderNodeMaterial& out,
                                                   CountedReferenceTakeRun<SharedMaterialData>* run)
{
    if (materialID != 0)
    {
        Object* object = allowLoadAndRebuild ? Object::FindByInstanceID(materialID) : FindObjectInMemory(materialID);
        if (object == nullptr && !allowLoadAndRebuild)
            return kRenderNodeMaterialNotReady;
        // An id naming another class counts as none.
        if (object != nullptr && object->IsDerivedFrom(g_MaterialClassRecord))
        {
            Material* material = static_cast<Material*>(object);
            SharedMaterialData* data = allowLoadAndRebuild ? material->AcquireSharedMaterialData()
                                       : run != nullptr    ? material->TryAcquireBuiltSharedData(*run)
                                                           : material->TryAcquireBuiltSharedData();
            if (data == nullptr)
                return kRenderNodeMaterialNotReady;
            out.sharedMaterialData = data;
            out.customRenderQueue = material->GetCustomRenderQueue();
            return kRenderNodeMaterialResolved;
        }
    }
    AcquireDefaultRenderNodeMaterial(out);
    return kRenderNodeMaterialDefault;
}

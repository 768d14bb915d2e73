#include "Runtime/GI/GIMaterialQueries.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/LightProbeGroup.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainInterface.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

bool HasRealtimeEmission(const Material& material)
{
    const uint32_t flags = material.GetLightmapFlags();
    return (flags & kGIRealtimeEmissive) != 0 && (flags & kGIEmissiveIsBlack) == 0;
}

bool HasBakedEmission(const Material& material)
{
    const uint32_t flags = material.GetLightmapFlags();
    return (flags & kGIBakedEmissive) != 0 && (flags & kGIEmissiveIsBlack) == 0;
}

bool EmitsForGI(const Material& material, bool realtimeGICounts)
{
    return HasBakedEmission(material) || (realtimeGICounts && HasRealtimeEmission(material));
}

void ReadGITextureProperty(GITextureProperty& out, Material& material, int32_t propertyName)
{
    if (!material.PropertySheetLookup(propertyName))
    {
        out = GITextureProperty();
        return;
    }
    float scaleOffset[4];
    material.GetTextureScaleAndOffset(propertyName, scaleOffset);
    out.texture = material.GetTexture(propertyName);
    out.scale = Vector2f(scaleOffset[0], scaleOffset[1]);
    out.offset = Vector2f(scaleOffset[2], -scaleOffset[3]);
}

void ReadGITextureProperty(GITextureProperty& out, Material& material, const char* propertyName)
{
    ReadGITextureProperty(out, material, PropertyNameToIndex(propertyName));
}

int CollectRendererMaterials(const Renderer* renderer, dynamic_array<Material*>& out)
{
    if (renderer == nullptr)
        return 0;
    int appended = 0;
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        const int32_t reference = renderer->GetMaterial(i);
        if (reference == 0)
            continue;
        Object* object = ResolveObject(reference);
        if (object == nullptr || !object->IsDerivedFrom(g_MaterialClassRecord))
            continue;
        out.push_back(static_cast<Material*>(object));
        ++appended;
    }
    return appended;
}

int CollectTerrainMaterial(Object* terrain, dynamic_array<Material*>& out)
{
    TerrainInterface* terrains = GetTerrainInterface();
    if (terrain == nullptr || terrains == nullptr)
        return 0;
    Material* material = terrains->GetTerrainBaseMapMaterial(*terrain);
    if (material == nullptr)
        return 0;
    out.push_back(material);
    return 1;
}

void CollectActiveLightProbeGroups(dynamic_array<LightProbeGroup*>& out)
{
    out.resize_uninitialized(0);
    LightProbeGroupNode& head = GetLightProbeGroupList();
    for (LightProbeGroupNode* node = head.next; node != nullptr && node != &head; node = node->next)
    {
        const GameObject* gameObject = node->owner->GetGameObject();
        if (gameObject != nullptr && gameObject->IsActive())
            out.push_back(node->owner);
    }
}

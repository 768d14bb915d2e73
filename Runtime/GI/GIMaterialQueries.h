#pragma once
// What the real-time GI runtime and its meta pass read of the scene's materials: whether a material
// emits for real-time or baked GI, a texture property with its scale and offset, a renderer's or a
// terrain's materials, the active light probe groups. They change nothing but the arrays they fill.

#include "Runtime/Math/Vector2.h"

#include <cstdint>

class LightProbeGroup;
class Material;
class Object;
class Renderer;
class Texture;
template<class T>
class dynamic_array;

// Material lightmap flags the GI reads; black emission overrides both others.
enum GIMaterialLightmapFlags : uint32_t
{
    kGIRealtimeEmissive = 1,
    kGIBakedEmissive = 2,
    kGIEmissiveIsBlack = 4,
};

bool HasRealtimeEmission(const Material& material);
bool HasBakedEmission(const Material& material);
// Baked emission always counts; real-time emission only when real-time GI does.
bool EmitsForGI(const Material& material, bool realtimeGICounts);

struct GITextureProperty
{
    GITextureProperty() = default;
    explicit GITextureProperty(Texture* withTexture) : texture(withTexture) {}

    Texture* texture = nullptr;
    Vector2f scale = Vector2f(1.0f, 1.0f);
    Vector2f offset = Vector2f(0.0f, 0.0f);
};

// The property's texture, scale and offset with the vertical offset negated, for the GI's flipped
// chart space; the default record when the material lacks the property.
void ReadGITextureProperty(GITextureProperty& out, Material& material, int32_t propertyName);
void ReadGITextureProperty(GITextureProperty& out, Material& material, const char* propertyName);

// Appends the renderer's resolvable materials in slot order, skipping empty and unresolved slots;
// answers how many were appended (0 for a null renderer).
int CollectRendererMaterials(const Renderer* renderer, dynamic_array<Material*>& out);
// The terrain module's material for the terrain; 1 when one was appended, else 0.
int CollectTerrainMaterial(Object* terrain, dynamic_array<Material*>& out);
// Empties the array, then appends each enabled group whose game object is active, in list order.
void CollectActiveLightProbeGroups(dynamic_array<LightProbeGroup*>& out);

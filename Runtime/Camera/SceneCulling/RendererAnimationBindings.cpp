#include "Runtime/Camera/SceneCulling/RendererAnimationBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/NamedPropertyBindingTable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
const char kMaterialPropertyPrefix[] = "material.";
const char kReceiveShadowsPath[] = "m_ReceiveShadows";

RendererMaterialBinding* g_MaterialBinding = nullptr;
RendererMaterialPropertyBinding* g_MaterialPropertyBinding = nullptr;
NamedPropertyBindingTable* g_FloatPropertyBinding = nullptr;

Renderer* BoundRenderer(const BoundProperty& bound)
{
    Object* target = bound.targetObject;
    return target != nullptr && target->IsDerivedFrom(g_RendererClassRecord) ? static_cast<Renderer*>(target) : nullptr;
}

float GetReceiveShadows(Object* target, const BoundProperty&)
{
    return static_cast<Renderer*>(target)->GetRendererData().receiveShadows ? 1.0f : 0.0f;
}

void SetReceiveShadows(Object* target, float value)
{
    static_cast<Renderer*>(target)->GetRendererData().receiveShadows = (value > 0.001f || value < -0.001f) ? 1 : 0;
}

uint32_t PropertyOf(uint32_t attribute)
{
    return attribute & 0x0FFFFFFFu;
}
int ComponentOf(uint32_t attribute)
{
    return static_cast<int>((attribute >> 28) & 3u);
}
uint32_t KindOf(uint32_t attribute)
{
    return attribute >> 30;
}

// The value of a sheet's property for the attribute's kind; false when the sheet lacks it.
// The real-time lightmap indices 0xFFFE and 0xFFFF mean the renderer has no real-time system.
const int kFirstReservedRealtimeLightmapIndex = 0xFFFE;

int32_t EmissionColorName()
{
    static const int32_t name = PropertyNameToIndex("_EmissionColor");
    return name;
}

// Real-time lightmapped renderers pass their animated emission on to the global-illumination
// module, when there is one, so that the bounced light follows the colour.
void HandEmissionToRealtimeGI(Renderer& renderer, const ShaderPropertySheet& sheet, int32_t name)
{
    const int index = renderer.GetLightmapIndex(1);
    if (index < 0 || index >= kFirstReservedRealtimeLightmapIndex)
        return;
    GIInterface* gi = GetRealtimeGIInterface();
    const int entry = sheet.Find(kShaderPropertyVector, name);
    if (gi == nullptr || entry < 0)
        return;
    float value[4];
    sheet.GetVectorAt(entry, value);
    gi->SetEmissive(renderer, ColorRGBA(value[0], value[1], value[2], value[3]));
}

bool ReadSheetValue(const ShaderPropertySheet& sheet, int32_t name, uint32_t kind, int component, float& out)
{
    if (kind == kMaterialPropertyFloat)
    {
        const int index = sheet.Find(kShaderPropertyFloat, name);
        if (index < 0)
            return false;
        out = sheet.GetFloatAt(index);
        return true;
    }
    if (kind != kMaterialPropertyVector && kind != kMaterialPropertyColor)
        return false;
    const int index = sheet.Find(kShaderPropertyVector, name);
    if (index < 0)
        return false;
    float value[4];
    sheet.GetVectorAt(index, value);
    out = value[component];
    return true;
}

}

float RendererMaterialBinding::ReadFloat(const BoundProperty&) const
{
    return 0.0f;
}

void RendererMaterialBinding::WriteFloat(const BoundProperty&, float) const {}

void RendererMaterialBinding::WriteReference(const BoundProperty& bound, int32_t instanceID) const
{
    Renderer* renderer = BoundRenderer(bound);
    const uint32_t slot = GetBoundKindKey(bound);
    if (renderer != nullptr && slot < static_cast<uint32_t>(renderer->GetMaterialCount()))
        renderer->SetMaterialAt(instanceID, static_cast<int>(slot));
}

int32_t RendererMaterialBinding::ReadReference(const BoundProperty& bound) const
{
    Renderer* renderer = BoundRenderer(bound);
    const uint32_t slot = GetBoundKindKey(bound);
    if (renderer == nullptr || slot >= static_cast<uint32_t>(renderer->GetMaterialCount()))
        return 0;
    return renderer->GetMaterial(static_cast<int>(slot));
}

bool RendererMaterialBinding::MakeBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const
{
    if (attribute == nullptr || attribute[0] == '\0' || strchr(attribute, ']') == nullptr || !pptrCurve)
        return false;
    if (strncmp(attribute, kMaterialSlotPrefix, sizeof(kMaterialSlotPrefix) - 1) != 0)
        return false;
    // Clip texts are outside input: an index that does not fit a non-negative int32 fails like -1.
    const char* digits = strchr(attribute, '[') + 1;
    errno = 0;
    char* end = nullptr;
    const long long index = strtoll(digits, &end, 10);
    if (errno == ERANGE || index < 0 || index > 0x7FFFFFFFLL)
        return false;
    outBinding.attribute = static_cast<uint32_t>(index);
    return true;
}

int32_t RendererMaterialBinding::BindTarget(Component&, const GenericBinding& binding, BoundProperty& bound) const
{
    SetBoundKindKey(bound, binding.attribute);
    return kMaterialValueClassID;
}

bool RendererMaterialBinding::AttributeName(Object*, uint32_t, char* out, uint32_t capacity) const
{
    return CopyBindingText("", out, capacity);
}

bool RendererMaterialBinding::PropertyPath(const BoundProperty&, char* out, uint32_t capacity) const
{
    return CopyBindingText("", out, capacity);
}

float RendererMaterialPropertyBinding::ReadFloat(const BoundProperty& bound) const
{
    Renderer* renderer = BoundRenderer(bound);
    if (renderer == nullptr)
        return 0.0f;
    const uint32_t attribute = GetBoundKindKey(bound);
    const int32_t name = static_cast<int32_t>(PropertyOf(attribute));
    const uint32_t kind = KindOf(attribute);
    const int component = ComponentOf(attribute);
    float value = 0.0f;
    if (const ShaderPropertySheet* own = renderer->GetCustomProperties())
    {
        if (ReadSheetValue(*own, name, kind, component, value))
            return value;
    }
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        const int32_t id = renderer->GetMaterial(i);
        Object* object = id != 0 ? Object::FindByInstanceID(id) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(g_MaterialClassRecord))
            continue;
        if (ReadSheetValue(static_cast<Material*>(object)->GetProperties(), name, kind, component, value))
            return value;
    }
    return 0.0f;
}

void RendererMaterialPropertyBinding::WriteFloat(const BoundProperty& bound, float value) const
{
    Renderer* renderer = BoundRenderer(bound);
    if (renderer == nullptr)
        return;
    const uint32_t attribute = GetBoundKindKey(bound);
    const int32_t name = static_cast<int32_t>(PropertyOf(attribute));
    const uint32_t kind = KindOf(attribute);
    ShaderPropertySheet& sheet = renderer->GetOrCreateCustomProperties();
    if (kind == kMaterialPropertyFloat)
        sheet.SetFloat(name, value);
    else if (kind == kMaterialPropertyVector || kind == kMaterialPropertyColor)
    {
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        sheet.SetVectorComponent(name, ComponentOf(attribute), value, zero);
    }
    sheet.ComputeHash();
    if (ComponentOf(attribute) == 2 && name == EmissionColorName())
        HandEmissionToRealtimeGI(*renderer, sheet, name);
}

void RendererMaterialPropertyBinding::WriteReference(const BoundProperty&, int32_t) const {}

int32_t RendererMaterialPropertyBinding::ReadReference(const BoundProperty&) const
{
    return 0;
}

bool RendererMaterialPropertyBinding::MakeBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const
{
    if (pptrCurve || attribute == nullptr || strncmp(attribute, kMaterialPropertyPrefix, sizeof(kMaterialPropertyPrefix) - 1) != 0)
        return false;
    const char* path = attribute + sizeof(kMaterialPropertyPrefix) - 1;
    const char* dot = strchr(path, '.');
    if (dot == nullptr)
    {
        PropertyNameToIndex(path);
        outBinding.attribute = MakeMaterialPropertyAttribute(ComputePropertyNameHash(path), 0, kMaterialPropertyFloat);
        return true;
    }
    if (dot[1] == '\0' || dot[2] != '\0')
        return false;
    uint32_t component = 0;
    MaterialPropertyAttributeKind kind = kMaterialPropertyColor;
    switch (dot[1])
    {
        case 'r': component = 0; break;
        case 'g': component = 1; break;
        case 'b': component = 2; break;
        case 'a': component = 3; break;
        case 'x': component = 0; kind = kMaterialPropertyVector; break;
        case 'y': component = 1; kind = kMaterialPropertyVector; break;
        case 'z': component = 2; kind = kMaterialPropertyVector; break;
        case 'w': component = 3; kind = kMaterialPropertyVector; break;
        default: return false;
    }
    const std::string name(path, static_cast<size_t>(dot - path));
    PropertyNameToIndex(name.c_str());
    outBinding.attribute = MakeMaterialPropertyAttribute(ComputePropertyNameHash(name.c_str()), component, kind);
    return true;
}

int32_t RendererMaterialPropertyBinding::BindTarget(Component&, const GenericBinding& binding, BoundProperty& bound) const
{
    const int32_t index = FindPropertyNameByHash(PropertyOf(binding.attribute));
    SetBoundKindKey(bound, (binding.attribute & 0xF0000000u) | (static_cast<uint32_t>(index) & 0x0FFFFFFFu));
    return kFloatValueClassID;
}

bool RendererMaterialPropertyBinding::AttributeName(Object*, uint32_t, char* out, uint32_t capacity) const
{
    return CopyBindingText("", out, capacity);
}

bool RendererMaterialPropertyBinding::PropertyPath(const BoundProperty&, char* out, uint32_t capacity) const
{
    return CopyBindingText("", out, capacity);
}

void RegisterRendererAnimationBindings()
{
    AnimationBindingInterface* bindings = GetAnimationBindingInterface();
    if (bindings == nullptr || g_MaterialBinding != nullptr)
        return;
    g_MaterialBinding = ZANTH_NEW(RendererMaterialBinding, kMemAnimation)();
    g_MaterialPropertyBinding = ZANTH_NEW(RendererMaterialPropertyBinding, kMemAnimation)();
    g_FloatPropertyBinding = ZANTH_NEW(NamedPropertyBindingTable, kMemAnimation)();
    g_FloatPropertyBinding->Register(kReceiveShadowsPath, kBoolValueClassID, &GetReceiveShadows, &SetReceiveShadows);
    bindings->RegisterCustomBinding(kRendererClassID, kRendererMaterialBindingKind, g_MaterialBinding);
    bindings->RegisterCustomBinding(kRendererClassID, kRendererMaterialPropertyBindingKind, g_MaterialPropertyBinding);
    bindings->RegisterCustomBinding(kRendererClassID, kRendererFloatPropertyBindingKind, g_FloatPropertyBinding);
}

void UnregisterRendererAnimationBindings()
{
    ZANTH_DELETE(g_MaterialBinding, kMemAnimation);
    ZANTH_DELETE(g_MaterialPropertyBinding, kMemAnimation);
    ZANTH_DELETE(g_FloatPropertyBinding, kMemAnimation);
    g_MaterialBinding = nullptr;
    g_MaterialPropertyBinding = nullptr;
    g_FloatPropertyBinding = nullptr;
}

AnimationBindingKind* GetRendererAnimationBinding(int32_t bindingKind)
{
    switch (bindingKind)
    {
        case kRendererMaterialBindingKind: return g_MaterialBinding;
        case kRendererMaterialPropertyBindingKind: return g_MaterialPropertyBinding;
        case kRendererFloatPropertyBindingKind: return g_FloatPropertyBinding;
        default: return nullptr;
    }
}

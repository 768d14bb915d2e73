#pragma once
// The three animation bindings of Renderer (class 25): the material references of m_Materials
// ("m_Materials.Array.data[N]", binding kind 21), material property values through the renderer's
// own property sheet ("material.<name>[.<component>]", kind 22) and the receive-shadows switch
// ("m_ReceiveShadows", kind 26). The animation module calls them; Renderer's class initialisation
// registers them when the module's binding interface exists.
//
// Main thread only.

#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"

#include <cstdint>

enum
{
    kRendererMaterialBindingKind = 21,
    kRendererMaterialPropertyBindingKind = 22,
    kRendererFloatPropertyBindingKind = 26,
    kRendererClassID = 25,
    kMaterialValueClassID = 21,
    kFloatValueClassID = 100002,
    kBoolValueClassID = 100001,
};

// Material-property attributes: bits 0-27 the property (the name's hash when generated, its name
// index once bound), bits 28-29 the component, bits 30-31 the kind.
enum MaterialPropertyAttributeKind : uint32_t
{
    kMaterialPropertyVector = 0,
    kMaterialPropertyColor = 1,
    kMaterialPropertyFloat = 2,
};

class RendererMaterialBinding : public AnimationBindingKind
{
public:
    float ReadFloat(const BoundProperty& bound) const override;
    void WriteFloat(const BoundProperty& bound, float value) const override;
    void WriteReference(const BoundProperty& bound, int32_t instanceID) const override;
    int32_t ReadReference(const BoundProperty& bound) const override;
    bool MakeBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const override;
    // The slot index is the attribute and the bound key; value class 21.
    int32_t BindTarget(Component& target, const GenericBinding& binding, BoundProperty& bound) const override;
    bool AttributeName(Object* object, uint32_t attribute, char* out, uint32_t capacity) const override;
    bool PropertyPath(const BoundProperty& bound, char* out, uint32_t capacity) const override;
};

class RendererMaterialPropertyBinding : public AnimationBindingKind
{
public:
    // The bound key is the bound attribute (the name index in bits 0-27).
    float ReadFloat(const BoundProperty& bound) const override;
    void WriteFloat(const BoundProperty& bound, float value) const override;
    void WriteReference(const BoundProperty& bound, int32_t instanceID) const override;
    int32_t ReadReference(const BoundProperty& bound) const override;
    bool MakeBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const override;
    // Stores the bound attribute as the key; value class 100002.
    int32_t BindTarget(Component& target, const GenericBinding& binding, BoundProperty& bound) const override;
    bool AttributeName(Object* object, uint32_t attribute, char* out, uint32_t capacity) const override;
    bool PropertyPath(const BoundProperty& bound, char* out, uint32_t capacity) const override;
};

// The attribute word of a generated material-property binding.
inline uint32_t MakeMaterialPropertyAttribute(uint32_t property, uint32_t component, MaterialPropertyAttributeKind kind)
{
    return (property & 0x0FFFFFFFu) | ((component & 3u) << 28) | (static_cast<uint32_t>(kind) << 30);
}

// The binding kinds' objects (label Animation), registered for class 25; nothing without the
// animation binding interface.
void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
// The registered object of a kind (21, 22, 26), or null.
AnimationBindingKind* GetRendererAnimationBinding(int32_t bindingKind);

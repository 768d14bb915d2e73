#pragma once
// The one custom animation binding of the transform hierarchy: a curve named "m_LocalPosition.z"
// on a RectTransform reads and writes the z of its local position (x and y belong to the layout).
//
// The binding interface and the curve machinery belong to the animation module; what the binding
// needs of them is declared here. The animation module installs its interface at start-up; without
// it no binding is made.
//
// Main thread only.

#include "Runtime/Player/Hooks/AnimationBindingInterface.h"
#include "Runtime/Player/Hooks/ModuleInterfaces.h"

#include <cstdint>

class Object;

// A curve bound to its target: the binding's entry that BindValue named, the curve's attribute
// and whether it animates object references.
struct BoundCurve
{
    Object* targetObject;
    int32_t customBindingIndex = -1;
    uint32_t attribute = 0;
    bool isPPtrCurve = false;
};


// The operations of a custom binding, in the order of the interface's table.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() {}
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bound) const = 0;
    // True when the attribute names a property of the binding; the record's attribute is then set.
    virtual bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const = 0;
    // The value kind of the bound property, or -1. A binding with several properties names the
    // one it bound in outEntryIndex (the bound curve's entry); others leave it alone.
    virtual int32_t BindValue(Object& target, const GenericBinding& binding, int32_t& outEntryIndex) const = 0;
    // Conversions between curve attributes and serialized property paths: a stored path of the
    // target (which may be null) as the curve attribute that animates it, and a bound curve (its
    // attribute, target and entry) as its stored path. Both write at most capacity bytes including
    // the terminator and answer false when they know no conversion.
    virtual bool SerializedPropertyPathToCurveAttribute(Object* target, const char* path, char* out,
                                                        uint32_t capacity) const = 0;
    virtual bool CurveAttributeToSerializedPath(const BoundCurve& bound, char* out, uint32_t capacity) const = 0;
};

class Component;
struct JobToken;

// The animation module's registry of custom bindings, and what skinned meshes ask of an Animator
// (class 95, passed as its component): the skeleton indices of bone name hashes and the token of
// the Animator's own job. A module that drives no skeletons keeps the defaults.
class AnimationBindingInterface
{
public:
    virtual ~AnimationBindingInterface() {}
    virtual void Unused() {}
    // Registers a custom binding for a class id (and derived classes) under a custom binding type.
    virtual void RegisterCustomBinding(int32_t classID, int32_t customBindingType, IAnimationBinding* binding) = 0;
    // Writes the skeleton index of each of count hashes; false (the module logs which) when a hash
    // is not in the Animator's skeleton.
    virtual bool MapBoneHashes(Component& animator, const uint32_t* hashes, int count, uint16_t* outIndices)
    {
        (void)animator, (void)hashes, (void)count, (void)outIndices;
        return false;
    }
    // The token inside the Animator of the job that writes its pose; null when it has none.
    virtual JobToken* GetAnimatorJobToken(Component& animator)
    {
        (void)animator;
        return nullptr;
    }
};

// The pointer (null while the animation module is absent) lives in the module interface registry.

enum
{
    // The custom binding type of the RectTransform binding and the value kind a match answers.
    kRectTransformPositionZBindingType = 28,
    kRectTransformBindingValueKind = 100002,
};

// "m_LocalPosition.z" and its CRC-32, the attribute id.
extern const char* const kRectTransformPositionZAttributeName;
uint32_t GetRectTransformPositionZAttribute();

// Allocates the binding (label Animation) and registers it for class 224 when the interface exists.
void RegisterRectTransformAnimationBinding();
// Frees the binding; nothing else is called on the interface.
void UnregisterRectTransformAnimationBinding();
// The registered binding, or null.
IAnimationBinding* GetRectTransformAnimationBinding();

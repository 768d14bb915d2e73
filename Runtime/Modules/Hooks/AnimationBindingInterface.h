#pragma once
// What an animation curve drives, as the clip stores it and every binding kind sees it, and the
// contract between the animation module's binding registry and the binding kinds other modules
// register with it. The clip's runtime data keeps one GenericBinding per curve; the registry
// resolves a record on a hierarchy into a BoundProperty, through which values are read and written.
//
// Plain data and interfaces; binding and kind registration run on the main thread.

#include <cstdint>

class AnimationClip;
class Component;
class Object;
class AnimationBindingKind;
struct JobToken;

struct GenericBinding
{
    // CRC-32 of the target's transform path below the animated root; 0 for the root itself.
    uint32_t path = 0;
    // The property's CRC-32, a transform channel (1 position, 2 rotation, 3 scale, 4 Euler), a
    // muscle curve index or a binding kind's own key.
    uint32_t attribute = 0;
    // Instance id of the script of a script-behaviour binding (class 114), else 0.
    int32_t script = 0;
    uint16_t classID = 0;
    // 0 plain, 8 muscle, 10 + rotation order for Euler, 20-30 a binding kind.
    uint8_t customType = 0;
    // Nonzero when the curve carries object references.
    uint8_t isPPtrCurve = 0;
};

// What a bind answers besides a referenced class id: a boolean or a float value; -1 refuses.
enum : int32_t
{
    kBoundTypeRefused = -1,
    kBoundTypeBool = 100001,
    kBoundTypeFloat = 100002,
};

// Filled by binding, owned by the caller; valid while the bound object lives (for script fields,
// until the next assembly load).
struct BoundProperty
{
    // The bound field, or a kind's own key (see SetBoundKindKey).
    void* valuePointer = nullptr;
    // The registry's BoundValueType, or the kind number (20-30) for kind values.
    int32_t valueType = 0;
    AnimationBindingKind* kind = nullptr;
    // The component (or game object) that owns the value.
    Object* targetObject = nullptr;
};

// A kind keeps the key it bound (an attribute hash, an entry or a slot index) in the value-pointer
// word, so that its value operations need nothing but the bound property.
inline void SetBoundKindKey(BoundProperty& bound, uint32_t key)
{
    bound.valuePointer = reinterpret_cast<void*>(static_cast<uintptr_t>(key));
}
inline uint32_t GetBoundKindKey(const BoundProperty& bound)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.valuePointer));
}

// A binding kind: values of a component class that are not plain serialized fields, handled by the
// module that owns the class. The registry calls the operations in this table order.
class AnimationBindingKind
{
public:
    virtual ~AnimationBindingKind() {}
    virtual float ReadFloat(const BoundProperty& bound) const = 0;
    virtual void WriteFloat(const BoundProperty& bound, float value) const = 0;
    // instanceID 0 references nothing.
    virtual void WriteReference(const BoundProperty& bound, int32_t instanceID) const = 0;
    virtual int32_t ReadReference(const BoundProperty& bound) const = 0;
    // True when the kind takes the attribute; it may then overwrite binding.attribute with its key.
    virtual bool MakeBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const = 0;
    // The bound type (kBoundTypeBool, kBoundTypeFloat or a referenced class id), or -1. The registry
    // prepares bound with the kind and the target; the kind may put its key in the value pointer.
    virtual int32_t BindTarget(Component& target, const GenericBinding& binding, BoundProperty& bound) const = 0;
    // The name of an attribute key on the object (which may be null), and the serialized property
    // path of a bound value. Both write at most capacity bytes including the terminator, and write
    // the empty text (answering false) when they know none.
    virtual bool AttributeName(Object* object, uint32_t attribute, char* out, uint32_t capacity) const = 0;
    virtual bool PropertyPath(const BoundProperty& bound, char* out, uint32_t capacity) const = 0;
};

// The animation module's side of the contract, published through the module interface registry
// (the pointer is null while the module is absent): kind registration, and what skinned meshes ask
// of an Animator (class 95, passed as its component): the skeleton indices of bone name hashes and
// the token of the Animator's own job; and the clip sampling that goes through a game object's
// Animator. A module that drives no skeletons keeps the defaults.
class AnimationBindingInterface
{
public:
    virtual ~AnimationBindingInterface() {}
    virtual void Unused() {}
    // Registers a kind for a class id (and derived classes) under a kind number (20-30).
    virtual void RegisterCustomBinding(int32_t classID, int32_t kindNumber, AnimationBindingKind* kind) = 0;
    // Writes the skeleton index of each of count hashes; false (the module logs which) when a hash
    // is not in the Animator's skeleton.
    virtual bool MapBonesToSkeleton(Component& animator, const uint32_t* hashes, int count, uint16_t* outIndices)
    {
        (void)animator, (void)hashes, (void)count, (void)outIndices;
        return false;
    }
    // The token inside the Animator of the job that writes its pose; null when it has none.
    virtual JobToken* GetAnimatorJobFence(Component& animator)
    {
        (void)animator;
        return nullptr;
    }
    // Poses the Animator's hierarchy with the clip at time (seconds, unwrapped); false when the
    // Animator declines and the caller samples the clip's curves itself.
    virtual bool SampleClip(Component& animator, AnimationClip& clip, float time)
    {
        (void)animator, (void)clip, (void)time;
        return false;
    }
};

// Writes text (or the empty text when it does not fit) into out; true when text was non-empty and fit.
inline bool CopyBindingText(const char* text, char* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return false;
    uint32_t length = 0;
    while (text != nullptr && text[length] != '\0')
        ++length;
    if (length == 0 || length >= capacity)
    {
        out[0] = '\0';
        return false;
    }
    for (uint32_t i = 0; i <= length; ++i)
        out[i] = text[i];
    return true;
}

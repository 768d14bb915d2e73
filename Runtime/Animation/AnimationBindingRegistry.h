#pragma once
// The animation binding registry: turns a GenericBinding into something writable on a concrete
// hierarchy (a game object's own active state, a float or boolean field of a built-in component, a
// float, boolean or object-reference field of a script behaviour, or a value of a binding kind
// another module registered) and reads and writes values through the resulting BoundProperty.
//
// One global registry, made by a runtime-initialisation entry of order 0. Binding builds a field
// table per class (and per script class) on first use from the object's type tree; script tables
// are dropped each time the script assemblies load. Binding and lookups never log: failure is -1.
// Main thread only; value reads and writes through bound properties do not touch the registry.

#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class AnimationBindingInterface;
class GameObject;
class Object;
class Transform;

enum BoundValueType : int32_t
{
    kBoundValueNone = 0,
    kBoundFloat = 5,
    kBoundBool = 6,
    kBoundGameObjectActive = 7,
    kBoundObjectReference = 9,
};

// One animatable field of a class: the CRC-32 of its dotted path, its byte offset from the object
// (or the managed instance), its BoundValueType and, for object references, the class it takes.
struct PropertyBindingEntry
{
    uint32_t attributeHash;
    uint32_t offset;
    int32_t valueType;
    int32_t referencedClassID;
};

// The fields of one class (or script class), sorted by hash; one allocation whose header takes the
// room of one entry, the entries after it.
struct PropertyBindingTable
{
    void* managedClass;
    int32_t classID;
    uint32_t count;
};

class AnimationBindingRegistry
{
public:
    AnimationBindingRegistry();
    ~AnimationBindingRegistry();
    AnimationBindingRegistry(const AnimationBindingRegistry&) = delete;
    AnimationBindingRegistry& operator=(const AnimationBindingRegistry&) = delete;

    // Appends {class, kind} and fills the kind's slot (a later one of the same number replaces it).
    // Numbers of 31 and above are ignored.
    void RegisterCustomBinding(int32_t classID, int32_t kindNumber, AnimationBindingKind* kind);
    // The bound type (kBoundTypeBool, kBoundTypeFloat or a referenced class id), or -1.
    int32_t Bind(const GenericBinding& binding, Transform& target, BoundProperty& bound);
    // Bind restricted to kind and script bindings.
    int32_t BindScriptOrCustom(const GenericBinding& binding, Transform& target, BoundProperty& bound);
    // Frees every script table (the assemblies they describe are gone).
    void FlushScriptBindingTables();

    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }
    size_t GetClassTableSlotCount() const { return m_ClassTables.size(); }
    size_t GetScriptTableCount() const { return m_ScriptTables.size(); }

    struct KindEntry
    {
        int32_t classID;
        int32_t kindNumber;
    };
    const dynamic_array<KindEntry>& GetKindList() const { return m_KindList; }
    AnimationBindingKind* GetKind(int32_t kindNumber) const;

private:
    int32_t BindThroughKind(const GenericBinding& binding, Transform& target, BoundProperty& bound);
    int32_t BindComponentField(const GenericBinding& binding, Transform& target, BoundProperty& bound);
    int32_t BindScriptField(const GenericBinding& binding, Transform& target, BoundProperty& bound);

    dynamic_array<KindEntry> m_KindList;
    dynamic_array<AnimationBindingKind*> m_KindSlots;
    dynamic_array<PropertyBindingTable*> m_ClassTables;
    dynamic_array<PropertyBindingTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

enum { kAnimationBindingKindSlots = 31 };

// The binding interface over the registry, which the animation module publishes at its start-up so
// that other modules register their kinds: RegisterCustomBinding forwards to the registry (nothing
// while there is none); the skeleton operations keep the interface's defaults until the Animator's
// avatars exist.
AnimationBindingInterface& GetRegistryAnimationBindingInterface();

// The registry, or null outside its runtime-initialisation lifetime.
AnimationBindingRegistry* GetAnimationBindingRegistry();
// The runtime-initialisation pair (order 0): make and publish it and register the flush with the
// script-assembly-loaded list; destroy it and take the flush out.
void CreateAnimationBindingRegistry(void* userData);
void DestroyAnimationBindingRegistry(void* userData);

void MakeTransformBinding(const char* path, uint32_t channel, GenericBinding& binding);
// Hashes path and attribute; a known muscle name on class 95 becomes a muscle binding; otherwise
// the first registered kind of the class (or a base) that takes the attribute sets customType.
void MakeGenericBinding(const AnimationBindingRegistry& registry, const char* path, int32_t classID, int32_t script,
                        const char* attribute, bool isPPtrCurve, GenericBinding& binding);

// The object a described binding would drive below the root: the transform found by path, then its
// game object (class 1), the behaviour running the script (114) or the first component of the
// class; null when any step finds nothing.
Object* ResolveBindingTarget(GameObject& root, const char* path, int32_t classID, int32_t script);
// The first non-empty name that a kind registered for the object's class (or a base) gives the
// attribute key, in registration order; the empty text (false) when none does. capacity includes
// the terminator.
bool GetAttributeNameFromKinds(const AnimationBindingRegistry& registry, Object& object, uint32_t attribute, char* out,
                               uint32_t capacity);
// The stored property path a kind gives for the binding it takes on the target; empty when no kind
// takes the attribute, the target is missing or the kind knows no path. capacity includes the
// terminator.
bool GetBoundPropertyPath(AnimationBindingRegistry& registry, GameObject& root, const char* path, const char* attribute,
                          int32_t classID, int32_t script, bool isPPtrCurve, char* out, uint32_t capacity);

float GetBoundFloat(const BoundProperty& bound);
// True when a float or boolean field changed (NaN always counts); false for the other types.
bool SetBoundFloat(const BoundProperty& bound, float value);
int32_t GetBoundObjectReference(const BoundProperty& bound);
bool SetBoundObjectReference(const BoundProperty& bound, int32_t instanceID);
// The object's after-load with mode 16: it refreshes what it derives from fields animation wrote.
void NotifyAnimatedObject(Object& object);

inline bool IsMuscleBinding(const GenericBinding& binding) { return binding.classID == 95 && binding.customType == 8; }
inline bool IsTransformBinding(const GenericBinding& binding) { return binding.classID == 4; }
inline bool IsObjectReferenceBinding(const GenericBinding& binding) { return binding.isPPtrCurve != 0; }
inline bool IsTransformClassID(int32_t classID) { return classID == 4 || classID == 224; }

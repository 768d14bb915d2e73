#include "Runtime/Animation/AnimationBindingRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constinit AnimationBindingRegistry* g_AnimationBindingRegistry = nullptr;

RuntimeInitCleanupRegistrar g_AnimationBindingRegistryRegistrar(&CreateAnimationBindingRegistry,
                                                                 &DestroyAnimationBindingRegistry, 0, nullptr);

constexpr int32_t kRegistryGameObjectClassID = 1;
constexpr int32_t kRegistryAnimatorClassID = 95;
constexpr int32_t kRegistryMonoBehaviourClassID = 114;
constexpr uint8_t kRegistryMuscleCustomType = 8;
// Fields that must never be animated carry this type-tree flag.
constexpr uint32_t kNotAnimatableFlag = 0x00800000u;
constexpr uint32_t kNoOffset = 0xFFFFFFFFu;

uint32_t Crc32OfText(const char* text)
{
    return Crc32Finish(Crc32Update(Crc32Init(), text, strlen(text)));
}

void FlushScriptTables()
{
    if (g_AnimationBindingRegistry != nullptr)
        g_AnimationBindingRegistry->FlushScriptBindingTables();
}

Object* ResolveInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

// The component a binding describes on the target's game object (the script's behaviour for 114).
Component* FindBindingComponent(const GenericBinding& binding, Transform& target)
{
    GameObject* gameObject = target.GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    if (binding.classID == kRegistryMonoBehaviourClassID)
    {
        Object* script = ResolveInstanceID(binding.script);
        if (script == nullptr)
            return nullptr;
        return GetComponentByClassOrScript(*gameObject, kRegistryMonoBehaviourClassID, script);
    }
    // A class id of no registered class finds no component.
    return GetComponentByClassOrScript(*gameObject, binding.classID, nullptr);
}

struct FieldCollector
{
    dynamic_array<PropertyBindingEntry> entries{kMemTempAlloc};
    ScriptingObjectPtr managedInstance = nullptr;
    ScriptingClassPtr managedClass = nullptr;
};

int32_t ValueTypeOfNode(const TypeTreeIterator& node)
{
    const char* type = node.Type();
    if (strcmp(type, "float") == 0)
        return kBoundFloat;
    if (strcmp(type, "bool") == 0 || (strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & 0x100u) != 0))
        return kBoundBool;
    return kBoundValueNone;
}

int32_t ReferencedClassOfScriptField(const FieldCollector& collector, const char* name, uint32_t& offset)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(collector.managedClass, name);
    if (field == nullptr)
        return -1;
    ScriptingClassPtr fieldClass = ScriptingFieldGetTypeClass(field);
    if (fieldClass == nullptr || ScriptingClassIsValueType(fieldClass))
        return -1;
    const ClassRecord* native = NativeTypeForManagedClass(fieldClass);
    if (native == nullptr || native->classID == 0 || native->classID == -1 || native->classID == kRegistryMonoBehaviourClassID)
        return -1;
    offset = ScriptingFieldGetOffset(field);
    return native->classID;
}

void CollectAnimatableFields(const TypeTreeIterator& node, const TypeTreeIterator& root, FieldCollector& collector,
                             uint32_t crc)
{
    if (crc != Crc32Init())
        crc = Crc32Update(crc, ".", 1);
    crc = Crc32Update(crc, node.Name(), strlen(node.Name()));
    const uint32_t hash = Crc32Finish(crc);
    const int32_t storedOffset = node.ByteOffset();
    const uint32_t offset = static_cast<uint32_t>(storedOffset);
    const bool inSecondBlock = storedOffset != -1 && (offset & kTypeTreeSecondBlockFlag) != 0;
    const uint32_t flags = node.GetNode().m_MetaFlag;
    if (collector.managedInstance == nullptr && storedOffset != -1 && !inSecondBlock)
    {
        const int32_t valueType = ValueTypeOfNode(node);
        if ((flags & kNotAnimatableFlag) == 0 && valueType != kBoundValueNone)
            collector.entries.push_back(PropertyBindingEntry{hash, offset, valueType, -1});
    }
    else if (collector.managedInstance != nullptr)
    {
        const int32_t valueType = ValueTypeOfNode(node);
        if (inSecondBlock && (flags & kNotAnimatableFlag) == 0 && valueType != kBoundValueNone)
            collector.entries.push_back(PropertyBindingEntry{hash, offset & ~kTypeTreeSecondBlockFlag, valueType, -1});
        // A reference field's node carries no offset of its own (its value travels through a native
        // reference); the managed field's offset is the one that counts.
        else if (node.Father() == root && valueType == kBoundValueNone)
        {
            uint32_t fieldOffset = kNoOffset;
            const int32_t classID = ReferencedClassOfScriptField(collector, node.Name(), fieldOffset);
            if (classID != -1 && fieldOffset != kNoOffset)
                collector.entries.push_back(PropertyBindingEntry{hash, fieldOffset, kBoundObjectReference, classID});
        }
    }
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        CollectAnimatableFields(child, root, collector, crc);
}

PropertyBindingTable* BuildPropertyBindingTable(int32_t classID, ScriptingObjectPtr instance, ScriptingClassPtr managedClass,
                                                Object& object)
{
    TypeTree tree(kMemTypeTree);
    if (instance != nullptr)
    {
        const ClassRecord* record = object.GetClassRecord();
        const size_t size = record != nullptr && record->size > 0 ? static_cast<size_t>(record->size) : 0;
        TypeTreeGenerator generator(tree, kTransferFlagCopyInMemory, &object, size, instance, ScriptingObjectGetSize(instance));
        object.SerializeTypeTree(generator);
    }
    else
        GenerateTypeTree(object, tree, kTransferFlagCopyInMemory);

    FieldCollector collector;
    collector.managedInstance = instance;
    collector.managedClass = managedClass;
    const TypeTreeIterator root = tree.Root();
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        CollectAnimatableFields(child, root, collector, Crc32Init());
    std::stable_sort(collector.entries.begin(), collector.entries.end(),
                     [](const PropertyBindingEntry& a, const PropertyBindingEntry& b) { return a.attributeHash < b.attributeHash; });

    static_assert(sizeof(PropertyBindingTable) <= sizeof(PropertyBindingEntry), "the header takes one entry's room");
    const size_t bytes = sizeof(PropertyBindingEntry) * (collector.entries.size() + 1);
    void* memory = ZANTH_MALLOC_ALIGNED(kMemAnimation, bytes, 16);
    if (memory == nullptr)
        return nullptr;
    PropertyBindingTable* table = static_cast<PropertyBindingTable*>(memory);
    table->managedClass = managedClass;
    table->classID = classID;
    table->count = static_cast<uint32_t>(collector.entries.size());
    PropertyBindingEntry* entries = reinterpret_cast<PropertyBindingEntry*>(static_cast<uint8_t*>(memory) + sizeof(PropertyBindingEntry));
    std::copy(collector.entries.begin(), collector.entries.end(), entries);
    return table;
}

PropertyBindingEntry* TableEntries(PropertyBindingTable& table)
{
    return reinterpret_cast<PropertyBindingEntry*>(reinterpret_cast<uint8_t*>(&table) + sizeof(PropertyBindingEntry));
}

int32_t LookUpAttribute(PropertyBindingTable& table, const GenericBinding& binding, uint8_t* base, Object& owner,
                        BoundProperty& bound)
{
    PropertyBindingEntry* first = TableEntries(table);
    PropertyBindingEntry* last = first + table.count;
    PropertyBindingEntry* found = std::lower_bound(first, last, binding.attribute,
                                                   [](const PropertyBindingEntry& entry, uint32_t hash) { return entry.attributeHash < hash; });
    if (found != last && found->attributeHash == binding.attribute)
    {
        bound.valuePointer = base + found->offset;
        bound.valueType = found->valueType;
        bound.targetObject = &owner;
        if (binding.isPPtrCurve == 0 && found->valueType == kBoundBool)
            return kBoundTypeBool;
        if (binding.isPPtrCurve == 0 && found->valueType == kBoundFloat)
            return kBoundTypeFloat;
        if (binding.isPPtrCurve != 0 && found->valueType == kBoundObjectReference)
            return found->referencedClassID;
        bound.valuePointer = nullptr;
        bound.targetObject = nullptr;
    }
    bound.valueType = kBoundValueNone;
    return kBoundTypeRefused;
}

void FreeTables(dynamic_array<PropertyBindingTable*>& tables)
{
    for (PropertyBindingTable*& table : tables)
    {
        if (table != nullptr)
            ZANTH_FREE(kMemAnimation, table);
        table = nullptr;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------

AnimationBindingRegistry::AnimationBindingRegistry()
    : m_KindList(kMemDynamicArray), m_KindSlots(kMemDynamicArray), m_ClassTables(kMemDynamicArray),
      m_ScriptTables(kMemDynamicArray), m_IsActiveHash(Crc32OfText("m_IsActive"))
{
    m_KindSlots.resize(kAnimationBindingKindSlots, nullptr);
}

AnimationBindingRegistry::~AnimationBindingRegistry()
{
    FreeTables(m_ClassTables);
    FreeTables(m_ScriptTables);
}

void AnimationBindingRegistry::RegisterCustomBinding(int32_t classID, int32_t kindNumber, AnimationBindingKind* kind)
{
    if (kindNumber < 0 || kindNumber >= kAnimationBindingKindSlots)
        return;
    m_KindList.push_back(KindEntry{classID, kindNumber});
    m_KindSlots[static_cast<size_t>(kindNumber)] = kind;
}

AnimationBindingKind* AnimationBindingRegistry::GetKind(int32_t kindNumber) const
{
    return kindNumber >= 0 && kindNumber < kAnimationBindingKindSlots ? m_KindSlots[static_cast<size_t>(kindNumber)] : nullptr;
}

void AnimationBindingRegistry::FlushScriptBindingTables()
{
    FreeTables(m_ScriptTables);
    m_ScriptTables.free_memory();
}

int32_t AnimationBindingRegistry::Bind(const GenericBinding& binding, Transform& target, BoundProperty& bound)
{
    if (binding.customType != 0)
        return BindThroughKind(binding, target, bound);
    if (binding.classID == kRegistryGameObjectClassID)
    {
        // The animated root's own active state is never bound.
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || target.GetGameObject() == nullptr)
            return kBoundTypeRefused;
        bound.valuePointer = nullptr;
        bound.valueType = kBoundGameObjectActive;
        bound.targetObject = target.GetGameObject();
        return kBoundTypeBool;
    }
    if (binding.classID == kRegistryAnimatorClassID)
        return kBoundTypeFloat;
    if (binding.classID == kRegistryMonoBehaviourClassID)
        return BindScriptField(binding, target, bound);
    return BindComponentField(binding, target, bound);
}

int32_t AnimationBindingRegistry::BindScriptOrCustom(const GenericBinding& binding, Transform& target, BoundProperty& bound)
{
    if (binding.customType != 0)
        return BindThroughKind(binding, target, bound);
    if (binding.classID == kRegistryMonoBehaviourClassID)
        return BindScriptField(binding, target, bound);
    return kBoundTypeRefused;
}

int32_t AnimationBindingRegistry::BindThroughKind(const GenericBinding& binding, Transform& target, BoundProperty& bound)
{
    Component* component = FindBindingComponent(binding, target);
    AnimationBindingKind* kind = GetKind(binding.customType);
    if (component == nullptr || kind == nullptr)
        return kBoundTypeRefused;
    BoundProperty prepared;
    prepared.valueType = binding.customType;
    prepared.kind = kind;
    prepared.targetObject = component;
    const int32_t result = kind->BindTarget(*component, binding, prepared);
    if (result != kBoundTypeRefused)
        bound = prepared;
    return result;
}

int32_t AnimationBindingRegistry::BindComponentField(const GenericBinding& binding, Transform& target, BoundProperty& bound)
{
    Component* component = FindBindingComponent(binding, target);
    if (component == nullptr)
        return kBoundTypeRefused;
    // Slots cover every class id the type registry knows; a higher id has no table. Classes are
    // registered after the registry is made, so the slots grow on the first binding past them.
    if (binding.classID >= m_ClassTables.size())
    {
        const TypeRegistry* types = GetTypeRegistry();
        const size_t slotCount = types != nullptr ? static_cast<size_t>(types->GetLargestClassID()) + 1 : 0;
        if (m_ClassTables.size() < slotCount)
            m_ClassTables.resize(slotCount, nullptr);
        if (binding.classID >= m_ClassTables.size())
            return kBoundTypeRefused;
    }
    PropertyBindingTable*& table = m_ClassTables[binding.classID];
    if (table == nullptr)
        table = BuildPropertyBindingTable(binding.classID, nullptr, nullptr, *component);
    if (table == nullptr)
        return kBoundTypeRefused;
    return LookUpAttribute(*table, binding, reinterpret_cast<uint8_t*>(component), *component, bound);
}

int32_t AnimationBindingRegistry::BindScriptField(const GenericBinding& binding, Transform& target, BoundProperty& bound)
{
    Component* component = FindBindingComponent(binding, target);
    MonoBehaviour* behaviour = component != nullptr ? static_cast<MonoBehaviour*>(component) : nullptr;
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
    {
        bound.valueType = kBoundValueNone;
        return kBoundTypeRefused;
    }
    ScriptingClassPtr klass = behaviour->GetScriptClass();
    PropertyBindingTable* table = nullptr;
    for (PropertyBindingTable* candidate : m_ScriptTables)
    {
        if (candidate->managedClass == klass)
        {
            table = candidate;
            break;
        }
    }
    if (table == nullptr)
    {
        table = BuildPropertyBindingTable(kRegistryMonoBehaviourClassID, instance, klass, *behaviour);
        if (table == nullptr)
            return kBoundTypeRefused;
        m_ScriptTables.push_back(table);
    }
    return LookUpAttribute(*table, binding, reinterpret_cast<uint8_t*>(instance), *behaviour, bound);
}

// ---------------------------------------------------------------------------------------------

namespace
{
class RegistryBindingInterface final : public AnimationBindingInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t kindNumber, AnimationBindingKind* kind) override
    {
        if (g_AnimationBindingRegistry != nullptr)
            g_AnimationBindingRegistry->RegisterCustomBinding(classID, kindNumber, kind);
    }
};

// Holds no state of its own: constant-initialised, so no constructor runs at start-up.
constinit RegistryBindingInterface g_RegistryBindingInterface;
} // namespace

AnimationBindingInterface& GetRegistryAnimationBindingInterface()
{
    return g_RegistryBindingInterface;
}

AnimationBindingRegistry* GetAnimationBindingRegistry()
{
    return g_AnimationBindingRegistry;
}

void CreateAnimationBindingRegistry(void*)
{
    if (g_AnimationBindingRegistry != nullptr)
        return;
    BuildCrcTable();
    void* memory = ZANTH_MALLOC_ALIGNED(kMemAnimation, sizeof(AnimationBindingRegistry), 16);
    g_AnimationBindingRegistry = new (memory) AnimationBindingRegistry();
    GetEngineCallbackLists().scriptAssembliesLoaded.Register(&FlushScriptTables);
}

void DestroyAnimationBindingRegistry(void*)
{
    if (g_AnimationBindingRegistry == nullptr)
        return;
    g_AnimationBindingRegistry->~AnimationBindingRegistry();
    ZANTH_FREE(kMemAnimation, g_AnimationBindingRegistry);
    g_AnimationBindingRegistry = nullptr;
    GetEngineCallbackLists().scriptAssembliesLoaded.Unregister(&FlushScriptTables);
}

void MakeTransformBinding(const char* path, uint32_t channel, GenericBinding& binding)
{
    binding = GenericBinding();
    binding.path = Crc32OfText(path);
    binding.attribute = channel;
    binding.classID = 4;
}

void MakeGenericBinding(const AnimationBindingRegistry& registry, const char* path, int32_t classID, int32_t script,
                        const char* attribute, bool isPPtrCurve, GenericBinding& binding)
{
    binding = GenericBinding();
    binding.path = Crc32OfText(path);
    binding.attribute = Crc32OfText(attribute);
    binding.script = script;
    binding.classID = static_cast<uint16_t>(classID);
    binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
    if (!isPPtrCurve && classID == kRegistryAnimatorClassID)
    {
        const int32_t muscle = FindMuscleCurveIndex(binding.attribute);
        if (muscle != -1)
        {
            binding.attribute = static_cast<uint32_t>(muscle);
            binding.customType = kRegistryMuscleCustomType;
            return;
        }
    }
    const TypeRegistry* types = GetTypeRegistry();
    if (classID < 0 || types == nullptr || static_cast<uint32_t>(classID) > types->GetLargestClassID() ||
        registry.GetKindList().empty())
        return;
    for (const AnimationBindingRegistry::KindEntry& entry : registry.GetKindList())
    {
        if (!IsDerivedFromClassID(classID, entry.classID))
            continue;
        AnimationBindingKind* kind = registry.GetKind(entry.kindNumber);
        if (kind != nullptr && kind->MakeBinding(attribute, isPPtrCurve, binding))
        {
            binding.customType = static_cast<uint8_t>(entry.kindNumber);
            return;
        }
    }
}

namespace
{
Transform* FindBindingTransform(GameObject& root, const char* path)
{
    Transform* rootTransform = static_cast<Transform*>(root.GetTransformComponent());
    if (rootTransform == nullptr)
        return nullptr;
    return path == nullptr || path[0] == '\0' ? rootTransform : rootTransform->Find(path, false);
}
} // namespace

Object* ResolveBindingTarget(GameObject& root, const char* path, int32_t classID, int32_t script)
{
    Transform* transform = FindBindingTransform(root, path);
    if (transform == nullptr)
        return nullptr;
    if (classID == kRegistryGameObjectClassID)
        return transform->GetGameObject();
    GenericBinding binding;
    binding.classID = static_cast<uint16_t>(classID);
    binding.script = script;
    return FindBindingComponent(binding, *transform);
}

bool GetAttributeNameFromKinds(const AnimationBindingRegistry& registry, Object& object, uint32_t attribute, char* out,
                               uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return false;
    out[0] = '\0';
    const ClassRecord* record = object.GetClassRecord();
    if (record == nullptr)
        return false;
    const int32_t classID = record->classID;
    for (const AnimationBindingRegistry::KindEntry& entry : registry.GetKindList())
    {
        if (!IsDerivedFromClassID(classID, entry.classID))
            continue;
        const AnimationBindingKind* kind = registry.GetKind(entry.kindNumber);
        if (kind != nullptr && kind->AttributeName(&object, attribute, out, capacity) && out[0] != '\0')
            return true;
        out[0] = '\0';
    }
    return false;
}

bool GetBoundPropertyPath(AnimationBindingRegistry& registry, GameObject& root, const char* path, const char* attribute,
                          int32_t classID, int32_t script, bool isPPtrCurve, char* out, uint32_t capacity)
{
    if (capacity > 0)
        out[0] = '\0';
    Transform* transform = FindBindingTransform(root, path);
    if (transform == nullptr || capacity == 0)
        return false;
    GenericBinding binding;
    MakeGenericBinding(registry, path, classID, script, attribute, isPPtrCurve, binding);
    if (binding.customType == 0 || binding.customType == kRegistryMuscleCustomType)
        return false;
    BoundProperty bound;
    if (registry.Bind(binding, *transform, bound) == kBoundTypeRefused || bound.kind == nullptr)
        return false;
    return bound.kind->PropertyPath(bound, out, capacity);
}

float GetBoundFloat(const BoundProperty& bound)
{
    switch (bound.valueType)
    {
        case kBoundFloat: return *static_cast<const float*>(bound.valuePointer);
        case kBoundBool: return *static_cast<const uint8_t*>(bound.valuePointer) != 0 ? 1.0f : 0.0f;
        case kBoundGameObjectActive: return static_cast<GameObject*>(bound.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
        default: return bound.kind != nullptr ? bound.kind->ReadFloat(bound) : 0.0f;
    }
}

bool SetBoundFloat(const BoundProperty& bound, float value)
{
    switch (bound.valueType)
    {
        case kBoundFloat:
        {
            float* field = static_cast<float*>(bound.valuePointer);
            // A NaN never equals what was there, so it always counts as a change.
            const bool changed = !(*field == value);
            *field = value;
            return changed;
        }
        case kBoundBool:
        {
            uint8_t* field = static_cast<uint8_t*>(bound.valuePointer);
            const uint8_t stored = value > 0.001f || value < -0.001f ? 1 : 0;
            const bool changed = *field != stored;
            *field = stored;
            return changed;
        }
        case kBoundGameObjectActive:
            static_cast<GameObject*>(bound.targetObject)->SetActive(value > 0.001f || value < -0.001f);
            return false;
        default:
            if (bound.kind != nullptr)
                bound.kind->WriteFloat(bound, value);
            return false;
    }
}

int32_t GetBoundObjectReference(const BoundProperty& bound)
{
    if (bound.valueType == kBoundObjectReference)
        return GetInstanceIDOfManagedObject(*static_cast<ScriptingObjectPtr*>(bound.valuePointer));
    return bound.kind != nullptr ? bound.kind->ReadReference(bound) : 0;
}

bool SetBoundObjectReference(const BoundProperty& bound, int32_t instanceID)
{
    if (bound.valueType != kBoundObjectReference)
    {
        if (bound.kind != nullptr)
            bound.kind->WriteReference(bound, instanceID);
        return false;
    }
    Object* object = ResolveInstanceID(instanceID);
    ScriptingObjectPtr managed = nullptr;
    if (object != nullptr)
        managed = object->IsDerivedFrom(g_MonoBehaviourClassRecord) ? static_cast<MonoBehaviour*>(object)->GetInstance()
                                                                    : GetManagedWrapper(object);
    ScriptingObjectPtr* field = static_cast<ScriptingObjectPtr*>(bound.valuePointer);
    const bool changed = *field != managed;
    ScriptingStoreReference(field, managed);
    return changed;
}

void NotifyAnimatedObject(Object& object)
{
    object.AfterLoad(16);
}

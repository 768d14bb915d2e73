#include "Runtime/Mono/ObjectBindings/ComponentSearch.h"

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>

namespace
{
constexpr const char* kNullTypeMessage = "Type cannot be null.";
constexpr const char* kNotAListMessage = "The result list must be a List<T> of a reference type.";
constexpr const char* kListElementMismatchMessage = "The result list's element type cannot hold the components found.";
constexpr const char* kListSizeFieldName = "_size";
constexpr const char* kListVersionFieldName = "_version";

enum
{
    // The first append to the empty match array makes room for this many; later growth doubles.
    kFirstMatchCapacity = 10,
};

enum MatchRule
{
    kMatchEngineClass,
    kMatchInterface,
    kMatchScriptClass,
};

// The requested class, classified once per call.
struct TypeMatcher
{
    MatchRule rule;
    const ClassRecord* record;
    ScriptingClassPtr klass;
    // The MonoManager's managed class per runtime type index; empty without a MonoManager.
    const ScriptingClassPtr* nativeTypeClasses;
    size_t nativeTypeClassCount;
};

// Where the caller's list keeps its array, count and version.
struct ManagedListFields
{
    ScriptingFieldPtr items;
    uint32_t sizeOffset;
    uint32_t versionOffset;
    ScriptingClassPtr elementClass;
};

TypeMatcher ClassifyType(ScriptingObjectPtr type);
// The engine class record of the type when it was the last one classified on this thread, else null.
const ClassRecord* LastClassifiedEngineClass(ScriptingObjectPtr type);
bool Matches(const TypeMatcher& matcher, const ComponentPair& pair);
// Appends every match of the game object's own list; true when the walk may stop (single mode and
// a match was appended).
bool CollectFromGameObject(const TypeMatcher& matcher, const GameObject& gameObject, bool single,
                           dynamic_array<Component*>& matches);
void WalkChildren(const TypeMatcher& matcher, GameObject& root, bool single, bool includeInactive,
                  dynamic_array<Component*>& matches);
void WalkParents(const TypeMatcher& matcher, GameObject& start, bool single, bool includeInactive,
                 dynamic_array<Component*>& matches);
bool ReadListFields(ScriptingObjectPtr list, ManagedListFields& fields);
ScriptingObjectPtr MakeArrayOfMatches(const dynamic_array<Component*>& matches, ScriptingClassPtr elementClass);
bool FillList(ScriptingObjectPtr list, const ManagedListFields& fields, const dynamic_array<Component*>& matches);
} // namespace

ScriptingObjectPtr FindComponentsByManagedType(const ComponentSearchQuery& query)
{
    // Raised before anything with a destructor exists: a raise skips the native frames' cleanup.
    if (query.type == nullptr)
        RaiseArgumentException("%s", kNullTypeMessage);
    ManagedListFields listFields = {};
    if (query.resultList != nullptr && !query.single && !ReadListFields(query.resultList, listFields))
        RaiseArgumentException("%s", kNotAListMessage);

    const TypeMatcher matcher = ClassifyType(query.type);
    ScriptingObjectPtr result = nullptr;
    bool listMismatch = false;
    {
        dynamic_array<Component*> matches(kMemTempAlloc);
        if (query.direction == kComponentSearchChildren || query.direction == kComponentSearchParents)
        {
            if (!query.recursive)
                CollectFromGameObject(matcher, *query.gameObject, query.single, matches);
            else if (query.direction == kComponentSearchChildren)
                WalkChildren(matcher, *query.gameObject, query.single, query.includeInactive, matches);
            else
                WalkParents(matcher, *query.gameObject, query.single, query.includeInactive, matches);
        }

        if (query.single)
            result = matches.empty() ? nullptr : GetManagedWrapper(matches[0]);
        else if (query.resultList == nullptr)
            result = MakeArrayOfMatches(matches, query.typedArray ? matcher.klass : GetCoreManagedClasses().component);
        else
            listMismatch = !FillList(query.resultList, listFields, matches);
    }
    if (listMismatch)
        RaiseArgumentException("%s", kListElementMismatchMessage);
    return result;
}

ScriptingObjectPtr GetComponentByManagedType(GameObject& gameObject, ScriptingObjectPtr type)
{
    // Scripts' hot path: the engine class they asked for last time, without building a matcher.
    if (const ClassRecord* record = LastClassifiedEngineClass(type))
    {
        Component* found = gameObject.FindComponentOfType(*record);
        if (found == nullptr)
            return nullptr;
        if (ScriptingObjectPtr cached = found->GetCachedScriptingObject())
            return cached;
        return GetManagedWrapper(found);
    }

    const TypeMatcher matcher = ClassifyType(type);
    Component* found = nullptr;
    if (matcher.rule == kMatchEngineClass)
    {
        found = gameObject.FindComponentOfType(*matcher.record);
        if (found == nullptr)
            return nullptr;
        if (ScriptingObjectPtr cached = found->GetCachedScriptingObject())
            return cached;
    }
    else
    {
        const size_t count = gameObject.GetComponentCount();
        for (size_t i = 0; i < count && found == nullptr; ++i)
        {
            // Read through the public accessors: the pair array is the game object's own.
            Component* component = gameObject.GetComponentAtIndex(i);
            if (component != nullptr && Matches(matcher, ComponentPair{component->GetRuntimeTypeIndex(), component}))
                found = component;
        }
    }
    return GetManagedWrapper(found);
}

void GetComponentFastPath(GameObject* gameObject, ScriptingObjectPtr type, void* oneFurtherThanResult)
{
    // The slot lives on the caller's managed stack, which the collector scans: a plain store.
    ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(oneFurtherThanResult) - 1;
    if (gameObject == nullptr)
    {
        *slot = nullptr;
        RaiseNullReferenceExceptionEmpty();
    }
    if (type == nullptr)
    {
        *slot = nullptr;
        RaiseArgumentException("%s", kNullTypeMessage);
    }
    *slot = GetComponentByManagedType(*gameObject, type);
}

namespace
{
// The last type classified on this thread. Scripts ask for the same few types again and again, and
// the runtime's class lookup (a thread-state transition) and its user-data table (behind a lock)
// cost several times the search itself. Cleared before every domain reload, when the classes and
// their records go away.
struct ClassifiedType
{
    // Where type objects keep their runtime type; 0 while nothing is cached.
    size_t headerSize;
    const void* runtimeType;
    ScriptingClassPtr klass;
    const ClassRecord* record;
    MatchRule rule;
    // Where wrappers keep their native object, remembered with an engine class (0 otherwise) so
    // that the game object's fast path reads it without calling into the bridge.
    size_t nativePointerOffset;
};
constinit thread_local ClassifiedType t_LastClassified = {};
constinit bool g_ForgetRegistered = false;
constinit bool g_ForgetInstalled = false;

void NoClassesToBuild()
{
}

void ForgetClassifiedTypes()
{
    t_LastClassified = ClassifiedType{};
}

const void* RuntimeTypeOf(ScriptingObjectPtr type)
{
    // A managed type object keeps its runtime type right after the object header.
    const void* runtimeType = nullptr;
    if (type != nullptr)
        memcpy(&runtimeType, reinterpret_cast<const char*>(type) + GetScriptingObjectLayout().headerSize, sizeof(runtimeType));
    return runtimeType;
}

const ClassRecord* LastClassifiedEngineClass(ScriptingObjectPtr type)
{
    const ClassifiedType& last = t_LastClassified;
    if (type == nullptr || last.headerSize == 0 || last.record == nullptr)
        return nullptr;
    const void* runtimeType;
    memcpy(&runtimeType, reinterpret_cast<const char*>(type) + last.headerSize, sizeof(runtimeType));
    return runtimeType == last.runtimeType ? last.record : nullptr;
}

TypeMatcher ClassifyType(ScriptingObjectPtr type)
{
    TypeMatcher matcher = {};
    const void* runtimeType = RuntimeTypeOf(type);
    if (runtimeType != nullptr && runtimeType == t_LastClassified.runtimeType)
    {
        matcher.klass = t_LastClassified.klass;
        matcher.record = t_LastClassified.record;
        matcher.rule = t_LastClassified.rule;
    }
    else
    {
        matcher.klass = ScriptingClassFromReflectionType(type);
        if (matcher.klass != nullptr)
            matcher.record = static_cast<const ClassRecord*>(ScriptingClassGetUserData(matcher.klass));
        if (matcher.record != nullptr)
            matcher.rule = kMatchEngineClass;
        else
            matcher.rule = matcher.klass != nullptr && ScriptingClassIsInterface(matcher.klass) ? kMatchInterface : kMatchScriptClass;
        if (!g_ForgetRegistered)
        {
            g_ForgetRegistered = true;
            // A full cleanup list refuses the entry; without it nothing would forget a reloaded
            // domain's classes, so nothing is remembered then.
            const int cleanupsBefore = GetScriptingCleanupCallbackCount();
            RegisterInitCleanupCallbacks(&NoClassesToBuild, &ForgetClassifiedTypes);
            g_ForgetInstalled = GetScriptingCleanupCallbackCount() > cleanupsBefore;
        }
        if (g_ForgetInstalled && runtimeType != nullptr && matcher.klass != nullptr)
            t_LastClassified = ClassifiedType{GetScriptingObjectLayout().headerSize, runtimeType, matcher.klass, matcher.record, matcher.rule,
                                              matcher.record != nullptr ? GetScriptingObjectNativePointerOffset() : 0};
    }
    if (matcher.rule == kMatchInterface)
    {
        if (const ScriptClassRegistry* registry = GetScriptClassRegistry())
        {
            matcher.nativeTypeClasses = registry->m_NativeTypeClasses.data();
            matcher.nativeTypeClassCount = registry->m_NativeTypeClasses.size();
        }
    }
    return matcher;
}

ScriptingClassPtr ScriptClassOf(const ComponentPair& pair)
{
    return static_cast<const MonoBehaviour*>(pair.component)->GetScriptClass();
}

bool Matches(const TypeMatcher& matcher, const ComponentPair& pair)
{
    if (pair.component == nullptr)
        return false;
    const bool isBehaviour = g_MonoBehaviourClassRecord.ContainsTypeIndex(pair.typeIndex);
    switch (matcher.rule)
    {
    case kMatchEngineClass:
        return matcher.record->ContainsTypeIndex(pair.typeIndex);
    case kMatchInterface:
    {
        ScriptingClassPtr componentClass = nullptr;
        if (isBehaviour)
            componentClass = ScriptClassOf(pair);
        else if (pair.typeIndex < matcher.nativeTypeClassCount)
            componentClass = matcher.nativeTypeClasses[pair.typeIndex];
        return componentClass != nullptr && ScriptingClassIsSubclassOf(componentClass, matcher.klass);
    }
    case kMatchScriptClass:
    {
        if (!isBehaviour || matcher.klass == nullptr)
            return false;
        ScriptingClassPtr scriptClass = ScriptClassOf(pair);
        return scriptClass != nullptr && ScriptingClassIsSubclassOfIgnoringInterfaces(scriptClass, matcher.klass);
    }
    }
    return false;
}

void AppendMatch(dynamic_array<Component*>& matches, Component* component)
{
    if (matches.capacity() == 0)
        matches.reserve(kFirstMatchCapacity);
    matches.push_back(component);
}

bool CollectFromGameObject(const TypeMatcher& matcher, const GameObject& gameObject, bool single,
                           dynamic_array<Component*>& matches)
{
    const size_t count = gameObject.GetComponentCount();
    for (size_t i = 0; i < count; ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !Matches(matcher, ComponentPair{component->GetRuntimeTypeIndex(), component}))
            continue;
        AppendMatch(matches, component);
        if (single)
            return true;
    }
    return false;
}

Transform* TransformOf(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.FindComponentOfType(g_TransformClassRecord));
}

// Depth first, pre-order, with an explicit stack so that a deep hierarchy cannot exhaust the
// native stack.
void WalkChildren(const TypeMatcher& matcher, GameObject& root, bool single, bool includeInactive,
                  dynamic_array<Component*>& matches)
{
    if (CollectFromGameObject(matcher, root, single, matches))
        return;
    struct Cursor
    {
        const Transform* transform;
        size_t nextChild;
    };
    const Transform* rootTransform = TransformOf(root);
    if (rootTransform == nullptr || rootTransform->GetChildrenCount() == 0)
        return;
    dynamic_array<Cursor> stack(kMemTempAlloc);
    stack.push_back(Cursor{rootTransform, 0});
    while (!stack.empty())
    {
        Cursor& top = stack.back();
        if (top.nextChild >= top.transform->GetChildrenCount())
        {
            stack.pop_back();
            continue;
        }
        const Transform* child = top.transform->GetChild(top.nextChild++);
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (childObject == nullptr || (!includeInactive && !childObject->IsSelfActive()))
            continue;
        if (CollectFromGameObject(matcher, *childObject, single, matches))
            return;
        if (child->GetChildrenCount() != 0)
            stack.push_back(Cursor{child, 0});
    }
}

void WalkParents(const TypeMatcher& matcher, GameObject& start, bool single, bool includeInactive,
                 dynamic_array<Component*>& matches)
{
    for (GameObject* current = &start; current != nullptr;)
    {
        if ((includeInactive || current->IsActive()) && CollectFromGameObject(matcher, *current, single, matches))
            return;
        const Transform* transform = TransformOf(*current);
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObject() : nullptr;
    }
}

bool ReadListFields(ScriptingObjectPtr list, ManagedListFields& fields)
{
    ScriptingClassPtr listClass = ScriptingObjectGetClass(list);
    fields.items = GetManagedListItemsField(listClass);
    ScriptingFieldPtr size = ScriptingClassGetFieldByName(listClass, kListSizeFieldName);
    ScriptingFieldPtr version = ScriptingClassGetFieldByName(listClass, kListVersionFieldName);
    if (fields.items == nullptr || size == nullptr || version == nullptr)
        return false;
    fields.sizeOffset = ScriptingFieldGetOffset(size);
    fields.versionOffset = ScriptingFieldGetOffset(version);
    ScriptingClassPtr arrayClass = ScriptingTypeToClass(ScriptingFieldGetType(fields.items));
    fields.elementClass = arrayClass != nullptr ? GetMonoRuntimeFunctions().mono_class_get_element_class(arrayClass) : nullptr;
    // Only references are written into the array: a list of values (its slots of another size) is
    // refused before anything is touched.
    return fields.elementClass != nullptr && !ScriptingClassIsValueType(fields.elementClass);
}

ScriptingObjectPtr MakeArrayOfMatches(const dynamic_array<Component*>& matches, ScriptingClassPtr elementClass)
{
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(ScriptingObjectPtr), matches.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < matches.size(); ++i)
        SetScriptingArrayElementRef(array, i, GetManagedWrapper(matches[i]));
    return array;
}

int32_t ReadInt32Field(ScriptingObjectPtr object, uint32_t offset)
{
    int32_t value;
    memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

void WriteInt32Field(ScriptingObjectPtr object, uint32_t offset, int32_t value)
{
    memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(value));
}

// False (the list untouched) when a wrapper is not of the list's element type: storing it would
// break the managed array's type.
bool FillList(ScriptingObjectPtr list, const ManagedListFields& fields, const dynamic_array<Component*>& matches)
{
    // Wrappers live as long as their engine objects hold their pinned handles, so keeping them in
    // native memory across the allocation below is safe.
    dynamic_array<ScriptingObjectPtr> wrappers(kMemTempAlloc);
    wrappers.reserve(matches.size());
    for (Component* component : matches)
    {
        ScriptingObjectPtr wrapper = GetManagedWrapper(component);
        if (wrapper != nullptr && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), fields.elementClass))
            return false;
        wrappers.push_back(wrapper);
    }

    void* itemsSlot = reinterpret_cast<char*>(list) + ScriptingFieldGetOffset(fields.items);
    ScriptingArrayPtr items = nullptr;
    memcpy(&items, itemsSlot, sizeof(items));
    if (items == nullptr || GetScriptingArraySize(items) < wrappers.size())
    {
        // The list's own element class: an array of another class would make the list's own code
        // (Sort among it) refuse the array.
        items = CreateScriptingArray(fields.elementClass, sizeof(ScriptingObjectPtr), wrappers.size());
        if (items == nullptr)
            return true;
        ScriptingStoreReference(itemsSlot, items);
    }
    for (size_t i = 0; i < wrappers.size(); ++i)
        SetScriptingArrayElementRef(items, i, wrappers[i]);
    const uintptr_t length = GetScriptingArraySize(items);
    for (uintptr_t i = wrappers.size(); i < length; ++i)
        SetScriptingArrayElementRef(items, i, nullptr);
    WriteInt32Field(list, fields.sizeOffset, static_cast<int32_t>(wrappers.size()));
    WriteInt32Field(list, fields.versionOffset, ReadInt32Field(list, fields.versionOffset) + 1);
    return true;
}
} // namespace

void GetComponentFastPathOfWrapper(ScriptingObjectPtr gameObjectWrapper, ScriptingObjectPtr type, void* oneFurtherThanResult)
{
    // Scripts' hottest lookup: the engine class asked for last time, on a live game object, is
    // answered here with every load inline; anything else takes the checked path.
    const ClassifiedType& last = t_LastClassified;
    if (gameObjectWrapper != nullptr && type != nullptr && last.nativePointerOffset != 0)
    {
        const void* runtimeType;
        memcpy(&runtimeType, reinterpret_cast<const char*>(type) + last.headerSize, sizeof(runtimeType));
        GameObject* gameObject;
        memcpy(&gameObject, reinterpret_cast<const char*>(gameObjectWrapper) + last.nativePointerOffset, sizeof(gameObject));
        if (runtimeType == last.runtimeType && gameObject != nullptr)
        {
            ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(oneFurtherThanResult) - 1;
            Component* found = gameObject->FindComponentOfType(*last.record);
            ScriptingObjectPtr wrapper = found != nullptr ? found->GetCachedScriptingObject() : nullptr;
            *slot = wrapper != nullptr || found == nullptr ? wrapper : GetManagedWrapper(found);
            return;
        }
    }
    GetComponentFastPath(static_cast<GameObject*>(GetScriptingObjectNativePointer(gameObjectWrapper)), type, oneFurtherThanResult);
}

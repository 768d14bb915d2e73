#include "Runtime/BaseClasses/TypeRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <new>

namespace
{
// Every text the registry can print.
constexpr const char* kClassIDConflictFormat =
    "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.";
constexpr const char* kTooManyRuntimeTypesMessage =
    "The class tree holds more types than a runtime type index can name; the classes were not numbered.";
constexpr const char* kCyclicBaseClassMessage = "A class's base chain leads back to itself; it is numbered as a root.";
constexpr const char* kNegativeClassIDCallbacksMessage = "Class callbacks of a negative class id are ignored.";
// The class registry logs its conflicts with this mode (an error).
constexpr uint32_t kClassConflictLogMode = 0x8011;

constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 0x01000193u;

// The table type needs a deleted key; nothing is ever erased from these tables.
constexpr int32_t kClassIDTableEmptyKey = -1;
constexpr int32_t kClassIDTableDeletedKey = INT32_MIN;
constexpr char kNameTableDeletedKeyStorage[] = "";
const char* const kNameTableDeletedKey = kNameTableDeletedKeyStorage;

constexpr ClassRecord UnregisteredClassRecord(int32_t classID)
{
    return ClassRecord{nullptr, nullptr, "[UNREGISTERED]", "", classID, -1, kClassRecordUnnumbered, 0,
                       false, false, false, false, false};
}

// The two ids that the placeholder table cannot store, because they are its sentinel keys, share
// fixed placeholders.
constinit ClassRecord g_EmptyKeyPlaceholder = UnregisteredClassRecord(kClassIDTableEmptyKey);
constinit ClassRecord g_DeletedKeyPlaceholder = UnregisteredClassRecord(kClassIDTableDeletedKey);

constinit TypeRegistry* g_TypeRegistry = nullptr;

ClassRecord* AllocatePlaceholder(int32_t classID)
{
    void* storage = NewWithLabel(sizeof(ClassRecord), kMemBaseObject, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) ClassRecord(UnregisteredClassRecord(classID));
}

// One node of the class forest that the numbering builds.
struct TypeNode
{
    ClassRecord* record;
    int32_t firstChild;
    int32_t nextSibling;
};

class ClassForest
{
public:
    // A base chain longer than this limit can only be a cycle: a chain holds every registered class
    // at most once, plus the unregistered bases it passes.
    explicit ClassForest(size_t registeredCount)
        : m_Nodes(kMemTempAlloc), m_Capacity(2 * registeredCount + 64)
    {
        m_Nodes.reserve(registeredCount);
    }

    // Places the record's base chain root first, then the record; the record's runtime type index
    // holds its node number while the forest is built.
    void Place(ClassRecord* record)
    {
        if (IsPlaced(record))
            return;
        // Walk up to the first base that is placed (or the root), bounded so that a cyclic base
        // chain cannot loop for ever.
        dynamic_array<ClassRecord*> chain(kMemTempAlloc);
        for (ClassRecord* current = record; current != nullptr && !IsPlaced(current);
             current = const_cast<ClassRecord*>(current->base))
        {
            if (chain.size() > m_Capacity)
            {
                EmitLogMessage(kCyclicBaseClassMessage, 0, "", 0, kLogModeError, 0, 0, 0);
                chain.resize(1);
                chain[0] = record;
                AddNode(record, nullptr);
                return;
            }
            if (current->isHidden && current != record)
                break;
            chain.push_back(current);
        }
        for (size_t i = chain.size(); i-- > 0;)
        {
            ClassRecord* placing = chain[i];
            const ClassRecord* base = placing->base;
            AddNode(placing, base != nullptr && IsPlaced(base) && !base->isHidden ? base : nullptr);
        }
    }

    size_t NodeCount() const { return m_Nodes.size(); }
    const TypeNode& Node(size_t index) const { return m_Nodes[index]; }

    // Pre-order numbering of the subtree at `node`; returns the next free index.
    uint32_t Number(int32_t node, uint32_t next, RuntimeTypeTable& table) const
    {
        ClassRecord* record = m_Nodes[node].record;
        const uint32_t first = next;
        record->runtimeTypeIndex = first;
        table.types[first] = record;
        ++next;
        for (int32_t child = m_Nodes[node].firstChild; child >= 0; child = m_Nodes[child].nextSibling)
            next = Number(child, next, table);
        record->descendantCount = next - first;
        return next;
    }

private:
    bool IsPlaced(const ClassRecord* record) const
    {
        const uint32_t node = record->runtimeTypeIndex;
        return node < m_Nodes.size() && m_Nodes[node].record == record;
    }

    void AddNode(ClassRecord* record, const ClassRecord* base)
    {
        const int32_t index = static_cast<int32_t>(m_Nodes.size());
        m_Nodes.push_back(TypeNode{record, -1, -1});
        record->runtimeTypeIndex = static_cast<uint32_t>(index);
        if (base == nullptr)
            return;
        // Siblings stay in ascending strcmp order of their names: the new node goes before the
        // first sibling whose name is not smaller.
        TypeNode& parent = m_Nodes[base->runtimeTypeIndex];
        int32_t* link = &parent.firstChild;
        while (*link >= 0 && strcmp(m_Nodes[*link].record->className, record->className) < 0)
            link = &m_Nodes[*link].nextSibling;
        m_Nodes[index].nextSibling = *link;
        *link = index;
    }

    dynamic_array<TypeNode> m_Nodes;
    size_t m_Capacity;
};

constexpr ClassIDRange kUnregisteredRange = {kClassRecordUnnumbered, 0};
}

constinit const char* const kUnregisteredClassName = "[UNREGISTERED]";

constinit ClassRecord g_IntClassRecord = UnregisteredClassRecord(kPseudoTypeIDInt);
constinit ClassRecord g_BoolClassRecord = UnregisteredClassRecord(kPseudoTypeIDBool);
constinit ClassRecord g_FloatClassRecord = UnregisteredClassRecord(kPseudoTypeIDFloat);
constinit ClassRecord g_MonoObjectClassRecord = UnregisteredClassRecord(kPseudoTypeIDMonoObject);
constinit ClassRecord g_CollisionClassRecord = UnregisteredClassRecord(kPseudoTypeIDCollision);
constinit ClassRecord g_Vector3fClassRecord = UnregisteredClassRecord(kPseudoTypeIDVector3f);
constinit ClassRecord g_RootMotionDataClassRecord = UnregisteredClassRecord(kPseudoTypeIDRootMotionData);
constinit ClassRecord g_Collision2DClassRecord = UnregisteredClassRecord(kPseudoTypeIDCollision2D);
constinit ClassRecord g_AudioMixerLiveUpdateFloatClassRecord = UnregisteredClassRecord(kPseudoTypeIDAudioMixerLiveUpdateFloat);
constinit ClassRecord g_AudioMixerLiveUpdateBoolClassRecord = UnregisteredClassRecord(kPseudoTypeIDAudioMixerLiveUpdateBool);
constinit ClassRecord g_Polygon2DClassRecord = UnregisteredClassRecord(kPseudoTypeIDPolygon2D);
constinit ClassRecord g_VoidClassRecord = UnregisteredClassRecord(kPseudoTypeIDVoid);

// Object classes carry their class id only once they register.
constinit ClassRecord g_ColliderClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_Collider2DClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_Joint2DClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_GameObjectClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_MeshClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_ComponentClassRecord = UnregisteredClassRecord(-1);

uint32_t ClassIDHash::operator()(int32_t classID) const
{
    const uint32_t id = static_cast<uint32_t>(classID);
    uint32_t h = kFnvOffsetBasis;
    h = (h ^ (id >> 24)) * kFnvPrime;
    h = (h ^ ((id >> 16) & 0xFFu)) * kFnvPrime;
    h = (h ^ ((id >> 8) & 0xFFu)) * kFnvPrime;
    h = (h ^ (id & 0xFFu)) * kFnvPrime;
    return h;
}

uint32_t ClassNameHash::operator()(const char* name) const
{
    uint32_t h = kFnvOffsetBasis;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        h = (h ^ *p) * kFnvPrime;
    return h;
}

bool ClassNameEqual::operator()(const char* a, const char* b) const
{
    // The sentinels are compared by address: the deleted key is an empty text that no class name
    // could otherwise be told apart from.
    if (a == nullptr || b == nullptr || a == kNameTableDeletedKey || b == kNameTableDeletedKey)
        return a == b;
    return strcmp(a, b) == 0;
}

TypeRegistry::TypeRegistry()
    : m_LargestClassID(0), m_LowClassIDs(kMemBaseObject), m_HighClassIDs(kMemBaseObject), m_RuntimeTypes(nullptr),
      m_Callbacks(kMemBaseObject),
      m_NameTable(nullptr, kNameTableDeletedKey, kMemPermanent, kInitialTableBuckets),
      m_IDTable(kClassIDTableEmptyKey, kClassIDTableDeletedKey, kMemPermanent, kInitialTableBuckets),
      m_ReservedIDTable(kClassIDTableEmptyKey, kClassIDTableDeletedKey, kMemPermanent, kInitialTableBuckets),
      m_PlaceholderTable(kClassIDTableEmptyKey, kClassIDTableDeletedKey, kMemPermanent, kInitialTableBuckets)
{
    void* table = MallocWithLabel(sizeof(RuntimeTypeTable), 16, kMemBaseObject, 0, __FILE__, __LINE__);
    if (table != nullptr)
    {
        m_RuntimeTypes = static_cast<RuntimeTypeTable*>(table);
        memset(m_RuntimeTypes, 0, sizeof(RuntimeTypeTable));
    }
    // Every table starts with its 32 buckets.
    m_NameTable.reserve(1);
    m_IDTable.reserve(1);
    m_ReservedIDTable.reserve(1);
    m_PlaceholderTable.reserve(1);
}

TypeRegistry::~TypeRegistry()
{
    for (auto& entry : m_PlaceholderTable)
        FreeWithLabel(entry.second, kMemBaseObject);
    if (m_RuntimeTypes != nullptr)
        FreeWithLabel(m_RuntimeTypes, kMemBaseObject);
}

void TypeRegistry::ReportConflict(int32_t classID, const char* className, const char* registeredName) const
{
    const std::string message = FormatString(kClassIDConflictFormat, classID, className, registeredName);
    EmitLogMessage(message.c_str(), 0, "", 0, kClassConflictLogMode, 0, 0, 0);
}

void TypeRegistry::RegisterClass(const ClassRegistration& registration)
{
    ClassRecord* record = registration.record;
    if (record == nullptr)
        return;
    const int32_t classID = registration.classID;

    auto registered = m_IDTable.find(classID);
    if (registered != m_IDTable.end())
        ReportConflict(classID, registration.className, registered->second->className);
    auto reserved = m_ReservedIDTable.find(classID);
    if (reserved != m_ReservedIDTable.end())
        ReportConflict(classID, registration.className, reserved->second);

    *record = ClassRecord{registration.base, registration.factory, registration.className,
                          registration.classNamespace, classID, registration.size,
                          registration.runtimeTypeIndex, registration.descendantCount, registration.isAbstract,
                          registration.secondFlag, registration.thirdFlag, registration.fourthFlag,
                          registration.isHidden};

    // The later registration of an id wins.
    if (registered != m_IDTable.end())
        registered->second = record;
    else
        m_IDTable.insert(classID, record);

    if (static_cast<uint32_t>(classID) > m_LargestClassID)
        m_LargestClassID = static_cast<uint32_t>(classID);

    if (registration.initializeClass != nullptr || registration.postInitializeClass != nullptr ||
        registration.cleanupClass != nullptr)
    {
        if (classID < 0)
            EmitLogMessage(kNegativeClassIDCallbacksMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        else
        {
            const size_t index = static_cast<size_t>(classID);
            if (m_Callbacks.size() <= index)
                m_Callbacks.resize(index + 1);
            if (m_Callbacks.size() > index)
                m_Callbacks[index] = ClassCallbacks{registration.initializeClass, registration.postInitializeClass,
                                                    registration.cleanupClass};
        }
    }

    if (!record->isHidden)
    {
        auto named = m_NameTable.find(record->className);
        if (named != m_NameTable.end())
            named->second = record;
        else
            m_NameTable.insert(record->className, record);
    }
}

void TypeRegistry::RegisterPseudoType(int32_t classID, ClassRecord& record, const char* name, const char* classNamespace)
{
    RegisterClass(ClassRegistration{nullptr, nullptr, name, classNamespace, classID, 0, kClassRecordUnnumbered, 0,
                                    false, false, false, false, false, &record, nullptr, nullptr, nullptr});
}

void TypeRegistry::RegisterStrippedClass(int32_t classID, ClassRecord& record)
{
    RegisterClass(ClassRegistration{nullptr, nullptr, kUnregisteredClassName, "", classID, -1, kClassRecordUnnumbered,
                                    0, false, false, false, false, true, &record, nullptr, nullptr, nullptr});
}

void TypeRegistry::InitializeAllTypes()
{
    if (m_RuntimeTypes == nullptr)
        return;

    // A renumbering starts from scratch, so that the placement marks below mean what they say.
    for (auto& entry : m_IDTable)
    {
        entry.second->runtimeTypeIndex = kClassRecordUnnumbered;
        entry.second->descendantCount = 0;
    }

    ClassForest forest(m_IDTable.size());
    auto root = m_IDTable.find(0);
    if (root != m_IDTable.end() && !root->second->isHidden)
        forest.Place(root->second);
    for (auto& entry : m_IDTable)
    {
        if (!entry.second->isHidden)
            forest.Place(entry.second);
    }

    // The node numbers held in the records are released before the numbering writes the indices.
    for (size_t i = 0; i < forest.NodeCount(); ++i)
        forest.Node(i).record->runtimeTypeIndex = kClassRecordUnnumbered;

    m_RuntimeTypes->count = 0;
    if (forest.NodeCount() > kMaxRuntimeTypeCount)
    {
        EmitLogMessage(kTooManyRuntimeTypesMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    uint32_t next = 0;
    for (size_t i = 0; i < forest.NodeCount(); ++i)
    {
        const TypeNode& node = forest.Node(i);
        if (node.record->runtimeTypeIndex == kClassRecordUnnumbered)
            next = forest.Number(static_cast<int32_t>(i), next, *m_RuntimeTypes);
    }
    m_RuntimeTypes->count = next;

    m_LowClassIDs.resize(kLowClassIDCount, kUnregisteredRange);
    m_HighClassIDs.resize(kHighClassIDCount, kUnregisteredRange);
    for (size_t i = 0; i < m_LowClassIDs.size(); ++i)
        m_LowClassIDs[i] = kUnregisteredRange;
    for (size_t i = 0; i < m_HighClassIDs.size(); ++i)
        m_HighClassIDs[i] = kUnregisteredRange;
    for (auto& entry : m_IDTable)
    {
        const ClassRecord* record = entry.second;
        if (record->isHidden)
            continue;
        const uint32_t id = static_cast<uint32_t>(record->classID);
        const ClassIDRange range = {record->runtimeTypeIndex, record->descendantCount};
        if (id < kLowClassIDCount && id < m_LowClassIDs.size())
            m_LowClassIDs[id] = range;
        else if (id - kHighClassIDFirst < kHighClassIDCount && id - kHighClassIDFirst < m_HighClassIDs.size())
            m_HighClassIDs[id - kHighClassIDFirst] = range;
    }
}

const ClassRecord* TypeRegistry::FindByID(int32_t classID) const
{
    auto found = m_IDTable.find(classID);
    return found != m_IDTable.end() ? found->second : nullptr;
}

const ClassRecord* TypeRegistry::FindByName(const char* name, bool ignoreCase) const
{
    if (name == nullptr)
        return nullptr;
    if (!ignoreCase)
    {
        auto found = m_NameTable.find(name);
        return found != m_NameTable.end() ? found->second : nullptr;
    }
    for (const auto& entry : m_NameTable)
    {
        if (StrICmp(entry.first, name) == 0)
            return entry.second;
    }
    return nullptr;
}

const ClassRecord* TypeRegistry::FindByIDOrPlaceholder(int32_t classID)
{
    if (classID == kClassIDTableEmptyKey)
        return &g_EmptyKeyPlaceholder;
    if (classID == kClassIDTableDeletedKey)
        return &g_DeletedKeyPlaceholder;

    m_PlaceholderLock.ReadLock();
    auto found = m_PlaceholderTable.find(classID);
    if (found != m_PlaceholderTable.end())
    {
        const ClassRecord* record = found->second;
        m_PlaceholderLock.ReadUnlock();
        return record;
    }
    m_PlaceholderLock.ReadUnlock();

    ClassRecord* made = AllocatePlaceholder(classID);
    if (made == nullptr)
        return nullptr;
    m_PlaceholderLock.WriteLock();
    auto inserted = m_PlaceholderTable.insert(classID, made);
    const ClassRecord* stored = inserted.first != m_PlaceholderTable.end() ? inserted.first->second : nullptr;
    m_PlaceholderLock.WriteUnlock();
    // Another thread inserted the same id meanwhile (or the table could not grow).
    if (!inserted.second)
        FreeWithLabel(made, kMemBaseObject);
    return stored;
}

void TypeRegistry::CollectDerivedClasses(const ClassRecord* record, dynamic_array<const ClassRecord*>& out,
                                         bool onlyConcrete) const
{
    if (record == nullptr || m_RuntimeTypes == nullptr)
        return;
    const uint32_t first = record->runtimeTypeIndex;
    const uint32_t count = record->descendantCount;
    if (count == 0 || first >= m_RuntimeTypes->count || count > m_RuntimeTypes->count - first)
        return;
    out.reserve(out.size() + count);
    for (uint32_t index = first; index < first + count; ++index)
    {
        const ClassRecord* derived = m_RuntimeTypes->types[index];
        if (derived != nullptr && !(onlyConcrete && derived->isAbstract))
            out.push_back(derived);
    }
}

ClassIDRange TypeRegistry::RangeOfClassID(int32_t classID) const
{
    const uint32_t id = static_cast<uint32_t>(classID);
    if (id < m_LowClassIDs.size())
        return m_LowClassIDs[id];
    if (id - kHighClassIDFirst < m_HighClassIDs.size())
        return m_HighClassIDs[id - kHighClassIDFirst];
    return kUnregisteredRange;
}

bool TypeRegistry::IsDerivedFromClassID(int32_t classID, int32_t baseClassID) const
{
    const ClassIDRange derived = RangeOfClassID(classID);
    const ClassIDRange base = RangeOfClassID(baseClassID);
    return derived.runtimeTypeIndex - base.runtimeTypeIndex < base.descendantCount;
}

void TypeRegistry::CallClassCallbacks(ClassCallback ClassCallbacks::*which)
{
    // A callback may register more callbacks: the count is read again after each call.
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
    {
        ClassCallback callback = m_Callbacks[i].*which;
        if (callback != nullptr)
            callback();
    }
}

void TypeRegistry::CallInitializeClassCallbacks()
{
    CallClassCallbacks(&ClassCallbacks::initializeClass);
}

void TypeRegistry::CallPostInitializeClassCallbacks()
{
    CallClassCallbacks(&ClassCallbacks::postInitializeClass);
}

void TypeRegistry::CallCleanupClassCallbacks()
{
    CallClassCallbacks(&ClassCallbacks::cleanupClass);
}

void TypeRegistry::SetThirdClassFlag(int32_t classID)
{
    auto found = m_IDTable.find(classID);
    if (found != m_IDTable.end())
        found->second->thirdFlag = true;
}

TypeRegistry* GetTypeRegistry()
{
    return g_TypeRegistry;
}

void MarkRegisteredClass(int32_t classID)
{
    if (g_TypeRegistry != nullptr)
        g_TypeRegistry->SetThirdClassFlag(classID);
}

void CreateTypeRegistry()
{
    if (g_TypeRegistry != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(TypeRegistry), kMemBaseObject, 16, __FILE__, __LINE__);
    if (storage != nullptr)
        g_TypeRegistry = new (storage) TypeRegistry();
}

void DestroyTypeRegistry()
{
    TypeRegistry* registry = g_TypeRegistry;
    g_TypeRegistry = nullptr;
    DeleteWithLabel(registry, kMemBaseObject);
}

void RegisterClass(TypeRegistry& registry, const ClassRegistration& registration)
{
    registry.RegisterClass(registration);
}

const ClassRecord* FindClassByID(int32_t classID)
{
    return g_TypeRegistry != nullptr ? g_TypeRegistry->FindByID(classID) : nullptr;
}

const char* ClassIDToName(int32_t classID)
{
    const ClassRecord* record = FindClassByID(classID);
    return record != nullptr ? record->className : "";
}

const char* ClassIDToNamespace(int32_t classID)
{
    const ClassRecord* record = FindClassByID(classID);
    return record != nullptr ? record->classNamespace : nullptr;
}

int32_t GetBaseClassID(int32_t classID)
{
    const ClassRecord* record = FindClassByID(classID);
    return record != nullptr && record->base != nullptr ? record->base->classID : 0;
}

const ClassRecord* FindClassByName(const char* name, bool ignoreCase)
{
    return g_TypeRegistry != nullptr ? g_TypeRegistry->FindByName(name, ignoreCase) : nullptr;
}

int32_t FindClassIDByName(const char* name)
{
    const ClassRecord* record = FindClassByName(name, false);
    return record != nullptr ? record->classID : -1;
}

int32_t FindClassIDByNameString(const InlineString& name)
{
    return FindClassIDByName(name.c_str());
}

int32_t FindClassIDByNameNoCase(const InlineString& name)
{
    const ClassRecord* record = FindClassByName(name.c_str(), true);
    return record != nullptr ? record->classID : -1;
}

void CollectDerivedClasses(const ClassRecord* record, dynamic_array<const ClassRecord*>& out, bool onlyConcrete)
{
    if (g_TypeRegistry != nullptr)
        g_TypeRegistry->CollectDerivedClasses(record, out, onlyConcrete);
}

void CollectDerivedClassesOfID(int32_t classID, dynamic_array<const ClassRecord*>& out, bool onlyConcrete)
{
    const ClassRecord* record = FindClassByID(classID);
    if (record != nullptr)
        CollectDerivedClasses(record, out, onlyConcrete);
}

bool IsDerivedFromClassID(int32_t classID, int32_t baseClassID)
{
    return g_TypeRegistry != nullptr && g_TypeRegistry->IsDerivedFromClassID(classID, baseClassID);
}

const ClassRecord* FindClassByIDOrPlaceholder(int32_t classID)
{
    return g_TypeRegistry != nullptr ? g_TypeRegistry->FindByIDOrPlaceholder(classID) : nullptr;
}

const ClassRecord* RuntimeTypeIndexToClass(uint32_t runtimeTypeIndex)
{
    if (g_TypeRegistry == nullptr)
        return nullptr;
    const RuntimeTypeTable& table = g_TypeRegistry->GetRuntimeTypeTable();
    return runtimeTypeIndex < table.count ? table.types[runtimeTypeIndex] : nullptr;
}

void RegisterPseudoType(int32_t classID, ClassRecord& record, const char* name, const char* classNamespace)
{
    if (g_TypeRegistry != nullptr)
        g_TypeRegistry->RegisterPseudoType(classID, record, name, classNamespace);
    else
        record = ClassRecord{nullptr, nullptr, name, classNamespace, classID, 0, kClassRecordUnnumbered, 0,
                             false, false, false, false, false};
}

void RegisterMessageParameterTypes()
{
    RegisterPseudoType(kPseudoTypeIDInt, g_IntClassRecord, "int", "");
    RegisterPseudoType(kPseudoTypeIDBool, g_BoolClassRecord, "bool", "");
    RegisterPseudoType(kPseudoTypeIDFloat, g_FloatClassRecord, "float", "");
    RegisterPseudoType(kPseudoTypeIDVoid, g_VoidClassRecord, "void", "");
    RegisterPseudoType(kPseudoTypeIDPolygon2D, g_Polygon2DClassRecord, "Polygon2D", "");
    RegisterPseudoType(kPseudoTypeIDVector3f, g_Vector3fClassRecord, "Vector3f", "");
    RegisterPseudoType(kPseudoTypeIDAudioMixerLiveUpdateBool, g_AudioMixerLiveUpdateBoolClassRecord,
                       "AudioMixerLiveUpdateBool", "");
    RegisterPseudoType(kPseudoTypeIDAudioMixerLiveUpdateFloat, g_AudioMixerLiveUpdateFloatClassRecord,
                       "AudioMixerLiveUpdateFloat", "");
    RegisterPseudoType(kPseudoTypeIDCollision, g_CollisionClassRecord, "Collision", "");
    RegisterPseudoType(kPseudoTypeIDCollision2D, g_Collision2DClassRecord, "Collision2D", "");
    RegisterPseudoType(kPseudoTypeIDMonoObject, g_MonoObjectClassRecord, "MonoObject", "");
    RegisterPseudoType(kPseudoTypeIDRootMotionData, g_RootMotionDataClassRecord, "RootMotionData", "");
}

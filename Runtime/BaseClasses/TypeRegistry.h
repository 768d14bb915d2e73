#pragma once
// The type registry: every engine class is known here by its class id (the number stored in
// serialized files), its name and its record. Once every class has registered, InitializeAllTypes
// numbers the whole class tree depth-first so that each class owns one contiguous range of runtime
// type indices (see ClassRecord.h); the registry then answers by id, by name and by range, and
// calls the per-class initialisation and clean-up callbacks.
//
// Threads: registration and numbering run on the main thread during start-up, before other threads
// use the registry. Afterwards everything is read-only and read without locks from any thread,
// except the placeholder table (ids met in files but not registered), which any thread may grow
// under the registry's reader-writer lock.

#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class InlineString;

typedef void (*ClassCallback)();

// What RegisterClass receives: the record's fields in record order, the record to fill, and the
// three optional per-class callbacks.
struct ClassRegistration
{
    const ClassRecord* base;
    ClassRecord::Factory factory;
    const char* className;
    const char* classNamespace;
    int32_t classID;
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool secondFlag;
    bool thirdFlag;
    bool fourthFlag;
    bool isHidden;
    ClassRecord* record;
    ClassCallback initializeClass;
    ClassCallback postInitializeClass;
    ClassCallback cleanupClass;
};

// Runtime type index -> class record, filled by the numbering.
struct RuntimeTypeTable
{
    uint32_t count;
    const ClassRecord* types[kMaxRuntimeTypeCount];
};

// {runtime type index, descendant count} of one class id, so that IsDerivedFromClassID touches no
// record; ids without a class hold {kClassRecordUnnumbered, 0}.
struct ClassIDRange
{
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
};

struct ClassCallbacks
{
    ClassCallback initializeClass;
    ClassCallback postInitializeClass;
    ClassCallback cleanupClass;
};

// FNV-1a over the id's four bytes, most significant first: fixes the bucket order of the id tables.
struct ClassIDHash
{
    uint32_t operator()(int32_t classID) const;
};
// FNV-1a over the name's bytes up to its terminator.
struct ClassNameHash
{
    uint32_t operator()(const char* name) const;
};
struct ClassNameEqual
{
    bool operator()(const char* a, const char* b) const;
};

class TypeRegistry
{
public:
    enum
    {
        kLowClassIDCount = 365,       // ids 0 to 364
        kHighClassIDFirst = 100000,   // ids 100000 to 100011
        kHighClassIDCount = 12,
        kInitialTableBuckets = 32,
    };

    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    // Copies the registration into its record and enters the record by id (a later registration
    // of an id wins, after the conflict message) and, unless hidden, by name.
    void RegisterClass(const ClassRegistration& registration);
    // A record with no base and no factory, size 0, not hidden.
    void RegisterPseudoType(int32_t classID, ClassRecord& record, const char* name, const char* classNamespace);
    // A hidden record of size -1: found by id only, never numbered, never found by name.
    void RegisterStrippedClass(int32_t classID, ClassRecord& record);

    // Numbers every registered, non-hidden class; see the header comment. May run again after more
    // registrations: every record is renumbered.
    void InitializeAllTypes();

    // Null for an unregistered id.
    const ClassRecord* FindByID(int32_t classID) const;
    // Null when nothing matches; ignoring case, the first match in bucket order wins.
    const ClassRecord* FindByName(const char* name, bool ignoreCase) const;
    // The placeholder of an id that FindByID does not know, made on first request; any thread.
    const ClassRecord* FindByIDOrPlaceholder(int32_t classID);

    // Appends the record and its subtree in numbering order, skipping abstract classes when asked.
    void CollectDerivedClasses(const ClassRecord* record, dynamic_array<const ClassRecord*>& out, bool onlyConcrete) const;
    bool IsDerivedFromClassID(int32_t classID, int32_t baseClassID) const;

    // Each class's callback in ascending class-id order, null entries skipped.
    void CallInitializeClassCallbacks();
    void CallPostInitializeClassCallbacks();
    void CallCleanupClassCallbacks();

    void SetThirdClassFlag(int32_t classID);

    const RuntimeTypeTable& GetRuntimeTypeTable() const { return *m_RuntimeTypes; }
    uint32_t GetLargestClassID() const { return m_LargestClassID; }
    // Entries of the per-class callback array: (largest class id with a callback) + 1.
    size_t GetClassCallbackCount() const { return m_Callbacks.size(); }
    size_t GetRegisteredClassCount() const { return m_IDTable.size(); }

private:
    void CallClassCallbacks(ClassCallback ClassCallbacks::*which);
    ClassIDRange RangeOfClassID(int32_t classID) const;
    void ReportConflict(int32_t classID, const char* className, const char* registeredName) const;

    uint32_t m_LargestClassID;
    dynamic_array<ClassIDRange> m_LowClassIDs;
    dynamic_array<ClassIDRange> m_HighClassIDs;
    RuntimeTypeTable* m_RuntimeTypes;
    // Indexed by class id; grown only by classes that bring callbacks.
    dynamic_array<ClassCallbacks> m_Callbacks;

    // Names are never removed and ids never unregistered: the deleted keys exist only because the
    // table type needs them.
    OpenHashMap<const char*, ClassRecord*, ClassNameHash, ClassNameEqual> m_NameTable;
    OpenHashMap<int32_t, ClassRecord*, ClassIDHash> m_IDTable;
    // Ids that a class may not take; consulted by the conflict check. Nothing reserves ids in this
    // system.
    OpenHashMap<int32_t, const char*, ClassIDHash> m_ReservedIDTable;

    // Only the placeholder table changes after start-up, from any thread.
    ReadWriteLock m_PlaceholderLock;
    OpenHashMap<int32_t, ClassRecord*, ClassIDHash> m_PlaceholderTable;
};

// The process-wide registry, made and destroyed by the object module; null outside that span.
TypeRegistry* GetTypeRegistry();
// Made with label BaseObject by the object module's initialisation; destroyed by its clean-up.
void CreateTypeRegistry();
void DestroyTypeRegistry();

void RegisterClass(TypeRegistry& registry, const ClassRegistration& registration);

// Lookups in the process-wide registry; without a registry they find nothing.
const ClassRecord* FindClassByID(int32_t classID);
// "" for an unregistered id.
const char* ClassIDToName(int32_t classID);
// Null for an unregistered id.
const char* ClassIDToNamespace(int32_t classID);
// 0 when the class has no base or the id is not registered.
int32_t GetBaseClassID(int32_t classID);
const ClassRecord* FindClassByName(const char* name, bool ignoreCase);
// -1 when no class has the name.
int32_t FindClassIDByName(const char* name);
int32_t FindClassIDByNameString(const InlineString& name);
int32_t FindClassIDByNameNoCase(const InlineString& name);
void CollectDerivedClasses(const ClassRecord* record, dynamic_array<const ClassRecord*>& out, bool onlyConcrete);
// Nothing for an unregistered id.
void CollectDerivedClassesOfID(int32_t classID, dynamic_array<const ClassRecord*>& out, bool onlyConcrete);
bool IsDerivedFromClassID(int32_t classID, int32_t baseClassID);
// Callers ask FindClassByID first; null only without a registry.
const ClassRecord* FindClassByIDOrPlaceholder(int32_t classID);
// Sets the class's third flag in the process-wide registry; nothing for an unregistered id or
// without a registry.
void MarkRegisteredClass(int32_t classID);
// The record numbered with a runtime type index, or null for an index that nothing was given.
const ClassRecord* RuntimeTypeIndexToClass(uint32_t runtimeTypeIndex);

// Gives a pseudo type its record in the process-wide registry (or only the record's fields when no
// registry exists yet).
void RegisterPseudoType(int32_t classID, ClassRecord& record, const char* name, const char* classNamespace);
// Registers the twelve message parameter pseudo types in their fixed order; the first step of the
// core class registration.
void RegisterMessageParameterTypes();

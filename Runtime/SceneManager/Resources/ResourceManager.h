#pragma once
// ResourceManager: the global game manager of slot 12 that makes assets loadable by path at run
// time. Its container maps lower-case asset paths to the objects stored under them (several may
// share a path, in stored order); its dependency table lists, for each such object, what must be in
// memory before the object is used, so that loads by path bring scripts in first and everything
// else after.
//
// Filled by its read while the global managers load and only read afterwards; main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string_view>
#include <utility>

class PPtrRemapper;

// An object reference: an instance id in memory ("PPtr<Object>" on disk); 0 for a missing object.
struct ResourceReference
{
    int32_t instanceID = 0;
};

// One entry of the container: a path and the object stored under it.
struct ResourceManagerEntry
{
    InlineString path;
    ResourceReference object;
};

// One row of the dependency table: an object and what it needs, in stored order.
struct ResourceManager_Dependency
{
    ResourceReference m_Object;
    dynamic_array<ResourceReference> m_Dependencies;
};

class ResourceManager : public GlobalGameManager
{
public:
    typedef const ResourceManagerEntry* const_iterator;
    typedef std::pair<const_iterator, const_iterator> range;

    ResourceManager(MemoryLabel label, ObjectCreationMode mode);
    ~ResourceManager() override;
    const ClassRecord* GetClassRecord() const override;

    // No version: "m_Container" (a "map" of path and reference, in key order), then
    // "m_DependentAssets". A read replaces the container (equal paths keep their stored order) and
    // resizes the table to the stored rows, then sorts the rows by object.
    DECLARE_OBJECT_SERIALIZE();
    // Every container value in key order, then every row's object and its dependencies.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The factory of class 147, installed before the core classes register.
    static void InstallClassHooks();

    // The entries stored under the path with its ASCII capitals lowered (no other byte changes);
    // an empty range when there is none. Callers turn backslashes into '/' first.
    range GetPathRange(std::string_view path) const;
    // Every entry, in key order (bytewise, the shorter of two equal beginnings first).
    range GetAll() const;

    // Brings every dependency of the object into memory at any depth, scripts (exactly MonoScript)
    // in a first pass and everything else in a second; the object itself is not loaded. An id
    // without a row loads nothing; a dependency that cannot be loaded is passed over.
    void PreloadDependencies(int32_t instanceID);
    // Appends the object and every dependency at any depth, each once, in depth-first pre-order;
    // loads nothing.
    void CollectPreloadList(int32_t instanceID, dynamic_array<int32_t>& list) const;
    void ClearDependencyInfo();

    // The rows, sorted by object id.
    const dynamic_array<ResourceManager_Dependency>& GetDependentAssets() const { return m_DependentAssets; }

private:
    const ResourceManager_Dependency* FindRow(int32_t instanceID) const;
    // One pass of the walk, with an explicit stack so that a chain of any depth cannot overflow
    // the thread's stack.
    void LoadDependencies(int32_t root, bool scriptsOnly);

    // Sorted by path, equal paths in stored order.
    dynamic_array<ResourceManagerEntry> m_Container;
    // Sorted by object id.
    dynamic_array<ResourceManager_Dependency> m_DependentAssets;
};

// The manager of slot 12.
ResourceManager& GetResourceManager();

// Loads by path answer only once the work this waits for is done (procedural generation installs
// it; null waits for nothing).
typedef void (*ResourcesLoadWait)();
void SetResourcesLoadWait(ResourcesLoadWait wait);
void WaitBeforeResourcesAnswer();
ResourceManager* GetResourceManagerPtr();

template<>
struct SerializeTraits<ResourceReference>
{
    static const char* GetTypeName() { return "PPtr<Object>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(ResourceReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<ResourceManagerEntry>
{
    static const char* GetTypeName() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4 + 12;

    template<class TransferFunction>
    static void Transfer(ResourceManagerEntry& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.path, "first");
        transfer.Transfer(data.object, "second");
    }
};

template<>
struct SerializeTraits<ResourceManager_Dependency>
{
    static const char* GetTypeName() { return "ResourceManager_Dependency"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12 + 4;

    template<class TransferFunction>
    static void Transfer(ResourceManager_Dependency& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Object, "m_Object");
        transfer.Transfer(data.m_Dependencies, "m_Dependencies");
    }
};

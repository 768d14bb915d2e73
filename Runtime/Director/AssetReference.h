#pragma once
// A counted reference to an object by instance id: while one exists, the unused-asset collection
// keeps the object (and what it references) loaded. The animation playables hold their source clip
// through one. Every reference shares the process's `AssetReferenceStorage`, created by the runtime
// initialisation table. Main thread only: the table has no lock, and the collection reads it from
// the main thread.

#include "Runtime/Utilities/OpenHashMap.h"

#include <cstdint>

class Object;
struct LiveObjectMarker;

class AssetReference
{
public:
    AssetReference() : m_InstanceID(0) {}
    // Null gives an empty reference.
    explicit AssetReference(const Object* object);
    AssetReference(const AssetReference& other);
    AssetReference& operator=(const AssetReference& other)
    {
        Assign(other);
        return *this;
    }
    ~AssetReference() { Release(); }

    void Assign(const AssetReference& other);
    // Drops this reference's count and empties it.
    void Release();
    int32_t GetInstanceID() const { return m_InstanceID; }

private:
    int32_t m_InstanceID;
};

// The counts of every referenced id: an open-addressing table that keeps a released id's bucket as a
// tombstone until the next rehash.
class AssetReferenceStorage
{
public:
    AssetReferenceStorage();

    void AddRef(int32_t instanceID);
    void Release(int32_t instanceID);
    // 0 for an id no reference holds.
    int32_t GetCount(int32_t instanceID) const;
    size_t GetBucketCount() const { return m_Counts.bucket_count(); }
    size_t GetLiveCount() const { return m_Counts.size(); }

    // Marks every referenced object as in use, in bucket order.
    static void ReportRoots(LiveObjectMarker& marker);

private:
    OpenHashMap<int32_t, int32_t, JenkinsIntHash> m_Counts;
};

// Null outside runtime initialisation and cleanup.
AssetReferenceStorage* GetAssetReferenceStorage();
// Run by the initialisation table; creating registers the collection callback.
void CreateAssetReferenceStorage();
void DestroyAssetReferenceStorage();

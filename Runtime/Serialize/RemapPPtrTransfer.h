#pragma once
// The reference remapping transfer kind: it walks an object's fields without reading or writing any
// data and offers every object reference it meets to a functor, which may answer with another
// instance id. Instantiating a copy of a group of objects redirects references into the group
// (kTransferFlagCopyInMemory, write-back on); unused-asset unloading finds what live objects
// reference (write-back off); dependency collection (CollectDependencies.h) gathers an object's own
// structure.
//
// A class's Object::SerializeRemap slot runs its transfer routine, or code of its own that visits its
// links the same way, with this kind. A remapper lives on the stack for one walk of one object, on
// the thread that runs the walk.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// Answers, for each reference the walk meets, the instance id the reference should hold.
class RemapFunctor
{
public:
    // The reference's instance id (0 for a null reference) and the meta flags in force at it.
    virtual int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) = 0;
    virtual ~RemapFunctor() {}
};

class PPtrRemapper : public TransferBase
{
public:
    // The meta-flag stack starts as [0]; no functor until SetGenerateIDFunctor.
    PPtrRemapper(uint32_t flags, bool writeBack);
    PPtrRemapper(const PPtrRemapper&) = delete;
    PPtrRemapper& operator=(const PPtrRemapper&) = delete;

    // Not owned; must outlive the walk. Without a functor references are left alone.
    void SetGenerateIDFunctor(RemapFunctor* functor) { m_GenerateIDFunctor = functor; }
    RemapFunctor* GetGenerateIDFunctor() const { return m_GenerateIDFunctor; }

    // When set, class routines store the functor's answer in the reference; when clear, the answers
    // are ignored and the object does not change.
    bool IsWritingBack() const { return m_WriteBack; }

    // Pushes flags or-ed with the current top and returns the result, now the current meta flags.
    uint32_t PushMetaFlags(uint32_t flags);
    // Drops the top; the entry below becomes current. The initial entry is never dropped.
    void PopMetaFlags();
    uint32_t GetMetaFlags() const { return m_CurrentMetaFlags; }
    // 1 after a balanced walk.
    size_t GetMetaFlagDepth() const { return m_MetaFlagStack.size(); }

    // Visits a field with its meta flags in force. Plain values hold no reference and are skipped.
    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        (void)name;
        if constexpr (!SerializeTraits<T>::kIsBasicType)
        {
            if (metaFlags != 0)
                PushMetaFlags(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlags();
        }
        else
            (void)data;
    }
    template<class T>
    void TransferBasicData(T&)
    {
    }

    // Each element in turn, with the container's meta flags in force.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0);
    // Each element's key and value in turn. A key is offered on a copy and never written back, since
    // changing a key in place would break the map's order.
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0);

    // Offers the id to the functor; stores the answer when writing back.
    void TransferReference(int32_t& instanceID);

    // Raw blocks hold no references.
    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = 0)
    {
        (void)byteCount;
        (void)name;
        (void)metaFlags;
    }
    void TransferTypelessData(uint32_t byteCount, const void* data)
    {
        (void)byteCount;
        (void)data;
    }
    void Align() {}

    // The walk sees objects in memory, which always have the current layout.
    void SetVersion(int version) { m_DeclaredVersion = version; }
    bool IsCurrentVersion() const { return true; }
    bool IsStoredVersion(int version) const { return version == m_DeclaredVersion; }
    bool IsStoredVersionAtMost(int version) const { return m_DeclaredVersion <= version; }

private:
    RemapFunctor* m_GenerateIDFunctor;
    // The top of m_MetaFlagStack, kept apart for the reference fast path.
    uint32_t m_CurrentMetaFlags;
    dynamic_array<uint32_t> m_MetaFlagStack;
    bool m_WriteBack;
    int m_DeclaredVersion;
};

template<class Container>
void PPtrRemapper::TransferSTLStyleArray(Container& data, uint32_t metaFlags)
{
    typedef SerializedElementType<Container> Element;
    if constexpr (SerializeTraits<Element>::kIsBasicType)
    {
        (void)data;
        (void)metaFlags;
    }
    else
    {
        if (metaFlags != 0)
            PushMetaFlags(metaFlags);
        for (auto& element : data)
            Transfer(element, "data");
        if (metaFlags != 0)
            PopMetaFlags();
    }
}

template<class Map>
void PPtrRemapper::TransferSTLStyleMap(Map& data, uint32_t metaFlags)
{
    if (metaFlags != 0)
        PushMetaFlags(metaFlags);
    for (auto& element : data)
    {
        typename Map::key_type key = element.first;
        Transfer(key, "first");
        Transfer(element.second, "second");
    }
    if (metaFlags != 0)
        PopMetaFlags();
}

// A set of instance ids; 0 (no object) and -1 (never an object's id: ids are even) are its reserved
// keys.
class InstanceIDSet : public OpenHashSet<int32_t>
{
public:
    explicit InstanceIDSet(MemoryLabel label = kMemTempAlloc) : OpenHashSet<int32_t>(0, -1, label) {}
};

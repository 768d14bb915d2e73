#include "Runtime/BaseClasses/Cloning/CloneObject.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/MemoryStream.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const kCloneSuffix = "(Clone)";
const char* const kCloneCreationFailedFormat = "Cloning \"%s\" failed: an object of class '%s' could not be created.";

enum
{
    kInitialClonePairs = 64,
    // Per-node arrays below this many bytes stay on the stack.
    kCloneStackArrayBytes = 2000,
};

// A block cache reader over the stream's blocks, bounded by what was written.
class MemoryStreamReader : public CacheReaderBase
{
public:
    MemoryStreamReader(uint8_t* const* blocks, size_t blockCount, uint32_t length)
        : m_Blocks(blocks), m_BlockCount(blockCount), m_Length(length)
    {
    }
    void DirectRead(void* buffer, uint32_t position, uint32_t size) override
    {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        while (size > 0 && position < m_Length)
        {
            const uint32_t block = position / MemoryStream::kBlockSize;
            const uint32_t offset = position % MemoryStream::kBlockSize;
            if (block >= m_BlockCount || m_Blocks[block] == nullptr)
                break;
            const uint32_t chunk = std::min<uint32_t>({size, MemoryStream::kBlockSize - offset, m_Length - position});
            memcpy(out, m_Blocks[block] + offset, chunk);
            out += chunk;
            position += chunk;
            size -= chunk;
        }
        if (size > 0)
            memset(out, 0, size);
    }
    void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) override
    {
        const uint64_t start = static_cast<uint64_t>(block) * MemoryStream::kBlockSize;
        if (block < 0 || static_cast<size_t>(block) >= m_BlockCount || start >= m_Length || m_Blocks[block] == nullptr)
        {
            *begin = nullptr;
            *end = nullptr;
            return;
        }
        *begin = m_Blocks[block];
        *end = m_Blocks[block] + std::min<uint64_t>(MemoryStream::kBlockSize, m_Length - start);
    }
    void UnlockCacheBlock(int) override {}
    int GetCacheBlockSize() const override { return MemoryStream::kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    uint32_t GetFileLength() const override { return m_Length; }

private:
    uint8_t* const* m_Blocks;
    size_t m_BlockCount;
    uint32_t m_Length;
};

// Redirects references into the copied set to the copies; anything else (0 included) stays.
class ClonedReferenceRemapper : public RemapFunctor
{
public:
    explicit ClonedReferenceRemapper(const CloneRemapTable& table) : m_Table(table) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        const int32_t clone = m_Table.FindClone(instanceID);
        return clone != 0 ? clone : instanceID;
    }

private:
    const CloneRemapTable& m_Table;
};

// Script behaviours get their source's script identity once the mutex is released: the set-up may
// create managed objects, and binding those takes the object mutex again.
struct PendingScriptSetup
{
    int32_t clone;
    int32_t source;
};

// What one clone operation carries while the mutex is held.
struct CloneCreationState
{
    explicit CloneCreationState(CloneRemapTable& remapTable) : table(remapTable), scripts(kMemTempAlloc) {}

    CloneRemapTable& table;
    dynamic_array<PendingScriptSetup> scripts;
    // The class that could not be created, for the failure message.
    const ClassRecord* failedClass = nullptr;
};

CloneCreationState* g_CloneCreationState = nullptr;

Object* FindCloneObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::FindByInstanceID(instanceID))
        return object;
    return ReadObjectByInstanceID(instanceID);
}

// A fresh run-time object of the class; the caller holds the object mutex.
Object* CreateCloneOf(const ClassRecord* record, Object& source)
{
    Object* created = Object::CreateByFactory(record, 0, kMemBaseObject, kCreateUnderHeldMutex);
    if (created == nullptr)
    {
        if (g_CloneCreationState != nullptr && g_CloneCreationState->failedClass == nullptr)
            g_CloneCreationState->failedClass = record;
        return nullptr;
    }
    if (g_CloneCreationState != nullptr)
    {
        g_CloneCreationState->table.Add(source.GetInstanceID(), created->GetInstanceID());
        if (created->IsDerivedFrom(g_MonoBehaviourClassRecord))
            g_CloneCreationState->scripts.push_back(PendingScriptSetup{created->GetInstanceID(), source.GetInstanceID()});
    }
    return created;
}

const ClassRecord* ClassRecordOfObject(const Object& object)
{
    const ClassRecord* record = RuntimeTypeIndexToClass(object.GetRuntimeTypeIndex());
    return record != nullptr ? record : object.GetClassRecord();
}

// Destroys every copy made so far: torn down together under the mutex, freed after it.
void RollBackClones(const CloneRemapTable& table)
{
    dynamic_array<Object*> clones(kMemTempAlloc);
    const InstanceIDMap* map = GetInstanceIDMap();
    for (size_t i = 0; i < table.size(); ++i)
    {
        Object* clone = map != nullptr ? map->Find(table[i].clone) : nullptr;
        if (clone != nullptr)
            clones.push_back(clone);
    }
    LockObjectMutex();
    for (Object* clone : clones)
        clone->TearDown();
    UnlockObjectMutex();
    for (Object* clone : clones)
        DeleteUnregisteredObject(clone);
}

Transform* CloneTransformOf(Object& object)
{
    GameObject* gameObject = nullptr;
    if (object.IsDerivedFrom(g_GameObjectClassRecord))
        gameObject = static_cast<GameObject*>(&object);
    else if (object.IsDerivedFrom(g_ComponentClassRecord))
        gameObject = static_cast<Component&>(object).GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

void CopyObjectData(Object& source, Object& clone, MemoryStream& stream, PPtrRemapper& remapper)
{
    StreamedBinaryWriter writer(kTransferFlagCopyInMemory);
    writer.GetCachedWriter().InitWrite(stream);
    source.SerializeWrite(writer);
    writer.GetCachedWriter().CompleteWriting();

    MemoryStreamReader cache(stream.GetBlockCount() != 0 ? stream.GetBlocks() : nullptr, stream.GetBlockCount(),
                             stream.GetFileLength());
    StreamedBinaryReader reader(kTransferFlagCopyInMemory, clone.GetMemoryLabel());
    reader.GetCachedReader().InitRead(cache, 0, stream.GetFileLength());
    clone.SerializeRead(reader);
    reader.GetCachedReader().End();

    clone.SerializeRemap(remapper);
}

// Node arrays of one hierarchy copy: on the stack while small.
template<class T>
class CloneNodeArray
{
public:
    explicit CloneNodeArray(size_t count) : m_Heap(nullptr)
    {
        m_Data = m_Stack;
        if (count * sizeof(T) >= kCloneStackArrayBytes)
        {
            m_Heap = static_cast<T*>(MallocWithLabel(count * sizeof(T), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
            m_Data = m_Heap;
        }
    }
    ~CloneNodeArray()
    {
        if (m_Heap != nullptr)
            FreeWithLabel(m_Heap, kMemTempAlloc);
    }
    CloneNodeArray(const CloneNodeArray&) = delete;
    CloneNodeArray& operator=(const CloneNodeArray&) = delete;
    bool IsValid() const { return m_Data != nullptr; }
    T& operator[](size_t index) { return m_Data[index]; }
    T* data() { return m_Data; }

private:
    T m_Stack[kCloneStackArrayBytes / sizeof(T)];
    T* m_Heap;
    T* m_Data;
};
}

// ---------------------------------------------------------------------------------------------
// CloneRemapTable

CloneRemapTable::CloneRemapTable() : m_Pairs(kMemTempAlloc)
{
}

void CloneRemapTable::ReserveInitial()
{
    if (m_Pairs.capacity() < kInitialClonePairs)
        m_Pairs.reserve(kInitialClonePairs);
}

void CloneRemapTable::Add(int32_t source, int32_t clone)
{
    if (m_Pairs.size() == m_Pairs.capacity())
        m_Pairs.reserve(std::max<size_t>(m_Pairs.capacity() * 2, 1));
    m_Pairs.push_back(Pair{source, clone});
}

void CloneRemapTable::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(), [](const Pair& a, const Pair& b) { return a.source < b.source; });
}

int32_t CloneRemapTable::FindClone(int32_t source) const
{
    const Pair* found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source,
                                         [](const Pair& pair, int32_t id) { return pair.source < id; });
    return found != m_Pairs.end() && found->source == source ? found->clone : 0;
}

// ---------------------------------------------------------------------------------------------
// Cloning

GameObject* ProduceClonedGameObject(GameObject& source, CloneRemapTable& table)
{
    (void)table;
    Object* created = CreateCloneOf(&g_GameObjectClassRecord, source);
    if (created == nullptr)
        return nullptr;
    GameObject* clone = static_cast<GameObject*>(created);
    GameObject::CopyFieldsForClone(source, *clone);
    for (size_t i = 0; i < source.GetComponentCount(); ++i)
    {
        Component* component = source.GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        Object* copy = CreateCloneOf(ClassRecordOfObject(*component), *component);
        if (copy == nullptr)
            return nullptr;
        clone->AppendComponentPair(*static_cast<Component*>(copy));
    }
    return clone;
}

bool CloneTransformHierarchy(Transform& source, Transform* parent, CloneRemapTable& table)
{
    source.EnsureHierarchy();
    if (source.GetHierarchy() == nullptr)
        return false;
    const uint32_t count = source.GetHierarchy()->subtreeSize[source.GetNodeIndex()];

    // Under a parent the copy goes into free nodes of the parent's block. Growing that block may
    // replace the source's own block too (a clone under its own parent or ancestor), so the source's
    // slot is read only afterwards.
    TransformHierarchy* destination = nullptr;
    int32_t insertAfter = -1;
    if (parent != nullptr)
    {
        parent->EnsureHierarchy();
        parent->ReserveHierarchyNodes(count);
        destination = parent->GetHierarchy();
        if (destination == nullptr || destination->nodeCapacity - destination->subtreeSize[0] < count)
            return false;
        insertAfter = parent->GetLastDescendantNode();
    }
    const TransformHierarchy* sourceHierarchy = source.GetHierarchy();
    if (sourceHierarchy == nullptr)
        return false;
    const int32_t sourceNode = source.GetNodeIndex();

    int32_t first = 0;
    int32_t last = static_cast<int32_t>(count) - 1;
    if (destination != nullptr)
    {
        sourceHierarchy->CopySubtreeInto(sourceNode, *destination, first, last, Transform::GetHasChangedMask(), true);
        if (first < 0 || last < 0)
            return false;
    }
    else
    {
        destination = TransformHierarchy::Create(count);
        if (destination == nullptr)
            return false;
        sourceHierarchy->CopySubtreeToNew(sourceNode, *destination, Transform::GetHasChangedMask(), true);
    }

    // On a failure the copied nodes go: a block of its own is freed, nodes in the parent's block
    // return to its free list.
    auto discardCopy = [&]() {
        if (parent != nullptr)
            destination->PushRunToFreeList(first, last);
        else
            TransformHierarchy::Destroy(destination);
        return false;
    };

    CloneNodeArray<Transform*> sources(destination->nodeCapacity);
    CloneNodeArray<int32_t> sourceToCopy(sourceHierarchy->nodeCapacity);
    if (!sources.IsValid() || !sourceToCopy.IsValid())
        return discardCopy();

    int32_t node = first;
    for (uint32_t visited = 0; visited < count && node != -1; ++visited, node = destination->nextInOrder[node])
    {
        Transform* original = destination->transformOf[node];
        sources[node] = original;
        sourceToCopy[original->GetNodeIndex()] = node;
        GameObject* owner = original->GetGameObject();
        GameObject* cloned = owner != nullptr ? ProduceClonedGameObject(*owner, table) : nullptr;
        Component* clonedTransform = cloned != nullptr ? cloned->GetTransformComponent() : nullptr;
        if (clonedTransform == nullptr || !clonedTransform->IsDerivedFrom(g_TransformClassRecord))
            return discardCopy();
        destination->transformOf[node] = static_cast<Transform*>(clonedTransform);
    }
    const int32_t parentNode = parent != nullptr ? parent->GetNodeIndex() : -1;
    node = first;
    for (uint32_t visited = 0; visited < count && node != -1; ++visited, node = destination->nextInOrder[node])
    {
        const int32_t originalParent = sourceHierarchy->parentOf[sources[node]->GetNodeIndex()];
        destination->parentOf[node] = node == first ? parentNode : sourceToCopy[originalParent];
    }
    destination->RebuildClonedTransformLinks(sources.data(), sourceToCopy.data(), first);
    if (parent != nullptr)
        parent->AppendClonedChild(*destination->transformOf[first], first, last, insertAfter);
    return true;
}

Object* CloneObjectImpl(Object& source, Transform* parent, CloneRemapTable& table)
{
    table.ReserveInitial();
    CloneCreationState state(table);

    LockObjectMutex();
    g_CloneCreationState = &state;
    bool created = true;
    GameObject* gameObject = nullptr;
    if (source.IsDerivedFrom(g_GameObjectClassRecord))
        gameObject = static_cast<GameObject*>(&source);
    else if (source.IsDerivedFrom(g_ComponentClassRecord))
        gameObject = static_cast<Component&>(source).GetGameObject();
    if (gameObject != nullptr)
    {
        Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
        if (transform != nullptr)
            created = CloneTransformHierarchy(*transform, parent, table);
        else
            created = ProduceClonedGameObject(*gameObject, table) != nullptr;
    }
    else
        created = CreateCloneOf(ClassRecordOfObject(source), source) != nullptr;
    g_CloneCreationState = nullptr;
    UnlockObjectMutex();

    if (!created)
    {
        const ClassRecord* failed = state.failedClass;
        EmitLogMessage(FormatString(kCloneCreationFailedFormat, source.GetName(),
                                    failed != nullptr ? failed->className : source.GetClassName())
                           .c_str(),
                       0, __FILE__, __LINE__, kLogModeError, source.GetInstanceID(), 0, 0);
        RollBackClones(table);
        return nullptr;
    }

    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    if (scripting.MonoBehaviourSetupForClone != nullptr)
    {
        for (const PendingScriptSetup& setup : state.scripts)
        {
            Object* clone = FindCloneObject(setup.clone);
            Object* original = FindCloneObject(setup.source);
            if (clone != nullptr && original != nullptr)
                scripting.MonoBehaviourSetupForClone(clone, original);
        }
    }

    table.Sort();
    MemoryStream stream(kMemTempAlloc, kMemTempAlloc, MemoryStream::kBlockSize);
    ClonedReferenceRemapper functor(table);
    PPtrRemapper remapper(kTransferFlagCopyInMemory, true);
    remapper.SetGenerateIDFunctor(&functor);
    for (size_t i = 0; i < table.size(); ++i)
    {
        Object* original = FindCloneObject(table[i].source);
        Object* clone = FindCloneObject(table[i].clone);
        if (original == nullptr || clone == nullptr)
            continue;
        // Game objects got their fields directly and transforms were copied as nodes.
        const uint32_t typeIndex = original->GetRuntimeTypeIndex();
        if (typeIndex == g_GameObjectClassRecord.runtimeTypeIndex || typeIndex == g_TransformClassRecord.runtimeTypeIndex)
            continue;
        CopyObjectData(*original, *clone, stream, remapper);
    }
    return FindCloneObject(table.FindClone(source.GetInstanceID()));
}

void NameClonedObject(Object& clone)
{
    const std::string name = std::string(clone.GetName()) + kCloneSuffix;
    clone.SetName(name.c_str());
}

void AwakeClonedObjects(CloneRemapTable& table)
{
    LoadedObjectQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        Object* clone = FindCloneObject(table[i].clone);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        queue.Add(clone);
    }
    queue.AwakeAll(kAfterLoadCreatedByCode, false);
}

Object* DuplicateObject(Object& source)
{
    CloneRemapTable table;
    Object* clone = CloneObjectImpl(source, nullptr, table);
    if (clone == nullptr)
        return nullptr;
    NameClonedObject(*clone);
    AwakeClonedObjects(table);
    return clone;
}

Object* InstantiateObjectImpl(Object& source, Transform* parent, const Vector3f& position,
                              const Quaternionf& rotation, CloneRemapTable& table)
{
    Object* clone = CloneObjectImpl(source, parent, table);
    if (clone == nullptr)
        return nullptr;
    NameClonedObject(*clone);
    Transform* transform = CloneTransformOf(*clone);
    if (transform == nullptr)
        return clone;
    if (transform->GetRuntimeTypeIndex() == g_RectTransformClassRecord.runtimeTypeIndex)
        transform->AfterLoad(kAfterLoadChangedInPlace);
    transform->SetPosition(position);
    transform->SetRotation(rotation);
    return clone;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table;
    Object* clone = InstantiateObjectImpl(source, nullptr, position, rotation, table);
    if (clone != nullptr)
        AwakeClonedObjects(table);
    return clone;
}

namespace
{
// The parent learns of its new child once the clones are awake.
void TellParentOfClonedChild(Transform& parent)
{
    MessageData none;
    parent.DeliverMessageToGameObject(kOnTransformChildrenChanged, none);
}
}

Object* DuplicateObjectWithParent(Object& source, Transform& parent, bool worldPositionStays)
{
    CloneRemapTable table;
    Object* clone = CloneObjectImpl(source, &parent, table);
    if (clone == nullptr)
        return nullptr;
    NameClonedObject(*clone);
    if (worldPositionStays)
        CopyWorldPoseToClone(source, *clone);
    AwakeClonedObjects(table);
    TellParentOfClonedChild(parent);
    return clone;
}

Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position,
                                    const Quaternionf& rotation)
{
    CloneRemapTable table;
    Object* clone = InstantiateObjectImpl(source, &parent, position, rotation, table);
    if (clone == nullptr)
        return nullptr;
    AwakeClonedObjects(table);
    TellParentOfClonedChild(parent);
    return clone;
}

void CopyWorldPoseToClone(Object& source, Object& clone)
{
    Transform* from = CloneTransformOf(source);
    Transform* to = CloneTransformOf(clone);
    if (from == nullptr || to == nullptr || from->GetHierarchy() == nullptr || to->GetHierarchy() == nullptr)
        return;
    const Vector3f position = from->GetPosition();
    const Quaternionf rotation = from->GetRotation();
    const Matrix3x3f scale = from->GetWorldScaleMatrix();
    const bool isRect = from->IsDerivedFrom(g_RectTransformClassRecord) && to->IsDerivedFrom(g_RectTransformClassRecord);
    Vector3f rectPosition(0, 0, 0);
    Vector2f rectSize(0, 0);
    if (isRect)
        static_cast<RectTransform*>(from)->GetWorldPositionAndSize(rectPosition, rectSize);
    to->GetHierarchy()->SetWorldPositionRotationScale(to->GetNodeIndex(), position, rotation, scale);
    if (isRect)
        static_cast<RectTransform*>(to)->SetWorldPositionAndSize(rectPosition, rectSize, false);
}

#pragma once
// LoadedObjectQueue: orders the after-load calls of objects that came into existence together (read
// from serialized files, cloned, or activated as one hierarchy). Each object goes into one of 14
// queues by its class: managers first, then game objects, transforms, textures, shaders, materials,
// terrain data, other objects, canvases, rigid bodies, 2D colliders, other components, animators and
// script behaviours last. The queue never creates or destroys objects; it only orders the calls.
//
// One thread at a time; no lock of its own. The persistent object manager fills a queue on the
// loading thread under its pending lock; registration and the awake passes run on the main thread,
// since after-load calls run game code.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Object;
struct ClassRecord;

// The script execution order of a behaviour, for the behaviour pass of AwakeAll. The scripting layer
// installs it; without one every behaviour has order 0.
typedef int32_t (*ScriptExecutionOrderFunction)(Object& behaviour);
void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);
ScriptExecutionOrderFunction GetScriptExecutionOrderFunction();

class LoadedObjectQueue
{
public:
    enum
    {
        kQueueCount = 14,
        kGameManagerQueue = 0,
        kGameObjectQueue = 1,
        kTransformQueue = 2,
        kTextureQueue = 3,
        kShaderQueue = 4,
        kMaterialQueue = 5,
        kTerrainDataQueue = 6,
        kOtherObjectQueue = 7,
        kCanvasQueue = 8,
        kRigidbodyQueue = 9,
        kCollider2DQueue = 10,
        kComponentQueue = 11,
        kAnimatorQueue = 12,
        kMonoBehaviourQueue = 13,
    };

    struct Entry
    {
        // Used only by registration; the awake passes resolve the id, since an earlier after-load
        // call of the same pass may have destroyed the object.
        Object* object;
        int32_t instanceID;
        const ClassRecord* classRecord;
    };

    explicit LoadedObjectQueue(MemoryLabel label) { Init(label); }
    ~LoadedObjectQueue();
    LoadedObjectQueue(const LoadedObjectQueue&) = delete;
    LoadedObjectQueue& operator=(const LoadedObjectQueue&) = delete;

    // Empties all queues and gives each the label.
    void Init(MemoryLabel label);
    // Capacity of at least n entries in queues 1 to 13; queue 0 keeps its own.
    void Reserve(size_t n);
    // A null object adds nothing.
    void Add(Object* object);
    // Queue number 0 to 13 for the class; a null record counts as a class no rule names.
    int ChooseQueue(const ClassRecord* record) const;
    bool Contains(const Object* object) const;
    void ClearQueue(int queue);
    // Every entry's id, queue 0 first, each queue in its stored order.
    void CollectInstanceIDs(dynamic_array<int32_t>& out) const;
    size_t GetEntryCount() const;
    const dynamic_array<Entry>& GetQueue(int queue) const { return m_Queues[queue]; }

    // Publishes every object in the instance-id map under its id, under the object mutex.
    void RegisterAll();
    // The same for a slice; the caller holds the object mutex.
    static void RegisterRange(const Entry* entries, size_t count);
    static void AwakeRange(const Entry* entries, size_t count, int32_t mode);
    static void CheckConsistencyRange(const Entry* entries, size_t count);
    static void AwakeOne(Object& object, int32_t mode);
    // Sorts the queue by ascending instance id, then runs its after-load calls; queue 1 runs inside
    // the Awake callback context.
    void SortAndAwakeQueue(int queue, int32_t mode);
    // The pass after loading from serialized files: every queue by ascending instance id, mode 3.
    void SortAndAwakeAll();
    // Before that pass, for objects read from files: the links that would otherwise be left
    // pointing at freed objects are made to agree, in the Awake callback context: the transforms'
    // parent and child links, then every component's game-object link check, then the game
    // objects' consistency checks. Each repair logs its error; agreeing links log nothing.
    void RepairLoadedLinks();
    // The pass after activation and cloning: insertion order, behaviours by execution order.
    void AwakeAll(int32_t mode, bool checkConsistency);

private:
    void AwakeQueueInAwakeContext(int queue, int32_t mode);
    void SortBehavioursByExecutionOrder();

    dynamic_array<Entry> m_Queues[kQueueCount];
    // Classes of optional modules, found by name when the queue is made: their records are not
    // reachable from the core.
    const ClassRecord* m_TerrainDataClass;
    const ClassRecord* m_AnimatorClass;
    const ClassRecord* m_RigidbodyClass;
    const ClassRecord* m_Rigidbody2DClass;
    const ClassRecord* m_CanvasClass;
    // The queue chosen for the type index of the object added last.
    uint32_t m_LastTypeIndex;
    const ClassRecord* m_LastClass;
    int m_LastQueue;
};

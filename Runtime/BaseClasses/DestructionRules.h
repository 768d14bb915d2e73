#pragma once
// Run-time destruction of engine objects with the engine's rules, now or after a delay. Refusals
// are logged errors naming the object, never results: the caller's object is then left as it was.
//
// Refused: objects protected by hide flag 64, asset bundles, the transforms of game objects,
// components that another component of the game object depends on, anything inside an activation
// pass or inside physics or animation callbacks (restriction bit 1), and objects already being
// destroyed. A component is deactivated, told, taken out of its game object's list and destroyed. A
// game object is destroyed with its whole child hierarchy: the hierarchy is deactivated, every game
// object of it flagged as being destroyed, the root detached from its parent, and the objects freed
// in batches of at most 256, children before their parents and components before their game object.
//
// Main thread only; only the freeing takes the object mutex.

#include <cstddef>
#include <cstdint>

class GameObject;
class Object;

// Null does nothing. skipDependencyChecks is passed as true only by callers that must remove a
// component others depend on.
void DestroyObjectWithRules(Object* object, bool skipDependencyChecks);
// A game object with its descendants; reached only through DestroyObjectWithRules.
void DestroyGameObjectHierarchy(GameObject& gameObject);

// Schedules DestroyObjectWithRules for the object after `delay` seconds through the delayed-call
// manager (fixed-step and frame passes, run when the manager is cleared). The call runs only while
// the object still exists. Without a delayed-call manager nothing is scheduled (an error is logged).
void ScheduleObjectDestruction(Object* object, float delay);
// The same, under the name the scripting layer uses.
inline void DestroyObjectDelayed(Object* object, float delay)
{
    ScheduleObjectDestruction(object, delay);
}
// The scheduled callback: destroys the object with the rules and answers 0.
int DelayedDestroyCallback(Object* object, void* userData);

// The mode flags of a scheduled destruction: fixed-step pass, frame passes, run when cleared.
enum { kDelayedDestructionModeFlags = 0x43 };

// Up to 256 objects freed together. Flush takes the object mutex once to tear every listed object
// down (each leaves the table), releases it, and only then runs the destructors and frees the
// memory: a destructor may destroy or look up other objects, which takes the mutex again.
class ObjectDestroyBatch
{
public:
    enum { kMaxObjects = 256 };

    // Capacity min(requested, 256), empty.
    explicit ObjectDestroyBatch(size_t capacity) { Init(capacity); }
    void Init(size_t capacity);
    // False (and nothing stored) when full.
    bool Add(Object* object);
    // The same, with the table bucket where a lookup just found the object (InstanceIDMap::
    // FindHashed), which its teardown tries before probing.
    bool Add(Object* object, uint32_t tableSlotHint);
    bool IsFull() const { return m_Count >= m_Capacity; }
    size_t GetCount() const { return m_Count; }
    // Tears down and frees every listed object; the batch is empty afterwards.
    void Flush();
    // The same, calling afterEachFree() once an object's memory is freed: work of the caller's
    // that overlaps the freeing (the batch's own source file instantiates it).
    template<class AfterEachFree>
    void Flush(AfterEachFree&& afterEachFree);

private:
    Object* m_Objects[kMaxObjects];
    uint32_t m_TableSlotHints[kMaxObjects];
    size_t m_Capacity;
    size_t m_Count;
};

// Destroys the objects of the ids in chunks of at most 256: a chunk's ids are resolved first (ids
// without an object are skipped, and nothing is loaded for them), then the chunk is torn down under
// one hold of the object mutex and freed. No rules are applied and the persistent object manager is
// not told: a stored object keeps its id's file entry, so a later reference loads it again.
void DestroyObjectsByInstanceID(const int32_t* instanceIDs, size_t count);

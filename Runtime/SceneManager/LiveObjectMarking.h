#pragma once
// Live-object marking, the core of unused-asset unloading (UnusedAssets.h): one pass builds a
// table of every registered object, picks the roots, and marks everything reachable from them;
// what stays unmarked is unloaded. The table, the marker and the mark stack live for one pass.
//
// Other subsystems take part through MarkLiveInstanceID: classes whose references are not a plain
// transfer walk mark them directly, and subsystems that hold objects outside any reference field
// (the loaded scenes, navigation data, counted handles) register a root callback in the engine
// callback list `unusedAssetRootCallbacks` (list 7) and mark from there.
//
// Main thread, inside the pass only; nothing here takes a lock. The scripting runtime calls
// ReportLiveScriptObjects and the two liveness hooks from inside its liveness operations.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <sparsehash/dense_hash_map>

#include <cstddef>
#include <cstdint>
#include <functional>

class Object;

// One object taken into a pass. The class id and the three bits share one 32-bit word.
struct LiveObjectEntry
{
    Object* object;
    // The persistent class id of the object's class.
    uint32_t classID : 29;
    // Set once the object is known to be in use; never cleared during a pass.
    uint32_t marked : 1;
    // The object's persistent flag when the entry was made.
    uint32_t persistent : 1;
    // The object's hide flags contain 32.
    uint32_t keep : 1;
    // The object's instance id, in what would otherwise be padding: the mapping's fill and the
    // unload list read it here instead of going back to every (scattered) object.
    int32_t instanceID;
};
static_assert(sizeof(LiveObjectEntry) == sizeof(Object*) + (sizeof(Object*) > 4 ? sizeof(Object*) : 4), "class id and bits share one word");

// The hash of the instance-id map, so that the mapping probes the way the object table does.
struct LiveObjectIDHash
{
    size_t operator()(int32_t instanceID) const { return JenkinsIntHash32(static_cast<uint32_t>(instanceID)); }
};

// The mapping's memory, label TempAlloc for small tables. The table of a pass over many objects is
// large, and a fresh block of that size costs the pass a page fault per page every time; so tables
// of at least kLiveObjectMappingKeptMinimumBytes come from the temporary heap (TempOverflow: not the
// frame-scoped memory TempAlloc spills into, which must be back within a few frames), and the last
// one freed is kept for the next pass and handed out again when a request fits it (and is not much
// smaller: memory follows the object count down). Main thread only, as the pass is.
enum : size_t { kLiveObjectMappingKeptMinimumBytes = 64 * 1024 };
void* AllocateLiveObjectMappingMemory(size_t bytes, size_t alignment);
void FreeLiveObjectMappingMemory(void* memory, size_t bytes, size_t alignment);
// Frees the kept block, if any (at clean-up, and for tests).
void ReleaseKeptLiveObjectMappingMemory();
// The size of the kept block; 0 when none is kept.
size_t KeptLiveObjectMappingBytes();

template<class T>
class LiveObjectMappingAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template<class U>
    struct rebind
    {
        typedef LiveObjectMappingAllocator<U> other;
    };

    LiveObjectMappingAllocator() noexcept {}
    template<class U>
    LiveObjectMappingAllocator(const LiveObjectMappingAllocator<U>&) noexcept {}

    T* allocate(size_t count)
    {
        return static_cast<T*>(AllocateLiveObjectMappingMemory(count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16));
    }
    void deallocate(T* p, size_t count)
    {
        FreeLiveObjectMappingMemory(p, count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
    }
    size_t max_size() const { return static_cast<size_t>(-1) / sizeof(T); }

    template<class U>
    bool operator==(const LiveObjectMappingAllocator<U>&) const noexcept { return true; }
    template<class U>
    bool operator!=(const LiveObjectMappingAllocator<U>&) const noexcept { return false; }
};

// Instance id -> entry index, for the candidates only (unmarked when the mapping was made).
typedef google::dense_hash_map<int32_t, int32_t, LiveObjectIDHash, std::equal_to<int32_t>,
                               LiveObjectMappingAllocator<std::pair<const int32_t, int32_t>>>
    LiveObjectMapping;

// The state of one pass.
struct LiveObjectTable
{
    enum : int32_t
    {
        kMappingEmptyKey = -1,
        kMappingDeletedKey = -2,
    };

    // Empty entries and roots, a mapping of 32 buckets with its empty key -1 and deleted key -2
    // (set here rather than when the mapping is filled, so that a lookup before that finds
    // nothing instead of probing a table without an empty key).
    explicit LiveObjectTable(bool includeScriptReferences);
    LiveObjectTable(const LiveObjectTable&) = delete;
    LiveObjectTable& operator=(const LiveObjectTable&) = delete;

    // Appends an entry for the object (its class id, persistent flag and hide flag 32), unmarked;
    // answers its index.
    int32_t AddEntry(Object& object);
    // Fills an entry that holds only its object with what AddEntry takes from the object, unmarked.
    static void DescribeEntry(LiveObjectEntry& entry);
    // DescribeEntry for each of a run of entries, at the cost of one call: the pass appends the
    // objects as the map's walk hands them over and describes them in runs a little behind it, so
    // that the reads of scattered objects overlap.
    static void DescribeEntries(LiveObjectEntry* entries, size_t count);

    // Label TempAlloc; an entry's position is its entry index.
    dynamic_array<LiveObjectEntry> entries;
    // Entry indices, label DynamicArray.
    dynamic_array<int32_t> roots;
    // How many roots the marking loop has not taken yet; decremented atomically.
    int32_t rootCursor;
    LiveObjectMapping mapping;
    // Registered objects when the table was started; the pass compares it after marking.
    int32_t objectCount;
    // Script objects are followed through the scripting runtime's liveness walk.
    bool includeScriptReferences;
};

// The entry index the mapping holds for the id, or -1 (always for the two reserved keys). Probes the
// mapping's buckets the way the instance-id map probes its own, with sparsehash's probe sequence,
// without the library's general find (which also tracks an insertion place and builds iterators):
// marking looks up every reference of every object it reaches.
int32_t FindMappedEntryIndex(const LiveObjectMapping& mapping, int32_t instanceID);

struct LiveObjectMarker;

// The reference visitor's functor: every reference the walk offers is marked; the id is answered
// unchanged (the visitor does not write back anyway).
class MarkingReferenceFunctor : public RemapFunctor
{
public:
    explicit MarkingReferenceFunctor(LiveObjectMarker* marker) : m_Marker(marker) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    LiveObjectMarker* m_Marker;
};

// The context of every marking step and of the root callbacks.
struct LiveObjectMarker
{
    LiveObjectMarker(LiveObjectTable& table, ScriptingLivenessState* livenessState);
    ~LiveObjectMarker();
    LiveObjectMarker(const LiveObjectMarker&) = delete;
    LiveObjectMarker& operator=(const LiveObjectMarker&) = delete;

    // Null when script references are not included (or the runtime gave none).
    ScriptingLivenessState* livenessState;
    LiveObjectTable* table;
    // Entry indices, label DynamicArray; reserved to the number of entries.
    dynamic_array<int32_t> markStack;
    // A remapper with transfer flags 0x2002000 and write-back off, whose functor is `functor`.
    PPtrRemapper* referenceVisitor;
    MarkingReferenceFunctor functor;

    // The references one object's walk offered, looked up together when the walk ends (or before
    // anything else marks), so that their mapping buckets and entries are fetched side by side
    // instead of one miss after another. They are marked in the order they were offered, so the
    // stack, and with it the order objects are followed in, is what marking each at once would give.
    enum : uint32_t { kPendingReferenceCapacity = 32 };
    uint32_t pendingReferenceCount;
    int32_t pendingReferences[kPendingReferenceCapacity];
};

// The transfer flags of the reference visitor, passed unchanged to the classes' remapping routines.
enum : uint32_t { kLiveObjectVisitorTransferFlags = 0x2002000 };

// The classes the pass and the marking treat by exact class id.
enum : uint32_t
{
    kLiveObjectGameObjectClassID = 1,
    kLiveObjectTransformClassID = 4,
    kLiveObjectMonoBehaviourClassID = 114,
    kLiveObjectAssetBundleClassID = 142,
};

// Marking an object of a leaf class marks it but never follows its references (exact class id).
bool IsLiveObjectLeafClass(uint32_t classID);

// Sets the entry's marked bit; unless its class is a leaf class, appends the index to the stack.
// Does not look at the marked bit first.
void MarkEntry(int32_t entryIndex, LiveObjectTable& table, dynamic_array<int32_t>& stack);
// Nothing for 0, for ids not in the mapping and for entries already marked; otherwise MarkEntry
// with the marker's stack.
void MarkLiveInstanceID(int32_t instanceID, LiveObjectMarker& marker);
void MarkLiveObject(const Object& object, LiveObjectMarker& marker);
void MarkLiveObjectOrNull(const Object* object, LiveObjectMarker& marker);
// As MarkLiveInstanceID, onto the table's root list.
void MarkRootInstanceID(int32_t instanceID, LiveObjectTable& table);

// The batch callback of the liveness calculation: marks the native object behind each managed one.
void ReportLiveScriptObjects(ScriptingObjectPtr* objects, int32_t count, void* marker);
// The memory manager's two marking hooks, handed to the runtime as its world-state callbacks.
void LivenessHookBeforeMarking();
void LivenessHookAfterMarking();

// Follows the references of one marked entry by its class's rule.
void MarkObjectReferences(LiveObjectMarker& marker, int32_t entryIndex);
// Takes the roots from the end of the list, following each and draining the mark stack depth
// first after it; then drains the stack once more (root callbacks may have pushed entries while
// the root list was empty).
void RunMarkingLoop(LiveObjectMarker& marker);

// The memory profiler's object-reference report: not available in this player (logs an error).
void CalculateAllObjectReferences();

// The script behaviour's rules, which live with the behaviours above this library; null entries
// leave behaviours to the generic rule and send no disable notification.
struct LiveObjectScriptFunctions
{
    // With script references: the behaviour's script, then the liveness walk from its managed
    // object and from the enumerator of each coroutine it runs (its game object is marked here).
    void (*markBehaviourReferences)(LiveObjectMarker& marker, Object& behaviour);
    // Before an unloaded behaviour is destroyed: its OnDisable and OnDisableINTERNAL when present.
    void (*notifyBehaviourDisabled)(Object& behaviour);
};
void SetLiveObjectScriptFunctions(const LiveObjectScriptFunctions& functions);
const LiveObjectScriptFunctions& GetLiveObjectScriptFunctions();

extern const char* const kCalculateAllObjectReferencesMessage;

#pragma once
// The playable graph: nodes of time-based content with ordered, weighted input ports and one output
// port, the handles through which scripts name them, the pooled connection records, and the
// weighted walk that director passes use. Playables are created, connected and destroyed on the main
// thread; prepare walks may run on workers over trees that change no connections. The pools, the
// node free list and the deletion queue are lock-free stacks, safe from any thread.
//
// A playable is never deleted directly: `DestroyPlayable` flags and queues it (and its whole
// upstream tree), and `RunPlayableDeletionPass` destroys and frees the queued objects, which
// releases their nodes so that every handle to them turns invalid.

#include "Runtime/Director/FrameInfo.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Playable;

enum PlayableKind : int32_t
{
    kPlayableKindAnimation = 0,
    kPlayableKindGeneric = 3,
};

enum : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
};

// Set by derived classes; the scripting interface refuses the matching script operations.
enum : int32_t
{
    kPlayableLockInputs = 1 << 0,
    kPlayableLockWeights = 1 << 1,
    kPlayableLockDestroy = 1 << 2,
};

enum : uint8_t
{
    kPlayableBeingDestroyed = 1 << 0,
    kPlayableDeleteWhenDisconnected = 1 << 1,
};

enum : int32_t
{
    // Nodes made in advance start one version above those made on demand.
    kPlayableNodePreallocatedVersion = 11,
    kPlayableNodeOnDemandVersion = 10,
    kPlayableNodePreallocatedCount = 128,
    kConnectionBucketCount = 5,
    kConnectionBucketBaseCapacity = 4,
};

// One per playable that was ever handed out; outlives its playable on the free list, with a raised
// version, so that stale handles are recognised rather than followed.
struct PlayableNode
{
    LockFreeNode link;
    int32_t version;
    Playable* owner;
};

// What scripts hold. Version 0 never names a live node: such a handle was never obtained.
struct PlayableRef
{
    PlayableNode* node = nullptr;
    int32_t version = 0;

    bool IsValid() const { return node != nullptr && version == node->version; }
    // The playable, or null when the handle is stale or empty.
    Playable* Resolve() const { return IsValid() ? node->owner : nullptr; }
};

struct PlayablePort
{
    float weight;
    Playable* playable;
};

// A playable's ports. Pooled by size class (bucket b holds 4 << b entries per array), so that
// connecting does not allocate in steady state.
struct PlayableConnections
{
    LockFreeNode link;
    dynamic_array<PlayablePort> inputs;
    dynamic_array<PlayablePort> outputs;
    int32_t bucket;
};

// Counters of the connection pool, for the frame-boundary refill and for tests.
struct ConnectionPoolCounts
{
    int32_t created[kConnectionBucketCount];
    int32_t inUse[kConnectionBucketCount];
    bool shortage;
};

// Set up and torn down by the director's static data. Teardown frees every pooled record, every
// node on the free list and whatever is still queued for deletion (after a last deletion pass); a
// playable still alive then must never be destroyed afterwards, since its node and record would go
// back to freed lists.
void CreatePlayableGraphData();
void DestroyPlayableGraphData();

PlayableConnections* AcquireConnections(int32_t bucket);
void ReleaseConnections(PlayableConnections* record);
// The record to use from now on; bucket 4 grows in place.
PlayableConnections* GrowConnections(PlayableConnections* record);
// Once per frame: a bucket whose free list ran dry since the last call doubles its population.
void ReplenishConnectionPool();
ConnectionPoolCounts GetConnectionPoolCounts();

class Playable
{
public:
    explicit Playable(int32_t kind);
    // Pins the managed instance and takes its class's callback record.
    Playable(int32_t kind, ScriptingObjectPtr managedInstance);
    // Returns the connections record to the pool and releases the node; disconnects nothing.
    virtual ~Playable();

    virtual bool CanRunOnWorkerThread() const;
    virtual void PrepareFrame(const FrameInfo& info);
    virtual void SetDuration(double duration);
    virtual double GetDuration() const;
    // Forwards to every input in port order; a script class with callbacks but without the matching
    // one ("OnSetTime", "OnSetPlayState") stops the forwarding.
    virtual void SetTime(double time);
    virtual double GetTime() const;
    virtual void SetPlayState(int32_t state);
    virtual int32_t GetPlayState() const;
    virtual void ForwardToInputs(uintptr_t first, uintptr_t second, uintptr_t third);
    virtual void ProcessFrame(int32_t outputPort, const FrameInfo& info, void* owner);
    // The managed instance's class, or the managed Playable class without one.
    virtual ScriptingClassPtr GetScriptClass() const;
    // Exactly that class: a base class does not match.
    virtual bool IsOfScriptClass(ScriptingClassPtr klass) const;
    // Called by the deletion pass before the destructor; lets the managed instance go.
    virtual void OnDestroy();
    // Port -1 appends with weight 1; an existing port is overwritten and keeps its weight; any other
    // port answers false and changes nothing.
    virtual bool SetInputConnection(Playable* input, int32_t port);
    // Port -1 is port 0; a missing or occupied port logs and answers false.
    virtual bool SetOutputConnection(Playable* consumer, int32_t port);

    PlayableRef GetRef();

    int32_t GetKind() const { return m_Kind; }
    PlayableConnections& GetConnections() const { return *m_Connections; }
    int32_t GetInputCount() const { return int32_t(m_Connections->inputs.size()); }
    // Null for an empty or missing port.
    Playable* GetInput(int32_t port) const;
    Playable* GetOutput(int32_t port) const;

    int32_t GetLockFlags() const { return m_LockFlags; }
    void SetLockFlags(int32_t flags) { m_LockFlags = flags; }
    uint8_t GetStateFlags() const { return m_StateFlags; }
    bool IsBeingDestroyed() const { return (m_StateFlags & kPlayableBeingDestroyed) != 0; }
    void SetDeleteWhenDisconnected(bool value);
    bool GetDeleteWhenDisconnected() const { return (m_StateFlags & kPlayableDeleteWhenDisconnected) != 0; }
    void MarkBeingDestroyed() { m_StateFlags |= kPlayableBeingDestroyed; }

    ScriptingObjectPtr GetManagedInstance() const { return m_ManagedInstance; }
    int16_t GetScriptCallbacksIndex() const { return m_ScriptCallbacksIndex; }

protected:
    ScriptingObjectPtr m_ManagedInstance;
    PlayableConnections* m_Connections;
    int32_t m_PlayState;
    int32_t m_Kind;
    PlayableNode* m_Node;
    // 0: no managed instance; -1: its class has none of the callbacks; n > 0: its callback record.
    int16_t m_ScriptCallbacksIndex;
    ScriptingGCHandle m_ManagedHandle;
    double m_Duration;
    int32_t m_LockFlags;
    uint8_t m_StateFlags;

private:
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;
};

// Storage with the label the deletion pass frees with.
template<class T, class... Arguments>
T* NewPlayable(Arguments&&... arguments);

// Connects source's output port to target's input port (-1: append). A null target answers true and
// does nothing; a null source stores or appends an empty input. Refuses, with a log, a connection
// whose target already feeds the source, since every walk would then recurse without end.
bool PlayableConnect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort);
void PlayableDisconnectInput(Playable* playable, int32_t port);
// A port past the input count or a negative weight changes nothing and logs nothing.
void PlayableSetInputWeight(Playable* playable, int32_t port, float weight);
// -1 for a missing port.
float PlayableGetInputWeight(const Playable* playable, int32_t port);
// The first port holding input, or -1.
int32_t PlayableFindInput(const Playable* playable, const Playable* input);
// Flags and queues the playable and its whole upstream tree; its consumer's port is emptied at once
// (entry and weight stay) so that no walk reaches the object after the deletion pass frees it.
void DestroyPlayable(Playable* playable);
// Destroys and frees everything queued. Answers how many playables it freed.
int32_t RunPlayableDeletionPass();

// The weighted walk. The callback receives (user data, node, parent, owner, port, 0) for every
// node reached with a weight above 0, parents before inputs.
typedef void (*PlayableVisitCallback)(void* userData, Playable* node, Playable* parent, void* owner, int32_t port,
                                      int32_t reserved);
struct PlayableTraversalContext
{
    PlayableVisitCallback visit;
    // Cleared once a visited node cannot run on a worker thread.
    bool allOnWorker;
    // The shape of the visited tree: which playable sits in which port.
    uint64_t signature;
    // Prepare walks also enter playing inputs of weight 0.
    bool visitPlaying;
};
void VisitWeightedInputs(PlayableTraversalContext& context, void* userData, Playable* node, float weight,
                         Playable* parent);
void VisitWeightedInputs(PlayableTraversalContext& context, void* userData, Playable* node, float weight,
                         Playable* parent, void* owner, int32_t port);

// The deletion pass frees with this label and alignment.
void* AllocatePlayableStorage(size_t size, size_t alignment);
void FreePlayableStorage(void* storage);

template<class T, class... Arguments>
T* NewPlayable(Arguments&&... arguments)
{
    void* storage = AllocatePlayableStorage(sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
    if (storage == nullptr)
        return nullptr;
    return ::new (storage) T(static_cast<Arguments&&>(arguments)...);
}

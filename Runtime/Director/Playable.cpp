#include "Runtime/Director/Playable.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Director/DirectorMessages.h"
#include "Runtime/Director/ScriptPlayable.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/StoreIfChanged.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
struct PlayableDeletionRecord
{
    LockFreeNode link;
    Playable* playable;
};

struct PlayableGraphData
{
    LockFreeStack* nodeFreeList;
    LockFreeStack* deletionQueue;
    LockFreeStack* connectionFreeLists[kConnectionBucketCount];
    std::atomic<int32_t> created[kConnectionBucketCount];
    std::atomic<int32_t> inUse[kConnectionBucketCount];
    std::atomic<int32_t> shortage;
    // How many records a dry bucket gains per record it already has.
    float growthFactor;
};

PlayableGraphData* gPlayableGraph = nullptr;

void LogPlayableError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

void LogPlayableErrorWithPort(const char* format, int32_t port)
{
    char message[160];
    snprintf(message, sizeof(message), format, port);
    LogPlayableError(message);
}

PlayableNode* CreatePlayableNode(int32_t version)
{
    PlayableNode* node = ZANTH_NEW(PlayableNode, kMemDirector);
    if (node == nullptr)
        return nullptr;
    node->link.SetNext(nullptr);
    node->version = version;
    node->owner = nullptr;
    return node;
}

PlayableConnections* CreateConnections(int32_t bucket)
{
    PlayableConnections* record = ZANTH_NEW(PlayableConnections, kMemDirector);
    if (record == nullptr)
        return nullptr;
    record->link.SetNext(nullptr);
    record->bucket = bucket;
    record->inputs.reserve(size_t(kConnectionBucketBaseCapacity) << bucket);
    record->outputs.reserve(size_t(kConnectionBucketBaseCapacity) << bucket);
    return record;
}

template<class Record>
void FreeStackRecords(LockFreeStack* stack)
{
    LockFreeNode* node = stack->PopAll();
    while (node != nullptr)
    {
        LockFreeNode* next = node->GetNext();
        ZANTH_DELETE(reinterpret_cast<Record*>(node), kMemDirector);
        node = next;
    }
    FreeLockFreeNode(stack);
}

// Signed overflow is undefined and 0 means "never created", so the count wraps past 0 to 1.
int32_t NextNodeVersion(int32_t version)
{
    uint32_t next = uint32_t(version) + 1u;
    if (next == 0)
        next = 1;
    return int32_t(next);
}

// True when candidate feeds playable, directly or further upstream.
bool FeedsPlayable(const Playable* playable, const Playable* candidate)
{
    const dynamic_array<PlayablePort>& inputs = playable->GetConnections().inputs;
    for (const PlayablePort& port : inputs)
    {
        if (port.playable == nullptr)
            continue;
        if (port.playable == candidate || FeedsPlayable(port.playable, candidate))
            return true;
    }
    return false;
}

// The consumer would otherwise keep naming an object that the deletion pass frees.
void EmptyConsumerPorts(Playable* playable)
{
    dynamic_array<PlayablePort>& outputs = playable->GetConnections().outputs;
    for (PlayablePort& output : outputs)
    {
        Playable* consumer = output.playable;
        if (consumer == nullptr)
            continue;
        for (PlayablePort& input : consumer->GetConnections().inputs)
        {
            if (input.playable == playable)
                input.playable = nullptr;
        }
        output.playable = nullptr;
    }
}

inline uint64_t RotateLeft(uint64_t value, uint32_t bits)
{
    bits &= 63u;
    return bits == 0 ? value : (value << bits) | (value >> (64u - bits));
}

void VisitInputsOf(PlayableTraversalContext& context, void* userData, Playable* node, float weight, void* owner,
                   int32_t port)
{
    const dynamic_array<PlayablePort>& inputs = node->GetConnections().inputs;
    for (size_t index = 0; index < inputs.size(); ++index)
    {
        const PlayablePort entry = inputs[index];
        // Every entry, empty ones too, counts towards the shape before any test.
        const uint64_t mixed = uint64_t(uintptr_t(entry.playable)) * 0x106689D45497FDB5ull;
        context.signature ^= RotateLeft(mixed, uint32_t((index + 1) % 64));
        Playable* input = entry.playable;
        if (input == nullptr)
            continue;
        // The weight's bits read as a signed integer: a NaN with a clear sign bit passes as well.
        int32_t weightBits;
        memcpy(&weightBits, &entry.weight, sizeof(weightBits));
        if (weightBits <= 0 && !(context.visitPlaying && input->GetPlayState() == kPlayStatePlaying))
            continue;
        if (context.allOnWorker && !input->CanRunOnWorkerThread())
            context.allOnWorker = false;
        const float inputWeight = entry.weight * weight;
        if (inputWeight > 0.0f)
            context.visit(userData, input, node, owner, port, 0);
        VisitInputsOf(context, userData, input, inputWeight, owner, port);
    }
}
} // namespace

void CreatePlayableGraphData()
{
    if (gPlayableGraph != nullptr)
        return;
    PlayableGraphData* data = ZANTH_NEW(PlayableGraphData, kMemDirector);
    data->nodeFreeList = LockFreeStack::Create();
    data->deletionQueue = LockFreeStack::Create();
    for (int32_t bucket = 0; bucket < kConnectionBucketCount; ++bucket)
    {
        data->connectionFreeLists[bucket] = LockFreeStack::Create();
        data->created[bucket].store(0);
        data->inUse[bucket].store(0);
    }
    data->shortage.store(0);
    data->growthFactor = 1.0f;
    for (int32_t index = 0; index < kPlayableNodePreallocatedCount; ++index)
    {
        if (PlayableNode* node = CreatePlayableNode(kPlayableNodePreallocatedVersion))
            data->nodeFreeList->Push(&node->link);
    }
    gPlayableGraph = data;
}

void DestroyPlayableGraphData()
{
    PlayableGraphData* data = gPlayableGraph;
    if (data == nullptr)
        return;
    RunPlayableDeletionPass();
    gPlayableGraph = nullptr;
    FreeStackRecords<PlayableNode>(data->nodeFreeList);
    FreeStackRecords<PlayableDeletionRecord>(data->deletionQueue);
    for (int32_t bucket = 0; bucket < kConnectionBucketCount; ++bucket)
        FreeStackRecords<PlayableConnections>(data->connectionFreeLists[bucket]);
    ZANTH_DELETE(data, kMemDirector);
}

PlayableConnections* AcquireConnections(int32_t bucket)
{
    PlayableGraphData& data = *gPlayableGraph;
    PlayableConnections* record =
        reinterpret_cast<PlayableConnections*>(data.connectionFreeLists[bucket]->Pop());
    if (record != nullptr)
        data.inUse[bucket].fetch_add(1);
    else
    {
        record = CreateConnections(bucket);
        data.created[bucket].fetch_add(1);
        data.inUse[bucket].fetch_add(1);
        data.shortage.store(1);
    }
    record->inputs.clear();
    record->outputs.clear();
    return record;
}

void ReleaseConnections(PlayableConnections* record)
{
    if (record == nullptr)
        return;
    PlayableGraphData& data = *gPlayableGraph;
    data.inUse[record->bucket].fetch_sub(1);
    data.connectionFreeLists[record->bucket]->Push(&record->link);
}

PlayableConnections* GrowConnections(PlayableConnections* record)
{
    if (record->bucket >= kConnectionBucketCount - 1)
    {
        record->inputs.reserve(record->inputs.capacity() * 2);
        record->outputs.reserve(record->outputs.capacity() * 2);
        return record;
    }
    PlayableConnections* grown = AcquireConnections(record->bucket + 1);
    grown->inputs.assign(record->inputs.begin(), record->inputs.end());
    grown->outputs.assign(record->outputs.begin(), record->outputs.end());
    ReleaseConnections(record);
    return grown;
}

void ReplenishConnectionPool()
{
    PlayableGraphData& data = *gPlayableGraph;
    if (data.shortage.load() == 0)
        return;
    for (int32_t bucket = 0; bucket < kConnectionBucketCount; ++bucket)
    {
        const int32_t created = data.created[bucket].load();
        if (created <= 0 || !data.connectionFreeLists[bucket]->IsEmpty())
            continue;
        const int32_t extra = int32_t(float(created) * data.growthFactor);
        for (int32_t index = 0; index < extra; ++index)
        {
            PlayableConnections* record = CreateConnections(bucket);
            if (record == nullptr)
                break;
            data.created[bucket].fetch_add(1);
            data.connectionFreeLists[bucket]->Push(&record->link);
        }
    }
    data.shortage.store(0);
}

ConnectionPoolCounts GetConnectionPoolCounts()
{
    ConnectionPoolCounts counts = {};
    if (gPlayableGraph == nullptr)
        return counts;
    for (int32_t bucket = 0; bucket < kConnectionBucketCount; ++bucket)
    {
        counts.created[bucket] = gPlayableGraph->created[bucket].load();
        counts.inUse[bucket] = gPlayableGraph->inUse[bucket].load();
    }
    counts.shortage = gPlayableGraph->shortage.load() != 0;
    return counts;
}

Playable::Playable(int32_t kind)
    : m_ManagedInstance(nullptr), m_Connections(nullptr), m_PlayState(kPlayStatePlaying), m_Kind(kind), m_Node(nullptr),
      m_ScriptCallbacksIndex(0), m_ManagedHandle(kScriptingGCHandleNone), m_Duration(0.0), m_LockFlags(0), m_StateFlags(0)
{
    m_Connections = AcquireConnections(0);
    m_Connections->outputs.push_back(PlayablePort{0.0f, nullptr});
}

Playable::Playable(int32_t kind, ScriptingObjectPtr managedInstance) : Playable(kind)
{
    if (managedInstance == nullptr)
        return;
    m_ManagedInstance = managedInstance;
    m_ManagedHandle = ScriptingGCHandleNew(managedInstance);
    m_ScriptCallbacksIndex = RegisterScriptClass(ScriptingObjectGetClass(managedInstance));
}

Playable::~Playable()
{
    // Only teardown frees a playable that never went through the deletion pass.
    if (m_ManagedHandle != kScriptingGCHandleNone)
        ScriptingGCHandleFree(m_ManagedHandle);
    ReleaseConnections(m_Connections);
    m_Connections = nullptr;
    if (m_Node != nullptr)
    {
        m_Node->owner = nullptr;
        m_Node->version = NextNodeVersion(m_Node->version);
        gPlayableGraph->nodeFreeList->Push(&m_Node->link);
        m_Node = nullptr;
    }
}

bool Playable::CanRunOnWorkerThread() const
{
    return m_ScriptCallbacksIndex == 0;
}

void Playable::PrepareFrame(const FrameInfo& info)
{
    if (m_ScriptCallbacksIndex > 0)
        InvokeScriptPlayableCallback(*this, kScriptPlayablePrepareFrame, &info, 0.0, 0);
}

void Playable::SetDuration(double duration)
{
    m_Duration = duration;
}

double Playable::GetDuration() const
{
    return m_Duration;
}

void Playable::SetTime(double time)
{
    if (m_ScriptCallbacksIndex > 0 && !InvokeScriptPlayableCallback(*this, kScriptPlayableOnSetTime, nullptr, time, 0))
        return;
    for (const PlayablePort& port : m_Connections->inputs)
    {
        if (port.playable != nullptr)
            port.playable->SetTime(time);
    }
}

double Playable::GetTime() const
{
    return 0.0;
}

void Playable::SetPlayState(int32_t state)
{
    m_PlayState = state;
    if (m_ScriptCallbacksIndex > 0 &&
        !InvokeScriptPlayableCallback(*this, kScriptPlayableOnSetPlayState, nullptr, 0.0, state))
        return;
    for (const PlayablePort& port : m_Connections->inputs)
    {
        if (port.playable != nullptr)
            port.playable->SetPlayState(state);
    }
}

int32_t Playable::GetPlayState() const
{
    return m_PlayState;
}

void Playable::ForwardToInputs(uintptr_t first, uintptr_t second, uintptr_t third)
{
    for (const PlayablePort& port : m_Connections->inputs)
    {
        if (port.playable != nullptr)
            port.playable->ForwardToInputs(first, second, third);
    }
}

void Playable::ProcessFrame(int32_t, const FrameInfo& info, void*)
{
    if (m_ScriptCallbacksIndex > 0)
        InvokeScriptPlayableCallback(*this, kScriptPlayableProcessFrame, &info, 0.0, 0);
}

ScriptingClassPtr Playable::GetScriptClass() const
{
    return m_ManagedInstance != nullptr ? ScriptingObjectGetClass(m_ManagedInstance) : GetManagedPlayableClass();
}

bool Playable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    return klass != nullptr && GetScriptClass() == klass;
}

void Playable::OnDestroy()
{
    if (m_ScriptCallbacksIndex > 0)
        InvokeScriptPlayableCallback(*this, kScriptPlayableOnDestroy, nullptr, 0.0, 0);
    ScriptingGCHandleFree(m_ManagedHandle);
    m_ManagedHandle = kScriptingGCHandleNone;
    m_ManagedInstance = nullptr;
}

bool Playable::SetInputConnection(Playable* input, int32_t port)
{
    if (port == -1)
    {
        if (m_Connections->inputs.size() + 1 >= m_Connections->inputs.capacity())
            m_Connections = GrowConnections(m_Connections);
        m_Connections->inputs.push_back(PlayablePort{1.0f, input});
        return true;
    }
    if (port < -1 || size_t(port) >= m_Connections->inputs.size())
        return false;
    m_Connections->inputs[size_t(port)].playable = input;
    return true;
}

bool Playable::SetOutputConnection(Playable* consumer, int32_t port)
{
    dynamic_array<PlayablePort>& outputs = m_Connections->outputs;
    if (port == -1)
    {
        if (outputs.empty())
        {
            LogPlayableError(DirectorMessages::kOutputPortMissing);
            return false;
        }
        port = 0;
    }
    if (port < -1 || size_t(port) >= outputs.size())
    {
        LogPlayableError(DirectorMessages::kOutputPortMissing);
        return false;
    }
    if (outputs[size_t(port)].playable == nullptr)
    {
        outputs[size_t(port)].playable = consumer;
        return true;
    }
    LogPlayableErrorWithPort(DirectorMessages::kOutputAlreadyConnectedFormat, port);
    return false;
}

PlayableRef Playable::GetRef()
{
    if (m_Node == nullptr)
    {
        m_Node = reinterpret_cast<PlayableNode*>(gPlayableGraph->nodeFreeList->Pop());
        if (m_Node == nullptr)
            m_Node = CreatePlayableNode(kPlayableNodeOnDemandVersion);
        if (m_Node == nullptr)
            return PlayableRef();
    }
    m_Node->owner = this;
    return PlayableRef{m_Node, m_Node->version};
}

Playable* Playable::GetInput(int32_t port) const
{
    if (uint32_t(port) >= m_Connections->inputs.size())
        return nullptr;
    return m_Connections->inputs[size_t(port)].playable;
}

Playable* Playable::GetOutput(int32_t port) const
{
    if (uint32_t(port) >= m_Connections->outputs.size())
        return nullptr;
    return m_Connections->outputs[size_t(port)].playable;
}

void Playable::SetDeleteWhenDisconnected(bool value)
{
    if (value)
        m_StateFlags |= kPlayableDeleteWhenDisconnected;
    else
        m_StateFlags &= uint8_t(~kPlayableDeleteWhenDisconnected);
}

bool PlayableConnect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort)
{
    if (target == nullptr)
        return true;
    if (source != nullptr && (source == target || FeedsPlayable(source, target)))
    {
        LogPlayableError(DirectorMessages::kConnectionWouldCycle);
        return false;
    }
    if (source != nullptr && !source->SetOutputConnection(target, sourcePort))
        return false;
    if (target->SetInputConnection(source, targetPort))
        return true;
    if (source != nullptr)
        source->GetConnections().outputs[size_t(sourcePort == -1 ? 0 : sourcePort)].playable = nullptr;
    return false;
}

void PlayableDisconnectInput(Playable* playable, int32_t port)
{
    if (playable == nullptr)
        return;
    if (uint32_t(port) >= playable->GetConnections().inputs.size())
    {
        LogPlayableErrorWithPort(DirectorMessages::kDisconnectInvalidInputFormat, port);
        return;
    }
    if (Playable* input = playable->GetConnections().inputs[size_t(port)].playable)
    {
        dynamic_array<PlayablePort>& inputOutputs = input->GetConnections().outputs;
        if (!inputOutputs.empty())
            inputOutputs[0].playable = nullptr;
        if (input->GetDeleteWhenDisconnected())
            DestroyPlayable(input);
    }
    // Destroying the input may have changed this playable's ports.
    dynamic_array<PlayablePort>& inputs = playable->GetConnections().inputs;
    if (uint32_t(port) < inputs.size())
        inputs[size_t(port)].playable = nullptr;
}

void PlayableSetInputWeight(Playable* playable, int32_t port, float weight)
{
    dynamic_array<PlayablePort>& inputs = playable->GetConnections().inputs;
    // A weight given again every frame is not stored again, so that the threads that evaluate the
    // graph keep their copies of the ports.
    if (uint32_t(port) < inputs.size() && !(weight < 0.0f))
        StoreIfChanged(inputs[size_t(port)].weight, weight);
}

float PlayableGetInputWeight(const Playable* playable, int32_t port)
{
    const dynamic_array<PlayablePort>& inputs = playable->GetConnections().inputs;
    if (uint32_t(port) >= inputs.size())
        return -1.0f;
    return inputs[size_t(port)].weight;
}

int32_t PlayableFindInput(const Playable* playable, const Playable* input)
{
    const dynamic_array<PlayablePort>& inputs = playable->GetConnections().inputs;
    for (size_t port = 0; port < inputs.size(); ++port)
    {
        if (inputs[port].playable == input)
            return int32_t(port);
    }
    return -1;
}

void DestroyPlayable(Playable* playable)
{
    if (playable == nullptr || playable->IsBeingDestroyed())
        return;
    playable->MarkBeingDestroyed();
    for (int32_t port = 0; port < playable->GetInputCount(); ++port)
    {
        Playable* input = playable->GetInput(port);
        if (input == nullptr)
            continue;
        PlayableDisconnectInput(playable, port);
        DestroyPlayable(input);
    }
    EmptyConsumerPorts(playable);
    PlayableDeletionRecord* record = ZANTH_NEW(PlayableDeletionRecord, kMemDirector);
    record->link.SetNext(nullptr);
    record->playable = playable;
    gPlayableGraph->deletionQueue->Push(&record->link);
}

int32_t RunPlayableDeletionPass()
{
    int32_t freed = 0;
    // OnDestroy may queue further playables; they are freed in the same pass.
    while (LockFreeNode* chain = gPlayableGraph->deletionQueue->PopAll())
    {
        // The stack hands the newest first; upstream playables were queued before their consumer and
        // are freed before it.
        LockFreeNode* ordered = nullptr;
        while (chain != nullptr)
        {
            LockFreeNode* next = chain->GetNext();
            chain->SetNext(ordered);
            ordered = chain;
            chain = next;
        }
        while (ordered != nullptr)
        {
            LockFreeNode* next = ordered->GetNext();
            PlayableDeletionRecord* record = reinterpret_cast<PlayableDeletionRecord*>(ordered);
            Playable* playable = record->playable;
            playable->OnDestroy();
            playable->~Playable();
            FreePlayableStorage(playable);
            ZANTH_DELETE(record, kMemDirector);
            ++freed;
            ordered = next;
        }
    }
    return freed;
}

void VisitWeightedInputs(PlayableTraversalContext& context, void* userData, Playable* node, float weight,
                         Playable* parent)
{
    VisitWeightedInputs(context, userData, node, weight, parent, nullptr, 0);
}

void VisitWeightedInputs(PlayableTraversalContext& context, void* userData, Playable* node, float weight,
                         Playable* parent, void* owner, int32_t port)
{
    if (node == nullptr)
        return;
    if (parent == nullptr)
    {
        context.signature = 0;
        context.allOnWorker = true;
    }
    if (context.allOnWorker && !node->CanRunOnWorkerThread())
        context.allOnWorker = false;
    if (weight > 0.0f)
        context.visit(userData, node, parent, owner, port, 0);
    VisitInputsOf(context, userData, node, weight, owner, port);
}

void* AllocatePlayableStorage(size_t size, size_t alignment)
{
    return MallocWithLabel(size, alignment, kMemDirector, 0, __FILE__, __LINE__);
}

void FreePlayableStorage(void* storage)
{
    FreeWithLabel(storage, kMemDirector);
}

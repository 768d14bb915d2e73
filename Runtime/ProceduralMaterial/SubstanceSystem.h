#pragma once
// SubstanceSystem: the one process-wide object that runs the procedural-texture kit for all
// procedural materials. Class 185's initialisation hook makes it (CreateSubstanceSystem) and its
// clean-up hook frees it, so it exists while the class is initialised.
//
// It owns the kit context (with the kit's callbacks), the input queue of commands from the main
// thread to the generation thread, the tables a computation fills (output table, generated
// outputs, current request), the memory budgets of the kit handles, the cached texture inputs per
// kit handle and the list of animated materials. Requests are queued and merged here; the
// generation thread that executes them, the result queue and the integration of generated
// outputs build on this (until then no generation thread runs, commands wait in the input queue,
// and the waits return at once rather than wait for work nothing would do).
//
// Main thread unless an operation says otherwise.

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialData.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class PixelImage;
class ProceduralMaterial;

// One command between the threads: a kind and five payload words (instance ids, pointers, plain
// words). It owns nothing but the ProceduralMaterialData request it may carry, which belongs to
// whoever executes it.
struct SubstanceCommand
{
    uint32_t kind;
    uintptr_t payload[5];
};

enum SubstanceCommandKind : uint32_t
{
    kSubstanceCommandAddCachedInput = 0,
    kSubstanceCommandClearCache = 1,
    kSubstanceCommandReportError = 2,
    kSubstanceCommandProcessPendingLoads = 3,
    kSubstanceCommandNothing = 4,
    kSubstanceCommandEnableGeneration = 5,
    kSubstanceCommandGenerate = 6,
    kSubstanceCommandQueueCacheClear = 7,
    kSubstanceCommandLoad = 8,
    kSubstanceCommandAdoptAndGenerate = 9,
    kSubstanceCommandReleaseKitHandle = 10,
    kSubstanceCommandAdopt = 11,
    kSubstanceCommandOutputReady = 12,
    kSubstanceCommandFence = 13,
    kSubstanceCommandEndRequest = 14,
};

// The progress a WaitForAll caller watches; owned by the caller.
struct SubstanceProgress
{
    float* output;
    float scale;
    float total;
    float done;
};

// A generated output waiting for its upload; firstOfRequest marks the first output each request
// posted, so that an entry that gathered two requests of one material counts both down.
struct SubstanceWaitingOutput
{
    int32_t textureID;
    bool firstOfRequest;
    ProceduralKit::SubstanceOutputTexture texture;
};

struct SubstanceWaitingEntry
{
    int32_t materialID;
    dynamic_array<SubstanceWaitingOutput> records;
};

// An output of the request being computed and the texture it belongs to.
struct SubstanceOutputTableEntry
{
    uint32_t uid;
    ProceduralOutputRecord record;
};

// A grabbed output of the request being computed, by texture instance id.
struct SubstanceGeneratedOutput
{
    int32_t textureID;
    ProceduralKit::SubstanceOutputTexture texture;
};

class SubstanceSystem
{
public:
    // The kit context with its callbacks (allocation, release, input image, the reserved kind,
    // memory budget, output completed), processor usage 1.
    SubstanceSystem();
    // Releases the kit context, every request still queued and every grabbed output.
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // The main-thread pump: loads queued since the last call become one pending-loads command, and
    // (unless skipAnimation, a wait runs or the engine is not playing) the animated materials tick.
    void Update(bool skipAnimation);
    // Commands pending, outputs waiting or fences outstanding.
    bool IsProcessing() const;
    // Whether a generation thread executes the queued commands; the waits and the loading code
    // wait for work only while one does.
    bool IsGenerationThreadRunning() const { return m_Thread.IsRunning(); }
    // Until nothing is processing (progress may be null); pumps Update on the main thread.
    void WaitForAll(SubstanceProgress* progress);
    // Until the material's pending count is 0.
    void WaitForMaterial(ProceduralMaterial& material);
    void SetProcessorUsage(int32_t usage);
    // Asks the generation thread to quit after the batch in hand and joins it.
    void StopThread();
    int32_t GetProcessorUsage() const { return m_ProcessorUsage; }

    // --- requests ---
    // Queues a generation (or a cache clear) of the material, merging with what the input queue
    // holds for it; frozen check "QueueSubstance".
    void QueueSubstance(ProceduralMaterial& material, bool clearCache);
    // Nothing for a Broken material.
    void QueueMaterial(ProceduralMaterial& material, bool clearCache);
    void QueueCacheClear(ProceduralMaterial& material);
    // Queues the first load of a material without a kit handle; true when one is queued already.
    bool QueueLoad(ProceduralMaterial& material);
    // Generation stops until the queue reaches the re-enable command this posts.
    void StopRebuilds();
    // Releases the kit handle: through the queue while a batch runs, else at once.
    void ReleaseHandle(ProceduralKit::SubstanceKitHandle* kitHandle);
    // Stores the value unless the material is Broken.
    void UpdateInputValue(ProceduralMaterial& material, SubstanceInput* input, const SubstanceValue& value);
    void AddAnimatedMaterial(ProceduralMaterial& material);
    void RemoveAnimatedMaterial(int32_t instanceID);
    const dynamic_array<int32_t>& GetAnimatedMaterials() const { return m_AnimatedMaterials; }
    // Null restores the system's own output callback.
    void SetOutputCallback(ProceduralKit::OutputCompletedCallback callback);

    // --- kit handles and cached texture inputs ---
    // Generation thread: the handle being computed runs with its generation budget, the one before
    // it falls back to its idle budget.
    void SetActiveHandle(SubstanceHandle* handle);
    // Generation thread: the budgets of the handle's kit handle (generating: the budget level, else
    // the cache size; raise: one level more, applied at the next Start).
    void UpdateMemoryBudget(SubstanceHandle& handle, bool generating, bool raise);
    // The handle record goes away: its cached inputs are forgotten and it stops being active.
    void ForgetHandle(SubstanceHandle* handle);
    void RecordCachedInput(ProceduralKit::SubstanceKitHandle* kitHandle, int32_t materialID);
    // Frees the texture-input images of every material cached for the kit handle.
    void ClearCachedInputs(ProceduralKit::SubstanceKitHandle* kitHandle);
    void RemoveCachedInputMaterial(ProceduralKit::SubstanceKitHandle* kitHandle, int32_t materialID);
    bool HasCachedInput(ProceduralKit::SubstanceKitHandle* kitHandle, int32_t materialID) const;

    // --- the computation of one request (generation thread, or the calling thread while no
    // generation thread runs) ---
    // Logs "%s Material(%s) Error Code (%u)" for the request's material (from the generation thread
    // through the result queue; the message is static text).
    void ReportError(const char* message, int32_t materialID, uint32_t code);
    // Fills the image with the texture's pixels (rows bottom-up as textures keep them, turned top
    // first), or opaque red when it cannot be read. On the generation thread the main thread reads
    // the texture: the request is published and the thread sleeps until Update has served it.
    void RequestTextureInput(int32_t materialID, int32_t textureID, PixelImage* image);
    // Main thread, part of Update: serves a texture input the generation thread waits for.
    void ServeTextureInput();
    void SetCurrentRequest(ProceduralMaterialData* request) { m_CurrentRequest = request; }
    ProceduralMaterialData* GetCurrentRequest() const { return m_CurrentRequest; }
    // The output table the computation's outputs are found in, by engine output UID.
    void ClearOutputTable() { m_OutputTable.clear(); }
    void AddOutputTableEntry(uint32_t uid, const ProceduralOutputRecord& record);
    const SubstanceOutputTableEntry* FindOutputTableEntry(uint32_t uid) const;
    const dynamic_array<SubstanceOutputTableEntry>& GetOutputTable() const { return m_OutputTable; }
    // Ascending texture id.
    dynamic_array<SubstanceGeneratedOutput>& GetGeneratedOutputs() { return m_GeneratedOutputs; }
    // Frees every grabbed buffer and empties the table.
    void ReleaseGeneratedOutputs();

    // Generation thread: the generated outputs become a copy of the table (the output cache).
    void SetGeneratedOutputs(const dynamic_array<SubstanceGeneratedOutput>& outputs);

    // --- the generation thread's commands ---
    // Links the collected loads and hands every request back (command 3).
    void ProcessPendingLoads();
    // Computes one request (command 6).
    void ProcessRequest(ProceduralMaterialData* request);
    // Generation thread: takes the result lock, waiting on the wake semaphore while Update holds it.
    void LockResultQueue();
    void UnlockResultQueue() { __atomic_exchange_n(&m_ResultLock, 0, __ATOMIC_ACQ_REL); }
    // Generation thread, between LockResultQueue and UnlockResultQueue.
    void PostResult(uint32_t kind, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0, uintptr_t e = 0);
    // Executes every command in order and empties the array; storage of more than 1024 bytes of
    // commands is released.
    void ExecuteCommands(dynamic_array<SubstanceCommand>& commands);
    static void* ThreadMain(void* system);

    ProceduralKit::SubstanceContext* GetKitContext() const { return m_KitContext; }
    const dynamic_array<SubstanceCommand>& GetInputQueue() const { return m_InputQueue; }
    const dynamic_array<SubstanceWaitingEntry>& GetWaitingOutputs() const { return m_WaitingOutputs; }
    int32_t GetWaitingRecordCount() const { return __atomic_load_n(&m_WaitingRecords, __ATOMIC_ACQUIRE); }
    int32_t GetFencesOutstanding() const { return __atomic_load_n(&m_FencesOutstanding, __ATOMIC_ACQUIRE); }
    // Any thread: the loads the generation thread holds until its next pack command.
    int32_t GetPendingLoadCount() const { return __atomic_load_n(&m_PendingLoadCount, __ATOMIC_ACQUIRE); }
    const Thread& GetThread() const { return m_Thread; }
    // From a hand-over until the thread has executed that batch.
    bool IsThreadBusy() const { return __atomic_load_n(&m_ThreadBusy, __ATOMIC_ACQUIRE) != 0; }
    int32_t GetPendingCommandCount() const { return __atomic_load_n(&m_PendingCommands, __ATOMIC_ACQUIRE); }
    bool IsGenerationEnabled() const { return __atomic_load_n(&m_GenerationEnabled, __ATOMIC_ACQUIRE) > 0; }

    // The kit's callbacks.
    static void OnOutputCompleted(ProceduralKit::SubstanceKitHandle* handle, uint32_t outputIndex);
    static void RaiseMemoryBudget(ProceduralKit::SubstanceKitHandle* handle, size_t bytesWanted);
    static void* OnMalloc(size_t bytes, size_t alignment);
    static void OnFree(void* block);
    static void OnInputImage(ProceduralKit::SubstanceKitHandle* handle, void* userData, uint32_t inputIndex,
                             uint32_t inputUID, ProceduralKit::SubstanceTextureInputRequest* request);

    // Main thread: appends to the input queue (no lock: nothing else touches it) and counts the
    // command pending until it has run.
    void Push(uint32_t kind, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0, uintptr_t e = 0);
    // Main thread, while no hand-over runs: the input queue itself.
    dynamic_array<SubstanceCommand>& GetInputQueueForUpdate() { return m_InputQueue; }

private:
    void ExecuteCommand(const SubstanceCommand& command);
    void ReadTextureInput(int32_t materialID, int32_t textureID, PixelImage* image);
    void LogReportedError(const char* message, int32_t materialID, uint32_t code);
    void AddCachedInput(ProceduralKit::SubstanceKitHandle* kitHandle, int32_t materialID);
    void AppendWaitingOutput(const SubstanceCommand& command);
    void IntegrateWaitingOutputs();
    void PostRequestBack(ProceduralMaterialData* request, bool generate, bool& clearDue);
    // A heap copy of the material's data for the generation thread (label "Substance").
    ProceduralMaterialData* MakeRequest(ProceduralMaterial& material);
    SubstanceCommand* FindQueued(uint32_t kind, int32_t materialID);
    void TickAnimatedMaterials();

    struct CachedInputs
    {
        ProceduralKit::SubstanceKitHandle* kitHandle;
        dynamic_array<int32_t> materials;
    };
    CachedInputs* FindCachedInputs(ProceduralKit::SubstanceKitHandle* kitHandle, bool create);


    ProceduralKit::SubstanceContext* m_KitContext;
    // Commands pushed and not executed; outputs waiting for upload; fences not passed.
    int32_t m_PendingCommands;
    int32_t m_WaitingRecords;
    int32_t m_FencesOutstanding;
    int32_t m_ThreadBusy;
    int32_t m_LoadsQueued;
    int32_t m_GenerationEnabled;
    dynamic_array<SubstanceCommand> m_InputQueue;
    dynamic_array<SubstanceOutputTableEntry> m_OutputTable;
    dynamic_array<SubstanceGeneratedOutput> m_GeneratedOutputs;
    ProceduralMaterialData* m_CurrentRequest;
    dynamic_array<int32_t> m_AnimatedMaterials;
    dynamic_array<CachedInputs> m_CachedInputs;
    SubstanceHandle* m_ActiveHandle;
    ProceduralKit::OutputCompletedCallback m_OutputCallback;
    int32_t m_ProcessorUsage;
    bool m_BusyWaiting;
    // The last reference to a handle record may die on the generation thread: the table is locked.
    mutable Mutex m_CachedInputsMutex;
    Semaphore m_WorkSemaphore;
    Semaphore m_WakeSemaphore;
    dynamic_array<SubstanceCommand> m_Batch;
    dynamic_array<SubstanceCommand> m_ResultQueue;
    int32_t m_ResultLock;
    int32_t m_LockWaiter;
    dynamic_array<ProceduralMaterialData*> m_PendingLoads;
    int32_t m_PendingLoadCount;
    dynamic_array<SubstanceWaitingEntry> m_WaitingOutputs;
    // The texture-input rendezvous: written before the pending flag is set, read after it is taken.
    int32_t m_TextureInputMaterial;
    int32_t m_TextureInputTexture;
    PixelImage* m_TextureInputImage;
    int32_t m_TextureInputPending;
    Thread m_Thread;
};

// The global (null outside the class's initialisation); the two accessors are one.
// The kit's resources record: for each of the 32 cores 9 (may be used) or 1, by processor usage (1:
// core 0 only, 2: the first half of `processorCount`, at least one, else all), and the budget.
ProceduralKit::SubstanceEngineResources MakeSubstanceEngineResources(int32_t usage, int32_t processorCount,
                                                                     uint32_t memoryBudget);

SubstanceSystem* GetSubstanceSystem();
SubstanceSystem* GetSubstanceSystemAlt();
// Class 185's initialisation and clean-up hooks.
void CreateSubstanceSystem();
void DestroySubstanceSystem();

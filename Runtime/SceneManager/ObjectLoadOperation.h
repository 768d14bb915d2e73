#pragma once
// The operations that load objects by instance id and the small operations of the resource
// interface:
// - ObjectLoadOperation reads a list of objects on the loading thread and hands them to the main
//   thread through two integration queues while it goes on reading: textures whose data uploads
//   asynchronously wait in the fenced queue until their upload is done, everything else goes
//   through the plain queue. The main thread integrates them in time slices, taking the persistent
//   manager's pending lock only by try-lock, so that it never waits for the loading thread.
// - ResourceRequest: Resources.LoadAsync of a path.
// - UnloadUnusedAssetsOperation: closes the unused serialized files on the loading thread, then
//   unloads the unused assets on the main thread while the loading thread waits.

#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/IntegrationQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

struct LoadProgress;

// An object whose data uploads asynchronously, with the upload's target and fence value.
struct FencedIntegrationItem
{
    uint32_t target;
    uint32_t fence;
    int32_t instanceID;
};

class ObjectLoadOperation : public AsyncOperation
{
public:
    enum
    {
        kPlainQueueChunkBytes = 4096,
        kFencedQueueChunkBytes = 12288,
    };
    // Object loading covers this share of the progress; the rest comes with the end of Execute.
    static constexpr float kLoadProgressScale = 0.9f;

    explicit ObjectLoadOperation(MemoryLabel label);
    ~ObjectLoadOperation() override;

    void Execute() override;
    bool IntegrateSlice(int32_t budgetMs) override;
    void Complete() override;
    std::string GetDescription() const override { return m_Description; }

    // Filled by the creator before the operation is queued; freed by Execute.
    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }
    void SetDescription(const std::string& description) { m_Description = description; }

protected:
    // A progress record over `total` objects whose per-object callback feeds the queues.
    void PrepareProgress(LoadProgress& progress, float total);
    // Every object waiting in the persistent manager for integration, in awake order, into the
    // plain queue. Loading thread.
    void MoveWaitingObjectsToPlainQueue();
    // The slice of both queues; true when both are empty.
    bool IntegrateQueues(int32_t budgetMs);
    void FreeQueues();

private:
    static void OnObjectLoaded(Object* object, void* userData);
    // Whether the item was consumed; false leaves it at the front.
    bool IntegrateItem(int32_t instanceID);

    dynamic_array<int32_t> m_InstanceIDs;
    // The only data both halves touch while both run: one producer (the loading thread), one
    // consumer (the main thread).
    IntegrationQueue<int32_t> m_PlainQueue;
    IntegrationQueue<FencedIntegrationItem> m_FencedQueue;
    std::string m_Description;
};

class ResourceRequest : public ObjectLoadOperation
{
public:
    explicit ResourceRequest(MemoryLabel label) : ObjectLoadOperation(label) {}
};

// Resources.LoadAsync: the entries of the path in the resource manager's container (backslashes
// become slashes, ASCII capitals are lowered; an empty path takes every entry) with their
// dependencies, loaded on the loading thread. Nothing found gives an operation that is done at once
// and never queued. The caller owns the returned creation reference; null without a resource
// manager.
ResourceRequest* LoadResourceAsync(const char* path, MemoryLabel label);

class UnloadUnusedAssetsOperation : public AsyncOperation
{
public:
    // Queues itself on the preload manager.
    UnloadUnusedAssetsOperation(MemoryLabel label, bool includeScriptReferences);

    void Execute() override;
    void Complete() override;
    bool ThreadMayContinue() const override { return false; }

    bool IncludesScriptReferences() const { return m_IncludeScriptReferences; }

private:
    bool m_IncludeScriptReferences;
};

// The unused-asset sweep, installed by its owner; until then the main-thread half only finishes.
typedef void (*UnloadUnusedAssetsFunction)(bool includeScriptReferences);
void SetUnloadUnusedAssetsFunction(UnloadUnusedAssetsFunction function);

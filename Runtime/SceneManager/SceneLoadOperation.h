#pragma once
// SceneLoadOperation loads one scene: on the loading thread its preload list, its shared-assets file
// and its level file; on the main thread it integrates the loaded assets in slices and, once scripts
// allow activation, completes the scene: replacing or joining the other scenes, picking or creating
// the scene's managers, waking every loaded object and telling scripts. SceneUnloadOperation unloads
// a scene when it completes. The scene list makes both (RuntimeSceneManager.h).

#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/SceneManager/ObjectLoadOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Startup/CallbackList.h"
#include "Runtime/Utilities/InlineString.h"

#include <string>

class SceneLoadOperation : public ObjectLoadOperation
{
public:
    // Holds a reference to the scene until Complete (or its destruction).
    SceneLoadOperation(MemoryLabel label, RuntimeScene& scene, const char* levelFile, SceneLoadKind kind,
                       bool mustCompleteNextFrame);
    ~SceneLoadOperation() override;

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(std::memory_order_acquire); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow, std::memory_order_release); }
    // To every listener of the scene-load timing list, with the description.
    void ReportTimings(float executeMs, float completeMs, float sliceMs, float totalMs) override;
    void Execute() override;
    // Answers true one step after everything was integrated, so that the completion never happens in
    // the step that integrated the last object.
    bool IntegrateSlice(int32_t budgetMs) override;
    void Complete() override;
    bool NeedsImmediateCompletion() const override { return m_MustCompleteNextFrame; }

    RuntimeScene* GetScene() const { return m_Scene; }
    SceneLoadKind GetKind() const { return m_Kind; }

private:
    void ReplaceScenes();
    void FinishSceneObjects();
    void RegisterLoadedObjects();

    RuntimeScene* m_Scene;
    InlineString m_LevelFile;
    LoadedObjectQueue m_LoadedObjects;
    SceneLoadKind m_Kind;
    std::atomic<bool> m_AllowSceneActivation;
    bool m_HeldBack;
    bool m_MustCompleteNextFrame;
};

class SceneUnloadOperation : public AsyncOperation
{
public:
    SceneUnloadOperation(MemoryLabel label, int32_t sceneHandle);
    void Execute() override {}
    // Unloads the scene of the handle when it still exists.
    void Complete() override;

private:
    int32_t m_SceneHandle;
};

// The listeners of scene-load timings: (execute, complete, slice, total ms, description).
CallbackList<float, float, float, float, const char*>& GetSceneLoadTimingCallbacks();

#pragma once
// Test support of the tests that update Animators: what an update needs around it (workers, the
// playable graph and its hooks, the binding registry), each made only when the program has none,
// and so freed here; one frame of the scheduler for an Animator; and the tests' handlers of the
// Animator's messages on the rig's transform.

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace AnimatorTestSupport
{
class AnimatorUpdateEnvironment
{
public:
    void Start()
    {
        if (GetJobWorkerPool() == nullptr)
        {
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
            m_OwnsJobs = true;
        }
        Transform::InstallClassHooks();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        if (GetAnimationBindingRegistry() == nullptr)
        {
            CreateAnimationBindingRegistry(nullptr);
            m_OwnsRegistry = true;
        }
    }
    void Stop()
    {
        RunPlayableDeletionPass();
        DestroyPlayableGraphData();
        if (m_OwnsRegistry)
            DestroyAnimationBindingRegistry(nullptr);
        if (m_OwnsJobs)
            DestroyMainJobWorkerPool();
    }

private:
    bool m_OwnsJobs = false;
    bool m_OwnsRegistry = false;
};

// One frame of the scheduler for the Animator: its playback's clock and prepare pass by delta, then
// both of its process callbacks. Stops the caller's test at an Animator that plays nothing.
inline void RunSchedulerFrame(Animator& animator, float delta)
{
    DirectorPlayback* playback = animator.GetPlayback();
    ASSERT_NE(nullptr, playback);
    playback->Advance(delta, 1.0f);
    playback->ComputeSignature(playback->roots[0]);
    DirectorProcessEntry entry{playback, &animator, 0, playback->roots[0]};
    dynamic_array<DirectorProcessRegistration> callbacks(kMemTempAlloc);
    animator.CollectProcessCallbacks(callbacks);
    for (const DirectorProcessRegistration& callback : callbacks)
        callback.callback(&entry, 1);
}

struct TransformHandler
{
    const MessageDescriptor& message;
    MessageCallback callback;
};

// The handlers join the program's message table on Transform, numbering a table of its own when an
// earlier test has cleaned the program's up (the first handler's message unresolved); true when the
// table is the test's to clean (GetMessageTable().Cleanup()).
inline bool RegisterTransformHandlers(std::initializer_list<TransformHandler> handlers)
{
    MessageTable& table = GetMessageTable();
    const bool ownTable = !table.IsResolvedMessage(handlers.begin()->message.messageIndex);
    if (ownTable)
    {
        GameObject::InitializeClass();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    }
    for (const TransformHandler& handler : handlers)
        table.RegisterCallback(g_TransformClassRecord, handler.message, handler.callback, handler.message.parameterType);
    table.ResolveHandlers();
    return ownTable;
}
} // namespace AnimatorTestSupport

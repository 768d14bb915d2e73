#pragma once
// Test support of the tests that update Animators: what an update needs around it (workers, the
// playable graph and its hooks, the binding registry), each made only when the program has none,
// and so freed here.

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Transform/Transform.h"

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
} // namespace AnimatorTestSupport

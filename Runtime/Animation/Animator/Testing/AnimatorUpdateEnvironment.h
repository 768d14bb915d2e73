#pragma once
// Test support of the tests that update Animators: what an update needs around it (workers, the
// playable graph and its hooks, the binding registry), each made only when the program has none,
// and so freed here; and the tests' handlers of the Animator's messages on the rig's transform.

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Transform/Transform.h"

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

// The two update lists of the legacy Animation components, their player-loop hooks, linking by
// enabled state, physics mode and renderer visibility, and the state access of network views.
#include "Runtime/Animation/Animation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <new>

namespace LegacyAnimationManagerDetail
{
constinit LegacyAnimationManager* g_LegacyAnimationManager = nullptr;

constexpr int kFixedStepHookPosition = 38;
constexpr int kFrameHookPosition = 56;
// The interface object's label, as network views expect it.
constexpr MemoryLabel kAnimationInterfaceLabel = static_cast<MemoryLabel>(35);

double ManagerGameTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

void InitListHead(AnimationListNode& head)
{
    head.next = &head;
    head.previous = &head;
    head.owner = nullptr;
}

void LegacyAnimationFrameHook()
{
    if (g_LegacyAnimationManager != nullptr)
        UpdateLegacyAnimations(*g_LegacyAnimationManager);
}

void LegacyAnimationFixedHook()
{
    if (g_LegacyAnimationManager != nullptr)
        UpdateLegacyAnimations(*g_LegacyAnimationManager);
}

class LegacyAnimationInterface : public AnimationInterface
{
public:
    int GetAnimationStateCount(Component& animation) override
    {
        return static_cast<int>(static_cast<Animation&>(animation).GetStateCount());
    }

    // Counts come from network peers: only the states that exist are read or written.
    void GetAnimationStates(Component& animation, AnimationStateNetworkRecord* records, int count) override
    {
        Animation& component = static_cast<Animation&>(animation);
        const int available = std::min(count, static_cast<int>(component.GetStateCount()));
        for (int i = 0; i < available; ++i)
        {
            const AnimationState& state = *component.GetStates()[static_cast<size_t>(i)];
            records[i].enabled = state.IsEnabled() ? 1 : 0;
            records[i].weight = state.GetWeight();
            records[i].time = static_cast<float>(state.GetTime());
        }
    }

    void SetAnimationStates(Component& animation, const AnimationStateNetworkRecord* records, int count) override
    {
        Animation& component = static_cast<Animation&>(animation);
        const int available = std::min(count, static_cast<int>(component.GetStateCount()));
        for (int i = 0; i < available; ++i)
        {
            AnimationState& state = *component.GetStates()[static_cast<size_t>(i)];
            state.SetEnabled(records[i].enabled != 0);
            state.SetWeight(records[i].weight);
            state.SetTime(records[i].time);
        }
    }
};
} // namespace LegacyAnimationManagerDetail

using namespace LegacyAnimationManagerDetail;

LegacyAnimationManager* GetLegacyAnimationManager() { return g_LegacyAnimationManager; }

void InitLegacyAnimationManager()
{
    if (g_LegacyAnimationManager != nullptr)
        return;
    void* memory = ZANTH_MALLOC_ALIGNED(kMemAnimation, sizeof(LegacyAnimationManager), alignof(LegacyAnimationManager));
    g_LegacyAnimationManager = new (memory) LegacyAnimationManager;
    InitListHead(g_LegacyAnimationManager->frameList);
    InitListHead(g_LegacyAnimationManager->fixedList);
    SetPlayerLoopHook(kFixedStepHookPosition, &LegacyAnimationFixedHook);
    SetPlayerLoopHook(kFrameHookPosition, &LegacyAnimationFrameHook);
    void* interfaceMemory = ZANTH_MALLOC_ALIGNED(kAnimationInterfaceLabel, sizeof(LegacyAnimationInterface), 16);
    SetAnimationInterface(new (interfaceMemory) LegacyAnimationInterface());
}

void CleanupLegacyAnimationManager()
{
    if (g_LegacyAnimationManager != nullptr)
    {
        // Components still linked keep nodes that point at the heads: they are unlinked by hand so
        // that their own unlink later touches nothing freed.
        for (AnimationListNode* head : {&g_LegacyAnimationManager->frameList, &g_LegacyAnimationManager->fixedList})
            while (head->next != head)
                head->next->Unlink();
        ZANTH_FREE(kMemAnimation, g_LegacyAnimationManager);
        g_LegacyAnimationManager = nullptr;
    }
    if (GetPlayerLoopHook(kFixedStepHookPosition) == &LegacyAnimationFixedHook)
        SetPlayerLoopHook(kFixedStepHookPosition, nullptr);
    if (GetPlayerLoopHook(kFrameHookPosition) == &LegacyAnimationFrameHook)
        SetPlayerLoopHook(kFrameHookPosition, nullptr);
    if (AnimationInterface* published = GetAnimationInterface())
    {
        published->~AnimationInterface();
        ZANTH_FREE(kAnimationInterfaceLabel, published);
        SetAnimationInterface(nullptr);
    }
}

void UpdateLegacyAnimations(LegacyAnimationManager& manager)
{
    TimeManager* timeManager = GetTimeManager();
    const double time = ManagerGameTime();
    AnimationListNode& list = timeManager != nullptr && timeManager->IsInFixedStep() ? manager.fixedList : manager.frameList;
    if (list.next == &list)
        return;
    // The pending components move to a local head; each goes back to the real list before its own
    // update, so an update may unlink or relink any component safely.
    AnimationListNode pending;
    pending.next = list.next;
    pending.previous = list.previous;
    pending.owner = nullptr;
    pending.next->previous = &pending;
    pending.previous->next = &pending;
    list.next = &list;
    list.previous = &list;
    while (pending.next != &pending)
    {
        AnimationListNode* node = pending.previous;
        node->InsertAfter(list);
        node->owner->AdvanceAndSample(time);
    }
}

bool HasLegacyFrameAnimations()
{
    const LegacyAnimationManager* manager = g_LegacyAnimationManager;
    return manager != nullptr && manager->frameList.next != &manager->frameList;
}

// Linking

void Animation::AddToManager()
{
    m_UpdateNode.Unlink();
    LegacyAnimationManager* manager = GetLegacyAnimationManager();
    GameObject* gameObject = GetGameObject();
    if (manager == nullptr || !GetEnabled() || (m_CullingType != kCullingOff && !m_VisibleByRenderers) ||
        gameObject == nullptr || !gameObject->IsActive() || m_AnimationStates.empty())
        return;
    m_UpdateNode.InsertAfter(m_AnimatePhysics ? manager->fixedList : manager->frameList);
}

void Animation::RemoveFromManager() { m_UpdateNode.Unlink(); }

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    LegacyAnimationManager* manager = GetLegacyAnimationManager();
    if (!m_UpdateNode.IsLinked() || manager == nullptr)
        return;
    m_UpdateNode.InsertAfter(animatePhysics ? manager->fixedList : manager->frameList);
}

void Animation::SetCullingType(int32_t type)
{
    if (type == 2 || type == 3)
        type = kCullingRenderers;
    if (m_CullingType == kCullingRenderers)
        UnsubscribeCullingRenderers();
    else if (m_CullingType == kCullingOff)
        RemoveFromManager();
    m_CullingType = type;
    if (type == kCullingRenderers)
    {
        if (!m_AnimationStates.empty())
            RefreshCullingRenderers();
    }
    else if (type == kCullingOff && !m_UpdateNode.IsLinked())
        AddToManager();
}

// Culling

void Animation::UnsubscribeCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->UnregisterEventCallback(&Animation::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

namespace LegacyAnimationManagerDetail
{
void CollectCullingRenderers(Transform& transform, dynamic_array<Renderer*>& out)
{
    if (GameObject* gameObject = transform.GetGameObject())
        if (Component* renderer = gameObject->FindComponentOfType(g_RendererClassRecord))
            out.push_back(static_cast<Renderer*>(renderer));
    for (Transform* child : transform.GetChildren())
        CollectCullingRenderers(*child, out);
}
} // namespace LegacyAnimationManagerDetail

void Animation::RefreshCullingRenderers()
{
    UnsubscribeCullingRenderers();
    GameObject* gameObject = GetGameObject();
    Transform* root = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (root != nullptr)
        CollectCullingRenderers(*root, m_CullingRenderers);
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RegisterEventCallback(&Animation::OnRendererEvent, this);
    RecomputeVisibility();
}

void Animation::RelinkAndCatchUp()
{
    const bool wasLinked = IsLinked();
    AddToManager();
    if (IsLinked() && !wasLinked)
        AdvanceAndSample(ManagerGameTime());
}

void Animation::RecomputeVisibility()
{
    m_VisibleByRenderers = false;
    for (Renderer* renderer : m_CullingRenderers)
        if (renderer->IsVisibleInScene())
        {
            m_VisibleByRenderers = true;
            break;
        }
    RelinkAndCatchUp();
}

void Animation::OnRendererEvent(void* component, Object* renderer, int kind)
{
    Animation& animation = *static_cast<Animation*>(component);
    switch (kind)
    {
        case kRendererEventBecameVisible:
            animation.m_VisibleByRenderers = true;
            animation.RelinkAndCatchUp();
            break;
        case kObjectEventWillDestroy:
        {
            dynamic_array<Renderer*>& list = animation.m_CullingRenderers;
            for (size_t i = 0; i < list.size(); ++i)
                if (static_cast<Object*>(list[i]) == renderer)
                {
                    list[i] = list.back();
                    list.pop_back();
                    break;
                }
            animation.RecomputeVisibility();
            break;
        }
        case kRendererEventBecameInvisible: animation.RecomputeVisibility(); break;
        default: break;
    }
}
